// std::exception and the allocation exceptions as vcruntime140.dll implements them: a vtable
// pointer, then the message and whether the exception owns a copy of it.
#pragma once

#include <eh.h>
#include <stddef.h>

#pragma pack(push, _CRT_PACKING)

extern "C" {

// A null _What means no message; _DoFree says whether _What is a heap copy to be released.
struct __std_exception_data {
    const char* _What;
    bool _DoFree;
};

_VCRTIMP void __cdecl __std_exception_copy(const __std_exception_data* from,
                                           __std_exception_data* to);
_VCRTIMP void __cdecl __std_exception_destroy(__std_exception_data* data);

} // extern "C"

namespace std {

class exception {
public:
    exception() noexcept : _Data() {}

    // The true in owned asks for a copy of the text, so the caller may release its message
    // afterwards. The local record has no destructor and never frees the caller's string.
    explicit exception(const char* const message) noexcept : _Data() {
        const __std_exception_data owned = {message, true};
        __std_exception_copy(&owned, &_Data);
    }

    // A message that lives as long as the program: not copied.
    exception(const char* const message, int) noexcept : _Data() { _Data._What = message; }

    exception(const exception& other) noexcept : _Data() {
        __std_exception_copy(&other._Data, &_Data);
    }

    // Without the self-check, the message would be released before it was copied from.
    exception& operator=(const exception& other) noexcept {
        if (this != &other) {
            __std_exception_destroy(&_Data);
            __std_exception_copy(&other._Data, &_Data);
        }
        return *this;
    }

    virtual ~exception() noexcept { __std_exception_destroy(&_Data); }

    // A default-constructed exception has a null message and gets the fallback text.
    [[nodiscard]] virtual const char* what() const {
        return _Data._What ? _Data._What : "Unknown exception";
    }

private:
    __std_exception_data _Data;
};

class bad_exception : public exception {
public:
    bad_exception() noexcept : exception("bad exception", 1) {}
};

// Its messages are literals passed with the int tag, so constructing one needs no heap memory just
// when the heap has run out.
class bad_alloc : public exception {
public:
    bad_alloc() noexcept : exception("bad allocation", 1) {}

private:
    // Lets the derived class reach the private constructor that takes a message.
    friend class bad_array_new_length;

    bad_alloc(const char* const message) noexcept : exception(message, 1) {}
};

class bad_array_new_length : public bad_alloc {
public:
    bad_array_new_length() noexcept : bad_alloc("bad array new length") {}
};

} // namespace std

// 8 bytes of vtable pointer, 8 of message pointer, then the bool padded to 8.
static_assert(sizeof(std::exception) == 24, "vcruntime140's std::exception is 24 bytes");
static_assert(sizeof(__std_exception_data) == 16);
static_assert(offsetof(__std_exception_data, _DoFree) == 8);

#pragma pack(pop)
