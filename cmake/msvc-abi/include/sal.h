// Wine's source annotations, with those the C++ library uses that Wine leaves out. All of them
// mean nothing to the compiler.
#pragma once

#include_next <sal.h>

#define _Analysis_assume_(expression)
#define _Analysis_assume_lock_held_(lock)
#define _Check_return_opt_
#define _Field_z_
#define _Guarded_by_(lock)
#define _In_NLS_string_(size)
#define _Inout_bytecount_(size)
#define _Pre_satisfies_(condition)
