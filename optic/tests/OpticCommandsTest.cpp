// The viewer program's own host commands: user buttons in "VqConfig.ini", report images for the
// host window (and the report folder the report program uses), the RadiAnt viewer and the 3D
// hand-over file, with the outside programs played by the test stand-in OUTSIDE_PROGRAM.
#include "OpticDlg.h"

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <editor/DlgReport.h>
#include <frame/VqMainFrame.h>
#include <store/StoreImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <xml/XML_PARSER.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>
#include <base/Registry.h>
#include <testing/Files.h>
#include <testing/SyntheticStudies.h>
#include <testing/TempFolder.h>
#include <ui/CWnd.h>
#include <ui/UiTest.h>
#include <ui/WindowApi.h>

#include <gtest/gtest.h>

#include "../../prism/tests/StatusLogWatch.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// Plays the host window: a bare popup that keeps the last WM_COPYDATA it was sent. The text is
// copied because the sender's buffer is valid only while the message is handled. A new message
// overwrites all three fields, so a test has to check them after one command and before the next.
class Receiver : public CWnd {
 public:
  std::string text;
  ULONG_PTR code = 0;
  DWORD bytes = 0;
  Receiver() { CreateEx(0, AfxRegisterWndClass(0), "host", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0); }
  // Destroying the window here, while the object is still whole, means that its last messages
  // still find a complete WindowProc and live members.
  ~Receiver() override {
    if (GetSafeHwnd()) DestroyWindow();
  }

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == WM_COPYDATA) {
      auto* data = reinterpret_cast<COPYDATASTRUCT*>(lParam);
      code = data->dwData;
      bytes = data->cbData;
      // The length is taken from cbData and not from a zero byte, so a terminator sent along by
      // mistake would make the exact text comparisons fail.
      text.assign(static_cast<const char*>(data->lpData), data->cbData);
      return 1;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }
};

// Records timed messages as "caption|text" instead of showing them, so no window interrupts a
// test. A message with an empty caption therefore starts with the bar.
class CommandDlg : public COpticDlg {
 public:
  std::vector<std::string> messages;
  void ShowTimedMessage(CString text, CString caption) override {
    messages.push_back(std::string(caption.GetString()) + "|" + text.GetString());
  }
  void SetAppDir(const CString& folder) { m_strAppDir = folder; }
};

class OpticCommandsTest : public ::testing::Test {
 protected:
  // The dialog object already exists when this runs, but its window does not: the tests call
  // Create themselves, because some have to write settings first. Temporary files, registry and
  // the outside program's log all go into this test's folder.
  void SetUp() override {
    fs::create_directories(m_folder / "tmp");
    setenv("TMPDIR", (m_folder / "tmp").c_str(), 1);
    setenv("SUITE_REGISTRY_FILE", (m_folder / "registry.reg").c_str(), 1);
    setenv("OUTSIDE_LOG", (m_folder / "outside.log").c_str(), 1);
    m_dlg.m_strProgramFile = (m_folder / "none").c_str();
    m_dlg.m_strConfigPath = (m_folder / "VqConfig.ini").c_str();
  }
  void TearDown() override {
    // A test may end without a window, as the report folder test does. Where there is one, the
    // frame lets go of the store first, so it holds no study while the window is destroyed.
    if (m_dlg.GetSafeHwnd()) {
      if (CVqMainFrame* frame = m_dlg.GetFrame()) frame->SetStoreManager(nullptr);
      m_dlg.DestroyWindow();
    }
    // Later tests in the same process must not inherit paths into this test's folder.
    unsetenv("TMPDIR");
    unsetenv("SUITE_REGISTRY_FILE");
    unsetenv("OUTSIDE_LOG");
  }
  // A study of one series whose slice positions run as given, shown in the frame.
  COptic* ShowStudy(const char* detail, std::vector<double> positions = {0, 2.5, 5}) {
    fs::create_directories(m_folder / "study");
    // With the default positions this writes 2_1.dcm to 2_3.dcm with instance numbers 1 to 3. The
    // shared study and series UIDs below are what make them one series.
    for (size_t i = 0; i < positions.size(); ++i) {
      radix_test::ImageSpec spec = radix_test::CtSlice(int(i), 64);
      spec.seriesNumber = 2;
      spec.instanceNumber = int(i) + 1;
      // DICOM separates the three coordinates with backslashes, so 2.5 becomes "0\0\2.500000".
      // Only the third coordinate varies, which stacks the slices along one axis.
      spec.position = "0\\0\\" + std::to_string(positions[i]);
      spec.studyUid = "1.2.826.0.1.3680043.2.1125.9";
      spec.seriesUid = "1.2.826.0.1.3680043.2.1125.9.2";
      radix_test::WriteNative(m_folder / ("study/2_" + std::to_string(i + 1) + ".dcm"), spec);
    }
    CStoreStudy* study = m_dlg.GetStoreManager().OpenLocalDir((m_folder / "study").c_str(), 0, "", nullptr);
    if (!study) return nullptr;
    // The part after the bar is the report key that the report commands look for; a detail without
    // a bar has none.
    study->SetStudyDetail(detail);
    for (int i = 0; i < study->GetImageCount(); ++i) study->GetImageAt(i)->GetDicomImage(1, 1);
    m_dlg.GetFrame()->DoFuns("14,0,-1");
    COpticFrame* viewFrame = m_dlg.GetFrame()->GetActiveViewFrame();
    return viewFrame ? viewFrame->GetActiveOptic() : nullptr;
  }
  // Gives an empty text until the outside program has written its log, so a caller can poll before
  // the program has started.
  std::string Log() const {
    return fs::exists(m_folder / "outside.log") ? suitetest::ReadFile(m_folder / "outside.log") : std::string();
  }
  // The outside program runs as a process of its own, so its log appears some time after the
  // command returns. This polls for up to 20 seconds and serves window messages in between, so the
  // dialog keeps working. Callers wait for the closing "end" line, because an earlier line could
  // be found while the log is still half written.
  bool WaitForLog(const std::string& needle) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < end) {
      if (Log().find(needle) != std::string::npos) return true;
      ui::test::PumpMessages();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
  std::string Install(const std::string& relative) {
    const std::string path = m_folder / relative;
    fs::create_directories(fs::path(path).parent_path());
    fs::copy_file(OUTSIDE_PROGRAM, path, fs::copy_options::overwrite_existing);
    return path;
  }

  // Declared before the dialog, so it is destroyed after it and the dialog's files outlast the
  // dialog.
  suitetest::TempFolder m_folder{"optic-commands"};
  CommandDlg m_dlg;
};

TEST_F(OpticCommandsTest, UserButtonsComeFromAndGoToTheSettingsFile) {
  std::string buttons;
  // Three buttons with FunIDs 100, 101 and 102, in a box with the name that "Tools:2,0" refers to.
  for (int i = 0; i < 3; ++i) buttons += "<BTN Width='30' Height='30' FunID='" + std::to_string(100 + i) + "'/>";
  m_folder.Write("Kits/Tools.xml", "<?xml version=\"1.0\" encoding=\"GBK\"?>\n<VqToolBoxs><TB Name='Tools'>" + buttons +
                                       "</TB></VqToolBoxs>\n");
  // The tool box file relative to the program folder, and the user's buttons, from the settings.
  WritePrivateProfileString("Config", "ToolBoxs", "Kits\\Tools.xml", m_dlg.m_strConfigPath);
  // Both settings have to be in the file before Create, since the checks right after it expect
  // them to have been read.
  WritePrivateProfileString("UserParam", "Buttons", "Tools:2,0", m_dlg.m_strConfigPath);
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  ASSERT_NE(nullptr, m_dlg.GetFrame());
  EXPECT_EQ(m_dlg.GetModuleFolder(), CString(m_folder.path().c_str()));
  EXPECT_EQ(CString(m_folder.path().c_str()) + "\\Kits\\Tools.xml", m_dlg.GetFrame()->GetVqToolBoxsFile());
  CString read;
  EXPECT_TRUE(m_dlg.GetUserButtons(read));
  EXPECT_EQ(CString("Tools:2,0"), read);
  // Saving writes what the frame holds and clears its changed mark.
  m_dlg.GetFrame()->SetUserButtonChange(1);
  EXPECT_EQ(1, m_dlg.HostFunction(m_dlg.GetFrame(), 140, ""));
  EXPECT_EQ(0, m_dlg.GetFrame()->GetUserButtonChange());
  // The marker text differs from a real button list, so an entry that was not written cannot pass
  // for a saved one.
  char value[256] = "unset";
  GetPrivateProfileString("UserParam", "Buttons", "unset", value, sizeof value, m_dlg.m_strConfigPath);
  // Compared with what the frame holds and not with "Tools:2,0", because saving promises the
  // frame's current list.
  EXPECT_EQ(m_dlg.GetFrame()->GetUserButton(), CString(value));
}

TEST_F(OpticCommandsTest, ReportImagesGoToTheHostWindowUnderSafeNames) {
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  COptic* view = ShowStudy("..\\img|R..\\9");
  ASSERT_NE(nullptr, view);
  ASSERT_NE(nullptr, view->GetStoreImage());
  Receiver host;
  // Code 2 carries the window handle in cbData and has no data pointer.
  COPYDATASTRUCT code2{2, DWORD(uintptr_t(host.m_hWnd)), nullptr};
  ASSERT_EQ(1, SendMessage(m_dlg.GetSafeHwnd(), WM_COPYDATA, 0, (LPARAM)&code2));

  EXPECT_EQ(1, m_dlg.OnReportImage(m_dlg.GetFrame()));
  EXPECT_EQ(ULONG_PTR(CDS_HOST_OPEN_REPORT), host.code);
  // The host gets the report key exactly as it stands after the bar, backslash included; the
  // replacing of characters below applies to file names.
  EXPECT_EQ("R..\\9", host.text);

  EXPECT_EQ(1, m_dlg.DoReportImage(view));
  EXPECT_EQ(ULONG_PTR(CDS_HOST_REPORT_IMAGE), host.code);
  EXPECT_EQ(DWORD(host.text.size()), host.bytes);
  const std::string prefix = "R..\\9,";
  // Asserted first, because the path is cut out by the length of this prefix.
  ASSERT_EQ(0u, host.text.find(prefix)) << host.text;
  const CString path = host.text.substr(prefix.size()).c_str();
  char temp[1024] = "";
  GetTempPath(sizeof temp, temp);
  CString folder = temp;
  folder.TrimRight("\\/");
  // Backslashes in the keys become underscores: "R..\9" gives the folder "R.._9" and "..\img" the
  // name start ".._img", followed by series 2 and image 1. Without that, ".." parts could lead out
  // of the ReportImage folder. A find position of 0 means the path begins with this text.
  EXPECT_EQ(0, path.Find(folder + "\\ReportImage\\R.._9\\.._img_2_1_")) << path.GetString();
  EXPECT_TRUE(fs::exists(base::MapPath(path)));

  // Without a report key nothing is saved, and the report command says why.
  m_dlg.GetStoreManager().GetStudyAt(0)->SetStudyDetail("only");
  EXPECT_EQ(0, m_dlg.DoReportImage(view));
  EXPECT_EQ(0, m_dlg.OnReportImage(m_dlg.GetFrame()));
  // Two refused calls but one message: saving an image fails silently.
  ASSERT_EQ(1u, m_dlg.messages.size());
  EXPECT_EQ("|该检查图像没有关联的报告内容！", m_dlg.messages[0]);
}

TEST_F(OpticCommandsTest, ReportFolderIsTheOneTheReportProgramReads) {
  // The report program writes its window-parameter files and reads report images there.
  EXPECT_EQ(CDlgReport::GetReportImageFolder(), CVqCmd::GetReportFolder() + "\\ReportImage");
  // The report image message as the report dialog's reader takes it.
  lumen::XML_PARSER built;
  built.Reset_XML_Document();
  built.Add_LastChildNode("exam");
  built.Add_LastChildNode("report_image");
  built.Set_Attribute("ImageDir", CVqCmd::GetReportFolder());
  // The third SYSTEMTIME field is the weekday, so the day is 2 and the time stamp reads
  // 20240102030405. The study key "..\E" becomes the folder ".._E".
  built.Set_Attribute("file_path", CVqCmd::ReportImageName("A", "..\\E", 1, 2, SYSTEMTIME{2024, 1, 0, 2, 3, 4, 5, 0}));
  built.Set_Attribute("new", "1");
  // The message is built with one parser class and read with another, which checks that the text
  // itself passes between them.
  folio::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML(built.Get_XML()));
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("report_image", 1));
  EXPECT_EQ(CVqCmd::GetReportFolder(), xml.GetAttributeValue("ImageDir", CString(), 1));
  EXPECT_EQ(CString("ReportImage\\.._E\\A_1_2_20240102030405.jpg"), xml.GetAttributeValue("file_path", CString(), 1));
  EXPECT_EQ(1, xml.GetAttributeValue("new", 0, 1));
}

TEST_F(OpticCommandsTest, RadiAntStartsWithTheImageFolderAsOneArgument) {
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  COptic* view = ShowStudy("k|r");
  ASSERT_NE(nullptr, view);
  EXPECT_EQ(0, m_dlg.HostFunction(m_dlg.GetFrame(), 120, "")) << "not installed";
  // The blank in the folder name makes the quotes in the registered command matter.
  const std::string viewer = Install("Radi Ant/RadiAntViewer.exe");
  HKEY key = nullptr;
  ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyEx(HKEY_CLASSES_ROOT, "Applications\\RadiAntViewer.exe\\shell\\open\\command", 0,
                                          nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
  const std::string command = "\"" + viewer + "\" \"%1\"";
  // The size of a REG_SZ value includes its closing zero, hence the added 1.
  ASSERT_EQ(ERROR_SUCCESS, RegSetValueEx(key, "", 0, REG_SZ, (const BYTE*)command.c_str(), DWORD(command.size() + 1)));
  RegCloseKey(key);
  EXPECT_EQ(CString(viewer.c_str()), COpticDlg::FindRadiAnt());
  EXPECT_EQ(1, m_dlg.HostFunction(m_dlg.GetFrame(), 120, ""));
  const CString file = view->GetStoreImage()->GetLocalFilePath();
  // The path may hold either separator, and ReverseFind gives -1 for a missing one, so the larger
  // position is the last separator.
  const std::string folder = file.Left(std::max(file.ReverseFind('\\'), file.ReverseFind('/'))).GetString();
  ASSERT_TRUE(WaitForLog("end\n"));
  // Comparing the whole log proves that there was one argument: a second would have added another
  // "arg" line.
  EXPECT_EQ("arg " + folder + "\nend\n", Log());
}

TEST_F(OpticCommandsTest, WorkstationGetsTheHandOverFileOfTheSeries) {
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  m_dlg.SetAppDir(m_folder.path().c_str());
  COptic* view = ShowStudy("k|r", {5, 2.5, 0});
  ASSERT_NE(nullptr, view);
  // The same call is made before and after the program is installed, so the file alone makes the
  // difference.
  EXPECT_EQ(0, m_dlg.Open3D(view, 1)) << "no workstation";
  Install("Vq3D/Voxa.exe");
  EXPECT_EQ(1, m_dlg.Open3D(view, 1));
  ASSERT_TRUE(WaitForLog("end\n"));
  const std::string log = Log();
  ASSERT_EQ(0u, log.find("arg ")) << log;
  // Skips the four characters of "arg " and stops at the line end, which leaves the path of the
  // hand-over file.
  const std::string file = log.substr(4, log.find('\n') - 4);
  EXPECT_NE(std::string::npos, file.find("Vq3D_"));
  lumen::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML_Document(file.c_str()));
  xml.Go_to_Root();
  EXPECT_EQ(CString("PatientID"), xml.Get_CurrentName());
  ASSERT_TRUE(xml.Go_to_Child("DateInfo", 0));
  // 64 is the size given to CtSlice and 3 the number of slices written by ShowStudy.
  EXPECT_EQ(CString("64"), xml.GetAttributeValue("DimensionX", CString(), 0));
  EXPECT_EQ(CString("3"), xml.GetAttributeValue("DimensionZ", CString(), 0));
  EXPECT_EQ(CString("CT"), xml.GetAttributeValue("Modality", CString(), 0));
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("DicomImages", 0));
  ASSERT_TRUE(xml.Go_to_Child("Image", 0));
  CStoreSeries* series = view->GetStoreImage()->GetMyStoreSeries();
  // Falling slice positions put the last image first.
  const bool falling = series->GetImageAt(1)->GetSP() < series->GetImageAt(0)->GetSP();
  // With three images and falling positions this is index 2, otherwise 0. The series is asked for
  // its order because the store need not keep the order in which the files were written.
  const int first = falling ? series->GetImageCount() - 1 : 0;
  EXPECT_EQ(series->GetImageAt(first)->GetLocalFilePath(), xml.GetAttributeValue("Name", CString(), 0));
}

// Without the ClearCanvas workstation the 3D command builds the reconstruction under the status
// window over the main window; the window is gone once the "MPR" study is in the store.
TEST_F(OpticCommandsTest, ReconstructionRunsUnderTheStatusWindow) {
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  m_dlg.SetWindowText("Optic main");
  COptic* view = ShowStudy("k|r");
  ASSERT_NE(nullptr, view);
  const int before = m_dlg.GetStoreManager().GetStudyCount();
  prismtest::StatusLogWatch watch(::testing::TempDir() + "optic-3d-status.png");
  // Armed after ShowStudy, so that opening the study does not count as the one window expected
  // below.
  watch.Arm();
  EXPECT_EQ(0, m_dlg.HostFunction(m_dlg.GetFrame(), 113, "0"));
  ASSERT_EQ(1u, watch.seen.size());
  EXPECT_EQ("Optic main", watch.seen[0].title);
  EXPECT_EQ("正在努力计算三维图像数据，请您稍等。。。\r\n", watch.seen[0].text);
  EXPECT_TRUE(watch.seen[0].topmost);
  EXPECT_TRUE(watch.seen[0].pictured);
  EXPECT_TRUE(prismtest::StatusLogWatch::StatusWindows().empty());
  ASSERT_EQ(before + 1, m_dlg.GetStoreManager().GetStudyCount());
  // Indexes start at 0, so the old count is the index of the study just added.
  EXPECT_EQ(CString("MPR"), m_dlg.GetStoreManager().GetStudyAt(before)->GetModality());
  EXPECT_TRUE(m_dlg.messages.empty());
}

// Opening studies shows the engine's lines in the status window over the main window.
TEST_F(OpticCommandsTest, OpeningShowsItsLinesInTheStatusWindow) {
  ASSERT_TRUE(m_dlg.Create(IDD_OPTIC_DIALOG));
  m_dlg.SetWindowText("Optic main");
  ASSERT_NE(nullptr, ShowStudy("k|r"));
  prismtest::StatusLogWatch watch;
  watch.Arm();
  // Opens the files that ShowStudy has already written, under a second study detail.
  const std::string param =
      "<r><Study Type='4' DisplayName='Li CT' StudyDetail='k2|r2' LocalDir='" + (m_folder / "study") + "'/></r>";
  EXPECT_EQ(1, m_dlg.OpenStudy(param.c_str()));
  ASSERT_EQ(1u, watch.seen.size());
  EXPECT_EQ("Optic main", watch.seen[0].title);
  EXPECT_EQ("正在打开检查 Li CT\r\n", watch.seen[0].text);
  EXPECT_TRUE(watch.seen[0].topmost);
  EXPECT_TRUE(prismtest::StatusLogWatch::StatusWindows().empty());
}

}  // namespace
