// A console program's entry point: the command line and environment, the initializers, main, and
// exit, which runs this module's exit functions through the C runtime's own list.
#include "Initializers.h"

#include <stdlib.h>

extern "C" {

int __cdecl main(int argc, char** argv, char** environment);
_ACRTIMP int* __cdecl __p___argc(void);
_ACRTIMP char*** __cdecl __p___argv(void);

static void __cdecl runModuleExitFunctions() {
    _execute_onexit_table(&__varnix_module_exit_table);
}

int __cdecl mainCRTStartup() {
    __security_init_cookie();
    _set_app_type(_crt_console_app);
    if (_configure_narrow_argv(_crt_argv_unexpanded_arguments) != 0 ||
        _initialize_narrow_environment() != 0 || !varnix_runtime::initializeModule() ||
        _crt_atexit(runModuleExitFunctions) != 0) {
        _exit(255);
    }
    exit(main(*__p___argc(), *__p___argv(), _get_initial_narrow_environment()));
}

} // extern "C"
