// Power cuts on real file systems: the host folder is a small XFS or ext4 file system on a loop
// device, a child process saves, and the file system is then shut down without writing its log,
// which leaves the disk as a power cut would. After a remount the file holds eleven whole lines:
// the latest flushed ones. A save in place is cut as it enters each of its calls that write, size
// or flush the file, the child stopped there by tracing it: the file holds its old lines or the
// new, whole, at most followed by blank lines.
#include "ConfigurationShape.h"
#include "HostFrames.h"
#include "PluginFixture.h"
#include "ShellWords.h"
#include "settings/Settings.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Varnix::testing {
namespace {

// The shutdown call XFS and ext4 share, and its flag that drops what the log has not written.
constexpr unsigned long goingDown = _IOR('X', 125, std::uint32_t);
constexpr std::uint32_t withoutLogFlush = 2;

// Frames of a drag, each with a change, and the pixels the mouse moves right in each.
constexpr int dragFrames = 120;
constexpr float dragStep = 4;

bool run(const std::string& command) {
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

// A file system of its own in an image file, mounted through a loop device while it lives.
// It is mounted in a mount namespace of this process's own: a process elsewhere that makes a
// namespace of its own copies every mount it sees, and a copy would keep the shut-down file
// system alive past the unmount, so that the next mount of the image found it still shut down.
class LoopFileSystem {
public:
    LoopFileSystem(const std::string& type, const char* imageSize)
        : image(scratch.path() / "image"), mountPoint(scratch.path() / "mount") {
        std::filesystem::create_directory(mountPoint);
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            failure = "no mount namespace of this test's own can be made here";
        } else if (!run("truncate -s " + std::string(imageSize) + " " + quoted(image))) {
            failure = "no image file can be made";
        } else if (!run("mkfs." + type + " -q " + (type == "xfs" ? "-f " : "-F ") +
                        quoted(image))) {
            failure = "mkfs." + type + " is not available or failed";
        } else if (!mount()) {
            failure = "no loop device can be mounted here";
        }
    }
    ~LoopFileSystem() {
        if (mounted) {
            unmount();
        }
    }
    LoopFileSystem(const LoopFileSystem&) = delete;
    LoopFileSystem& operator=(const LoopFileSystem&) = delete;

    // Why there is no file system; empty if there is one.
    const std::string& unavailable() const { return failure; }
    const std::filesystem::path& path() const { return mountPoint; }

    bool mount() {
        mounted = run("mount -o loop " + quoted(image) + " " + quoted(mountPoint));
        return mounted;
    }
    bool unmount() {
        mounted = !run("umount " + quoted(mountPoint));
        return !mounted;
    }
    // What reaches the disk stays; what only the log in memory holds is gone.
    bool cutPower() const {
        const int folder = ::open(mountPoint.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        std::uint32_t flags = withoutLogFlush;
        const bool cut = folder >= 0 && ::ioctl(folder, goingDown, &flags) == 0;
        if (folder >= 0) {
            ::close(folder);
        }
        return cut;
    }
    // Another program flushing a file of its own, which writes out the log up to that moment.
    void flushAnUnrelatedFile() const {
        const std::filesystem::path unrelated = mountPoint / "unrelated";
        const int file = ::open(unrelated.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        EXPECT_EQ(1, ::write(file, "x", 1));
        EXPECT_EQ(0, ::fsync(file));
        ::close(file);
    }

private:
    ScratchFolder scratch;
    std::filesystem::path image;
    std::filesystem::path mountPoint;
    bool mounted = false;
    std::string failure;
};

// A drag of the window's x position on the settings page, the host's frames showing the overlay:
// the mouse moved dragStep pixels right in each of dragFrames frames, each with a change; false
// if a frame changed nothing.
bool drag(HostFrames& frames) {
    return frames.dragX(dragFrames, dragStep);
}

std::string xPosition(const hostsim::World& world) {
    return world.variableText("varnixWinXPos").value_or("(no x position)");
}

struct CutPoint {
    const char* what;
    // Run in the child on a loaded plugin, whose stored x position is 7, and the host's frames of
    // it; returns varnixWinXPos as the file must hold it after the cut, or nothing if a drag
    // failed to change it in every frame.
    std::function<std::optional<std::string>(hostsim::World&, VarnixPlugin&, HostFrames&)> saves;
};

const CutPoint cutPoints[] = {
    {"during a drag",
     [](hostsim::World&, VarnixPlugin&, HostFrames& frames) -> std::optional<std::string> {
         if (!drag(frames)) {
             return std::nullopt;
         }
         return "7";
     }},
    {"after a drag's end",
     [](hostsim::World& world, VarnixPlugin&, HostFrames& frames) -> std::optional<std::string> {
         if (!drag(frames)) {
             return std::nullopt;
         }
         // Held still: a frame without a change.
         frames.frame();
         return xPosition(world);
     }},
    {"after a drag and a clean unload",
     [](hostsim::World& world, VarnixPlugin& plugin,
        HostFrames& frames) -> std::optional<std::string> {
         if (!drag(frames)) {
             return std::nullopt;
         }
         plugin.onUnload();
         return xPosition(world);
     }},
    {"after a change from the console",
     [](hostsim::World& world, VarnixPlugin&, HostFrames&) -> std::optional<std::string> {
         world.setVariable("varnixWinXPos", "42");
         return "42";
     }},
    {"after a drag's end and a drag cut short",
     [](hostsim::World& world, VarnixPlugin&, HostFrames& frames) -> std::optional<std::string> {
         if (!drag(frames)) {
             return std::nullopt;
         }
         frames.frame();
         const std::string ended = xPosition(world);
         // The mouse still down on the drag, moved on.
         if (!drag(frames)) {
             return std::nullopt;
         }
         return ended;
     }},
};

std::string storedXPosition(const std::string& content) {
    const std::string prefix = "varnixWinXPos \"";
    if (content.rfind(prefix, 0) != 0) {
        return "(no x position)";
    }
    return content.substr(prefix.size(), content.find('"', prefix.size()) - prefix.size());
}

void cutPowerAtEachPoint(const std::string& type, const char* imageSize) {
    LoopFileSystem disk(type, imageSize);
    if (!disk.unavailable().empty()) {
        GTEST_SKIP() << disk.unavailable();
    }
    const std::filesystem::path cfgFile = disk.path() / configurationPath;
    ASSERT_TRUE(std::filesystem::create_directory(disk.path() / configurationPath.parent_path()));
    // Where the child tells what the file must hold after the cut, off the file system cut.
    const ScratchFolder told;
    const std::filesystem::path storedAfterFile = told.path() / "stored-after";
    for (const CutPoint& point : cutPoints) {
        for (const bool unrelatedFlush : {false, true}) {
            SCOPED_TRACE(type + ", " + point.what +
                         (unrelatedFlush ? ", another file flushed just before" : ""));
            // The stored file as a clean session leaves it: flushed.
            ASSERT_TRUE(inChild([&] {
                hostsim::World world(disk.path());
                const auto plugin = loadedPlugin(world);
                world.setVariable("varnixWinXPos", "7");
                plugin->onUnload();
                return true;
            }));
            std::filesystem::remove(storedAfterFile);
            ASSERT_TRUE(inChild([&] {
                hostsim::World world(disk.path());
                const auto plugin = loadedPlugin(world);
                plugin->windowOpened();
                HostFrames frames(*plugin);
                const std::optional<std::string> storedAfter = point.saves(world, *plugin, frames);
                if (storedAfter) {
                    writeFile(storedAfterFile, *storedAfter);
                }
                return storedAfter.has_value();
            })) << "a drag did not change the x position in every frame";
            if (unrelatedFlush) {
                disk.flushAnUnrelatedFile();
            }
            ASSERT_TRUE(disk.cutPower());
            ASSERT_TRUE(disk.unmount());
            ASSERT_TRUE(disk.mount());
            const std::string content = readFile(cfgFile).value_or("(no file)");
            EXPECT_TRUE(isWholeConfiguration(content)) << content;
            EXPECT_EQ(readFile(storedAfterFile), storedXPosition(content));
        }
    }
}

// The calls that write, size or flush a file, whose first argument is its descriptor.
bool changesAFile(std::uint64_t call) {
    switch (call) {
    case SYS_write:
    case SYS_writev:
    case SYS_pwrite64:
    case SYS_pwritev:
    case SYS_pwritev2:
    case SYS_ftruncate:
    case SYS_fallocate:
    case SYS_fsync:
    case SYS_fdatasync:
        return true;
    default:
        return false;
    }
}

// Whether descriptor fd of process pid is the file that file describes.
bool isTheFile(pid_t pid, std::uint64_t fd, const struct stat& file) {
    struct stat seen {};
    const std::string open = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    return fd <= INT_MAX && ::stat(open.c_str(), &seen) == 0 && seen.st_dev == file.st_dev &&
           seen.st_ino == file.st_ino;
}

enum class Traced {
    Cut,         // the power was cut as the child entered the call, and the child killed
    Ended,       // the child made fewer such calls and has ended, the power still on
    Untraceable, // the system lets no process trace the child
    Failed       // the child failed, or stopped otherwise than traced
};

// The exit status of a child the system does not let its parent trace.
constexpr int untraceable = 2;

// A child loads the plugin from hostFolder and sets varnixWinXPos to x, traced from just before
// the change: as it enters its call numbered cutBefore (from 0) among those that write, size or
// flush the file at path, cut runs and the child is killed.
Traced changeCutBeforeCall(const std::filesystem::path& hostFolder, const std::string& x,
                           int cutBefore, const std::filesystem::path& path,
                           const std::function<void()>& cut) {
    struct stat file {};
    if (::stat(path.c_str(), &file) != 0) {
        return Traced::Failed;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == -1) {
        return Traced::Failed;
    }
    if (child == 0) {
        ::alarm(60);
        hostsim::World world(hostFolder);
        const auto plugin = loadedPlugin(world);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(untraceable);
        }
        ::raise(SIGSTOP);
        const bool changed = world.setVariable("varnixWinXPos", x);
        std::fflush(nullptr);
        ::_exit(changed ? 0 : 1);
    }
    const auto killed = [child] {
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
    };
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
        WEXITSTATUS(status) == untraceable) {
        return Traced::Untraceable;
    }
    if (!WIFSTOPPED(status) || ::ptrace(PTRACE_SETOPTIONS, child, nullptr,
                                        PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL) != 0) {
        killed();
        return Traced::Failed;
    }
    int calls = 0;
    // The initial stop is not passed on; any other signal is.
    long passOn = 0;
    for (;;) {
        if (::ptrace(PTRACE_SYSCALL, child, nullptr, passOn) != 0 ||
            ::waitpid(child, &status, 0) != child) {
            killed();
            return Traced::Failed;
        }
        if (WIFEXITED(status)) {
            return WEXITSTATUS(status) == 0 ? Traced::Ended : Traced::Failed;
        }
        if (WIFSIGNALED(status)) {
            return Traced::Failed;
        }
        passOn = WSTOPSIG(status) == (SIGTRAP | 0x80) ? 0 : WSTOPSIG(status);
        __ptrace_syscall_info call{};
        if (passOn == 0 && ::ptrace(PTRACE_GET_SYSCALL_INFO, child, sizeof call, &call) <= 0) {
            killed();
            return Traced::Failed;
        }
        if (passOn == 0 && call.op == PTRACE_SYSCALL_INFO_ENTRY && changesAFile(call.entry.nr) &&
            isTheFile(child, call.entry.args[0], file) && calls++ == cutBefore) {
            cut();
            killed();
            return Traced::Cut;
        }
    }
}

// Makes content the whole file at path, on the disk.
bool storeFlushed(const std::filesystem::path& path, const std::string& content) {
    const int file = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    const bool stored =
        file >= 0 &&
        ::write(file, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
        ::fsync(file) == 0;
    if (file >= 0) {
        ::close(file);
    }
    return stored;
}

// The configuration file as a session that set varnixWinXPos to x and unloaded left it.
std::optional<std::string> storedWithX(const std::filesystem::path& hostFolder,
                                       const std::string& x) {
    const bool stored = inChild([&] {
        hostsim::World world(hostFolder);
        const auto plugin = loadedPlugin(world);
        world.setVariable("varnixWinXPos", x);
        plugin->onUnload();
        return true;
    });
    return stored ? readFile(hostFolder / configurationPath) : std::nullopt;
}

// Whether content is lines followed by nothing but the byte filler, repeated.
bool isFollowedOnlyBy(const std::string& content, const std::string& lines, char filler) {
    return content.starts_with(lines) &&
           content.find_first_not_of(filler, lines.size()) == std::string::npos;
}

struct InPlaceChange {
    const char* what;
    const char* before; // varnixWinXPos in the stored file
    const char* after;  // what the change sets it to
    int lengthChange;   // the sign of the file's change of length
};

const InPlaceChange inPlaceChanges[] = {
    {"the file grows", "7", "-1234.5", 1},
    {"the file shrinks", "-1234.5", "7", -1},
    {"the file keeps its length", "7", "8", 0},
};

// zerosMayFollowTheOldLines: the file system's journal may take a grown length before the blank
// lines written into it reach the disk, which then shows zero bytes after the old lines.
void cutPowerAtEachCallInPlace(const std::string& type, const char* imageSize,
                               bool zerosMayFollowTheOldLines) {
    LoopFileSystem disk(type, imageSize);
    if (!disk.unavailable().empty()) {
        GTEST_SKIP() << disk.unavailable();
    }
    const std::filesystem::path cfgFile = disk.path() / configurationPath;
    const std::filesystem::path secondName = cfgFile.parent_path() / "varnix-backup.cfg";
    ASSERT_TRUE(std::filesystem::create_directory(cfgFile.parent_path()));
    ASSERT_TRUE(storedWithX(disk.path(), "0"));
    // A second hard link makes every save write in place.
    std::filesystem::create_hard_link(cfgFile, secondName);
    ::sync();
    for (const InPlaceChange& change : inPlaceChanges) {
        const std::optional<std::string> newContent = storedWithX(disk.path(), change.after);
        const std::optional<std::string> oldContent = storedWithX(disk.path(), change.before);
        ASSERT_TRUE(newContent && oldContent);
        ASSERT_TRUE(isWholeConfiguration(*newContent)) << *newContent;
        ASSERT_TRUE(isWholeConfiguration(*oldContent)) << *oldContent;
        ASSERT_EQ(change.lengthChange, (newContent->size() > oldContent->size()) -
                                           (newContent->size() < oldContent->size()));
        for (const bool unrelatedFlush : {false, true}) {
            int callsBefore = 0;
            for (Traced traced = Traced::Cut; traced == Traced::Cut; ++callsBefore) {
                SCOPED_TRACE(type + ", " + change.what + ", cut before the save's call " +
                             std::to_string(callsBefore) + " on the file" +
                             (unrelatedFlush ? ", another file flushed just before" : ""));
                ASSERT_LT(callsBefore, 32) << "the save does not end";
                ASSERT_TRUE(storeFlushed(cfgFile, *oldContent));
                const auto cut = [&] {
                    if (unrelatedFlush) {
                        disk.flushAnUnrelatedFile();
                    }
                    EXPECT_TRUE(disk.cutPower());
                };
                traced = changeCutBeforeCall(disk.path(), change.after, callsBefore, cfgFile, cut);
                if (traced == Traced::Untraceable) {
                    GTEST_SKIP() << "the system lets this process trace no child";
                }
                ASSERT_NE(Traced::Failed, traced);
                if (traced == Traced::Ended) {
                    cut();
                }
                ASSERT_TRUE(disk.unmount());
                ASSERT_TRUE(disk.mount());
                const std::string content = readFile(cfgFile).value_or("(no file)");
                EXPECT_TRUE(
                    isFollowedOnlyBy(content, *oldContent, '\n') ||
                    isFollowedOnlyBy(content, *newContent, '\n') ||
                    (zerosMayFollowTheOldLines && isFollowedOnlyBy(content, *oldContent, '\0')))
                    << content;
                if (traced == Traced::Ended) {
                    EXPECT_EQ(*newContent, content) << "the save ended";
                }
                EXPECT_EQ(2u, std::filesystem::hard_link_count(cfgFile));
                if (content == *oldContent || content == *newContent) {
                    continue;
                }
                // Bytes after the lines: the next session applies every line, and its save
                // leaves them out. Its host reports a line of zero bytes as an unknown command,
                // unseen here.
                ASSERT_TRUE(inChild([&] {
                    hostsim::World world(disk.path());
                    world.setErrorSink([](std::string_view) {});
                    loadedPlugin(world)->onUnload();
                    return true;
                }));
                const std::string next = readFile(cfgFile).value_or("(no file)");
                EXPECT_TRUE(next == *oldContent || next == *newContent) << next;
            }
            EXPECT_GT(callsBefore, 1) << "the save made no call on the file";
        }
    }
}

TEST(PowerCutTest, XfsKeepsTheLatestFlushedSaveWholeAtEveryCut) {
    cutPowerAtEachPoint("xfs", "300M");
}

TEST(PowerCutTest, Ext4KeepsTheLatestFlushedSaveWholeAtEveryCut) {
    cutPowerAtEachPoint("ext4", "32M");
}

TEST(PowerCutTest, XfsKeepsTheOldLinesOrTheNewAtEveryCallOfASaveInPlace) {
    cutPowerAtEachCallInPlace("xfs", "300M", false);
}

TEST(PowerCutTest, Ext4KeepsTheOldLinesOrTheNewAtEveryCallOfASaveInPlace) {
    cutPowerAtEachCallInPlace("ext4", "32M", true);
}

} // namespace
} // namespace Varnix::testing
