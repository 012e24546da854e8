// Every kind of call the host makes, on threads of its own at once, for a bounded number of
// rounds. Run under ThreadSanitizer by the test command.
#include "ConfigurationShape.h"
#include "PluginFixture.h"
#include "input/StickSampling.h"
#include "platform/FileSave.h"

#include <imgui.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace Varnix::testing {
namespace {

class StressTest : public PluginTest {};

std::string randomValue(const Setting& setting, std::mt19937& random) {
    std::uniform_real_distribution<float> unit(0, 1);
    if (std::holds_alternative<RelaxedColor VarnixPlugin::*>(setting.field)) {
        return "(" + std::to_string(unit(random)) + ", " + std::to_string(unit(random)) + ", " +
               std::to_string(unit(random)) + ", " + std::to_string(unit(random)) + ")";
    }
    if (std::holds_alternative<Relaxed<bool> VarnixPlugin::*>(setting.field)) {
        return random() % 2 == 0 ? "0" : "1";
    }
    return std::to_string(unit(random) * 900);
}

// Each variable as the host's console prints it, in registration order: the file the variables'
// values make.
std::string linesTheHostPrints(hostsim::World& world) {
    std::string lines;
    world.setOutputSink([&lines](std::string_view line) { lines += std::string(line) + "\n"; });
    for (const std::string& name : world.variableNames()) {
        world.runConsoleLine(name);
    }
    return lines;
}

TEST_F(StressTest, EventsFramesAndChangesAtOnceKeepAWholeFileEqualToTheVariables) {
    constexpr int inputEvents = 20000;
    constexpr int framesToDraw = 300;
    constexpr int changesPerThread = 600;
    load();
    std::atomic<long> saves{0};
    world.setTrace([&saves](std::string_view operation, std::string_view args) {
        if (operation == "CVarManagerWrapper::getCvar" && args == "varnixWinXPos") {
            ++saves;
        }
    });
    std::atomic<int> running{4};
    std::atomic<long> reads{0};
    std::atomic<long> badReads{0};

    std::thread game([&] {
        for (int i = 0; i < inputEvents; ++i) {
            ControllerInput input;
            input.horizontal = static_cast<float>(i % 200) / 100 - 1;
            input.vertical = 0.25f;
            input.fold = i % 7 == 0 ? 1.0f : 0.0f;
            world.setInput(input);
            world.deliverEvent(playerInputEvent);
            if (i % 50 == 0) {
                GamepadSettings settings;
                settings.dodgeInputThreshold = static_cast<float>(i % 100) / 100;
                world.setGamepadSettings(settings);
                world.deliverEvent(dodgeThresholdEvent);
            }
        }
        --running;
    });
    std::thread interface([&] {
        const TestUiContext ui(ImVec2(800, 600));
        plugin->setUiContext(ui.address());
        for (int i = 0; i < framesToDraw; ++i) {
            ImGui::NewFrame();
            plugin->renderWindow();
            ImGui::Begin("Plugins");
            plugin->renderSettingsPanel();
            ImGui::End();
            ImGui::Render();
        }
        --running;
    });
    std::vector<std::thread> changers;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        changers.emplace_back([&, seed] {
            std::mt19937 random(seed);
            for (int i = 0; i < changesPerThread; ++i) {
                const Setting& setting = settingsTable[random() % settingsTable.size()];
                world.setVariable(setting.name, randomValue(setting, random));
            }
            --running;
        });
    }
    std::thread reader([&] {
        while (running > 0) {
            if (const std::optional<std::string> content = readFile(hostFolder.cfgFile())) {
                ++reads;
                if (!isWholeConfiguration(*content)) {
                    ++badReads;
                }
            }
        }
    });
    game.join();
    interface.join();
    for (std::thread& changer : changers) {
        changer.join();
    }
    reader.join();
    world.setTrace(nullptr);

    EXPECT_EQ(0, badReads);
    EXPECT_GT(reads, 0);
    EXPECT_EQ(linesTheHostPrints(world), readFile(hostFolder.cfgFile()));
    std::cout << "stress: " << inputEvents << " input events, " << inputEvents / 50
              << " threshold events, " << framesToDraw << " frames, " << 2 * changesPerThread
              << " changes, " << saves << " saves, " << reads << " whole reads of the file\n";
}

// A host that holds a lock of each variable around the change closures it runs for that variable
// and takes the same lock in each operation on it, with changes on two threads at once. A save
// that waited for another thread's save inside a closure would hold one variable's lock and wait
// for a thread that needs it.
TEST_F(StressTest, SavesNeverWaitForEachOtherUnderAHostThatLocksAroundItsClosures) {
    constexpr int changesPerThread = 500;
    load();
    std::map<std::string, std::recursive_mutex, std::less<>> variableLocks;
    for (const Setting& setting : settingsTable) {
        variableLocks[std::string(setting.name)];
    }
    world.setTrace([&variableLocks](std::string_view operation, std::string_view args) {
        if (operation == "CVarManagerWrapper::getCvar" ||
            operation == "CVarWrapper::getStringValue") {
            const std::lock_guard lock(variableLocks.find(args)->second);
        }
    });
    std::atomic<int> finished{0};
    const auto changeMany = [&](const char* name) {
        std::recursive_mutex& variableLock = variableLocks.find(name)->second;
        for (int i = 0; i < changesPerThread; ++i) {
            const std::lock_guard lock(variableLock);
            world.setVariable(name, std::to_string(i));
        }
        ++finished;
    };
    std::thread first(changeMany, "varnixWinXPos");
    std::thread second(changeMany, "varnixWinYPos");
    // Deadlocked threads can't be joined: give them a minute, then end the whole run.
    for (int waited = 0; finished < 2 && waited < 600; ++waited) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (finished < 2) {
        ADD_FAILURE() << "the two changing threads wait for each other";
        std::abort();
    }
    first.join();
    second.join();
    world.setTrace(nullptr);

    EXPECT_EQ(linesTheHostPrints(world), readFile(hostFolder.cfgFile()));
    EXPECT_EQ(changesPerThread - 1, plugin->winXPos.get());
    EXPECT_EQ(changesPerThread - 1, plugin->winYPos.get());
}

// Every variable away from its default, in the form the plugin writes.
constexpr std::array<std::string_view, settingsTable.size()> storedTexts = {
    "412.0",
    "230.5",
    "1.5",
    "0",
    "(0.2, 0.4, 0.6, 1.0)",
    "(0.9, 0.1, 0.1, 1.0)",
    "(0.0, 0.8, 0.3, 0.5)",
    "8.0",
    "0",
    "2.5",
    "0.4",
};

// The lines of those values.
std::string storedLinesOfAllEleven() {
    std::string lines;
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        lines +=
            std::string(settingsTable[row].name) + " \"" + std::string(storedTexts[row]) + "\"\n";
    }
    return lines;
}

// Loads a plugin from host while one thread changes the variable of changedRow to changedText
// without a pause from the last variable's registration on, but for a pause as the host's load of
// the file starts, so that a save a change asked for before is on the disk by then. A few more
// changes follow, during the host's load or after it. Checks that the stored values are kept, and
// returns the changes made between the last variable's registration and the host's load.
long loadWhileAThreadChanges(const HostFolder& host, std::size_t changedRow,
                             std::string_view changedText) {
    hostsim::World world(host.path());
    std::atomic<bool> pause{false};  // asks the changing thread to pause between changes
    std::atomic<bool> paused{false}; // it has
    std::atomic<long> changes{0};
    long changesAtTheLastRegistration = 0;
    long changesBeforeTheHostsLoad = 0;
    std::optional<std::string> fileAsTheHostLoadsIt;
    world.setTrace([&](std::string_view operation, std::string_view args) {
        if (operation == "CVarWrapper::addOnValueChanged" && args == settingsTable.back().name) {
            // The changing thread is at work once the load's steps begin.
            for (const long before = changes; changes == before;) {
                std::this_thread::yield();
            }
            changesAtTheLastRegistration = changes;
        } else if (operation == "CVarManagerWrapper::loadCfg") {
            pause = true;
            while (!paused) {
                std::this_thread::yield();
            }
            fileAsTheHostLoadsIt = readFile(host.cfgFile());
            changesBeforeTheHostsLoad = changes - changesAtTheLastRegistration;
            pause = false;
        }
    });
    // A writer writes once more for each change made while it writes: the changes after the
    // pause are few, so that the load's own save ends.
    constexpr long changesAfterThePause = 20;
    std::atomic<long> changesLeft{-1};
    std::atomic<bool> loaded{false};
    std::thread changer([&] {
        while (!loaded && changesLeft != 0) {
            if (pause) {
                paused = true;
                while (pause) {
                    std::this_thread::yield();
                }
                paused = false;
                changesLeft = changesAfterThePause;
            } else if (world.setVariable(settingsTable[changedRow].name, changedText)) {
                ++changes;
                if (changesLeft > 0) {
                    --changesLeft;
                }
            }
        }
    });
    const std::shared_ptr<VarnixPlugin> plugin = loadedPlugin(world);
    loaded = true;
    changer.join();
    world.setTrace(nullptr);

    EXPECT_EQ(storedLinesOfAllEleven(), fileAsTheHostLoadsIt)
        << "a save before the host applied the stored values";
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        const std::string held = world.variableText(settingsTable[row].name).value_or("");
        if (row == changedRow) {
            EXPECT_TRUE(held == storedTexts[row] || held == changedText) << held;
        } else {
            EXPECT_EQ(storedTexts[row], held) << settingsTable[row].name;
        }
    }
    EXPECT_EQ(linesTheHostPrints(world), readFile(host.cfgFile()));
    return changesBeforeTheHostsLoad;
}

// A host may run a change closure on another thread while onLoad runs. A save asked for before
// the host has applied the stored values would write what the variables hold then, their
// defaults, in their place. The moment such a save would land varies, so each case runs several
// rounds.
TEST(LoadStressTest, AChangeWhileTheLoadRunsCostsNoStoredValue) {
    constexpr int roundsEach = 4;
    constexpr std::size_t changedRow = settingRow(&VarnixPlugin::winXPos);
    constexpr std::string_view changedText = "77.0";
    const struct {
        const char* where;
        std::optional<std::string> file; // null: no file
        bool inTemporaryFile; // the stored values are in one a killed save left, after the file
    } cases[] = {
        {"the file", storedLinesOfAllEleven(), false},
        {"a killed save's temporary file beside a file of defaults", std::string(defaultFileWithLf),
         true},
        {"a killed save's temporary file without a file", std::nullopt, true},
    };
    long changesBeforeTheHostsLoad = 0;
    for (const auto& c : cases) {
        for (int round = 0; round < roundsEach && !::testing::Test::HasFailure(); ++round) {
            SCOPED_TRACE(std::string(c.where) + ", round " + std::to_string(round));
            const HostFolder host;
            if (c.file) {
                writeFile(host.cfgFile(), *c.file);
            }
            if (c.inTemporaryFile) {
                const std::filesystem::path leftover =
                    host.cfgFolder() /
                    platform::temporaryFileName(configurationPath.filename(), 999999999, 0xabc);
                // No saver holds it, as after its process was killed.
                writeFile(leftover, storedLinesOfAllEleven());
                if (c.file) {
                    std::filesystem::last_write_time(
                        leftover,
                        std::filesystem::last_write_time(host.cfgFile()) + std::chrono::seconds(2));
                }
            }
            changesBeforeTheHostsLoad += loadWhileAThreadChanges(host, changedRow, changedText);
        }
    }
    std::cout << "load: " << changesBeforeTheHostsLoad
              << " changes after the last variable's registration and before the host's load of "
                 "the file, in all rounds\n";
}

} // namespace
} // namespace Varnix::testing
