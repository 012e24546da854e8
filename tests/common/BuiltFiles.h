// The files the build puts beside the test programs (the plugin module, the host programs and
// libraries, the fake plugins), found from the running program's own folder. A test is then
// compiled with their names only, the same in every build folder, so that a compiler cache shared
// by the builds finds it.
#pragma once

#include "app/HostPaths.h"

#include <filesystem>

inline std::filesystem::path besideThisProgram(const std::filesystem::path& name) {
    return (hostsim::runningProgramFolder() / name).lexically_normal();
}
