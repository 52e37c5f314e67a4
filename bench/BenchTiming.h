// Timing and settings shared by the viewer's benchmarks.
#pragma once

#include <chrono>
#include <cstdlib>

namespace bench {

using Clock = std::chrono::steady_clock;

// A positive whole number from the environment variable, else the fallback.
inline int Env(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && atoi(text) > 0 ? atoi(text) : fallback;
}

// Milliseconds since start.
inline double Ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

}  // namespace bench
