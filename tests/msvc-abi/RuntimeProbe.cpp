// The runtime's test module: a static object of each kind, a function-local static slow to make,
// a thread_local object, an over-aligned type, and the type information and exceptions of types
// the test program declares.
#include "RuntimeProbe.h"

#include <atomic>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace runtime_probe {

namespace {

std::atomic<Observer*> observer{nullptr};

void report(const char* event) {
    if (Observer* const to = observer.load()) {
        to->seen(event, GetCurrentThreadId());
    }
}

// Made by the module's initializers, on the thread that loads it.
struct GlobalStatic {
    GlobalStatic() : thread(GetCurrentThreadId()) {}
    ~GlobalStatic() { report("global static destroyed"); }

    unsigned long thread;
} globalStatic;

struct LocalStatic {
    LocalStatic() { report("local static made"); }
    ~LocalStatic() { report("local static destroyed"); }
};

std::atomic<int> expectedRacers{0};
std::atomic<int> arrivedRacers{0};
std::atomic<int> slowConstructions{0};

struct PerThread {
    PerThread() : thread(GetCurrentThreadId()) { report("thread-local made"); }
    ~PerThread() { report("thread-local destroyed"); }

    unsigned long thread;
    int uses = 0;
};

thread_local PerThread perThread;

} // namespace

// A type the test program does not declare.
struct ItsOwnType {};

Slow::Slow() : values{} {
    ++slowConstructions;
    while (arrivedRacers.load() < expectedRacers.load()) {
        Sleep(0);
    }
    // Every racer has passed its count, and is on its way into the guard: some time to get there.
    Sleep(50);
    for (int part = 0; part < parts; ++part) {
        values[part] = part + 1;
        Sleep(1);
    }
}

namespace {

const Slow& slowStatic() {
    ++arrivedRacers;
    static const Slow slow;
    return slow;
}

ThreadLocalUse useThreadLocal() {
    ++perThread.uses;
    return {&perThread, perThread.thread, perThread.uses};
}

bool takeAlignedVector(std::vector<Aligned> objects) {
    for (const Aligned& object : objects) {
        if (!atItsAlignment(&object)) {
            return false;
        }
    }
    return true;
}

void throwProbeError(const std::string& message, int code) {
    throw ProbeError(message, code);
}

std::string catchProbeError(void (*thrower)()) {
    try {
        thrower();
    } catch (const ProbeError& error) {
        return std::to_string(error.code) + ": " + error.what();
    }
    return "nothing thrown";
}

} // namespace

} // namespace runtime_probe

using namespace runtime_probe;

extern "C" {

__declspec(dllexport) extern const Functions runtimeProbe;
const Functions runtimeProbe{
    .initializedOnThread = [] { return globalStatic.thread; },
    .observe = [](Observer* to) { observer = to; },
    .useLocalStatic = [] { static const LocalStatic local; },
    .expectRacers = [](int threads) { expectedRacers = threads; },
    .slowStatic = slowStatic,
    .slowConstructions = [] { return slowConstructions.load(); },
    .useThreadLocal = useThreadLocal,
    .makeAligned = [] { return new Aligned(); },
    .freeAligned = [](Aligned* object) { delete object; },
    .makeAlignedArray = [](std::size_t count) { return new Aligned[count](); },
    .freeAlignedArray = [](Aligned* objects) { delete[] objects; },
    .makeAlignedVector = [](std::size_t count) { return std::vector<Aligned>(count); },
    .takeAlignedVector = takeAlignedVector,
    .typeOfHostDeclared = []() -> const std::type_info& { return typeid(HostDeclared); },
    .typeOfItsOwnType = []() -> const std::type_info& { return typeid(ItsOwnType); },
    .makeHostDeclared = []() -> HostDeclared* { return new HostDeclared(); },
    .throwProbeError = throwProbeError,
    .catchProbeError = catchProbeError,
    .probeErrorPointer =
        [](const std::string& message, int code) {
            return std::make_exception_ptr(ProbeError(message, code));
        },
};

} // extern "C"
