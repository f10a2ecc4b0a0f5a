/*
 * Turns the sockets in the runtime directory into HID devices, by listing their paths and by
 * opening one path as a device. Both ways apply the same check on the file, so a path from the
 * listing and a path from elsewhere must meet the same conditions. An opened path becomes a link,
 * and the device that wraps it forwards reports to it and answers identity and length queries from
 * its info. Nothing is remembered between listing and opening, so a socket that is gone by then
 * makes the open return null.
 */
#include "platform/virtual_link/virtual_adapter_source.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "platform/virtual_link/socket_name.h"
#include "platform/virtual_link/virtual_adapter_link.h"

namespace zav::platform {
namespace {

// Whether `file` in `directory` is a socket of one of our adapters: a name
// of ours, a socket itself (no link followed) and this user's.
bool IsOurSocket(const std::string& directory, const std::string& file) {
    // The name is judged before the file system is asked. The listing relies on this test when it
    // dereferences the name of a file that passed.
    if (!virtual_link::AdapterNameOf(file)) return false;
    struct stat info {};
    const std::string path = directory + "/" + file;
    return lstat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode) && info.st_uid == geteuid();
}

// The adapters' sockets present now, in the order they are tried: the
// unnamed adapter first, then the named ones by name.
std::vector<std::string> PresentSockets() {
    // With false the fallback directory is not created just to list it; no usable directory means
    // an empty list.
    const std::string directory = virtual_link::RuntimeDirectory(false);
    if (directory.empty()) return {};
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return {};
    std::vector<std::string> names;
    while (const dirent* entry = readdir(listing)) {
        if (!IsOurSocket(directory, entry->d_name)) continue;
        names.push_back(*virtual_link::AdapterNameOf(entry->d_name));
    }
    closedir(listing);
    // Names are sorted, not paths: an empty name compares less than any other, which puts the
    // unnamed adapter in front.
    std::sort(names.begin(), names.end());
    std::vector<std::string> paths;
    for (const std::string& name : names) paths.push_back(virtual_link::SocketPath(directory, name));
    return paths;
}

// Whether `path` is the socket of one of our adapters, checked as the
// listing checks it: the caller may hand in any path.
bool IsPresentSocket(const std::string& path) {
    const std::string directory = virtual_link::RuntimeDirectory(false);
    // The slash belongs to the prefix: with the directory /tmp/zav-100, a path under /tmp/zav-1000
    // must not match.
    if (directory.empty() || !path.starts_with(directory + "/")) return false;
    const std::string file = path.substr(directory.size() + 1);
    // A further slash would lead into a subdirectory or through "..", out of the directory that
    // was checked.
    return file.find('/') == std::string::npos && IsOurSocket(directory, file);
}

class VirtualAdapterDevice final : public LinuxHidDevice {
public:
    explicit VirtualAdapterDevice(std::unique_ptr<VirtualAdapterLink> link) : link_(std::move(link)) {}

    bool GetAttributes(HidAttributes& attributes) override {
        attributes = {link_->Info().vendorId, link_->Info().productId};
        return true;
    }
    bool GetCaps(HidCaps& caps) override {
        caps = {link_->Info().inputReportLength, link_->Info().outputReportLength,
                link_->Info().featureReportLength};
        return true;
    }
    bool GetSerial(std::string& serial) override {
        // A constant, so the serial cannot tell two virtual adapters apart.
        serial = "virtual";
        return true;
    }
    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override { return link_->GetFeature(buffer, length); }
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override {
        return link_->SetFeature(buffer, length);
    }
    bool GetInputReport(std::uint8_t* buffer, std::uint32_t length) override {
        return link_->GetInputReport(buffer, length);
    }
    bool SetOutputReport(const std::uint8_t* buffer, std::uint32_t length) override {
        return link_->WriteOutput(buffer, length);
    }
    int PollFd() const override { return link_->PollFd(); }
    ReportRead ReadReport(std::uint8_t* report, std::uint32_t length) override {
        return link_->TakeInput(report, length, 0);
    }
    WaitResult Write(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t timeoutMs) override {
        return link_->WriteOutputWithin(buffer, length, timeoutMs);
    }

private:
    std::unique_ptr<VirtualAdapterLink> link_;
};

}  // namespace

void VirtualAdapterSource::AppendPaths(std::vector<std::string>& paths) {
    for (std::string& path : PresentSockets()) paths.push_back(std::move(path));
}

std::unique_ptr<LinuxHidDevice> VirtualAdapterSource::Open(const std::string& path) {
    // The check runs first, so a path that fails it is never handed to the link.
    if (!IsPresentSocket(path)) return nullptr;
    std::unique_ptr<VirtualAdapterLink> link = VirtualAdapterLink::Open(path);
    if (!link) return nullptr;
    return std::make_unique<VirtualAdapterDevice>(std::move(link));
}

}  // namespace zav::platform
