/*
 * Replaces the global operator new and delete, and Dear ImGui's allocator, with malloc-backed
 * versions that report each request to one shared tally. The tally moves only while at least one
 * counter is alive. A counter remembers the tally at its construction and reports the growth since
 * then.
 */
#include "AllocationCounter.h"

#include <imgui.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// A number rather than a flag, so that when counters overlap, the end of one leaves the others
// counting.
std::atomic<int> armedCounters{0};
// Never reset, since live counters hold earlier values of it to subtract.
std::atomic<long> allocations{0};

void noteAllocation() {
    if (armedCounters.load(std::memory_order_relaxed) != 0) {
        allocations.fetch_add(1, std::memory_order_relaxed);
    }
}

void* allocate(std::size_t size) {
    noteAllocation();
    // malloc(0) may return null; operator new must not.
    if (void* block = std::malloc(size != 0 ? size : 1)) {
        return block;
    }
    throw std::bad_alloc();
}

void* allocateAligned(std::size_t size, std::align_val_t alignment) {
    noteAllocation();
    const auto bytes = static_cast<std::size_t>(alignment);
    // aligned_alloc wants a size that is a multiple of the alignment.
    const std::size_t rounded = (size + bytes - 1) / bytes * bytes;
    // A size of 40 at alignment 32 rounds up to 64; a size of 0 stays 0, so one whole alignment is
    // requested instead.
    if (void* block = std::aligned_alloc(bytes, rounded != 0 ? rounded : bytes)) {
        return block;
    }
    throw std::bad_alloc();
}

// Calls malloc directly, as going through operator new would count the request twice. Failure
// returns null here instead of throwing.
void* imguiAllocate(std::size_t size, void*) {
    noteAllocation();
    return std::malloc(size);
}

void imguiFree(void* block, void*) {
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) {
    return allocate(size);
}
void* operator new[](std::size_t size) {
    return allocate(size);
}
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return allocateAligned(size, alignment);
}
// Every delete form can use free because both malloc and aligned_alloc blocks are released by it;
// a change of allocator above must be matched here.
void operator delete(void* block) noexcept {
    std::free(block);
}
void operator delete[](void* block) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete(void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}
void operator delete[](void* block, std::size_t, std::align_val_t) noexcept {
    std::free(block);
}

namespace Varnix::bench {

AllocationCounter::AllocationCounter() : atStart(allocations.load()) {
    armedCounters.fetch_add(1);
}

AllocationCounter::~AllocationCounter() {
    armedCounters.fetch_sub(1);
}

long AllocationCounter::count() const {
    return allocations.load() - atStart;
}

void countImGuiAllocations() {
    ImGui::SetAllocatorFunctions(imguiAllocate, imguiFree);
}

} // namespace Varnix::bench
