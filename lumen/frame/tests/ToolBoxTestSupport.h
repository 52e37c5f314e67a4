// What the tool box tests share: tool box files written into a fresh folder, a main frame window
// to hold the boxes, and a command dispatcher that records what the boxes hand to it.
#pragma once

#include <frame/ToolBoxBar.h>

#include <testing/TempFolder.h>
#include <ui/Ui.h>

#include <string>
#include <utility>
#include <vector>

namespace toolboxtest {

// Every command the boxes ran, as "id|params".
std::vector<std::string>& Commands();
// Records the command; answers 1.
int RecordCommand(int id, CString params, CWnd* mainFrame);

// "<?xml ... encoding="GBK"?><VqToolBoxs>" + body + "</VqToolBoxs>" (the literals are GBK here).
std::string ToolBoxFile(const std::string& body);

// A top-level window standing in for the main frame.
class FrameWindow : public CWnd {
 public:
  explicit FrameWindow(int width = 800, int height = 600);
};

// A bar on a FrameWindow loading `body` from a file in its own folder.
struct BarFixture {
  explicit BarFixture(const std::string& body, int width = 800, int height = 600);
  ~BarFixture();
  suitetest::TempFolder folder{"toolbox-test"};
  FrameWindow frame;
  CViewerToolBoxBar bar;
  std::string path;
  int loaded = 0;
};

// A 24-bit BMP of w x h filled by colour(x, y) (RGB), written to path.
bool WriteBmp(const std::string& path, int w, int h, COLORREF (*colour)(int x, int y));

}  // namespace toolboxtest
