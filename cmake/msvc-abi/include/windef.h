// Wine's windef.h, which defines inline as __inline for Microsoft's compiler, C++ too: there it is
// the keyword, which the C++ library refuses to see defined.
#pragma once

#include_next <windef.h>

#ifdef __cplusplus
#undef inline
#endif
