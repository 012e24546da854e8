// Wine's math.h, with what the UCRT's has beside it: the few double and float functions Wine
// declares nowhere though ucrtbase.dll exports them, the long double functions (long double is
// double here, so each is its double function), and the classification of C99, which Wine gives as
// macros and the C++ library takes as functions of each floating type.
#pragma once

#include_next <math.h>

#undef fpclassify
#undef signbit
#undef isinf
#undef isnan
#undef isnormal
#undef isfinite

#ifdef __cplusplus
extern "C" {
#endif

// Lets code call the long double and C99 classification functions on a runtime that works in float
// and double. Each l function casts its arguments to double, calls the double function and widens
// the result, which loses nothing because the two types share one format here. For C++ only,
// overloads then pass each floating type to the runtime's class and sign functions, and the
// templates that test for one class are built on fpclassify. The macros of those names must be
// undefined first, or they would expand inside these declarations.
typedef float float_t;
typedef double double_t;

// erfc, fma and nan must be declared before the wrappers below, which call them.
_ACRTIMP double __cdecl erfc(double);
_ACRTIMP float __cdecl erfcf(float);
_ACRTIMP double __cdecl fma(double, double, double);
_ACRTIMP float __cdecl fmaf(float, float, float);
_ACRTIMP double __cdecl nan(const char*);
_ACRTIMP float __cdecl nanf(const char*);
_ACRTIMP double __cdecl nexttoward(double, long double);
_ACRTIMP float __cdecl nexttowardf(float, long double);

// A long double function that calls the double function of its name without the l: of one argument
// (with the type it returns), of two, or of one and a second of another type.
#define VARNIX_LONG_DOUBLE_1(result, name)                                                         \
    static inline result __cdecl name##l(long double x) {                                          \
        return name((double)x);                                                                    \
    }
#define VARNIX_LONG_DOUBLE_2(name)                                                                 \
    static inline long double __cdecl name##l(long double x, long double y) {                      \
        return name((double)x, (double)y);                                                         \
    }
// The second argument goes through uncast, so a pointer reaches the double function as it is:
// frexpl(8.0L, &e) returns 0.5 and stores 4 in the caller's e.
#define VARNIX_LONG_DOUBLE_WITH(name, second)                                                      \
    static inline long double __cdecl name##l(long double x, second e) {                           \
        return name((double)x, e);                                                                 \
    }

VARNIX_LONG_DOUBLE_1(long double, acos)
VARNIX_LONG_DOUBLE_1(long double, asin)
VARNIX_LONG_DOUBLE_1(long double, atan)
VARNIX_LONG_DOUBLE_1(long double, ceil)
VARNIX_LONG_DOUBLE_1(long double, cos)
VARNIX_LONG_DOUBLE_1(long double, cosh)
VARNIX_LONG_DOUBLE_1(long double, exp)
VARNIX_LONG_DOUBLE_1(long double, fabs)
VARNIX_LONG_DOUBLE_1(long double, floor)
VARNIX_LONG_DOUBLE_1(long double, log)
VARNIX_LONG_DOUBLE_1(long double, log10)
VARNIX_LONG_DOUBLE_1(long double, sin)
VARNIX_LONG_DOUBLE_1(long double, sinh)
VARNIX_LONG_DOUBLE_1(long double, sqrt)
VARNIX_LONG_DOUBLE_1(long double, tan)
VARNIX_LONG_DOUBLE_1(long double, tanh)
VARNIX_LONG_DOUBLE_1(long double, acosh)
VARNIX_LONG_DOUBLE_1(long double, asinh)
VARNIX_LONG_DOUBLE_1(long double, atanh)
VARNIX_LONG_DOUBLE_1(long double, cbrt)
VARNIX_LONG_DOUBLE_1(long double, erf)
VARNIX_LONG_DOUBLE_1(long double, erfc)
VARNIX_LONG_DOUBLE_1(long double, exp2)
VARNIX_LONG_DOUBLE_1(long double, expm1)
VARNIX_LONG_DOUBLE_1(long double, lgamma)
VARNIX_LONG_DOUBLE_1(long double, log1p)
VARNIX_LONG_DOUBLE_1(long double, log2)
VARNIX_LONG_DOUBLE_1(long double, logb)
VARNIX_LONG_DOUBLE_1(long double, nearbyint)
VARNIX_LONG_DOUBLE_1(long double, rint)
VARNIX_LONG_DOUBLE_1(long double, round)
VARNIX_LONG_DOUBLE_1(long double, tgamma)
VARNIX_LONG_DOUBLE_1(long double, trunc)
VARNIX_LONG_DOUBLE_2(atan2)
VARNIX_LONG_DOUBLE_2(copysign)
VARNIX_LONG_DOUBLE_2(fdim)
VARNIX_LONG_DOUBLE_2(fmax)
VARNIX_LONG_DOUBLE_2(fmin)
VARNIX_LONG_DOUBLE_2(fmod)
VARNIX_LONG_DOUBLE_2(hypot)
VARNIX_LONG_DOUBLE_2(nextafter)
VARNIX_LONG_DOUBLE_2(pow)
VARNIX_LONG_DOUBLE_2(remainder)
static inline long double __cdecl fmal(long double x, long double y, long double z) {
    // fma rounds once, after the addition, so x * y + z in its place could give a different last
    // bit.
    return fma((double)x, (double)y, (double)z);
}
VARNIX_LONG_DOUBLE_WITH(frexp, int*)
VARNIX_LONG_DOUBLE_WITH(ldexp, int)
static inline long double __cdecl modfl(long double x, long double* i) {
    // modf stores the whole part through a double*, and long double* is a distinct type even at
    // the same size, so a local takes it first. For -2.75, d becomes -2.0 and r is -0.75.
    double d;
    long double r = modf((double)x, &d);
    *i = d;
    return r;
}
// These return integers, so the macro's first argument matters. long has 32 bits on Windows, hence
// the long long forms for larger results.
VARNIX_LONG_DOUBLE_1(int, ilogb)
VARNIX_LONG_DOUBLE_1(long, lrint)
VARNIX_LONG_DOUBLE_1(long long, llrint)
VARNIX_LONG_DOUBLE_1(long, lround)
VARNIX_LONG_DOUBLE_1(long long, llround)
static inline long double __cdecl nanl(const char* tag) {
    return nan(tag);
}
static inline long double __cdecl nexttowardl(long double x, long double y) {
    // With both arguments in double's format, nextafter takes the same step as nexttoward would.
    return nextafter((double)x, (double)y);
}
static inline long double __cdecl remquol(long double x, long double y, int* q) {
    return remquo((double)x, (double)y, q);
}
VARNIX_LONG_DOUBLE_WITH(scalbn, int)
VARNIX_LONG_DOUBLE_WITH(scalbln, long)

#undef VARNIX_LONG_DOUBLE_1
#undef VARNIX_LONG_DOUBLE_2
#undef VARNIX_LONG_DOUBLE_WITH

#ifdef __cplusplus
}

extern "C++" {
// Overloads and templates cannot have C linkage, so the extern "C++" block keeps them valid even
// if an includer wraps this header in extern "C".
inline int fpclassify(float x) noexcept {
    // A float is classified as a float, not widened: 1e-40F is subnormal as a float but would be
    // normal as a double.
    return _fdclass(x);
}
inline int fpclassify(double x) noexcept {
    return _dclass(x);
}
inline int fpclassify(long double x) noexcept {
    return _dclass(static_cast<double>(x));
}
inline bool signbit(float x) noexcept {
    // Reads the sign bit itself, so -0.0 gives true where x < 0 would give false.
    return _fdsign(x) != 0;
}
inline bool signbit(double x) noexcept {
    return _dsign(x) != 0;
}
inline bool signbit(long double x) noexcept {
    return _dsign(static_cast<double>(x)) != 0;
}
template <class T> inline bool isinf(T x) noexcept {
    return fpclassify(x) == FP_INFINITE;
}
template <class T> inline bool isnan(T x) noexcept {
    return fpclassify(x) == FP_NAN;
}
template <class T> inline bool isnormal(T x) noexcept {
    return fpclassify(x) == FP_NORMAL;
}
template <class T> inline bool isfinite(T x) noexcept {
    // The runtime numbers zero 0 and the normal and subnormal classes below it, with infinity and
    // NaN above, so one comparison accepts the finite classes.
    return fpclassify(x) <= 0;
}

// The comparisons that raise nothing on a NaN, each Clang's built-in of its name.
#define VARNIX_QUIET_COMPARISON(name)                                                              \
    template <class T, class U> inline bool name(T x, U y) noexcept {                              \
        return __builtin_##name(x, y);                                                             \
    }
// With a NaN on either side isunordered is true and the other five are false.
VARNIX_QUIET_COMPARISON(isgreater)
VARNIX_QUIET_COMPARISON(isgreaterequal)
VARNIX_QUIET_COMPARISON(isless)
VARNIX_QUIET_COMPARISON(islessequal)
VARNIX_QUIET_COMPARISON(islessgreater)
VARNIX_QUIET_COMPARISON(isunordered)
#undef VARNIX_QUIET_COMPARISON
}
#endif
