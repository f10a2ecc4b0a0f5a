// trackfeed on a test region: trackfeed_harness REGION [trackfeed arguments]
#include "text_channel/shared_text_channel_testing.h"
#include "tools/trackfeed/trackfeed.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        return 2;
    }
    SharedTextChannel::Testing::SetRegionName(argv[1]);
    return trackfeed::Run(argc - 1, argv + 1);
}
