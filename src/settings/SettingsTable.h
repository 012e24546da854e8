// The eleven settings variables, written down once: registration, change closures, the
// configuration file and the settings panel all walk this table.
#pragma once

#include "VarnixPlugin.h"

#include <array>
#include <cstddef>
#include <string_view>
#include <variant>

namespace Varnix {

// The plugin field that mirrors a variable; its type picks the host reader:
// getFloatValue, getBoolValue or getColorValue.
using SettingField = std::variant<Relaxed<float> VarnixPlugin::*, Relaxed<bool> VarnixPlugin::*,
                                  RelaxedColor VarnixPlugin::*>;

struct Setting {
    std::string_view name;        // the host settings variable
    std::string_view defaultText; // its value until changed
    SettingField field;
    const char* label; // its control's label on the settings page
};

// In registration order, which is also the order of the configuration file's lines.
inline constexpr std::array<Setting, 11> settingsTable{{
    {"varnixWinXPos", "0.0", &VarnixPlugin::winXPos, "Window position x"},
    {"varnixWinYPos", "0.0", &VarnixPlugin::winYPos, "Window position y"},
    {"varnixScale", "1.0", &VarnixPlugin::scale, "Scale"},
    {"varnixShowNums", "1", &VarnixPlugin::showNums, "Show outputs nums"},
    {"varnixStickBorderColor", "(1.0, 1.0, 1.0, 1.0)", &VarnixPlugin::stickBorderColor,
     "Stick border color"},
    {"varnixStickLocationColor", "(1.0, 1.0, 1.0, 1.0)", &VarnixPlugin::stickLocationColor,
     "Stick location color"},
    {"varnixDodgeDeadzoneColor", "(1.0, 1.0, 1.0, 1.0)", &VarnixPlugin::dodgeDeadzoneColor,
     "Dodge deadzone color"},
    {"varnixStickLocationSize", "5.0", &VarnixPlugin::stickLocationSize, "Stick location size"},
    {"varnixShowDodgeDeadzoneBorder", "1", &VarnixPlugin::showDodgeDeadzoneBorder,
     "Show only dodge deadzone border"},
    {"varnixDodgeDeadzoneBorderThickness", "1.0", &VarnixPlugin::dodgeDeadzoneBorderThickness,
     "Dodge deadzone border thickness"},
    {"varnixDodgeDeadzoneCrossedAlpha", "0.1", &VarnixPlugin::dodgeDeadzoneCrossedAlpha,
     "Background color alpha when deadzone has been crossed"},
}};

// The row of the variable that a field mirrors, found while compiling, so that code naming a
// row by its field can't miss: a field without a row fails the build.
template <class Value> consteval std::size_t settingRow(Value VarnixPlugin::*field) {
    for (std::size_t row = 0; row < settingsTable.size(); ++row) {
        const SettingField& candidate = settingsTable[row].field;
        if (std::holds_alternative<Value VarnixPlugin::*>(candidate) &&
            std::get<Value VarnixPlugin::*>(candidate) == field) {
            return row;
        }
    }
    throw "the field mirrors no settings variable";
}

} // namespace Varnix
