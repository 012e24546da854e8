// The Microsoft-ABI runtime's pieces (cmake/msvc-abi/runtime and its headers), each shown across
// the boundary of a module: a test module built in that ABI, loaded and unloaded here.
#include "BuiltFiles.h"
#include "RuntimeProbe.h"
#include "app/DynamicLibrary.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#define WIN32_LEAN_AND_MEAN
#include <windows.h>

namespace {

using runtime_probe::Aligned;
using runtime_probe::atItsAlignment;
using runtime_probe::Functions;
using runtime_probe::HostDeclared;
using runtime_probe::ProbeError;
using runtime_probe::ThreadLocalUse;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

const std::filesystem::path probePath = besideThisProgram(VARNIX_RUNTIME_PROBE_FILE);

// The exported symbol is taken as the address of a table of functions, and the cast checks
// nothing, so both sides must be built from the same RuntimeProbe.h. The reference points into the
// module and dangles once the library is unloaded.
const Functions& functionsOf(const hostsim::DynamicLibrary& probe) {
    return *static_cast<const Functions*>(probe.symbol("runtimeProbe"));
}

// What the module's objects report, in the order they report it.
class Recorder : public runtime_probe::Observer {
public:
    // Reports can come from several threads at once, so the append is done under the lock.
    void seen(std::string event, unsigned long thread) override {
        const std::lock_guard lock(mutex);
        seenSoFar.emplace_back(std::move(event), thread);
    }

    // Returns a copy made under the lock, so a caller can walk it while other threads go on
    // reporting.
    std::vector<std::pair<std::string, unsigned long>> events() const {
        const std::lock_guard lock(mutex);
        return seenSoFar;
    }

    // Takes no lock of its own: events() locks the same non-recursive mutex, and holding it here
    // as well would lock it twice on one thread.
    std::vector<std::string> eventsOn(unsigned long thread) const {
        std::vector<std::string> names;
        for (const auto& [event, on] : events()) {
            if (on == thread) {
                names.push_back(event);
            }
        }
        return names;
    }

private:
    mutable std::mutex mutex;
    std::vector<std::pair<std::string, unsigned long>> seenSoFar;
};

TEST(RuntimeTest, StaticObjectsAreMadeByTheInitializersAndDestroyedAtFreeLibraryNewestFirst) {
    // Declared before the library so that it outlives it: the module still reports to this object
    // while it is being unloaded.
    Recorder recorder;
    // The optional lets the test unload the module at a chosen point, with reset(), and look at
    // the recorder afterwards.
    std::optional<hostsim::DynamicLibrary> probe(std::in_place, probePath);
    const Functions& functions = functionsOf(*probe);
    EXPECT_EQ(GetCurrentThreadId(), functions.initializedOnThread());

    functions.observe(&recorder);
    functions.useLocalStatic();
    // The second call must add no event, since the object already exists.
    functions.useLocalStatic();
    // The global's construction is not in the list because it happened during the load, before
    // observe() was called.
    EXPECT_THAT(recorder.eventsOn(GetCurrentThreadId()), ElementsAre("local static made"));

    // From here on `functions` refers to unloaded memory and must not be used.
    probe.reset();
    // The global was made during the load and the local static at its first use, so destroying the
    // newest first puts the local one ahead.
    EXPECT_THAT(
        recorder.eventsOn(GetCurrentThreadId()),
        ElementsAre("local static made", "local static destroyed", "global static destroyed"));
}

TEST(RuntimeTest, AFunctionLocalStaticThatManyThreadsReachAtOnceIsMadeOnceAndSeenWhole) {
    const hostsim::DynamicLibrary probe(probePath);
    const Functions& functions = functionsOf(probe);
    constexpr int racers = 16;
    functions.expectRacers(racers);

    // No thread passes the latch until the sixteenth arrives, so that the first calls of
    // slowStatic() overlap.
    std::latch start(racers);
    std::vector<const runtime_probe::Slow*> seen(racers);
    // Not a vector of bool: that packs its elements into shared bytes, and threads writing
    // neighbouring elements would race.
    std::vector<char> seenWhole(racers);
    std::vector<std::thread> threads;
    for (int racer = 0; racer < racers; ++racer) {
        // The index is captured by value because the loop changes its variable while the threads
        // run.
        threads.emplace_back([&, racer] {
            start.arrive_and_wait();
            const runtime_probe::Slow& slow = functions.slowStatic();
            seen[racer] = &slow;
            // Read straight after the call returns, so a thread let through before the
            // construction had finished would record false.
            seenWhole[racer] = slow.whole();
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }

    EXPECT_EQ(1, functions.slowConstructions());
    for (int racer = 0; racer < racers; ++racer) {
        EXPECT_EQ(seen[0], seen[racer]) << "racer " << racer;
        EXPECT_TRUE(seenWhole[racer]) << "racer " << racer;
    }
}

TEST(RuntimeTest, AThreadLocalIsMadeOnFirstUseInItsThreadAndDestroyedWhenTheThreadEnds) {
    Recorder recorder;
    // Each Run is written by one thread alone and read only after the joins, so it needs no lock.
    struct Run {
        unsigned long thread = 0;
        std::vector<std::string> eventsBeforeUse;
        ThreadLocalUse first{};
        ThreadLocalUse second{};
        std::vector<std::string> eventsBeforeItsEnd;
    };
    // Both threads end once both have used the module's thread_local object twice, and seen what
    // their thread has reported.
    std::latch used(2);
    // The functions come in as a parameter because the pointer to them is still null when the
    // first thread is created.
    const auto use = [&recorder, &used](const Functions& functions, Run& run) {
        run.thread = GetCurrentThreadId();
        run.eventsBeforeUse = recorder.eventsOn(run.thread);
        run.first = functions.useThreadLocal();
        run.second = functions.useThreadLocal();
        run.eventsBeforeItsEnd = recorder.eventsOn(run.thread);
        used.arrive_and_wait();
    };

    std::latch loaded(1);
    const Functions* functions = nullptr;
    Run before;
    // This thread exists before the module is loaded, so Windows sends the module no thread-attach
    // notice for it; its thread-local object has to be made all the same.
    std::thread startedBefore([&] {
        loaded.wait();
        use(*functions, before);
    });
    const hostsim::DynamicLibrary probe(probePath);
    functions = &functionsOf(probe);
    functions->observe(&recorder);
    // The pointer and the observer are set before the count down, which makes both visible to the
    // waiting thread.
    loaded.count_down();
    Run after;
    std::thread startedAfter([&] { use(*functions, after); });
    // Joining first means that the destruction at each thread's end is already recorded when the
    // checks read it.
    startedBefore.join();
    startedAfter.join();

    for (const Run* run : {&before, &after}) {
        SCOPED_TRACE(run == &before ? "a thread started before the load" : "one started after");
        EXPECT_THAT(run->eventsBeforeUse, IsEmpty());
        EXPECT_EQ(run->thread, run->first.madeOnThread);
        EXPECT_EQ(1, run->first.uses);
        EXPECT_EQ(run->first.object, run->second.object);
        EXPECT_EQ(2, run->second.uses);
        EXPECT_THAT(run->eventsBeforeItsEnd, ElementsAre("thread-local made"));
        EXPECT_THAT(recorder.eventsOn(run->thread),
                    ElementsAre("thread-local made", "thread-local destroyed"));
    }
    // Both objects were alive at once, held by the latch, so equal addresses would mean a shared
    // object and not reused memory.
    EXPECT_NE(before.first.object, after.first.object);
    // Two threads with one construction and one destruction each give 4.
    EXPECT_EQ(4u, recorder.events().size()) << "no other thread made one";
}

TEST(RuntimeTest, AnOverAlignedTypeIsMadeAndFreedOnEitherSideAtItsAlignment) {
    const hostsim::DynamicLibrary probe(probePath);
    const Functions& functions = functionsOf(probe);
    enum class Side { here, there };
    const auto make = [&functions](Side side, bool array) {
        if (side == Side::here) {
            return array ? new Aligned[3]() : new Aligned();
        }
        return array ? functions.makeAlignedArray(3) : functions.makeAligned();
    };
    // The array flag must match the one given to make(), as delete and delete[] are not
    // interchangeable.
    const auto release = [&functions](Side side, bool array, Aligned* object) {
        if (side == Side::there) {
            array ? functions.freeAlignedArray(object) : functions.freeAligned(object);
        } else if (array) {
            delete[] object;
        } else {
            delete object;
        }
    };
    struct Case {
        const char* name;
        Side makes;
        Side frees;
        bool array;
    };
    const Case cases[] = {
        {"one made here, freed there", Side::here, Side::there, false},
        {"one made there, freed here", Side::there, Side::here, false},
        {"an array made here, freed there", Side::here, Side::there, true},
        {"an array made there, freed here", Side::there, Side::here, true},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        // Held together, so that each is a block of its own.
        std::vector<Aligned*> made;
        // Eight blocks are checked because a single one could land on the right boundary by
        // chance.
        for (int i = 0; i < 8; ++i) {
            made.push_back(make(each.makes, each.array));
            EXPECT_TRUE(atItsAlignment(made.back())) << made.back();
            // Fills the whole block, three objects for an array and one otherwise; the 3 must
            // match the count in make().
            std::memset(made.back(), 0xA5, sizeof(Aligned) * (each.array ? 3 : 1));
        }
        for (Aligned* object : made) {
            release(each.frees, each.array, object);
        }
    }

    // The library's allocator asks for the alignment too.
    std::vector<Aligned> theirs = functions.makeAlignedVector(5);
    ASSERT_EQ(5u, theirs.size());
    EXPECT_TRUE(atItsAlignment(theirs.data())) << theirs.data();
    // Growing from 5 to 40 elements on this side normally allocates a new block here and frees the
    // one that came from the module.
    theirs.resize(40);
    EXPECT_TRUE(atItsAlignment(theirs.data())) << theirs.data();
    EXPECT_TRUE(functions.takeAlignedVector(std::move(theirs)));
    EXPECT_TRUE(functions.takeAlignedVector(std::vector<Aligned>(40)));
}

TEST(RuntimeTest, TypeidOfATypeTheHostDeclaresIsTheSameOnBothSides) {
    const hostsim::DynamicLibrary probe(probePath);
    const Functions& functions = functionsOf(probe);
    const std::type_info& theirs = functions.typeOfHostDeclared();
    const std::type_info& ours = typeid(HostDeclared);
    // Each module has its own record of the type: they are compared by what they hold.
    EXPECT_NE(&ours, &theirs);
    EXPECT_TRUE(theirs == ours);
    EXPECT_FALSE(theirs != ours);
    // Equal types must hash alike, or lookups keyed by type would miss across the boundary.
    EXPECT_EQ(ours.hash_code(), theirs.hash_code());
    // The Microsoft ABI gives a readable name that begins with the class key, here "struct".
    EXPECT_STREQ("struct runtime_probe::HostDeclared", theirs.name());
    EXPECT_STREQ("struct runtime_probe::HostDeclared", ours.name());

    // Made in the module and deleted here; being declared after the library, it is destroyed
    // before the unload.
    const std::unique_ptr<HostDeclared> made(functions.makeHostDeclared());
    const HostDeclared& theirObject = *made;
    EXPECT_TRUE(typeid(theirObject) == ours);

    const std::type_info& other = functions.typeOfItsOwnType();
    EXPECT_FALSE(other == ours);
    EXPECT_TRUE(other != ours);
    EXPECT_STREQ("struct runtime_probe::ItsOwnType", other.name());
}

TEST(RuntimeTest, AnExceptionThrownInOneModuleIsCaughtByTypeInTheOther) {
    const hostsim::DynamicLibrary probe(probePath);
    const Functions& functions = functionsOf(probe);
    const std::string message = "thrown on the other side of the boundary";

    try {
        functions.throwProbeError(message, 7);
        // Reached only if the call returns normally, which would otherwise let the test pass
        // without checking anything.
        ADD_FAILURE() << "nothing thrown";
    } catch (const ProbeError& error) {
        EXPECT_EQ(7, error.code);
        EXPECT_EQ(message, error.what());
    }

    // The opposite direction: the callback throws from this side, and the module catches it and
    // returns the code and message as text, 8 and "thrown here".
    EXPECT_EQ("8: thrown here",
              functions.catchProbeError([] { throw ProbeError("thrown here", 8); }));
    // The module's handler catches its type only.
    EXPECT_THROW(functions.catchProbeError([] { throw std::out_of_range("not a ProbeError"); }),
                 std::out_of_range);

    // Copied into the pointer over there, rethrown here.
    const std::exception_ptr pointer = functions.probeErrorPointer(message, 9);
    try {
        std::rethrow_exception(pointer);
    } catch (const ProbeError& error) {
        EXPECT_EQ(9, error.code);
        EXPECT_EQ(message, error.what());
    }
}

} // namespace
