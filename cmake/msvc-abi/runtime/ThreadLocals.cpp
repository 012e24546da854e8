// thread_local objects with an initializer or a destructor, made on a thread's first use of one
// of this module's and destroyed when the thread ends, in threads started before the module was
// loaded as in those started after. The compiler places their initializers in the .CRT$XD table,
// guards each use with __tls_guard, calls __dyn_tls_on_demand_init while that is clear, and names
// __dyn_tls_init in every object that has one, which brings this file into the module. Each
// initializer registers its object's destructor with __tlregdtor, in a list of the thread's own,
// which this module's TLS callback runs, newest first, when the thread ends or the module is
// unloaded.
#include "Initializers.h"

#include <stdlib.h>
#include <windows.h>

namespace {

struct Destructor {
    _PVFV destroy;
    Destructor* next;
};

thread_local Destructor* destructors = nullptr;

void NTAPI destroyThreadLocals(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_DETACH && reason != DLL_PROCESS_DETACH) {
        return;
    }
    while (Destructor* const newest = destructors) {
        destructors = newest->next;
        newest->destroy();
        free(newest);
    }
}

} // namespace

extern "C" {

#pragma section(".CRT$XDA", long, read)
#pragma section(".CRT$XDZ", long, read)
#pragma section(".CRT$XLD", long, read)

__declspec(allocate(".CRT$XDA")) _PVFV __xd_a[] = {nullptr};
__declspec(allocate(".CRT$XDZ")) _PVFV __xd_z[] = {nullptr};

thread_local bool __tls_guard = false;

// Runs the module's thread_local initializers in this thread, once.
void __cdecl __dyn_tls_init() {
    if (!__tls_guard) {
        __tls_guard = true;
        _initterm(__xd_a, __xd_z);
    }
}

void __cdecl __dyn_tls_on_demand_init() {
    __dyn_tls_init();
}

int __cdecl __tlregdtor(_PVFV destroy) {
    auto* const entry = static_cast<Destructor*>(malloc(sizeof(Destructor)));
    if (!entry) {
        return -1;
    }
    *entry = {destroy, destructors};
    destructors = entry;
    return 0;
}

// Between the bounds of the TLS directory's callbacks (Support.cpp).
__declspec(allocate(".CRT$XLD")) extern const PIMAGE_TLS_CALLBACK __varnix_thread_local_destroyer =
    destroyThreadLocals;

} // extern "C"
