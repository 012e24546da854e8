/*
 * Places the plugin's configuration file in the host folder's cfg folder.
 */
#include "app/HostNames.h"

namespace hostsim {

std::filesystem::path pluginConfigFile(const std::filesystem::path& hostFolder) {
    return hostFolder / "cfg" / "varnix.cfg";
}

} // namespace hostsim
