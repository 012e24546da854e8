// A test fixture with a simulated game world in a host folder and the world's game wrapper, made
// anew for each test.
#pragma once

#include "sdk/World.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <utility>

namespace testsupport {

class WorldFixture : public ::testing::Test {
protected:
    explicit WorldFixture(std::filesystem::path hostFolder) : world(std::move(hostFolder)) {}

    hostsim::World world;
    std::shared_ptr<GameWrapper> game = world.gameWrapper();
};

} // namespace testsupport
