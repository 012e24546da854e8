// Wine's synchapi.h, which needs the Windows types before it; the SDK's includes them itself.
#pragma once

#include <windows.h>

// After the types it uses.
#include_next <synchapi.h>
