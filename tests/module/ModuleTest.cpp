// The built plugin module, loaded through the platform's dynamic loader as the host loads it.
#include "BuiltFiles.h"
#include "TestFiles.h"
#include "VarnixPlugin.h"
#include "app/PluginHost.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using BakkesMod::Plugin::PluginSettingsWindow;
using BakkesMod::Plugin::PluginWindow;
using ::testing::ElementsAre;
using ::testing::Pair;

// Loads the built module file at run time and checks it in stages: the raw bytes of its exports
// record, the getPlugin and deleteMe pair that manages its single plugin object, and a full load
// through PluginHost. Code and objects of the plugin live in the module, so whatever is taken from
// it has to be released before the module closes. For full loads a fixture records the host calls
// the plugin makes, in order, and the tests compare that record.
const std::filesystem::path modulePath = besideThisProgram(VARNIX_MODULE_FILE);

// Copying the bytes avoids needing the record's type or an aligned address, but T must be
// trivially copyable.
template <class T> T at(const unsigned char* record, std::size_t offset) {
    T value;
    std::memcpy(&value, record + offset, sizeof value);
    return value;
}

TEST(ModuleTest, TheExportsRecordHoldsItsFieldsAtTheirOffsets) {
    const hostsim::DynamicLibrary library(modulePath);
    const auto* record = static_cast<const unsigned char*>(library.symbol("exports"));
    ASSERT_NE(nullptr, record);
    // The offsets fix a 64-bit layout: two 32-bit integers fill bytes 0 to 7, then eight-byte
    // fields follow from 8 up to the last at 56.
    EXPECT_EQ(95, at<std::int32_t>(record, 0));
    EXPECT_EQ(0, at<std::int32_t>(record, 4));
    EXPECT_THAT(at<const char*>(record, 8), ::testing::EndsWith("PluginExports.cpp"));
    EXPECT_STREQ("VarnixPlugin", at<const char*>(record, 16));
    EXPECT_STREQ("Varnix", at<const char*>(record, 24));
    EXPECT_STREQ("0.0.3", at<const char*>(record, 32));
    EXPECT_EQ(0u, at<std::uint64_t>(record, 40));
    EXPECT_EQ(library.symbol("getPlugin"), at<void*>(record, 48));
    EXPECT_EQ(library.symbol("deleteMe"), at<void*>(record, 56));
}

TEST(ModuleTest, GetPluginKeepsOneObjectAndDeleteMeReleasesIt) {
    const hostsim::PluginModule module(modulePath);
    module.deleteMe(); // an empty singleton: nothing to do

    // This points to the module's own shared_ptr, not to a copy, so it can still be looked at
    // after deleteMe has emptied it.
    auto* const handle = module.getPlugin();
    ASSERT_TRUE(*handle);
    // A count of one means the module is the sole owner, so its deleteMe really destroys the
    // object.
    EXPECT_EQ(1, handle->use_count());
    auto* const first = handle->get();
    EXPECT_EQ(handle, module.getPlugin());
    EXPECT_EQ(first, handle->get());

    auto* const plugin = static_cast<Varnix::VarnixPlugin*>(first);
    // A mark to tell the old object from a new one, since a new one may get the same address. The
    // fresh object reads 1 again, not 7.
    plugin->scale.set(7);
    module.deleteMe();
    EXPECT_FALSE(*handle);
    module.deleteMe();

    auto* const fresh = static_cast<Varnix::VarnixPlugin*>(module.getPlugin()->get());
    ASSERT_NE(nullptr, fresh);
    EXPECT_EQ(1, fresh->scale.get());
    EXPECT_EQ(100, fresh->displayHeight.get());
    EXPECT_EQ(configurationPath, fresh->cfgPath);
    module.deleteMe();
}

TEST(ModuleTest, TheModuleExitReleasesThePluginAndItsHandlesGameWrapperFirst) {
    std::vector<std::string> released;
    {
        // The inner block closes the module while released is still alive to receive the deleters'
        // entries.
        const hostsim::PluginModule module(modulePath);
        BakkesMod::Plugin::BakkesModPlugin& plugin = **module.getPlugin();
        // Handles of nothing, whose release the deleter records.
        plugin.gameWrapperHandle = std::shared_ptr<GameWrapper>(
            nullptr, [&released](GameWrapper*) { released.push_back("gameWrapperHandle"); });
        plugin.cvarManagerHandle = std::shared_ptr<CVarManagerWrapper>(
            nullptr, [&released](CVarManagerWrapper*) { released.push_back("cvarManagerHandle"); });
        EXPECT_THAT(released, ::testing::IsEmpty());
    } // closed without deleteMe
    EXPECT_THAT(released, ElementsAre("gameWrapperHandle", "cvarManagerHandle"));
}

TEST(ModuleTest, NamesAndFlagsAnswerBeforeOnLoad) {
    const hostsim::PluginModule module(modulePath);
    // A second owner, so the object outlives the deleteMe below. Being declared after module, it
    // is destroyed first, while the module's code is still loaded.
    const auto plugin = *module.getPlugin();
    // The cast crosses the module boundary and gives null unless the type information of both
    // sides matches.
    auto* const window = dynamic_cast<PluginWindow*>(plugin.get());
    auto* const settings = dynamic_cast<PluginSettingsWindow*>(plugin.get());
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, settings);
    EXPECT_EQ("Varnix", settings->pluginDisplayName());
    EXPECT_EQ("Varnix", window->menuTitle());
    EXPECT_EQ("varnix", window->menuName());
    EXPECT_FALSE(window->blocksInput());
    EXPECT_FALSE(window->isActiveOverlay());
    module.deleteMe();
}

class LoadedModuleTest : public ::testing::Test {
protected:
    // host is built from hostFolder's path, so hostFolder must stay declared before it.
    LoadedModuleTest() : host(hostFolder.path()) {
        host.world().setTrace([this](std::string_view operation, std::string_view args) {
            calls.emplace_back(operation, args);
        });
    }
    ~LoadedModuleTest() override {
        // Unloads here because calls is destroyed before host, and the trace closure would
        // otherwise write into a dead vector.
        if (host.isLoaded()) {
            host.unload();
        }
    }

    std::vector<std::string> operations() const {
        std::vector<std::string> names;
        for (const auto& call : calls) {
            names.push_back(call.first);
        }
        return names;
    }

    HostFolder hostFolder;
    hostsim::PluginHost host;
    std::vector<std::pair<std::string, std::string>> calls;
};

TEST_F(LoadedModuleTest, OnLoadCallsTheHostInItsOrder) {
    // The temporary stream closes at the end of this statement, so the line is on disk before load
    // reads it.
    std::ofstream(hostFolder.cfgFile()) << "varnixScale \"2\"\n";
    host.load(modulePath);

    std::vector<std::string> expected = {"GameWrapper::GetSettings",
                                         "SettingsWrapper::GetGamepadSettings",
                                         "GameWrapper::GetBakkesModPath"};
    // Each variable gets its closure before loadCfg, which is why the one loaded line,
    // varnixScale, already triggers a getFloatValue. With the save's 22 calls the list comes to 52
    // entries.
    for (int i = 0; i < 11; ++i) {
        expected.push_back("CVarManagerWrapper::registerCvar");
        expected.push_back("CVarWrapper::addOnValueChanged");
    }
    expected.push_back("CVarManagerWrapper::loadCfg");
    expected.push_back("CVarWrapper::getFloatValue"); // the loaded line's change closure
    for (int i = 0; i < 11; ++i) {                    // one save after the load
        expected.push_back("CVarManagerWrapper::getCvar");
        expected.push_back("CVarWrapper::getStringValue");
    }
    expected.push_back("GameWrapper::HookEvent");
    expected.push_back("GameWrapper::HookEvent");
    expected.push_back("GameWrapper::Execute");
    EXPECT_EQ(expected, operations());

    const auto find = [this](const std::string& operation) {
        std::vector<std::string> args;
        for (const auto& call : calls) {
            if (call.first == operation) {
                args.push_back(call.second);
            }
        }
        return args;
    };
    const std::vector<std::string> registered = find("CVarManagerWrapper::registerCvar");
    ASSERT_EQ(11u, registered.size());
    EXPECT_THAT(registered.front(), ::testing::StartsWith("varnixWinXPos 0.0"));
    EXPECT_THAT(registered.back(), ::testing::StartsWith("varnixDodgeDeadzoneCrossedAlpha 0.1"));
    EXPECT_THAT(find("GameWrapper::HookEvent"),
                ElementsAre("Function TAGame.PlayerInput_TA.PlayerInput",
                            "Function TAGame.GFxData_Settings_TA.SetDodgeInputThreshold"));
    EXPECT_EQ(2, static_cast<Varnix::VarnixPlugin*>(host.plugin())->scale.get());
}

TEST_F(LoadedModuleTest, TheOpenMenuClosureRunsOnTheNextFrameAndOpensTheWindow) {
    host.load(modulePath);
    // Drops the calls made during load, so the check below sees those of the frame alone.
    calls.clear();
    auto* const plugin = static_cast<Varnix::VarnixPlugin*>(host.plugin());
    EXPECT_FALSE(plugin->windowOpen.get());
    EXPECT_FALSE(host.windowOpen());

    host.beginFrame();
    EXPECT_THAT(calls,
                ElementsAre(Pair("CVarManagerWrapper::executeCommand", "openmenu varnix; true")));
    EXPECT_TRUE(plugin->windowOpen.get());
    EXPECT_TRUE(host.windowOpen());

    // Closing through the host's console must reach the plugin's own flag too.
    host.runConsoleLine("closemenu varnix");
    EXPECT_FALSE(plugin->windowOpen.get());
}

TEST_F(LoadedModuleTest, UnloadWritesTheConfigurationAndReleasesThePlugin) {
    host.load(modulePath);
    // Unloading here leaves isLoaded false, so the fixture's destructor doesn't unload a second
    // time.
    host.unload();
    std::ifstream in(hostFolder.cfgFile());
    std::string first;
    // The first line belongs to varnixWinXPos, which is also the first variable registered.
    std::getline(in, first);
    EXPECT_EQ("varnixWinXPos \"0.0\"", first);
    EXPECT_FALSE(host.isLoaded());
}

} // namespace
