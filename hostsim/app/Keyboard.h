// The keys and text a host puts into its UI frames, as the host's own keyboard would: the keys a
// player edits a value with, and typed characters. The only part of the host side that differs by
// Dear ImGui release, which Keyboard.cpp decides from the library's version number.
#pragma once

#include <string_view>
#include <utility>

struct ImGuiIO;

namespace hostsim {

enum class Key {
    Enter,
    Escape,
    Tab,
    Backspace,
    Delete,
    Left,
    Right,
    Up,
    Down,
    Home,
    End,
    Ctrl,
    Shift,
    Alt
};

// The words for the keys, as sim.key reads them.
inline constexpr std::pair<std::string_view, Key> keyNames[] = {
    {"enter", Key::Enter},         {"escape", Key::Escape}, {"tab", Key::Tab},
    {"backspace", Key::Backspace}, {"delete", Key::Delete}, {"left", Key::Left},
    {"right", Key::Right},         {"up", Key::Up},         {"down", Key::Down},
    {"home", Key::Home},           {"end", Key::End},       {"ctrl", Key::Ctrl},
    {"shift", Key::Shift},         {"alt", Key::Alt}};

// The key held or let go from the next frame on. Before the frame, with io's context current.
void setKey(ImGuiIO& io, Key key, bool down);
// Characters typed into the next frame, UTF-8. Before the frame, with io's context current.
void typeText(ImGuiIO& io, std::string_view text);

} // namespace hostsim
