/*
 * Builds and loads plugin objects over a simulated world and, outside Windows, runs test work in
 * forked children. Both loading routes fill the two handles before calling onLoad. The children
 * with a file size limit or another user go through inChild, which runs their preparation after
 * the fork, so the limit or the lost privileges end with the child and the test process keeps its
 * own.
 */
#include "PluginFixture.h"

#include "input/StickSampling.h"

#include <stdexcept>

#if !defined(_WIN32)
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#endif

namespace Varnix::testing {

// The world takes the folder's path, so hostFolder has to stay declared before world in the class.
// The plugin is only created here; load() runs its onLoad.
PluginTest::PluginTest() : world(hostFolder.path()), plugin(std::make_shared<VarnixPlugin>()) {}

void PluginTest::load() {
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    plugin->onLoad();
}

// The input is set before the event goes out, so that a handler reading it during the event finds
// these values.
void PluginTest::sample(float h, float v, float r) {
    ControllerInput input;
    input.horizontal = h;
    input.vertical = v;
    input.fold = r;
    world.setInput(input);
    world.deliverEvent(playerInputEvent);
}

std::shared_ptr<VarnixPlugin> loadedPlugin(hostsim::World& world) {
    const auto plugin = std::make_shared<VarnixPlugin>();
    plugin->cvarManagerHandle = world.cvarManager();
    plugin->gameWrapperHandle = world.gameWrapper();
    plugin->onLoad();
    return plugin;
}

#if !defined(_WIN32)
bool inChild(const std::function<bool()>& work, const std::function<void()>& prepare) {
    // Nothing the parent has yet to write may be written twice, and what the child reports
    // must reach the output before its _exit.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == -1) {
        return false;
    }
    if (child == 0) {
        ::alarm(60);
        // The default prepare is an empty function, and calling that would throw.
        if (prepare) {
            prepare();
        }
        const bool worked = work();
        std::fflush(nullptr);
        ::_exit(worked ? 0 : 1);
    }
    int status = 0;
    // The exit status means something only after a normal exit, so a child ended by a signal, such
    // as the alarm's, counts as failed.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool inChildWithFileSizeLimit(unsigned long limitBytes, const std::function<bool()>& work) {
    return inChild(work, [limitBytes] {
        // Past the limit a write fails with EFBIG instead of ending the process.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{limitBytes, limitBytes};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
}

namespace {

const passwd& nobody() {
    static const passwd* const entry = ::getpwnam("nobody");
    if (entry == nullptr) {
        throw std::runtime_error("this machine has no user named nobody");
    }
    return *entry;
}

} // namespace

unsigned nobodyUserId() {
    return nobody().pw_uid;
}
unsigned nobodyGroupId() {
    return nobody().pw_gid;
}

std::string withoutRoot() {
    return ::geteuid() == 0
               ? std::string()
               : "not run as root, which acting as another user, giving files to one and making "
                 "namespaces take";
}

bool inChildAsNobody(const std::function<bool()>& work) {
    // Both ids are looked up before the fork, so a missing user throws in the calling test and not
    // in the child.
    const uid_t user = nobodyUserId();
    const gid_t group = nobodyGroupId();
    // The user id changes last, because dropping the groups and setting the group id need the
    // privileges that setuid gives up.
    return inChild(work, [user, group] {
        if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(user) != 0) {
            ::_exit(2);
        }
    });
}
#endif

} // namespace Varnix::testing
