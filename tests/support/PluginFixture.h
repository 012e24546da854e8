// A plugin object loaded into a simulated world with its own host folder.
#pragma once

#include "TestFiles.h"
#include "TestUiContext.h"
#include "VarnixPlugin.h"
#include "sdk/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Varnix::testing {

inline void writeFile(const std::filesystem::path& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
}

// The stored configuration file's line end: CR LF on Windows, the host's platform.
#if defined(_WIN32)
inline constexpr std::string_view storedLineEnd = "\r\n";
#else
inline constexpr std::string_view storedLineEnd = "\n";
#endif

// The lines of a stored file, split only at the stored file's line end.
inline std::vector<std::string> storedLines(std::string_view content) {
    std::vector<std::string> result;
    while (!content.empty()) {
        const std::size_t end = content.find(storedLineEnd);
        result.emplace_back(content.substr(0, end));
        content = end == std::string_view::npos ? std::string_view()
                                                : content.substr(end + storedLineEnd.size());
    }
    return result;
}

// A plugin object over world, its two handles filled as the host does, after onLoad.
std::shared_ptr<VarnixPlugin> loadedPlugin(hostsim::World& world);

#if !defined(_WIN32)
// Runs work in a child process, after prepare, and waits for it; true if work returned true
// there. A child that takes longer than a minute is stopped and counts as failed, so that a
// call that blocks fails its test instead of hanging it.
bool inChild(const std::function<bool()>& work, const std::function<void()>& prepare = {});
// ... in a child whose files may not grow past limitBytes, as on a disk that fills up during a
// save.
bool inChildWithFileSizeLimit(unsigned long limitBytes, const std::function<bool()>& work);
// ... in a child running as the unprivileged user "nobody", for whom file permissions count.
bool inChildAsNobody(const std::function<bool()>& work);
// The unprivileged user's ids, for the files such a child works on.
unsigned nobodyUserId();
unsigned nobodyGroupId();
// Why a test that acts as another user, owns files for one or makes namespaces can't run here,
// for it to skip with; empty when it can.
std::string withoutRoot();
#endif

class PluginTest : public ::testing::Test {
protected:
    PluginTest();

    // Fills the two handles as the host does, then calls onLoad.
    void load();

    // One player-input event with the horizontal, vertical and fold values h, v and r.
    void sample(float h, float v, float r);

    HostFolder hostFolder;
    hostsim::World world;
    std::shared_ptr<VarnixPlugin> plugin;
};

} // namespace Varnix::testing
