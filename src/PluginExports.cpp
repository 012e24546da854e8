// The module's three exported names, through which the host finds and creates the plugin.
#include "VarnixPlugin.h"

#if defined(_WIN32)
#define VARNIX_EXPORT __declspec(dllexport)
#else
#define VARNIX_EXPORT __attribute__((visibility("default")))
#endif

using BakkesMod::Plugin::BakkesModPlugin;
using BakkesMod::Plugin::PluginInfo;

namespace {

// The one owning handle the module holds; its destructor releases the plugin at module exit.
std::shared_ptr<BakkesModPlugin> singleton;

} // namespace

extern "C" {

VARNIX_EXPORT std::shared_ptr<BakkesModPlugin>* getPlugin() {
    if (!singleton) {
        singleton = std::shared_ptr<Varnix::VarnixPlugin>(new Varnix::VarnixPlugin());
    }
    return &singleton;
}

VARNIX_EXPORT void deleteMe() {
    if (singleton) {
        singleton.reset();
    }
}

VARNIX_EXPORT extern const PluginInfo exports;
const PluginInfo exports{.apiBuildVersion = Varnix::pluginApiVersion,
                         .filler = 0,
                         .fileName = __FILE__,
                         .className = Varnix::className,
                         .pluginName = Varnix::displayName,
                         .pluginVersion = VARNIX_VERSION,
                         .pluginType = 0,
                         .initializeFunc = &getPlugin,
                         .deleteFunc = &deleteMe};

} // extern "C"
