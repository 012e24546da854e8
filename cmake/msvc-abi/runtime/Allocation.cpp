// The replaceable allocation functions, over the C runtime's heap, as each module's static runtime
// has them: a failed allocation calls the new handler and tries again, and throws std::bad_alloc
// when there is none.
#include <malloc.h>
#include <new>
#include <stdlib.h>

// Runs the installed new handler; zero means that there is none or that it gave up, nonzero that
// the allocation is worth another try.
extern "C" _ACRTIMP int __cdecl _callnewh(size_t size);

namespace {

// Loops until malloc succeeds, the handler reports zero or the handler itself throws. A request
// for 0 bytes becomes 1, since malloc may answer 0 with null, which would read as a failure here;
// the handler still receives the size asked for.
void* allocate(size_t size) {
    for (;;) {
        if (void* const block = malloc(size == 0 ? 1 : size)) {
            return block;
        }
        if (_callnewh(size) == 0) {
            throw std::bad_alloc();
        }
    }
}

// The same loop over _aligned_malloc, whose blocks only _aligned_free may release. The alignment
// must be a power of two.
void* allocateAligned(size_t size, std::align_val_t align) {
    for (;;) {
        if (void* const block = _aligned_malloc(size == 0 ? 1 : size, static_cast<size_t>(align))) {
            return block;
        }
        if (_callnewh(size) == 0) {
            throw std::bad_alloc();
        }
    }
}

} // namespace

void* __cdecl operator new(size_t size) {
    return allocate(size);
}
void* __cdecl operator new[](size_t size) {
    return allocate(size);
}

// Catches everything, not just bad_alloc, because a new handler may throw its own exception and
// one leaving a noexcept function would end the program.
void* __cdecl operator new(size_t size, const std::nothrow_t&) noexcept {
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* __cdecl operator new[](size_t size, const std::nothrow_t& tag) noexcept {
    return operator new(size, tag);
}

// Deleting null is harmless, as free ignores it.
void __cdecl operator delete(void* block) noexcept {
    free(block);
}
void __cdecl operator delete[](void* block) noexcept {
    free(block);
}
// The size goes unused: the heap keeps track of each block's extent itself.
void __cdecl operator delete(void* block, size_t) noexcept {
    free(block);
}
void __cdecl operator delete[](void* block, size_t) noexcept {
    free(block);
}
// Runs when a constructor throws after a nothrow new has obtained the memory.
void __cdecl operator delete(void* block, const std::nothrow_t&) noexcept {
    free(block);
}
void __cdecl operator delete[](void* block, const std::nothrow_t&) noexcept {
    free(block);
}

void* __cdecl operator new(size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* __cdecl operator new[](size_t size, std::align_val_t align) {
    return allocateAligned(size, align);
}
void* __cdecl operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    try {
        return allocateAligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
// Goes through the single-object form, which turns exceptions into null.
void* __cdecl operator new[](size_t size, std::align_val_t align,
                             const std::nothrow_t& tag) noexcept {
    return operator new(size, align, tag);
}

// The alignment is not needed to release the block, but its presence in the signature is what
// routes the block to _aligned_free instead of free.
void __cdecl operator delete(void* block, std::align_val_t) noexcept {
    _aligned_free(block);
}
void __cdecl operator delete[](void* block, std::align_val_t) noexcept {
    _aligned_free(block);
}
void __cdecl operator delete(void* block, size_t, std::align_val_t) noexcept {
    _aligned_free(block);
}
void __cdecl operator delete[](void* block, size_t, std::align_val_t) noexcept {
    _aligned_free(block);
}
void __cdecl operator delete(void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    _aligned_free(block);
}
void __cdecl operator delete[](void* block, std::align_val_t, const std::nothrow_t&) noexcept {
    _aligned_free(block);
}
