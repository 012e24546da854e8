// What the compiler calls to initialise a function's static object once, whichever threads reach
// it: a guard is 0 before, -1 while one thread initialises, and the epoch of its completion after.
// A thread that has seen an epoch skips the call for every guard completed by then.
#include <limits.h>
#include <windows.h>

namespace {

constexpr int uninitialized = 0;
constexpr int beingInitialized = -1;

SRWLOCK guardLock = SRWLOCK_INIT;
CONDITION_VARIABLE guardDone = CONDITION_VARIABLE_INIT;

} // namespace

extern "C" {

int _Init_global_epoch = INT_MIN;
thread_local int _Init_thread_epoch = INT_MIN;

void __cdecl _Init_thread_header(int* const guard) noexcept {
    AcquireSRWLockExclusive(&guardLock);
    while (*guard == beingInitialized) {
        SleepConditionVariableSRW(&guardDone, &guardLock, INFINITE, 0);
    }
    if (*guard == uninitialized) {
        *guard = beingInitialized;
    } else {
        _Init_thread_epoch = _Init_global_epoch;
    }
    ReleaseSRWLockExclusive(&guardLock);
}

void __cdecl _Init_thread_footer(int* const guard) noexcept {
    AcquireSRWLockExclusive(&guardLock);
    ++_Init_global_epoch;
    *guard = _Init_global_epoch;
    _Init_thread_epoch = _Init_global_epoch;
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardDone);
}

void __cdecl _Init_thread_abort(int* const guard) noexcept {
    AcquireSRWLockExclusive(&guardLock);
    *guard = uninitialized;
    ReleaseSRWLockExclusive(&guardLock);
    WakeAllConditionVariable(&guardDone);
}

} // extern "C"
