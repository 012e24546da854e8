// The names of a save's temporary files, which the next save uses to find what a killed process
// left: only names of exactly that pattern belong to a save.
#include "platform/FileSave.h"

#include <gtest/gtest.h>

#include <climits>

namespace Varnix::platform {
namespace {

TEST(TemporaryFileNameTest, NamesReadBackAsTheirProcessAndNothingElseDoes) {
    EXPECT_EQ(std::filesystem::path("varnix.cfg.1234.0000000000000abc.tmp"),
              temporaryFileName("varnix.cfg", 1234, 0xabc));
    EXPECT_EQ(std::filesystem::path("varnix.cfg.0.ffffffffffffffff.tmp"),
              temporaryFileName("varnix.cfg", 0, ULLONG_MAX));
    EXPECT_EQ(ULONG_MAX,
              temporaryFileOwner("varnix.cfg", temporaryFileName("varnix.cfg", ULONG_MAX, 7)));

    const struct {
        const char* name;
        std::optional<unsigned long> owner;
    } cases[] = {
        {"varnix.cfg.1234.0123456789abcdef.tmp", 1234},
        {"varnix.cfg.tmp", std::nullopt},
        {"varnix.cfg", std::nullopt},
        {"varnix.cfg.1234.0123456789abcdef.tmp.bak", std::nullopt},
        {"varnix.cfg.1234.0123456789ABCDEF.tmp", std::nullopt},
        {"varnix.cfg..0123456789abcdef.tmp", std::nullopt},
        {"varnix.cfg.12a4.0123456789abcdef.tmp", std::nullopt},
        {"varnix.cfg.-12.0123456789abcdef.tmp", std::nullopt},
        {"varnix.cfg.1234.123456789abcdef.tmp", std::nullopt},
        {"varnix.cfg.1234.00123456789abcdef.tmp", std::nullopt},
        {"varnix.cfg.99999999999999999999999.0123456789abcdef.tmp", std::nullopt},
        {"other.cfg.1234.0123456789abcdef.tmp", std::nullopt},
        {"varnix.cfgX1234.0123456789abcdef.tmp", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.owner, temporaryFileOwner("varnix.cfg", c.name)) << c.name;
    }
}

} // namespace
} // namespace Varnix::platform
