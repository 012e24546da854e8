// A locale whose decimal separator is a comma, for tests that numbers never follow the process
// locale.
#pragma once

namespace testsupport {

#if defined(_WIN32)
inline constexpr const char* decimalCommaLocale = "German_Germany.1252";
#else
inline constexpr const char* decimalCommaLocale = "de_DE.UTF-8";
#endif

} // namespace testsupport
