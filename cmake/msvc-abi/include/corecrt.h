// Wine's corecrt.h, with the UCRT's multibyte conversion state, which the UCRT's headers declare
// here: an 8-byte record where Wine's wchar.h has an int.
#pragma once

#include_next <corecrt.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct _Mbstatet {
    unsigned long _Wchar;
    unsigned short _Byte;
    unsigned short _State;
} _Mbstatet;
typedef _Mbstatet mbstate_t;

#ifdef __cplusplus
}
static_assert(sizeof(mbstate_t) == 8, "the UCRT's mbstate_t is 8 bytes");
#endif
