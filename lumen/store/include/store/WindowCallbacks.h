// The windows registered with a store object and their change callbacks: one pair per window,
// in registration order.
#pragma once

#include <vector>

class CWnd;

template <class FUN>
class CWindowCallbacks {
 public:
  // Appends the pair unless the window is already registered.
  void Add(CWnd* window, FUN fun) {
    for (const Pair& p : m_pairs)
      if (p.window == window) return;
    m_pairs.push_back(Pair{window, fun});
  }
  // Removes the first pair of the window.
  void Remove(CWnd* window) {
    for (size_t i = 0; i < m_pairs.size(); ++i)
      if (m_pairs[i].window == window) {
        m_pairs.erase(m_pairs.begin() + long(i));
        return;
      }
  }
  void Clear() { m_pairs.clear(); }
  // Calls f(window, fun) for every pair whose window and function are both set; on a copy, so a
  // callback may register or drop windows.
  template <class F>
  void ForEach(F f) const {
    std::vector<Pair> pairs = m_pairs;
    for (const Pair& p : pairs)
      if (p.window && p.fun) f(p.window, p.fun);
  }
  // Every registered window, set function or not.
  template <class F>
  void ForEachWindow(F f) const {
    for (const Pair& p : m_pairs)
      if (p.window) f(p.window);
  }

 private:
  struct Pair {
    CWnd* window;
    FUN fun;
  };
  std::vector<Pair> m_pairs;
};
