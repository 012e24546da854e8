// The layouts that the host and the plugin pass each other by value, and that the runtime DLLs
// read, as Microsoft's compiler and STL have them. Compiled with the runtime, so that a header of
// this folder or a tag of the library that changed one of them fails the build.
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <typeinfo>
#include <wchar.h>

static_assert(sizeof(void*) == 8);

// vcruntime140.dll's: a vtable pointer, then the message and whether it is owned.
static_assert(sizeof(std::exception) == 24 && alignof(std::exception) == 8);
static_assert(sizeof(std::bad_alloc) == 24 && sizeof(std::bad_array_new_length) == 24);
static_assert(sizeof(__std_exception_data) == 16 && offsetof(__std_exception_data, _What) == 0 &&
              offsetof(__std_exception_data, _DoFree) == 8);
// What the compiler emits for typeid: a vtable pointer, the name cache, the decorated name.
static_assert(sizeof(type_info) == 24 && alignof(type_info) == 8);
static_assert(sizeof(__std_type_info_data) == 16 &&
              offsetof(__std_type_info_data, _UndecoratedName) == 0 &&
              offsetof(__std_type_info_data, _DecoratedName) == 8);
// The UCRT's.
static_assert(sizeof(mbstate_t) == 8 && sizeof(wchar_t) == 2);
static_assert(sizeof(std::nothrow_t) == 1 && sizeof(std::align_val_t) == 8);

// The library's, passed across the boundary between the host and the plugin.
static_assert(sizeof(std::string) == 32);
static_assert(sizeof(std::function<void()>) == 64);
static_assert(sizeof(std::shared_ptr<int>) == 16);
static_assert(sizeof(std::filesystem::path) == 32);
