// type_info as Microsoft's compiler lays out the records that typeid refers to, and as
// vcruntime140.dll reads them: a vtable pointer, the undecorated name that name() makes on first
// use, then the decorated name in place. Its vftable and destructor are in runtime/TypeInfo.cpp.
#pragma once

#include <stddef.h>
#include <vcruntime_exception.h>

#pragma pack(push, _CRT_PACKING)

extern "C" {

struct __std_type_info_data {
    const char* _UndecoratedName;
    const char _DecoratedName[1];
    __std_type_info_data() = delete;
    __std_type_info_data(const __std_type_info_data&) = delete;
    __std_type_info_data& operator=(const __std_type_info_data&) = delete;
};

// The list of the names that name() has made, freed by the module that keeps it.
struct __type_info_node;
extern __type_info_node __type_info_root_node;

_VCRTIMP int __cdecl __std_type_info_compare(const __std_type_info_data* left,
                                             const __std_type_info_data* right);
_VCRTIMP size_t __cdecl __std_type_info_hash(const __std_type_info_data* data);
_VCRTIMP const char* __cdecl __std_type_info_name(__std_type_info_data* data,
                                                  __type_info_node* root);

} // extern "C"

extern "C++" class type_info {
public:
    type_info(const type_info&) = delete;
    type_info& operator=(const type_info&) = delete;

    [[nodiscard]] size_t hash_code() const noexcept { return __std_type_info_hash(&_Data); }

    [[nodiscard]] bool operator==(const type_info& other) const noexcept {
        return __std_type_info_compare(&_Data, &other._Data) == 0;
    }

    [[nodiscard]] bool before(const type_info& other) const noexcept {
        return __std_type_info_compare(&_Data, &other._Data) < 0;
    }

    [[nodiscard]] const char* name() const noexcept {
        return __std_type_info_name(&_Data, &__type_info_root_node);
    }

    [[nodiscard]] const char* raw_name() const noexcept { return _Data._DecoratedName; }

    virtual ~type_info() noexcept;

private:
    mutable __std_type_info_data _Data;
};

static_assert(sizeof(__std_type_info_data) == 16);
static_assert(offsetof(__std_type_info_data, _DecoratedName) == 8);
// A vtable pointer, then the record: the decorated name starts 16 bytes in.
static_assert(sizeof(type_info) == 24);

namespace std {

using ::type_info;

class bad_cast : public exception {
public:
    bad_cast() noexcept : exception("bad cast", 1) {}

    static bad_cast __construct_from_string_literal(const char* const message) noexcept {
        return bad_cast(message, 1);
    }

private:
    bad_cast(const char* const message, int) noexcept : exception(message, 1) {}
};

class bad_typeid : public exception {
public:
    bad_typeid() noexcept : exception("bad typeid", 1) {}

    static bad_typeid __construct_from_string_literal(const char* const message) noexcept {
        return bad_typeid(message, 1);
    }

private:
    friend class __non_rtti_object;

    bad_typeid(const char* const message, int) noexcept : exception(message, 1) {}
};

class __non_rtti_object : public bad_typeid {
public:
    static __non_rtti_object __construct_from_string_literal(const char* const message) noexcept {
        return __non_rtti_object(message, 1);
    }

private:
    __non_rtti_object(const char* const message, int) noexcept : bad_typeid(message, 1) {}
};

} // namespace std

#pragma pack(pop)
