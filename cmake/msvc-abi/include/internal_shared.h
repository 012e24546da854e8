// What the C++ library's own sources take from the C runtime's internal header: its heap, and an
// owner of a block of it.
#pragma once

#include <malloc.h>
#include <stdlib.h>

// Points the runtime's heap names at malloc, calloc and free, and adds a move-only owner that
// frees its block when destroyed. _malloc_crt_t joins the two: it allocates raw storage for count
// elements and hands it straight to an owner, which tests false if malloc returned null. No
// element constructors or destructors run.
#define _malloc_crt(size) malloc(size)
#define _calloc_crt(count, size) calloc(count, size)
#define _free_crt(block) free(block)
#define _malloc_crt_t(type, count)                                                                 \
    __crt_unique_heap_ptr<type>(static_cast<type*>(_malloc_crt((count) * sizeof(type))))

#ifdef __cplusplus
template <class T> class __crt_unique_heap_ptr {
public:
    __crt_unique_heap_ptr() noexcept = default;
    explicit __crt_unique_heap_ptr(T* const block) noexcept : _Block(block) {}
    __crt_unique_heap_ptr(__crt_unique_heap_ptr&& other) noexcept : _Block(other.detach()) {}
    __crt_unique_heap_ptr(const __crt_unique_heap_ptr&) = delete;
    __crt_unique_heap_ptr& operator=(const __crt_unique_heap_ptr&) = delete;
    ~__crt_unique_heap_ptr() { free(_Block); }

    __crt_unique_heap_ptr& operator=(__crt_unique_heap_ptr&& other) noexcept {
        // Without this test a self-move would free the block and then take back the dangling
        // pointer.
        if (this != &other) {
            free(_Block);
            _Block = other.detach();
        }
        return *this;
    }

    explicit operator bool() const noexcept { return _Block != nullptr; }
    T* get() const noexcept { return _Block; }
    // Gives the block up unfreed, so freeing it passes to the caller.
    T* detach() noexcept {
        T* const block = _Block;
        _Block = nullptr;
        return block;
    }

private:
    T* _Block = nullptr;
};
#endif
