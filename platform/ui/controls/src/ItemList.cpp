/*
 * Holds list rows in a vector and reports a bad index or a failed search with LB_ERR or false.
 * Sorted adding expects rows that are already in order, which Insert does not ensure.
 */
#include "ItemList.h"

#include "ControlWindow.h"

namespace ui {
namespace controls {
namespace detail {

int ItemList::Add(const std::string& text, bool sorted) {
  int at = Count();
  if (sorted) {
    // Stops at the first greater text, so equal texts stay in the order they were added.
    for (int i = 0; i < Count(); ++i)
      if (CompareNoCase(items[(size_t)i].text, text) > 0) {
        at = i;
        break;
      }
  }
  items.insert(items.begin() + at, ListItem{text, 0, false});
  return at;
}

int ItemList::Insert(int index, const std::string& text) {
  if (index < 0) index = Count();
  if (index > Count()) return LB_ERR;
  items.insert(items.begin() + index, ListItem{text, 0, false});
  return index;
}

bool ItemList::Delete(int index) {
  if (!Valid(index)) return false;
  items.erase(items.begin() + index);
  return true;
}

int ItemList::CopyText(int index, char* out) const {
  if (!Valid(index) || !out) return LB_ERR;
  const std::string& s = items[(size_t)index].text;
  // The caller's buffer must hold the whole text and its zero.
  s.copy(out, s.size());
  out[s.size()] = 0;
  return (int)s.size();
}

int ItemList::Find(int start, const std::string& text, bool exact) const {
  int n = Count();
  if (n == 0) return LB_ERR;
  if (start < -1 || start >= n) start = -1;
  for (int k = 1; k <= n; ++k) {
    // The search begins after start, wraps round and tries start last: with 4 rows and start 2 the
    // order is 3, 0, 1, 2.
    int i = (start + k) % n;
    const std::string& t = items[(size_t)i].text;
    if (exact ? CompareNoCase(t, text) == 0 : StartsWithNoCase(t, text)) return i;
  }
  return LB_ERR;
}

}  // namespace detail
}  // namespace controls
}  // namespace ui
