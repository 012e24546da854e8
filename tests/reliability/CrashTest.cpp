// A process killed in the middle of saving leaves the previous or the new file, whole, on each of
// the save's paths, and a reader meanwhile never finds the file empty. A reader of a file being
// written in place can see the one write half copied: the system doesn't make a read wait for a
// write of the same page. Only a replace, which in-place saves can't use, shows a reader whole
// files alone; such reads are counted and shown.
#include "ConfigurationShape.h"
#include "PluginFixture.h"
#include "platform/FileSave.h"

#include <grp.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <iostream>
#include <random>
#include <string>

namespace Varnix::testing {
namespace {

namespace fs = std::filesystem;

struct SavePath {
    const char* what;
    // Prepares the host folder after the first save.
    std::function<void(const HostFolder&)> arrange;
    bool asNobody; // the saving child runs as the unprivileged user
    bool inPlace;
};

// Values that make the file grow and shrink by a few dozen bytes from one save to the next.
std::string dragValue(int i) {
    return i % 3 == 0 ? std::string(static_cast<std::size_t>(40 + i % 17), '7') : std::to_string(i);
}

// A child that saves in a loop until it is killed, as a drag does.
pid_t startDragging(hostsim::World& world, bool asNobody) {
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    if (asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroupId()) != 0 ||
                     ::setuid(nobodyUserId()) != 0)) {
        ::_exit(2);
    }
    for (int i = 0;; ++i) {
        world.setVariable(settingsTable[static_cast<std::size_t>(i) % settingsTable.size()].name,
                          dragValue(i));
    }
}

TEST(CrashTest, AKillWhileSavingLeavesAWholeFileOnEveryPathAndAReaderNeverSeesItEmpty) {
    const std::string withoutNobody = withoutRoot();
    constexpr int killsPerPath = 100;
    const SavePath paths[] = {
        {"replaced", [](const HostFolder&) {}, false, false},
        {"in place: the file has a second hard link",
         [](const HostFolder& host) {
             fs::create_hard_link(host.cfgFile(), host.cfgFolder() / "varnix-backup.cfg");
         },
         false, true},
        {"in place: a writable file in a folder the user may not write",
         [](const HostFolder& host) {
             ASSERT_EQ(0, ::chown(host.cfgFile().c_str(), nobodyUserId(), nobodyGroupId()));
         },
         true, true},
    };
    std::mt19937 random(7);
    std::uniform_int_distribution<int> readsBeforeKill(0, 400);
    long allReads = 0;
    long kills = 0;
    for (const SavePath& path : paths) {
        SCOPED_TRACE(path.what);
        if (path.asNobody && !withoutNobody.empty()) {
            continue;
        }
        long reads = 0;
        long emptyReads = 0;
        long tornReads = 0;
        const HostFolder host;
        hostsim::World world(host.path());
        const auto plugin = loadedPlugin(world);
        world.setVariable("varnixWinXPos", "1");
        path.arrange(host);
        const auto readAndCheck = [&] {
            const std::string content = readFile(host.cfgFile()).value_or("");
            ++reads;
            emptyReads += content.empty() ? 1 : 0;
            tornReads += isWholeConfigurationAndBlankLines(content) ? 0 : 1;
            return content;
        };
        for (int kill = 0; kill < killsPerPath; ++kill) {
            const std::string before = readAndCheck();
            const pid_t child = startDragging(world, path.asNobody);
            ASSERT_NE(-1, child);
            // Once the child has saved, it is killed at a random point of its saves.
            int status = 0;
            while (readAndCheck() == before) {
                ASSERT_EQ(0, ::waitpid(child, &status, WNOHANG)) << "the child ended on its own";
            }
            for (int read = readsBeforeKill(random); read > 0; --read) {
                readAndCheck();
            }
            ASSERT_EQ(0, ::kill(child, SIGKILL));
            ASSERT_EQ(child, ::waitpid(child, &status, 0));
            ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended on its own";
            const std::string content = readFile(host.cfgFile()).value_or("");
            ASSERT_TRUE(isWholeConfigurationAndBlankLines(content))
                << "after kill " << kill << ":\n"
                << content;
        }
        const auto saveOnce = [&] {
            hostsim::World next(host.path());
            const auto restarted = loadedPlugin(next);
            next.setVariable("varnixWinXPos", "2");
            return isWholeConfiguration(readFile(host.cfgFile()).value_or(""));
        };
        // The killed processes' temporary files are gone with the next process's first save.
        EXPECT_TRUE(path.asNobody ? inChildAsNobody(saveOnce) : inChild(saveOnce))
            << "the next save leaves no blank line";
        for (const auto& entry : fs::directory_iterator(host.cfgFolder())) {
            EXPECT_TRUE(entry.path().filename() == configurationPath.filename() ||
                        entry.path().filename() == "varnix-backup.cfg")
                << "left behind: " << entry.path();
        }
        EXPECT_EQ(0, emptyReads) << "of " << reads << " reads";
        if (!path.inPlace) {
            EXPECT_EQ(0, tornReads) << "of " << reads << " reads";
        }
        std::cout << "crash, " << path.what << ": " << killsPerPath << " kills, " << reads
                  << " reads during the saves, " << emptyReads << " empty, " << tornReads
                  << " with a write half copied\n";
        allReads += reads;
        kills += killsPerPath;
    }
    std::cout << "crash: " << kills << " kills while saving survived, " << allReads << " reads\n";
    if (!withoutNobody.empty()) {
        GTEST_SKIP() << "the path of a file the user may not replace: " << withoutNobody;
    }
}

// The last saves of a burst, which wait for its end to reach the file, survive a kill before that
// end on each path: the next start puts them in the file's place, or writes them into it where it
// has a second name, which then has them too.
TEST(CrashTest, ABurstsLastSaveSurvivesAKillBeforeItsEndOnEveryPath) {
    const std::string stored = "stored\n";
    const std::string latest = "the burst's latest\n";
    for (const bool secondName : {false, true}) {
        SCOPED_TRACE(secondName ? "in place: the file has a second hard link" : "replaced");
        const HostFolder host;
        const fs::path file = host.cfgFile();
        const fs::path backup = host.cfgFolder() / "varnix-backup.cfg";
        writeFile(file, stored);
        if (secondName) {
            fs::create_hard_link(file, backup);
        }
        ASSERT_TRUE(inChild([&] {
            platform::FileSaver saver;
            return saver.save(file, "first\n", platform::Durability::Deferred) &&
                   saver.save(file, latest, platform::Durability::Deferred);
        }));
        EXPECT_EQ(stored, readFile(file));
        const auto whole = [](std::string_view content) {
            return content.ends_with('\n');
        };
        EXPECT_TRUE(platform::FileSaver().recover(file, whole));
        EXPECT_EQ(latest, readFile(file));
        if (secondName) {
            EXPECT_EQ(latest, readFile(backup));
        }
        EXPECT_FALSE(platform::FileSaver().recover(file, whole)) << "taken twice";
    }
}

} // namespace
} // namespace Varnix::testing
