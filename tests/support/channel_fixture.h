// Runs each test on a region of its own and closes both endpoints after it,
// with the steady clock back for the looks at the name.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "text_channel/shared_text_channel.h"
#include "text_channel/shared_text_channel_testing.h"
#include "platform/console/shared_memory.h"
#include "tests/support/test_region.h"

class ChannelFixture : public ::testing::Test {
protected:
    void SetUp() override {
        name_ = test_region::UniqueName();
        SharedTextChannel::Testing::SetRegionName(name_.c_str());
    }
    void TearDown() override {
        SharedTextChannel::CloseWriter();
        SharedTextChannel::CloseReader();
        SharedTextChannel::Testing::SetNameCheckClock(nullptr);
        test_region::Remove(name_);
    }

    // A third, writable view of the test's region, to look at or poke bytes
    // that the endpoints do not expose. It is a holder like any other.
    zav::platform::SharedMemory RawView() const {
        return zav::platform::SharedMemory::Open(name_.c_str(), SharedTextChannel::kRegionSize,
                                                 zav::platform::SharedMemoryAccess::ReadWrite);
    }

    // ReadText into a fresh buffer; the text, or "<-1>" when it refused.
    static std::string Read() {
        char destination[1024] = {};
        return SharedTextChannel::ReadText(destination) == 0 ? std::string(destination) : "<-1>";
    }

    std::string name_;
};
