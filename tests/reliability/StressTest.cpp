// Every kind of call the host makes, on threads of its own at once, for a bounded number of
// rounds. Run under ThreadSanitizer by the test command.
#include "ConfigurationShape.h"
#include "PluginFixture.h"
#include "input/StickSampling.h"

#include <imgui.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <mutex>
#include <random>
#include <string>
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

} // namespace
} // namespace Varnix::testing
