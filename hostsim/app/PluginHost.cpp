/*
 * Loads one plugin module at a time and carries it through its life: getPlugin, the world's
 * handles, onLoad, menu commands, onUnload, deleteMe. A failed load and a normal unload both end
 * in release(), whose order keeps the module's code mapped until nothing held here needs it. Menu
 * commands reach the plugin's window through a handler set on the world, and an atomic flag holds
 * whether that window is open.
 */
#include "PluginHost.h"

#include <iostream>
#include <stdexcept>
#include <string>
#include <utility>

namespace hostsim {

namespace {

using BakkesMod::Plugin::PluginInfo;

using GetPluginFunction = decltype(PluginInfo::initializeFunc);
using DeleteMeFunction = decltype(PluginInfo::deleteFunc);

} // namespace

PluginModule::PluginModule(std::filesystem::path path)
    : library(std::move(path)), exports(static_cast<const PluginInfo*>(library.symbol("exports"))) {
    const auto getPluginFunction = reinterpret_cast<GetPluginFunction>(library.symbol("getPlugin"));
    const auto deleteMeFunction = reinterpret_cast<DeleteMeFunction>(library.symbol("deleteMe"));
    // The host calls through the record, so its pointers must match the functions the module
    // exports by name.
    if (exports->initializeFunc != getPluginFunction) {
        throw LoadError("the exports record of " + library.path().string() +
                        " does not point at its getPlugin");
    }
    if (exports->deleteFunc != deleteMeFunction) {
        throw LoadError("the exports record of " + library.path().string() +
                        " does not point at its deleteMe");
    }
}

PluginHost::PluginHost(std::filesystem::path hostFolder) : simulatedWorld(std::move(hostFolder)) {
    simulatedWorld.setMenuHandler(
        [this](MenuVerb verb, std::string_view menuName) { return handleMenu(verb, menuName); });
}

PluginHost::~PluginHost() {
    if (!isLoaded()) {
        return;
    }
    // An exception leaving a destructor would end the program, so a failing onUnload is only
    // reported.
    try {
        unload();
    } catch (const std::exception& error) {
        std::cerr << "unloading the plugin failed: " << error.what() << '\n';
    }
}

void PluginHost::load(const std::filesystem::path& modulePath) {
    if (isLoaded()) {
        throw std::logic_error("a plugin is already loaded from " + module->path().string());
    }
    // If this throws, module stays null and there is nothing to release; from here on, every
    // failure must go through release().
    module = std::make_unique<PluginModule>(modulePath);
    try {
        const PluginModule::PluginHandle* created = module->getPlugin();
        if (!created || !*created) {
            throw LoadError("getPlugin of " + modulePath.string() + " returned no plugin");
        }
        loadedPlugin = *created;
        // The casts give null for an interface the plugin lacks; otherwise they share ownership,
        // so release() must drop them too.
        pluginWindow = std::dynamic_pointer_cast<BakkesMod::Plugin::PluginWindow>(loadedPlugin);
        pluginSettingsWindow =
            std::dynamic_pointer_cast<BakkesMod::Plugin::PluginSettingsWindow>(loadedPlugin);
        // Both handles must be set before onLoad, where the plugin may already use them.
        loadedPlugin->cvarManagerHandle = simulatedWorld.cvarManager();
        loadedPlugin->gameWrapperHandle = simulatedWorld.gameWrapper();
        loadedPlugin->onLoad();
    } catch (...) {
        release();
        throw;
    }
}

void PluginHost::unload() {
    if (!isLoaded()) {
        throw std::logic_error("no plugin is loaded");
    }
    try {
        loadedPlugin->onUnload();
    } catch (...) {
        release();
        throw;
    }
    release();
}

void PluginHost::release() {
    // Closures and shared pointers run plugin code when destroyed, so they go before deleteMe, and
    // the module closes last.
    simulatedWorld.dropClosures();
    windowIsOpen = false;
    pluginWindow.reset();
    pluginSettingsWindow.reset();
    loadedPlugin.reset();
    module->deleteMe();
    module.reset();
}

const PluginInfo* PluginHost::pluginInfo() const {
    return module ? &module->info() : nullptr;
}

void PluginHost::beginFrame() {
    simulatedWorld.runExecuteQueue();
}

bool PluginHost::handleMenu(MenuVerb verb, std::string_view menuName) {
    // False tells the caller that the name is not this plugin's window, or that it has none.
    if (!pluginWindow || pluginWindow->menuName() != menuName) {
        return false;
    }
    const bool open = verb == MenuVerb::Open || (verb == MenuVerb::Toggle && !windowIsOpen);
    // The exchange sets the new state and yields the old one: toggling a closed window swaps false
    // for true and calls windowOpened, while closing a closed one finds no difference.
    if (windowIsOpen.exchange(open) != open) {
        if (open) {
            pluginWindow->windowOpened();
        } else {
            pluginWindow->windowClosed();
        }
    }
    return true;
}

} // namespace hostsim
