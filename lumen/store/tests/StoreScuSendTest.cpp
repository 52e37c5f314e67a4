// The store manager's DICOM send against DCMTK's storescp and Orthanc on 127.0.0.1: the files
// accepted, the progress messages to the host window, the ".xml" files left out.
#include <store/StoreManager.h>

#include <gtest/gtest.h>

#include <ui/CWnd.h>
#include <ui/WindowApi.h>

#include <filesystem>

#include <testing/DicomPeers.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

using storetest::WriteStudy;

namespace {

// A host window that keeps the progress it was sent.
class ProgressWindow : public CWnd {
 public:
  ProgressWindow() { CreateEx(0, nullptr, "Progress", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0); }
  ~ProgressWindow() override {
    if (GetSafeHwnd()) DestroyWindow();
  }
  std::vector<int> tried;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_USER + 2) {
      EXPECT_EQ(0, lParam);
      tried.push_back(int(wParam));
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

class StoreScuSendTest : public ::testing::Test {
 protected:
  void SetUp() override {
    WriteStudy(study.path(), {{"1.dcm", 1, 1}, {"2.dcm", 1, 2}, {"3.dcm", 1, 3}});
    ASSERT_TRUE(suitetest::WriteFile(study / "FileList.XML", "<r/>"));
    for (const char* name : {"1.dcm", "FileList.XML", "2.dcm", "3.dcm"}) files.Add((study / name).c_str());
  }
  suitetest::TempFolder study{"lumen-send"};
  suitetest::TempFolder received{"lumen-received"};
  CStringArray files;
  ProgressWindow window;
};

TEST_F(StoreScuSendTest, ToStorescpWithProgressAndLog) {
  suitetest::StoreScpServer scp(received.path(), {"--accept-all"});
  CString log = (received / "send.log").c_str();
  EXPECT_EQ(3, CStoreManager::StoreSCU(files, "127.0.0.1", "STORESCP", scp.Port(), "LUMEN", 0, log, &window));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), window.tried) << "the .XML file is not tried";
  int stored = 0;
  for (const auto& e : std::filesystem::directory_iterator(received.path()))
    if (e.path().filename() != "send.log") ++stored;
  EXPECT_EQ(3, stored);
  EXPECT_FALSE(suitetest::ReadFile(log.GetString()).empty()) << "the log was on";
}

TEST_F(StoreScuSendTest, ToOrthancWithoutLogOrWindow) {
  const std::string why = suitetest::OrthancServer::Unavailable();
  if (!why.empty()) GTEST_SKIP() << "Orthanc runs in a network namespace of the test's own: " << why;
  suitetest::OrthancServer orthanc(received.path(), "ORTHANC", "LUMEN");
  ASSERT_TRUE(orthanc.Started());
  int sent = -1, refused = -1;
  // Orthanc listens inside its own namespace, so the send runs there.
  ASSERT_TRUE(orthanc.RunInside([&] {
    sent = CStoreManager::StoreSCU(files, "127.0.0.1", "ORTHANC", orthanc.Port(), "LUMEN", 0, "", nullptr);
    // A calling title the node does not know: the association is refused, nothing is sent.
    refused = CStoreManager::StoreSCU(files, "127.0.0.1", "ORTHANC", orthanc.Port(), "STRANGER", 0, "", nullptr);
  }));
  EXPECT_EQ(3, sent);
  EXPECT_EQ(3u, orthanc.StoredFiles().size());
  EXPECT_EQ(0, refused);
}

TEST_F(StoreScuSendTest, NoNodeListening) {
  EXPECT_EQ(0, CStoreManager::StoreSCU(files, "127.0.0.1", "NONE", suitetest::FreeLoopbackPort(), "LUMEN", 0, "",
                                       &window));
  EXPECT_TRUE(window.tried.empty());
}

}  // namespace
