#include "app/Keyboard.h"

#include <imgui.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace hostsim {

namespace {

// The library's name of a key other than a modifier.
ImGuiKey namedKey(Key key) {
    switch (key) {
    case Key::Enter:
        return ImGuiKey_Enter;
    case Key::Escape:
        return ImGuiKey_Escape;
    case Key::Tab:
        return ImGuiKey_Tab;
    case Key::Backspace:
        return ImGuiKey_Backspace;
    case Key::Delete:
        return ImGuiKey_Delete;
    case Key::Left:
        return ImGuiKey_LeftArrow;
    case Key::Right:
        return ImGuiKey_RightArrow;
    case Key::Up:
        return ImGuiKey_UpArrow;
    case Key::Down:
        return ImGuiKey_DownArrow;
    case Key::Home:
        return ImGuiKey_Home;
    case Key::End:
        return ImGuiKey_End;
    case Key::Ctrl:
    case Key::Shift:
    case Key::Alt:
        break;
    }
    throw std::logic_error("a modifier has no key of its own here");
}

#if IMGUI_VERSION_NUM < 18700

// Before 1.87 the library reads key states once a frame from io.KeysDown, at the indices
// io.KeyMap gives its keys; a platform backend fills the map with its own key codes, and a
// headless context has none until its first key. Modifiers are flags of their own.
void setNamedKey(ImGuiIO& io, ImGuiKey key, bool down) {
    if (io.KeyMap[key] < 0) {
        // The library's key numbers lie below the size of io.KeysDown.
        io.KeyMap[key] = key;
    }
    io.KeysDown[io.KeyMap[key]] = down;
}

void setModifier(ImGuiIO& io, Key modifier, bool down) {
    bool ImGuiIO::*const state = modifier == Key::Ctrl    ? &ImGuiIO::KeyCtrl
                                 : modifier == Key::Shift ? &ImGuiIO::KeyShift
                                                          : &ImGuiIO::KeyAlt;
    io.*state = down;
}

#else

// From 1.87 on keys are queued events; a modifier goes both as a key and as the modifier state
// that the library's shortcuts read, as its own backends send them.
void setNamedKey(ImGuiIO& io, ImGuiKey key, bool down) {
    io.AddKeyEvent(key, down);
}

void setModifier(ImGuiIO& io, Key modifier, bool down) {
    const auto [key, state] = modifier == Key::Ctrl ? std::pair(ImGuiKey_LeftCtrl, ImGuiMod_Ctrl)
                              : modifier == Key::Shift
                                  ? std::pair(ImGuiKey_LeftShift, ImGuiMod_Shift)
                                  : std::pair(ImGuiKey_LeftAlt, ImGuiMod_Alt);
    io.AddKeyEvent(key, down);
    io.AddKeyEvent(state, down);
}

#endif

} // namespace

void setKey(ImGuiIO& io, Key key, bool down) {
    if (key == Key::Ctrl || key == Key::Shift || key == Key::Alt) {
        setModifier(io, key, down);
    } else {
        setNamedKey(io, namedKey(key), down);
    }
}

void typeText(ImGuiIO& io, std::string_view text) {
    io.AddInputCharactersUTF8(std::string(text).c_str());
}

} // namespace hostsim
