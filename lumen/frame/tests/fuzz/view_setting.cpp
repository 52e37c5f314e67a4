// Fuzz target: VqViewSetting.xml as the main frame reads it and applies it to its active grid
// (layout, view mode, link modes, mouse bindings, steps), the grid painted after. The store
// writes what it read in a form that reads back to the same text.
#include "FrameTestSupport.h"

#include <frame/VqViewSetting.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <testing/Files.h>

namespace {

struct Frame {
  frametest::LibraryFolder lib;
  frametest::FrameHost host{640, 480};
  Frame() {
    if (!host.CreateFrame()) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Frame frame;
  static int round = 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  // Another file each time, so that the frame reads it instead of its cached text.
  const std::string path = frame.lib.Write(++round % 2 ? "a.xml" : "b.xml", text);
  frame.host.frame.SetViewSettingPath(path.c_str());
  frame.host.frame.LoadViewSetting(0);
  frame.host.Paint();

  CVqViewSetting store;
  if (!store.Load("", path.c_str())) return 0;
  CString written, again;
  const std::string out = frame.lib.Path("out.xml");
  store.Save(written, out.c_str());
  CVqViewSetting back;
  if (!back.Load(written, "")) {
    std::fprintf(stderr, "the written settings do not read back:\n%s\n", written.GetString());
    std::abort();
  }
  back.Save(again, out.c_str());
  if (again != written) {
    std::fprintf(stderr, "written:\n%s\nread back and written again:\n%s\n", written.GetString(),
                 again.GetString());
    std::abort();
  }
  return 0;
}
