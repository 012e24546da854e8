// A locale whose decimal separator is a comma, for tests that numbers never follow the process
// locale.
#pragma once

#include <clocale>
#include <string>

namespace testsupport {

#if defined(_WIN32)
inline constexpr const char* decimalCommaLocale = "German_Germany.1252";
#else
inline constexpr const char* decimalCommaLocale = "de_DE.UTF-8";
#endif

// Why the locale can't be used here, for a test to skip with; empty when it can. The process
// keeps its locale.
inline std::string withoutDecimalCommaLocale() {
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    const bool available = std::setlocale(LC_ALL, decimalCommaLocale) != nullptr;
    std::setlocale(LC_ALL, previous.c_str());
    return available ? std::string()
                     : std::string("the locale ") + decimalCommaLocale + " is not installed here";
}

} // namespace testsupport
