// The depth camera where camtrack was built without libfreenect.
#include "apps/camtrack/frame_source.h"

namespace zav::camtrack {

std::unique_ptr<FrameSource> OpenDepthCamera(int, std::string& error) {
    error = "this camtrack was built without libfreenect, so it has no depth camera "
            "(install libfreenect-dev and build it again)";
    return nullptr;
}

}  // namespace zav::camtrack
