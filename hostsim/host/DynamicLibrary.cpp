/*
 * Opens a shared module, looks up its exported symbols and closes it again, with one set of
 * helpers for Windows and one for the dlfcn systems. The class turns a null handle or address into
 * a LoadError carrying the loader's own message, which has to be fetched before another loader
 * call replaces it.
 */
#include "DynamicLibrary.h"

#include <string>
#include <utility>

#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#define NOMINMAX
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
    // With ALLOCATE_BUFFER the system stores a pointer to its own buffer in text, hence the cast;
    // LocalFree releases it. A length of 0 means no message was found, and the code is given
    // instead.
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
    return LoadLibraryW(path.c_str());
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
    // Clears an older error, so that a message read after dlsym belongs to this lookup.
    dlerror();
    return dlsym(handle, name);
}

void closeModule(void* handle) {
    dlclose(handle);
}

#endif

} // namespace

DynamicLibrary::DynamicLibrary(std::filesystem::path path)
    : modulePath(std::move(path)), handle(openModule(modulePath)) {
    // Throwing here means the destructor does not run, so closeModule is not given this null
    // handle.
    if (!handle) {
        throw LoadError("cannot load the module " + modulePath.string() + ": " + loaderMessage());
    }
}

// Addresses got from symbol() must not be used after this, as the module may be unmapped.
DynamicLibrary::~DynamicLibrary() {
    closeModule(handle);
}

void* DynamicLibrary::symbol(const char* name) const {
    void* address = findSymbol(handle, name);
    if (!address) {
        throw LoadError("the module " + modulePath.string() + " does not export \"" +
                        std::string(name) + "\": " + loaderMessage());
    }
    return address;
}

} // namespace hostsim
