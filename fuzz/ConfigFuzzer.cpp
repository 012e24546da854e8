// Arbitrary configuration file content, loaded through the host and saved again: the saved file
// is the eleven lines in order, each ended by its line end, and loading it once more gives the same
// eleven values.
#include "VarnixPlugin.h"
#include "sdk/World.h"
#include "settings/ConfigFormat.h"

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

// In memory where the machine has such a folder: every execution saves four times, and the
// disk's bookkeeping for creating and renaming files would otherwise be most of its cost.
std::filesystem::path scratchParent() {
    std::error_code error;
    return std::filesystem::is_directory("/dev/shm", error)
               ? std::filesystem::path("/dev/shm")
               : std::filesystem::temp_directory_path();
}

// The process's host folder, removed when the fuzzer exits.
class ScratchHostFolder {
public:
    ScratchHostFolder() : path(scratchParent() / ("varnix-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path / "cfg");
    }
    ~ScratchHostFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    ScratchHostFolder(const ScratchHostFolder&) = delete;
    ScratchHostFolder& operator=(const ScratchHostFolder&) = delete;

    const std::filesystem::path path;
};

const std::filesystem::path& hostFolder() {
    static const ScratchHostFolder folder;
    return folder.path;
}

std::filesystem::path cfgFile() {
    return hostFolder() / "cfg" / "varnix.cfg";
}

std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Loads whatever the file holds into a fresh world and plugin, unloads, and returns the file.
std::string loadAndSave(const std::string& content) {
    std::ofstream(cfgFile(), std::ios::binary | std::ios::trunc) << content;
    hostsim::World world(hostFolder());
    world.setErrorSink([](std::string_view) {});
    world.setOutputSink([](std::string_view) {});
    const auto plugin = std::make_shared<Varnix::VarnixPlugin>();
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    plugin->onLoad();
    plugin->onUnload();
    return read(cfgFile());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string content(reinterpret_cast<const char*>(data), size);
    const std::string saved = loadAndSave(content);
    if (!Varnix::readConfig(saved)) {
        std::abort();
    }
    if (loadAndSave(saved) != saved) {
        std::abort();
    }
    return 0;
}
