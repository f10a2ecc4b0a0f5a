// The real Windows backend (SetupAPI, hid.dll, kernel32) with no adapter
// attached: the walk, the adapter test, holding a device and the OS version
// go through Windows.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "core/hid/hid_device.h"
#include "tests/support/peer_process.h"

namespace zav {
namespace {

TEST(Win32HidBackend, WithoutAnAdapterNothingIsFound) {
    HidDevice device;
    EXPECT_EQ(device.Open(device.GetMaxReportRequest()), HID_NOT_FOUND);
    EXPECT_FALSE(device.IsOpen());
    EXPECT_EQ(HidDevice::GetDeviceCount(), 0u);
    std::array<std::uint8_t, kSerialNumberBytes> serial{};
    EXPECT_EQ(HidDevice::GetSerialNumber(0, serial.data()), HID_NOT_FOUND);
}

TEST(Win32HidBackend, PathsOfPresentInterfacesAreWholeAndTerminated) {
    char16_t path[kDevicePathUnits];
    std::uint32_t index = 0;
    for (; HidDevice::GetDevicePath(index, path); ++index) {
        const std::u16string text(path);
        EXPECT_FALSE(text.empty());
        EXPECT_LT(text.size(), kDevicePathUnits);
    }
    ::testing::Test::RecordProperty("interfaces", static_cast<int>(index));
}

// A device held open here does not open in another program until it is let
// go (nor a second time here): a second program passes over an adapter the
// first one holds.
TEST(Win32HidBackend, AHeldDeviceDoesNotOpenElsewhereUntilLetGo) {
    char16_t path[kDevicePathUnits];
    if (!HidDevice::GetDevicePath(0, path)) GTEST_SKIP() << "no HID device to open";
    const auto probe = [] {
        PeerProcess other(SiblingProgram("device_open_probe"), {});
        EXPECT_TRUE(other.Started());
        const std::string said = other.ReadLine();
        EXPECT_EQ(other.Wait(), 0) << said;
        return said;
    };
    if (probe() != "opened") GTEST_SKIP() << "the first HID device does not open for reading and writing";

    platform::HidPlatform& hid = platform::Hid();
    const platform::Handle held = hid.OpenDevice(path);
    ASSERT_TRUE(platform::IsValidHandle(held));
    EXPECT_EQ(probe(), "refused");
    const platform::Handle again = hid.OpenDevice(path);
    EXPECT_FALSE(platform::IsValidHandle(again));
    if (platform::IsValidHandle(again)) hid.CloseDevice(again);
    hid.CloseDevice(held);
    EXPECT_EQ(probe(), "opened");
}

TEST(Win32HidBackend, OsVersionIsOfTheNtFamily) {
    EXPECT_EQ(platform::Hid().GetOsVersion().platformId, 2u);
}

TEST(Win32HidBackend, TransferEventsAreCreatedAndWaitTimesOut) {
    platform::HidPlatform& hid = platform::Hid();
    platform::Transfer transfer;
    transfer.event = hid.CreateTransferEvent();
    ASSERT_NE(transfer.event, 0u);
    EXPECT_EQ(hid.WaitForTransfer(transfer, 1), platform::WaitResult::TimedOut);
    hid.CloseTransferEvent(transfer.event);
}

}  // namespace
}  // namespace zav
