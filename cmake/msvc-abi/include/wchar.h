// Wine's wchar.h, its conversion functions taking the UCRT's 8-byte multibyte state (corecrt.h)
// where Wine's take an int, and the C99 functions it lacks.
#pragma once

// While Wine's header is read, its int-based declarations take these other names, leaving the real
// ones free to be declared below. Each name defined here has to be undefined again after the
// include.
#define mbstate_t __wine_int_mbstate_t
#define mbrlen __wine_mbrlen
#define mbrtowc __wine_mbrtowc
#define mbsrtowcs __wine_mbsrtowcs
#define wcrtomb __wine_wcrtomb
#define wcsrtombs __wine_wcsrtombs
#include_next <wchar.h>
#undef mbstate_t
#undef mbrlen
#undef mbrtowc
#undef mbsrtowcs
#undef wcrtomb
#undef wcsrtombs

#include "varnix_msvc_abi_vscanf.h"
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

_ACRTIMP size_t __cdecl mbrlen(const char*, size_t, mbstate_t*);
_ACRTIMP size_t __cdecl mbrtowc(wchar_t*, const char*, size_t, mbstate_t*);
_ACRTIMP size_t __cdecl mbsrtowcs(wchar_t*, const char**, size_t, mbstate_t*);
_ACRTIMP size_t __cdecl wcrtomb(char*, wchar_t, mbstate_t*);
_ACRTIMP size_t __cdecl wcsrtombs(char*, const wchar_t**, size_t, mbstate_t*);
_ACRTIMP long double __cdecl wcstold(const wchar_t*, wchar_t**);

// A null state counts as initial, and so does one with no partial character pending.
static inline int __cdecl mbsinit(const mbstate_t* state) {
    return !state || state->_Wchar == 0;
}
// Leaves the stream alone and echoes the mode, so a query with 0 answers 0, no orientation.
static inline int __cdecl fwide(FILE* file, int mode) {
    (void)file;
    return mode;
}
VARNIX_MSVC_ABI_VSCANF(wchar_t, vfwscanf, vwscanf, vswscanf, __stdio_common_vfwscanf,
                       __stdio_common_vswscanf)

#ifdef __cplusplus
}
#endif
