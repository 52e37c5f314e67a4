// Fuzz target: the grid's comma-separated text files, read into a grid window and written back.
#include <grid/GridCtrl.h>

#include <ui/Ui.h>
#include <ui/UiTest.h>

#include "FuzzFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // One window for every input (making one costs more than most loads): a load replaces the
  // whole grid.
  // Both stay for the life of the process (kept in statics, so not reported as leaks).
  static CWnd* host = new CWnd;
  static CGridCtrl* grid = [] {
    host->CreateEx(0, nullptr, "host", WS_OVERLAPPED | WS_VISIBLE, 0, 0, 640, 480, nullptr, nullptr);
    auto* made = new CGridCtrl;
    made->Create(CRect(0, 0, 400, 300), host, 3, WS_CHILD | WS_VISIBLE);
    return made;
  }();
  const fuzzfile::InputFile file("grid_csv_fuzz", ".csv", data, size);
  if (grid->Load(file.Path().c_str())) grid->Save(file.Path().c_str());
  ui::test::ResetModal();
  return 0;
}
