#include "platform/Files.h"

#if defined(_WIN32)
#include <windows.h>

#include <locale.h>
#endif

namespace Varnix::platform {

#if defined(_WIN32)

std::string_view lineEnd() {
    return "\r\n";
}

namespace {

// The code page in which the C runtime's narrow file functions read a path: UTF-8 under a UTF-8
// runtime locale, otherwise the ANSI code page, or the OEM one while the file functions are
// switched to OEM. Any other code page of the runtime locale leaves the file functions alone.
unsigned int fileFunctionsCodePage() {
    if (___lc_codepage_func() == CP_UTF8) {
        return CP_UTF8;
    }
    return AreFileApisANSI() ? GetACP() : GetOEMCP();
}

} // namespace

std::optional<std::string> narrowInCodePage(const std::filesystem::path& path,
                                            unsigned int codePage) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return std::string();
    }
    // A substitute or a best-fit look-alike would name another file. UTF-8 has no default
    // character to report; it fails on what it can't encode, an unpaired surrogate.
    const bool utf8 = codePage == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* const usedDefaultOut = utf8 ? nullptr : &usedDefault;
    const int wideLength = static_cast<int>(wide.size());
    const int length = WideCharToMultiByte(codePage, flags, wide.data(), wideLength, nullptr, 0,
                                           nullptr, usedDefaultOut);
    if (length <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    if (WideCharToMultiByte(codePage, flags, wide.data(), wideLength, narrow.data(), length,
                            nullptr, nullptr) != length) {
        return std::nullopt;
    }
    return narrow;
}

std::optional<std::string> narrowForFileFunctions(const std::filesystem::path& path) {
    return narrowInCodePage(path, fileFunctionsCodePage());
}

#else

std::string_view lineEnd() {
    return "\n";
}

std::optional<std::string> narrowForFileFunctions(const std::filesystem::path& path) {
    return path.native();
}

#endif

} // namespace Varnix::platform
