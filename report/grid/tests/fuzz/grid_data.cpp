// Fuzz target: a table item's GridData (stored in report files) loaded, then written again.
#include <grid/MyGridCtrl.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMyGridCtrl table;
  int height = 0;
  // Writing back builds the XML node by node, which grows with the square of the cells (the
  // XML cursor takes the whole current element's text before each change): kept to small tables.
  if (table.SetGridData(CString(text.c_str()), &height) &&
      static_cast<long long>(table.GetRowCount()) * table.GetColumnCount() <= 10000)
    table.GetGridData();
  return 0;
}
