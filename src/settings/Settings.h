// Registration of the eleven settings variables and what their change closures do, over the rows
// of SettingsTable.h.
#pragma once

#include "host/Wrappers.h"

#include <string_view>

namespace Varnix {

class VarnixPlugin;
struct Setting;

// Finds a variable's row by name; null if it is not one of the eleven.
const Setting* findSetting(std::string_view name);

// Registers the eleven variables in order, each with its change closure.
void registerSettings(VarnixPlugin& plugin);

// What a change closure does: read the variable with the row's reader, store it, save.
void applySettingChange(VarnixPlugin& plugin, const Setting& setting, CVarWrapper& variable);

} // namespace Varnix
