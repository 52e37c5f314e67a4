// Fixtures of the frame tests: the library's folder in a temporary folder, generated studies
// opened by a store manager, and a host window holding a main frame (headless unless a test opens
// a display).
#pragma once

#include <frame/VqMainFrame.h>

#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <cstdint>
#include <initializer_list>
#include <string>

#include <testing/TempFolder.h>

namespace frametest {

// Writes a study of `series` series of `slices` slices each into root/name, named
// "<series>_<image>_v.dcm" as the store divides local files into series; its folder.
std::string WriteStudy(const suitetest::TempFolder& root, const std::string& name,
                       const std::string& modality, int series = 1, int slices = 2, uint16_t size = 64);

// Copies the named files of samples/viewer into the folder.
void CopyViewerSamples(const suitetest::TempFolder& folder, std::initializer_list<const char*> names);

// Opens the study folder and decodes every image at once, so that the views find them ready.
CStoreStudy* OpenDecoded(CStoreManager& manager, const std::string& folder);

// The library's folder (set for every frame created while it lives) with the files a test writes.
class LibraryFolder {
 public:
  LibraryFolder();
  ~LibraryFolder();
  std::string Write(const std::string& name, const std::string& text) const;
  std::string Path(const std::string& name) const { return folder / name; }
  suitetest::TempFolder folder;
};

// A top-level window that hosts a main frame filling it.
class FrameHost : public CWnd {
 public:
  FrameHost(int width = 800, int height = 600);
  ~FrameHost() override;
  // Creates the frame as a host does: "VqMainFrame", child and visible, id 9000.
  bool CreateFrame();
  void Paint();
  CVqMainFrame frame;
};

}  // namespace frametest
