// What a save does to the file system in the situations a user's host folder can be in: it
// writes the configuration file, wherever its links lead, and the temporary files it makes itself,
// and nothing else; and nothing at the file's place ever makes a call block.
#include "ConfigurationShape.h"
#include "PluginFixture.h"
#include "ShellWords.h"
#include "platform/FileSave.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/fanotify.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <sched.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace Varnix::testing {
namespace {

namespace fs = std::filesystem;

// Content planted before a save. Checks that look for varnixScale "2" in the file afterwards show
// that a setting stored earlier outlives the load, change and unload.
const std::string storedScale = "varnixScale \"2\"\n";
// The line that setting varnixWinXPos to 42 must leave in the file. It has no line end, because it
// is searched for as a part of the content.
const std::string savedLine = "varnixWinXPos \"42\"";

// The user the plugin runs as. The test process itself stays root in both cases, so arranging and
// checking a folder can change owners and read files that nobody may not.
enum class Who { Root, Nobody };

// One row of the first test: arrange runs on a fresh folder before the plugin loads, check after
// it has unloaded. An arrange that returns null says that no file may receive the save, and then
// check alone decides what must have stayed.
struct Situation {
    const char* what;
    Who who;
    // Prepares the host folder; returns the file that must receive the save, if any.
    std::function<std::optional<fs::path>(const HostFolder&)> arrange;
    // Whatever else must hold afterwards.
    std::function<void(const HostFolder&)> check;
};

// Looks at the name itself, since lstat follows no link. The result keeps the file type bits, so a
// comparison with S_IFREG | 0600 also fails if a link or a folder has taken the file's place.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(0, ::lstat(path.c_str(), &info)) << path;
    return info.st_mode;
}

// Unlike modeOf, this follows links and describes the file at their end, so the inode and owner
// are those of the file that really receives the content.
struct stat statusOf(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(0, ::stat(path.c_str(), &info)) << path;
    return info;
}

// Changes a link itself and not its target. ASSERT_EQ needs a function that returns void, and when
// it fails it leaves this helper but not the test that called it.
void giveToNobody(const fs::path& path) {
    ASSERT_EQ(0, ::lchown(path.c_str(), nobodyUserId(), nobodyGroupId())) << path;
}

// The output of a shell command, which must succeed.
std::string commandOutput(const std::string& command) {
    std::string output;
    FILE* const pipe = ::popen(command.c_str(), "r");
    EXPECT_NE(nullptr, pipe) << command;
    // EXPECT_NE records the failure and goes on, so a null pipe has to be turned away here before
    // fread and pclose get it.
    if (pipe == nullptr) {
        return output;
    }
    char buffer[256];
    // fread fills the buffer until the output ends, so 600 bytes arrive as 256, 256 and 88, and
    // the next read gives 0 and ends the loop.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    // pclose waits for the shell and gives its wait status, which is 0 only for a normal exit with
    // code 0. Callers that need nothing but the command's success can therefore ignore the output.
    EXPECT_EQ(0, ::pclose(pipe)) << command << " failed (setfacl and getfacl: Debian's acl)";
    return output;
}

// The id of a process that has ended.
pid_t endedProcess() {
    // The child is waited for before its id is returned, so the id does not even belong to a
    // zombie. The system may give the number out again later.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

// For process 1234 this gives varnix.cfg.1234.0123456789abcdef.tmp. The fixed hexadecimal part is
// how the first test tells the files it planted from those a save made and left behind.
std::string leftoverName(long processId) {
    return "varnix.cfg." + std::to_string(processId) + ".0123456789abcdef.tmp";
}

// The entries of the cfg folder that look like temporary files of a save.
std::vector<std::string> temporaries(const HostFolder& host) {
    std::vector<std::string> names;
    // Goes by the name alone and does not descend, so folders and links count too. The name
    // varnix.cfg.tmp also matches, because its second dot serves both the beginning and the
    // ending; callers that plant it must allow for it.
    for (const auto& entry : fs::directory_iterator(host.cfgFolder())) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("varnix.cfg.") && name.ends_with(".tmp")) {
            names.push_back(name);
        }
    }
    return names;
}

// The file's name as the first of a chain of links, each to the next, the last to chain-end.
fs::path linkChain(const HostFolder& host, int links) {
    const fs::path cfg = host.cfgFolder();
    fs::path link = host.cfgFile();
    // With links = 3 the file's name leads to chain-1, chain-1 to chain-2, and the line after the
    // loop makes chain-2 lead to chain-end: two links here and one there. The targets are bare
    // names, which resolve from the cfg folder that holds the links. Nothing is created at
    // chain-end, so a caller that wants a file there writes it.
    for (int i = 1; i < links; ++i) {
        const fs::path next = "chain-" + std::to_string(i);
        fs::create_symlink(next, link);
        link = cfg / next;
    }
    fs::create_symlink("chain-end", link);
    return cfg / "chain-end";
}

// Loads a plugin over the host folder, changes one value and unloads, as the given user.
bool loadChangeAndUnload(const HostFolder& host, Who who) {
    hostsim::World world(host.path());
    const auto plugin = std::make_shared<VarnixPlugin>();
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    // Loading, changing and unloading are kept together so that all three run as the same user,
    // either here or in one child process. A load as root could read files that the save as nobody
    // may not.
    const auto work = [&] {
        plugin->onLoad();
        world.setVariable("varnixWinXPos", "42");
        plugin->onUnload();
        return true;
    };
    // For root the work runs in the test's own process; for nobody it runs in a child, so the test
    // keeps the rights it needs for the checks and for the next situation.
    return who == Who::Root ? work() : inChildAsNobody(work);
}

TEST(SaveSituationsTest, ASaveWritesTheFileWhereverItsLinksLeadAndNothingElse) {
    // The situations give files to other users and then act as nobody, which takes root. Without
    // it the test is skipped with the reason, not failed.
    if (const std::string why = withoutRoot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string precious = "the user's own words\n";
    // These two carry the held leftover from the last situation's arrange to its check. They are
    // declared before the table because its lambdas capture them by reference.
    fs::path heldLeftover;
    int heldLock = -1;
    const Situation situations[] = {
        {"the file is a link to a file in another folder", Who::Root,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             fs::create_directory(host.path() / "synced");
             writeFile(host.path() / "synced" / "varnix.cfg", storedScale);
             // The target is relative to the link's own folder, so a save has to resolve it from
             // the cfg folder and not from the process's working directory.
             fs::create_symlink("../synced/varnix.cfg", host.cfgFile());
             return host.path() / "synced" / "varnix.cfg";
         },
         [](const HostFolder& host) {
             EXPECT_TRUE(fs::is_symlink(host.cfgFile()));
             EXPECT_NE(std::string::npos,
                       readFile(host.cfgFile()).value_or("").find("varnixScale \"2\""));
         }},
        {"the file is a link to a link to a file not made yet", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             fs::create_directory(host.path() / "synced");
             // The first link is absolute and the second relative to synced, so both kinds are
             // resolved in one chain. The file at the end does not exist yet, and the save has to
             // create it there instead of replacing either link.
             fs::create_symlink(host.path() / "synced" / "second-link", host.cfgFile());
             fs::create_symlink("new.cfg", host.path() / "synced" / "second-link");
             return host.path() / "synced" / "new.cfg";
         },
         [](const HostFolder& host) {
             EXPECT_TRUE(fs::is_symlink(host.cfgFile()));
             EXPECT_TRUE(fs::is_symlink(host.path() / "synced" / "second-link"));
         }},
        {"the file is a chain of 40 links, as many as the system's open follows", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             const fs::path end = linkChain(host, 40);
             writeFile(end, storedScale);
             // Linux gives up with ELOOP after 40 links in one path. Reading through the whole
             // chain before the save shows that the system itself still reaches the end, so the
             // save has to reach it too.
             EXPECT_EQ(storedScale, readFile(host.cfgFile()));
             return end;
         },
         [](const HostFolder& host) {
             EXPECT_NE(std::string::npos,
                       readFile(host.cfgFile()).value_or("").find("varnixScale \"2\""));
         }},
        {"the file is a chain of 41 links, one more than the system's open follows", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             // One link beyond the limit, and no file at the end. A save that followed links by
             // its own count, and not the system's, would show itself by creating chain-end.
             linkChain(host, 41);
             EXPECT_FALSE(readFile(host.cfgFile()));
             return std::nullopt;
         },
         [](const HostFolder& host) {
             EXPECT_FALSE(fs::exists(host.cfgFolder() / "chain-end"));
         }},
        {"the file has an access control list", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             // The list belongs to the inode, so a save that put a new file in this place without
             // carrying the list over would lose the entry for nobody that check looks for.
             commandOutput("setfacl -m u:nobody:rw " + quoted(host.cfgFile()));
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_NE(
                 std::string::npos,
                 commandOutput("getfacl -cp " + quoted(host.cfgFile())).find("user:nobody:rw-"));
         }},
        {"the file has an extended attribute", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             // The length of 6 stores "synced" without a terminating null. The check reads it into
             // a zeroed buffer of 16 bytes, so what it compares is still a terminated string.
             EXPECT_EQ(0, ::setxattr(host.cfgFile().c_str(), "user.origin", "synced", 6, 0));
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             char value[16] = {};
             EXPECT_EQ(6, ::getxattr(host.cfgFile().c_str(), "user.origin", value, sizeof value));
             EXPECT_STREQ("synced", value);
         }},
        {"a group's shared 0660 file, saved by a member of the group", Who::Nobody,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             const fs::path cfg = host.cfgFolder();
             // The file stays root's and nobody gets in through the group bits alone. A new file
             // renamed into place would belong to nobody, who cannot give it back to root, so the
             // owner check fails unless the existing file is written.
             EXPECT_EQ(0, ::chown(host.cfgFile().c_str(), 0, nobodyGroupId()));
             EXPECT_EQ(0, ::chmod(host.cfgFile().c_str(), 0660));
             EXPECT_EQ(0, ::chown(cfg.c_str(), 0, nobodyGroupId()));
             EXPECT_EQ(0, ::chmod(cfg.c_str(), 0770));
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             const struct stat info = statusOf(host.cfgFile());
             EXPECT_EQ(0u, info.st_uid);
             EXPECT_EQ(nobodyGroupId(), info.st_gid);
             EXPECT_EQ(S_IFREG | 0660, info.st_mode);
         }},
        {"another user's writable file in a folder the user may write", Who::Nobody,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             EXPECT_EQ(0, ::chmod(host.cfgFile().c_str(), 0666));
             // The folder's mode would let nobody rename a new file over root's, but the file
             // would then change its owner. That the rename is possible is therefore not reason
             // enough to do it.
             EXPECT_EQ(0, ::chmod(host.cfgFolder().c_str(), 0777));
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_EQ(0u, statusOf(host.cfgFile()).st_uid);
         }},
        {"the file has a second hard link", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             // The backup name is the receiver here. Renaming a new file over the first name would
             // part the two: the link count would fall to 1 and the backup would keep the old
             // content.
             fs::create_hard_link(host.cfgFile(), host.cfgFolder() / "varnix-backup.cfg");
             return host.cfgFolder() / "varnix-backup.cfg";
         },
         [](const HostFolder& host) {
             EXPECT_EQ(2u, fs::hard_link_count(host.cfgFile()));
             EXPECT_EQ(readFile(host.cfgFile()), readFile(host.cfgFolder() / "varnix-backup.cfg"));
         }},
        {"the file's mode is 0600", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             ::chmod(host.cfgFile().c_str(), 0600);
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_EQ(S_IFREG | 0600, modeOf(host.cfgFile()));
         }},
        {"a read-only file in a folder the user may write", Who::Nobody,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             // Nobody owns the folder and could replace the file by a rename, whatever the file's
             // own mode. The read-only mode has to be respected all the same, so content and mode
             // must both stay.
             writeFile(host.cfgFile(), precious);
             ::chmod(host.cfgFile().c_str(), 0444);
             giveToNobody(host.cfgFile());
             giveToNobody(host.cfgFolder());
             return std::nullopt;
         },
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(host.cfgFile()));
             EXPECT_EQ(S_IFREG | 0444, modeOf(host.cfgFile()));
         }},
        {"a stored file the user may write but not read, in the user's folder", Who::Nobody,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             // With mode 0200 the owner may write but cannot read what is stored. A save that went
             // ahead would put its own content over settings that the load could not see.
             writeFile(host.cfgFile(), precious);
             ::chmod(host.cfgFile().c_str(), 0200);
             giveToNobody(host.cfgFile());
             giveToNobody(host.cfgFolder());
             return std::nullopt;
         },
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(host.cfgFile()));
             EXPECT_EQ(S_IFREG | 0200, modeOf(host.cfgFile()));
         }},
        {"a stored file the user may write but not read, in a folder the user may not write",
         Who::Nobody,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), precious);
             ::chmod(host.cfgFile().c_str(), 0200);
             // The folder is not given away this time, so a write in place is the one way open to
             // a save, and it must not be taken, since the content could not be read.
             giveToNobody(host.cfgFile());
             return std::nullopt;
         },
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(host.cfgFile()));
         }},
        {"a writable file in a folder the user may not write", Who::Nobody,
         [](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFile(), storedScale);
             // Only the file is given to nobody. No temporary file can be created in the folder,
             // nor anything renamed there, so the save must write into the existing file and leave
             // its owner and mode alone.
             giveToNobody(host.cfgFile());
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_EQ(S_IFREG | 0644, modeOf(host.cfgFile()));
             EXPECT_EQ(nobodyUserId(), statusOf(host.cfgFile()).st_uid);
         }},
        {"another user's writable file in a shared folder that only owners may rename in",
         Who::Nobody,
         [](const HostFolder& host) -> std::optional<fs::path> {
             // In the sticky folder nobody may create a temporary file, but a rename over root's
             // file is refused, as nobody owns neither that file nor the folder. The save has to
             // fall back to writing in place and clear its temporary file away.
             writeFile(host.cfgFile(), storedScale);
             ::chmod(host.cfgFile().c_str(), 0666);
             ::chmod(host.cfgFolder().c_str(), 01777);
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_EQ(0u, statusOf(host.cfgFile()).st_uid);
         }},
        {"the old temporary name is a link to another file", Who::Root,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.path() / "elsewhere.txt", precious);
             // A save that opened this fixed name for its temporary content would write through
             // the link into elsewhere.txt, or rename the link over the configuration file.
             fs::create_symlink("../elsewhere.txt", host.cfgFolder() / "varnix.cfg.tmp");
             return host.cfgFile();
         },
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(host.path() / "elsewhere.txt"));
             EXPECT_TRUE(fs::is_symlink(host.cfgFolder() / "varnix.cfg.tmp"));
         }},
        {"the old temporary name is an empty folder", Who::Root,
         [](const HostFolder& host) -> std::optional<fs::path> {
             fs::create_directory(host.cfgFolder() / "varnix.cfg.tmp");
             return host.cfgFile();
         },
         [](const HostFolder& host) {
             EXPECT_TRUE(fs::is_directory(host.cfgFolder() / "varnix.cfg.tmp"));
         }},
        {"the old temporary name is a file of the user's", Who::Root,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             writeFile(host.cfgFolder() / "varnix.cfg.tmp", precious);
             return host.cfgFile();
         },
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(host.cfgFolder() / "varnix.cfg.tmp"));
         }},
        {"temporary files of saves, held by a running save or by none, whatever their process ids",
         Who::Root,
         [&](const HostFolder& host) -> std::optional<fs::path> {
             const fs::path cfg = host.cfgFolder();
             // A save in another PID namespace: its process id means nothing here.
             heldLeftover = cfg / leftoverName(endedProcess());
             writeFile(heldLeftover, "a running save's");
             heldLock = ::open(heldLeftover.c_str(), O_RDONLY | O_CLOEXEC);
             // The lock belongs to this open file description, not to the process, so it also
             // conflicts with a descriptor that the save opens, although the save runs in this
             // same process. It is held until check closes heldLock.
             EXPECT_EQ(0, ::flock(heldLock, LOCK_EX));
             writeFile(cfg / leftoverName(endedProcess()), "half a file");
             // The parent process is alive but holds no lock on this file. The file must go
             // nevertheless: the lock decides whether a temporary file is in use, not the process
             // id in its name.
             writeFile(cfg / leftoverName(::getppid()), "half a file of a process that runs");
             fs::create_directory(cfg / leftoverName(endedProcess()));
             // A folder and a link that bear a leftover's name are not temporary files of a save.
             // The link's target is written just below, so that check can see whether cleaning up
             // reached through it.
             fs::create_symlink("../elsewhere.txt", cfg / leftoverName(endedProcess()));
             writeFile(host.path() / "elsewhere.txt", precious);
             return host.cfgFile();
         },
         [&](const HostFolder& host) {
             ::close(heldLock);
             EXPECT_EQ("a running save's", readFile(heldLeftover));
             EXPECT_FALSE(fs::exists(host.cfgFolder() / leftoverName(::getppid())));
             // Five names were planted. The two regular files without a lock go, and the locked
             // file, the folder and the link are the three left.
             EXPECT_EQ(3u, temporaries(host).size())
                 << "only the files no save holds go: the held one, the folder and the link stay";
             EXPECT_EQ(precious, readFile(host.path() / "elsewhere.txt"));
         }},
    };
    for (const Situation& situation : situations) {
        SCOPED_TRACE(situation.what);
        const HostFolder host;
        const std::optional<fs::path> receiver = situation.arrange(host);
        // An existing receiver that nobody saves into must keep its inode: in these rows a
        // replacement would change its owner or is refused by the folder. Root's rows are not
        // compared, as there a replacement is allowed as long as check holds.
        const bool inPlace = situation.who == Who::Nobody && receiver && fs::exists(*receiver);
        const ino_t inodeBefore = inPlace ? statusOf(*receiver).st_ino : 0;
        ASSERT_TRUE(loadChangeAndUnload(host, situation.who));
        if (receiver) {
            // A receiver that does not exist reads as empty content, which then fails the search
            // for the saved line instead of throwing.
            const std::string saved = readFile(*receiver).value_or("");
            EXPECT_TRUE(isWholeConfiguration(saved)) << saved;
            EXPECT_NE(std::string::npos, saved.find(savedLine));
            if (inPlace) {
                EXPECT_EQ(inodeBefore, statusOf(*receiver).st_ino) << "written in place";
            }
        }
        situation.check(host);
        for (const std::string& name : temporaries(host)) {
            // Two sorts of names may remain: the fixed old name, which a save must leave alone,
            // and those made by leftoverName. Any other match was created by the save under test.
            EXPECT_TRUE(name == "varnix.cfg.tmp" ||
                        name.find(".0123456789abcdef.") != std::string::npos)
                << "a save left " << name;
        }
    }
}

// Another user plants a link in the file's place after the plugin has loaded. In a sticky folder
// that anyone may write, the kernel follows only a link of the process's user or of the folder's
// owner (fs.protected_symlinks), and so does a save; elsewhere any link is followed.
TEST(SaveSituationsTest, InAStickySharedFolderASaveFollowsOnlyTheLinksTheKernelWould) {
    if (const std::string why = withoutRoot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // An id that is neither root, which the test runs as, nor the owner of the folder.
    constexpr uid_t otherUser = 1;
    // In the first row the link's owner 1 matches neither the process nor the folder's owner, both
    // root, so the link is refused. The last two rows each take away one half of the condition,
    // first the write permission for others and then the sticky bit, and the same link is
    // followed.
    const struct {
        const char* what;
        mode_t folderMode;
        uid_t linkOwner;
        bool followed;
    } cases[] = {
        {"another user's link in a sticky shared folder", 01777, otherUser, false},
        {"the process's own link in a sticky shared folder", 01777, ::geteuid(), true},
        {"another user's link in a folder only its owner may write", 0755, otherUser, true},
        {"another user's link in a shared folder without the sticky bit", 0777, otherUser, true},
    };
    const std::string precious = "the user's own words\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HostFolder host;
        const fs::path own = host.path() / "own.txt";
        writeFile(own, precious);
        ASSERT_EQ(0, ::chmod(host.cfgFolder().c_str(), c.folderMode));
        hostsim::World world(host.path());
        // The plugin loads while the file's place is still empty. The link appears afterwards, so
        // the save has to judge it at the time it writes and cannot rely on what the load found.
        const auto plugin = loadedPlugin(world);
        fs::create_symlink(own, host.cfgFile());
        ASSERT_EQ(0, ::lchown(host.cfgFile().c_str(), c.linkOwner, c.linkOwner));
        std::ifstream protection("/proc/sys/fs/protected_symlinks");
        int protectedLinks = 0;
        // The kernel's own answer is compared only where its protection is switched on. With the
        // setting at 0 it would follow the first row's link as well, while the save is held to the
        // same result either way.
        if (protection >> protectedLinks && protectedLinks == 1) {
            const int opened = ::open(host.cfgFile().c_str(), O_RDONLY | O_CLOEXEC);
            EXPECT_EQ(c.followed, opened >= 0) << "the kernel's own open";
            if (opened >= 0) {
                ::close(opened);
            }
        }
        world.setVariable("varnixWinXPos", "42");
        plugin->onUnload();
        const std::string content = readFile(own).value_or("");
        if (c.followed) {
            EXPECT_NE(std::string::npos, content.find(savedLine)) << content;
        } else {
            EXPECT_EQ(precious, content);
        }
        // Followed or refused, the link itself must remain: a save must not put a regular file in
        // its place.
        EXPECT_TRUE(fs::is_symlink(host.cfgFile()));
        EXPECT_TRUE(temporaries(host).empty());
    }
}

struct SpecialFile {
    const char* what;
    std::function<void(const fs::path&)> make;
    fs::file_type type; // of the file's place, links not followed
};

TEST(SaveSituationsTest, NothingButARegularFileIsOpenedSoNoCallBlocks) {
    const SpecialFile specials[] = {
        {"a FIFO", [](const fs::path& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0644)); },
         fs::file_type::fifo},
        {"a link to a device that never ends",
         [](const fs::path& path) { fs::create_symlink("/dev/zero", path); },
         fs::file_type::symlink},
        {"a socket",
         [](const fs::path& path) {
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             // The comparison is strict because strcpy also writes the terminating null. The name
             // that bind creates outlives the closed socket, so the plugin later finds a socket
             // that nobody listens on.
             ASSERT_LT(path.native().size(), sizeof(address.sun_path));
             std::strcpy(address.sun_path, path.c_str());
             const int socket = ::socket(AF_UNIX, SOCK_STREAM, 0);
             ASSERT_EQ(
                 0, ::bind(socket, reinterpret_cast<const sockaddr*>(&address), sizeof(address)));
             ::close(socket);
         },
         fs::file_type::socket},
    };
    for (const SpecialFile& special : specials) {
        SCOPED_TRACE(special.what);
        const HostFolder host;
        // The special file is there before the plugin loads, so both the load and the save at
        // unload meet it.
        special.make(host.cfgFile());
        // A call that blocks makes the child run out of time and fail.
        EXPECT_TRUE(inChild([&] {
            hostsim::World world(host.path());
            bool loaded = false;
            // The trace is set before the plugin loads, so a loadCfg call during the load is seen.
            // The flag lives in the child's memory, and the lambda's return value is what brings
            // the answer back to the test.
            world.setTrace([&loaded](std::string_view operation, std::string_view) {
                loaded = loaded || operation == "CVarManagerWrapper::loadCfg";
            });
            const auto plugin = loadedPlugin(world);
            world.setVariable("varnixWinXPos", "42");
            plugin->onUnload();
            return !loaded;
        }));
        // Looks at the place without following a link, so a save that had replaced the FIFO, link
        // or socket with a regular file would be noticed.
        EXPECT_EQ(special.type, fs::symlink_status(host.cfgFile()).type());
        EXPECT_TRUE(temporaries(host).empty());
    }
}

// Makes changes of one variable in a child process; with processId, the child runs in a PID
// namespace of its own, as its first process (1) or a later one (2), as in a container.
pid_t startSaver(const HostFolder& host, const char* name, std::optional<pid_t> processId) {
    constexpr int changes = 400;
    const pid_t child = ::fork();
    if (child != 0) {
        return child;
    }
    // Each process of the namespace's own waits for the next and ends as it ended.
    const auto waitFor = [](pid_t next) {
        int status = 0;
        ::_exit(next > 0 && ::waitpid(next, &status, 0) == next && WIFEXITED(status)
                    ? WEXITSTATUS(status)
                    : 5);
    };
    if (processId) {
        // The call does not move the caller: only children forked afterwards are in the new
        // namespace. That is why another fork follows at once, and its child becomes process 1
        // there.
        if (::unshare(CLONE_NEWPID) != 0) {
            ::_exit(3);
        }
        if (const pid_t first = ::fork(); first != 0) {
            waitFor(first);
        }
        // Process 1 has to stay and wait while the second one saves, because the kernel kills
        // everything left in a PID namespace when its first process ends.
        if (*processId == 2) {
            if (const pid_t second = ::fork(); second != 0) {
                waitFor(second);
            }
        }
        // Process 1 is the namespace's first; the second's id may be higher where the runtime
        // (ThreadSanitizer's) starts a process of its own there.
        if ((::getpid() == 1) != (*processId == 1)) {
            ::_exit(4);
        }
    }
    hostsim::World world(host.path());
    const auto plugin = loadedPlugin(world);
    // Sets the values 0 to 399 one after another. The child then leaves by _exit, so it neither
    // returns into the test's code nor runs the destructors and exit handlers it inherited from
    // the parent.
    for (int i = 0; i < changes; ++i) {
        world.setVariable(name, std::to_string(i));
    }
    ::_exit(0);
}

// Each save replaces the file whole, so a reader sees nothing but whole files; a save that took
// the other's temporary file for a leftover would make it write in place.
TEST(SaveSituationsTest, TwoProcessesSavingIntoOneFolderNeverShowAReaderAPartFile) {
    if (const std::string why = withoutRoot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    // In the second row the savers see their own ids as 1 and a small number, and neither id means
    // anything in the other's namespace. Whether a temporary file is in use therefore cannot be
    // told from the process id in its name.
    const struct {
        const char* what;
        std::optional<pid_t> firstId;
        std::optional<pid_t> secondId;
    } cases[] = {
        {"in one PID namespace", std::nullopt, std::nullopt},
        {"each in a PID namespace of its own, as its first process and a later one", 1, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const HostFolder host;
        std::vector<pid_t> savers = {startSaver(host, "varnixWinXPos", c.firstId),
                                     startSaver(host, "varnixWinYPos", c.secondId)};
        long reads = 0;
        long partFiles = 0;
        std::size_t running = savers.size();
        // Reads without a pause, so that as many reads as possible fall between or into the
        // savers' writes. Until the first save there is no file, and such a read is not counted.
        while (running > 0) {
            if (const std::optional<std::string> content = readFile(host.cfgFile())) {
                ++reads;
                partFiles += isWholeConfiguration(*content) ? 0 : 1;
            }
            for (pid_t& saver : savers) {
                int status = 0;
                // WNOHANG gives 0 while the saver still runs, so the reading goes on. An ended
                // saver is set to 0 and skipped from then on, because waitpid with an id of 0
                // would wait for any child of the process group.
                if (saver > 0 && ::waitpid(saver, &status, WNOHANG) == saver) {
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                        << "wait status " << status
                        << " (exit 3: no PID namespace could be made; 4: not the process asked "
                           "for)";
                    saver = 0;
                    --running;
                }
            }
        }
        EXPECT_GT(reads, 0) << "the savers ended before the file could be read once";
        EXPECT_EQ(0, partFiles) << "of " << reads << " reads";
        EXPECT_TRUE(isWholeConfiguration(readFile(host.cfgFile()).value_or("")));
        EXPECT_TRUE(temporaries(host).empty());
        std::cout << "two savers " << c.what << ": " << reads << " reads, " << partFiles
                  << " part files\n";
    }
}

TEST(SaveSituationsTest, LeftoversAreLookedForOnceAProcessAtItsFirstSave) {
    const HostFolder host;
    const fs::path leftover = host.cfgFolder() / leftoverName(endedProcess());
    EXPECT_TRUE(inChild([&] {
        hostsim::World world(host.path());
        const auto plugin = loadedPlugin(world);
        world.setVariable("varnixWinXPos", "1");
        // The leftover is planted between the first change and the second, so the first save
        // cannot have met it. That it is still there at the end shows that neither the second
        // change nor the unload looked again.
        writeFile(leftover, "half a file");
        world.setVariable("varnixWinXPos", "2");
        plugin->onUnload();
        return fs::exists(leftover);
    })) << "a later save of the same process looked again";
    EXPECT_TRUE(loadChangeAndUnload(host, Who::Root));
    EXPECT_FALSE(fs::exists(leftover)) << "the next process's first save leaves it";
}

// Runs saves in a child process while this one answers each open in folder, after onOpen has
// looked at the opened file (its name and status as at that moment) and changed what it likes:
// the opening process waits for the answer. The child's wait status; null where fanotify's
// permission events are not available.
std::optional<int> savesWithEachOpenAnswered(
    const fs::path& folder, const std::function<void()>& saves,
    const std::function<void(const fs::path& name, const struct stat& info)>& onOpen) {
    // Permission events need this notification class and the rights to ask for it. O_RDONLY is how
    // the descriptors that come with the events are opened, not the watch itself.
    const int watch = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY);
    if (watch < 0) {
        return std::nullopt;
    }
    // Set before the fork, so that not even the child's first open goes unseen. FAN_EVENT_ON_CHILD
    // extends the mark to the files directly in the folder, but not to those in folders below it.
    EXPECT_EQ(0, ::fanotify_mark(watch, FAN_MARK_ADD, FAN_OPEN_PERM | FAN_EVENT_ON_CHILD, AT_FDCWD,
                                 folder.c_str()));
    const pid_t saver = ::fork();
    if (saver == 0) {
        saves();
        ::_exit(0);
    }
    // A pidfd becomes readable when its process ends. One poll can thus wait for the next open and
    // for the saver's end together, without a timeout.
    const int saverEnded = static_cast<int>(::syscall(SYS_pidfd_open, saver, 0));
    EXPECT_LE(0, saverEnded);
    for (bool running = saver > 0 && saverEnded >= 0; running;) {
        // As long as an event is waiting, it is answered first, even if the saver has ended too.
        // When the pidfd alone is ready, running turns false, length is 0, and the loop over
        // events is passed by.
        pollfd waits[] = {{watch, POLLIN, 0}, {saverEnded, POLLIN, 0}};
        // Once the saver has ended, it waits for no answer.
        running = ::poll(waits, 2, -1) > 0 && (waits[0].revents & POLLIN);
        // The buffer is read as event records, so it needs their alignment. One read may bring
        // several records, and FAN_EVENT_NEXT moves on by the length of each while reducing what
        // is left.
        alignas(fanotify_event_metadata) char buffer[4096];
        const ssize_t length = running ? ::read(watch, buffer, sizeof buffer) : 0;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left);
             event = FAN_EVENT_NEXT(event, left)) {
            char name[PATH_MAX] = {};
            // An event carries an open descriptor, not a name. The link in /proc gives the file's
            // name at this moment; readlink adds no terminating null, hence the zeroed array and
            // the one byte kept back.
            const std::string link = "/proc/self/fd/" + std::to_string(event->fd);
            struct stat info {};
            EXPECT_LT(0, ::readlink(link.c_str(), name, sizeof name - 1));
            EXPECT_EQ(0, ::fstat(event->fd, &info));
            onOpen(name, info);
            // The opener stays stopped in its open until this answer is written, so onOpen has to
            // be done by now. Every open is allowed; without an answer the saver would hang and
            // the poll would wait for ever.
            const fanotify_response allow{event->fd, FAN_ALLOW};
            EXPECT_EQ(static_cast<ssize_t>(sizeof allow), ::write(watch, &allow, sizeof allow));
            ::close(event->fd);
        }
    }
    int status = -1;
    EXPECT_EQ(saver, ::waitpid(saver, &status, 0));
    ::close(saverEnded);
    ::close(watch);
    return status;
}

// Asks the same function of the platform code for the naming rule, so this test does not repeat
// the pattern. Only the last part of the path is compared, since the events give absolute names.
bool isTemporaryFile(const fs::path& name) {
    return platform::isTemporaryFileOf(configurationPath.filename(), name.filename());
}

// Each temporary file is looked at as it is when first opened, before the save can change it.
TEST(SaveSituationsTest, NobodyElseMayOpenATemporaryFileBeforeItHasTheFilesMode) {
    constexpr int saves = 50;
    const HostFolder host;
    writeFile(host.cfgFile(), storedScale);
    ASSERT_EQ(0, ::chmod(host.cfgFile().c_str(), 0600));
    // Plain counters are enough: the saves run in the child, but onOpen runs in this process,
    // between the child's open and its answer.
    int temporaries = 0;
    int openToOthers = 0;
    const std::optional<int> status = savesWithEachOpenAnswered(
        host.cfgFolder(),
        [&] {
            hostsim::World world(host.path());
            const auto plugin = loadedPlugin(world);
            for (int i = 0; i < saves; ++i) {
                world.setVariable("varnixWinXPos", std::to_string(i));
            }
        },
        [&](const fs::path& name, const struct stat& info) {
            if (isTemporaryFile(name)) {
                ++temporaries;
                // The mask keeps the bits of the group and of others: a file of mode 0644 gives
                // 044 and is counted, one of mode 0600 gives 0.
                openToOthers += (info.st_mode & 077) != 0 ? 1 : 0;
            }
        });
    if (!status) {
        GTEST_SKIP() << "fanotify's permission events are not available: " << std::strerror(errno);
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0);
    // Without this the next check could pass with no temporary file seen at all. It is a lower
    // bound because opens are counted, and one file may be opened more than once.
    EXPECT_LE(saves, temporaries);
    EXPECT_EQ(0, openToOthers) << "of " << temporaries << " temporary files";
    EXPECT_EQ(S_IFREG | 0600, modeOf(host.cfgFile()));
}

// As when an indexer holds each new temporary file: from its creation the folder takes no
// rename or removal until the save writes in place. A refused replace may have left the
// temporary file the only copy, so it goes once the file holds the content again.
TEST(SaveSituationsTest, TemporaryFilesThatCouldNotReplaceTheFileGoOnceItIsWrittenInPlace) {
    if (const std::string why = withoutRoot(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    constexpr int saves = 20;
    const HostFolder host;
    const fs::path cfg = host.cfgFolder();
    writeFile(host.cfgFile(), storedScale);
    // Nobody owns both the file and the folder, so a replacement would normally succeed. What
    // refuses it here is the change of the folder's mode in onOpen.
    giveToNobody(host.cfgFile());
    giveToNobody(cfg);
    int temporaries = 0;
    const std::optional<int> status = savesWithEachOpenAnswered(
        cfg,
        [&] {
            // The order matters: once setuid has given up root, the process may no longer drop its
            // groups or change its group id.
            if (::setgroups(0, nullptr) != 0 || ::setgid(nobodyGroupId()) != 0 ||
                ::setuid(nobodyUserId()) != 0) {
                ::_exit(2);
            }
            hostsim::World world(host.path());
            const auto plugin = loadedPlugin(world);
            for (int i = 0; i < saves; ++i) {
                world.setVariable("varnixWinXPos", std::to_string(i));
            }
        },
        [&](const fs::path& name, const struct stat&) {
            const bool temporary = isTemporaryFile(name);
            temporaries += temporary ? 1 : 0;
            // The open that creates a temporary file takes away write permission on the folder, so
            // the rename that follows fails. The next open of another file there, such as the
            // configuration file for writing in place, gives it back, and the temporary file can
            // then be removed.
            EXPECT_EQ(0, ::chmod(cfg.c_str(), temporary ? 0555 : 0755));
        });
    if (!status) {
        GTEST_SKIP() << "fanotify's permission events are not available: " << std::strerror(errno);
    }
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "wait status " << *status;
    EXPECT_LE(saves, temporaries);
    EXPECT_EQ(onlyTheFile, entryNames(cfg)) << "no refused save's temporary file stays";
    // The values run from 0 to 19, so the file must end with 19. This shows that the last save
    // reached the file although its replacement was refused.
    EXPECT_NE(std::string::npos, readFile(host.cfgFile())
                                     .value_or("")
                                     .find("varnixWinXPos \"" + std::to_string(saves - 1) + "\""));
}

} // namespace
} // namespace Varnix::testing
