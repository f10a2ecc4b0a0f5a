// Keeps this process alive when another process shrinks a shared-memory
// object that it maps. Touching a mapped page past the object's new end
// raises SIGBUS; for a guarded view the handler puts zero pages in the place
// of the whole view, marks it lost and lets the access go on, so the view
// then reads as all zero until its owner maps the object again.
#pragma once

#include <atomic>
#include <cstddef>

namespace zav::platform::truncation_guard {

// Guards `length` bytes mapped at `view` with `protection` (PROT_* bits).
// Returns the view's lost mark, or null when no room is left to guard it.
// The handler is installed with the first guarded view and the one it
// replaced is put back with the last, unless someone installed another since.
const std::atomic<bool>* Guard(void* view, std::size_t length, int protection);

// Stops guarding `view`; call it before unmapping the view.
void Unguard(void* view);

}  // namespace zav::platform::truncation_guard
