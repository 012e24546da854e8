// The platform's dynamic loader: open a module by path, look up its symbols by name, close it.
#pragma once

#include <filesystem>
#include <stdexcept>

namespace hostsim {

// A module that cannot be loaded or lacks what the host looks for.
class LoadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class DynamicLibrary {
public:
    // Loads the module and resolves all its references now; throws LoadError with the loader's
    // message.
    explicit DynamicLibrary(std::filesystem::path path);
    ~DynamicLibrary();
    DynamicLibrary(const DynamicLibrary&) = delete;
    DynamicLibrary& operator=(const DynamicLibrary&) = delete;

    // The address of the exported symbol; throws LoadError naming the symbol and the module.
    void* symbol(const char* name) const;
    const std::filesystem::path& path() const { return modulePath; }

private:
    std::filesystem::path modulePath;
    void* handle;
};

} // namespace hostsim
