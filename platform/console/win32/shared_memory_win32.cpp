#include "platform/console/shared_memory.h"

#include <windows.h>

namespace zav::platform {

SharedMemory SharedMemory::Open(const char* name, std::size_t size, SharedMemoryAccess access) {
    // Create-or-open: the paging file backs the region, and the system drops
    // it (so the next open finds it all zero) when its last handle closes.
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        static_cast<DWORD>(size), name);
    if (mapping == nullptr) {
        return {};
    }
    const DWORD viewAccess = access == SharedMemoryAccess::ReadWrite ? FILE_MAP_WRITE : FILE_MAP_READ;
    void* view = MapViewOfFile(mapping, viewAccess, 0, 0, size);
    if (view == nullptr) {
        CloseHandle(mapping);
        return {};
    }
    return SharedMemory(reinterpret_cast<std::uintptr_t>(mapping), view, size);
}

bool SharedMemory::IsOnlyHolder() const {
    return false;  // Windows tracks the holders itself and offers no such test.
}

bool SharedMemory::IsNamedBy(const char*) const { return true; }

void SharedMemory::Close() {
    if (view_ == nullptr) {
        return;
    }
    UnmapViewOfFile(view_);
    CloseHandle(reinterpret_cast<HANDLE>(handle_));
    handle_ = 0;
    view_ = nullptr;
    size_ = 0;
}

}  // namespace zav::platform
