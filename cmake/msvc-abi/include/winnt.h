// Wine's winnt.h. Built with Clang in Microsoft's mode, it defines its own inline
// _InterlockedCompareExchange128, which is Clang's builtin there: the builtin serves instead.
#pragma once

#define _InterlockedCompareExchange128 __wine_InterlockedCompareExchange128
#include_next <winnt.h>
#undef _InterlockedCompareExchange128
