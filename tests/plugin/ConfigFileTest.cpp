#include "ConfigurationShape.h"
#include "DecimalCommaLocale.h"
#include "HostFrames.h"
#include "PluginFixture.h"
#include "platform/FileSave.h"
#include "settings/ConfigStore.h"
#include "settings/Settings.h"
#include "settings/SettingsTable.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <thread>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#ifdef _WIN32
#include "FullDiskFolder.h"
#endif

namespace Varnix::testing {
namespace {

// The text with each LF replaced by the stored file's line end.
std::string withStoredLineEnds(std::string_view text) {
    std::string result;
    for (const char c : text) {
        if (c == '\n') {
            result.append(storedLineEnd);
        } else {
            result.push_back(c);
        }
    }
    return result;
}

const std::string defaultFile = withStoredLineEnds(defaultFileWithLf);

// The default file with the value texts of the lines named replaced.
std::string fileWith(std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
    std::string lines;
    std::string_view rest = defaultFileWithLf;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        rest.remove_prefix(line.size() + 1);
        const std::string_view name = line.substr(0, line.find(' '));
        const auto* const replaced = std::find_if(
            values.begin(), values.end(), [&](const auto& value) { return value.first == name; });
        if (replaced != values.end()) {
            lines += std::string(name) + " \"" + std::string(replaced->second) + "\"\n";
        } else {
            lines += std::string(line) + "\n";
        }
    }
    return withStoredLineEnds(lines);
}
std::string fileWith(std::string_view name, std::string_view valueText) {
    return fileWith({{name, valueText}});
}

class ConfigFileTest : public PluginTest {
protected:
    std::optional<std::string> stored() const { return readFile(hostFolder.cfgFile()); }
    void store(const std::string& content) const { writeFile(hostFolder.cfgFile(), content); }

    // Unloads, then loads a fresh plugin object on a fresh world over the same host folder,
    // with the given file stored in between if there is one.
    void restart(const std::optional<std::string>& content = std::nullopt,
                 hostsim::CfgReading reading = hostsim::CfgReading::WholeFileFirst) {
        plugin->onUnload();
        if (content) {
            store(*content);
        }
        freshWorld = std::make_unique<hostsim::World>(hostFolder.path());
        freshWorld->setCfgReading(reading);
        plugin = std::make_shared<VarnixPlugin>();
        plugin->cvarManagerHandle = freshWorld->cvarManager();
        plugin->gameWrapperHandle = freshWorld->gameWrapper();
        plugin->onLoad();
    }

    hostsim::World& current() { return freshWorld ? *freshWorld : world; }

    // The window's x position as its variable's text, which a save stores.
    std::string xPosition() const { return world.variableText("varnixWinXPos").value_or(""); }

    // Where a save of another process names its temporary file; no saver holds one the test writes
    // there, as after its saver was killed.
    std::filesystem::path deadSaversTemporaryFile() const {
        return hostFolder.cfgFolder() /
               platform::temporaryFileName(configurationPath.filename(), 999999999, 0xabc);
    }

    std::unique_ptr<hostsim::World> freshWorld;
};

TEST_F(ConfigFileTest, AFirstStartCreatesNoFileAndAnUnloadWritesTheDefaults) {
    load();
    EXPECT_FALSE(stored());
    plugin->onUnload();
    EXPECT_EQ(defaultFile, stored());
}

// Each default is written twice, as the field's initial value and as the variable's default text;
// a fresh plugin's fields hold what the host reads from those texts.
TEST_F(ConfigFileTest, EveryFieldStartsAtItsVariablesDefault) {
    const VarnixPlugin fresh;
    load();
    for (const Setting& setting : settingsTable) {
        SCOPED_TRACE(std::string(setting.name));
        CVarWrapper variable = world.cvarManager()->getCvar(std::string(setting.name));
        std::visit(
            [&](auto field) {
                const auto initial = (fresh.*field).get();
                if constexpr (std::is_same_v<decltype(initial), const float>) {
                    EXPECT_EQ(variable.getFloatValue(), initial);
                } else if constexpr (std::is_same_v<decltype(initial), const bool>) {
                    EXPECT_EQ(variable.getBoolValue(), initial);
                } else {
                    const LinearColor read = variable.getColorValue();
                    EXPECT_EQ(read.R, initial.R);
                    EXPECT_EQ(read.G, initial.G);
                    EXPECT_EQ(read.B, initial.B);
                    EXPECT_EQ(read.A, initial.A);
                }
            },
            setting.field);
    }
}

TEST_F(ConfigFileTest, TheConfigurationPathIsTheHostFolderJoinedWithTheRelativePath) {
    EXPECT_EQ(configurationPath, plugin->cfgPath);
    load();
    EXPECT_EQ(hostFolder.cfgFile(), plugin->cfgPath);
    plugin->onLoad();
    EXPECT_EQ(hostFolder.cfgFile(), plugin->cfgPath);
}

TEST_F(ConfigFileTest, AHostFolderEndingInASeparatorGetsNoSecondOne) {
    hostsim::World slashWorld(hostFolder.path().string() + "/");
    plugin->cvarManagerHandle = slashWorld.cvarManager();
    plugin->gameWrapperHandle = slashWorld.gameWrapper();
    plugin->onLoad();
    // The relative part takes the platform's separator.
    EXPECT_EQ(hostFolder.path().string() + "/" + configurationPath.string(),
              plugin->cfgPath.string());
    plugin->onUnload();
    EXPECT_EQ(defaultFile, stored());
}

struct StoredFileCase {
    const char* what;
    std::string content;
    float expectedScale;
    float expectedWinXPos;
};

TEST_F(ConfigFileTest, StoredFilesLoadAndTheFirstRewriteRestoresAllElevenLinesInOrder) {
    const StoredFileCase cases[] = {
        {"only some lines", "varnixScale \"2.5\"\n", 2.5f, 0},
        {"extra console lines",
         "say hello\nvarnixWinXPos \"40\"\nvarnixScale \"3\"\nunknownCommand 1\n", 3, 40},
        {"another order", "varnixScale \"1.5\"\nvarnixWinXPos \"7\"\n", 1.5f, 7},
        {"CR LF line ends", "varnixScale \"4\"\r\nvarnixWinXPos \"9\"\r\n", 4, 9},
    };
    for (const StoredFileCase& c : cases) {
        SCOPED_TRACE(c.what);
        restart(c.content);
        EXPECT_EQ(c.expectedScale, plugin->scale.get());
        EXPECT_EQ(c.expectedWinXPos, plugin->winXPos.get());
        const std::vector<std::string> rewritten = storedLines(stored().value_or(""));
        ASSERT_EQ(11u, rewritten.size());
        for (std::size_t i = 0; i < settingsTable.size(); ++i) {
            EXPECT_EQ(settingsTable[i].name, rewritten[i].substr(0, rewritten[i].find(' ')));
        }
        EXPECT_EQ("varnixScale \"" + current().variableText("varnixScale").value_or("") + "\"",
                  rewritten[2]);
    }
}

TEST_F(ConfigFileTest, ACompleteFileIsUnchangedByALoadAndAnUnload) {
    const std::string complete = fileWith("varnixStickBorderColor", "(0.5, 0.25, 1, 0.75)");
    restart(complete);
    EXPECT_EQ(0.75f, plugin->stickBorderColor.get().A);
    plugin->onUnload();
    EXPECT_EQ(complete, stored());
}

TEST_F(ConfigFileTest, AChangeRewritesItsLineWithTheHostsText) {
    load();
    ASSERT_TRUE(world.setVariable("varnixWinYPos", "123.5"));
    EXPECT_EQ(fileWith("varnixWinYPos", "123.5"), stored());
    EXPECT_EQ(123.5f, plugin->winYPos.get());
}

TEST_F(ConfigFileTest, AConsoleChangeOutsideThePanelsRangeIsAcceptedAndUsed) {
    load();
    world.runConsoleLine("varnixScale 20");
    EXPECT_EQ(20, plugin->scale.get());
    EXPECT_EQ(fileWith("varnixScale", "20"), stored());
}

TEST_F(ConfigFileTest, AMissingCfgFolderWritesNothingAndTheNextStartLoadsNothing) {
    std::filesystem::remove_all(hostFolder.cfgFolder());
    load();
    world.setVariable("varnixScale", "3");
    plugin->onUnload();
    EXPECT_FALSE(std::filesystem::exists(hostFolder.cfgFolder()));
    restart();
    EXPECT_EQ(1, plugin->scale.get());
}

TEST_F(ConfigFileTest, AFolderInTheFilesPlaceIsLeftAlone) {
    std::filesystem::create_directory(hostFolder.cfgFile());
    load();
    world.setVariable("varnixScale", "3");
    plugin->onUnload();
    EXPECT_TRUE(std::filesystem::is_directory(hostFolder.cfgFile()));
    EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder()));
}

#if defined(_WIN32)
// The build mounts a small file system on this host folder's cfg folder; filling it up makes a
// write fail as on a full disk, after the file opened.
TEST_F(ConfigFileTest, AWriteFailingOnAFullDiskKeepsTheOldFileWhole) {
    const std::filesystem::path folder = fullDiskHostFolder("replaced");
    const std::filesystem::path file = folder / configurationPath;
    const std::filesystem::path filler = folder / configurationPath.parent_path() / "filler";
    if (const std::string why = whyTheCfgFolderMayNotBeFilled(file.parent_path()); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string old = fileWith("varnixScale", "2");
    writeFile(file, old);
    {
        std::ofstream fill(filler, std::ios::binary);
        const std::string block(4096, 'x');
        while (fill.write(block.data(), static_cast<std::streamsize>(block.size())) &&
               fill.flush()) {
        }
    }
    hostsim::World fullDiskWorld(folder);
    plugin->cvarManagerHandle = fullDiskWorld.cvarManager();
    plugin->gameWrapperHandle = fullDiskWorld.gameWrapper();
    plugin->onLoad();
    ASSERT_EQ(2, plugin->scale.get());
    fullDiskWorld.setVariable("varnixScale", "3");
    plugin->onUnload();
    EXPECT_EQ(3, plugin->scale.get());
    EXPECT_EQ(old, readFile(file));
    std::filesystem::remove(filler);
    EXPECT_EQ(onlyTheFile, entryNames(folder / configurationPath.parent_path()));
}
#else
TEST_F(ConfigFileTest, AWriteFailingPartWayKeepsTheOldFileWhole) {
    const std::string old = fileWith("varnixScale", "2");
    store(old);
    load();
    // A file-size limit below the file's size makes the write fail after it began.
    EXPECT_TRUE(inChildWithFileSizeLimit(64, [this] {
        world.setVariable("varnixScale", "3");
        return true;
    }));
    EXPECT_EQ(old, stored());
    EXPECT_EQ(onlyTheFile, entryNames(hostFolder.cfgFolder())) << "a temporary file stayed";
    world.setVariable("varnixScale", "3");
    EXPECT_EQ(fileWith("varnixScale", "3"), stored());
}
#endif

TEST_F(ConfigFileTest, AHostApplyingLinesWhileItReadsStillLosesNothing) {
    std::string complete = fileWith("varnixWinXPos", "11");
    complete.replace(complete.rfind("\"0.1\""), 5, "\"0.5\"");
    restart(complete, hostsim::CfgReading::LineByLine);
    EXPECT_EQ(11, plugin->winXPos.get());
    EXPECT_EQ(0.5f, plugin->dodgeDeadzoneCrossedAlpha.get());
    EXPECT_EQ(complete, stored());
}

TEST_F(ConfigFileTest, ChangesOnTwoThreadsAtOnceLeaveAWholeFileEqualToTheVariables) {
    load();
    const auto changeMany = [this](const char* name) {
        for (int i = 0; i < 200; ++i) {
            world.setVariable(name, std::to_string(i));
        }
    };
    std::thread first(changeMany, "varnixWinXPos");
    std::thread second(changeMany, "varnixWinYPos");
    first.join();
    second.join();
    std::string expected = fileWith("varnixWinXPos", "199");
    const std::string defaultY = "varnixWinYPos \"0.0\"";
    expected.replace(expected.find(defaultY), defaultY.size(), "varnixWinYPos \"199\"");
    EXPECT_EQ(expected, stored());
    EXPECT_EQ(199, plugin->winXPos.get());
    EXPECT_EQ(199, plugin->winYPos.get());
}

TEST_F(ConfigFileTest, ValuesHoldingQuotesAndLineBreaksCannotBreakTheFile) {
    load();
    std::vector<std::string> reported;
    world.setErrorSink([&reported](std::string_view message) { reported.emplace_back(message); });
    ASSERT_TRUE(world.setVariable("varnixWinXPos", "5\"; varnixScale \"9"));
    ASSERT_TRUE(world.setVariable("varnixWinYPos", "6\nvarnixScale 8\r\nbogus"));
    const std::string content = stored().value_or("");
    EXPECT_EQ(11u, storedLines(content).size());

    restart();
    EXPECT_EQ(5, plugin->winXPos.get());
    EXPECT_EQ(6, plugin->winYPos.get());
    EXPECT_EQ(1, plugin->scale.get());
    EXPECT_TRUE(reported.empty());
    EXPECT_EQ("5'; varnixScale '9", current().variableText("varnixWinXPos"));
}

TEST_F(ConfigFileTest, AFloatSurvivesSaveAndLoadBitForBitUnderADecimalCommaLocale) {
    if (const std::string why = testsupport::withoutDecimalCommaLocale(); !why.empty()) {
        GTEST_SKIP() << why;
    }
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(nullptr, std::setlocale(LC_ALL, testsupport::decimalCommaLocale));
    const float value = std::bit_cast<float>(std::uint32_t{0x3f9d70a4}); // close to 1.23
    load();
    world.cvarManager()->getCvar("varnixScale").setValue(value);
    restart();
    std::setlocale(LC_ALL, previous.c_str());
    EXPECT_EQ(std::bit_cast<std::uint32_t>(value),
              std::bit_cast<std::uint32_t>(plugin->scale.get()));
}

// A host whose loadCfg throws costs nothing stored: the plugin applies the stored lines itself;
// and when the host fails those too, the failure reaches the host and the file stays as it was,
// whatever changes follow.
TEST_F(ConfigFileTest, ALoadCfgThatThrowsCostsNothingStored) {
    const std::string saved = fileWith("varnixScale", "2.5");
    store(saved);
    world.failNext("CVarManagerWrapper::loadCfg");
    load();
    EXPECT_EQ(2.5f, plugin->scale.get());
    plugin->onUnload();
    EXPECT_EQ(saved, stored());

    freshWorld = std::make_unique<hostsim::World>(hostFolder.path());
    freshWorld->failNext("CVarManagerWrapper::loadCfg");
    freshWorld->failNext("CVarManagerWrapper::executeCommand");
    plugin = std::make_shared<VarnixPlugin>();
    plugin->cvarManagerHandle = freshWorld->cvarManager();
    plugin->gameWrapperHandle = freshWorld->gameWrapper();
    EXPECT_THROW(plugin->onLoad(), hostsim::HostFault);
    freshWorld->setVariable("varnixWinXPos", "7");
    plugin->onUnload();
    EXPECT_EQ(saved, stored());
}

// A host call that throws inside a save passes on to the host, whether the save was asked for by
// a change or made at a burst's end; the file keeps what it held, and the next change saves them
// all.
TEST_F(ConfigFileTest, AHostCallThrowingInASaveReachesTheHostAndLaterSavesStillRun) {
    load();
    world.setVariable("varnixWinXPos", "3");
    const std::optional<std::string> before = stored();
    world.failNext("CVarWrapper::getStringValue");
    EXPECT_THROW(world.setVariable("varnixScale", "2"), hostsim::HostFault);
    EXPECT_EQ(before, stored());
    EXPECT_EQ(2, plugin->scale.get());

    // A drag's saves, left unflushed for its burst's end: the frame after it, held still, whose
    // settings-page call ends the burst and saves.
    HostFrames frames(*plugin);
    ASSERT_TRUE(frames.dragX(3, 5)) << "the drag did not move the x position in every frame";
    world.failNext("CVarWrapper::getStringValue");
    EXPECT_THROW(frames.frame(), hostsim::HostFault);
    EXPECT_EQ(before, stored());

    world.setVariable("varnixShowNums", "0");
    EXPECT_EQ(
        fileWith({{"varnixWinXPos", xPosition()}, {"varnixScale", "2"}, {"varnixShowNums", "0"}}),
        stored());
}

TEST_F(ConfigFileTest, SavingBeforeLoadDoesNothing) {
    plugin->saveConfig();
    plugin->onUnload();
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->saveConfig();
    EXPECT_FALSE(stored());
}

TEST_F(ConfigFileTest, APathWithNoNarrowFormStillLoadsTheStoredValues) {
    store("varnixScale \"2.5\"\nvarnixWinXPos \"3\"; openmenu nothing\nsay \"x\"\n"
          "varnixWinYPos \"4;5\"\n");
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    plugin->cfgPath = hostFolder.cfgFile();
    registerSettings(*plugin);
    std::vector<std::string> reported;
    world.setErrorSink([&reported](std::string_view message) { reported.emplace_back(message); });
    plugin->configStore.load([](const std::filesystem::path&) { return std::nullopt; });
    EXPECT_EQ(2.5f, plugin->scale.get());
    EXPECT_EQ(0, plugin->winXPos.get());
    EXPECT_EQ(4, plugin->winYPos.get());
    EXPECT_TRUE(reported.empty());
    const std::vector<std::string> rewritten = storedLines(stored().value_or(""));
    ASSERT_EQ(11u, rewritten.size());
    EXPECT_EQ("varnixScale \"2.5\"", rewritten[2]);
    EXPECT_EQ("varnixWinYPos \"4;5\"", rewritten[1]);
}

// A drag on the settings page, through the host's frames with the overlay open: each frame of it
// saves, and the file keeps what it held until a frame passes without a change, which stores the
// drag's last value. A change from the console during a drag is stored at once, with the drag's;
// onUnload stores the drag's last value.
TEST_F(ConfigFileTest, ADragIsStoredAtTheEndOfAFrameWithoutAChangeAndAConsoleChangeAtOnce) {
    load();
    plugin->windowOpened();
    HostFrames frames(*plugin);
    world.setVariable("varnixWinXPos", "5");
    EXPECT_EQ(fileWith("varnixWinXPos", "5"), stored());
    frames.pressOnXPosition();
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(frames.moveBy(5)) << "the drag did not move the x position";
        EXPECT_EQ(fileWith("varnixWinXPos", "5"), stored()) << "during the drag";
    }
    const std::string dragged = xPosition();
    // Held still.
    frames.frame();
    EXPECT_EQ(fileWith("varnixWinXPos", dragged), stored());
    frames.frame();
    EXPECT_EQ(fileWith("varnixWinXPos", dragged), stored());

    ASSERT_TRUE(frames.dragX(1, 5)) << "the drag did not go on";
    // A change outside the UI calls, as from the console.
    world.setVariable("varnixScale", "2.0");
    EXPECT_EQ(fileWith({{"varnixWinXPos", xPosition()}, {"varnixScale", "2.0"}}), stored());

    ASSERT_TRUE(frames.dragX(1, 5)) << "the drag did not go on";
    const std::string last = xPosition();
    plugin->onUnload();
    EXPECT_EQ(fileWith({{"varnixWinXPos", last}, {"varnixScale", "2.0"}}), stored());
}

#if !defined(_WIN32)
// A drag's last frames are left for the end of its burst, and when no UI call follows, as when
// the game is killed right after the drag's last frame, that end never comes: the kill still
// keeps them, and the next start has them.
TEST_F(ConfigFileTest, ADragsLastFrameSurvivesAKillWithNoUiCallAfterIt) {
    const std::filesystem::path draggedTo = hostFolder.path() / "dragged-to";
    ASSERT_TRUE(inChild([&]() -> bool {
        hostsim::World game(hostFolder.path());
        const auto killed = loadedPlugin(game);
        game.setVariable("varnixWinXPos", "400");
        killed->windowOpened();
        HostFrames frames(*killed);
        const bool moved = frames.dragX(40, 5);
        writeFile(draggedTo, game.variableText("varnixWinXPos").value_or(""));
        // Ends as a kill does: no frame, no onUnload, no destructor.
        std::_Exit(moved ? 0 : 1);
    })) << "the drag did not move the x position in every frame";
    const std::string dragged = readFile(draggedTo).value_or("");
    EXPECT_EQ(fileWith("varnixWinXPos", "400"), stored())
        << "the drag's saves were flushed before its end";
    load();
    EXPECT_EQ(dragged, xPosition());
    plugin->onUnload();
    EXPECT_EQ(fileWith("varnixWinXPos", dragged), stored());
}
#endif

// In place a reader can catch a write half copied, so a drag writes a file with a second name
// once, when it ends: both names hold the file as it was during the drag, and the drag's last
// value after it.
TEST_F(ConfigFileTest, AFileWithASecondNameIsWrittenInPlaceOnceADragEnds) {
    const std::filesystem::path backup = hostFolder.cfgFolder() / "backup.cfg";
    store(defaultFile);
    std::filesystem::create_hard_link(hostFolder.cfgFile(), backup);
    load();
    plugin->windowOpened();
    HostFrames frames(*plugin);
    frames.pressOnXPosition();
    for (int frame = 0; frame < 5; ++frame) {
        ASSERT_TRUE(frames.moveBy(5)) << "the drag did not move the x position";
        EXPECT_EQ(defaultFile, readFile(backup));
    }
    frames.release();
    EXPECT_EQ(fileWith("varnixWinXPos", xPosition()), readFile(backup));
    EXPECT_EQ(fileWith("varnixWinXPos", xPosition()), stored());
}

// A process killed while the system's replace had moved the file aside leaves the settings in
// its temporary file alone: without a file, the next start takes one holding all eleven lines.
TEST_F(ConfigFileTest, WithoutAFileADeadProcesssTemporaryFileOfElevenWholeLinesIsTaken) {
    const std::string whole = fileWith("varnixScale", "2.5");
    const std::string lineEnd(storedLineEnd);
    const struct {
        const char* what;
        std::string content;
        bool taken;
    } cases[] = {
        {"eleven whole lines", whole, true},
        {"the last line cut short", whole.substr(0, whole.size() - lineEnd.size() - 1), false},
        {"without its last line end", whole.substr(0, whole.size() - lineEnd.size()), false},
        {"ten lines", whole.substr(0, whole.rfind("varnixDodgeDeadzoneCrossedAlpha")), false},
        {"empty", "", false},
    };
    const std::filesystem::path leftover = deadSaversTemporaryFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(hostFolder.cfgFile());
        writeFile(leftover, c.content);
        freshWorld = std::make_unique<hostsim::World>(hostFolder.path());
        plugin = loadedPlugin(*freshWorld);
        EXPECT_EQ(c.taken ? 2.5f : 1.0f, plugin->scale.get());
        EXPECT_EQ(c.taken, std::filesystem::exists(hostFolder.cfgFile()));
        EXPECT_EQ(c.taken, !std::filesystem::exists(leftover));
        plugin->onUnload();
        EXPECT_EQ(c.taken ? whole : defaultFile, stored());
    }
}

// A process killed before the end of a burst of saves left its latest settings in its temporary
// file: one written after the file, holding all eleven lines, takes the file's place at the next
// start; an older or a torn one doesn't, and goes with the first save.
TEST_F(ConfigFileTest, ADeadProcesssWholeTemporaryFileWrittenAfterTheFileTakesItsPlace) {
    const std::string whole = fileWith("varnixScale", "2.5");
    using std::chrono::seconds;
    const struct {
        const char* what;
        std::string content;
        seconds afterTheFile;
        bool taken;
    } cases[] = {
        {"whole, written after the file", whole, seconds(2), true},
        {"whole, written before the file", whole, seconds(-2), false},
        {"torn, written after the file", whole.substr(0, whole.size() / 2), seconds(2), false},
    };
    const std::filesystem::path leftover = deadSaversTemporaryFile();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store(defaultFile);
        writeFile(leftover, c.content);
        std::filesystem::last_write_time(
            leftover, std::filesystem::last_write_time(hostFolder.cfgFile()) + c.afterTheFile);
        freshWorld = std::make_unique<hostsim::World>(hostFolder.path());
        plugin = loadedPlugin(*freshWorld);
        EXPECT_EQ(c.taken ? 2.5f : 1.0f, plugin->scale.get());
        EXPECT_EQ(c.taken ? whole : defaultFile, stored());
        EXPECT_FALSE(std::filesystem::exists(leftover))
            << "taken, or removed by the first save as a dead process's leftover";
        plugin->onUnload();
    }
}

} // namespace
} // namespace Varnix::testing
