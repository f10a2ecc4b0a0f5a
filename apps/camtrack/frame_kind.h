// What a frame holds, so that a tracker is only given frames it can read.
#pragma once

namespace zav::camtrack {

enum class FrameKind {
    Colour,  // 8-bit BGR: cameras and video files
    Depth,   // 16-bit, millimetres to each pixel, 0 where it has no reading
};

}  // namespace zav::camtrack
