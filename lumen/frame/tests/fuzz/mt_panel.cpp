// Fuzz target: the bytes a peer's teaching panel sends, replayed by a panel whose frame shows a
// study (images placed, start index, view parameters, pointer, value picker, layout, overlays,
// view operations, panel size), the panel painted after. Every buffer starts from the same panel.
#include "FrameTestSupport.h"

#include <display/OpticFrame.h>
#include <frame/MTPanel.h>

#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

// A host frame showing a four-slice study, as a teacher's viewer.
struct Host {
  frametest::LibraryFolder lib;
  suitetest::TempFolder data{"mt-panel-fuzz"};
  suitetest::TempFolder config{"mt-panel-fuzz-config"};
  CStoreManager manager;
  frametest::FrameHost host{400, 300};
  Host() {
    ui::SetScreenSize(1920, 1080);
    if (!host.CreateFrame()) std::abort();
    host.frame.SetStoreManager(&manager);
    if (!frametest::OpenDecoded(manager, frametest::WriteStudy(data, "study", "CT", 1, 4, 64))) std::abort();
    host.frame.DoFuns("1,STANDARD\\1,1;3,0");
    host.frame.GetActiveViewFrame()->SetShowImageIndex(1, 1, 1, 1);
    frametest::CopyViewerSamples(config, {"MTMouse.ico"});
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Host host;
  CMTPanel panel;
  panel.SetLibraryFolder(CString(host.config.path().c_str()));
  // What the panel sends back goes nowhere.
  panel.SetFunSendCmd(nullptr, [](void*, unsigned char*, int length) { return length; });
  if (!panel.CreatePanel(&host.host.frame, "<MTPanel PanelSize=\"400X240\"/>")) std::abort();
  panel.GetPanelDlg()->SetWindowPos(nullptr, 0, 320, 520, 340, SWP_NOZORDER);
  COptic* hostView = host.host.frame.GetActiveViewFrame()->GetShowViewerByIndex(0);
  if (!hostView || panel.MTAddImage(hostView) <= 0) std::abort();
  panel.RecvCmd(const_cast<unsigned char*>(data), int(size));
  panel.GetPanelWnd()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  ui::test::PumpMessages();
  panel.ClosePanel();
  return 0;
}
