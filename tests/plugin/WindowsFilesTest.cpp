// What only Windows shows of the configuration file: the code page of the narrow path handed to
// loadCfg, host folders with characters outside it, CR LF whatever the default file mode, files
// that another program holds open, and what a save keeps of a file's attributes and names.
#include "ConfigurationShape.h"
#include "FullDiskFolder.h"
#include "PluginFixture.h"
#include "platform/Files.h"
#include "platform/SaveSteps.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <clocale>
#include <fcntl.h>
#include <fstream>
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace Varnix::testing {
namespace {

// Wine's and an English Windows' code pages, which the expected bytes below are written in.
void requireWesternCodePages() {
    ASSERT_EQ(1252u, GetACP());
    ASSERT_EQ(437u, GetOEMCP());
}

// Switches the file functions to OEM or ANSI, and back to ANSI at the end.
class FileFunctionsCodePage {
public:
    explicit FileFunctionsCodePage(bool oem) {
        if (oem) {
            SetFileApisToOEM();
        }
    }
    ~FileFunctionsCodePage() { SetFileApisToANSI(); }
    FileFunctionsCodePage(const FileFunctionsCodePage&) = delete;
    FileFunctionsCodePage& operator=(const FileFunctionsCodePage&) = delete;
};

TEST(NarrowPathTest, UsesTheFileFunctionsCodePageAndNeverSubstitutesACharacter) {
    requireWesternCodePages();
    const struct {
        const char* what;
        const wchar_t* path;
        bool oem;
        const char* runtimeLocale;
        std::optional<std::string> narrow;
    } cases[] = {
        {"ANSI", L"C:\\caf\u00e9", false, "C", "C:\\caf\xe9"},
        {"OEM", L"C:\\caf\u00e9", true, "C", "C:\\caf\x82"},
        {"a runtime locale of another code page", L"C:\\caf\u00e9", false, ".437", "C:\\caf\xe9"},
        {"a letter only OEM has", L"C:\\\u03a9", true, "C", "C:\\\xea"},
        {"a letter ANSI lacks", L"C:\\\u03a9", false, "C", std::nullopt},
        {"a best fit would be a plain A", L"C:\\\u0100", false, "C", std::nullopt},
        {"a letter neither has", L"C:\\\u4e2d", true, "C", std::nullopt},
    };
    const std::string previousLocale = std::setlocale(LC_ALL, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(nullptr, std::setlocale(LC_ALL, c.runtimeLocale));
        const FileFunctionsCodePage codePage(c.oem);
        EXPECT_EQ(c.narrow, platform::narrowForFileFunctions(c.path));
    }
    std::setlocale(LC_ALL, previousLocale.c_str());
}

TEST(NarrowPathTest, Utf8EncodesEveryCharacterButAnUnpairedSurrogate) {
    EXPECT_EQ("caf\xc3\xa9\xe4\xb8\xad", platform::narrowInCodePage(L"caf\u00e9\u4e2d", CP_UTF8));
    EXPECT_EQ(std::nullopt,
              platform::narrowInCodePage(std::wstring{L'a', wchar_t{0xd800}}, CP_UTF8));
}

TEST(NonAsciiHostFolderTest, SavesAndLoadsThroughTheWidePathInEveryCodePage) {
    requireWesternCodePages();
    const struct {
        const char* what;
        const wchar_t* name;
        bool oem;
        bool throughLoadCfg; // otherwise the stored lines run through the console
    } cases[] = {
        {"letters ANSI has", L"\u00e9t\u00e9", false, true},
        {"a letter only OEM has, in ANSI", L"\u03a9", false, false},
        {"a letter only OEM has, in OEM", L"\u03a9", true, true},
        {"a letter no code page here has", L"\u4e2d\u6587", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const FileFunctionsCodePage codePage(c.oem);
        const HostFolder folder(c.name);
        writeFile(folder.cfgFile(), "varnixScale \"2.5\"\r\nvarnixWinXPos \"7\"\r\n");
        hostsim::World world(folder.path());
        std::vector<std::string> operations;
        std::vector<std::string> reported;
        world.setTrace([&operations](std::string_view operation, std::string_view) {
            operations.emplace_back(operation);
        });
        world.setErrorSink(
            [&reported](std::string_view message) { reported.emplace_back(message); });
        const auto plugin = loadedPlugin(world);

        EXPECT_EQ(2.5f, plugin->scale.get());
        EXPECT_EQ(7, plugin->winXPos.get());
        EXPECT_TRUE(reported.empty());
        const auto count = [&operations](std::string_view name) {
            return std::count(operations.begin(), operations.end(), name);
        };
        EXPECT_EQ(c.throughLoadCfg ? 1 : 0, count("CVarManagerWrapper::loadCfg"));
        EXPECT_EQ(2, count("GameWrapper::HookEvent")); // onLoad went on after the load

        world.setVariable("varnixWinYPos", "4");
        const std::string content = readFile(folder.cfgFile()).value_or("");
        EXPECT_NE(std::string::npos, content.find("varnixWinYPos \"4\"\r\n"));
        EXPECT_NE(std::string::npos, content.find("varnixScale \"2.5\"\r\n"));
        plugin->onUnload();
    }
}

// The default file, each line ending in CR LF, as the host's platform has it.
std::string defaultFileWithCrLf() {
    std::string content;
    for (const char c : defaultFileWithLf) {
        content += c == '\n' ? "\r\n" : std::string(1, c);
    }
    return content;
}

// Microsoft's runtime has a setter, and deprecates writing the variable; MinGW's msvcrt has only
// the variable.
void setDefaultFileMode(int mode) {
#if defined(_MSC_VER) || defined(_UCRT)
    ASSERT_EQ(0, _set_fmode(mode));
#else
    _fmode = mode;
#endif
}

class WindowsConfigFileTest : public PluginTest {};

TEST_F(WindowsConfigFileTest, EveryLineEndsInCrLfWhateverTheDefaultFileMode) {
    for (const int mode : {_O_TEXT, _O_BINARY}) {
        SCOPED_TRACE(mode == _O_TEXT ? "text" : "binary");
        std::filesystem::remove(hostFolder.cfgFile());
        setDefaultFileMode(mode);
        load();
        plugin->onUnload();
        setDefaultFileMode(_O_TEXT);
        EXPECT_EQ(defaultFileWithCrLf(), readFile(hostFolder.cfgFile()));
    }
}

TEST_F(WindowsConfigFileTest, AFileAnotherProgramHoldsOpenReceivesTheNewContentIfItShares) {
    const struct {
        const char* what;
        DWORD sharing;
        bool receives;
    } cases[] = {
        {"full sharing", FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, true},
        {"no delete sharing: rewritten in place", FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        {"no write sharing", FILE_SHARE_READ, false},
    };
    load();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        world.setVariable("varnixScale", "2");
        const std::optional<std::string> before = readFile(hostFolder.cfgFile());
        const HANDLE held = CreateFileW(hostFolder.cfgFile().c_str(), GENERIC_READ, c.sharing,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, held);
        world.setVariable("varnixScale", "3");
        const std::optional<std::string> after = readFile(hostFolder.cfgFile());
        CloseHandle(held);
        ASSERT_TRUE(before);
        EXPECT_NE(std::string::npos, before->find("varnixScale \"2\"\r\n"));
        if (c.receives) {
            EXPECT_NE(std::string::npos, after.value_or("").find("varnixScale \"3\"\r\n"));
        } else {
            EXPECT_EQ(before, after);
        }
        EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder())) << "a temporary file stayed";
    }
}

// Wine's replace moves the old file aside before it moves the new one in, so a reader, or a
// second instance starting, could find no file at all: saves take the atomic rename there.
TEST_F(WindowsConfigFileTest, AReaderNeverFindsTheFileMissingWhileSavesReplaceIt) {
    load();
    world.setVariable("varnixWinXPos", "1");
    std::atomic<bool> saving{true};
    std::thread saver([&] {
        for (int i = 0; i < 300; ++i) {
            world.setVariable("varnixWinXPos", std::to_string(i));
        }
        saving = false;
    });
    long looks = 0;
    long missing = 0;
    while (saving) {
        ++looks;
        missing += GetFileAttributesW(hostFolder.cfgFile().c_str()) == INVALID_FILE_ATTRIBUTES;
    }
    saver.join();
    EXPECT_EQ(0, missing) << "of " << looks << " looks";
    EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder()));
}

// Windows' own functions take only a backslash between a folder and a name: a path with a slash
// made Wine's refused replace leave its file one folder up, in the host folder.
TEST_F(WindowsConfigFileTest, ThePathHasTheSystemsSeparatorAndARefusedReplaceLeavesNoFile) {
    load();
    EXPECT_TRUE(plugin->cfgPath.native().ends_with(L"\\cfg\\varnix.cfg"))
        << plugin->cfgPath.string();
    world.setVariable("varnixScale", "2");
    // Wine refuses to move a file over one that is held open, even with full sharing.
    const HANDLE held = CreateFileW(hostFolder.cfgFile().c_str(), GENERIC_READ,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    world.setVariable("varnixScale", "3");
    CloseHandle(held);
    EXPECT_NE(std::string::npos,
              readFile(hostFolder.cfgFile()).value_or("").find("varnixScale \"3\"\r\n"));
    std::vector<std::filesystem::path> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder.path())) {
        names.push_back(std::filesystem::relative(entry.path(), hostFolder.path()));
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(
        (std::vector<std::filesystem::path>{configurationPath.parent_path(), configurationPath}),
        names);
}

// Deduplicated, compressed or cloud files are reparse points too, but the system's open reads
// and writes them as any file.
TEST(ReparsePointTest, OnlySymbolicLinksAndMountPointsCountAsLinks) {
    const struct {
        const char* what;
        unsigned long tag;
        bool link;
    } cases[] = {
        {"a symbolic link", IO_REPARSE_TAG_SYMLINK, true},
        {"a mount point or junction", IO_REPARSE_TAG_MOUNT_POINT, true},
        {"deduplicated", 0x80000013, false},
        {"compressed with compact", 0x80000017, false},
        {"a cloud placeholder", 0x9000001a, false},
        {"a placeholder of a program's execution alias", 0x8000001b, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.link, platform::steps::isLinkTag(c.tag)) << c.what;
    }
}

TEST_F(WindowsConfigFileTest, AFileHeldWithoutReadSharingAtStartUpIsNeverOverwritten) {
    const std::string stored = "varnixScale \"2\"\r\nvarnixWinXPos \"7\"\r\n";
    writeFile(hostFolder.cfgFile(), stored);
    const HANDLE held = CreateFileW(hostFolder.cfgFile().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, held);
    load();
    CloseHandle(held);
    world.setVariable("varnixScale", "3");
    plugin->onUnload();
    EXPECT_EQ(stored, readFile(hostFolder.cfgFile()));
    EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder())) << "a save left a file";
}

// The file's identity on its volume, which a replace changes and a write in place keeps.
ULONGLONG fileIndexOf(const std::filesystem::path& path) {
    const HANDLE file = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    BY_HANDLE_FILE_INFORMATION information{};
    EXPECT_TRUE(GetFileInformationByHandle(file, &information));
    CloseHandle(file);
    return (ULONGLONG{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
}

TEST(LongPathTest, AFileWithinTheTemporaryNamesLengthOfMaxPathIsStillReplaced) {
    const ScratchFolder scratch;
    // The file's path is 250 characters: the temporary's is past MAX_PATH.
    const std::size_t cfgPart = configurationPath.native().size() + 1;
    const std::size_t used = scratch.path().native().size() + 1;
    ASSERT_LT(used + cfgPart + 10, 250u);
    const std::filesystem::path host = scratch.path() / std::wstring(250 - used - cfgPart, L'h');
    std::filesystem::create_directories(host / configurationPath.parent_path());
    const std::filesystem::path file = host / configurationPath;
    ASSERT_EQ(250u, file.native().size());
    writeFile(file, "varnixScale \"2\"\r\n");

    hostsim::World world(host);
    const auto plugin = loadedPlugin(world);
    world.setVariable("varnixWinXPos", "42");
    // Taken just before the one save it judges: a file an earlier save replaced frees its index,
    // which the next temporary file may be given again.
    const ULONGLONG before = fileIndexOf(file);
    plugin->onUnload();
    EXPECT_NE(std::string::npos, readFile(file).value_or("").find("varnixWinXPos \"42\"\r\n"));
    EXPECT_NE(before, fileIndexOf(file)) << "written in place";
    EXPECT_EQ(onlyTheFile, entryNames(host / configurationPath.parent_path()))
        << "a save left a file";
}

// The owner and access control list the system gives the file, self-relative.
std::vector<unsigned char> securityOf(const std::filesystem::path& path) {
    constexpr SECURITY_INFORMATION wanted = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    GetFileSecurityW(path.c_str(), wanted, nullptr, 0, &needed);
    std::vector<unsigned char> descriptor(needed);
    EXPECT_TRUE(GetFileSecurityW(path.c_str(), wanted, descriptor.data(), needed, &needed));
    return descriptor;
}

// A file given an access control list of its own, which a new file in its folder would not get,
// is written in place, and keeps it; a plain one is replaced.
TEST_F(WindowsConfigFileTest, AFileWithItsOwnAccessControlIsWrittenInPlaceAndKeepsIt) {
    load();
    world.setVariable("varnixWinXPos", "1");
    const std::filesystem::path file = hostFolder.cfgFile();
    ULONGLONG before = fileIndexOf(file);
    world.setVariable("varnixWinXPos", "2");
    EXPECT_NE(before, fileIndexOf(file)) << "a plain file is replaced";

    // Read and write for its owner alone, and nothing inherited from the folder.
    SECURITY_DESCRIPTOR own{};
    ASSERT_TRUE(InitializeSecurityDescriptor(&own, SECURITY_DESCRIPTOR_REVISION));
    alignas(DWORD) unsigned char aclBuffer[256] = {};
    auto* acl = reinterpret_cast<PACL>(aclBuffer);
    ASSERT_TRUE(InitializeAcl(acl, sizeof aclBuffer, ACL_REVISION));
    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    alignas(TOKEN_USER) unsigned char userBuffer[256] = {};
    DWORD length = 0;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, userBuffer, sizeof userBuffer, &length));
    CloseHandle(token);
    const PSID user = reinterpret_cast<TOKEN_USER*>(userBuffer)->User.Sid;
    ASSERT_TRUE(
        AddAccessAllowedAce(acl, ACL_REVISION, FILE_GENERIC_READ | FILE_GENERIC_WRITE, user));
    ASSERT_TRUE(SetSecurityDescriptorDacl(&own, TRUE, acl, FALSE));
    ASSERT_TRUE(SetSecurityDescriptorControl(&own, SE_DACL_PROTECTED, SE_DACL_PROTECTED));
    ASSERT_TRUE(SetFileSecurityW(file.c_str(), DACL_SECURITY_INFORMATION, &own));
    const std::vector<unsigned char> security = securityOf(file);
    before = fileIndexOf(file);

    world.setVariable("varnixWinXPos", "3");
    EXPECT_NE(std::string::npos, readFile(file).value_or("").find("varnixWinXPos \"3\"\r\n"));
    EXPECT_EQ(before, fileIndexOf(file)) << "replaced";
    EXPECT_EQ(security, securityOf(file));
    EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder())) << "a save left a file";
}

// In place (the file has a second name) on a disk with no block left, a save that needs one more
// keeps the old file whole instead of emptying it first.
TEST(WindowsInPlaceTest, AFullDiskKeepsTheOldFileWhole) {
    const std::filesystem::path folder = fullDiskHostFolder("in-place");
    const std::filesystem::path file = folder / configurationPath;
    const std::filesystem::path secondName =
        folder / configurationPath.parent_path() / "backup.cfg";
    const std::filesystem::path filler = folder / configurationPath.parent_path() / "filler";
    if (const std::string why = whyTheCfgFolderMayNotBeFilled(file.parent_path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    writeFile(file, "varnixScale \"2\"\r\n");
    ASSERT_TRUE(CreateHardLinkW(secondName.c_str(), file.c_str(), nullptr));
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               fill.flush()) {
        }
    }
    hostsim::World world(folder);
    const auto plugin = loadedPlugin(world);
    // The save after loading fits the block the file has; the next one needs more.
    const std::string old = readFile(file).value_or("");
    ASSERT_NE(std::string::npos, old.find("varnixScale \"2\"\r\n"));
    world.setVariable("varnixWinXPos", std::string(5000, '8'));
    EXPECT_EQ(old, readFile(file));
    EXPECT_EQ(old, readFile(secondName));
    for (const auto& made : {filler, secondName, file}) {
        std::filesystem::remove(made);
    }
    EXPECT_TRUE(entryNames(folder / configurationPath.parent_path()).empty())
        << "a save left a file";
}

DWORD attributesOf(const std::filesystem::path& path) {
    return GetFileAttributesW(path.c_str());
}

struct WindowsSituation {
    const char* what;
    std::function<void(const HostFolder&)> arrange;
    bool receives; // the configuration file takes the new value
    std::function<void(const HostFolder&)> check;
};

// What a save may touch on Windows: the file, whatever attributes or names it has, and the
// temporary files it makes itself.
TEST_F(WindowsConfigFileTest, ASaveKeepsAttributesAndNamesAndTouchesNothingElse) {
    const std::string precious = "the user's own words\r\n";
    const auto oldTemporary = [](const HostFolder& host) {
        return host.cfgFolder() / "varnix.cfg.tmp";
    };
    // Named as this process's saves name theirs: the name says nothing of who still holds it.
    const std::wstring heldTemporaryName =
        L"varnix.cfg." + std::to_wstring(GetCurrentProcessId()) + L".0123456789abcdef.tmp";
    HANDLE heldTemporary = INVALID_HANDLE_VALUE;
    const WindowsSituation situations[] = {
        {"a read-only file",
         [](const HostFolder& host) {
             writeFile(host.cfgFile(), "varnixScale \"2\"\r\n");
             SetFileAttributesW(host.cfgFile().c_str(), FILE_ATTRIBUTE_READONLY);
         },
         false,
         [](const HostFolder& host) {
             EXPECT_EQ("varnixScale \"2\"\r\n", readFile(host.cfgFile()));
             EXPECT_TRUE(attributesOf(host.cfgFile()) & FILE_ATTRIBUTE_READONLY);
             SetFileAttributesW(host.cfgFile().c_str(), FILE_ATTRIBUTE_NORMAL);
         }},
        {"a hidden file",
         [](const HostFolder& host) {
             writeFile(host.cfgFile(), "varnixScale \"2\"\r\n");
             SetFileAttributesW(host.cfgFile().c_str(), FILE_ATTRIBUTE_HIDDEN);
         },
         true,
         [](const HostFolder& host) {
             EXPECT_TRUE(attributesOf(host.cfgFile()) & FILE_ATTRIBUTE_HIDDEN);
         }},
        {"a file with a second name",
         [](const HostFolder& host) {
             writeFile(host.cfgFile(), "varnixScale \"2\"\r\n");
             ASSERT_TRUE(CreateHardLinkW((host.cfgFolder() / "backup.cfg").c_str(),
                                         host.cfgFile().c_str(), nullptr));
         },
         true,
         [](const HostFolder& host) {
             EXPECT_EQ(readFile(host.cfgFile()), readFile(host.cfgFolder() / "backup.cfg"));
             std::filesystem::remove(host.cfgFolder() / "backup.cfg");
         }},
        {"temporary files of a save, one its saver has left and one it holds",
         [&](const HostFolder& host) {
             const std::filesystem::path cfg = host.cfgFolder();
             writeFile(cfg / "varnix.cfg.4294967280.0123456789abcdef.tmp", "half a file");
             writeFile(cfg / heldTemporaryName, "a running save's");
             // As a saver holds its temporary file: open, sharing nothing.
             heldTemporary = CreateFileW((cfg / heldTemporaryName).c_str(), GENERIC_WRITE, 0,
                                         nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
             ASSERT_NE(INVALID_HANDLE_VALUE, heldTemporary);
         },
         true,
         [&](const HostFolder& host) {
             const std::filesystem::path cfg = host.cfgFolder();
             EXPECT_FALSE(
                 std::filesystem::exists(cfg / "varnix.cfg.4294967280.0123456789abcdef.tmp"));
             EXPECT_TRUE(std::filesystem::exists(cfg / heldTemporaryName));
             CloseHandle(heldTemporary);
             std::filesystem::remove(cfg / heldTemporaryName);
         }},
        {"a folder at the old temporary name",
         [&](const HostFolder& host) { std::filesystem::create_directory(oldTemporary(host)); },
         true,
         [&](const HostFolder& host) {
             EXPECT_TRUE(std::filesystem::is_directory(oldTemporary(host)));
             std::filesystem::remove(oldTemporary(host));
         }},
        {"a file of the user's at the old temporary name",
         [&](const HostFolder& host) { writeFile(oldTemporary(host), precious); }, true,
         [&](const HostFolder& host) {
             EXPECT_EQ(precious, readFile(oldTemporary(host)));
             std::filesystem::remove(oldTemporary(host));
         }},
    };
    for (const WindowsSituation& situation : situations) {
        SCOPED_TRACE(situation.what);
        // A folder of its own: a process looks for leftovers at its first save to a file.
        const HostFolder host;
        situation.arrange(host);
        hostsim::World situationWorld(host.path());
        plugin = std::make_shared<VarnixPlugin>();
        plugin->cvarManagerHandle = situationWorld.cvarManager();
        plugin->gameWrapperHandle = situationWorld.gameWrapper();
        plugin->onLoad();
        situationWorld.setVariable("varnixWinXPos", "42");
        plugin->onUnload();
        EXPECT_EQ(situation.receives,
                  readFile(host.cfgFile()).value_or("").find("varnixWinXPos \"42\"\r\n") !=
                      std::string::npos);
        situation.check(host);
        EXPECT_EQ(onlyTheFile, entryNames(host.cfgFolder())) << "a save left a file";
    }
}

} // namespace
} // namespace Varnix::testing
