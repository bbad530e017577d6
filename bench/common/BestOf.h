#pragma once

// The best of a few runs, so that one run disturbed by the other processes on the machine
// does not decide the figure.

#include <algorithm>
#include <chrono>

template <typename F> double bestSeconds(int rounds, F &&work)
{
    double best = 1e300;
    for (int r = 0; r < rounds; ++r) {
        const auto t0 = std::chrono::steady_clock::now();
        work();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}
