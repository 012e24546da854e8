// The handlers of termination and structured exceptions, with C linkage as the runtime DLLs
// export them (Wine's own eh.h declares them as C++ functions).
#pragma once

#include <vcruntime.h>

#ifndef __cplusplus
#error "eh.h is for C++"
#endif

#pragma pack(push, _CRT_PACKING)

struct _EXCEPTION_POINTERS;

extern "C" {

typedef void(__cdecl* terminate_handler)(void);
typedef void(__cdecl* terminate_function)(void);
typedef void(__cdecl* unexpected_handler)(void);
typedef void(__cdecl* unexpected_function)(void);
typedef void(__cdecl* _se_translator_function)(unsigned int, struct _EXCEPTION_POINTERS*);

_ACRTIMP __declspec(noreturn) void __cdecl terminate(void) noexcept(true);
_ACRTIMP terminate_handler __cdecl set_terminate(terminate_handler) noexcept;
_ACRTIMP terminate_handler __cdecl _get_terminate(void);

_VCRTIMP __declspec(noreturn) void __cdecl unexpected(void) noexcept(false);
_VCRTIMP unexpected_handler __cdecl set_unexpected(unexpected_handler) noexcept;
_VCRTIMP unexpected_handler __cdecl _get_unexpected(void);

_VCRTIMP _se_translator_function __cdecl _set_se_translator(_se_translator_function);
_VCRTIMP int __cdecl __uncaught_exceptions(void);

} // extern "C"

#pragma pack(pop)
