/*
 * Lists hidraw nodes from sysfs and opens one as a device held under an exclusive lock. Opening
 * reads the vendor and product IDs from the node's uevent file, and the device's constructor reads
 * the report descriptor once; later attribute and capability queries are answered from those
 * stored values. Serial, feature and report calls go to the kernel through the same open file.
 * Whether the descriptor declares report IDs decides how each input report is laid out in the
 * caller's buffer.
 */
#include "platform/hid/linux/hidraw_source.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <optional>
#include <utility>
#include <vector>

#include "platform/hid/linux/hid_report_descriptor.h"
#include "platform/linux/unique_fd.h"

namespace zav::platform {
namespace {

constexpr std::string_view kNodePrefix = "hidraw";
constexpr std::size_t kSerialBytes = 256;

// The N of "hidrawN", when `name` is exactly that.
std::optional<unsigned> NodeNumber(std::string_view name) {
    if (!name.starts_with(kNodePrefix) || name.size() == kNodePrefix.size()) return std::nullopt;
    unsigned number = 0;
    const char* end = name.data() + name.size();
    // Parsing must reach the end of the name, so "hidraw3x" and "hidraw3/x" are refused, as is a
    // number too large for unsigned.
    const auto [last, error] = std::from_chars(name.data() + kNodePrefix.size(), end, number);
    if (error != std::errc() || last != end) return std::nullopt;
    return number;
}

// One hexadecimal ID field of HID_ID: the whole field, and no more than 16 bits.
std::optional<std::uint16_t> ParseId(std::string_view field) {
    std::uint16_t id = 0;
    const char* end = field.data() + field.size();
    // Leading zeros are harmless: "000010C4" gives 0x10C4. A value such as "00018253" is out of
    // range for 16 bits and yields nothing.
    const auto [last, error] = std::from_chars(field.data(), end, id, 16);
    if (error != std::errc() || last != end) return std::nullopt;
    return id;
}

// Vendor and product from the HID_ID line ("0003:000010C4:00008253") of a
// device's uevent file.
std::optional<HidAttributes> ReadUeventIds(const std::string& file) {
    std::ifstream uevent(file);
    std::string line;
    while (std::getline(uevent, line)) {
        if (!line.starts_with("HID_ID=")) continue;
        const std::string_view ids = std::string_view(line).substr(7);
        const std::size_t first = ids.find(':');
        // Without a first colon, first + 1 wraps to 0 and this search finds none either; both
        // results are tested before they are used as offsets. In the sample line the colons are at
        // 4 and 13.
        const std::size_t second = ids.find(':', first + 1);
        if (first == std::string_view::npos || second == std::string_view::npos) return std::nullopt;
        const auto vendor = ParseId(ids.substr(first + 1, second - first - 1));
        const auto product = ParseId(ids.substr(second + 1));
        if (!vendor || !product) return std::nullopt;
        return HidAttributes{*vendor, *product};
    }
    return std::nullopt;
}

// Owns the open file, and with it the lock that Open took, until the device is destroyed.
class HidrawDevice final : public LinuxHidDevice {
public:
    // A failed descriptor query does not fail the open: caps_ stays empty, so GetCaps returns
    // false, and numbered_ keeps its default.
    HidrawDevice(UniqueFd fd, std::optional<HidAttributes> attributes) : fd_(std::move(fd)), attributes_(attributes) {
        int size = 0;
        if (ioctl(fd_.Get(), HIDIOCGRDESCSIZE, &size) < 0 || size < 0) return;
        hidraw_report_descriptor raw{};
        // The size tells the kernel how many bytes to copy and must not exceed the fixed array in
        // the structure.
        raw.size = static_cast<std::uint32_t>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
        if (ioctl(fd_.Get(), HIDIOCGRDESC, &raw) < 0) return;
        const std::span<const std::uint8_t> descriptor(raw.value, raw.size);
        caps_ = ParseReportLengths(descriptor);
        numbered_ = UsesReportIds(descriptor);
    }

    bool GetAttributes(HidAttributes& attributes) override {
        if (!attributes_) return false;
        attributes = *attributes_;
        return true;
    }
    bool GetCaps(HidCaps& caps) override {
        if (!caps_) return false;
        caps = *caps_;
        return true;
    }
    bool GetSerial(std::string& serial) override {
        char text[kSerialBytes] = {};
        if (ioctl(fd_.Get(), HIDIOCGRAWUNIQ(kSerialBytes), text) < 0) return false;
        // The length is bounded in case the text fills the buffer without a terminator. An empty
        // serial is reported as a failure.
        serial.assign(text, strnlen(text, kSerialBytes));
        return !serial.empty();
    }
    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override {
        // The length is encoded in the request number itself, and byte 0 of the buffer must
        // already hold the wanted report ID.
        return ioctl(fd_.Get(), HIDIOCGFEATURE(length), buffer) >= 0;
    }
    // The "set" requests only read the buffer.
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return ioctl(fd_.Get(), HIDIOCSFEATURE(length), const_cast<std::uint8_t*>(buffer)) >= 0;
    }
    bool GetInputReport(std::uint8_t* buffer, std::uint32_t length) override {
        return ioctl(fd_.Get(), HIDIOCGINPUT(length), buffer) >= 0;
    }
    bool SetOutputReport(const std::uint8_t* buffer, std::uint32_t length) override {
        return ioctl(fd_.Get(), HIDIOCSOUTPUT(length), const_cast<std::uint8_t*>(buffer)) >= 0;
    }
    int PollFd() const override { return fd_.Get(); }
    // With no report IDs and a length of 65, up to 64 bytes are read starting at report[1], and
    // report[0] is set to 0.
    ReportRead ReadReport(std::uint8_t* report, std::uint32_t length) override {
        if (length == 0) return ReportRead::Empty;
        // Without report IDs hidraw delivers the data alone; Windows puts a
        // zero ID byte in front, and so do we.
        const std::uint32_t offset = numbered_ ? 0 : 1;
        const ssize_t got = read(fd_.Get(), report + offset, length - offset);
        // The file is non-blocking, so EAGAIN means that no report is queued. An interrupted read
        // also counts as empty, which lets WaitForTransfer poll again instead of failing.
        if (got < 0) return errno == EAGAIN || errno == EINTR ? ReportRead::Empty : ReportRead::Failed;
        // When the length leaves room for the ID byte alone, zero bytes were requested, so a zero
        // count does not mean empty here.
        if (got == 0 && length > offset) return ReportRead::Empty;
        if (offset != 0) report[0] = 0;
        // Clears what a short report leaves over: with length 65, offset 1 and 8 bytes read, the
        // last 56 bytes become zero.
        std::memset(report + offset + got, 0, length - offset - static_cast<std::uint32_t>(got));
        return ReportRead::Report;
    }
    // Completes inside the kernel, bounded by its own USB time-out (seconds),
    // not by writeTimeout: the library has no thread to cut it shorter.
    WaitResult Write(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t) override {
        // A partial write counts as a failure, since a report is sent whole or not at all.
        return write(fd_.Get(), buffer, length) == static_cast<ssize_t>(length) ? WaitResult::Signalled
                                                                                 : WaitResult::Failed;
    }

private:
    UniqueFd fd_;
    std::optional<HidAttributes> attributes_;
    std::optional<HidCaps> caps_;
    // Stays true when the descriptor could not be read, so ReadReport then passes the kernel's
    // bytes through without adding an ID byte.
    bool numbered_ = true;
};

}  // namespace

HidrawSource::HidrawSource(std::string sysRoot, std::string devRoot)
    : sysRoot_(std::move(sysRoot)), devRoot_(std::move(devRoot)) {}

void HidrawSource::AppendPaths(std::vector<std::string>& paths) {
    DIR* directory = opendir((sysRoot_ + "/class/hidraw").c_str());
    // A missing class directory just means that this source adds no paths.
    if (directory == nullptr) return;
    std::vector<unsigned> numbers;
    while (const dirent* entry = readdir(directory)) {
        if (const auto number = NodeNumber(entry->d_name)) numbers.push_back(*number);
    }
    closedir(directory);
    // readdir gives no useful order, and GetInterfacePath builds the list anew for each index, so
    // the order has to be repeatable. Sorting numbers rather than names puts hidraw2 before
    // hidraw10.
    std::sort(numbers.begin(), numbers.end());
    for (const unsigned number : numbers) paths.push_back(devRoot_ + "/hidraw" + std::to_string(number));
}

std::unique_ptr<LinuxHidDevice> HidrawSource::Open(const std::string& path) {
    const std::string nodes = devRoot_ + "/";
    if (!path.starts_with(nodes)) return nullptr;
    const std::string name = path.substr(nodes.size());
    // The bare node name is checked before it is used in the sysfs path below.
    if (!NodeNumber(name)) return nullptr;
    // O_NONBLOCK is what lets ReadReport return at once on an empty queue. O_CLOEXEC stops an
    // executed program from inheriting the open file and keeping the lock alive.
    UniqueFd fd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC));
    if (!fd.Valid()) return nullptr;
    // Exclusive like an unshared open on Windows: a second opener of a held
    // adapter (through this library) fails. Closing the file drops the lock.
    if (flock(fd.Get(), LOCK_EX | LOCK_NB) != 0) return nullptr;
    // Unreadable IDs do not prevent opening; GetAttributes then returns false.
    return std::make_unique<HidrawDevice>(std::move(fd), ReadUeventIds(sysRoot_ + "/class/hidraw/" + name + "/device/uevent"));
}

}  // namespace zav::platform
