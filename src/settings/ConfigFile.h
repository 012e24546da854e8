// The configuration file: eleven lines of `NAME "VALUE"`, one per settings variable, in the
// settings table's order. The plugin writes it and the host loads it with loadCfg; the plugin
// reads it itself only where the host can't: a path with no narrow form, or the temporary file an
// interrupted replace left.
#pragma once

#include "VarnixPlugin.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Varnix {

// Appends one line to content. The host's console has no escapes, so characters that would end
// the quoted value or the line are replaced: '"' by '\'' and CR or LF by a space.
void appendConfigLine(std::string& content, std::string_view name, std::string_view valueText);

// The host's loadCfg takes a narrow path; null when the path can't be expressed in it.
using NarrowPathConverter = std::function<std::optional<std::string>(const std::filesystem::path&)>;

// Start-up load: hands the stored file to the host, with saves held back while the host applies
// it, then saves once if anything changed. Only a regular file counts as stored; one that exists
// but can't be read turns saving off for the session, so it is never overwritten. If the path has
// no narrow form, the file's lines that set one of the eleven variables run through the host's
// console instead.
void loadStoredSettings(VarnixPlugin& plugin, const NarrowPathConverter& toNarrow);

} // namespace Varnix
