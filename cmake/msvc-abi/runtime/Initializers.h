// The tables of initializers the compiler places in the .CRT sections, which every module's
// start-up runs, and the list of the module's own exit functions, which atexit fills.
#pragma once

#include <corecrt_startup.h>
#include <vcruntime.h>

extern "C" {

extern _PIFV __xi_a[];
extern _PIFV __xi_z[];
extern _PVFV __xc_a[];
extern _PVFV __xc_z[];

// This module's exit functions: the destructors of its static objects, among them.
extern _onexit_table_t __varnix_module_exit_table;

_ACRTIMP int __cdecl _initterm_e(_PIFV* first, _PIFV* last);
_ACRTIMP void __cdecl _initterm(_PVFV* first, _PVFV* last);

} // extern "C"

namespace varnix_runtime {

// Runs the module's C, then C++ initializers; false when a C initializer failed.
inline bool initializeModule() {
    if (_initialize_onexit_table(&__varnix_module_exit_table) != 0) {
        return false;
    }
    if (_initterm_e(__xi_a, __xi_z) != 0) {
        return false;
    }
    _initterm(__xc_a, __xc_z);
    return true;
}

} // namespace varnix_runtime
