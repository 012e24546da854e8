// type_info's vftable and destructor, which every type descriptor the compiler emits points to,
// and the list of the names that its name() has made in this module. Compiled without RTTI, as
// type_info itself has no type descriptor, and without the library's header: the class is
// declared here with a constructor, whose definition makes the compiler emit the vftable. It has
// the layout of vcruntime_typeinfo.h's, which the assertion below holds.
#include <stddef.h>

extern "C" {

struct __type_info_node {
    void* _MemPtr;
    __type_info_node* _Next;
};
__type_info_node __type_info_root_node{};

__declspec(dllimport) void __cdecl __std_type_info_destroy_list(__type_info_node* root);

} // extern "C"

class type_info {
public:
    type_info() noexcept;
    type_info(const type_info&) = delete;
    type_info& operator=(const type_info&) = delete;
    virtual ~type_info() noexcept;

private:
    const char* _UndecoratedName;
    char _DecoratedName[16];
};

type_info::type_info() noexcept : _UndecoratedName(nullptr), _DecoratedName{} {
    static_assert(offsetof(type_info, _UndecoratedName) == 8 &&
                      offsetof(type_info, _DecoratedName) == 16,
                  "type_info's name record starts after its vtable pointer");
}
type_info::~type_info() noexcept {}

namespace {

struct NameListRelease {
    ~NameListRelease() { __std_type_info_destroy_list(&__type_info_root_node); }
} nameListRelease;

} // namespace
