#include "platform/virtual_link/virtual_adapter_source.h"

#include <sys/stat.h>

#include "platform/virtual_link/virtual_adapter_link.h"

namespace zav::platform {
namespace {

// The socket path, when a socket of ours is there.
std::string PresentSocket() {
    const std::string directory = virtual_link::RuntimeDirectory(false);
    if (directory.empty()) return {};
    const std::string path = virtual_link::SocketPath(directory);
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode) || info.st_uid != geteuid()) return {};
    return path;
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
    if (std::string path = PresentSocket(); !path.empty()) paths.push_back(std::move(path));
}

std::unique_ptr<LinuxHidDevice> VirtualAdapterSource::Open(const std::string& path) {
    if (path.empty() || path != PresentSocket()) return nullptr;
    std::unique_ptr<VirtualAdapterLink> link = VirtualAdapterLink::Open(path);
    if (!link) return nullptr;
    return std::make_unique<VirtualAdapterDevice>(std::move(link));
}

}  // namespace zav::platform
