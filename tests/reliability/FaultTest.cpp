// Each step of a save failing in turn, by real means: the previous file stays whole, the plugin
// reports nothing, and the next change saves.
#include "Lines.h"
#include "PluginFixture.h"

#include <functional>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

class FaultTest : public PluginTest {
protected:
    std::filesystem::path temporary() const { return hostFolder.path() / "cfg" / "varnix.cfg.tmp"; }
};

struct Fault {
    const char* step;
    std::string value; // what the failing change sets varnixWinYPos to
    std::function<void(const std::filesystem::path& temporary)> arrange;
    bool inChild; // a file-size limit, in a child process of its own
};

TEST_F(FaultTest, EachStepFailingKeepsThePreviousFileAndTheNextChangeSaves) {
    const std::string longValue(64 * 1024, '9');
    const Fault faults[] = {
        {"open: a folder where the temporary file goes", "5",
         [](const std::filesystem::path& path) { std::filesystem::create_directory(path); }, false},
        {"write: more than a buffer to a full device", longValue,
         [](const std::filesystem::path& path) {
             std::filesystem::create_symlink("/dev/full", path);
         },
         false},
        {"flush: a few bytes to a full device", "6",
         [](const std::filesystem::path& path) {
             std::filesystem::create_symlink("/dev/full", path);
         },
         false},
        {"flush and close: past the process's file-size limit", "7",
         [](const std::filesystem::path&) {}, true},
    };
    load();
    std::vector<std::string> reported;
    world.setErrorSink([&reported](std::string_view message) { reported.emplace_back(message); });
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.step);
        world.setVariable("varnixWinXPos", "3");
        const std::string previous = readFile(hostFolder.cfgFile()).value_or("");
        ASSERT_TRUE(isWholeConfiguration(previous));
        fault.arrange(temporary());
        if (fault.inChild) {
            EXPECT_TRUE(inChildWithFileSizeLimit(64, [&] {
                world.setVariable("varnixWinYPos", fault.value);
                return readFile(hostFolder.cfgFile()) == previous;
            }));
        } else {
            world.setVariable("varnixWinYPos", fault.value);
        }
        EXPECT_EQ(previous, readFile(hostFolder.cfgFile()));
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary())));

        world.setVariable("varnixWinXPos", "4");
        const std::string saved = readFile(hostFolder.cfgFile()).value_or("");
        EXPECT_TRUE(isWholeConfiguration(saved));
        EXPECT_NE(std::string::npos, saved.find("varnixWinXPos \"4\""));
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(FaultTest, AReplaceRefusedByAFolderInTheFilesPlaceLeavesItAlone) {
    std::filesystem::create_directories(hostFolder.cfgFile() / "kept");
    load();
    world.setVariable("varnixWinXPos", "3");
    EXPECT_TRUE(std::filesystem::is_directory(hostFolder.cfgFile() / "kept"));
    EXPECT_FALSE(std::filesystem::exists(temporary()));
    std::filesystem::remove_all(hostFolder.cfgFile());
    world.setVariable("varnixWinXPos", "4");
    EXPECT_TRUE(isWholeConfiguration(readFile(hostFolder.cfgFile()).value_or("")));
}

} // namespace
} // namespace Varnix::testing
