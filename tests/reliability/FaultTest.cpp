// Each way a save's writing can fail, by real means: the previous file stays whole, the plugin
// reports nothing, no temporary file stays behind, and the next change saves.
#include "Lines.h"
#include "PluginFixture.h"

#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>

#include <csignal>

#include <functional>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

class FaultTest : public PluginTest {
protected:
    bool noTemporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(hostFolder.path() / "cfg")) {
            if (entry.path().filename() != "varnix.cfg") {
                return false;
            }
        }
        return true;
    }
};

// Fills the file system that holds folder until it takes no more bytes.
void fillUp(const std::filesystem::path& folder) {
    std::ofstream filler(folder / "filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), static_cast<std::streamsize>(block.size())) &&
           filler.flush()) {
    }
}

struct Fault {
    const char* what;
    std::string value; // what the failing change sets varnixWinYPos to
    std::function<void(const std::filesystem::path& cfgFolder)> prepareChild;
};

TEST_F(FaultTest, EachWayOfFailingKeepsThePreviousFileAndTheNextChangeSaves) {
    const Fault faults[] = {
        {"a write part-way through a long value, past the file-size limit",
         std::string(64 * 1024, '9'),
         [](const std::filesystem::path&) {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{4096, 4096};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"a write of a few bytes past the file-size limit", "6",
         [](const std::filesystem::path&) {
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit limit{64, 64};
             ::setrlimit(RLIMIT_FSIZE, &limit);
         }},
        {"a write to a full disk", "7",
         [](const std::filesystem::path& cfgFolder) {
             // A small file system of the child's own, seen by nobody else.
             if (::unshare(CLONE_NEWNS) != 0 ||
                 ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                 ::mount("tmpfs", cfgFolder.c_str(), "tmpfs", 0, "size=8k") != 0) {
                 ::_exit(3);
             }
         }},
    };
    load();
    std::vector<std::string> reported;
    world.setErrorSink([&reported](std::string_view message) { reported.emplace_back(message); });
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        world.setVariable("varnixWinXPos", "3");
        const std::string previous = readFile(hostFolder.cfgFile()).value_or("");
        ASSERT_TRUE(isWholeConfiguration(previous));
        const std::filesystem::path cfgFolder = hostFolder.path() / "cfg";
        EXPECT_TRUE(inChild(
            [&] {
                if (!readFile(hostFolder.cfgFile())) {
                    // The fresh file system: the previous file, then nothing more fits.
                    writeFile(hostFolder.cfgFile(), previous);
                    fillUp(cfgFolder);
                }
                world.setVariable("varnixWinYPos", fault.value);
                std::error_code ignored;
                std::filesystem::remove(cfgFolder / "filler", ignored);
                return readFile(hostFolder.cfgFile()) == previous && noTemporaryLeft() &&
                       reported.empty();
            },
            [&] { fault.prepareChild(cfgFolder); }));

        world.setVariable("varnixWinXPos", "4");
        const std::string saved = readFile(hostFolder.cfgFile()).value_or("");
        EXPECT_TRUE(isWholeConfiguration(saved));
        EXPECT_NE(std::string::npos, saved.find("varnixWinXPos \"4\""));
        EXPECT_TRUE(noTemporaryLeft());
    }
    EXPECT_TRUE(reported.empty());
}

TEST_F(FaultTest, AFolderInTheFilesPlaceIsLeftAloneAndAFileThereLaterIsSaved) {
    std::filesystem::create_directories(hostFolder.cfgFile() / "kept");
    load();
    world.setVariable("varnixWinXPos", "3");
    EXPECT_TRUE(std::filesystem::is_directory(hostFolder.cfgFile() / "kept"));
    std::filesystem::remove_all(hostFolder.cfgFile());
    EXPECT_TRUE(noTemporaryLeft());
    world.setVariable("varnixWinXPos", "4");
    EXPECT_TRUE(isWholeConfiguration(readFile(hostFolder.cfgFile()).value_or("")));
}

} // namespace
} // namespace Varnix::testing
