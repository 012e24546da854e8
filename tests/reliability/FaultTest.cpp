// Each way a save's writing can fail, by real means: the previous file stays whole, the plugin
// reports nothing, no temporary file stays behind, and the next change saves.
#include "ConfigurationShape.h"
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

// A second name of the configuration file, which makes the save write it in place.
const std::string backupName = "varnix-backup.cfg";

class FaultTest : public PluginTest {
protected:
    bool noTemporaryLeft() const {
        for (const auto& entry : std::filesystem::directory_iterator(hostFolder.cfgFolder())) {
            if (entry.path().filename() != configurationPath.filename() &&
                entry.path().filename() != backupName) {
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

// Past the limit a write raises SIGXFSZ, which ends the process unless it is handled, as a game
// may leave it; ignored, the write fails with EFBIG.
void limitFileSize(rlim_t bytes, bool signalIgnored = true) {
    if (signalIgnored) {
        std::signal(SIGXFSZ, SIG_IGN);
    }
    const rlimit limit{bytes, bytes};
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

// A small file system of the child's own, seen by nobody else.
void mountSmallFileSystem(const std::filesystem::path& cfgFolder, const char* options) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", cfgFolder.c_str(), "tmpfs", 0, options) != 0) {
        ::_exit(3);
    }
}

// Why a child can't mount a file system of its own here, for its cases to skip with; empty when
// it can.
std::string withoutOwnFileSystem() {
    const ScratchFolder folder;
    return inChild([] { return true; },
                   [&folder] { mountSmallFileSystem(folder.path(), "size=8k"); })
               ? std::string()
               : "a child can't mount a tmpfs in a mount namespace of its own here";
}

struct Fault {
    const char* what;
    std::string before; // varnixWinYPos before the failing change
    std::string value;  // what the failing change sets it to
    std::function<void(const std::filesystem::path& cfgFolder)> prepareChild;
    bool hardLink;              // the file has a second name, so the save writes it in place
    bool ownFileSystem = false; // prepareChild mounts a small file system of the child's own
};

TEST_F(FaultTest, EachWayOfFailingKeepsThePreviousFileAndTheNextChangeSaves) {
    const std::string longValue(64 * 1024, '9');
    const std::string pageAndMore(5000, '8');
    const Fault faults[] = {
        {"a write part-way through a long value, past the file-size limit", "1", longValue,
         [](const std::filesystem::path&) { limitFileSize(4096); }, false},
        {"a write of a few bytes past the file-size limit", "1", "6",
         [](const std::filesystem::path&) { limitFileSize(64); }, false},
        {"a write past the file-size limit, whose signal ends the process", "1", "6",
         [](const std::filesystem::path&) { limitFileSize(64, false); }, false},
        {"in place, past the file-size limit, whose signal ends the process", "1", longValue,
         [](const std::filesystem::path&) { limitFileSize(4096, false); }, true},
        {"a write to a full disk", "1", "7",
         [](const std::filesystem::path& cfgFolder) { mountSmallFileSystem(cfgFolder, "size=8k"); },
         false, true},
        {"in place, growing past the file-size limit", "1", longValue,
         [](const std::filesystem::path&) { limitFileSize(4096); }, true},
        {"in place, shrinking a file already past the file-size limit", std::string(512, '5'), "6",
         [](const std::filesystem::path&) { limitFileSize(64); }, true},
        {"in place, on a full disk, growing past the blocks the file has", "1", pageAndMore,
         [](const std::filesystem::path& cfgFolder) { mountSmallFileSystem(cfgFolder, "size=8k"); },
         true, true},
        {"no inode left for the temporary file, on a full disk", "1", pageAndMore,
         [](const std::filesystem::path& cfgFolder) {
             // The folder, the file and the filler.
             mountSmallFileSystem(cfgFolder, "size=8k,nr_inodes=3");
         },
         false, true},
    };
    load();
    std::vector<std::string> reported;
    world.setErrorSink([&reported](std::string_view message) { reported.emplace_back(message); });
    const std::filesystem::path cfgFolder = hostFolder.cfgFolder();
    const std::string withoutFileSystem = withoutOwnFileSystem();
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.what);
        if (fault.ownFileSystem && !withoutFileSystem.empty()) {
            continue;
        }
        world.setVariable("varnixWinYPos", fault.before);
        world.setVariable("varnixWinXPos", "3");
        const std::string previous = readFile(hostFolder.cfgFile()).value_or("");
        ASSERT_TRUE(isWholeConfiguration(previous));
        // A failure here is reported from the child; the parent sees only its exit.
        const auto failOnceAndCheck = [&] {
            if (!readFile(hostFolder.cfgFile())) {
                // The fresh file system: the previous file, then nothing more fits.
                writeFile(hostFolder.cfgFile(), previous);
                if (fault.hardLink) {
                    std::filesystem::create_hard_link(hostFolder.cfgFile(), cfgFolder / backupName);
                }
                fillUp(cfgFolder);
            } else if (fault.hardLink) {
                std::filesystem::create_hard_link(hostFolder.cfgFile(), cfgFolder / backupName);
            }
            world.setVariable("varnixWinYPos", fault.value);
            std::error_code ignored;
            std::filesystem::remove(cfgFolder / "filler", ignored);
            const bool kept = readFile(hostFolder.cfgFile()) == previous;
            const bool clean = noTemporaryLeft();
            EXPECT_TRUE(kept) << "the previous file changed";
            EXPECT_TRUE(clean) << "a temporary file stayed";
            EXPECT_TRUE(reported.empty()) << "the plugin reported " << reported.front();
            return kept && clean && reported.empty();
        };
        EXPECT_TRUE(inChild(failOnceAndCheck, [&] { fault.prepareChild(cfgFolder); }))
            << "the child's checks, reported above, or the child itself failed";

        world.setVariable("varnixWinXPos", "4");
        const std::string saved = readFile(hostFolder.cfgFile()).value_or("");
        EXPECT_TRUE(isWholeConfiguration(saved));
        EXPECT_NE(std::string::npos, saved.find("varnixWinXPos \"4\""));
        EXPECT_TRUE(noTemporaryLeft());
        std::filesystem::remove(cfgFolder / backupName);
    }
    EXPECT_TRUE(reported.empty());
    if (!withoutFileSystem.empty()) {
        GTEST_SKIP() << "the cases on a full disk: " << withoutFileSystem;
    }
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
