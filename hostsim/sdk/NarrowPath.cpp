/*
 * Converts narrow text to a path, on Windows by decoding it to wide characters in the code page
 * that the C runtime's file functions would use, elsewhere by taking the bytes as they are.
 */
#include "NarrowPath.h"

#if defined(_WIN32)
#include <windows.h>

#include <locale.h>
#endif

namespace hostsim {

#if defined(_WIN32)

std::optional<std::filesystem::path> pathFromNarrowText(const std::string& text) {
    // MultiByteToWideChar returns 0 for empty input as well, which the length test below would
    // take for invalid text.
    if (text.empty()) {
        return std::filesystem::path();
    }
    unsigned int codePage = CP_UTF8;
    if (___lc_codepage_func() != CP_UTF8) {
        codePage = AreFileApisANSI() ? GetACP() : GetOEMCP();
    }
    const int narrowLength = static_cast<int>(text.size());
    const int length =
        MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), narrowLength, nullptr, 0);
    if (length <= 0) {
        return std::nullopt;
    }
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, text.data(), narrowLength, wide.data(),
                        length);
    return std::filesystem::path(std::move(wide));
}

#else

std::optional<std::filesystem::path> pathFromNarrowText(const std::string& text) {
    return std::filesystem::path(text);
}

#endif

} // namespace hostsim
