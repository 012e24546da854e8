// Settings variables: their text, the readers and writers, change closures and registration.
#include "DecimalCommaLocale.h"
#include "HostVariables.h"
#include "sdk/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

using hostsim::HostError;
using hostsim::World;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Sets variables as text through World or as typed values through a CVarWrapper handle, then
// checks the stored text and what the typed readers make of it. Each test gets its own World with
// varnixTest registered at its default text "0". The later tests cover what happens around a set:
// closures that run during it, closures that call back into the host, repeated registration, and
// handles whose name was unknown when they were fetched.
constexpr float infinity = std::numeric_limits<float>::infinity();

// Same float, where NaN equals NaN and 0 differs from -0.
bool sameFloat(float left, float right) {
    // NaN compares unequal to itself, so == alone would fail the "nan" row. A NaN against a number
    // still gives false.
    if (std::isnan(left) || std::isnan(right)) {
        return std::isnan(left) && std::isnan(right);
    }
    // 0.0f == -0.0f is true, so the sign bit is what tells the "-0" row from the "0" row.
    return left == right && std::signbit(left) == std::signbit(right);
}

class VariablesTest : public ::testing::Test {
protected:
    World world{"/host"};
    // Initialized from world, so it must stay declared after it.
    CVarWrapper variable = registerVariable(world, "varnixTest");
};

struct NumberCase {
    const char* text;
    float number;
    bool flag;
};

// The longest numeric start of the text counts: "-0.25abc" reads -0.25, "1,5" stops at the comma
// and reads 1, "0x10" stops at the x and reads 0. Text that starts with no number reads 0. Too
// large a number becomes infinity with its sign, and 1e-60 falls to 0. The flag is true where the
// number isn't zero, which includes NaN and the infinities.
constexpr NumberCase numberCases[] = {
    {"1.5", 1.5f, true},
    {"0", 0.0f, false},
    {"1", 1.0f, true},
    {"0.0", 0.0f, false},
    {"-0", -0.0f, false},
    {"  2", 2.0f, true},
    {"+3", 3.0f, true},
    {"+-3", 0.0f, false},
    {"-0.25abc", -0.25f, true},
    {".5", 0.5f, true},
    {"1e3", 1000.0f, true},
    {"1,5", 1.0f, true},
    {"0x10", 0.0f, false},
    {"abc", 0.0f, false},
    {"", 0.0f, false},
    {"1e60", infinity, true},
    {"-1e60", -infinity, true},
    {"1e-60", 0.0f, false},
    {"1e999", infinity, true},
    {"-inf", -infinity, true},
    {"nan", std::numeric_limits<float>::quiet_NaN(), true},
};

TEST_F(VariablesTest, TextReadsAsFloatAndBool) {
    for (const auto& [text, number, flag] : numberCases) {
        SCOPED_TRACE(text);
        ASSERT_TRUE(world.setVariable("varnixTest", text));
        EXPECT_PRED2(sameFloat, variable.getFloatValue(), number);
        EXPECT_EQ(variable.getBoolValue(), flag);
        // The text stays as it was set: "  2" keeps its spaces although it reads as 2.
        EXPECT_EQ(variable.getStringValue(), text);
    }
}

struct ColorCase {
    const char* text;
    LinearColor color;
};

TEST_F(VariablesTest, TextReadsAsColor) {
    // Components that are absent read 0 for R, G and B but 1 for A, so "(1)" gives 1, 0, 0, 1. One
    // that is present but isn't a number reads 0, so "(a, b, c, d)" has alpha 0. The brackets may
    // be left out, and a fifth component is ignored.
    const ColorCase cases[] = {
        {"(1, 0.5, 0, 0.25)", {1, 0.5f, 0, 0.25f}},
        {"(0.1,0.2,0.3,0.4)", {0.1f, 0.2f, 0.3f, 0.4f}},
        {"(1, 0.5, 0)", {1, 0.5f, 0, 1}},
        {"  ( 1 , 2 , 3 , 4 )", {1, 2, 3, 4}},
        {"1, 2, 3, 4", {1, 2, 3, 4}},
        {"(1, 2, 3, 4, 5)", {1, 2, 3, 4}},
        {"(1)", {1, 0, 0, 1}},
        {"", {0, 0, 0, 1}},
        {"(a, b, c, d)", {0, 0, 0, 0}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        world.setVariable("varnixTest", text);
        const LinearColor color = variable.getColorValue();
        EXPECT_EQ(color.R, expected.R);
        EXPECT_EQ(color.G, expected.G);
        EXPECT_EQ(color.B, expected.B);
        EXPECT_EQ(color.A, expected.A);
    }
}

TEST_F(VariablesTest, SetValueStoresTheShortestText) {
    // The text has just enough digits to read back as the same float: a third needs eight,
    // 0.33333334, while the smallest denormal, about 1.4e-45, is already the float nearest to
    // 1e-45.
    const struct {
        float value;
        const char* text;
    } floatCases[] = {
        {1.5f, "1.5"},
        {0.1f, "0.1"},
        {100.0f, "100"},
        {1.0f / 3.0f, "0.33333334"},
        {-0.0f, "-0"},
        {1e20f, "1e+20"},
        {16777216.0f, "16777216"},
        {std::numeric_limits<float>::denorm_min(), "1e-45"},
        {-infinity, "-inf"},
    };
    for (const auto& [value, text] : floatCases) {
        SCOPED_TRACE(text);
        variable.setValue(value);
        EXPECT_EQ(variable.getStringValue(), text);
        EXPECT_PRED2(sameFloat, variable.getFloatValue(), value);
    }
    // std::pair deduces const char* for each literal whatever its length, so the pairs share one
    // type and can form a list.
    for (const auto& [value, text] : {std::pair{0, "0"}, std::pair{1, "1"}, std::pair{-7, "-7"},
                                      std::pair{std::numeric_limits<int>::min(), "-2147483648"}}) {
        variable.setValue(value);
        EXPECT_EQ(variable.getStringValue(), text);
    }
    variable.setValue(LinearColor{1, 0.5f, 0.1f, 0});
    EXPECT_EQ(variable.getStringValue(), "(1, 0.5, 0.1, 0)");
    const LinearColor color = variable.getColorValue();
    EXPECT_EQ(color.G, 0.5f);
    EXPECT_EQ(color.B, 0.1f);
    EXPECT_EQ(color.A, 0.0f);
}

// A decimal-comma locale must change neither reading nor writing.
TEST_F(VariablesTest, NumbersIgnoreTheProcessLocale) {
    if (const std::string why = testsupport::withoutDecimalCommaLocale(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // Copied into a string because a later setlocale call may overwrite the text this pointer
    // refers to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, testsupport::decimalCommaLocale), nullptr);
    world.setVariable("varnixTest", "2.75");
    const float read = variable.getFloatValue();
    variable.setValue(0.5f);
    const std::string written = variable.getStringValue();
    variable.setValue(LinearColor{0.25f, 1, 1, 1});
    const LinearColor color = variable.getColorValue();
    // The results are held in locals and the locale is put back before the checks, so these and
    // their messages run under the earlier one.
    std::setlocale(LC_ALL, previous.c_str());

    EXPECT_EQ(read, 2.75f);
    EXPECT_EQ(written, "0.5");
    EXPECT_EQ(color.R, 0.25f);
}

TEST_F(VariablesTest, EverySetRunsEveryChangeClosureWithTheOldText) {
    std::vector<std::string> calls;
    for (const std::string closureName : {"first", "second"}) {
        // closureName is captured by value since the loop's string is gone when the closure runs;
        // calls outlives the sets and can be a reference.
        variable.addOnValueChanged([&calls, closureName](std::string oldText, CVarWrapper changed) {
            calls.push_back(closureName + ": " + oldText + " -> " + changed.getStringValue());
        });
    }
    // Setting an equal value still notifies: the second and third sets report 1 -> 1. Four sets
    // with two closures give eight calls, in the order the closures were added.
    variable.setValue(1);
    variable.setValue(1);
    world.setVariable("varnixTest", "1");
    world.runConsoleLine("varnixTest 2");
    EXPECT_THAT(calls,
                ElementsAre("first: 0 -> 1", "second: 0 -> 1", "first: 1 -> 1", "second: 1 -> 1",
                            "first: 1 -> 1", "second: 1 -> 1", "first: 1 -> 2", "second: 1 -> 2"));
}

// The plugin's closures read and write variables from inside a set; with a lock held they would
// deadlock.
TEST_F(VariablesTest, ChangeClosuresMayUseTheHostAgain) {
    CVarWrapper mirror = registerVariable(world, "varnixMirror");
    variable.addOnValueChanged([this](std::string, CVarWrapper changed) {
        CVarWrapper target = world.cvarManager()->getCvar("varnixMirror");
        target.setValue(changed.getFloatValue() * 2);
        // Adds a variable while the set of varnixTest is still running its closures, so the host
        // must cope with its variables growing at that point.
        registerVariable(world, "varnixLate", "late");
    });
    variable.setValue(1.25f);
    EXPECT_EQ(mirror.getStringValue(), "2.5");
    EXPECT_EQ(world.variableText("varnixLate"), "late");
}

TEST_F(VariablesTest, RegisteringAgainKeepsTheVariable) {
    variable.setValue(4);
    CVarWrapper again = registerVariable(world, "varnixTest", "other default");
    // The second default is ignored, and the value 4 survives. The name is also listed once, in
    // its first place.
    EXPECT_EQ(again.getStringValue(), "4");
    registerVariable(world, "varnixSecond");
    EXPECT_THAT(world.variableNames(), ElementsAre("varnixTest", "varnixSecond"));
}

TEST_F(VariablesTest, HostSideViewOfVariables) {
    EXPECT_EQ(world.variableText("varnixTest"), "0");
    EXPECT_EQ(world.variableText("varnixMissing"), std::nullopt);
    // Setting an unknown name reports false and doesn't create the variable.
    EXPECT_FALSE(world.setVariable("varnixMissing", "1"));
    EXPECT_EQ(world.variableText("varnixMissing"), std::nullopt);
}

TEST_F(VariablesTest, HandlesOfUnknownNamesThrowOnUse) {
    // Fetching an unknown name doesn't throw; the error comes when the handle is used.
    CVarWrapper unknown = world.cvarManager()->getCvar("varnixMissing");
    // Registering the name afterwards does not mend the earlier handle.
    registerVariable(world, "varnixMissing");
    // setValue appears three times to reach its float, int and LinearColor overloads.
    const std::vector<std::pair<const char*, std::function<void()>>> uses = {
        {"getStringValue",
         [&] {
             unknown.getStringValue();
         }},
        {"getFloatValue",
         [&] {
             unknown.getFloatValue();
         }},
        {"getBoolValue",
         [&] {
             unknown.getBoolValue();
         }},
        {"getColorValue",
         [&] {
             unknown.getColorValue();
         }},
        {"setValue",
         [&] {
             unknown.setValue(1.0f);
         }},
        {"setValue",
         [&] {
             unknown.setValue(1);
         }},
        {"setValue",
         [&] {
             unknown.setValue(LinearColor{});
         }},
        {"addOnValueChanged",
         [&] {
             unknown.addOnValueChanged([](std::string, CVarWrapper) {});
         }},
    };
    for (const auto& [operation, use] : uses) {
        SCOPED_TRACE(operation);
        try {
            use();
            ADD_FAILURE() << "no HostError";
        } catch (const HostError& error) {
            EXPECT_THAT(error.what(), HasSubstr(std::string("CVarWrapper::") + operation));
            EXPECT_THAT(error.what(), HasSubstr("\"varnixMissing\" is not a registered"));
        }
    }
    // The variable registered later still has its default, so none of the failed sets reached it.
    EXPECT_EQ(world.variableText("varnixMissing"), "0");
}

} // namespace
