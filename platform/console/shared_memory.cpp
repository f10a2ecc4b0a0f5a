/*
 * Moves ownership of a mapped view from one object to another and gives it up on destruction
 * through the platform's own Close.
 */
#include "platform/console/shared_memory.h"

#include <utility>

namespace zav::platform {

SharedMemory::~SharedMemory() { Close(); }

SharedMemory::SharedMemory(SharedMemory&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)),
      view_(std::exchange(other.view_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      lost_(std::exchange(other.lost_, nullptr)) {}

SharedMemory& SharedMemory::operator=(SharedMemory&& other) noexcept {
    if (this != &other) {
        // Release the view held so far before its fields are overwritten; afterwards nothing here
        // could still unmap it.
        Close();
        handle_ = std::exchange(other.handle_, 0);
        view_ = std::exchange(other.view_, nullptr);
        size_ = std::exchange(other.size_, 0);
        lost_ = std::exchange(other.lost_, nullptr);
    }
    return *this;
}

}  // namespace zav::platform
