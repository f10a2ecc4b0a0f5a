/*
 * Passes the fake platform's report requests on to an adapter model and turns what the model
 * answers into the platform's own results. ModelAdapterInterface gives such a device an enumerated
 * interface, through which opened handles reach the model.
 */
#include "tests/fakes/model_device.h"

namespace zav::testing {

bool ModelDevice::GetFeature(std::uint8_t* buffer, std::uint32_t length) {
    return model_.GetFeature(buffer, length);
}

bool ModelDevice::SetFeature(const std::uint8_t* buffer, std::uint32_t length) {
    return model_.SetFeature(buffer, length);
}

bool ModelDevice::WriteOutput(const std::uint8_t* buffer, std::uint32_t length) {
    return model_.WriteOutput(buffer, length);
}

ReportRead ModelDevice::ReadInput(std::uint8_t* report, std::uint32_t length) {
    // Asked first, so that a detached model makes the read fail instead of looking like an empty
    // queue.
    if (!model_.Attached()) return ReportRead::Failed;
    return model_.TakeInputReport(report, length) ? ReportRead::Report : ReportRead::Empty;
}

void ModelDevice::Flush() { model_.Flush(); }

FakeInterface ModelAdapterInterface(std::u16string path, std::shared_ptr<ModelDevice> device) {
    FakeInterface interface = FakeInterface::Adapter(std::move(path));
    interface.caps = {adapter::kInputReportLength, adapter::kOutputReportLength,
                      adapter::kFeatureReportLength};
    interface.behavior = std::move(device);
    return interface;
}

}  // namespace zav::testing
