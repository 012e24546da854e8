// What the runtime's test module and the test program that loads it share: the types the program
// declares and the module makes, names, throws and catches too, and the record of the module's
// functions that it exports as `runtimeProbe`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <vector>

namespace runtime_probe {

// The test program's: what the module's objects report as they are made and destroyed, with the
// id of the thread they are made or destroyed on.
class Observer {
public:
    virtual void seen(std::string event, unsigned long thread) = 0;

protected:
    ~Observer() = default;
};

// A type the test program declares, which the module names and makes as well.
struct HostDeclared {
    virtual ~HostDeclared() = default;
};

// Thrown on either side and caught on the other.
class ProbeError : public std::runtime_error {
public:
    ProbeError(const std::string& message, int errorCode)
        : std::runtime_error(message), code(errorCode) {}

    int code;
};

// Two cache lines at a cache line's alignment: more than operator new gives without being asked.
struct alignas(64) Aligned {
    unsigned char bytes[128];
};

inline bool atItsAlignment(const void* address) {
    return reinterpret_cast<std::uintptr_t>(address) % alignof(Aligned) == 0;
}

// The module's function-local static that many threads reach at once. Its constructor waits for
// every thread the test announced to reach it, then sets its parts one by one.
struct Slow {
    Slow();
    bool whole() const {
        for (int part = 0; part < parts; ++part) {
            if (values[part] != part + 1) {
                return false;
            }
        }
        return true;
    }

    static constexpr int parts = 8;
    int values[parts];
};

// What a use of the module's thread_local object saw: the object, the thread its constructor ran
// on, and how many times this thread has used it, this use included.
struct ThreadLocalUse {
    const void* object;
    unsigned long madeOnThread;
    int uses;
};

struct Functions {
    // The thread that ran the module's initializers, which made its global static object; 0 if
    // none ran.
    unsigned long (*initializedOnThread)();
    // From now on the module's objects report to `observer`: the function-local and the global
    // static object when they are destroyed, the function-local one and each thread's
    // thread_local object when they are made as well.
    void (*observe)(Observer* observer);
    // Makes the function-local static object on its first call.
    void (*useLocalStatic)();

    // How many threads will reach `slowStatic` at once.
    void (*expectRacers)(int threads);
    const Slow& (*slowStatic)();
    // How many times Slow's constructor has run.
    int (*slowConstructions)();

    ThreadLocalUse (*useThreadLocal)();

    Aligned* (*makeAligned)();
    void (*freeAligned)(Aligned* object);
    Aligned* (*makeAlignedArray)(std::size_t count);
    void (*freeAlignedArray)(Aligned* objects);
    std::vector<Aligned> (*makeAlignedVector)(std::size_t count);
    // Whether the vector's objects are at their alignment; frees them.
    bool (*takeAlignedVector)(std::vector<Aligned> objects);

    const std::type_info& (*typeOfHostDeclared)();
    // A type only the module declares.
    const std::type_info& (*typeOfItsOwnType)();
    HostDeclared* (*makeHostDeclared)();

    void (*throwProbeError)(const std::string& message, int code);
    // Calls `thrower` and catches a ProbeError from it: "CODE: MESSAGE". Any other exception goes
    // on to the caller.
    std::string (*catchProbeError)(void (*thrower)());
    // A ProbeError, made into an exception_ptr by the module.
    std::exception_ptr (*probeErrorPointer)(const std::string& message, int code);
};

} // namespace runtime_probe
