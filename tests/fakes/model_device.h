// A fake HID device that answers as an adapter does: the adapter model
// behind the scripted fake platform, so tests run the real bridge and HID
// code against it.
#pragma once

#include <memory>
#include <string>

#include "adapter/adapter_model.h"
#include "tests/fakes/fake_device_behavior.h"
#include "tests/fakes/fake_hid_platform.h"

namespace zav::testing {

class ModelDevice final : public FakeDeviceBehavior {
public:
    explicit ModelDevice(adapter::AdapterOptions options = {}) : model_(options) {}

    adapter::AdapterModel& Model() { return model_; }

    bool GetFeature(std::uint8_t* buffer, std::uint32_t length) override;
    bool SetFeature(const std::uint8_t* buffer, std::uint32_t length) override;
    bool WriteOutput(const std::uint8_t* buffer, std::uint32_t length) override;
    ReportRead ReadInput(std::uint8_t* report, std::uint32_t length) override;
    void Flush() override;

private:
    adapter::AdapterModel model_;
};

// An adapter interface with a model's report lengths, answered by `device`.
FakeInterface ModelAdapterInterface(std::u16string path, std::shared_ptr<ModelDevice> device);

}  // namespace zav::testing
