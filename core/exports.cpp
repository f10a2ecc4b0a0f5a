// The library's four exports and its one process-wide flag.
#include "core/connection.h"
#include "core/controller_frame.h"
#include "core/stick_compute.h"
#include "zavcore.h"

namespace {
// Set only once ConnectSteps has returned STATUS_OK, so after a failed connect ZAVDisconnect
// returns without running DisconnectSteps.
std::int32_t connected = 0;
}

extern "C" {

ZAVCORE_API int32_t ZAVConnect(void) {
    if (connected) return STATUS_ALREADY_CONNECTED;
    const std::int32_t status = zav::ConnectSteps();
    if (status == STATUS_OK) connected = 1;
    return status;
}

ZAVCORE_API void ZAVDisconnect(void) {
    if (!connected) return;
    zav::DisconnectSteps();
    connected = 0;
}

ZAVCORE_API int32_t ZAVSendXbox360Input(const Xbox360InputState* state) {
    if (!connected) return STATUS_NOT_CONNECTED;
    if (state == nullptr) return STATUS_NULL_STATE;
    // Must come before the encoding: for an inverted axis 128 - (-128) is 256, which would wrap to
    // 0 in a byte.
    if (!zav::IsAcceptableState(*state)) return STATUS_STICK_VALUE_INVALID;
    return zav::SendControllerFrame(zav::EncodeControllerFrame(*state));
}

// Works without a connection, so the flag is not consulted.
ZAVCORE_API int32_t ZAVComputeStickValues(StickComputeArgs args) {
    return zav::ComputeStickValues(args);
}

}  // extern "C"
