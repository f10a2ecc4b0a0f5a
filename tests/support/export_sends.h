// Sends through the exports, for the tests that drive the library as a
// program does: distinct frames, and the check that a connection works again.
#pragma once

#include <gtest/gtest.h>

#include "zavcore.h"

namespace zav::testing {

inline Xbox360InputState Pressed(int button) {
    Xbox360InputState state{};
    state.digital[button % 17] = 1;
    return state;
}

// Sends `count` distinct frames; how many were confirmed.
inline int SendFrames(int count) {
    int confirmed = 0;
    for (int i = 0; i < count; ++i) {
        const Xbox360InputState state = Pressed(i);
        confirmed += ZAVSendXbox360Input(&state) == STATUS_OK;
    }
    return confirmed;
}

inline void ExpectUsableAgain(const char* where) {
    SCOPED_TRACE(where);
    EXPECT_EQ(ZAVConnect(), STATUS_OK);
    EXPECT_EQ(SendFrames(3), 3);
    ZAVDisconnect();
}

}  // namespace zav::testing
