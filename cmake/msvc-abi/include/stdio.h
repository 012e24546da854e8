// Wine's stdio.h, with the scanning functions of C99 it leaves out, made as the UCRT makes them
// (inline, over its common scanning entry point), and the stream buffer access that the C++
// library's file streams use.
#pragma once

#include_next <stdio.h>

#include "varnix_msvc_abi_vscanf.h"

#ifdef __cplusplus
extern "C" {
#endif

_ACRTIMP errno_t __cdecl _get_stream_buffer_pointers(FILE* stream, char*** base, char*** pointer,
                                                     int** count);

VARNIX_MSVC_ABI_VSCANF(char, vfscanf, vscanf, vsscanf, __stdio_common_vfscanf,
                       __stdio_common_vsscanf)

#ifdef __cplusplus
}
#endif
