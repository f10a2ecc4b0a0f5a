/*
 * Replaces the global allocation operators with ones that run on malloc and free and keep two
 * counts. The total rises with each successful allocation and does not fall on release, while the
 * live count drops again when a block is freed. Throwing and nothrow forms share one path, so a
 * refused size shows up as std::bad_alloc or as nullptr.
 */
#include "tests/fakes/counting_allocator.h"

#include <cstdlib>
#include <new>

namespace zav::testing {
namespace {

std::size_t allocations = 0;
std::size_t live = 0;
std::size_t refusedSize = 0;

void* Allocate(std::size_t size) {
    // Refusal comes before the counting, so a refused request changes neither count.
    if (refusedSize != 0 && size == refusedSize) return nullptr;
    // malloc(0) may return null, which would pass for a failure; operator new owes a real pointer
    // even for size 0.
    void* block = std::malloc(size == 0 ? 1 : size);
    if (block != nullptr) {
        ++allocations;
        ++live;
    }
    return block;
}

void* AllocateOrThrow(std::size_t size) {
    if (void* block = Allocate(size)) return block;
    throw std::bad_alloc();
}

void Release(void* block) {
    // Deleting null is legal and was never counted, so decrementing here would wrap `live`.
    if (block == nullptr) return;
    --live;
    std::free(block);
}

}  // namespace

std::size_t AllocationCount() { return allocations; }
std::size_t LiveAllocations() { return live; }
void RefuseAllocationsOfSize(std::size_t size) { refusedSize = size; }

}  // namespace zav::testing

using zav::testing::Allocate;
using zav::testing::AllocateOrThrow;
using zav::testing::Release;

void* operator new(std::size_t size) { return AllocateOrThrow(size); }
void* operator new[](std::size_t size) { return AllocateOrThrow(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
void operator delete(void* block, const std::nothrow_t&) noexcept { Release(block); }
void operator delete[](void* block, const std::nothrow_t&) noexcept { Release(block); }
