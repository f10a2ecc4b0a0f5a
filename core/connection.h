// The library's connection with the adapter: connect, send with echo check,
// disconnect. One process-wide instance behind the exports.
#pragma once

#include <cstdint>

#include "core/controller_frame.h"

namespace zav {

// Connect steps; returns an export status (0, 401-404, 406).
std::int32_t ConnectSteps();
void DisconnectSteps();
// Writes the frame's wire form and checks its echo (0, 404, 405, 406).
std::int32_t SendControllerFrame(const ControllerFrame& frame);
// Reads until the six `expected` wire bytes have come back, past whole
// echoes of the frames written since the last confirmed echo (0, 404, 406).
std::int32_t CheckEcho(const std::uint8_t* expected);

// Test support only, never exported: tears the connection down and builds it
// afresh, as unloading and reloading the library would. A held adapter can
// otherwise only be let go by ending the process. Call ZAVDisconnect first:
// the exports' connected flag is not touched.
void ReloadConnectionForTesting();

}  // namespace zav
