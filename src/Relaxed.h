// Plugin fields are shared between the game's event threads, the host's settings changes and the
// UI frame without a lock. Each is a single 32-bit value (a colour four of them) read and written
// whole as a relaxed atomic, so a reader sees either the old or the new value of each.
#pragma once

#include "host/Records.h"

#include <atomic>

namespace Varnix {

template <class T> class Relaxed {
public:
    constexpr Relaxed(T initial) noexcept : value(initial) {}
    Relaxed(const Relaxed&) = delete;
    Relaxed& operator=(const Relaxed&) = delete;

    T get() const noexcept { return value.load(std::memory_order_relaxed); }
    void set(T newValue) noexcept { value.store(newValue, std::memory_order_relaxed); }

private:
    std::atomic<T> value;
    static_assert(std::atomic<T>::is_always_lock_free);
};

// A colour as four relaxed components; a reader may see a mix of old and new components.
class RelaxedColor {
public:
    constexpr RelaxedColor(LinearColor initial) noexcept
        : r(initial.R), g(initial.G), b(initial.B), a(initial.A) {}

    LinearColor get() const noexcept { return {r.get(), g.get(), b.get(), a.get()}; }
    void set(const LinearColor& color) noexcept {
        r.set(color.R);
        g.set(color.G);
        b.set(color.B);
        a.set(color.A);
    }

private:
    Relaxed<float> r, g, b, a;
};

} // namespace Varnix
