// The few library details the tests look at that Dear ImGui named or added differently between
// the host's 1.7x line and Debian's 1.86, each read by what the release has rather than by its
// version number.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

namespace testsupport {

// Plain geometry, so that each shape's vertices are its own corners. Lines drawn from the font
// texture arrived in 1.79; releases before it have no switch for them.
template <class Style = ImGuiStyle> void drawWithoutAntiAliasing(Style& style) {
    style.AntiAliasedLines = false;
    if constexpr (requires { style.AntiAliasedLinesUseTex; }) {
        style.AntiAliasedLinesUseTex = false;
    }
    style.AntiAliasedFill = false;
}

// How many style variables are pushed; the stack was renamed in 1.80.
template <class Context = ImGuiContext> int styleVarDepth(const Context& context) {
    if constexpr (requires { context.StyleVarStack; }) {
        return context.StyleVarStack.Size;
    } else {
        return context.StyleModifiers.Size;
    }
}

// The offset a font adds to every text's position, unscaled. 1.77 keeps the default font's
// one-pixel drop there; 1.86 has it in each glyph's box instead, where the font scale scales it.
template <class Font = ImFont> ImVec2 fontDisplayOffset(const Font& font) {
    if constexpr (requires { font.DisplayOffset; }) {
        return font.DisplayOffset;
    } else {
        return ImVec2(0, 0);
    }
}

} // namespace testsupport
