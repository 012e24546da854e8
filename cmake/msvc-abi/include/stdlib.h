// Wine's stdlib.h, with quick_exit and at_quick_exit, what abort does, errno's values and abs of
// long and long long, as the UCRT's has them.
#pragma once

#include <corecrt_startup.h>
#include <errno.h>
#include <process.h>
#include_next <stdlib.h>

#ifdef __cplusplus
extern "C" {
#endif

_ACRTIMP unsigned int __cdecl _set_abort_behavior(unsigned int flags, unsigned int mask);

static inline int __cdecl at_quick_exit(void(__cdecl* function)(void)) {
    return _crt_at_quick_exit(function);
}

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
extern "C++" {
inline long __cdecl abs(long const value) noexcept {
    return labs(value);
}
inline long long __cdecl abs(long long const value) noexcept {
    return llabs(value);
}
}
#endif
