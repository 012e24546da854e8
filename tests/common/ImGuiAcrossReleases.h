// The library details the tests look at that Dear ImGui named, added or moved between the host's
// 1.7x line, Debian's 1.86 and the newest release, each read by what the release has rather than
// by its version number.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <vector>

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

// Makes the font atlas ready for frames without a renderer. From 1.92 the library makes glyphs for
// each size drawn, as it does with the host's renderer, once told the renderer takes new ones;
// before, the atlas is built once at the font's own size.
inline void prepareFontAtlas(ImGuiIO& io) {
#if IMGUI_VERSION_NUM >= 19200
    io.BackendFlags |= ImGuiBackendFlags_RendererHasTextures;
#else
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
#endif
}

// A key pressed or let go, as a host's platform layer tells the library. Before 1.87 the host
// keeps key states in io.KeysDown at indices of its own, which io.KeyMap names for the library's
// keys, and the Ctrl state in io.KeyCtrl; from 1.87 it sends events.
inline void sendKey(ImGuiIO& io, ImGuiKey key, bool down) {
#if IMGUI_VERSION_NUM >= 18700
    io.AddKeyEvent(key, down);
#else
    io.KeyMap[key] = key;
    io.KeysDown[key] = down;
#endif
}
inline void sendCtrl(ImGuiIO& io, bool down) {
#if IMGUI_VERSION_NUM >= 18900
    io.AddKeyEvent(ImGuiMod_Ctrl, down);
#else
    io.KeyCtrl = down;
#endif
}

// The mouse at pos with its left button down or up, as a host's platform layer tells the
// library: in io's fields before 1.87, by events from it.
inline void sendMouse(ImGuiIO& io, ImVec2 pos, bool down) {
#if IMGUI_VERSION_NUM >= 18700
    io.AddMousePosEvent(pos.x, pos.y);
    io.AddMouseButtonEvent(ImGuiMouseButton_Left, down);
#else
    io.MousePos = pos;
    io.MouseDown[0] = down;
#endif
}

// A frame's draw lists: a pointer and a count before 1.89.8, a vector from it on, which leaves
// the count out where the obsolete functions are.
template <class Data = ImDrawData> std::vector<const ImDrawList*> drawLists(const Data& data) {
    if constexpr (requires { data.CmdLists.Size; }) {
        return {data.CmdLists.begin(), data.CmdLists.end()};
    } else {
        return {data.CmdLists, data.CmdLists + data.CmdListsCount};
    }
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

// A font's glyphs as drawn at a size, and how much the library scales their boxes there. Up to
// 1.91 a font holds one set, made at its own size and scaled; from 1.92 a set is made for each
// size drawn, or the nearest one taken where the renderer can't take new glyphs.
struct GlyphSet {
    const ImVector<ImFontGlyph>* glyphs;
    float scale;
};
template <class Font = ImFont> GlyphSet glyphsAt(const Font& font, float size) {
    if constexpr (requires { font.Glyphs; }) {
        return {&font.Glyphs, size / font.FontSize};
    } else {
        const auto* baked = const_cast<Font&>(font).GetFontBaked(size);
        return {&baked->Glyphs, size / baked->Size};
    }
}
// The glyph drawn for a character at a size, from the set glyphsAt gives.
template <class Font = ImFont> const ImFontGlyph* glyphAt(const Font& font, ImWchar c, float size) {
    if constexpr (requires { font.Glyphs; }) {
        return font.FindGlyph(c);
    } else {
        return const_cast<Font&>(font).GetFontBaked(size)->FindGlyph(c);
    }
}
// The font's own size, at which a font scale of 1 draws it.
template <class Font = ImFont> float fontSize(const Font& font) {
    if constexpr (requires { font.FontSize; }) {
        return font.FontSize;
    } else {
        return font.LegacySize;
    }
}
// Whether a glyph leaves marks; a space doesn't. Said by the glyph from 1.76, before by its box.
template <class Glyph = ImFontGlyph> bool glyphVisible(const Glyph& glyph) {
    if constexpr (requires { glyph.Visible; }) {
        return glyph.Visible != 0;
    } else {
        return glyph.X0 != glyph.X1 && glyph.Y0 != glyph.Y1;
    }
}

// The size of the text a window drew in its last Begin, font scale included. 1.92 keeps it as a
// field; before, the window computes it.
template <class Window = ImGuiWindow> float windowFontSize(const Window& window) {
    if constexpr (requires { window.FontRefSize; }) {
        return window.FontRefSize;
    } else {
        return window.CalcFontSize();
    }
}

// Where each draw command's indices start in its list's index buffer, and the offset added to
// each index. Both arrived in 1.71; before, commands take the indices in turn and index the
// whole vertex buffer.
struct CommandIndices {
    unsigned int first;
    unsigned int vertexOffset;
};
template <class List = ImDrawList> std::vector<CommandIndices> commandIndices(const List& list) {
    std::vector<CommandIndices> result;
    unsigned int next = 0;
    for (const auto& command : list.CmdBuffer) {
        if constexpr (requires { command.IdxOffset; }) {
            result.push_back({command.IdxOffset, command.VtxOffset});
        } else {
            result.push_back({next, 0});
            next += command.ElemCount;
        }
    }
    return result;
}

} // namespace testsupport
