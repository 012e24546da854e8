// A DLL's entry point: its initializers when it is loaded, its exit functions (its static objects'
// destructors) when it is unloaded or the process ends.
#include "Initializers.h"

#include <windows.h>

extern "C" BOOL WINAPI _DllMainCRTStartup(HINSTANCE, DWORD reason, LPVOID) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        __security_init_cookie();
        return varnix_runtime::initializeModule() ? TRUE : FALSE;
    case DLL_PROCESS_DETACH:
        _execute_onexit_table(&__varnix_module_exit_table);
        return TRUE;
    default:
        return TRUE;
    }
}
