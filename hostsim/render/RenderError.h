// The one error type of the headless renderer: a missing OpenGL driver, a failed EGL or OpenGL
// call, an image file that cannot be written or read. Messages say what to do about it.
#pragma once

#include <stdexcept>

namespace hostsim {

class RenderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace hostsim
