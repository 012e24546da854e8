// A settings variable registered in the simulated world as the plugin registers its own:
// searchable and saved, with no bounds.
#pragma once

#include "sdk/World.h"

#include <string>

inline CVarWrapper registerVariable(hostsim::World& world, const std::string& name,
                                    const std::string& defaultText = "0") {
    return world.cvarManager()->registerCvar(name, defaultText, "", true, false, 0, false, 0, true);
}
