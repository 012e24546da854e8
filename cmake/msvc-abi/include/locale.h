// Wine's locale.h, with the code page of the C runtime's current locale, which ucrtbase.dll
// exports and the UCRT's headers declare.
#pragma once

#include_next <locale.h>

#ifdef __cplusplus
extern "C" {
#endif

_ACRTIMP unsigned int __cdecl ___lc_codepage_func(void);

#ifdef __cplusplus
}
#endif
