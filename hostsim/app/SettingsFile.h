// Whether the plugin can keep its settings in the host folder's configuration file. The plugin
// itself stays silent when it cannot, so the host programs say so once, as they start.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace hostsim {

// Why settings changed in this session will not be kept, naming the file or its folder and the
// reason ("cannot write in /h/cfg: Permission denied"); nothing when they will. The file must
// be a regular file this process can read and write, or be missing from a folder it can write.
std::optional<std::string> settingsNotKept(const std::filesystem::path& hostFolder);

// Throws std::runtime_error naming the configuration file when it holds no text: the plugin
// would read it as lines and save over it.
void requireTextConfiguration(const std::filesystem::path& hostFolder);

} // namespace hostsim
