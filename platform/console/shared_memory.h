// A named region of memory shared between processes, mapped into this one.
// Windows backs it with the paging file; Linux with a POSIX shared-memory
// object that only the owning user may open.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zav::platform {

enum class SharedMemoryAccess { ReadWrite, ReadOnly };

// One open and mapped view of a region; unmapped and closed on destruction.
// A region that no process holds starts all zero at the next open, as a
// Windows paging-file mapping does. On Linux any process of the user may
// also unlink, replace or shrink the object behind a view: IsNamedBy tells
// when a view should be opened again, and a shrunk object's lost pages read
// as zero instead of ending the process.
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

    // True while `name` still leads to the object this view maps and the
    // view still shows it: not unlinked, not replaced by another object, not
    // shrunk below the view. Always true on Windows, where nobody can do
    // any of that to a mapping while it is held. Costs system calls.
    bool IsNamedBy(const char* name) const;

    // True once the object shrank under the view and zero pages took the
    // place of its bytes. No system call.
    bool Lost() const { return lost_ != nullptr && lost_->load(std::memory_order_relaxed); }

    void Close();

private:
    SharedMemory(std::uintptr_t handle, void* view, std::size_t size, const std::atomic<bool>* lost = nullptr)
        : handle_(handle), view_(view), size_(size), lost_(lost) {}

    std::uintptr_t handle_ = 0;  // a HANDLE on Windows, a descriptor + 1 on Linux
    void* view_ = nullptr;
    std::size_t size_ = 0;
    const std::atomic<bool>* lost_ = nullptr;  // set where the platform can lose the view's pages
};

}  // namespace zav::platform
