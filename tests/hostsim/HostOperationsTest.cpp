// What every host operation shares: the trace, armed faults, the count of live handles and
// safety under several threads.
#include "HostVariables.h"
#include "WorldFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using hostsim::CarState;
using hostsim::HostError;
using hostsim::HostFault;
using hostsim::World;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

class HostOperationsTest : public testsupport::WorldFixture {
protected:
    HostOperationsTest() : WorldFixture("/host") {
        // Reports are discarded, because these tests judge by traces, exceptions and counts.
        world.setErrorSink([](std::string_view) {});
    }

    // Kept out of the constructor, so that each test decides which of its setup calls stay out of
    // the trace. The views are copied into strings, because the callback has no promise that their
    // text lasts. The bar is written even when there are no arguments.
    void startTrace() {
        world.setTrace([this](std::string_view operation, std::string_view args) {
            trace.push_back(std::string(operation) + "|" + std::string(args));
        });
    }

    // The world belongs to the base class and is therefore ready before this member is
    // initialized.
    std::shared_ptr<CVarManagerWrapper> manager = world.cvarManager();
    std::vector<std::string> trace;
};

TEST_F(HostOperationsTest, EveryOperationIsTracedWithItsArguments) {
    // Started before the registration, which must be the first entry.
    startTrace();
    CVarWrapper scale = registerVariable(world, "varnixScale", "1");
    scale.addOnValueChanged([](std::string, CVarWrapper) {});
    // The three sets use a float, an int and a colour, and each has its own form in the trace:
    // "1.5", "2" and "(1, 0.5, 0, 1)".
    scale.setValue(1.5f);
    scale.setValue(2);
    scale.setValue(LinearColor{1, 0.5f, 0, 1});
    scale.getStringValue();
    scale.getFloatValue();
    scale.getBoolValue();
    scale.getColorValue();
    manager->getCvar("varnixScale");
    // Only the call itself is traced, with the command and the flag as its arguments. What the
    // command does inside the host adds no entry.
    manager->executeCommand("openmenu varnix;", true);
    // A file that is not there is still traced and does not throw.
    manager->loadCfg("/missing/varnix.cfg");
    game->HookEvent("Function TAGame.PlayerInput_TA.PlayerInput", [](std::string) {});
    game->Execute([](GameWrapper*) {});
    game->GetBakkesModPath();
    game->GetSettings().GetGamepadSettings();
    // The car is kept in a variable so that the two null tests below add one entry each, without
    // another GetLocalCar between them.
    CarWrapper car = game->GetLocalCar();
    static_cast<void>(static_cast<bool>(car));
    car.IsNull();
    car.GetPlayerController().GetVehicleInput();
    game->IsInOnlineGame();
    game->GetOnlineGame();
    game->GetGameEventAsServer().GetbMatchEnded();

    // The whole list is compared in order, so an operation that is traced twice, or that calls
    // another traced one internally, fails here.
    EXPECT_THAT(trace, ElementsAreArray({
                           "CVarManagerWrapper::registerCvar|varnixScale 1",
                           "CVarWrapper::addOnValueChanged|varnixScale",
                           "CVarWrapper::setValue|varnixScale 1.5",
                           "CVarWrapper::setValue|varnixScale 2",
                           "CVarWrapper::setValue|varnixScale (1, 0.5, 0, 1)",
                           "CVarWrapper::getStringValue|varnixScale",
                           "CVarWrapper::getFloatValue|varnixScale",
                           "CVarWrapper::getBoolValue|varnixScale",
                           "CVarWrapper::getColorValue|varnixScale",
                           "CVarManagerWrapper::getCvar|varnixScale",
                           "CVarManagerWrapper::executeCommand|openmenu varnix; true",
                           "CVarManagerWrapper::loadCfg|/missing/varnix.cfg",
                           "GameWrapper::HookEvent|Function TAGame.PlayerInput_TA.PlayerInput",
                           "GameWrapper::Execute|",
                           "GameWrapper::GetBakkesModPath|",
                           "GameWrapper::GetSettings|",
                           "SettingsWrapper::GetGamepadSettings|",
                           "GameWrapper::GetLocalCar|",
                           "ActorWrapper::operator bool|",
                           "ActorWrapper::IsNull|",
                           "VehicleWrapper::GetPlayerController|",
                           "PlayerControllerWrapper::GetVehicleInput|",
                           "GameWrapper::IsInOnlineGame|",
                           "GameWrapper::GetOnlineGame|",
                           "GameWrapper::GetGameEventAsServer|",
                           "ServerWrapper::GetbMatchEnded|",
                       }));
}

TEST_F(HostOperationsTest, TheHostSideIsNotTracedNorAfterTheTraceEnds) {
    // Registered before the trace starts, since registering is itself a traced operation.
    CVarWrapper scale = registerVariable(world, "varnixScale", "1");
    startTrace();
    world.setVariable("varnixScale", "2");
    // The same kind of command sent through the manager's executeCommand would be traced. Typed on
    // the host's side it is not, even though it sets the same variable.
    world.runConsoleLine("varnixScale 3");
    world.deliverEvent("Function A");
    world.runExecuteQueue();
    world.setTrace(nullptr);
    // A traced operation in itself, so an empty trace shows that passing null ended the tracing.
    scale.getFloatValue();
    EXPECT_THAT(trace, IsEmpty());
}

TEST_F(HostOperationsTest, FailNextThrowsOnceBeforeTheWork) {
    // Counts the runs of the change closure, which is how a set shows besides the variable's text.
    int changes = 0;
    CVarWrapper scale = registerVariable(world, "varnixScale", "1");
    scale.addOnValueChanged([&](std::string, CVarWrapper) { ++changes; });
    // Each row names an operation, a call that reaches it, and a reading of what the call changes.
    // The reading is null where nothing visible changes. Rows share one world, so readings are
    // compared with the value just before the call and not with fixed numbers.
    const struct {
        const char* operation;
        std::function<void()> call;
        std::function<std::string()> effect; // what the call changes, if it is visible
    } cases[] = {
        {"CVarManagerWrapper::registerCvar", [&] { registerVariable(world, "varnixNew", "1"); },
         [&] {
             return std::to_string(world.variableNames().size());
         }},
        {"CVarManagerWrapper::getCvar", [&] { manager->getCvar("varnixScale"); }, nullptr},
        {"CVarManagerWrapper::executeCommand",
         [&] { manager->executeCommand("varnixScale 7", true); },
         [&] {
             return std::to_string(changes);
         }},
        {"CVarManagerWrapper::loadCfg", [&] { manager->loadCfg("/missing"); }, nullptr},
        {"CVarWrapper::setValue", [&] { scale.setValue(5); },
         [&] {
             return *world.variableText("varnixScale") + std::to_string(changes);
         }},
        {"CVarWrapper::getStringValue", [&] { scale.getStringValue(); }, nullptr},
        {"CVarWrapper::getFloatValue", [&] { scale.getFloatValue(); }, nullptr},
        {"CVarWrapper::getBoolValue", [&] { scale.getBoolValue(); }, nullptr},
        {"CVarWrapper::getColorValue", [&] { scale.getColorValue(); }, nullptr},
        {"CVarWrapper::addOnValueChanged",
         [&] { scale.addOnValueChanged([](std::string, CVarWrapper) {}); }, nullptr},
        {"GameWrapper::Execute", [&] { game->Execute([](GameWrapper*) {}); },
         [&] {
             return std::to_string(world.queuedClosures());
         }},
        {"GameWrapper::HookEvent", [&] { game->HookEvent("Function A", [](std::string) {}); },
         [&] {
             return std::to_string(world.hookCount("Function A"));
         }},
        {"GameWrapper::GetBakkesModPath", [&] { game->GetBakkesModPath(); }, nullptr},
        {"GameWrapper::GetSettings", [&] { game->GetSettings(); }, nullptr},
        {"SettingsWrapper::GetGamepadSettings", [&] { game->GetSettings().GetGamepadSettings(); },
         nullptr},
        {"GameWrapper::GetLocalCar", [&] { game->GetLocalCar(); }, nullptr},
        {"ActorWrapper::operator bool", [&] { static_cast<void>(!game->GetLocalCar()); }, nullptr},
        {"ActorWrapper::IsNull", [&] { game->GetLocalCar().IsNull(); }, nullptr},
        {"VehicleWrapper::GetPlayerController", [&] { game->GetLocalCar().GetPlayerController(); },
         nullptr},
        {"PlayerControllerWrapper::GetVehicleInput",
         [&] { game->GetLocalCar().GetPlayerController().GetVehicleInput(); }, nullptr},
        {"GameWrapper::IsInOnlineGame", [&] { game->IsInOnlineGame(); }, nullptr},
        {"GameWrapper::GetOnlineGame", [&] { game->GetOnlineGame(); }, nullptr},
        {"GameWrapper::GetGameEventAsServer", [&] { game->GetGameEventAsServer(); }, nullptr},
        {"ServerWrapper::GetbMatchEnded", [&] { game->GetGameEventAsServer().GetbMatchEnded(); },
         nullptr},
    };
    // Taken after scale was created, so its handle is part of the baseline and one number serves
    // all rows.
    const long handlesBefore = World::liveHandles();
    for (const auto& [operation, call, effect] : cases) {
        SCOPED_TRACE(operation);
        const std::string before = effect ? effect() : "";
        // Arms the named operation only. In a chain such as
        // GetLocalCar().GetPlayerController().GetVehicleInput(), the earlier calls still succeed.
        world.failNext(operation);
        EXPECT_THROW(call(), HostFault);
        // Handles made by the earlier calls of a chain must be released while the exception
        // unwinds.
        EXPECT_EQ(World::liveHandles(), handlesBefore);
        if (effect) {
            // An unchanged reading shows that the fault came before the work and not halfway
            // through it.
            EXPECT_EQ(effect(), before);
        }
        // The fault is used up by the first call, so the same call now succeeds and its effect
        // appears.
        EXPECT_NO_THROW(call());
        if (effect) {
            EXPECT_NE(effect(), before);
        }
    }
}

TEST_F(HostOperationsTest, LiveHandlesCountsEveryCopyUntilItIsReleased) {
    // The count is shared by all worlds of the process, so the test compares with a starting value
    // and does not assume zero.
    const long before = World::liveHandles();
    {
        CarWrapper car = game->GetLocalCar();
        PlayerControllerWrapper controller = car.GetPlayerController();
        ActorWrapper copy = car;
        // Assignment gives an existing handle a new target and creates none, so the count stays
        // the same. Only the ActorWrapper part of the controller is copied.
        copy = controller;
        SettingsWrapper settings = game->GetSettings();
        SettingsWrapper settingsCopy(settings);
        settingsCopy = settings;
        CVarWrapper variable = registerVariable(world, "varnixScale", "1");
        CVarWrapper variableCopy = variable;
        variableCopy = variable;
        // Seven objects are alive: car, controller, copy, settings, settingsCopy, variable and
        // variableCopy. The three assignments add nothing.
        EXPECT_EQ(World::liveHandles(), before + 7);
    }
    EXPECT_EQ(World::liveHandles(), before);

    // The handle a change closure receives, and handles on paths that throw.
    registerVariable(world, "varnixScale", "1").addOnValueChanged([](std::string, CVarWrapper) {});
    // Runs the closure, whose by-value handle must be released when it returns.
    world.setVariable("varnixScale", "2");
    world.setCar(CarState::None);
    // The null car handle is a temporary, and it must be released although the call on it throws.
    EXPECT_THROW(game->GetLocalCar().GetPlayerController(), HostError);
    EXPECT_THROW(manager->getCvar("varnixMissing").getFloatValue(), HostError);
    EXPECT_EQ(World::liveHandles(), before);
}

// Plugin closures run on the host's threads; a sanitizer build shows races the counts can't.
TEST_F(HostOperationsTest, OperationsFromSeveralThreadsAtOnce) {
    constexpr int threadCount = 4;
    constexpr int rounds = 300;
    // Atomic, because the closures run on whichever thread sets the variable or delivers the
    // event.
    std::atomic<int> changes{0};
    std::atomic<int> events{0};
    registerVariable(world, "varnixShared", "1")
        .addOnValueChanged([&](std::string, CVarWrapper changed) {
            changed.getStringValue();
            // The closure calls back into the host in the middle of a set. A host that held a
            // non-recursive lock while running closures would hang here, and likewise in the event
            // closure below.
            manager->getCvar("varnixShared").getFloatValue();
            ++changes;
        });
    game->HookEvent("Function A", [&](std::string) {
        game->GetLocalCar().GetPlayerController().GetVehicleInput();
        ++events;
    });
    std::vector<std::thread> threads;
    for (int thread = 0; thread < threadCount; ++thread) {
        // The thread number is captured by value because the loop goes on changing it. The rest is
        // captured by reference, which needs the joins below to come before these locals end.
        threads.emplace_back([&, thread] {
            for (int round = 0; round < rounds; ++round) {
                // All threads set the same variable. Two of them can set the same number one after
                // the other, so the expected count holds only if a set that repeats the current
                // text still runs the closure.
                manager->getCvar("varnixShared").setValue(round);
                world.deliverEvent("Function A");
                // Each thread uses ten names of its own and registers each of them thirty times:
                // thread 2 in round 17 registers "varnix2_7". Repeats must not add a second
                // variable.
                registerVariable(
                    world, "varnix" + std::to_string(thread) + "_" + std::to_string(round % 10),
                    "1");
                game->Execute([](GameWrapper*) {});
                // Any thread may run a closure that another one queued. Each thread runs the queue
                // after its own Execute, so nothing is left at the end.
                world.runExecuteQueue();
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    // 4 threads times 300 rounds make 1200 changes, and a lost update or a skipped closure shows
    // as a smaller number.
    EXPECT_EQ(changes, threadCount * rounds);
    EXPECT_EQ(events, threadCount * rounds);
    // The shared variable plus ten names for each of the four threads, 41 in all.
    EXPECT_EQ(world.variableNames().size(), 1u + threadCount * 10u);
    EXPECT_EQ(world.queuedClosures(), 0u);
}

} // namespace
