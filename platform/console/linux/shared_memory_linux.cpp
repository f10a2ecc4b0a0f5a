#include "platform/console/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/linux/unique_fd.h"

namespace zav::platform {
namespace {

// The owning user alone may open the object: its texts steer a controller.
constexpr mode_t kRegionMode = 0600;
constexpr mode_t kOthersAccess = 0077;
constexpr mode_t kOthersWrite = 0022;

// The handle keeps descriptor + 1 so that 0 can stand for "none".
int DescriptorOf(std::uintptr_t handle) { return static_cast<int>(handle - 1); }
std::uintptr_t HandleOf(int descriptor) { return static_cast<std::uintptr_t>(descriptor) + 1; }

// Runs `action` only while `descriptor` is the sole open file of its object,
// and tells whether it ran. A write lease is granted only when no other open
// file or mapping of the object exists in any process, whether or not that
// process knows this code; an opener that arrives meanwhile waits in open()
// until the lease is given back. Breaking a lease signals its holder: SIGURG
// is ignored by default, where the default SIGIO would end the process.
template <typename Action>
bool WhileOnlyHolder(int descriptor, Action action) {
    if (fcntl(descriptor, F_SETSIG, SIGURG) != 0 || fcntl(descriptor, F_SETLEASE, F_WRLCK) != 0) {
        return false;
    }
    action();
    fcntl(descriptor, F_SETLEASE, F_UNLCK);
    return true;
}

bool IsAcceptable(const struct stat& status, std::size_t size) {
    const auto currentSize = static_cast<std::size_t>(status.st_size);
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & kOthersWrite) == 0 && (currentSize == 0 || currentSize == size);
}

}  // namespace

SharedMemory SharedMemory::Open(const char* name, std::size_t size, SharedMemoryAccess access) {
    const std::string objectName = std::string("/") + name;
    // Read-write also for a read-only view: an opener that finds itself alone
    // resets the object, and a just-created one needs its size.
    UniqueFd descriptor(
        shm_open(objectName.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, kRegionMode));
    if (descriptor.Get() < 0) {
        return {};
    }
    struct stat status {};
    if (fstat(descriptor.Get(), &status) != 0 || !IsAcceptable(status, size)) {
        return {};
    }
    // A tracker that made the object with its default mode (0644, say) still
    // works with us; we only take away what others could read.
    if ((status.st_mode & kOthersAccess) != 0 && fchmod(descriptor.Get(), kRegionMode) != 0) {
        return {};
    }
    const auto length = static_cast<off_t>(size);
    bool sized = false;
    WhileOnlyHolder(descriptor.Get(), [&] {
        // Nobody holds it: whatever it holds was left by holders that are gone.
        sized = ftruncate(descriptor.Get(), 0) == 0 && ftruncate(descriptor.Get(), length) == 0;
    });
    if (!sized && status.st_size == 0 && ftruncate(descriptor.Get(), length) != 0) {
        return {};
    }
    // Another holder may have resized it since the first look.
    if (fstat(descriptor.Get(), &status) != 0 || status.st_size != length) {
        return {};
    }
    const int protection = access == SharedMemoryAccess::ReadWrite ? PROT_READ | PROT_WRITE : PROT_READ;
    void* view = mmap(nullptr, size, protection, MAP_SHARED, descriptor.Get(), 0);
    if (view == MAP_FAILED) {
        return {};
    }
    return SharedMemory(HandleOf(descriptor.Release()), view, size);
}

bool SharedMemory::IsOnlyHolder() const {
    return view_ != nullptr && WhileOnlyHolder(DescriptorOf(handle_), [] {});
}

void SharedMemory::Close() {
    if (view_ == nullptr) {
        return;
    }
    munmap(view_, size_);
    const int descriptor = DescriptorOf(handle_);
    // The last holder empties the object instead of unlinking it: a process
    // that opens the name while the lease is held would otherwise go on to
    // hold an unlinked object that no later opener can reach. The next opener
    // gives the empty object its size again, all zero.
    WhileOnlyHolder(descriptor, [&] { return ftruncate(descriptor, 0); });
    close(descriptor);
    handle_ = 0;
    view_ = nullptr;
    size_ = 0;
}

}  // namespace zav::platform
