// The real Windows backend (SetupAPI, hid.dll, kernel32) with no adapter
// attached: the walk, the adapter test and the OS version go through Windows.
#include <gtest/gtest.h>

#include <array>

#include "core/hid/hid_device.h"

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
