/*
 * Tests the Linux HID platform without a real device, in two ways. The enumeration tests build a
 * folder tree of plain files that looks like sysfs and /dev, and check which nodes are listed, in
 * what order, with which IDs, and who may open them. The transfer tests add a socket pair as a
 * device source, so that HidDevice calls run through LinuxHidPlatform to SocketDevice while the
 * test plays the adapter at the peer end. In both, the platform is declared before the scope and
 * the devices that use it, so it is destroyed after them.
 */
#include "platform/hid/linux/hid_platform_linux.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "core/hid/hid_device.h"
#include "platform/hid/linux/hidraw_source.h"
#include "platform/linux/unique_fd.h"

namespace zav::platform {
namespace {

namespace fs = std::filesystem;

// A sysfs and /dev tree of regular files in a temporary folder.
class FakeHidrawTree {
public:
    // The process ID keeps test programs running at the same time apart, and remove_all clears
    // what an earlier process with that number left.
    explicit FakeHidrawTree(const std::string& folder = "zav-hidraw-")
        : root_(fs::temp_directory_path() / (folder + std::to_string(getpid()))) {
        fs::remove_all(root_);
        fs::create_directories(root_ / "sys/class/hidraw");
        fs::create_directories(root_ / "dev");
    }
    ~FakeHidrawTree() { fs::remove_all(root_); }

    // Lays out a node as sysfs does: name/device/uevent carries the HID_ID line, and the file in
    // dev stands for the device node. withNode false gives a device that is listed but cannot be
    // opened.
    void AddNode(const std::string& name, const std::string& hidId, bool withNode = true) {
        const fs::path device = root_ / "sys/class/hidraw" / name / "device";
        fs::create_directories(device);
        std::ofstream(device / "uevent") << "DRIVER=hid-generic\nHID_ID=" << hidId << "\nHID_NAME=x\n";
        if (withNode) std::ofstream(root_ / "dev" / name) << "";
    }
    std::string Sys() const { return (root_ / "sys").string(); }
    std::string Dev() const { return (root_ / "dev").string(); }

private:
    fs::path root_;
};

// HID_ID is bus, vendor and product in hexadecimal; the adapter here is vendor 10C4, product 8253.
constexpr const char* kAdapterId = "0003:000010C4:00008253";
constexpr const char* kGamepadId = "0003:0000045E:0000028E";

// Asks for index 0, 1, 2 and so on until the answer is not Found, which ends the list; a failed
// lookup would end it too.
std::vector<std::u16string> Walk(HidPlatform& hid) {
    std::vector<std::u16string> paths;
    std::u16string path;
    for (std::uint32_t index = 0; hid.GetInterfacePath(index, path) == InterfaceLookup::Found; ++index) {
        paths.push_back(path);
    }
    return paths;
}

// Widens each char by itself, which fits ASCII paths; the test with bytes above ASCII takes its
// path from Walk instead.
std::u16string Wide(const std::string& text) { return {text.begin(), text.end()}; }

TEST(HidrawEnumeration, ListsNodesInNumericOrderWithIdsFromUevent) {
    FakeHidrawTree tree;
    // Added out of order, and hidraw10 sorts before hidraw2 as text, so the expected 0, 2, 10 asks
    // for a comparison by number.
    tree.AddNode("hidraw10", kAdapterId);
    tree.AddNode("hidraw2", kAdapterId);
    tree.AddNode("hidraw0", kGamepadId);
    tree.AddNode("hidrawx", kAdapterId);  // not a node name
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());

    const auto paths = Walk(hid);
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[0], Wide(tree.Dev() + "/hidraw0"));
    EXPECT_EQ(paths[1], Wide(tree.Dev() + "/hidraw2"));
    EXPECT_EQ(paths[2], Wide(tree.Dev() + "/hidraw10"));

    const Handle handle = hid.OpenDevice(paths[0].c_str());
    ASSERT_TRUE(IsValidHandle(handle));
    HidAttributes attributes;
    ASSERT_TRUE(hid.GetAttributes(handle, attributes));
    EXPECT_EQ(attributes.vendorId, 0x045E);
    EXPECT_EQ(attributes.productId, 0x028E);
    hid.CloseDevice(handle);
}

// Each ID field is taken whole, and only when it fits in 16 bits: no
// device is taken for the adapter on the strength of its low 16 bits.
TEST(HidrawEnumeration, VendorAndProductAreWhole16BitFields) {
    struct Case {
        const char* hidId;
        std::optional<HidAttributes> attributes;
    };
    // 000110C4 and 00018253 do not fit in 16 bits, though their low halves match the adapter.
    // 1000010C4 has nine digits: cut to 32 bits it would read as 10C4 too.
    const Case cases[] = {
        {"0003:000010C4:00008253", HidAttributes{0x10C4, 0x8253}},
        {"0003:10c4:8253", HidAttributes{0x10C4, 0x8253}},
        {"0003:0000FFFF:00000000", HidAttributes{0xFFFF, 0x0000}},
        {"0003:000110C4:00008253", std::nullopt},
        {"0003:000010C4:00018253", std::nullopt},
        {"0003:1000010C4:00008253", std::nullopt},
        {"0003:000010C4:00008253x", std::nullopt},
        {"0003:000010C4 :00008253", std::nullopt},
        {"0003:-10C4:00008253", std::nullopt},
        {"0003::00008253", std::nullopt},
        {"0003:000010C4:", std::nullopt},
        {"0003:000010C4", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hidId);
        FakeHidrawTree tree;
        tree.AddNode("hidraw0", c.hidId);
        LinuxHidPlatform hid(tree.Sys(), tree.Dev());
        const Handle handle = hid.OpenDevice(Wide(tree.Dev() + "/hidraw0").c_str());
        // A malformed ID does not stop the open; it shows up when the attributes are asked for.
        ASSERT_TRUE(IsValidHandle(handle));
        HidAttributes attributes{};
        ASSERT_EQ(hid.GetAttributes(handle, attributes), c.attributes.has_value());
        if (c.attributes) {
            EXPECT_EQ(attributes.vendorId, c.attributes->vendorId);
            EXPECT_EQ(attributes.productId, c.attributes->productId);
        }
        hid.CloseDevice(handle);
    }
}

// Paths are bytes: one outside ASCII comes back from the walk as it went in.
TEST(HidrawEnumeration, PathsWithBytesAboveAsciiOpen) {
    FakeHidrawTree tree("zav-hidraw-\xC3\xA9-");
    tree.AddNode("hidraw0", kAdapterId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    const auto paths = Walk(hid);
    ASSERT_EQ(paths.size(), 1u);
    const Handle handle = hid.OpenDevice(paths[0].c_str());
    EXPECT_TRUE(IsValidHandle(handle));
    hid.CloseDevice(handle);
}

TEST(HidrawEnumeration, OpenIsExclusiveUntilClosed) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw0", kAdapterId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    const std::u16string path = Wide(tree.Dev() + "/hidraw0");
    const Handle first = hid.OpenDevice(path.c_str());
    ASSERT_TRUE(IsValidHandle(first));
    EXPECT_EQ(hid.OpenDevice(path.c_str()), kInvalidHandle);
    hid.CloseDevice(first);
    const Handle again = hid.OpenDevice(path.c_str());
    EXPECT_TRUE(IsValidHandle(again));
    hid.CloseDevice(again);
}

TEST(HidrawEnumeration, PathsOutsideTheNodesAreNotOpened) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw0", kAdapterId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    // The first path leads to a node that exists, so its refusal cannot come from a missing file.
    for (const std::string& path : {tree.Dev() + "/../dev/hidraw0", tree.Dev() + "/hidraw0x", std::string("/etc/passwd")}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(hid.OpenDevice(Wide(path).c_str()), kInvalidHandle);
    }
}

// hidraw's queue is fixed per open file: setting a count changes nothing and
// reading it yields the fixed depth.
TEST(HidrawEnumeration, QueueDepthIsTheDriversFixedOne) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw0", kAdapterId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    const Handle handle = hid.OpenDevice(Wide(tree.Dev() + "/hidraw0").c_str());
    ASSERT_TRUE(IsValidHandle(handle));
    hid.SetNumInputBuffers(handle, 512);
    std::uint32_t count = 0;
    ASSERT_TRUE(hid.GetNumInputBuffers(handle, count));
    EXPECT_EQ(count, 63u);
    EXPECT_EQ(hid.GetOsVersion().platformId, 0u);
    hid.CloseDevice(handle);
}

TEST(HidrawEnumeration, HidDeviceOverTheTree) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw0", kGamepadId);
    tree.AddNode("hidraw1", kAdapterId, false);  // listed, but no node to open
    tree.AddNode("hidraw3", kAdapterId);
    tree.AddNode("hidraw4", kAdapterId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    // HidDevice's static calls take no platform argument; this scope is what points them at hid.
    ScopedHidPlatform scope(hid);

    // Counts hidraw3 and hidraw4: the gamepad has other IDs and hidraw1 has no node to open. Once
    // device holds one of them the count drops to 1, and closing brings it back to 2.
    EXPECT_EQ(HidDevice::GetDeviceCount(), 2u);
    HidDevice device;
    ASSERT_EQ(device.Open(device.GetMaxReportRequest()), HID_OK);
    EXPECT_EQ(HidDevice::GetDeviceCount(), 1u);
    // A plain file has no report descriptor: kept with lengths 0.
    EXPECT_EQ(device.GetInputReportLength(), 0);
    EXPECT_EQ(device.Close(), HID_OK);
    EXPECT_EQ(HidDevice::GetDeviceCount(), 2u);
}

// Whether the library holds the node: its lock cannot be taken.
bool LockedByTheLibrary(const std::string& node) {
    // flock belongs to the open file, so this fresh open conflicts with the library's lock even
    // within one process. LOCK_NB fails at once instead of waiting, and a lock gained here goes
    // when fd closes. A node that cannot be opened counts as not locked.
    UniqueFd fd(open(node.c_str(), O_RDONLY | O_CLOEXEC));
    return fd.Valid() && flock(fd.Get(), LOCK_EX | LOCK_NB) != 0;
}

// Each open takes the first adapter not held, by node number (hidraw10
// after hidraw9), here as in other processes: the lock is the file's.
TEST(HidrawEnumeration, EachOpenTakesTheFirstAdapterNotHeld) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw10", kAdapterId);
    tree.AddNode("hidraw9", kAdapterId);
    tree.AddNode("hidraw2", kGamepadId);
    LinuxHidPlatform hid(tree.Sys(), tree.Dev());
    ScopedHidPlatform scope(hid);
    const std::string nine = tree.Dev() + "/hidraw9";
    const std::string ten = tree.Dev() + "/hidraw10";

    HidDevice first;
    ASSERT_EQ(first.Open(32), HID_OK);
    EXPECT_TRUE(LockedByTheLibrary(nine));
    EXPECT_FALSE(LockedByTheLibrary(ten));
    HidDevice second;
    ASSERT_EQ(second.Open(32), HID_OK);
    EXPECT_TRUE(LockedByTheLibrary(ten));
    HidDevice third;
    // Both adapters are held and the gamepad has other IDs, so nothing is left. The failed Open
    // must leave the object fit for the one below.
    EXPECT_EQ(third.Open(32), HID_NOT_FOUND);

    ASSERT_EQ(first.Close(), HID_OK);
    EXPECT_FALSE(LockedByTheLibrary(nine));
    ASSERT_EQ(third.Open(32), HID_OK) << "a let-go adapter is free again";
    EXPECT_TRUE(LockedByTheLibrary(nine));
}

TEST(HidrawEnumeration, WithoutAnAdapterNothingIsFound) {
    FakeHidrawTree tree;
    tree.AddNode("hidraw0", kGamepadId);
    for (const bool empty : {false, true}) {
        LinuxHidPlatform hid(empty ? tree.Sys() + "/missing" : tree.Sys(), tree.Dev());
        ScopedHidPlatform scope(hid);
        HidDevice device;
        EXPECT_EQ(device.Open(32), HID_NOT_FOUND);
        EXPECT_EQ(HidDevice::GetDeviceCount(), 0u);
    }
}

// A device whose reports travel over a datagram socket pair (one report per
// message, as hidraw reads them), to run the platform's transfer rules.
class SocketDevice final : public LinuxHidDevice {
public:
    explicit SocketDevice(int fd) : fd_(fd) {}
    ~SocketDevice() override { close(fd_); }
    bool GetAttributes(HidAttributes& attributes) override {
        attributes = {0x10C4, 0x8253};
        return true;
    }
    bool GetCaps(HidCaps& caps) override {
        caps = {8, 8, 9};
        return true;
    }
    bool GetSerial(std::string& serial) override {
        serial = "SN-\xC3\x84\xF0\x9F\x98\x80";  // SN-, U+00C4, U+1F600
        return true;
    }
    bool GetFeature(std::uint8_t*, std::uint32_t) override { return true; }
    bool SetFeature(const std::uint8_t*, std::uint32_t) override { return true; }
    bool GetInputReport(std::uint8_t*, std::uint32_t) override { return true; }
    bool SetOutputReport(const std::uint8_t*, std::uint32_t) override { return true; }
    int PollFd() const override { return fd_; }
    // Readable, yet never a whole report: what a peer sending a report a
    // byte at a time looks like between its bytes.
    bool takesNothing = false;

    ReportRead ReadReport(std::uint8_t* report, std::uint32_t length) override {
        if (takesNothing) return ReportRead::Empty;
        // One recv takes one whole message. MSG_DONTWAIT makes it fail with EAGAIN when none is
        // queued, which becomes Empty: waiting is the caller's part.
        const ssize_t got = recv(fd_, report, length, MSG_DONTWAIT);
        if (got < 0) return errno == EAGAIN ? ReportRead::Empty : ReportRead::Failed;
        // Zero bytes means that the peer has closed, the counterpart of an unplugged device.
        if (got == 0) return ReportRead::Failed;
        // A short report is filled up with zeros: {0x82, 1, 2} read into 8 bytes becomes those
        // three and five zeros. recv returns at most length here, so the subtraction cannot wrap.
        std::memset(report + got, 0, length - static_cast<std::uint32_t>(got));
        return ReportRead::Report;
    }
    // What the last write was allowed, and a device that does not answer
    // within it.
    std::uint32_t writeTimeoutMs = 0;
    bool writesTimeOut = false;
    WaitResult Write(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeoutMs) override {
        writeTimeoutMs = timeoutMs;
        if (writesTimeOut) return WaitResult::TimedOut;
        // MSG_NOSIGNAL turns a write to a closed peer into an error return; without it SIGPIPE
        // would end the test program.
        return send(fd_, buffer, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length) ? WaitResult::Signalled
                                                                                        : WaitResult::Failed;
    }

private:
    int fd_;
};

class SocketSource final : public DeviceSource {
public:
    int peer = -1;
    SocketDevice* device = nullptr;  // the one last opened
    void AppendPaths(std::vector<std::string>& paths) override { paths.push_back("socket:0"); }
    std::unique_ptr<LinuxHidDevice> Open(const std::string& path) override {
        int pair[2];
        // SOCK_SEQPACKET is connected, unlike SOCK_DGRAM: after the peer closes, recv returns 0,
        // which the hang-up tests rely on.
        if (path != "socket:0" || socketpair(AF_UNIX, SOCK_SEQPACKET, 0, pair) != 0) return nullptr;
        peer = pair[1];
        auto opened = std::make_unique<SocketDevice>(pair[0]);
        // Kept as a raw pointer for the tests to steer the device; it is valid as long as the
        // returned object lives.
        device = opened.get();
        return opened;
    }
};

class LinuxTransferTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto owned = std::make_unique<SocketSource>();
        source = owned.get();
        hid.AddSource(std::move(owned));
        ASSERT_EQ(device.Open(device.GetMaxReportRequest()), HID_OK);
        ASSERT_EQ(device.inputBufferCount, 63);
        device.SetTimeouts(50, 50);
    }
    void TearDown() override {
        // Tests that close the peer themselves set it to -1, which keeps the descriptor from being
        // closed twice.
        if (source->peer >= 0) close(source->peer);
    }
    void Send(std::initializer_list<std::uint8_t> report) {
        const std::vector<std::uint8_t> bytes(report);
        ASSERT_EQ(send(source->peer, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    }

    // Folders that do not exist yield no hidraw nodes, which leaves the socket source to supply
    // the device. Members are destroyed in reverse order, so device and scope are gone before hid.
    LinuxHidPlatform hid{"/nonexistent-sys", "/nonexistent-dev"};
    ScopedHidPlatform scope{hid};
    SocketSource* source = nullptr;
    HidDevice device;
};

TEST_F(LinuxTransferTest, ReadTakesQueuedReportsPaddedToWholeReports) {
    Send({0x82, 1, 2});
    Send({0x81, 3});
    Send({0x81, 4});
    std::array<std::uint8_t, 16> buffer{};
    std::uint32_t bytesRead = 0;
    // Room for two reports of 8 bytes while three are queued: this read fills 16 bytes and the
    // third stays for the next read, which returns its 8 bytes though there is room for more.
    ASSERT_EQ(device.ReadInput(buffer.data(), 16, 2, bytesRead), HID_OK);
    EXPECT_EQ(bytesRead, 16u);
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 16>{0x82, 1, 2, 0, 0, 0, 0, 0, 0x81, 3, 0, 0, 0, 0, 0, 0}));
    ASSERT_EQ(device.ReadInput(buffer.data(), 16, 2, bytesRead), HID_OK);
    EXPECT_EQ(bytesRead, 8u);  // the one left
}

TEST_F(LinuxTransferTest, SilentDeviceTimesOutAndKeepsBytesRead) {
    std::array<std::uint8_t, 8> buffer{};
    // 77 is a mark: a time-out must leave bytesRead as it was.
    std::uint32_t bytesRead = 77;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.ReadInput(buffer.data(), 8, 1, bytesRead), HID_TIMEOUT);
    // 5 ms short of the 50 ms time-out, as slack for clock rounding.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45)) << "waited its time-out";
    EXPECT_EQ(bytesRead, 77u);
}

TEST_F(LinuxTransferTest, ReadableDeviceThatGivesNoReportTimesOut) {
    source->device->takesNothing = true;
    // Keeps the socket readable, since takesNothing leaves the report queued; the read must still
    // watch its deadline and not go round for good on a ready descriptor.
    Send({0x81, 1});
    std::array<std::uint8_t, 8> buffer{};
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(device.ReadInput(buffer.data(), 8, 1, bytesRead), HID_TIMEOUT);
}

// A hang-up ends the pending read at once, not when its time runs out.
TEST_F(LinuxTransferTest, HangUpFailsAPendingReadAtOnce) {
    // The read may wait 10 s but has to end within 5 s, so a pass cannot come from the time-out.
    device.SetTimeouts(10'000, 50);
    std::thread unplug([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        close(source->peer);
        source->peer = -1;
    });
    std::array<std::uint8_t, 8> buffer{};
    std::uint32_t bytesRead = 0;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(device.ReadInput(buffer.data(), 8, 1, bytesRead), HID_IO_FAILED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    // Joined before TearDown reads source->peer, which the thread writes.
    unplug.join();
}

TEST_F(LinuxTransferTest, WriteSendsTheWholeReport) {
    const std::uint8_t report[8] = {0x86, 1, 2, 3, 4, 5, 6, 0};
    ASSERT_EQ(device.WriteOutput(report, 8), HID_OK);
    std::uint8_t got[16] = {};
    EXPECT_EQ(recv(source->peer, got, sizeof got, 0), 8);
    EXPECT_EQ(std::memcmp(got, report, 8), 0);
}

// A device that is waited for (a virtual adapter) gets the write time-out.
TEST_F(LinuxTransferTest, WriteIsGivenTheWriteTimeOut) {
    // Different values, so a mix-up of the read and write time-outs would give 50 below.
    device.SetTimeouts(50, 70);
    const std::uint8_t report[8] = {0x86, 1, 2, 3, 4, 5, 6, 0};
    ASSERT_EQ(device.WriteOutput(report, 8), HID_OK);
    EXPECT_EQ(source->device->writeTimeoutMs, 70u);
    source->device->writesTimeOut = true;
    EXPECT_EQ(device.WriteOutput(report, 8), HID_TIMEOUT);
}

TEST_F(LinuxTransferTest, UnpluggedDeviceFailsReadsAndWrites) {
    close(source->peer);
    source->peer = -1;
    std::array<std::uint8_t, 8> buffer{};
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(device.ReadInput(buffer.data(), 8, 1, bytesRead), HID_IO_FAILED);
    EXPECT_EQ(device.WriteOutput(buffer.data(), 8), HID_IO_FAILED);
}

TEST_F(LinuxTransferTest, FlushDiscardsWhatIsQueued) {
    Send({0x81, 1});
    Send({0x81, 2});
    EXPECT_TRUE(device.FlushQueue());
    std::array<std::uint8_t, 8> buffer{};
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(device.ReadInput(buffer.data(), 8, 1, bytesRead), HID_TIMEOUT);
}

TEST_F(LinuxTransferTest, SerialArrivesAsUtf16) {
    device.Close();
    std::array<char16_t, kSerialNumberBytes / 2> serial{};
    ASSERT_EQ(HidDevice::GetSerialNumber(0, serial.data()), HID_OK);
    // Nine UTF-8 bytes become six UTF-16 units: S, N, the hyphen, 00C4, and a surrogate pair for
    // U+1F600.
    EXPECT_EQ(std::u16string(serial.data()), u"SN-\u00C4\U0001F600");
}

}  // namespace
}  // namespace zav::platform
