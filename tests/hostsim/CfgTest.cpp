// loadCfg: the whole file first, the line-by-line test double, and files that can't be read.
#include "HostVariables.h"
#include "TestFiles.h"
#include "sdk/World.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

using hostsim::CfgReading;
using hostsim::World;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Binary mode keeps each "\r\n" as the test wrote it on every platform. The temporary stream
// closes at the end of the statement, so the content is in the file before loadCfg opens it. An
// existing file is replaced.
void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

class CfgTest : public ::testing::TestWithParam<CfgReading> {
protected:
    CfgTest() {
        world.setCfgReading(GetParam());
        world.setErrorSink([this](std::string_view message) { errors.emplace_back(message); });
        // All three closures add to one counter, so sets totals the changes across the variables.
        for (const char* name : {"a", "b", "c"}) {
            registerVariable(world, name).addOnValueChanged([this](std::string, CVarWrapper) {
                ++sets;
            });
        }
    }

    std::vector<std::string> values() const {
        return {*world.variableText("a"), *world.variableText("b"), *world.variableText("c")};
    }

    // Members are initialised in this order: cfg and world both need the folder's path.
    // Destruction runs in reverse, so the folder is removed only after the world is gone.
    ScratchFolder folder;
    std::filesystem::path cfg = folder.path() / "test.cfg";
    World world{folder.path()};
    std::vector<std::string> errors;
    int sets = 0;
};

TEST_P(CfgTest, RunsEachLineAsAConsoleLine) {
    // The quotes keep "1 1" together as one value, the blank line does nothing, and the unknown
    // command is reported without stopping the lines after it. The semicolon splits a line into
    // two commands, and the last line runs without a line ending. c is set to 3 and then to 4,
    // which makes four sets: a, b, c, c.
    writeFile(cfg, "a \"1 1\"\r\n\r\nunknown 5\nb 2; c 3\r\nc 4");
    world.cvarManager()->loadCfg(cfg.string());
    EXPECT_THAT(values(), ElementsAre("1 1", "2", "4"));
    EXPECT_EQ(sets, 4);
    EXPECT_THAT(errors, ElementsAre("unknown command \"unknown 5\""));
}

TEST_P(CfgTest, AFileThatCannotBeOpenedIsReportedAndNothingRuns) {
    const std::filesystem::path missing = folder.path() / "missing.cfg";
    world.cvarManager()->loadCfg(missing.string());
    EXPECT_THAT(errors, ElementsAre("loadCfg: cannot open \"" + missing.string() + "\""));
    EXPECT_EQ(sets, 0);
}

TEST_P(CfgTest, AnEmptyFileRunsNothing) {
    writeFile(cfg, "");
    world.cvarManager()->loadCfg(cfg.string());
    EXPECT_EQ(sets, 0);
    EXPECT_THAT(errors, IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(BothReadings, CfgTest,
                         ::testing::Values(CfgReading::WholeFileFirst, CfgReading::LineByLine),
                         [](const ::testing::TestParamInfo<CfgReading>& reading) {
                             // Test names may hold only letters, digits and underscores, and must
                             // differ between the readings.
                             return reading.param == CfgReading::WholeFileFirst ? "WholeFileFirst"
                                                                                : "LineByLine";
                         });

// A closure that rewrites the file on each set, as the plugin's does: reading the whole file
// first applies every line, reading line by line sees the rewritten file.
TEST(CfgRewriteTest, OnlyTheWholeFileReadingSurvivesRewrites) {
    // Line by line, "a 1" makes the closure rewrite the file while b and c still hold 0, so the
    // lines read next are "b 0" and "c 0".
    for (const auto& [reading, expected] :
         {std::pair{CfgReading::WholeFileFirst, std::vector<std::string>{"1", "2", "3"}},
          std::pair{CfgReading::LineByLine, std::vector<std::string>{"1", "0", "0"}}}) {
        ScratchFolder folder;
        const std::filesystem::path cfg = folder.path() / "test.cfg";
        World world(folder.path());
        world.setCfgReading(reading);
        const auto rewrite = [&world, cfg](std::string, CVarWrapper) {
            writeFile(cfg, "a " + *world.variableText("a") + "\nb " + *world.variableText("b") +
                               "\nc " + *world.variableText("c") + "\n");
        };
        // The closure reads all three variables, so all are registered before the file is loaded.
        for (const char* name : {"a", "b", "c"}) {
            registerVariable(world, name).addOnValueChanged(rewrite);
        }
        writeFile(cfg, "a 1\nb 2\nc 3\n");
        world.cvarManager()->loadCfg(cfg.string());
        EXPECT_EQ(*world.variableText("a"), expected[0]);
        EXPECT_EQ(*world.variableText("b"), expected[1]);
        EXPECT_EQ(*world.variableText("c"), expected[2]);
    }
}

} // namespace
