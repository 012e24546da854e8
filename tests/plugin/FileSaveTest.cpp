// The names of a save's temporary files, by which the next save finds what a killed process left:
// only names of exactly that pattern belong to a save.
#include "platform/FileSave.h"

#include <gtest/gtest.h>

#include <climits>

namespace Varnix::platform {
namespace {

TEST(TemporaryFileNameTest, OnlyNamesOfTheSavesPatternAreItsTemporaryFiles) {
    EXPECT_EQ(std::filesystem::path("varnix.cfg.1234.0000000000000abc.tmp"),
              temporaryFileName("varnix.cfg", 1234, 0xabc));
    EXPECT_EQ(std::filesystem::path("varnix.cfg.0.ffffffffffffffff.tmp"),
              temporaryFileName("varnix.cfg", 0, ULLONG_MAX));
    EXPECT_TRUE(isTemporaryFileOf("varnix.cfg", temporaryFileName("varnix.cfg", ULONG_MAX, 7)));

    const struct {
        const char* name;
        bool temporary;
    } cases[] = {
        {"varnix.cfg.1234.0123456789abcdef.tmp", true},
        {"varnix.cfg.tmp", false},
        {"varnix.cfg", false},
        {"varnix.cfg.1234.0123456789abcdef.tmp.bak", false},
        {"varnix.cfg.1234.0123456789ABCDEF.tmp", false},
        {"varnix.cfg..0123456789abcdef.tmp", false},
        {"varnix.cfg.12a4.0123456789abcdef.tmp", false},
        {"varnix.cfg.-12.0123456789abcdef.tmp", false},
        {"varnix.cfg.1234.123456789abcdef.tmp", false},
        {"varnix.cfg.1234.00123456789abcdef.tmp", false},
        {"other.cfg.1234.0123456789abcdef.tmp", false},
        {"varnix.cfgX1234.0123456789abcdef.tmp", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.temporary, isTemporaryFileOf("varnix.cfg", c.name)) << c.name;
    }
}

} // namespace
} // namespace Varnix::platform
