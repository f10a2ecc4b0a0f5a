// The POSIX backend against objects it did not make: foreign holders that
// reach the file with open() and mmap() alone, and hostile leftovers.
#include "platform/console/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "text_channel/shared_text_channel.h"
#include "tests/support/channel_fixture.h"
#include "tests/support/peer_process.h"

namespace {

using zav::platform::SharedMemory;
using zav::platform::SharedMemoryAccess;
using SharedTextChannel::kRegionSize;

// Gives the tests raw access to the object behind the fixture's region name: Path is the file that
// a POSIX shared memory name stands for on Linux, to be changed with plain file calls, and
// StartForeign runs another process on it.
class SharedMemoryLinuxTest : public ChannelFixture {
protected:
    std::string Path() const { return "/dev/shm/" + name_; }

    // Builds the command line as peer program, command, region name, then the rest: {"write",
    // "1000,0,0,10,-10"} becomes ZAV_FOREIGN_PEER, write, name_, 1000,0,0,10,-10. arguments needs
    // at least the command, since front() of an empty vector is undefined.
    PeerProcess StartForeign(const std::vector<std::string>& arguments) {
        std::vector<std::string> all{ZAV_FOREIGN_PEER, arguments.front(), name_};
        all.insert(all.end(), arguments.begin() + 1, arguments.end());
        return PeerProcess(ZAV_PYTHON, all);
    }

    SharedMemory OpenRegion(SharedMemoryAccess access = SharedMemoryAccess::ReadWrite) const {
        return SharedMemory::Open(name_.c_str(), kRegionSize, access);
    }
};

TEST_F(SharedMemoryLinuxTest, NewObjectHasTheRegionSizeAndOnlyTheOwnerMayOpenIt) {
    const auto region = OpenRegion(SharedMemoryAccess::ReadOnly);
    ASSERT_TRUE(region.IsOpen());
    struct stat status {};
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_size, kRegionSize);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST_F(SharedMemoryLinuxTest, OnlyHolderTestSeesAForeignMappingWhoseDescriptorIsClosed) {
    auto region = OpenRegion();
    ASSERT_TRUE(region.IsOpen());
    EXPECT_TRUE(region.IsOnlyHolder()) << "our own descriptor and mapping are one open file";
    {
        // A second view in the same process counts as another holder, even a read-only one, until
        // it closes at the end of the block.
        auto second = OpenRegion(SharedMemoryAccess::ReadOnly);
        EXPECT_FALSE(region.IsOnlyHolder());
    }
    PeerProcess foreign = StartForeign({"map"});
    // Waiting for this line makes sure the mapping exists before the holder test runs.
    ASSERT_EQ(foreign.ReadLine(), "mapped");
    EXPECT_FALSE(region.IsOnlyHolder());

    // The end of its input is the peer's cue to leave; Wait then makes sure its mapping is gone
    // before the next check.
    foreign.CloseInput();
    EXPECT_EQ(foreign.Wait(), 0);
    EXPECT_TRUE(region.IsOnlyHolder());
}

TEST_F(SharedMemoryLinuxTest, LastCloserLeavesARegionThatAForeignMappingStillHolds) {
    {
        auto region = OpenRegion();
        ASSERT_TRUE(region.IsOpen());
        // A mark for the next opener to look for: with no other holder, the close at the end of
        // the block must not let the 42 survive.
        region.Data()[100] = 42;
    }
    auto region = OpenRegion();
    ASSERT_TRUE(region.IsOpen());
    EXPECT_EQ(region.Data()[100], 0) << "nobody held it: fresh";
    region.Data()[100] = 42;
    PeerProcess foreign = StartForeign({"map"});
    ASSERT_EQ(foreign.ReadLine(), "mapped");
    // This time the foreign mapping outlives our view, so the object must keep its name, its size
    // and the 42 written above.
    region.Close();

    struct stat status {};
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_size, kRegionSize);
    region = OpenRegion();
    ASSERT_TRUE(region.IsOpen());
    EXPECT_EQ(region.Data()[100], 42);
}

// Trackers open the object without sizing it (Python's SharedMemory(name),
// C's mmap of 1024 bytes), so what the last holder leaves must be whole.
TEST_F(SharedMemoryLinuxTest, LastCloserLeavesAFullSizeAllZeroObject) {
    {
        auto region = OpenRegion();
        ASSERT_TRUE(region.IsOpen());
        region.Data()[0] = 1;
        region.Data()[100] = 42;
    }
    const int descriptor = open(Path().c_str(), O_RDONLY);
    ASSERT_GE(descriptor, 0);
    // One byte larger than the region and filled with x, so an object that is too long shows in
    // read's count and a byte never filled shows in the comparison.
    std::vector<char> bytes(kRegionSize + 1, 'x');
    EXPECT_EQ(read(descriptor, bytes.data(), bytes.size()), kRegionSize);
    close(descriptor);
    bytes.pop_back();
    EXPECT_EQ(bytes, std::vector<char>(kRegionSize, 0));
}

// What another process may do to the object behind a view, and whether the
// view then still answers for the name.
struct NameCase {
    const char* name;
    void (*act)(const std::string& path);
    bool named;
};

void PrintTo(const NameCase& c, std::ostream* os) { *os << c.name; }

void CreateSized(const std::string& path, off_t size) {
    // O_EXCL makes this fail if the path exists, so a success is a new object and not the old one
    // reopened.
    const int descriptor = open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, size), 0);
    close(descriptor);
}

const NameCase kNameCases[] = {
    {"Untouched", [](const std::string&) {}, true},
    {"Unlinked", [](const std::string& path) { unlink(path.c_str()); }, false},
    {"UnlinkedAndMadeAgain",
     [](const std::string& path) {
         unlink(path.c_str());
         CreateSized(path, kRegionSize);
     },
     false},
    {"AnotherObjectRenamedOverIt",
     [](const std::string& path) {
         // The new object is made under a second name and then moved over the first in one step,
         // so the name is never missing, yet leads elsewhere.
         CreateSized(path + ".new", kRegionSize);
         rename((path + ".new").c_str(), path.c_str());
     },
     false},
    {"TruncatedToZero", [](const std::string& path) { truncate(path.c_str(), 0); }, false},
    {"TruncatedAndSizedAgain",
     [](const std::string& path) {
         // Truncation empties the object but does not replace it, so with its size restored the
         // same object still stands under the name.
         truncate(path.c_str(), 0);
         truncate(path.c_str(), kRegionSize);
     },
     true},
};

class NameTest : public SharedMemoryLinuxTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(NameTest, ViewAnswersForTheNameOnlyWhileItLeadsToTheObject) {
    const auto region = OpenRegion(SharedMemoryAccess::ReadOnly);
    ASSERT_TRUE(region.IsOpen());
    GetParam().act(Path());
    EXPECT_EQ(region.IsNamedBy(name_.c_str()), GetParam().named);
    EXPECT_FALSE(region.Lost()) << "nothing touched the view's pages";
}

INSTANTIATE_TEST_SUITE_P(Objects, NameTest, ::testing::ValuesIn(kNameCases),
                         [](const auto& info) { return std::string(info.param.name); });

class ShrunkObjectTest : public SharedMemoryLinuxTest, public ::testing::WithParamInterface<SharedMemoryAccess> {};

TEST_P(ShrunkObjectTest, ViewReadsAndTakesWritesAsZeroPagesInsteadOfEndingTheProcess) {
    auto region = OpenRegion(GetParam());
    ASSERT_TRUE(region.IsOpen());
    auto writer = OpenRegion();
    writer.Data()[0] = 1;
    writer.Data()[100] = 42;
    // Both views stay mapped while their pages lose the file behind them; touching such a page
    // raises SIGBUS, which the process must survive.
    ASSERT_EQ(truncate(Path().c_str(), 0), 0);

    EXPECT_EQ(region.Data()[0], 0);
    EXPECT_EQ(region.Data()[100], 0);
    EXPECT_TRUE(region.Lost());
    EXPECT_FALSE(region.IsNamedBy(name_.c_str()));
    if (GetParam() == SharedMemoryAccess::ReadWrite) {
        // A write to the lost view must be kept for this view alone: it reads back as 7 here,
        // while the object opened again below holds 0.
        region.Data()[100] = 7;
        EXPECT_EQ(region.Data()[100], 7);
    }
    // Loss is noted per view when a page is touched, and the writer's last access came before the
    // truncation.
    EXPECT_FALSE(writer.Lost()) << "the other view was not touched yet";

    auto again = OpenRegion(GetParam());
    ASSERT_TRUE(again.IsOpen()) << "the emptied object is sized again";
    EXPECT_EQ(again.Data()[100], 0);
    EXPECT_FALSE(again.Lost());
}

INSTANTIATE_TEST_SUITE_P(Access, ShrunkObjectTest,
                         ::testing::Values(SharedMemoryAccess::ReadOnly, SharedMemoryAccess::ReadWrite),
                         [](const auto& info) {
                             return std::string(info.param == SharedMemoryAccess::ReadOnly ? "ReadOnly"
                                                                                            : "ReadWrite");
                         });

// The SIGBUS handler is process-wide: faults outside the views must still go
// where they went before it came.
class BusErrorElsewhereTest : public SharedMemoryLinuxTest {
protected:
    // Touches a page of a mapped file that was cut away: SIGBUS.
    static void TouchTruncatedFile() {
        char path[] = "/tmp/zav-bus-XXXXXX";
        const int descriptor = mkstemp(path);
        // Unlinked at once: the descriptor keeps the file usable, and nothing is left in /tmp when
        // the process ends.
        unlink(path);
        ftruncate(descriptor, 4096);
        // volatile keeps the compiler from dropping the read below, whose value is unused.
        auto* page = static_cast<volatile char*>(mmap(nullptr, 4096, PROT_READ, MAP_SHARED, descriptor, 0));
        // The mapping stays, but its page now lies past the end of the file, so the read below
        // faults.
        ftruncate(descriptor, 0);
        static_cast<void>(page[0]);
    }

    // _exit may be called from a signal handler, unlike exit, and 42 tells this path from the
    // _exit(1) of a failed open.
    static void ExitFromHandler(int) { _exit(42); }
};

TEST_F(BusErrorElsewhereTest, StillEndsTheProcessByDefault) {
    // EXPECT_EXIT runs the block in a child process, so neither the signal nor the changed handler
    // touches the test program.
    EXPECT_EXIT(
        {
            signal(SIGBUS, SIG_DFL);  // a sanitizer's handler would end it otherwise
            const auto region = OpenRegion();
            if (!region.IsOpen()) {
                _exit(1);
            }
            TouchTruncatedFile();
        },
        ::testing::KilledBySignal(SIGBUS), "");
}

TEST_F(BusErrorElsewhereTest, ReachesTheHandlerThatWasThereBefore) {
    // The handler is set before the region opens, because the one in force at that moment is the
    // one that must get faults from elsewhere.
    EXPECT_EXIT(
        {
            signal(SIGBUS, ExitFromHandler);
            const auto region = OpenRegion();
            if (!region.IsOpen()) {
                _exit(1);
            }
            TouchTruncatedFile();
        },
        ::testing::ExitedWithCode(42), "");
}

TEST_F(BusErrorElsewhereTest, HandlerThatWasThereBeforeIsBackOnceTheLastViewCloses) {
    struct sigaction before {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &before), 0);
    {
        const auto first = OpenRegion();
        // The second open finds the guard already in place; if it were saved as the previous
        // handler, the original could not come back after the last close.
        const auto second = OpenRegion(SharedMemoryAccess::ReadOnly);
        ASSERT_TRUE(first.IsOpen() && second.IsOpen());
        struct sigaction during {};
        ASSERT_EQ(sigaction(SIGBUS, nullptr, &during), 0);
        EXPECT_NE(during.sa_flags & SA_SIGINFO, 0) << "guarded while a view is open";
    }
    struct sigaction after {};
    ASSERT_EQ(sigaction(SIGBUS, nullptr, &after), 0);
    EXPECT_EQ(after.sa_handler, before.sa_handler);
    // SA_SIGINFO tells which form of handler the sigaction holds, so it must match along with the
    // pointer.
    EXPECT_EQ(after.sa_flags & SA_SIGINFO, before.sa_flags & SA_SIGINFO);
}

TEST_F(SharedMemoryLinuxTest, ForeignWriterAttachingAfterTheReader) {
    // -1 here means that no writer is there yet; the reader stays open all the same, as the Read
    // below gets the text.
    ASSERT_EQ(SharedTextChannel::OpenReader(), -1);
    PeerProcess foreign = StartForeign({"write", "1000,0,0,10,-10"});
    ASSERT_EQ(foreign.ReadLine(), "open");

    EXPECT_EQ(Read(), "1000,0,0,10,-10");

    foreign.CloseInput();
    EXPECT_EQ(foreign.Wait(), 0);
    EXPECT_EQ(SharedTextChannel::IsWriterReady(), -1);
}

TEST_F(SharedMemoryLinuxTest, ForeignWriterAttachedBeforeTheReader) {
    PeerProcess foreign = StartForeign({"write", "1000,0,0,-3,3"});
    ASSERT_EQ(foreign.ReadLine(), "open");

    EXPECT_EQ(SharedTextChannel::OpenReader(), 0);
    EXPECT_EQ(Read(), "1000,0,0,-3,3");
    SharedTextChannel::CloseReader();

    EXPECT_EQ(SharedTextChannel::OpenReader(), 0) << "closing the reader kept the writer's region";
    EXPECT_EQ(Read(), "1000,0,0,-3,3");
}

TEST_F(SharedMemoryLinuxTest, EmptyObjectThatItsCreatorHasNotSizedYetIsSized) {
    const int creator = open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(creator, 0);
    const auto region = OpenRegion();
    EXPECT_TRUE(region.IsOpen());
    struct stat status {};
    // Asked through the creator's descriptor, which shows that this very object was sized and not
    // a new one put in its place.
    ASSERT_EQ(fstat(creator, &status), 0);
    EXPECT_EQ(status.st_size, kRegionSize);
    close(creator);
}

struct HostileCase {
    const char* name;
    off_t size;
    mode_t mode;
    bool foreignOwner;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileObjectTest : public SharedMemoryLinuxTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileObjectTest, IsRefusedAndLeftAlone) {
    const HostileCase& c = GetParam();
    if (c.foreignOwner && geteuid() != 0) {
        GTEST_SKIP() << "making another user's file needs root";
    }
    const int descriptor = open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, c.size), 0);
    // Offset 0 lies within even the 10 bytes of TooSmall, so the write leaves the size as set.
    ASSERT_EQ(pwrite(descriptor, "x", 1, 0), 1);
    // Set with fchmod because the mode given to open is cut by the umask: under 022, 0620 would
    // arrive as 0600.
    ASSERT_EQ(fchmod(descriptor, c.mode), 0);
    if (c.foreignOwner) {
        ASSERT_EQ(fchown(descriptor, 65534, 65534), 0);
    }
    close(descriptor);

    EXPECT_FALSE(OpenRegion(SharedMemoryAccess::ReadWrite).IsOpen());
    EXPECT_FALSE(OpenRegion(SharedMemoryAccess::ReadOnly).IsOpen());
    EXPECT_EQ(SharedTextChannel::OpenReader(), -1);
    EXPECT_EQ(SharedTextChannel::OpenWriter(), -1);

    struct stat status {};
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_size, c.size);
    EXPECT_EQ(status.st_mode & 0777, c.mode);
}

INSTANTIATE_TEST_SUITE_P(
    Objects, HostileObjectTest,
    ::testing::Values(HostileCase{"TooSmall", 10, 0600, false}, HostileCase{"TooLarge", 4096, 0600, false},
                      HostileCase{"WritableByOthers", 1024, 0606, false},
                      HostileCase{"WritableByGroup", 1024, 0620, false},
                      HostileCase{"OwnedByAnotherUser", 1024, 0600, true}),
    [](const auto& info) { return std::string(info.param.name); });

// A tracker that knows nothing of us creates the object with its default
// mode; it is still used, and closed to other users' reading.
TEST_F(SharedMemoryLinuxTest, ObjectReadableByOthersIsUsedAndTightened) {
    const int descriptor = open(Path().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(ftruncate(descriptor, 1024), 0);
    ASSERT_EQ(fchmod(descriptor, 0644), 0);
    close(descriptor);

    EXPECT_TRUE(OpenRegion(SharedMemoryAccess::ReadOnly).IsOpen());
    struct stat status {};
    ASSERT_EQ(stat(Path().c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

class LinkedObjectTest : public SharedMemoryLinuxTest {
protected:
    void TearDown() override {
        SharedMemoryLinuxTest::TearDown();
        // The target has a name of its own beside name_, so it needs its own removal.
        unlink(target_.c_str());
    }
    std::string target_ = "/dev/shm/" + test_region::UniqueName();
};

TEST_F(LinkedObjectTest, SymbolicLinkIsNotFollowed) {
    // The target is left empty because an empty object is one that an open would size; had the
    // link been followed, st_size would be kRegionSize and not 0.
    const int descriptor = open(target_.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(descriptor, 0);
    close(descriptor);
    ASSERT_EQ(symlink(target_.c_str(), Path().c_str()), 0);

    EXPECT_FALSE(OpenRegion().IsOpen());
    struct stat status {};
    ASSERT_EQ(stat(target_.c_str(), &status), 0);
    EXPECT_EQ(status.st_size, 0) << "the link's target was changed";
}

TEST_F(SharedMemoryLinuxTest, DirectoryIsRefused) {
    ASSERT_EQ(mkdir(Path().c_str(), 0700), 0);
    EXPECT_FALSE(OpenRegion().IsOpen());
    // unlink does not remove a directory, so it is taken away here.
    rmdir(Path().c_str());
}

}  // namespace
