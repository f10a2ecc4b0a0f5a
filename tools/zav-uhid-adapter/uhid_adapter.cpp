#include "uhid_adapter.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

#include "adapter_report_descriptor.h"
#include "uhid_event_handler.h"

namespace zav::uhid {
namespace {

constexpr const char* kUhidPath = "/dev/uhid";

std::string SystemError(const std::string& what) {
    return what + ": " + std::strerror(errno);
}

bool WriteEvent(int fd, const uhid_event& event, std::string& error) {
    if (::write(fd, &event, sizeof event) == static_cast<ssize_t>(sizeof event)) return true;
    error = SystemError("writing to /dev/uhid");
    return false;
}

template <std::size_t N>
void CopyText(unsigned char (&field)[N], const std::string& text) {
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

UhidAdapter::UhidAdapter(adapter::AdapterOptions options, UhidIdentity identity)
    : identity_(std::move(identity)), model_(options) {}

bool UhidAdapter::Plug(std::string& error) {
    std::lock_guard lock(mutex_);
    return device_.Valid() || CreateDevice(error);
}

bool UhidAdapter::CreateDevice(std::string& error) {
    platform::UniqueFd fd(::open(kUhidPath, O_RDWR | O_CLOEXEC));
    if (!fd.Valid()) {
        error = SystemError(std::string("opening ") + kUhidPath);
        return false;
    }
    const std::vector<std::uint8_t> descriptor = AdapterReportDescriptor();
    uhid_event create{};
    create.type = UHID_CREATE2;
    uhid_create2_req& request = create.u.create2;
    CopyText(request.name, identity_.name);
    CopyText(request.phys, "zav-uhid-adapter");
    CopyText(request.uniq, identity_.serial);
    request.rd_size = static_cast<std::uint16_t>(descriptor.size());
    request.bus = BUS_USB;
    request.vendor = identity_.vendorId;
    request.product = identity_.productId;
    std::copy(descriptor.begin(), descriptor.end(), request.rd_data);
    if (!WriteEvent(fd.Get(), create, error)) return false;
    device_ = std::move(fd);
    return true;
}

bool UhidAdapter::Serve(std::chrono::milliseconds timeout, std::string& error) {
    {
        std::lock_guard lock(mutex_);
        if (!FollowModel(error)) return false;
    }
    if (!device_.Valid()) {
        std::this_thread::sleep_for(timeout);
        return true;
    }
    pollfd ready{device_.Get(), POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(timeout.count()));
    if (polled < 0 && errno != EINTR) {
        error = SystemError("waiting on /dev/uhid");
        return false;
    }
    if (polled <= 0) return true;
    std::lock_guard lock(mutex_);
    return HandleOne(error) && FollowModel(error);
}

bool UhidAdapter::HandleOne(std::string& error) {
    uhid_event event{};
    const ssize_t got = ::read(device_.Get(), &event, sizeof event);
    if (got < 0) {
        if (errno == EAGAIN || errno == EINTR) return true;
        error = SystemError("reading from /dev/uhid");
        return false;
    }
    std::vector<uhid_event> replies;
    HandleUhidEvent(event, model_, replies);
    for (const uhid_event& reply : replies) {
        if (!WriteEvent(device_.Get(), reply, error)) return false;
    }
    return true;
}

bool UhidAdapter::FollowModel(std::string& error) {
    if (!model_.Attached() && device_.Valid()) {
        device_.Reset();
    } else if (model_.Attached() && !device_.Valid()) {
        return CreateDevice(error);
    }
    return true;
}

}  // namespace zav::uhid
