/*
 * Checks HidDevice against a fake platform. The fixture installs the fake, sets an OS version and
 * creates the device on first use, so that the device's reset sees the OS a test chose. Tests
 * place interfaces in the fake, call the device, then compare status codes, device fields and the
 * fake's record of platform calls, which is often cleared just before the call of interest.
 * Enumeration, opening and closing come first, then the order of size checks and open test, then
 * transfers and report requests on a device that SetUp has opened. Some table tests install a
 * fresh local fake per case.
 */
#include "core/hid/hid_device.h"

#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <string>
#include <vector>

#include "tests/fakes/fake_hid_platform.h"

namespace zav {
namespace {

using platform::kInvalidHandle;
using platform::OsVersion;
using testing::FakeCall;
using testing::FakeHidPlatform;
using testing::FakeInterface;
using testing::FakeOp;
using testing::ScriptedTransfer;
using testing::TransferOutcome;

// Platform ID, major and minor version. The choice matters because the reset derives
// inputBufferCount from it: 5.1 gives 512 and 6.1 gives 0, so tests that need a usable report
// count run on the first and tests that need none run on the second.
constexpr OsVersion kWindowsXp{2, 5, 1};
constexpr OsVersion kWindows7{2, 6, 1};

// A device that hands out queued input reports and takes every request.
class QueuedReports final : public testing::FakeDeviceBehavior {
public:
    // One element per report, with the report ID as its first byte. ReadInput takes from the front
    // and Flush empties the queue, so a test can look here to see what the device consumed.
    std::deque<std::vector<std::uint8_t>> input;

    bool GetFeature(std::uint8_t*, std::uint32_t) override { return true; }
    bool SetFeature(const std::uint8_t*, std::uint32_t) override { return true; }
    bool WriteOutput(const std::uint8_t*, std::uint32_t) override { return true; }
    // Fills the whole report length: a shorter queued report is padded with zeros and a longer one
    // is cut. An empty queue answers Empty, which leaves a read pending until its timeout runs out
    // instead of failing it.
    testing::ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) override {
        if (input.empty()) return testing::ReportRead::Empty;
        std::fill(report, report + length, 0);
        std::copy_n(input.front().begin(), std::min<std::size_t>(length, input.front().size()), report);
        input.pop_front();
        return testing::ReportRead::Report;
    }
    void Flush() override { input.clear(); }
};

// Gives each index its own path: the letter is the remainder by 26 and the run of x grows by one
// for each full alphabet. Index 0 gives "a" with one x, index 26 gives "a" with two and index 70
// gives "s" with three, so no two of the interfaces in one fake collide.
std::u16string PathOf(int index) { return u"\\\\?\\hid#dev_" + std::u16string(1, char16_t(u'a' + index % 26)) + u"#" + std::u16string(static_cast<std::size_t>(index / 26) + 1, u'x'); }

class HidDeviceTest : public ::testing::Test {
protected:
    HidDeviceTest() { fake.SetOsVersion(kWindowsXp); }

    // Returns the interface's index in the fake, which IsHeld and Interface take later. Adapters
    // added here share the one `reports` queue, so a report read through one of them is gone for
    // the others.
    std::size_t AddAdapter(const std::u16string& path, std::u16string serial = u"") {
        FakeInterface adapter = FakeInterface::Adapter(path);
        adapter.serial = std::move(serial);
        adapter.behavior = reports;
        return fake.AddInterface(std::move(adapter));
    }
    std::size_t AddOther(const std::u16string& path) { return fake.AddInterface(FakeInterface::Other(path)); }

    // The device is created under the fake, so that its reset reads the
    // fake's OS version.
    HidDevice& Device() {
        if (device == nullptr) device = std::make_unique<HidDevice>();
        return *device;
    }

    // The order of these members matters. Construction installs the fake before a device can
    // exist, and destruction runs backwards, so `device` goes first and its closing calls still
    // reach a live, installed fake.
    FakeHidPlatform fake;
    platform::ScopedHidPlatform scoped{fake};
    std::shared_ptr<QueuedReports> reports = std::make_shared<QueuedReports>();
    std::unique_ptr<HidDevice> device;
};

// --- enumeration and opening ----------------------------------------------

TEST_F(HidDeviceTest, OpenOnOpenedObjectAnswersAlreadyOpenWithoutEnumerating) {
    AddAdapter(u"adapter");
    // The flag is set by hand and the handle left alone, which shows that Open refuses on the flag
    // and does not consult the handle. The calls are cleared afterwards because creating the
    // device may already have talked to the platform.
    Device().opened = 1;  // handle still invalid
    fake.ClearCalls();
    EXPECT_EQ(Device().Open(32), HID_ALREADY_OPEN);
    EXPECT_EQ(fake.CallCount(FakeOp::GetInterfacePath), 0u);
    EXPECT_EQ(fake.CallCount(FakeOp::OpenDevice), 0u);
}

TEST_F(HidDeviceTest, NoInterfaceMeansNothingFound) {
    EXPECT_EQ(Device().Open(32), HID_NOT_FOUND);
    EXPECT_FALSE(Device().IsOpen());
    EXPECT_EQ(HidDevice::GetDeviceCount(), 0u);
    std::array<std::uint8_t, kSerialNumberBytes> serial{};
    // With no adapters present, index 0 is as much out of range as 1 or 7, and each gets the same
    // answer.
    for (std::uint32_t index : {0u, 1u, 7u}) EXPECT_EQ(HidDevice::GetSerialNumber(index, serial.data()), HID_NOT_FOUND);
}

TEST_F(HidDeviceTest, OnlyNonAdaptersMeansNothingFoundAndEveryHandleClosed) {
    AddOther(u"keyboard");
    // The interfaces from here on each fail at a different step: this one cannot be opened, the
    // next opens but does not give its attributes, and the last two match in one ID but not the
    // other. Vendor and product must both match for an interface to count as an adapter.
    FakeInterface locked = FakeInterface::Adapter(u"locked");
    locked.openable = false;
    fake.AddInterface(locked);
    FakeInterface silent = FakeInterface::Adapter(u"silent");
    silent.attributesReadable = false;
    fake.AddInterface(silent);
    fake.AddInterface(FakeInterface::Other(u"same vendor", kAdapterVendorId, 0x8254));
    fake.AddInterface(FakeInterface::Other(u"same product", 0x10C5, kAdapterProductId));

    EXPECT_EQ(Device().Open(32), HID_NOT_FOUND);
    EXPECT_EQ(HidDevice::GetDeviceCount(), 0u);
    // Examining an interface means opening it, so a rejected candidate must be closed again. A
    // missed close on any of the reject paths would show up here as a held handle.
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
    EXPECT_EQ(Device().opened, 0);
}

TEST_F(HidDeviceTest, TwoAdaptersKeepTheFirstAndCloseTheOther) {
    AddOther(u"mouse");
    const std::size_t first = AddAdapter(u"first");
    const std::size_t second = AddAdapter(u"second");
    // Counting opens each candidate for itself, so it has to run before Open to see both adapters.
    // Once Open holds the first, the same call answers 1.
    EXPECT_EQ(HidDevice::GetDeviceCount(), 2u);

    ASSERT_EQ(Device().Open(32), HID_OK);
    EXPECT_TRUE(fake.IsHeld(first));
    EXPECT_FALSE(fake.IsHeld(second));
    EXPECT_EQ(fake.OpenHandleCount(), 1u);
    EXPECT_EQ(Device().opened, 1);
    EXPECT_EQ(HidDevice::GetDeviceCount(), 1u);  // the held one cannot be opened again

    // The walk ran past the first adapter to the end.
    const auto lookups = fake.CallsOf(FakeOp::GetInterfacePath);
    // The three interfaces have indexes 0 to 2, so a lookup with value 3 is the one that finds
    // nothing and ends the walk.
    ASSERT_FALSE(lookups.empty());
    EXPECT_EQ(lookups.back().value, 3u);
}

TEST_F(HidDeviceTest, OnlyTheFirst64InterfacesAreExamined) {
    struct Case {
        int othersBefore;
        bool found;
    };
    // The number of other interfaces is also the adapter's index. With 63 before it the adapter
    // sits at index 63, the last one examined; with 64 it sits one past the limit and is
    // invisible, just as with 70.
    for (const Case c : {Case{63, true}, Case{64, false}, Case{70, false}}) {
        SCOPED_TRACE(c.othersBefore);
        // A fresh fake per case keeps the interface list of one case out of the next. The device
        // below is declared after both the fake and its scope, so it is destroyed, and its handle
        // released, before they go.
        FakeHidPlatform local;
        platform::ScopedHidPlatform scope(local);
        for (int i = 0; i < c.othersBefore; ++i) local.AddInterface(FakeInterface::Other(PathOf(i)));
        FakeInterface adapter = FakeInterface::Adapter(u"adapter");
        adapter.serial = u"S1";
        local.AddInterface(adapter);

        EXPECT_EQ(HidDevice::GetDeviceCount(), c.found ? 1u : 0u);
        std::array<std::uint8_t, kSerialNumberBytes> serial{};
        EXPECT_EQ(HidDevice::GetSerialNumber(0, serial.data()), c.found ? HID_OK : HID_NOT_FOUND);
        HidDevice device;
        EXPECT_EQ(device.Open(32), c.found ? HID_OK : HID_NOT_FOUND);
        // Counting, the serial number query and opening have all run by now, so this holds the
        // limit for the three of them: no index of 64 or above is ever looked up.
        for (const FakeCall& call : local.CallsOf(FakeOp::GetInterfacePath)) EXPECT_LT(call.value, 64u);
    }
}

TEST_F(HidDeviceTest, FailedLookupEndsTheWalk) {
    AddOther(u"keyboard");
    const std::size_t unreadable = AddAdapter(u"unreadable detail");
    // The lookup at index 1 now fails, which the walk takes for the end of the list. The adapter
    // at index 2 is therefore neither counted nor opened. An overlong path is treated differently:
    // it is skipped and the walk continues.
    fake.Interface(unreadable).detailReadable = false;
    AddAdapter(u"behind");
    EXPECT_EQ(HidDevice::GetDeviceCount(), 0u);
    EXPECT_EQ(Device().Open(32), HID_NOT_FOUND);
}

TEST_F(HidDeviceTest, OverlongPathsAreSkippedAndTheWalkGoesOn) {
    // The buffer holds kDevicePathUnits units including the terminator, so one unit less is the
    // longest path that fits, and a path of the full size is the shortest that does not.
    const std::u16string longest(kDevicePathUnits - 1, u'p');  // fits with its NUL
    const std::u16string tooLong(kDevicePathUnits, u'q');
    AddAdapter(tooLong);
    AddAdapter(longest);

    char16_t path[kDevicePathUnits];
    // A filler that occurs in neither path makes a partial copy visible: after the refused lookup
    // the first unit must still be the filler.
    std::fill(std::begin(path), std::end(path), u'-');
    EXPECT_FALSE(HidDevice::GetDevicePath(0, path));
    EXPECT_EQ(path[0], u'-');  // nothing copied
    ASSERT_TRUE(HidDevice::GetDevicePath(1, path));
    EXPECT_EQ(std::u16string(path), longest);

    EXPECT_EQ(HidDevice::GetDeviceCount(), 1u);
    ASSERT_EQ(Device().Open(32), HID_OK);
    // The skipped path keeps its index. The adapter that fits was added second and is held under
    // index 1, not moved up to 0.
    EXPECT_TRUE(fake.IsHeld(1));
    for (const FakeCall& call : fake.CallsOf(FakeOp::OpenDevice)) EXPECT_NE(call.path, tooLong);
}

TEST_F(HidDeviceTest, OverlongPathAtIndexZeroDoesNotEndTheOpen) {
    AddAdapter(std::u16string(300, u'q'));
    AddAdapter(u"short");
    // A path that cannot be used at the very first index must not be mistaken for an empty list.
    // Open goes on to index 1 and takes the adapter there.
    EXPECT_EQ(Device().Open(32), HID_OK);
    EXPECT_TRUE(fake.IsHeld(1));
}

TEST_F(HidDeviceTest, SerialNumberCountsAdaptersOnly) {
    AddOther(u"keyboard");
    AddAdapter(u"first", u"ONE");
    AddOther(u"mouse");
    AddOther(u"pad");
    AddAdapter(u"second", u"TWO");

    // The size constant counts bytes, while the serial number is made of 16-bit units, hence the
    // division by two. The query is given the same storage and told its size in bytes.
    std::array<char16_t, kSerialNumberBytes / 2> serial{};
    // Indexes here count adapters, not interfaces. The adapters sit at interfaces 1 and 4, so
    // adapter 0 is "ONE" and adapter 1 is "TWO"; index 2 is past the last adapter although an
    // interface with that number exists.
    EXPECT_EQ(HidDevice::GetSerialNumber(1, serial.data()), HID_OK);
    EXPECT_EQ(std::u16string(serial.data()), u"TWO");
    EXPECT_EQ(HidDevice::GetSerialNumber(0, serial.data()), HID_OK);
    EXPECT_EQ(std::u16string(serial.data()), u"ONE");
    EXPECT_EQ(HidDevice::GetSerialNumber(2, serial.data()), HID_NOT_FOUND);
    // Each query opens adapters to identify them and must close them again, whether it finds the
    // wanted one or not.
    EXPECT_EQ(fake.OpenHandleCount(), 0u);
    for (const FakeCall& call : fake.CallsOf(FakeOp::GetSerialNumberString)) {
        EXPECT_EQ(call.length, kSerialNumberBytes);
    }
}

TEST_F(HidDeviceTest, SerialNumberOfAnAdapterWithoutOneIsNotFound) {
    AddAdapter(u"first");
    AddAdapter(u"second", u"TWO");
    std::array<char16_t, kSerialNumberBytes / 2> serial{};
    // The adapter that yields no serial number still takes up its index. Asking for 0 fails and
    // does not slide on to the second adapter, which stays at index 1.
    EXPECT_EQ(HidDevice::GetSerialNumber(0, serial.data()), HID_NOT_FOUND);
    EXPECT_EQ(HidDevice::GetSerialNumber(1, serial.data()), HID_OK);
}

TEST_F(HidDeviceTest, UnreadableCapabilitiesStillKeepTheDevice) {
    const std::size_t index = AddAdapter(u"adapter");
    // The device is still opened when its capabilities cannot be read, but everything derived from
    // them is left out: the three lengths stay 0, and the driver is neither told nor asked about
    // its input buffers.
    fake.Interface(index).capsReadable = false;
    ASSERT_EQ(Device().Open(32), HID_OK);
    EXPECT_TRUE(Device().IsOpen());
    EXPECT_EQ(Device().inputReportLength, 0);
    EXPECT_EQ(Device().outputReportLength, 0);
    EXPECT_EQ(Device().featureReportLength, 0);
    EXPECT_EQ(Device().inputBufferCount, 512);  // as the reset left it
    EXPECT_EQ(fake.CallCount(FakeOp::SetNumInputBuffers), 0u);
    EXPECT_EQ(fake.CallCount(FakeOp::GetNumInputBuffers), 0u);

    std::uint8_t report[4] = {0x86, 1, 2, 3};
    // With an output report length of 0, any nonempty write is too long and is refused before a
    // transfer starts.
    EXPECT_EQ(Device().WriteOutput(report, 4), HID_BAD_BUFFER_SIZE);
    std::uint32_t bytesRead = 99;
    Device().SetTimeouts(50, 50);
    Device().ReadInput(report, 4, 1, bytesRead);
    // The length passed on is the number of reports times the input report length, not the size of
    // the caller's buffer: 1 times 0 is 0 here, although the buffer has 4 bytes.
    EXPECT_EQ(fake.CallsOf(FakeOp::StartRead).at(0).length, 0u);
}

TEST_F(HidDeviceTest, OpenCopiesOnlyNonzeroLengths) {
    const std::size_t index = AddAdapter(u"adapter");
    // The capabilities are input, output and feature length in this order. The output length of 0
    // is not copied, so the field keeps the 0 that the reset gave it.
    fake.Interface(index).caps = {65, 0, 9};
    ASSERT_EQ(Device().Open(32), HID_OK);
    EXPECT_EQ(Device().GetInputReportLength(), 65);
    EXPECT_EQ(Device().GetOutputReportLength(), 0);
    EXPECT_EQ(Device().GetFeatureReportLength(), 9);
}

// Two things decide the outcome: the count the OS rule chose at the reset and the count requested.
// If both are nonzero, the driver is told the request and the field becomes the larger of the two.
// For 100 on 5.1 the driver hears 100 while the field stays 512; for 600 both are 600. If either
// is 0, the driver is asked and its depth replaces the field, even when that lowers it from 512 to
// 40.
TEST_F(HidDeviceTest, OpenSettlesTheInputBuffers) {
    struct Case {
        OsVersion os;
        std::uint16_t requested;
        std::uint32_t driverDepth;
        std::uint16_t expectedCount;
        int toldDriver;  // -1: the driver is asked instead of told
    };
    const Case cases[] = {
        {kWindowsXp, 100, 32, 512, 100},  // a smaller request leaves the field alone
        {kWindowsXp, 600, 32, 600, 600},  // a larger one raises it
        {kWindowsXp, 512, 32, 512, 512},
        {{2, 5, 0}, 32, 32, 200, 32},
        {kWindowsXp, 0, 40, 40, -1},      // no request: adopt the driver's depth
        {kWindows7, 32, 63, 63, -1},      // no count from the OS rule: likewise
        {kWindows7, 0, 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.requested) + " on " + std::to_string(c.os.majorVersion) + "." +
                     std::to_string(c.os.minorVersion));
        FakeHidPlatform local;
        platform::ScopedHidPlatform scope(local);
        local.SetOsVersion(c.os);
        FakeInterface adapter = FakeInterface::Adapter(u"adapter");
        // This is what the driver reports when asked. In the cases where it is told a count
        // instead, the depth of 32 must not turn up in the field.
        adapter.driverQueueDepth = c.driverDepth;
        local.AddInterface(adapter);
        HidDevice device;
        ASSERT_EQ(device.Open(c.requested), HID_OK);
        EXPECT_EQ(device.inputBufferCount, c.expectedCount);
        const auto told = local.CallsOf(FakeOp::SetNumInputBuffers);
        if (c.toldDriver < 0) {
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(local.CallCount(FakeOp::GetNumInputBuffers), 1u);
        } else {
            // Telling and asking exclude each other: a case has exactly one call of one kind and
            // none of the other.
            ASSERT_EQ(told.size(), 1u);
            EXPECT_EQ(told[0].value, static_cast<std::uint32_t>(c.toldDriver));
            EXPECT_EQ(local.CallCount(FakeOp::GetNumInputBuffers), 0u);
        }
    }
}

TEST_F(HidDeviceTest, ResetStateChoosesTheInputBufferCountFromTheOsVersion) {
    struct Case {
        OsVersion os;
        std::uint16_t expected;
    };
    // A count is chosen for platform ID 2 with major version 5: minor 0 gives 200, minor 1 and 2
    // give 512. The other rows change one part at a time, such as platform 1 with 5.1 or major 4,
    // 6 and 10, and get 0, which means no count is known.
    const Case cases[] = {
        {{2, 5, 0}, 200}, {{2, 5, 1}, 512}, {{2, 5, 2}, 512}, {{2, 4, 0}, 0}, {{2, 6, 0}, 0},
        {{2, 6, 1}, 0},   {{2, 10, 0}, 0},  {{1, 5, 1}, 0},   {{1, 4, 10}, 0}, {{0, 5, 0}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.os.platformId) + " " + std::to_string(c.os.majorVersion) + "." +
                     std::to_string(c.os.minorVersion));
        fake.SetOsVersion(c.os);
        // Gives the reset something to clear and something to keep. The report length of 7 must go
        // back to 0, while the timeouts of 10 and 20 must survive, because they are settings of
        // the caller and not of the opened device.
        Device().inputReportLength = 7;
        Device().SetTimeouts(10, 20);
        Device().ResetState();
        EXPECT_EQ(Device().inputBufferCount, c.expected);
        EXPECT_EQ(Device().inputReportLength, 0);
        EXPECT_EQ(Device().handle, kInvalidHandle);
        EXPECT_EQ(Device().readTimeout, 10u);
        EXPECT_EQ(Device().writeTimeout, 20u);
    }
}

TEST_F(HidDeviceTest, ConstructionLeavesBothTimeoutsUnlimited) {
    // Both start at 0 so that the expected value can only come from the call. 0xFFFFFFFF is the
    // Windows value for waiting without limit.
    std::uint32_t read = 0, write = 0;
    Device().GetTimeouts(read, write);
    EXPECT_EQ(read, 0xFFFFFFFFu);
    EXPECT_EQ(write, 0xFFFFFFFFu);
    EXPECT_EQ(Device().opened, 0);
    EXPECT_EQ(Device().handle, kInvalidHandle);
}

TEST_F(HidDeviceTest, GetMaxReportRequestFallsBackTo32) {
    // This OS leaves the buffer count at 0, and the getter then answers 32 in its place. A nonzero
    // count, such as the 7 set below, is returned as it stands.
    fake.SetOsVersion(kWindows7);
    EXPECT_EQ(Device().GetMaxReportRequest(), 32);
    Device().inputBufferCount = 7;
    EXPECT_EQ(Device().GetMaxReportRequest(), 7);
}

// --- closing and the open test --------------------------------------------

TEST_F(HidDeviceTest, CloseReleasesTheHandleAndKeepsTheTimeouts) {
    const std::size_t index = AddAdapter(u"adapter");
    // Set before opening, so that the check further down covers both steps: neither Open nor Close
    // may put the timeouts back to unlimited.
    Device().SetTimeouts(50, 60);
    ASSERT_EQ(Device().Open(32), HID_OK);
    EXPECT_EQ(Device().Close(), HID_OK);
    EXPECT_FALSE(fake.IsHeld(index));
    EXPECT_EQ(Device().opened, 0);
    EXPECT_EQ(Device().handle, kInvalidHandle);
    EXPECT_EQ(Device().GetInputReportLength(), 0);
    std::uint32_t read = 0, write = 0;
    Device().GetTimeouts(read, write);
    EXPECT_EQ(read, 50u);
    EXPECT_EQ(write, 60u);
    // The first Close has already reset the flag and the handle, so a second one finds nothing to
    // release and says so. The object remains usable for another Open.
    EXPECT_EQ(Device().Close(), HID_NOT_OPEN);
    EXPECT_EQ(Device().Open(32), HID_OK);  // opens again
}

TEST_F(HidDeviceTest, DestructionClosesAnOpenDevice) {
    const std::size_t index = AddAdapter(u"adapter");
    ASSERT_EQ(Device().Open(32), HID_OK);
    // Destroys the device while the fake is still installed, so that the release of the handle can
    // be observed.
    device.reset();
    EXPECT_FALSE(fake.IsHeld(index));
    EXPECT_TRUE(fake.Violations().empty());
}

TEST_F(HidDeviceTest, OpenedFlagWithInvalidHandle) {
    // Zero is tried beside the usual invalid value because both count as no handle. The flag and
    // the handle are set again before each step, since the step before may have reset them.
    for (const platform::Handle bad : {kInvalidHandle, platform::Handle{0}}) {
        SCOPED_TRACE(bad);
        Device().opened = 1;
        Device().handle = bad;
        // IsOpen is more than a query: when the flag is set but the handle is bad, it also clears
        // the flag and puts the handle back to the invalid value.
        EXPECT_FALSE(Device().IsOpen());
        EXPECT_EQ(Device().opened, 0);
        EXPECT_EQ(Device().handle, kInvalidHandle);

        Device().opened = 1;
        Device().handle = bad;
        // Close tells this state from a device that was not opened: the answer is a bad handle,
        // and the platform is not asked to close it.
        EXPECT_EQ(Device().Close(), HID_BAD_HANDLE);
        EXPECT_EQ(Device().opened, 0);
        EXPECT_EQ(fake.CallCount(FakeOp::CloseDevice), 0u);

        Device().opened = 1;
        Device().handle = bad;
        std::uint8_t report[9] = {0x42};
        fake.ClearCalls();
        // These three calls do not go through the repairing open test when the flag is set. They
        // pass the bad handle on to the platform, which refuses it, so each leaves one recorded
        // call with that handle.
        EXPECT_EQ(Device().GetFeature(report, 2), HID_IO_FAILED);
        EXPECT_EQ(Device().SetFeature(report, 2), HID_IO_FAILED);
        EXPECT_FALSE(Device().FlushQueue());
        ASSERT_EQ(fake.Calls().size(), 3u);
        for (const FakeCall& call : fake.Calls()) EXPECT_EQ(call.handle, bad);
        EXPECT_EQ(Device().opened, 1) << "no open test reset it";
        // Clears the flag and the handle set by hand, so that neither the next round nor the
        // destructor meets a device that claims to be open.
        Device().ResetState();
    }
}

// --- size checks before the open test -------------------------------------

TEST_F(HidDeviceTest, SizeChecksComeBeforeTheOpenTest) {
    struct Case {
        const char* name;
        OsVersion os;
        bool open;
        // A plain function pointer works because the lambdas capture nothing. Reads report through
        // the last argument and the other calls ignore it, which lets one table hold them all.
        HidStatus (*call)(HidDevice&, std::uint8_t*, std::uint32_t&);
        HidStatus expected;
        bool cleared;  // the buffer (after byte 0 for input reports) was zeroed
    };
    // A closed device has report lengths of 0, which explains the pairs. A read of one report into
    // 16 bytes fits and gets as far as the open test, but not where the report count is 0. A write
    // of 1 byte is already too long, while a write of 0 bytes gets through. Once open, reports are
    // 64 bytes: two of them need 128, so 127 is refused, and 513 reports exceed the count of 512.
    // Feature requests and SetOutputReport reach the open test without a length check.
    const Case cases[] = {
        {"read closed, no count", kWindows7, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t& n) { return d.ReadInput(b, 16, 1, n); }, HID_BAD_BUFFER_SIZE, false},
        {"read closed, fits", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t& n) { return d.ReadInput(b, 16, 1, n); }, HID_NOT_OPEN, true},
        {"read closed, zero reports", kWindows7, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t& n) { return d.ReadInput(b, 16, 0, n); }, HID_NOT_OPEN, true},
        {"read over the count", kWindowsXp, true,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t& n) { return d.ReadInput(b, 16, 513, n); }, HID_BAD_BUFFER_SIZE, false},
        {"read buffer one short", kWindowsXp, true,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t& n) { return d.ReadInput(b, 2 * 64 - 1, 2, n); }, HID_BAD_BUFFER_SIZE, false},
        {"write closed, nonzero", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.WriteOutput(b, 1); }, HID_BAD_BUFFER_SIZE, false},
        {"write closed, zero", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.WriteOutput(b, 0); }, HID_NOT_OPEN, false},
        {"write whole report", kWindowsXp, true,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.WriteOutput(b, 64); }, HID_OK, false},
        {"write one over", kWindowsXp, true,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.WriteOutput(b, 65); }, HID_BAD_BUFFER_SIZE, false},
        {"input report closed", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.GetInputReport(b, 16); }, HID_NOT_OPEN, true},
        {"input report short", kWindowsXp, true,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.GetInputReport(b, 63); }, HID_BAD_BUFFER_SIZE, false},
        {"output report closed", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.SetOutputReport(b, 16); }, HID_NOT_OPEN, false},
        {"feature closed", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.GetFeature(b, 16); }, HID_NOT_OPEN, false},
        {"set feature closed", kWindowsXp, false,
         [](HidDevice& d, std::uint8_t* b, std::uint32_t&) { return d.SetFeature(b, 16); }, HID_NOT_OPEN, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHidPlatform local;
        platform::ScopedHidPlatform scope(local);
        local.SetOsVersion(c.os);
        local.AddInterface(FakeInterface::Adapter(u"adapter"));
        HidDevice device;
        if (c.open) {
            ASSERT_EQ(device.Open(32), HID_OK);
        }
        local.ClearCalls();
        // The filler is nonzero, so a zero in byte 1 shows that the buffer was cleared. Byte 199
        // lies beyond every length passed in the table and must keep the filler, which catches
        // clearing past the caller's length.
        std::vector<std::uint8_t> buffer(200, 0xEE);
        buffer[0] = 0x42;
        std::uint32_t bytesRead = 0;
        EXPECT_EQ(c.call(device, buffer.data(), bytesRead), c.expected);
        EXPECT_EQ(buffer[1] == 0, c.cleared);
        EXPECT_EQ(buffer[199], 0xEE);
        // A call refused by a size check or by the open test must stop before it reaches the
        // platform's transfer functions.
        if (c.expected != HID_OK) {
            EXPECT_EQ(local.CallCount(FakeOp::StartRead) + local.CallCount(FakeOp::StartWrite), 0u);
        }
    }
}

// --- transfers -------------------------------------------------------------

class HidDeviceTransferTest : public HidDeviceTest {
protected:
    // The two timeouts differ so that a read using the write timeout, or the reverse, is noticed.
    // Clearing the calls last lets a test refer to its own first call as number 0. The adapter is
    // interface 0.
    void SetUp() override {
        AddAdapter(u"adapter");
        ASSERT_EQ(Device().Open(32), HID_OK);
        Device().SetTimeouts(50, 40);
        fake.ClearCalls();
    }

    // Every transfer's event is closed, and nothing the platform might still
    // write to is left behind.
    void ExpectNothingLeftBehind() {
        EXPECT_EQ(fake.TransfersInFlight(), 0u);
        EXPECT_EQ(fake.OpenEventCount(), 0u);
        // The message is evaluated only when the expectation fails, so front() is not called on an
        // empty list.
        EXPECT_TRUE(fake.Violations().empty()) << fake.Violations().front();
    }

    // Reduces the recorded calls to their kinds, in order, so that a test can check which step
    // followed which.
    std::vector<FakeOp> Ops() const {
        std::vector<FakeOp> ops;
        for (const FakeCall& call : fake.Calls()) ops.push_back(call.op);
        return ops;
    }
};

TEST_F(HidDeviceTransferTest, ReadDeliversWholeReports) {
    // Two short reports are queued but four are asked for. The read ends with what is there: each
    // report takes its full 64 bytes, so the second begins at offset 64 and the count is 128 of
    // the 256 requested.
    reports->input = {{0x82, 1, 2}, {0x81, 3}};
    std::vector<std::uint8_t> buffer(64 * 4, 0xEE);
    std::uint32_t bytesRead = 0;
    ASSERT_EQ(Device().ReadInput(buffer.data(), static_cast<std::uint32_t>(buffer.size()), 4, bytesRead), HID_OK);
    EXPECT_EQ(bytesRead, 128u);
    EXPECT_EQ(fake.CallsOf(FakeOp::StartRead).at(0).length, 256u);
    EXPECT_EQ(buffer[0], 0x82);
    EXPECT_EQ(buffer[64], 0x81);
    EXPECT_EQ(buffer[128], 0);  // cleared beyond what was read
    ExpectNothingLeftBehind();
}

TEST_F(HidDeviceTransferTest, Outcomes) {
    struct Case {
        const char* name;
        TransferOutcome outcome;
        HidStatus expected;
        bool cancelled;
    };
    // A cancel belongs to the cases where the request was started but the wait for it did not
    // succeed. A request that failed to start leaves nothing to cancel. One that finishes only
    // after the cancel still counts as timed out, so the answer does not depend on that race.
    const Case cases[] = {
        {"at once", TransferOutcome::CompleteAtOnce, HID_OK, false},
        {"pending then done", TransferOutcome::PendingThenFinish, HID_OK, false},
        {"start fails", TransferOutcome::Fail, HID_IO_FAILED, false},
        {"times out", TransferOutcome::TimeOut, HID_TIMEOUT, true},
        {"wait fails", TransferOutcome::WaitFails, HID_IO_FAILED, true},
        {"finishes after the cancel", TransferOutcome::LateCompletion, HID_TIMEOUT, true},
    };
    for (const Case& c : cases) {
        for (const bool read : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (read ? " (read)" : " (write)"));
            fake.ClearCalls();
            const std::vector<std::uint8_t> data(64, 0xA5);
            std::vector<std::uint8_t> buffer(64, 0x86);
            // A value that no transfer of 64 bytes can produce. It must still be there after a
            // failure, since bytesRead is written on success alone.
            std::uint32_t bytesRead = 77;
            HidStatus result;
            if (read) {
                fake.ScriptRead({c.outcome, data});
                result = Device().ReadInput(buffer.data(), 64, 1, bytesRead);
                EXPECT_EQ(bytesRead, c.expected == HID_OK ? 64u : 77u);
            } else {
                fake.ScriptWrite({c.outcome, {}});
                result = Device().WriteOutput(buffer.data(), 64);
                EXPECT_EQ(fake.CallsOf(FakeOp::StartWrite).at(0).bytes, std::vector<std::uint8_t>(64, 0x86));
            }
            EXPECT_EQ(result, c.expected);
            const auto ops = Ops();
            const auto cancel = std::find(ops.begin(), ops.end(), FakeOp::CancelIo);
            EXPECT_EQ(cancel != ops.end(), c.cancelled);
            if (c.cancelled) {
                // Cancel, then wait for the cancelled request, then close its event.
                ASSERT_GE(ops.end() - cancel, 3);
                EXPECT_EQ(cancel[1], FakeOp::GetTransferResult);
                // The value 1 makes the platform wait until the cancelled request has really
                // ended. Returning without that would leave the OS free to write into a buffer the
                // caller already owns again.
                EXPECT_EQ(fake.CallsOf(FakeOp::GetTransferResult).back().value, 1u);
                EXPECT_EQ(cancel[2], FakeOp::CloseTransferEvent);
            }
            ExpectNothingLeftBehind();
            // Whatever the OS still finishes later cannot reach the buffer.
            EXPECT_EQ(fake.FinishAbandonedTransfers(), 0u);
        }
    }
}

TEST_F(HidDeviceTransferTest, TimeoutWaitsTheSetTimeAndKeepsBytesRead) {
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t bytesRead = 1234;
    const std::uint64_t before = fake.NowMs();
    // The queue is empty and nothing is scripted, so the read stays pending and the fake clock
    // advances by the read timeout of 50.
    EXPECT_EQ(Device().ReadInput(buffer.data(), 64, 1, bytesRead), HID_TIMEOUT);
    EXPECT_EQ(bytesRead, 1234u);
    EXPECT_EQ(fake.NowMs() - before, 50u);
    EXPECT_EQ(fake.CallsOf(FakeOp::WaitForTransfer).at(0).value, 50u);
    EXPECT_EQ(Device().WriteOutput(buffer.data(), 64), HID_OK);  // the device takes writes
    // The device accepts any write, so a write timeout has to be scripted. It must use the 40 set
    // for writes.
    fake.ScriptWrite({TransferOutcome::TimeOut, {}});
    EXPECT_EQ(Device().WriteOutput(buffer.data(), 64), HID_TIMEOUT);
    EXPECT_EQ(fake.CallsOf(FakeOp::WaitForTransfer).back().value, 40u);
    ExpectNothingLeftBehind();
}

TEST_F(HidDeviceTransferTest, LateCompletionNeverReachesAReturnedBuffer) {
    // The scripted bytes differ from the 0x11 the caller fills in later, so a single byte arriving
    // late would make the final comparison fail.
    fake.ScriptRead({TransferOutcome::LateCompletion, std::vector<std::uint8_t>(64, 0xBB)});
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t bytesRead = 5;
    ASSERT_EQ(Device().ReadInput(buffer.data(), 64, 1, bytesRead), HID_TIMEOUT);
    EXPECT_EQ(bytesRead, 5u);
    std::fill(buffer.begin(), buffer.end(), 0x11);  // the caller reuses its buffer
    EXPECT_EQ(fake.FinishAbandonedTransfers(), 0u);
    EXPECT_EQ(buffer, std::vector<std::uint8_t>(64, 0x11));
}

TEST_F(HidDeviceTransferTest, NoEventMeansTheWaitFails) {
    // Without an event the wait cannot work, so the read ends as an I/O failure. No event was
    // created, hence none may be closed.
    fake.FailEventCreation();
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(Device().ReadInput(buffer.data(), 64, 1, bytesRead), HID_IO_FAILED);
    EXPECT_EQ(fake.CallCount(FakeOp::CloseTransferEvent), 0u);
    ExpectNothingLeftBehind();
}

TEST_F(HidDeviceTransferTest, UnpluggedDeviceFailsTransfersAndRequests) {
    fake.Unplug(0);
    std::vector<std::uint8_t> buffer(64, 0);
    buffer[0] = 0x42;
    std::uint32_t bytesRead = 0;
    EXPECT_EQ(Device().ReadInput(buffer.data(), 64, 1, bytesRead), HID_IO_FAILED);
    EXPECT_EQ(Device().WriteOutput(buffer.data(), 64), HID_IO_FAILED);
    EXPECT_EQ(Device().GetFeature(buffer.data(), 2), HID_IO_FAILED);
    EXPECT_EQ(Device().SetFeature(buffer.data(), 2), HID_IO_FAILED);
    EXPECT_FALSE(Device().FlushQueue());
    // IsOpen looks at the flag and the handle and does not probe the device, so it cannot be used
    // to detect unplugging. Close still works and is needed to release the handle.
    EXPECT_TRUE(Device().IsOpen());  // the handle stays until closed
    EXPECT_EQ(Device().Close(), HID_OK);
    ExpectNothingLeftBehind();
}

// --- report requests -------------------------------------------------------

TEST_F(HidDeviceTransferTest, GetFeatureHandsOverTheReportIdAndZeros) {
    // The bytes after the report ID are nonzero on purpose: they have to be zeroed before the
    // request goes out, so the adapter sees the ID followed by zeros and no leftovers of the
    // caller.
    std::uint8_t report[9] = {0x46, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_EQ(Device().GetFeature(report, 9), HID_OK);
    const FakeCall call = fake.CallsOf(FakeOp::GetFeature).at(0);
    EXPECT_EQ(call.bytes, (std::vector<std::uint8_t>{0x46, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(call.length, 9u);
    fake.Refuse(FakeOp::GetFeature);
    EXPECT_EQ(Device().GetFeature(report, 9), HID_IO_FAILED);
}

TEST_F(HidDeviceTransferTest, SetFeatureAndOutputReportPassTheBufferUnchanged) {
    const std::uint8_t report[3] = {0x4B, 9, 4};
    EXPECT_EQ(Device().SetFeature(report, 3), HID_OK);
    EXPECT_EQ(Device().SetOutputReport(report, 3), HID_OK);
    // The caller's length goes through as given. Three bytes stay three and are not padded to a
    // full report.
    EXPECT_EQ(fake.CallsOf(FakeOp::SetFeature).at(0).bytes, (std::vector<std::uint8_t>{0x4B, 9, 4}));
    EXPECT_EQ(fake.CallsOf(FakeOp::SetOutputReport).at(0).length, 3u);
    fake.Refuse(FakeOp::SetFeature);
    fake.Refuse(FakeOp::SetOutputReport);
    EXPECT_EQ(Device().SetFeature(report, 3), HID_IO_FAILED);
    EXPECT_EQ(Device().SetOutputReport(report, 3), HID_IO_FAILED);
}

TEST_F(HidDeviceTransferTest, GetInputReportAsksForTheInputReportLength) {
    reports->input = {{0x83, 1, 2, 3}};
    // The buffer is larger than a report. The request covers the 64 bytes of the input report
    // length, while the clearing covers the 100 the caller stated, so byte 99 ends up 0 although
    // no request reaches it.
    std::vector<std::uint8_t> buffer(100, 0xEE);
    buffer[0] = 0x83;
    ASSERT_EQ(Device().GetInputReport(buffer.data(), 100), HID_OK);
    const FakeCall call = fake.CallsOf(FakeOp::GetInputReport).at(0);
    EXPECT_EQ(call.length, 64u);
    EXPECT_EQ(call.bytes[0], 0x83);
    EXPECT_EQ(call.bytes[63], 0);
    EXPECT_EQ(buffer[3], 3);
    EXPECT_EQ(buffer[99], 0);  // cleared up to the caller's length
    fake.Refuse(FakeOp::GetInputReport);
    EXPECT_EQ(Device().GetInputReport(buffer.data(), 100), HID_IO_FAILED);
}

TEST_F(HidDeviceTransferTest, FlushQueueDiscardsQueuedReports) {
    reports->input = {{0x81, 1}};
    EXPECT_TRUE(Device().FlushQueue());
    EXPECT_TRUE(reports->input.empty());
    // The handle alone decides, not the opened flag.
    reports->input = {{0x81, 2}};
    Device().opened = 0;
    EXPECT_TRUE(Device().FlushQueue());
    EXPECT_TRUE(reports->input.empty());
    // The handle was held all along, so the flag is set back to agree with it; the destructor can
    // then close the device as usual.
    Device().opened = 1;
    fake.Refuse(FakeOp::FlushQueue);
    EXPECT_FALSE(Device().FlushQueue());
}

}  // namespace
}  // namespace zav
