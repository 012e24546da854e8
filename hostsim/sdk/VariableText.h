// How a settings variable's text reads as a number, a flag or a colour, and how those values
// are written back as text. Independent of the process locale.
#pragma once

#include "Records.h"

#include <string>
#include <string_view>

namespace hostsim {

// The text's leading number (after any spaces, with an optional sign), 0 if there is none.
float readFloat(std::string_view text);
bool readBool(std::string_view text);
// "(r, g, b, a)": comma-separated components, each read as a float; a missing alpha is 1, any
// other missing component 0.
LinearColor readColor(std::string_view text);

// The shortest text that reads back to the same float.
std::string floatText(float value);
std::string intText(int value);
std::string colorText(const LinearColor& value);

// A variable as a line of the configuration file, without its line end: NAME "TEXT".
std::string configLine(std::string_view name, std::string_view text);

} // namespace hostsim
