/*
 * Ties the host's variables to the plugin's fields, row by row of the settings table. Registration
 * gives each variable a closure; when the value changes, the closure copies it into the row's
 * field and then asks the plugin to save.
 */
#include "settings/Settings.h"

#include "settings/ConfigStore.h"
#include "settings/SettingsTable.h"

#include <algorithm>
#include <string>

namespace Varnix {

const Setting* findSetting(std::string_view name) {
    const auto row = std::find_if(settingsTable.begin(), settingsTable.end(),
                                  [name](const Setting& setting) { return setting.name == name; });
    // The pointer leads into the static table, so it stays valid and is not the caller's to free.
    return row == settingsTable.end() ? nullptr : &*row;
}

void registerSettings(VarnixPlugin& plugin) {
    for (const Setting& setting : settingsTable) {
        CVarWrapper variable = plugin.cvarManagerHandle->registerCvar(
            std::string(setting.name), std::string(setting.defaultText), "", true, false, 0, false,
            0, true);
        // The row outlives the closure because the table is static; plugin is also captured by
        // reference, so it must outlive the closure too.
        variable.addOnValueChanged([&plugin, &setting](std::string, CVarWrapper changed) {
            applySettingChange(plugin, setting, changed);
        });
    }
}

void applySettingChange(VarnixPlugin& plugin, const Setting& setting, CVarWrapper& variable) {
    struct Reader {
        VarnixPlugin& plugin;
        CVarWrapper& variable;
        void operator()(Relaxed<float> VarnixPlugin::*field) const {
            (plugin.*field).set(variable.getFloatValue());
        }
        void operator()(Relaxed<bool> VarnixPlugin::*field) const {
            (plugin.*field).set(variable.getBoolValue());
        }
        void operator()(RelaxedColor VarnixPlugin::*field) const {
            (plugin.*field).set(variable.getColorValue());
        }
    };
    // The member pointer's type selects the overload, so a type added to SettingField without one
    // here fails to compile.
    std::visit(Reader{plugin, variable}, setting.field);
    plugin.saveConfig();
}

} // namespace Varnix
