// camtrack on a test region: camtrack_harness REGION [camtrack arguments]
#include "apps/camtrack/camtrack.h"
#include "text_channel/shared_text_channel_testing.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    SharedTextChannel::Testing::SetRegionName(argv[1]);
    return zav::camtrack::Run(argc - 1, argv + 1);
}
