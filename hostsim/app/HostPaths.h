// Where the host programs keep and find their files: the host folder they stand on and the
// plugin module they load.
#pragma once

#include <filesystem>

namespace hostsim {

// Makes the host folder and its cfg folder where they are missing, as the host's own folder always
// has them. Throws std::runtime_error naming the folder it could not make.
void makeHostFolder(const std::filesystem::path& hostFolder);

// The folder of the running program, or "." where the system can't say.
std::filesystem::path runningProgramFolder();

// The module the host programs load when none is named: fileName beside the running program, as
// built, or else in the module folder beside its bin/ folder, as installed.
std::filesystem::path moduleBesideProgram(const std::filesystem::path& fileName);

} // namespace hostsim
