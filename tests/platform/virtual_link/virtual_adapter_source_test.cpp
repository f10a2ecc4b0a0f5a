// What the library lists of the runtime directory: every socket of our
// adapters, in the order they are tried, and nothing else.
#include "platform/virtual_link/virtual_adapter_source.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/unique_fd.h"

namespace zav::platform {
namespace {

class VirtualAdapterSourceTest : public ::testing::Test {
protected:
    // mkdtemp replaces the X's in place, so the pattern has to be a writable array. Each test gets
    // a directory of its own, and the variable is set only once that directory exists.
    void SetUp() override {
        char pattern[] = "/tmp/zav-source-test.XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        runtime_ = pattern;
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
    }
    void TearDown() override {
        // Closing a bound socket does not delete its file, so the directory is removed with its
        // contents afterwards.
        sockets_.clear();
        std::filesystem::remove_all(runtime_);
        unsetenv("XDG_RUNTIME_DIR");
    }

    // A bound socket at `file`: listed without anything listening on it.
    void Bind(const std::string& file) {
        UniqueFd fd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = Path(file);
        // The address starts zeroed and the last byte is never written, so the path stays
        // terminated. Runtime directory and file name together must fit in sun_path.
        std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
        ASSERT_EQ(bind(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0) << file;
        sockets_.push_back(std::move(fd));
    }
    std::string Path(const std::string& file) const { return runtime_ + "/" + file; }

    std::vector<std::string> Listed() {
        std::vector<std::string> paths;
        VirtualAdapterSource().AppendPaths(paths);
        return paths;
    }

    std::string runtime_;
    std::vector<UniqueFd> sockets_;
};

TEST_F(VirtualAdapterSourceTest, TheUnnamedAdapterFirstThenTheNamedOnesByName) {
    // Bound out of order, so creation order cannot pass for sorting. Names compare byte by byte:
    // 'B' (0x42) precedes 'a' (0x61), and "a10" precedes "a2" because '1' is less than '2'. The
    // unnamed socket needs its own rule: '-' sorts before '.', so a plain sort of file names would
    // put it last.
    for (const char* file : {"zav-virtual-adapter-b.sock", "zav-virtual-adapter-B.sock", "zav-virtual-adapter-a10.sock",
                             "zav-virtual-adapter.sock", "zav-virtual-adapter-a2.sock"}) {
        Bind(file);
    }
    EXPECT_EQ(Listed(), (std::vector<std::string>{Path("zav-virtual-adapter.sock"), Path("zav-virtual-adapter-B.sock"),
                                                  Path("zav-virtual-adapter-a10.sock"),
                                                  Path("zav-virtual-adapter-a2.sock"),
                                                  Path("zav-virtual-adapter-b.sock")}));
}

TEST_F(VirtualAdapterSourceTest, OnlySocketsWithNamesOfOursAreListed) {
    Bind("zav-virtual-adapter-a.sock");
    // From here on each name breaks one rule: a dot inside the name, an empty name, a leading
    // hyphen, a foreign prefix.
    Bind("zav-virtual-adapter-a.b.sock");
    Bind("zav-virtual-adapter-.sock");
    Bind("zav-virtual-adapter--x.sock");
    Bind("other.sock");
    { std::ofstream planted(Path("zav-virtual-adapter-file.sock")); }
    // The link's target is a listed socket, so a check that followed links would list that adapter
    // twice.
    ASSERT_EQ(symlink(Path("zav-virtual-adapter-a.sock").c_str(), Path("zav-virtual-adapter-link.sock").c_str()), 0);
    ASSERT_EQ(mkdir(Path("zav-virtual-adapter-dir.sock").c_str(), 0700), 0);
    // Needs the directory made just above. The socket's own name is valid, so it would show up if
    // the listing went into subdirectories.
    Bind("zav-virtual-adapter-dir.sock/zav-virtual-adapter.sock");

    EXPECT_EQ(Listed(), std::vector<std::string>{Path("zav-virtual-adapter-a.sock")});
}

}  // namespace
}  // namespace zav::platform
