// The host folders whose cfg folders the Windows build mounts small file systems on, for the tests
// that fill one up to make writes fail as on a full disk: one for each such test.
#pragma once

#include "BuiltFiles.h"

#include <windows.h>

#include <filesystem>
#include <string>

// name: "replaced" or "in-place".
inline std::filesystem::path fullDiskHostFolder(const char* name) {
    return besideThisProgram(VARNIX_FULL_DISK_HOSTS_FOLDER) / name;
}

// Why the cfg folder must not be filled up, or empty if it may: filling up anything larger than a
// small file system of its own (the program run without the build's mount, say) would fill the
// machine's own disk.
inline std::string whyTheCfgFolderMayNotBeFilled(const std::filesystem::path& cfgFolder) {
    ULARGE_INTEGER totalBytes{};
    if (!GetDiskFreeSpaceExW(cfgFolder.c_str(), nullptr, &totalBytes, nullptr)) {
        return cfgFolder.string() + ": its file system's size can't be read";
    }
    if (totalBytes.QuadPart > 1024 * 1024) {
        return cfgFolder.string() +
               " is no small file system of its own: no tmpfs could be mounted there";
    }
    return {};
}
