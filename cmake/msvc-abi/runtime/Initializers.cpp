// The bounds of the initializer tables, in the sections the linker sorts by name: the compiler's
// entries land between A and Z. And atexit, which registers in this module's own list, so that a
// DLL's static objects are destroyed when it is unloaded and a program's at exit.
#include "Initializers.h"

extern "C" {

#pragma section(".CRT$XIA", long, read)
#pragma section(".CRT$XIZ", long, read)
#pragma section(".CRT$XCA", long, read)
#pragma section(".CRT$XCZ", long, read)

__declspec(allocate(".CRT$XIA")) _PIFV __xi_a[] = {nullptr};
__declspec(allocate(".CRT$XIZ")) _PIFV __xi_z[] = {nullptr};
__declspec(allocate(".CRT$XCA")) _PVFV __xc_a[] = {nullptr};
__declspec(allocate(".CRT$XCZ")) _PVFV __xc_z[] = {nullptr};

_onexit_table_t __varnix_module_exit_table;

int __cdecl atexit(_PVFV function) {
    return _register_onexit_function(&__varnix_module_exit_table,
                                     reinterpret_cast<_onexit_t>(function));
}

_onexit_t __cdecl _onexit(_onexit_t function) {
    return _register_onexit_function(&__varnix_module_exit_table, function) == 0 ? function
                                                                                 : nullptr;
}

} // extern "C"

// The linker merges the initializer sections into the read-only data.
#pragma comment(linker, "/merge:.CRT=.rdata")
