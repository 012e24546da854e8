// The few symbols the compiler and linker expect of every module's static runtime: the marker
// that floating point is used, the buffer security check, and the thread-local storage directory of
// thread_local objects.
#include <vcruntime.h>
#include <windows.h>

extern "C" {

_VCRTIMP __declspec(noreturn) void __cdecl __report_gsfailure(ULONG_PTR cookie);

// The value a module starts with, as Microsoft's runtime has it, until its entry point makes a
// new one that no other process shares.
uintptr_t __security_cookie = 0x00002B992DDFA232;

void __cdecl __security_init_cookie(void) {
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    uintptr_t cookie = static_cast<uintptr_t>(counter.QuadPart) << 16;
    cookie ^= static_cast<uintptr_t>(GetCurrentProcessId()) << 32;
    cookie ^= static_cast<uintptr_t>(GetCurrentThreadId());
    cookie ^= static_cast<uintptr_t>(GetTickCount64());
    cookie ^= reinterpret_cast<uintptr_t>(&cookie);
    // The top 16 bits stay clear, as a canonical address's do; the value is never the default.
    cookie &= 0x0000FFFFFFFFFFFF;
    __security_cookie = cookie == 0x00002B992DDFA232 ? cookie + 1 : cookie;
}

// Called with the cookie a function saved on its stack, combined with its stack pointer.
void __cdecl __security_check_cookie(uintptr_t cookie) {
    if (cookie != __security_cookie) {
        __report_gsfailure(cookie);
    }
}

int _fltused = 0x9875;

// The loader gives this module its TLS slot in _tls_index, copies the template between _tls_start
// and _tls_end for each thread, and calls the callbacks between __xl_a and __xl_z (ThreadLocals.cpp
// has one) as threads start and end.
ULONG _tls_index = 0;

#pragma section(".tls", long, read, write)
#pragma section(".tls$ZZZ", long, read, write)
#pragma section(".CRT$XLA", long, read)
#pragma section(".CRT$XLZ", long, read)

__declspec(allocate(".tls")) char _tls_start = 0;
__declspec(allocate(".tls$ZZZ")) char _tls_end = 0;
__declspec(allocate(".CRT$XLA")) PIMAGE_TLS_CALLBACK __xl_a = nullptr;
__declspec(allocate(".CRT$XLZ")) PIMAGE_TLS_CALLBACK __xl_z = nullptr;

extern const IMAGE_TLS_DIRECTORY64 _tls_used = {reinterpret_cast<ULONGLONG>(&_tls_start),
                                                reinterpret_cast<ULONGLONG>(&_tls_end),
                                                reinterpret_cast<ULONGLONG>(&_tls_index),
                                                reinterpret_cast<ULONGLONG>(&__xl_a + 1),
                                                0,
                                                0};

} // extern "C"
