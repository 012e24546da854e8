// The termination handlers, which the UCRT declares here and in eh.h.
#pragma once

#include <eh.h>
