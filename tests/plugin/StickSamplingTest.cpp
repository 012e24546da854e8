/*
 * Checks how the plugin turns stick input into its stickX, stickY and deadzoneShrink fields, both
 * through events delivered to a simulated host and by calling foldSample directly. The fixture
 * loads the plugin with a known threshold; each test then changes the input, the car, the
 * threshold or a failing host call, and reads the fields back. Those fields persist between
 * samples, so several tests sample once to leave known values and then look for change or the lack
 * of it. The last two tests load no plugin and compare its fold and its overlay box size with the
 * host's own versions.
 */
#include "input/StickSampling.h"
#include "FloatChecks.h"
#include "PluginFixture.h"
#include "app/GameRules.h"
#include "ui/OverlayLayout.h"

#include <bit>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

namespace Varnix::testing {
namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();

struct FoldCase {
    float h, r;
    float stickX;
    bool shrinks; // deadzoneShrink takes the threshold
};

// With h at zero of either sign, r passes through unclamped, so 1.5 stays 1.5. With h nonzero, r
// counts only at full deflection: 0.3 with 0.99 stays 0.3, while 0.3 with 1 sums to 1.3 and is
// clamped to 1, and 0.3 with -1 gives -0.7. Only that summing case shrinks. An h of 1.2 that is
// not summed is not clamped, and a NaN r counts as not full.
const FoldCase foldCases[] = {
    {0, 0.4f, 0.4f, false},   {0, 1, 1, false},           {-0.0f, -0.7f, -0.7f, false},
    {0, 1.5f, 1.5f, false},   {0.3f, 0.99f, 0.3f, false}, {0.3f, 1, 1, true},
    {0.3f, -1, -0.7f, true},  {-0.5f, -1, -1, true},      {1.2f, 0, 1.2f, false},
    {0.5f, nan, 0.5f, false}, {nan, 1, nan, true},
};

// The settings and the car must be in the world before load(), because the plugin reads the
// threshold while loading.
class SamplingTest : public PluginTest {
protected:
    static constexpr float threshold = 0.5f;

    SamplingTest() {
        world.setGamepadSettings(thresholdRecord(threshold));
        world.setCar(hostsim::CarState::Present);
        load();
    }

    static GamepadSettings thresholdRecord(float value) {
        GamepadSettings settings;
        settings.dodgeInputThreshold = value;
        return settings;
    }

    // The event is what makes the plugin read the new record; it takes no sample, so
    // deadzoneShrink stays as it was.
    void changeThreshold(float value) {
        world.setGamepadSettings(thresholdRecord(value));
        world.deliverEvent(dodgeThresholdEvent);
    }
};

TEST_F(SamplingTest, EachSampleFollowsTheFoldRules) {
    for (const FoldCase& c : foldCases) {
        SCOPED_TRACE(::testing::Message() << "h=" << c.h << " r=" << c.r);
        sample(c.h, 0.25f, c.r);
        // The NaN row rules out a plain EXPECT_EQ here, since NaN is unequal to itself.
        testsupport::expectIdentical(c.stickX, plugin->stickX.get(), "stickX");
        testsupport::expectIdentical(0.25f, plugin->stickY.get(), "stickY");
        testsupport::expectIdentical(c.shrinks ? threshold : 0.0f, plugin->deadzoneShrink.get(),
                                     "deadzoneShrink");

        const StickSample direct = foldSample(c.h, 0.25f, c.r, threshold);
        testsupport::expectIdentical(c.stickX, direct.stickX, "foldSample stickX");
    }
}

TEST_F(SamplingTest, TheThresholdIsReadAtLoadAndFieldsStartAtZero) {
    EXPECT_EQ(threshold, plugin->dodgeThreshold.get());
    EXPECT_EQ(0, plugin->stickX.get());
    EXPECT_EQ(0, plugin->stickY.get());
    EXPECT_EQ(0, plugin->deadzoneShrink.get());
}

TEST_F(SamplingTest, NoCarOrNoControllerChangesNothing) {
    // Leaves 1, 0.25 and 0.5 in the fields. The later input would give -0.9, -0.9 and 0 if it were
    // sampled, so a change in any field would show.
    sample(0.3f, 0.25f, 1);
    for (const hostsim::CarState state :
         {hostsim::CarState::None, hostsim::CarState::NoController}) {
        world.setCar(state);
        sample(-0.9f, -0.9f, 0);
        EXPECT_EQ(1, plugin->stickX.get());
        EXPECT_EQ(0.25f, plugin->stickY.get());
        EXPECT_EQ(threshold, plugin->deadzoneShrink.get());
    }
}

TEST_F(SamplingTest, ThresholdBitsAreCopiedAsTheyAre) {
    const float payloadNan = std::bit_cast<float>(std::uint32_t{0x7fc12345});
    for (const float value : {-0.75f, payloadNan, std::numeric_limits<float>::infinity(), -0.0f}) {
        changeThreshold(value);
        // Compared as integers because float equality would fail on the NaN and would accept 0.0
        // for -0.0.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(value),
                  std::bit_cast<std::uint32_t>(plugin->dodgeThreshold.get()));
    }
}

TEST_F(SamplingTest, AFoldingSampleIsUndoneByTheNextPlainOne) {
    sample(0.3f, 0.25f, 1);
    EXPECT_EQ(threshold, plugin->deadzoneShrink.get());
    // Half deflection is not full, so h alone counts: stickX returns to 0.3 and the shrink to 0.
    sample(0.3f, 0.25f, 0.5f);
    EXPECT_EQ(0, plugin->deadzoneShrink.get());
    EXPECT_EQ(0.3f, plugin->stickX.get());
}

TEST_F(SamplingTest, AThresholdChangeAfterAFoldKeepsTheOldShrinkUntilTheNextSample) {
    sample(0.3f, 0.25f, 1);
    changeThreshold(0.7f);
    EXPECT_EQ(0.7f, plugin->dodgeThreshold.get());
    EXPECT_EQ(threshold, plugin->deadzoneShrink.get());
    sample(0.3f, 0.25f, 1);
    EXPECT_EQ(0.7f, plugin->deadzoneShrink.get());
}

TEST_F(SamplingTest, AThrowingHostCallLeavesFieldsAndReleasesHandles) {
    sample(0.3f, 0.25f, 1);
    // Counted after a complete sample, so a handle still held when a call throws would raise the
    // number.
    const long handlesBefore = hostsim::World::liveHandles();
    for (const char* operation : {"GameWrapper::GetLocalCar", "VehicleWrapper::GetPlayerController",
                                  "PlayerControllerWrapper::GetVehicleInput"}) {
        SCOPED_TRACE(operation);
        world.failNext(operation);
        ControllerInput input;
        input.horizontal = -0.9f;
        input.vertical = -0.9f;
        world.setInput(input);
        // The input is set outside the check, so only the event's delivery can satisfy it.
        EXPECT_THROW(world.deliverEvent(playerInputEvent), hostsim::HostFault);
        EXPECT_EQ(1, plugin->stickX.get());
        EXPECT_EQ(0.25f, plugin->stickY.get());
        EXPECT_EQ(threshold, plugin->deadzoneShrink.get());
        EXPECT_EQ(handlesBefore, hostsim::World::liveHandles());
    }
    world.failNext("SettingsWrapper::GetGamepadSettings");
    // The world already holds 0.9 when the plugin's read throws, yet the plugin keeps 0.5.
    EXPECT_THROW(changeThreshold(0.9f), hostsim::HostFault);
    EXPECT_EQ(threshold, plugin->dodgeThreshold.get());
    EXPECT_EQ(handlesBefore, hostsim::World::liveHandles());
}

TEST_F(SamplingTest, HandlesAreReleasedOnEveryPath) {
    const long handlesBefore = hostsim::World::liveHandles();
    for (const hostsim::CarState state :
         {hostsim::CarState::None, hostsim::CarState::NoController, hostsim::CarState::Present}) {
        world.setCar(state);
        sample(0.1f, 0.1f, 0);
        changeThreshold(0.5f);
        // Checked after each state, so paths that stop early for want of a car or controller must
        // also give back what they took.
        EXPECT_EQ(handlesBefore, hostsim::World::liveHandles());
    }
}

// The host states the game's fold apart from the plugin, for its Game window to show what the
// overlay should draw: the two agree on every sample of the table and on a grid around its edges.
TEST(FoldAgreementTest, TheHostsStatementOfTheFoldIsThePlugins) {
    std::vector<std::pair<float, float>> samples;
    for (const FoldCase& c : foldCases) {
        samples.emplace_back(c.h, c.r);
    }
    for (const float h : {-1.5f, -1.0f, -0.5f, -0.0f, 0.0f, 0.25f, 1.0f, 2.0f, nan}) {
        // The values 0.999 and 1 lie on either side of full deflection: with h at 0.25 the first
        // leaves stickX at 0.25, the second sums to 1.25 and clamps to 1.
        for (const float r : {-2.0f, -1.0f, -0.999f, 0.0f, 0.999f, 1.0f, 3.0f, nan}) {
            samples.emplace_back(h, r);
        }
    }
    constexpr float threshold = 0.35f;
    for (const auto& [h, r] : samples) {
        SCOPED_TRACE(::testing::Message() << "h=" << h << " r=" << r);
        const StickSample plugin = foldSample(h, -0.6f, r, threshold);
        const hostsim::FoldedStick host = hostsim::gameFold(h, -0.6f, r, threshold);
        testsupport::expectIdentical(plugin.stickX, host.x, "x");
        testsupport::expectIdentical(plugin.stickY, host.y, "y");
        testsupport::expectIdentical(plugin.deadzoneShrink, host.deadzoneShrink, "shrink");
    }
}

TEST(OverlayBoxAgreementTest, TheHostsStatementOfTheStickBoxIsThePlugins) {
    for (const float scale : {0.25f, 1.0f, 2.5f, 10.0f}) {
        for (const float height : {0.0f, 540.0f, 1080.0f, 2160.0f}) {
            // EXPECT_FLOAT_EQ allows four units in the last place, so the two calculations may
            // round differently. The host's function takes no counterpart of the two 100s.
            EXPECT_FLOAT_EQ(overlaySizes(scale, height, 100, 100).boxHalfSize,
                            hostsim::overlayBoxHalfSize(scale, height))
                << "scale " << scale << ", display height " << height;
        }
    }
}

} // namespace
} // namespace Varnix::testing
