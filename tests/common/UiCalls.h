// The host's UI calls as the tests and benchmarks that draw nothing make them.
#pragma once

#include "VarnixPlugin.h"

#include <functional>

namespace Varnix::testing {

// One call of the host's UI entry point entry that draws nothing, with during() run inside it,
// as the changes a drag on the settings page makes: the configuration file's owner sees the call
// as the plugin's entry points show it to it.
inline void uiCall(VarnixPlugin& plugin, UiEntry entry, const std::function<void()>& during = {}) {
    {
        const ConfigStore::UiCall call(plugin.configStore);
        if (during) {
            during();
        }
    }
    plugin.configStore.uiCallEnds(entry);
}

} // namespace Varnix::testing
