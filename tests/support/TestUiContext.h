// A real Dear ImGui context for the tests that draw.
#pragma once

#include <cstdint>

// Declared only, so that the tests that draw nothing build alike for every Dear ImGui release.
struct ImGuiContext;
struct ImVec2;

namespace Varnix::testing {

// A real Dear ImGui context with its font built and anti-aliasing off, so that every vertex lands
// exactly where it was asked for. It is the current context while it lives.
class TestUiContext {
public:
    explicit TestUiContext(ImVec2 displaySize);
    ~TestUiContext();
    TestUiContext(const TestUiContext&) = delete;
    TestUiContext& operator=(const TestUiContext&) = delete;

    ImGuiContext* context() const { return imguiContext; }
    std::uintptr_t address() const { return reinterpret_cast<std::uintptr_t>(imguiContext); }

private:
    ImGuiContext* imguiContext;
};

} // namespace Varnix::testing
