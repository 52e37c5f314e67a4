// The result rule of the exported text functions.
#pragma once

#include <cstring>
#include <string>

// Copies a non-empty result with its zero byte into `out` when `out` is given; the result's
// length, 0 (out untouched) for an empty one.
inline int PutResultText(const std::string& text, char* out) {
  if (text.empty()) return 0;
  if (out) memcpy(out, text.c_str(), text.size() + 1);
  return int(text.size());
}
