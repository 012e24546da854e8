// What both host programs do around their work: a failure that escapes it is said on standard
// error after whatever standard output holds, and ends the program with 1.
#pragma once

#include <exception>
#include <iostream>

namespace hostsim {

// run's exit code, or 1 with "PROGRAM: why" said, whatever it threw. Destructors of what run
// made have run by then, so a temporary host folder is gone.
template <class Run> int runProgram(const char* program, Run run) {
    try {
        return run();
    } catch (const std::exception& error) {
        std::cout.flush();
        std::cerr << program << ": " << error.what() << '\n';
    } catch (...) {
        // Thrown by the plugin, perhaps: still a failure said.
        std::cout.flush();
        std::cerr << program << ": a failure that is no std::exception\n";
    }
    return 1;
}

} // namespace hostsim
