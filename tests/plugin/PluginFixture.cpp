/*
 * Gives a test a host folder of its own, an ImGui context set up without a renderer, and a plugin
 * beside a world object built on that folder. The plugin gets its two handles in load(), just
 * before onLoad runs, so a test can prepare the world first.
 */
#include "PluginFixture.h"

#include <atomic>
#include <unistd.h>

namespace Varnix::testing {

namespace {

std::filesystem::path makeFolder() {
    static std::atomic<int> counter{0};
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("varnix-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "cfg");
    return folder;
}

} // namespace

TemporaryHostFolder::TemporaryHostFolder() : folder(makeFolder()) {}

TemporaryHostFolder::~TemporaryHostFolder() {
    // With an error_code a failed removal is reported rather than thrown, as a throw from a
    // destructor would end the test process.
    std::error_code error;
    std::filesystem::remove_all(folder, error);
}

TestUiContext::TestUiContext(ImVec2 displaySize) : context(ImGui::CreateContext()) {
    ImGui::SetCurrentContext(context);
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = displaySize;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the font atlas, which no renderer does here; the pixels
    // themselves go unused.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    ImGuiStyle& style = ImGui::GetStyle();
    style.AntiAliasedLines = false;
    style.AntiAliasedLinesUseTex = false;
    style.AntiAliasedFill = false;
}

TestUiContext::~TestUiContext() {
    ImGui::DestroyContext(context);
}

PluginTest::PluginTest() : world(hostFolder.path()), plugin(std::make_shared<VarnixPlugin>()) {}

void PluginTest::load() {
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    plugin->onLoad();
}

} // namespace Varnix::testing
