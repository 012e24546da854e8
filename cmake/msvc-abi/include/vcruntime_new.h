// The allocation functions. The replaceable ones are defined by the program's and each DLL's own
// start-up code (runtime/Allocation.cpp), as Microsoft's static runtime defines them.
#pragma once

#include <vcruntime.h>

#pragma pack(push, _CRT_PACKING)

extern "C++" {

namespace std {

// The explicit constructor keeps a bare {} argument from converting to nothrow_t and so matching
// the nothrow overloads.
struct nothrow_t {
    explicit nothrow_t() = default;
};

extern const nothrow_t nothrow;

// A distinct type, so that overload resolution can't confuse an alignment with a size; it takes a
// cast to get the number back.
enum class align_val_t : size_t {};

} // namespace std

// The forms without nothrow_t report failure by throwing, so their result needs no null check;
// those with it return null.
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size,
                                                         const std::nothrow_t&) noexcept;
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size,
                                                           const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block) noexcept;
void __cdecl operator delete(void* block, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* block) noexcept;
void __cdecl operator delete[](void* block, const std::nothrow_t&) noexcept;
// The compiler may call the sized forms where it knows the size, so they have to release the same
// blocks as the unsized ones.
void __cdecl operator delete(void* block, size_t size) noexcept;
void __cdecl operator delete[](void* block, size_t size) noexcept;

// The compiler picks the aligned forms for types aligned more strictly than plain new guarantees.
// Their blocks come from a different allocator, so they must go back through a delete that also
// takes align_val_t.
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size, std::align_val_t align);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new(size_t size, std::align_val_t align,
                                                         const std::nothrow_t&) noexcept;
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size, std::align_val_t align);
[[nodiscard]] _VCRT_ALLOCATOR void* __cdecl operator new[](size_t size, std::align_val_t align,
                                                           const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block, std::align_val_t align) noexcept;
void __cdecl operator delete(void* block, std::align_val_t align, const std::nothrow_t&) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t align) noexcept;
void __cdecl operator delete[](void* block, std::align_val_t align, const std::nothrow_t&) noexcept;
void __cdecl operator delete(void* block, size_t size, std::align_val_t align) noexcept;
void __cdecl operator delete[](void* block, size_t size, std::align_val_t align) noexcept;

#ifndef __PLACEMENT_NEW_INLINE
#define __PLACEMENT_NEW_INLINE
// Allocates nothing: the caller supplies storage that is large enough and suitably aligned. The
// guard macro lets another header that defines the same function coexist with this one.
[[nodiscard]] inline void* __cdecl operator new(size_t, void* where) noexcept {
    return where;
}
// Called when a constructor throws during placement new; the storage remains the caller's, so
// there is nothing to release.
inline void __cdecl operator delete(void*, void*) noexcept {}
#endif
#ifndef __PLACEMENT_VEC_NEW_INLINE
#define __PLACEMENT_VEC_NEW_INLINE
[[nodiscard]] inline void* __cdecl operator new[](size_t, void* where) noexcept {
    return where;
}
inline void __cdecl operator delete[](void*, void*) noexcept {}
#endif

} // extern "C++"

#pragma pack(pop)
