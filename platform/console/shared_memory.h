// A named region of memory shared between processes, mapped into this one.
// Windows backs it with the paging file; Linux with a POSIX shared-memory
// object that only the owning user may open.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zav::platform {

enum class SharedMemoryAccess { ReadWrite, ReadOnly };

// One open and mapped view of a region; unmapped and closed on destruction.
// A region that no process holds starts all zero at the next open, as a
// Windows paging-file mapping does.
class SharedMemory {
public:
    SharedMemory() = default;
    ~SharedMemory();
    SharedMemory(SharedMemory&& other) noexcept;
    SharedMemory& operator=(SharedMemory&& other) noexcept;
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    // Creates the region or opens the existing one and maps `size` bytes of
    // it. Returns a closed object when either step fails.
    static SharedMemory Open(const char* name, std::size_t size, SharedMemoryAccess access);

    bool IsOpen() const { return view_ != nullptr; }
    // The mapped bytes; write only through a ReadWrite view.
    std::uint8_t* Data() const { return static_cast<std::uint8_t*>(view_); }
    std::size_t Size() const { return size_; }

    // True when no other open file or mapping of the region exists in any
    // process. False when there is one, or when the platform cannot tell.
    bool IsOnlyHolder() const;

    void Close();

private:
    SharedMemory(std::uintptr_t handle, void* view, std::size_t size)
        : handle_(handle), view_(view), size_(size) {}

    std::uintptr_t handle_ = 0;  // a HANDLE on Windows, a descriptor + 1 on Linux
    void* view_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace zav::platform
