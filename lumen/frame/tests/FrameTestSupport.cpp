/*
 * Builds the surroundings a frame test runs in: synthetic studies on disk, a settings folder and a
 * window to hold the frame. The settings folder is a static of CVqMainFrame, so a LibraryFolder
 * must exist and be filled before the frame is created, and two should not live at once.
 * WriteStudy returns the path that OpenDecoded takes; the images are decoded there, before a test
 * looks at the views.
 */
#include "FrameTestSupport.h"

#include <store/StoreImage.h>

#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <testing/Files.h>
#include <testing/SyntheticStudies.h>

#include <sys/stat.h>

namespace frametest {

std::string WriteStudy(const suitetest::TempFolder& root, const std::string& name,
                       const std::string& modality, int series, int slices, uint16_t size) {
  const std::string folder = root / name;
  mkdir(folder.c_str(), 0755);
  for (int s = 1; s <= series; ++s)
    for (int i = 0; i < slices; ++i) {
      radix_test::ImageSpec spec = radix_test::CtSlice(i, size);
      spec.modality = modality;
      spec.seriesNumber = s;
      spec.instanceNumber = i + 1;
      // Derived from the folder name, so all files of one study share it and different names
      // normally give different studies. The series number is appended below: series 2 ends in
      // ".2".
      spec.studyUid =
          "1.2.826.0.1.3680043.2.1125.9." + std::to_string(std::hash<std::string>()(name) % 100000);
      spec.seriesUid = spec.studyUid + "." + std::to_string(s);
      radix_test::WriteNative(folder + "/" + std::to_string(s) + "_" + std::to_string(i + 1) + "_v.dcm",
                              spec);
    }
  return folder;
}

void CopyViewerSamples(const suitetest::TempFolder& folder, std::initializer_list<const char*> names) {
  for (const char* name : names)
    suitetest::WriteFile(folder / name,
                         suitetest::ReadFile(std::string(SUITE_SAMPLES_DIR "/viewer/") + name));
}

CStoreStudy* OpenDecoded(CStoreManager& manager, const std::string& folder) {
  CStoreStudy* study = manager.OpenLocalDir(folder.c_str(), 0, "", nullptr);
  // The returned image is ignored; the call is made for the decoding. A null study is passed on
  // for the test to assert.
  if (study)
    for (int i = 0; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(1, 1);
  return study;
}

LibraryFolder::LibraryFolder() : folder("lumen-frame") {
  CVqMainFrame::SetLibraryFolder(folder.path().c_str());
}

LibraryFolder::~LibraryFolder() { CVqMainFrame::SetLibraryFolder(""); }

std::string LibraryFolder::Write(const std::string& name, const std::string& text) const {
  suitetest::WriteFile(folder / name, text);
  return folder / name;
}

FrameHost::FrameHost(int width, int height) {
  CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, width, height), nullptr, 0);
}

FrameHost::~FrameHost() {
  // The frame is a member and outlives this body, so its child window is destroyed here, before
  // its parent. The checks allow for a test that already did it.
  if (frame.GetSafeHwnd()) frame.DestroyWindow();
  if (GetSafeHwnd()) DestroyWindow();
}

bool FrameHost::CreateFrame() {
  CRect client;
  GetClientRect(&client);
  return frame.Create(nullptr, "VqMainFrame", WS_CHILD | WS_VISIBLE, client, this, 9000) != FALSE;
}

void FrameHost::Paint() {
  frame.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ALLCHILDREN);
  // Pending messages are handled between marking the windows invalid and forcing whatever is still
  // unpainted to draw.
  ui::test::PumpMessages();
  ::RedrawWindow(m_hWnd, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
}

}  // namespace frametest
