/*
 * Builds the input and the surroundings for a tool box test, and gathers the commands that the
 * boxes run. RecordCommand appends to one static list that outlives each test, so BarFixture
 * empties it before the bar loads. The fixture gives the bar its frame, callback and file path
 * ahead of Load, and its destructor clears the bar while the frame window still exists.
 */
#include "ToolBoxTestSupport.h"

#include <testing/Files.h>

#include <cstdio>

namespace toolboxtest {

std::vector<std::string>& Commands() {
  static std::vector<std::string> list;
  return list;
}

int RecordCommand(int id, CString params, CWnd*) {
  Commands().push_back(std::to_string(id) + "|" + std::string(params.GetString()));
  return 1;
}

std::string ToolBoxFile(const std::string& body) {
  return "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<VqToolBoxs>" + body + "</VqToolBoxs>\n";
}

FrameWindow::FrameWindow(int width, int height) {
  CreateEx(0, AfxRegisterWndClass(0), "frame", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, CRect(0, 0, width, height),
           nullptr, 0);
}

BarFixture::BarFixture(const std::string& body, int width, int height) : frame(width, height) {
  Commands().clear();
  path = folder.Write("VqToolBoxs.xml", ToolBoxFile(body));
  bar.SetMainFrame(&frame);
  bar.SetCommandCallback(RecordCommand);
  bar.SetFilePath(path.c_str());
  loaded = bar.Load();
}

BarFixture::~BarFixture() { bar.Clear(0); }

bool WriteBmp(const std::string& path, int w, int h, COLORREF (*colour)(int x, int y)) {
  // BMP rows are padded to a multiple of 4 bytes: w = 10 needs 30 bytes and takes 32.
  int row = (w * 3 + 3) & ~3;
  std::string b(54 + row * h, '\0');
  auto put32 = [&b](size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = (char)((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B', b[1] = 'M';
  put32(2, (uint32_t)b.size());
  put32(10, 54);
  put32(14, 40);
  put32(18, (uint32_t)w);
  put32(22, (uint32_t)h);
  b[26] = 1;
  b[28] = 24;
  put32(34, (uint32_t)(row * h));
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      COLORREF c = colour(x, y);
      // With a positive height the rows are stored bottom up, so y = 0 goes last; the bytes of a
      // pixel run blue, green, red.
      size_t at = 54 + (size_t)(h - 1 - y) * row + x * 3;
      b[at] = (char)GetBValue(c), b[at + 1] = (char)GetGValue(c), b[at + 2] = (char)GetRValue(c);
    }
  return suitetest::WriteFile(path, b);
}

}  // namespace toolboxtest
