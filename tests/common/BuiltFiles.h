// The files the build puts beside the test programs (the plugin module, the host programs and
// libraries, the fake plugins), found from the running program's own folder. A test is then
// compiled with their names only, the same in every build folder, so that a compiler cache shared
// by the builds finds it.
#pragma once

#include <filesystem>

#ifdef _WIN32
#include <string>
#include <windows.h>
#endif

inline std::filesystem::path besideThisProgram(const std::filesystem::path& name) {
#ifdef _WIN32
    std::wstring program(32768, L'\0');
    program.resize(
        ::GetModuleFileNameW(nullptr, program.data(), static_cast<DWORD>(program.size())));
    const std::filesystem::path folder = std::filesystem::path(program).parent_path();
#else
    const std::filesystem::path folder =
        std::filesystem::read_symlink("/proc/self/exe").parent_path();
#endif
    return (folder / name).lexically_normal();
}
