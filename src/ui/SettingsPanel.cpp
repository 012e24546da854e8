#include "VarnixPlugin.h"

namespace Varnix {

void VarnixPlugin::renderSettingsPanel() {}

} // namespace Varnix
