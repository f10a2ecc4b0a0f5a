// Which adapter names are taken, and which file names in the runtime
// directory belong to an adapter.
#include "platform/virtual_link/socket_name.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace zav::platform::virtual_link {
namespace {

TEST(SocketName, WhichNamesAreTaken) {
    struct Case {
        std::string name;
        bool valid;
    };
    // The 32 and 33 character rows pin the longest name taken. The row with a zero byte passes its
    // length, since the bare literal would end at the zero and test the valid name "a" instead.
    const Case cases[] = {
        {"a", true},
        {"player-2", true},
        {"console_B", true},
        {"9", true},
        {std::string(32, 'x'), true},
        {std::string(33, 'x'), false},
        {"", false},
        {"-a", false},  // reads as an option
        {"_a", false},
        {"a/b", false},
        {"..", false},
        {"a.b", false},
        {"a b", false},
        {"a\nb", false},
        {std::string("a\0b", 3), false},
        {"\xC3\xA9t\xC3\xA9", false},  // letters, but not ASCII
        {"a*", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.name));
        EXPECT_EQ(IsValidAdapterName(c.name), c.valid);
        if (c.valid) {
            // A valid name must survive the round trip through its file name, or a running adapter
            // could not be found by listing the directory.
            EXPECT_EQ(AdapterNameOf(SocketFileName(c.name)), c.name) << "its socket is not found again";
        }
    }
}

// The empty name is no valid adapter name, yet it has a file name of its own, without the hyphen
// that goes before a given name.
TEST(SocketName, TheUnnamedAdapterKeepsItsSocketName) {
    EXPECT_EQ(SocketFileName(""), "zav-virtual-adapter.sock");
    EXPECT_EQ(SocketFileName("b-2"), "zav-virtual-adapter-b-2.sock");
}

TEST(SocketName, FileNamesOfTheRuntimeDirectory) {
    struct Case {
        std::string file;
        std::optional<std::string> adapter;
    };
    // An empty string here means the unnamed adapter, while nullopt means that the file is not an
    // adapter's socket. A hyphen with nothing after it is therefore nullopt and not a second
    // spelling of the unnamed one, and "--a" fails because "-a" is no valid name.
    const Case cases[] = {
        {"zav-virtual-adapter.sock", ""},
        {"zav-virtual-adapter-a.sock", "a"},
        {"zav-virtual-adapter-player_2.sock", "player_2"},
        {"zav-virtual-adapter-.sock", std::nullopt},
        {"zav-virtual-adapter--a.sock", std::nullopt},
        {"zav-virtual-adapter_a.sock", std::nullopt},
        {"zav-virtual-adapter-a.b.sock", std::nullopt},
        {"zav-virtual-adapter-a.sock.old", std::nullopt},
        {"zav-virtual-adapter.socket", std::nullopt},
        {"zav-virtual-adapter", std::nullopt},
        {".sock", std::nullopt},
        {"x-zav-virtual-adapter-a.sock", std::nullopt},
        {"zav-virtual-adapter-" + std::string(33, 'x') + ".sock", std::nullopt},
        {"pulse", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(AdapterNameOf(c.file), c.adapter);
    }
}

}  // namespace
}  // namespace zav::platform::virtual_link
