// Power cuts on real file systems: the host folder is a small XFS or ext4 file system on a loop
// device, a child process saves, and the file system is then shut down without writing its log,
// which leaves the disk as a power cut would. After a remount the file holds eleven whole lines:
// the latest flushed ones.
#include "ConfigurationShape.h"
#include "HostFrames.h"
#include "PluginFixture.h"
#include "ShellWords.h"
#include "settings/Settings.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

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

TEST(PowerCutTest, XfsKeepsTheLatestFlushedSaveWholeAtEveryCut) {
    cutPowerAtEachPoint("xfs", "300M");
}

TEST(PowerCutTest, Ext4KeepsTheLatestFlushedSaveWholeAtEveryCut) {
    cutPowerAtEachPoint("ext4", "32M");
}

} // namespace
} // namespace Varnix::testing
