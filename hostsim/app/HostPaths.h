// Where the host programs keep and find their files: the host folder they stand on, the plugin
// module they load and the files their command lines name for them to read.
#pragma once

#include <filesystem>
#include <stdexcept>
#include <string>

namespace hostsim {

// Makes the host folder and its cfg folder where they are missing, as the host's own folder always
// has them. Throws std::runtime_error naming the folder it could not make.
void makeHostFolder(const std::filesystem::path& hostFolder);

// The folder of the running program, or "." where the system can't say.
std::filesystem::path runningProgramFolder();

// The module the host programs load when none is named: fileName beside the running program, as
// built, or else in the module folder beside its bin/ folder, as installed.
std::filesystem::path moduleBesideProgram(const std::filesystem::path& fileName);

// A file named on the command line that cannot be read; the host programs exit with 2 as for a
// usage error.
class InputFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The whole of the file at `path`, which must be text. Throws InputFileError saying "cannot read
// the WHAT PATH: " and why (the system's reason, or "it is a folder"), and std::runtime_error
// for a file that is no text (sdk/TextLines.h's requireText).
std::string readInputFile(const std::filesystem::path& path, const char* what);

} // namespace hostsim
