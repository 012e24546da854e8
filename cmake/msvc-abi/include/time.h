// Wine's time.h, with the time intervals of C11 and the safe conversions of a time as the UCRT
// declares them.
#pragma once

#include_next <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#ifndef _CRT_NO_TIME_T
// Seconds in 32 bits whatever the width of time_t; timespec below follows time_t instead.
struct _timespec32 {
    __time32_t tv_sec;
    long tv_nsec;
};
struct _timespec64 {
    __time64_t tv_sec;
    long tv_nsec;
};
struct timespec {
    time_t tv_sec;
    long tv_nsec;
};
#endif

#ifndef TIME_UTC
#define TIME_UTC 1
#endif

_ACRTIMP int __cdecl _timespec32_get(struct _timespec32*, int);
_ACRTIMP int __cdecl _timespec64_get(struct _timespec64*, int);

_ACRTIMP errno_t __cdecl _localtime64_s(struct tm*, const __time64_t*);
_ACRTIMP errno_t __cdecl _gmtime64_s(struct tm*, const __time64_t*);

// The result comes first, the reverse of C11's order. The pointer passes without a cast, so time_t
// has to be the 64-bit type.
static inline errno_t __cdecl localtime_s(struct tm* const result, const time_t* const time) {
    return _localtime64_s(result, time);
}
static inline errno_t __cdecl gmtime_s(struct tm* const result, const time_t* const time) {
    return _gmtime64_s(result, time);
}

// The cast holds only while both structures have the same layout, which the assertion below checks
// for C++.
static inline int __cdecl timespec_get(struct timespec* const time, int const base) {
    return _timespec64_get((struct _timespec64*)time, base);
}

#ifdef __cplusplus
}
// 8 bytes of seconds, 4 of long and 4 of padding make 16.
static_assert(sizeof(timespec) == 16 && sizeof(_timespec64) == 16);
#endif
