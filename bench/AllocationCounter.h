// Heap allocations counted while a counter is armed. The benchmark program replaces the global
// operator new, which the plugin's code, the host library and the standard library all reach, and
// points Dear ImGui's allocator at a counting one, so both kinds of heap use are seen.
#pragma once

namespace Varnix::bench {

// Counts every allocation made on any thread from its construction to its destruction.
class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    long count() const;

private:
    long atStart;
};

// Routes Dear ImGui's allocations through the counter; call before the first context is made.
void countImGuiAllocations();

} // namespace Varnix::bench
