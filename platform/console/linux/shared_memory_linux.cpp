#include "platform/console/shared_memory.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/console/linux/truncation_guard.h"
#include "platform/linux/unique_fd.h"

namespace zav::platform {
namespace {

// The owning user alone may open the object: its texts steer a controller.
constexpr mode_t kRegionMode = 0600;
constexpr mode_t kOthersAccess = 0077;
constexpr mode_t kOthersWrite = 0022;

// Where shm_open keeps its objects, to look at a name without opening it.
constexpr const char* kObjectDirectory = "/dev/shm/";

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

// Fills the object with zeros at its full size. Only while nobody else holds
// it: a holder's mapping would lose its pages for a moment.
bool ResetToZero(int descriptor, off_t length) {
    return ftruncate(descriptor, 0) == 0 && ftruncate(descriptor, length) == 0;
}

// Empty is accepted too: a tracker that truncates the object as a reset, or
// one that created it and has not sized it yet.
bool IsAcceptable(const struct stat& status, std::size_t size) {
    const auto currentSize = static_cast<std::size_t>(status.st_size);
    return S_ISREG(status.st_mode) && status.st_uid == geteuid() &&
           (status.st_mode & kOthersWrite) == 0 && (currentSize == 0 || currentSize == size);
}

}  // namespace

SharedMemory SharedMemory::Open(const char* name, std::size_t size, SharedMemoryAccess access) {
    const std::string objectName = std::string("/") + name;
    // Read-write also for a read-only view: an opener that finds itself alone
    // resets the object, and an empty one needs its size.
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
        // Nobody holds it: whatever it holds was left by holders that are gone
        // (killed, say, before they could close).
        sized = ResetToZero(descriptor.Get(), length);
    });
    // Grow only: a holder that is storing right now keeps its bytes.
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
    const std::atomic<bool>* lost = truncation_guard::Guard(view, size, protection);
    if (lost == nullptr) {
        munmap(view, size);
        return {};
    }
    return SharedMemory(HandleOf(descriptor.Release()), view, size, lost);
}

bool SharedMemory::IsOnlyHolder() const {
    return view_ != nullptr && WhileOnlyHolder(DescriptorOf(handle_), [] {});
}

bool SharedMemory::IsNamedBy(const char* name) const {
    if (view_ == nullptr || Lost()) {
        return false;
    }
    struct stat held {};
    struct stat named {};
    const std::string path = std::string(kObjectDirectory) + name;
    return fstat(DescriptorOf(handle_), &held) == 0 && held.st_nlink > 0 &&
           static_cast<std::size_t>(held.st_size) >= size_ && lstat(path.c_str(), &named) == 0 &&
           named.st_dev == held.st_dev && named.st_ino == held.st_ino;
}

void SharedMemory::Close() {
    if (view_ == nullptr) {
        return;
    }
    truncation_guard::Unguard(view_);
    munmap(view_, size_);
    const int descriptor = DescriptorOf(handle_);
    // The last holder leaves the object in place, at its size and all zero,
    // rather than unlinking it. Trackers that open the existing object
    // without sizing it (Python's SharedMemory(name), a C mmap of 1024 bytes)
    // then find a usable region after padbridge has gone, and no opener that
    // waits on our lease can end up holding an unlinked object.
    WhileOnlyHolder(descriptor, [&] { ResetToZero(descriptor, static_cast<off_t>(size_)); });
    close(descriptor);
    handle_ = 0;
    view_ = nullptr;
    size_ = 0;
    lost_ = nullptr;
}

}  // namespace zav::platform
