// The game world behind GameWrapper, hooks by name and the Execute queue.
#include "HostVariables.h"
#include "WorldFixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace {

class GameWorldTest : public testsupport::WorldFixture {
protected:
    GameWorldTest() : WorldFixture("/games/host folder") {}
};

using hostsim::CarState;
using hostsim::HostError;
using hostsim::MatchState;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

TEST_F(GameWorldTest, MatchStates) {
    // A running online match is reachable only through GetOnlineGame, an offline or ended one only
    // through GetGameEventAsServer, and without a match both handles are null.
    const struct {
        MatchState match;
        bool online;
        bool onlineGame;
        bool gameEvent;
        unsigned long ended;
    } cases[] = {
        {MatchState::None, false, false, false, 0},
        {MatchState::Offline, false, false, true, 0},
        {MatchState::Online, true, true, false, 0},
        {MatchState::Ended, false, false, true, 1},
    };
    // A new world starts in an offline match, before any state is set.
    EXPECT_EQ(world.match(), MatchState::Offline);
    for (const auto& expected : cases) {
        SCOPED_TRACE(static_cast<int>(expected.match));
        world.setMatch(expected.match);
        EXPECT_EQ(world.match(), expected.match);
        EXPECT_EQ(game->IsInOnlineGame(), expected.online);
        ServerWrapper onlineGame = game->GetOnlineGame();
        EXPECT_EQ(!onlineGame.IsNull(), expected.onlineGame);
        ServerWrapper gameEvent = game->GetGameEventAsServer();
        EXPECT_EQ(!gameEvent.IsNull(), expected.gameEvent);
        // Picks the handle that this row expects to be filled. For MatchState::None it is a null
        // handle, and the check below skips it because asking it for the match end would throw.
        ServerWrapper running = expected.online ? onlineGame : gameEvent;
        if (!running.IsNull()) {
            EXPECT_EQ(running.GetbMatchEnded(), expected.ended);
        }
    }
}

TEST_F(GameWorldTest, CarStates) {
    const struct {
        CarState car;
        bool hasCar;
        bool hasController;
    } cases[] = {
        {CarState::None, false, false},
        {CarState::NoController, true, false},
        {CarState::Present, true, true},
    };
    // The three values have exact binary forms, so they can be compared with == after the trip
    // through the world. The input is set once and has to survive the later changes of car state.
    ControllerInput input;
    input.fold = 1;
    input.vertical = -0.5f;
    input.horizontal = 0.75f;
    world.setInput(input);
    for (const auto& expected : cases) {
        SCOPED_TRACE(static_cast<int>(expected.car));
        world.setCar(expected.car);
        CarWrapper car = game->GetLocalCar();
        EXPECT_EQ(static_cast<bool>(car), expected.hasCar);
        EXPECT_EQ(car.IsNull(), !expected.hasCar);
        // A null car has no controller to ask for, since GetPlayerController would throw, so the
        // first row ends here.
        if (!car) {
            continue;
        }
        PlayerControllerWrapper controller = car.GetPlayerController();
        EXPECT_EQ(static_cast<bool>(controller), expected.hasController);
        // In the NoController row the car is real but its controller handle is null, and reading
        // input from it would throw.
        if (controller) {
            const ControllerInput read = controller.GetVehicleInput();
            EXPECT_EQ(read.fold, 1.0f);
            EXPECT_EQ(read.vertical, -0.5f);
            EXPECT_EQ(read.horizontal, 0.75f);
        }
    }
}

TEST_F(GameWorldTest, UsingAHandleToNoObjectThrows) {
    world.setMatch(MatchState::None);
    // Fetching a handle to nothing is allowed, and only using it throws. The server handle comes
    // back null here, and GetbMatchEnded is the call that fails.
    EXPECT_THROW(game->GetGameEventAsServer().GetbMatchEnded(), HostError);
    world.setCar(CarState::NoController);
    // The car exists, so GetPlayerController returns a null handle and the throw comes from
    // GetVehicleInput. Without a car, two lines below, GetPlayerController itself throws.
    EXPECT_THROW(game->GetLocalCar().GetPlayerController().GetVehicleInput(), HostError);
    world.setCar(CarState::None);
    EXPECT_THROW(game->GetLocalCar().GetPlayerController(), HostError);
    EXPECT_THROW(ServerWrapper(0).GetbMatchEnded(), HostError);
    // The conversion to bool and IsNull are how a caller tests a handle, so they answer for a null
    // one instead of throwing.
    EXPECT_FALSE(ActorWrapper(0));
    EXPECT_TRUE(ActorWrapper(0).IsNull());
}

TEST_F(GameWorldTest, GamepadSettingsAndHostFolder) {
    // The threshold a new world starts with. Changing it changes what plugins read before any test
    // sets its own.
    EXPECT_EQ(game->GetSettings().GetGamepadSettings().dodgeInputThreshold, 0.5f);
    GamepadSettings settings;
    settings.dodgeInputThreshold = 0.7f;
    world.setGamepadSettings(settings);
    // 0.7 has no exact float form, but the same float comes back unchanged, so exact comparison
    // holds.
    EXPECT_EQ(game->GetSettings().GetGamepadSettings().dodgeInputThreshold, 0.7f);
    EXPECT_EQ(game->GetBakkesModPath(), std::filesystem::path("/games/host folder"));
    EXPECT_EQ(world.hostFolder(), std::filesystem::path("/games/host folder"));
}

TEST_F(GameWorldTest, EventsReachTheClosuresHookedToTheirName) {
    std::vector<std::string> calls;
    for (const std::string tag : {"first", "second"}) {
        // A second hook on a name joins the first rather than replacing it. The tag is captured by
        // value because the loop's string ends with each pass.
        game->HookEvent("Function A", [&calls, tag](std::string eventName) {
            calls.push_back(tag + " " + eventName);
        });
    }
    game->HookEvent("Function B", [&calls](std::string eventName) { calls.push_back(eventName); });
    EXPECT_EQ(world.hookCount("Function A"), 2u);
    EXPECT_EQ(world.hookCount("Function C"), 0u);

    world.deliverEvent("Function A");
    // An event that nobody hooked is ignored without an error.
    world.deliverEvent("Function C");
    world.deliverEvent("Function B");
    // Closures of one name run in the order they were hooked, and each receives the name of the
    // event.
    EXPECT_THAT(calls, ElementsAre("first Function A", "second Function A", "Function B"));
}

TEST_F(GameWorldTest, ExecuteQueuesUntilTheQueueRuns) {
    std::vector<std::string> calls;
    game->Execute([&](GameWrapper* passed) {
        calls.push_back(passed == game.get() ? "first" : "first, wrong GameWrapper");
        // Queued while the queue is running, so it waits for the next run. A run takes only the
        // closures that were there when it started, so a closure that queues itself again cannot
        // keep the run going forever.
        game->Execute([&](GameWrapper*) { calls.push_back("queued by first"); });
    });
    game->Execute([&](GameWrapper*) { calls.push_back("second"); });
    EXPECT_THAT(calls, IsEmpty());
    EXPECT_EQ(world.queuedClosures(), 2u);

    world.runExecuteQueue();
    EXPECT_THAT(calls, ElementsAre("first", "second"));
    EXPECT_EQ(world.queuedClosures(), 1u);
    world.runExecuteQueue();
    EXPECT_THAT(calls, ElementsAre("first", "second", "queued by first"));
    EXPECT_EQ(world.queuedClosures(), 0u);
}

TEST_F(GameWorldTest, ClosuresAfterOneThatThrowsStayQueued) {
    std::vector<std::string> calls;
    game->Execute([](GameWrapper*) { throw std::runtime_error("closure failed"); });
    game->Execute([&](GameWrapper*) { calls.push_back("after"); });
    // The exception passes through to the caller. The closure that threw has already left the
    // queue, so the second run below goes on to "after" and does not throw again.
    EXPECT_THROW(world.runExecuteQueue(), std::runtime_error);
    EXPECT_THAT(calls, IsEmpty());
    world.runExecuteQueue();
    EXPECT_THAT(calls, ElementsAre("after"));
}

TEST_F(GameWorldTest, DropClosuresForgetsEveryClosure) {
    int calls = 0;
    // The three closures cover the three places where the world keeps plugin code: on a variable,
    // on an event name and in the queue.
    CVarWrapper variable = registerVariable(world, "varnixTest");
    variable.addOnValueChanged([&](std::string, CVarWrapper) { ++calls; });
    game->HookEvent("Function A", [&](std::string) { ++calls; });
    game->Execute([&](GameWrapper*) { ++calls; });

    world.dropClosures();
    // The variable itself survives the drop: its text goes from the default "0" to "1", but no
    // closure hears of it.
    variable.setValue(1);
    world.deliverEvent("Function A");
    world.runExecuteQueue();
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(world.hookCount("Function A"), 0u);
    EXPECT_EQ(world.queuedClosures(), 0u);
    EXPECT_EQ(world.variableText("varnixTest"), "1");
}

} // namespace
