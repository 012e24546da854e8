// A process killed in the middle of saving leaves the previous or the new file, whole.
#include "Lines.h"
#include "PluginFixture.h"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <iostream>
#include <random>
#include <string>

namespace Varnix::testing {
namespace {

class CrashTest : public PluginTest {};

TEST_F(CrashTest, AKillWhileSavingLeavesAWholeFileAndTheNextSaveNoTemporary) {
    constexpr int kills = 200;
    load();
    world.setVariable("varnixWinXPos", "1");
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delayMicroseconds(200, 20000);
    for (int kill = 0; kill < kills; ++kill) {
        const pid_t child = ::fork();
        ASSERT_NE(-1, child);
        if (child == 0) {
            for (int i = 0;; ++i) {
                world.setVariable(settingsTable[static_cast<std::size_t>(i) % 11].name,
                                  std::to_string(i));
            }
        }
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ASSERT_EQ(0, ::kill(child, SIGKILL));
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        ASSERT_TRUE(WIFSIGNALED(status));
        const std::optional<std::string> content = readFile(hostFolder.cfgFile());
        ASSERT_TRUE(content);
        ASSERT_TRUE(isWholeConfiguration(*content)) << "after kill " << kill << ":\n" << *content;
    }
    world.setVariable("varnixWinXPos", "2");
    // The killed processes' temporary files are gone with the next save.
    for (const auto& entry : std::filesystem::directory_iterator(hostFolder.path() / "cfg")) {
        EXPECT_EQ("varnix.cfg", entry.path().filename()) << "left behind";
    }
    EXPECT_TRUE(isWholeConfiguration(readFile(hostFolder.cfgFile()).value_or("")));
    std::cout << "crash: " << kills << " kills while saving survived\n";
}

} // namespace
} // namespace Varnix::testing
