#include "platform/Files.h"

#if defined(_WIN32)
#include <windows.h>

#include <clocale>
#include <cstring>
#endif

namespace Varnix::platform {

#if defined(_WIN32)

std::string_view lineEnd() {
    return "\r\n";
}

namespace {

// The code page the C runtime's narrow file functions use: UTF-8 under a UTF-8 runtime locale,
// otherwise the ANSI code page, or the OEM one when the file functions are switched to OEM.
UINT fileFunctionsCodePage() {
    const char* locale = std::setlocale(LC_CTYPE, nullptr);
    if (locale != nullptr &&
        (std::strstr(locale, "utf8") != nullptr || std::strstr(locale, "UTF-8") != nullptr ||
         std::strstr(locale, "utf-8") != nullptr || std::strstr(locale, "UTF8") != nullptr)) {
        return CP_UTF8;
    }
    return AreFileApisANSI() ? CP_ACP : CP_OEMCP;
}

} // namespace

std::optional<std::string> narrowForFileFunctions(const std::filesystem::path& path) {
    const std::wstring& wide = path.native();
    if (wide.empty()) {
        return std::string();
    }
    const UINT codePage = fileFunctionsCodePage();
    const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    BOOL usedDefault = FALSE;
    BOOL* usedDefaultOut = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int length =
        WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                            nullptr, usedDefaultOut);
    if (length <= 0 || usedDefault) {
        return std::nullopt;
    }
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(codePage, flags, wide.data(), static_cast<int>(wide.size()), narrow.data(),
                        length, nullptr, usedDefaultOut);
    if (usedDefault) {
        return std::nullopt;
    }
    return narrow;
}

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}

#else

std::string_view lineEnd() {
    return "\n";
}

std::optional<std::string> narrowForFileFunctions(const std::filesystem::path& path) {
    return path.native();
}

bool replaceFile(const std::filesystem::path& source, const std::filesystem::path& target) {
    std::error_code error;
    std::filesystem::rename(source, target, error);
    return !error;
}

#endif

} // namespace Varnix::platform
