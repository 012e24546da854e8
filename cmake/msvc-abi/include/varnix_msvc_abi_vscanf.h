// The C99 scanning functions over a va_list of one character type, made as the UCRT makes them:
// inline, over its common entry points for a stream and for a string, the string's length
// unbounded. stdio.h makes those of char, wchar.h those of wchar_t; each name is given whole, so
// that a search for it finds where it is made.
#pragma once

#define VARNIX_MSVC_ABI_VSCANF(Char, vf, v, vs, common_vf, common_vs)                              \
    static inline int __cdecl vf(FILE* file, const Char* format, va_list args) {                   \
        return common_vf(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, file, format, NULL, args);             \
    }                                                                                              \
    static inline int __cdecl v(const Char* format, va_list args) {                                \
        return vf(stdin, format, args);                                                            \
    }                                                                                              \
    static inline int __cdecl vs(const Char* buffer, const Char* format, va_list args) {           \
        return common_vs(_CRT_INTERNAL_LOCAL_SCANF_OPTIONS, buffer, (size_t)-1, format, NULL,      \
                         args);                                                                    \
    }
