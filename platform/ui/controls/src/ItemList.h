// The strings and item data of a list box or combo box: adding (sorted or appended), inserting,
// deleting and the two searches (prefix and exact, case-insensitive, starting after an index and
// wrapping round), with the list box's error values.
#pragma once

#include <controls/ControlDefs.h>

#include <string>
#include <vector>

namespace ui {
namespace controls {
namespace detail {

struct ListItem {
  std::string text;
  ULONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes
};

class ItemList {
 public:
  std::vector<ListItem> items;

  int Count() const { return (int)items.size(); }
  bool Valid(int index) const { return index >= 0 && index < Count(); }
  // Sorted: before the first item that compares greater (case-insensitive); else at the end.
  int Add(const std::string& text, bool sorted);
  // index -1 appends; LB_ERR for an index past the end.
  int Insert(int index, const std::string& text);
  bool Delete(int index);
  // Copies the text of an item with its terminator (the buffer must hold it: LB_GETTEXTLEN + 1);
  // returns its length, LB_ERR for a bad index or no buffer.
  int CopyText(int index, char* out) const;
  // The first item after `start` (-1: from the top) whose text begins with (or, exact, equals)
  // `text`, wrapping round; LB_ERR when none.
  int Find(int start, const std::string& text, bool exact) const;
};

}  // namespace detail
}  // namespace controls
}  // namespace ui
