#include "render/HeadlessRenderer.h"

#include "render/CurrentImGuiContext.h"

#include "render/OffscreenContext.h"
#include "render/RenderError.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <imgui.h>
#include <imgui_impl_opengl3.h>
// After the define above: its own include of gl.h would otherwise come first, without it.
#include "render/ReadBack.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace hostsim {
namespace {

void checkGl(std::string_view what) {
    if (const GLenum error = glGetError(); error != GL_NO_ERROR) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%04X", error);
        throw RenderError("OpenGL failed to " + std::string(what) + " (OpenGL error " + code + ")");
    }
}

ImGuiContext* requireImGuiContext() {
    ImGuiContext* context = ImGui::GetCurrentContext();
    if (context == nullptr) {
        throw std::logic_error("a headless renderer needs a current Dear ImGui context");
    }
    if (ImGui::GetIO().BackendRendererName != nullptr) {
        throw std::logic_error("the current Dear ImGui context already has a renderer backend");
    }
    return context;
}

// The colour target of every frame: one RGBA8 renderbuffer. Made and deleted with the offscreen
// context current.
class Framebuffer {
public:
    Framebuffer(int initialWidth, int initialHeight) {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(1, &colour);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
        checkGl("create a framebuffer");
        resize(initialWidth, initialHeight);
    }
    ~Framebuffer() {
        glDeleteRenderbuffers(1, &colour);
        glDeleteFramebuffers(1, &framebuffer);
    }
    Framebuffer(const Framebuffer&) = delete;
    Framebuffer& operator=(const Framebuffer&) = delete;

    void resize(int newWidth, int newHeight) {
        GLint largest = 0;
        glGetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &largest);
        GLint viewportLimits[2] = {0, 0};
        glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewportLimits);
        const int limit = std::min({largest, viewportLimits[0], viewportLimits[1]});
        if (newWidth <= 0 || newHeight <= 0 || newWidth > limit || newHeight > limit) {
            throw std::invalid_argument("a frame of " + std::to_string(newWidth) + "x" +
                                        std::to_string(newHeight) +
                                        " pixels; each side must be 1 to " + std::to_string(limit));
        }
        bind();
        glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, newWidth, newHeight);
        checkGl("allocate a " + std::to_string(newWidth) + "x" + std::to_string(newHeight) +
                " framebuffer");
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            throw RenderError("OpenGL cannot render into an RGBA8 renderbuffer");
        }
        width = newWidth;
        height = newHeight;
    }

    void bind() const {
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glBindRenderbuffer(GL_RENDERBUFFER, colour);
    }

    GLuint framebuffer = 0;
    GLuint colour = 0;
    int width = 0;
    int height = 0;
};

// Dear ImGui's OpenGL 3 backend on one Dear ImGui context, from Init to Shutdown. Where the
// release brings its own loader, it opens libGL.so.1 and asks glXGetProcAddressARB; otherwise it is
// built on the system's prototypes. Either way the calls are glvnd's dispatch stubs, which send
// each call to whatever context is current on the thread, whether GLX or EGL made it current, so
// they reach the offscreen EGL context.
//
// Releases before 1.84 keep the backend's state (its shader, buffers and font texture) in one set
// of globals for the whole process, which they show by leaving BackendRendererUserData empty. Their
// renderers take turns: the one about to draw shuts the backend down for the one that last drew,
// on that one's contexts, and starts it again for itself. Later releases keep the state per Dear
// ImGui context, and each renderer keeps its backend from start to end.
class Backend {
public:
    Backend(ImGuiContext* context, OffscreenContext& glContext) : imgui(context), gl(glContext) {
        claim();
    }
    ~Backend() {
        if (started) {
            stop();
        }
    }
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    // Makes the backend this renderer's, before each use.
    void claim() {
        if (processWideHolder != nullptr && processWideHolder != this) {
            processWideHolder->stop();
        }
        if (!started) {
            start();
        }
    }

    ImGuiContext* const imgui;

private:
    void start() {
        const CurrentImGuiContext current(imgui);
        gl.makeCurrent();
        if (!ImGui_ImplOpenGL3_Init(imguiGlslVersion)) {
            throw RenderError("Dear ImGui's OpenGL 3 backend cannot load OpenGL from libGL.so.1; "
                              "install the Debian package libgl1");
        }
        started = true;
        if (ImGui::GetIO().BackendRendererUserData == nullptr) {
            processWideHolder = this;
        }
    }
    void stop() {
        const CurrentImGuiContext current(imgui);
        gl.makeCurrent();
        ImGui_ImplOpenGL3_Shutdown();
        // Releases with process-wide state leave their name behind; the context has no renderer
        // any more.
        ImGui::GetIO().BackendRendererName = nullptr;
        started = false;
        if (processWideHolder == this) {
            processWideHolder = nullptr;
        }
    }

    OffscreenContext& gl;
    bool started = false;
    // The renderer whose backend is started, while the release's backend state is process-wide.
    static inline Backend* processWideHolder = nullptr;
};

} // namespace

// Members are made in order and undone in reverse, each needing the offscreen context current.
struct HeadlessRenderer::State {
    State(int width, int height)
        : imgui(requireImGuiContext()), framebuffer(width, height), backend(imgui, gl) {}
    ~State() {
        try {
            gl.makeCurrent();
        } catch (const RenderError&) {
            // Destroying the context below frees its objects all the same.
        }
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    ImGuiContext* imgui;
    OffscreenContext gl;
    Framebuffer framebuffer;
    Backend backend;
};

HeadlessRenderer::HeadlessRenderer(int width, int height)
    : state(std::make_unique<State>(width, height)) {}

HeadlessRenderer::~HeadlessRenderer() = default;

void HeadlessRenderer::resize(int width, int height) {
    state->gl.makeCurrent();
    state->framebuffer.resize(width, height);
}

int HeadlessRenderer::width() const {
    return state->framebuffer.width;
}

int HeadlessRenderer::height() const {
    return state->framebuffer.height;
}

void HeadlessRenderer::newFrame() {
    state->backend.claim();
    const CurrentImGuiContext current(state->imgui);
    state->gl.makeCurrent();
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(width()), static_cast<float>(height()));
    io.DisplayFramebufferScale = ImVec2(1, 1);
    ImGui_ImplOpenGL3_NewFrame();
    checkGl("prepare Dear ImGui's shaders and font texture");
}

Image HeadlessRenderer::render(ImDrawData* drawData, Rgb backdrop) {
    if (drawData == nullptr || !drawData->Valid) {
        throw std::invalid_argument("render needs the draw data of a frame just ended with "
                                    "ImGui::Render");
    }
    const auto drawnWidth = std::lround(drawData->DisplaySize.x * drawData->FramebufferScale.x);
    const auto drawnHeight = std::lround(drawData->DisplaySize.y * drawData->FramebufferScale.y);
    if (drawnWidth != width() || drawnHeight != height()) {
        throw std::invalid_argument("draw data of " + std::to_string(drawnWidth) + "x" +
                                    std::to_string(drawnHeight) + " pixels for a renderer of " +
                                    std::to_string(width()) + "x" + std::to_string(height()));
    }
    state->backend.claim();
    const CurrentImGuiContext current(state->imgui);
    state->gl.makeCurrent();
    state->framebuffer.bind();

    glDisable(GL_SCISSOR_TEST);
    glViewport(0, 0, width(), height());
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(backdrop.r / 255.0F, backdrop.g / 255.0F, backdrop.b / 255.0F, 1.0F);
    glClear(GL_COLOR_BUFFER_BIT);
    // The frame is the UI over an opaque backdrop, so it stays opaque: 1.77's backend blends
    // alpha as it blends colour, which would leave translucent pixels wherever a translucent
    // primitive lies.
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE);
    ImGui_ImplOpenGL3_RenderDrawData(drawData);

    Image frame = readBackPixels(width(), height());
    checkGl("draw and read back a frame");
    return frame;
}

} // namespace hostsim
