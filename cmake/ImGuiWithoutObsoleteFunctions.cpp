// Compiled into a Dear ImGui built without its obsolete functions, through the same headers as
// everything that includes the library: it fails the build if the configuration does not reach
// them.
#include <imgui.h>

#ifndef IMGUI_DISABLE_OBSOLETE_FUNCTIONS
#error "The build's Dear ImGui configuration did not reach imgui.h: its obsolete functions are in"
#endif
