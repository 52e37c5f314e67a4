// lumen-view: opens a study (a local folder, or an HTTP or FTP folder address) in a viewer main
// frame inside a window of its own and shows it, on the X display when there is one.
//
//   lumen-view [--settings DIR] [--size WxH] [--snapshot OUT.png] FOLDER|URL
//
// --settings names the folder of the viewer's files (VqViewSetting.xml, VqFastKey.xml,
// VqFunList.xml, VqDicomInfoMaker.xml); by default the program's own folder. --snapshot paints
// the window headless once the first image is decoded, writes it as PNG and exits.
#include <frame/VqMainFrame.h>

#include <display/CornerTexts.h>
#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <base/Clock.h>
#include <base/Environment.h>
#include <ui/Display.h>
#include <ui/MessageLoop.h>
#include <ui/Ui.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

class HostWindow : public CWnd {
 public:
  CVqMainFrame frame;
  bool quitOnDestroy = false;

 protected:
  void OnSize(UINT type, int cx, int cy) override {
    CWnd::OnSize(type, cx, cy);
    if (frame.GetSafeHwnd()) frame.MoveWindow(0, 0, cx, cy);
  }
  void OnDestroy() override {
    if (frame.GetSafeHwnd()) frame.DestroyWindow();
    CWnd::OnDestroy();
    if (quitOnDestroy) PostQuitMessage(0);
  }
};

int Usage() {
  fprintf(stderr, "usage: lumen-view [--settings DIR] [--size WxH] [--snapshot OUT.png] FOLDER|URL\n");
  return 2;
}

bool IsAddress(const std::string& s) {
  return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0 || s.rfind("ftp://", 0) == 0;
}

// A remote study downloads into the store's own cache (the "Optic" folder of the image folder).
CStoreStudy* OpenStudy(CStoreManager& manager, const std::string& source) {
  if (!IsAddress(source)) return manager.OpenLocalDir(source.c_str(), 0, "", nullptr);
  // The last segment is the study's folder under its base address.
  std::string address = source;
  while (!address.empty() && address.back() == '/') address.pop_back();
  const size_t slash = address.rfind('/');
  if (slash == std::string::npos || slash < address.find("//") + 2) return nullptr;
  return manager.OpenHttpDir(address.substr(slash + 1).c_str(), "", address.substr(0, slash).c_str(), "", "",
                             0, "", nullptr);
}

// Whether the active grid's first view shows a decoded image.
bool FirstImageShown(CVqMainFrame& frame) {
  COpticFrame* grid = frame.GetActiveViewFrame();
  COptic* view = grid ? grid->GetShowViewerByIndex(0) : nullptr;
  CStoreImage* image = view ? view->GetStoreImage() : nullptr;
  return image && image->GetStatus() >= 1000 && image->GetStatus() < 1100;
}

}  // namespace

int main(int argc, char** argv) {
  std::string settings, snapshot, source;
  int width = 1024, height = 768;
  for (int i = 1; i < argc; ++i) {
    if (!strcmp(argv[i], "--settings") && i + 1 < argc) {
      settings = argv[++i];
    } else if (!strcmp(argv[i], "--snapshot") && i + 1 < argc) {
      snapshot = argv[++i];
    } else if (!strcmp(argv[i], "--size") && i + 1 < argc) {
      if (sscanf(argv[++i], "%dx%d", &width, &height) != 2 || width < 64 || height < 64 || width > 8192 ||
          height > 8192)
        return Usage();
    } else if (argv[i][0] == '-' && argv[i][1] == '-') {
      return Usage();
    } else if (source.empty()) {
      source = argv[i];
    } else {
      return Usage();
    }
  }
  if (source.empty()) return Usage();
  if (!snapshot.empty()) setenv("SUITE_DISPLAY", "headless", 1);
  if (!settings.empty()) CVqMainFrame::SetLibraryFolder(settings.c_str());

  // The decoders are registered once for the program, on this thread, and freed at its end after
  // the store; the corner-text makers go before the store.
  struct Codecs {
    Codecs() { CStoreManager::DoRegisterCodecs(); }
    ~Codecs() { CStoreManager::DoUnRegisterCodecs(); }
  } codecs;
  CStoreManager manager;
  struct Makers {
    CStoreManager& manager;
    ~Makers() {
      display::FreeDicomInfoMakerMgr(&manager);
      manager.RemoveAllStudy();
    }
  } makers{manager};
  CStoreStudy* study = nullptr;
  {
    HostWindow host;
    CString caption;
    caption.Format("lumen-view - %s", source.c_str());
    if (!host.CreateEx(0, nullptr, caption, WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, width, height),
                       nullptr, 0)) {
      fprintf(stderr, "lumen-view: cannot create the window\n");
      return 1;
    }
    CRect client;
    host.GetClientRect(&client);
    if (!host.frame.Create(nullptr, "VqMainFrame", WS_CHILD | WS_VISIBLE, client, &host, 9000)) {
      fprintf(stderr, "lumen-view: cannot create the viewer frame\n");
      return 1;
    }
    host.frame.SetStoreManager(&manager);
    study = OpenStudy(manager, source);
    if (!study) {
      fprintf(stderr, "lumen-view: no study in %s (%s)\n", source.c_str(),
              manager.GetLastError().GetString());
      host.DestroyWindow();
      return 1;
    }
    int result = 0;
    if (!snapshot.empty()) {
      // The image pool decodes the first image; bounded wait.
      auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!FirstImageShown(host.frame) && std::chrono::steady_clock::now() < until) {
        ui::PumpPendingMessages();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (!FirstImageShown(host.frame)) fprintf(stderr, "lumen-view: the first image did not open in time\n");
      host.frame.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
      ui::PumpPendingMessages();
      if (!ui::WriteWindowPng(host.m_hWnd, snapshot.c_str())) {
        fprintf(stderr, "lumen-view: cannot write %s\n", snapshot.c_str());
        result = 1;
      }
      host.DestroyWindow();
    } else if (!ui::display::IsX11()) {
      fprintf(stderr, "lumen-view: no X display (DISPLAY unset or SUITE_DISPLAY=headless); use --snapshot\n");
      host.DestroyWindow();
      result = 1;
    } else {
      host.quitOnDestroy = true;
      result = ui::RunMessageLoop();
    }
    return result;
  }
}
