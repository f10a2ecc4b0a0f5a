#include "core/connection.h"

#include "zavcore.h"

namespace zav {

// Placeholder until the adapter stack lands: there is no adapter layer yet,
// so connecting never succeeds.
std::int32_t ConnectSteps() { return STATUS_ADAPTER_NOT_FOUND; }

void DisconnectSteps() {}

std::int32_t SendControllerFrame(const ControllerFrame&) { return STATUS_SEND_FAILED; }

}  // namespace zav
