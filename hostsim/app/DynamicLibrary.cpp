#include "DynamicLibrary.h"

#include "app/ModuleImage.h"

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace hostsim {

namespace {

#if defined(_WIN32)

std::string loaderMessage() {
    const DWORD code = GetLastError();
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<LPSTR>(&text), 0, nullptr);
    std::string message = length != 0 ? std::string(text, length) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

void* openModule(const std::filesystem::path& path) {
    // With the module's full path, the loader looks for the DLLs it needs in its own folder
    // first, as beside the host's plugins.
    return LoadLibraryExW(std::filesystem::absolute(path).c_str(), nullptr,
                          LOAD_WITH_ALTERED_SEARCH_PATH);
}

void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

void closeModule(void* handle) {
    FreeLibrary(static_cast<HMODULE>(handle));
}

#else

std::string loaderMessage() {
    const char* message = dlerror();
    return message ? message : "unknown error";
}

void* openModule(const std::filesystem::path& path) {
    // A path without a directory would make the loader search the library path instead.
    return dlopen(std::filesystem::absolute(path).c_str(), RTLD_NOW | RTLD_LOCAL);
}

void* findSymbol(void* handle, const char* name) {
    dlerror();
    return dlsym(handle, name);
}

void closeModule(void* handle) {
    dlclose(handle);
}

#endif

// Refuses a module file cut short before the loader maps it. A file that cannot be read is left
// to the loader, which says why.
void checkWhole(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return;
    }
    // Copied by the stream's buffer, not character by character: a module with its debug
    // information takes megabytes.
    std::ostringstream image;
    image << in.rdbuf();
    if (const std::optional<std::string> truncation = moduleTruncation(image.view())) {
        throw LoadError(path.string() + ": truncated module (" + *truncation + ")");
    }
}

} // namespace

DynamicLibrary::DynamicLibrary(std::filesystem::path path)
    : modulePath(std::move(path)), handle((checkWhole(modulePath), openModule(modulePath))) {
    if (!handle) {
        // Read before anything else runs that may change the loader's last error.
        const std::string why = loaderMessage();
        throw LoadError("cannot load the module " + modulePath.string() + ": " + why);
    }
}

DynamicLibrary::~DynamicLibrary() {
    closeModule(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
    void* address = findSymbol(handle, name);
    if (!address) {
        const std::string why = loaderMessage();
        throw LoadError("the module " + modulePath.string() + " does not export \"" +
                        std::string(name) + "\": " + why);
    }
    return address;
}

} // namespace hostsim
