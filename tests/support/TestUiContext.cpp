// Apart from the plugin's fixture, and without GoogleTest, so that the fixture's own code builds
// alike for every Dear ImGui release and only this small file is compiled again for each.
#include "TestUiContext.h"

#include "ImGuiAcrossReleases.h"

namespace Varnix::testing {

TestUiContext::TestUiContext(ImVec2 displaySize) : context(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = displaySize;
    testsupport::prepareFontAtlas(io);
    testsupport::drawWithoutAntiAliasing(ImGui::GetStyle());
}

TestUiContext::~TestUiContext() {
    ImGui::DestroyContext(context);
}

} // namespace Varnix::testing
