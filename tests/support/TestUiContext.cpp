// Apart from the plugin's fixture, and without GoogleTest, so that the fixture's own code builds
// alike for every Dear ImGui release and only this small file is compiled again for each.
#include "TestUiContext.h"

#include "ImGuiAcrossReleases.h"

#include <stdexcept>

namespace Varnix::testing {

TestUiContext::TestUiContext(ImVec2 displaySize) : imguiContext(ImGui::CreateContext()) {
    // The tests read and write the library's structures as its headers lay them out here; a
    // configuration of the library other than the one its sources were built with would have
    // them read the wrong fields.
    if (!IMGUI_CHECKVERSION()) {
        ImGui::DestroyContext(imguiContext);
        throw std::logic_error("the tests see Dear ImGui's structures laid out otherwise than "
                               "the library was built with");
    }
    ImGui::SetCurrentContext(imguiContext);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = displaySize;
    testsupport::prepareFontAtlas(io);
    testsupport::drawWithoutAntiAliasing(ImGui::GetStyle());
}

TestUiContext::~TestUiContext() {
    ImGui::DestroyContext(imguiContext);
}

} // namespace Varnix::testing
