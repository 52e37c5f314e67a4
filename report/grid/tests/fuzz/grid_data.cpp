// Fuzz target: a table item's GridData (stored in report files) loaded, then written again.
#include <grid/MyGridCtrl.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  CMyGridCtrl table;
  int height = 0;
  // Writing a table of a million rows back takes seconds: only tables up to 20000 rows and
  // 100000 cells are written.
  if (table.SetGridData(CString(text.c_str()), &height) && table.GetRowCount() <= 20000 &&
      static_cast<long long>(table.GetRowCount()) * table.GetColumnCount() <= 100000)
    table.GetGridData();
  return 0;
}
