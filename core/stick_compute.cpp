#include "core/stick_compute.h"

namespace zav {

// Placeholder: the computation lands with the stick math.
std::int32_t ComputeStickValues(const StickComputeArgs&) { return STATUS_BAD_STICK_ARGUMENTS; }

}  // namespace zav
