// The road of an examination inside the test process: the main frame, its view and report page,
// with report-host as the host in a process of its own. Typing and the save button go through
// injected input; the host's answers come from its answers file.
#include "MainFrameWnd.h"
#include "ProgramFixture.h"
#include "ScrivoApp.h"
#include "ScrivoDoc.h"
#include "ScrivoView.h"

#include <editor/DlgImageBrowse.h>
#include <editor/ExamDocument.h>
#include <editor/ReportProgram.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <gtest/gtest.h>

#include <base/FileFind.h>
#include <com/ControlContainer.h>
#include <com/Server.h>
#include <controls/ControlsTest.h>
#include <stratum/CDcmImage.h>

#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <testing/PdfText.h>
#include <testing/SmallDisk.h>
#include <ui/MessageLoop.h>
#include <ui/UiTest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>

namespace {

ProgramFolder& Folder() { return ProcessProgramFolder(); }

bool PumpUntil(const std::function<bool()>& done, int ms = 20000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    ui::PumpPendingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string ExamXml(const std::string& examNo, const std::string& status = "2",
                    const std::string& report = "<exam_report description=\"\" impression=\"\"/>") {
  return "<exam><exam_master exam_no=\"" + examNo +
         "\" name=\"张三\" patient_local_id=\"P1\" sex=\"男\" result_status=\"" + status + "\"/>" + report +
         "<info CanEdit=\"1\" CanSaveFirst=\"1\" CanPrint=\"1\" HideTemplate=\"1\"/></exam>";
}

// The application object, a frame with its view and report page on the sample template, and
// report-host on that frame.
class ExamRoad : public ::testing::Test {
 protected:
  void SetUp() override {
    ProgramFolder& f = Folder();
    unlink((f.AppDir() + "/Scrivo.ini").c_str());
    app.m_strAppPath = f.AppDir().c_str();
    app.m_strIniPath = (f.AppDir() + "/Scrivo.ini").c_str();
    app.SetRegistryKey("LemSoft");
    // The sample report mode: its folder holds the template with the bound edit boxes.
    app.m_cmdInfo.bRPTModeDir = TRUE;
    app.m_cmdInfo.strRPTModeDir = (std::string(SAMPLES_DIR) + "/report-mode/CT").c_str();
    app.m_cmdInfo.bExamNo = TRUE;
    app.m_cmdInfo.strExamNo = "E1";
    app.m_cmdInfo.bShowTemplate = FALSE;
    app.m_nSetTopmost = 0;
    ui::test::ResetModal();
  }
  void TearDown() override {
    host.Kill();
    CloseFrame();
    ui::test::ResetModal();
  }
  void OpenFrame() {
    static const bool kinds = (InstallReportItemKinds(), true);
    (void)kinds;
    app.FillReportProgram();
    frame = (CMainFrameWnd*)tmpl.OpenNewDocument("frame");
    ASSERT_TRUE(frame);
    app.m_pMainWnd = frame;
    frame->MoveWindow(0, 0, 1200, 900);
    frame->ShowWindow(SW_SHOW);
    frame->UpdateWindow();
    frame->SetProp("scrivo-road", (HANDLE)1);
    view = frame->GetReportView();
    ASSERT_TRUE(view);
    page = &view->m_dlgReport;
    ASSERT_TRUE(page->GetReportCtrl());
  }
  void CloseFrame() {
    if (frame) frame->DestroyWindow();
    frame = nullptr;
    app.m_pMainWnd = nullptr;
  }
  // report-host makes itself the host (code 102) and then runs the commands; its answers from
  // the lines given.
  void StartHost(const std::string& answers, const std::vector<std::string>& commands) {
    ProgramFolder& f = Folder();
    f.WriteFile(f.Root() + "/answers", answers);
    std::vector<std::string> args{"--prop", "scrivo-road", "--answers", f.Root() + "/answers", "host-text"};
    args.insert(args.end(), commands.begin(), commands.end());
    host.Kill();
    host = f.Start(REPORT_HOST_PATH, args);
    ASSERT_TRUE(PumpUntil([&] { return frame->m_hHostWnd != nullptr; })) << host.output;
  }
  // The host opens the examination with code 4; true when the page shows it.
  bool HostOpens(const std::string& xml, const std::string& examNo, const std::string& answers = "4 1\n") {
    StartHost(answers, {"send", "4", xml, "wait", "30000"});
    // The host prints its answer once the program has handled the message.
    const bool answered = PumpUntil([&] {
      host.Drain();
      return host.output.find("sent 4 ") != std::string::npos;
    });
    return answered && page->GetExamNo() == examNo.c_str();
  }
  CRichEditCtrl* EditBox(const char* name) {
    CReportItemArray edits;
    page->GetReportCtrl()->GetTypeItem(itEdit, edits);
    for (int i = 0; i < edits.GetSize(); ++i)
      if (edits[i]->m_strName == name) return dynamic_cast<CRichEditCtrl*>(edits[i]->m_pWnd);
    return nullptr;
  }
  CString BoxText(const char* name) {
    CString text;
    if (CRichEditCtrl* box = EditBox(name)) box->GetWindowText(text);
    return text;
  }
  // A click into the box, then the text typed.
  void TypeInto(const char* name, const char* text) {
    CRichEditCtrl* box = EditBox(name);
    ASSERT_TRUE(box && box->m_hWnd) << name;
    ui::test::Click(box->m_hWnd, CPoint(20, 10));
    ui::test::KeyPress(VK_END);
    ui::test::Type(text);
    ui::test::PumpMessages();
  }
  void ClickSave() {
    CWnd* save = page->GetButtonBar().GetDlgItem(IDC_BTN_SAVE);
    ASSERT_TRUE(save);
    ASSERT_TRUE(save->IsWindowEnabled()) << "can save " << page->CanSave() << " read-only "
                                         << page->m_bReadOnly << " delay " << page->m_nSaveDelay;
    ui::test::Click(save->m_hWnd, CPoint(5, 5));
    ui::test::PumpMessages();
  }
  // report-host (made the host with code 102) runs the commands while this process serves the
  // frame; true once its output holds `last`.
  bool HostRuns(const std::vector<std::string>& commands, const std::string& last) {
    std::vector<std::string> args{"--prop", "scrivo-road", "host-text"};
    args.insert(args.end(), commands.begin(), commands.end());
    args.insert(args.end(), {"wait", "30000"});
    host.Kill();
    host = Folder().Start(REPORT_HOST_PATH, args);
    return PumpUntil([&] {
      host.Drain();
      return host.output.find(last) != std::string::npos;
    });
  }
  std::string CachePath(const std::string& examNo) {
    return base::MapPath((LPCTSTR)frame->GetCacheFilePath(nullptr, examNo.c_str()));
  }

  CScrivoApp app;
  CSingleDocTemplate tmpl{128, [] { return (CDocument*)new CScrivoDoc; },
                          [] { return (CFrameWnd*)new CMainFrameWnd; },
                          [] { return (CView*)new CScrivoView; }};
  CMainFrameWnd* frame = nullptr;
  CScrivoView* view = nullptr;
  CDlgReport* page = nullptr;
  ProgramRun host;
};

TEST_F(ExamRoad, TypedTextIsSavedToTheHostWithCode4) {
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E1"), "E1")) << host.output;
  EXPECT_TRUE(host.WaitForText("got 23 E1")) << host.output;
  EXPECT_FALSE(page->m_bReadOnly);
  TypeInto("exam_report.description", "右肺上叶结节12mm");
  TypeInto("exam_report.impression", "建议随访");
  EXPECT_NE(BoxText("exam_report.description").Find("右肺上叶结节12mm"), -1);
  EXPECT_TRUE(page->IsModify(TRUE));
  ClickSave();
  ASSERT_TRUE(host.WaitForText("got 4 ")) << host.output;
  // What the host got is the examination with the typed texts in their attributes.
  const size_t at = host.output.find("got 4 ");
  const std::string sent = host.output.substr(at);
  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(sent.substr(6, sent.find("</exam>") + 7 - 6).c_str())) << sent;
  EXPECT_NE(GetExamValue(doc, "exam_report", "description").Find("右肺上叶结节12mm"), -1);
  EXPECT_NE(GetExamValue(doc, "exam_report", "impression").Find("建议随访"), -1);
  EXPECT_EQ(GetExamValue(doc, "exam_master", "exam_no"), "E1");
  // Saved: nothing counts as changed, and with GrantMode 0 the local copy is gone.
  EXPECT_FALSE(page->IsModify(TRUE));
  EXPECT_NE(access(CachePath("E1").c_str(), F_OK), 0);
}

// A reference report opened after the main one stays the tab shown when the host opens the next
// patient; codes 7, 19 and 12 are meant for the report the host was told of last (code 23).
TEST_F(ExamRoad, HostCodesActOnTheReportLastAnnouncedNotOnTheTabShown) {
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("P0001", "2", "<exam_report description=\"甲病人所见\"/>"), "P0001"))
      << host.output;
  const std::string reference = ExamXml("R0009", "2", "<exam_report description=\"乙参考所见\"/>");
  const std::string next = ExamXml("P0002", "2", "<exam_report description=\"丙病人所见\"/>");
  ASSERT_TRUE(HostRuns({"send", "14", reference, "send", "4", next}, "sent 4 ")) << host.output;
  EXPECT_NE(host.output.find("got 23 R0009"), std::string::npos) << host.output;
  EXPECT_NE(host.output.find("got 23 P0002"), std::string::npos) << host.output;
  ASSERT_EQ(page->GetExamNo(), "P0002");
  TabPage shown;
  ASSERT_GE(view->FindExamTabByKey("R0009", &shown, 0), 1);
  ASSERT_EQ(view->GetActiveReport(), shown.pWnd) << "the reference tab is no longer the one shown";

  // Typed into P0002's report (not through the keyboard: its tab is not shown).
  CRichEditCtrl* box = EditBox("exam_report.description");
  ASSERT_TRUE(box);
  box->SetWindowText("丙病人所见，已改");
  page->SetModified(TRUE);  // what the box's change notice does when typed into
  ASSERT_TRUE(page->IsModify(TRUE));
  const std::string pdf = Folder().Root() + "/announced.pdf";
  unlink(pdf.c_str());
  ASSERT_TRUE(HostRuns({"send", "7", "-", "send", "19", pdf, "send", "12", "-"}, "sent 12 ")) << host.output;
  EXPECT_NE(host.output.find("sent 7 1"), std::string::npos) << host.output;
  EXPECT_NE(host.output.find("sent 19 1"), std::string::npos) << host.output;
  const CString text = suitetest::PdfText(pdf);
  EXPECT_NE(text.Find("丙病人所见，已改"), -1) << (LPCTSTR)text;
  EXPECT_EQ(text.Find("乙参考所见"), -1) << (LPCTSTR)text;
  // Code 12 cleared P0002's report and left the reference as it was.
  EXPECT_NE(host.output.find("sent 12 1"), std::string::npos) << host.output;
  EXPECT_TRUE(page->m_bReadOnly);
  EXPECT_EQ(BoxText("exam_report.description"), "");
  auto* referencePage = dynamic_cast<CDlgReport*>(shown.pWnd);
  ASSERT_TRUE(referencePage);
  EXPECT_EQ(referencePage->GetExamNo(), "R0009");

  // The announced tab closed: the codes fall back on the main report.
  ASSERT_TRUE(HostRuns({"send", "23", "R0009,1", "send", "15", "R0009,1", "send", "7", "-"}, "sent 7 "))
      << host.output;
  EXPECT_NE(host.output.find("sent 15 -1"), std::string::npos) << host.output;
  EXPECT_EQ(frame->GetActiveReport(), page);
}

TEST_F(ExamRoad, EmergencyReportMenuSendsTheExaminationNumberToTheHostWithCode28) {
  app.m_cmdInfo.nEMReport = 1;
  OpenFrame();
  const auto greyed = [&] {
    CMenu* menu = page->GetReportMenu();
    return !menu || (menu->GetMenuState(ID_REPORT_EMERGENCY, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  // An ordinary examination: the item is there but greyed.
  ASSERT_TRUE(HostOpens(ExamXml("E3"), "E3")) << host.output;
  ASSERT_TRUE(page->GetReportMenu());
  EXPECT_NE(page->GetReportMenu()->GetMenuState(ID_REPORT_EMERGENCY, MF_BYCOMMAND), (UINT)-1);
  EXPECT_TRUE(greyed());
  // An emergency examination ("emergent" 0 with "emergency" 1 counts too).
  std::string xml = ExamXml("E9");
  xml.insert(xml.find(" result_status"), " emergent=\"0\" emergency=\"1\"");
  ASSERT_TRUE(HostOpens(xml, "E9")) << host.output;
  EXPECT_FALSE(greyed());
  page->SendMessage(WM_COMMAND, ID_REPORT_EMERGENCY, 0);
  EXPECT_TRUE(host.WaitForText("got 28 E9")) << host.output;
  // A notification code other than 0 runs no command.
  host.output.clear();
  page->SendMessage(WM_COMMAND, MAKEWPARAM(ID_REPORT_EMERGENCY, 1), 0);
  PumpUntil([] { return false; }, 300);
  host.Drain();
  EXPECT_EQ(host.output.find("got 28"), std::string::npos) << host.output;
}

TEST_F(ExamRoad, ReportImagesThatFailLoseNothingTypedAndTheOthersAreSaved) {
  ProgramFolder& f = Folder();
  const std::string dir = f.Root() + "/key-images";
  mkdir(dir.c_str(), 0700);
  const std::string png = f.ReadFile(std::string(SAMPLES_DIR) + "/exam/ct_chest_key.png");
  f.WriteFile(dir + "/good.png", png);
  f.WriteFile(dir + "/broken.png", png.substr(0, png.size() / 2));
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E9"), "E9")) << host.output;
  TypeInto("exam_report.description", "右肺上叶结节");
  // The viewer's hand-over (code 5): a cut picture, an address nobody answers, a good picture.
  const std::string images = "<exam><report_image ImageDir=\"" + dir +
                             "\" file_path=\"broken.png\"/>"
                             "<report_image file_path=\"http://127.0.0.1:1/key.jpg\"/>"
                             "<report_image ImageDir=\"" +
                             dir + "\" file_path=\"good.png\"/></exam>";
  ProgramRun sender = f.Start(REPORT_HOST_PATH, {"--prop", "scrivo-road", "send", "5", images});
  ASSERT_TRUE(PumpUntil([&] {
    sender.Drain();
    return sender.output.find("sent 5 ") != std::string::npos;
  })) << sender.output;
  EXPECT_NE(sender.output.find("sent 5 1"), std::string::npos) << sender.output;
  sender.Wait(5000);
  ASSERT_EQ(page->m_arrReportImages.size(), 1u);
  EXPECT_EQ(page->m_arrReportImages[0].strFilePath, "good.png");
  EXPECT_NE(BoxText("exam_report.description").Find("右肺上叶结节"), -1);
  ClickSave();
  ASSERT_TRUE(host.WaitForText("got 4 ")) << host.output;
  const std::string sent = host.output.substr(host.output.find("got 4 "));
  folio::XML_PARSER doc;
  ASSERT_TRUE(doc.Load_XML(sent.substr(6, sent.find("</exam>") + 7 - 6).c_str())) << sent;
  EXPECT_NE(GetExamValue(doc, "exam_report", "description").Find("右肺上叶结节"), -1);
  EXPECT_EQ(GetExamValue(doc, "report_image", "file_path"), "good.png");
}

TEST_F(ExamRoad, HiddenCopyPreviewsAndSavesTheReportAsTypedAndLeavesThePage) {
  ProgramFolder& f = Folder();
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E8"), "E8")) << host.output;
  TypeInto("exam_report.description", "肺结节随访");
  const std::string saved = f.Root() + "/hidden.pdf";
  EXPECT_TRUE(frame->PrintPreview(page, 2, 1, CString(), saved.c_str()));
  EXPECT_NE(suitetest::PdfText(saved).Find("肺结节随访"), -1);
  // The preview is a PDF of the hidden copy, opened by the desktop.
  std::vector<std::string> opened;
  base::SetShellOpenHandler([&](const CString&, const CString& file, const CString&) {
    opened.push_back(base::MapPath(file));
    return true;
  });
  EXPECT_EQ(frame->PrintPreview(page, 1, 1, CString(), CString()), 1);
  base::SetShellOpenHandler(nullptr);
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_NE(opened[0].find("preview_E8"), std::string::npos);
  EXPECT_NE(suitetest::PdfText(opened[0]).Find("肺结节随访"), -1);
  // With an edit style the page's own save as goes the same way.
  page->m_bEditStyle = TRUE;
  const std::string edit = f.Root() + "/edit-style.pdf";
  EXPECT_TRUE(page->Saveas(edit.c_str()));
  page->m_bEditStyle = FALSE;
  EXPECT_NE(suitetest::PdfText(edit).Find("肺结节随访"), -1);
  // The page itself still shows and holds what was typed.
  EXPECT_TRUE(page->IsWindowVisible());
  EXPECT_NE(BoxText("exam_report.description").Find("肺结节随访"), -1);
  EXPECT_TRUE(page->IsModify(TRUE));
  EXPECT_FALSE(view->GetAuxReport()->IsWindowVisible());
  // The viewer still sends its key images to the visible page.
  ASSERT_FALSE(page->m_strWndParamFile.IsEmpty());
  EXPECT_EQ((int)GetPrivateProfileInt("Param", "HWnd", 0, page->m_strWndParamFile),
            (int)(intptr_t)page->m_hWnd);
}

TEST_F(ExamRoad, JpegPreviewShowsItsPagesInTheViewerControlAndRemovesOnlyThem) {
  ProgramFolder& f = Folder();
  // The viewer control's stand-in, registered under the viewer's class id in a registry of the
  // test's own.
  const std::string registry = f.Root() + "/viewer-registry.reg";
  setenv("SUITE_REGISTRY_FILE", registry.c_str(), 1);
  struct Restore {
    ~Restore() { unsetenv("SUITE_REGISTRY_FILE"); }
  } restore;
  const HRESULT com = CoInitialize(nullptr);
  ASSERT_TRUE(SUCCEEDED(com));
  HMODULE viewer = LoadLibrary(TEST_VIEWER_LIBRARY);
  ASSERT_TRUE(viewer);
  auto registerServer = (DllRegisterServerFn)GetProcAddress(viewer, "DllRegisterServer");
  ASSERT_TRUE(registerServer);
  ASSERT_EQ(registerServer(), S_OK);
  AfxEnableControlContainer();

  app.m_nSaveTruePDF = 0;  // previews as JPEG pages
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E6"), "E6")) << host.output;
  TypeInto("exam_report.description", "肝囊肿");
  // The local copy of another report lies in the same folder.
  const std::string other = CachePath("E5");
  f.WriteFile(other, "cached");

  CString calls, folder;
  std::vector<std::string> pages;
  bool maximised = false;
  ui::test::ScriptDialog([&](CDialog& dlg) {
    auto* browse = dynamic_cast<CDlgImageBrowse*>(&dlg);
    ASSERT_TRUE(browse);
    folder = browse->m_strLocalDir;
    auto read = [&] {
      calls.Empty();
      browse->m_viewer.InvokeHelper(20, DISPATCH_METHOD, VT_BSTR, &calls, (const BYTE*)VTS_NONE);
      return calls;
    };
    // The tool-box file after 100 ms, the layout and the maximised window after 200 ms.
    PumpUntil([&] { return read().Find("DoFuns(1,STANDARD") >= 0 && read().Find("DoFuns(109,") >= 0; }, 5000);
    maximised = browse->IsZoomed() != FALSE;
    CFileFind find;
    for (BOOL more = find.FindFile(folder + "\\preview_E6*"); more;) {
      more = find.FindNextFile();
      pages.push_back(base::MapPath(find.GetFilePath()));
    }
    // One page to look at after the run.
    if (!pages.empty())
      std::filesystem::copy_file(pages[0], "scrivo-preview-page.jpg",
                                 std::filesystem::copy_options::overwrite_existing);
    dlg.EndDialog(IDOK);
  });
  EXPECT_EQ(frame->PrintPreview(page, 1, 1, CString(), CString()), 1);

  const CString cache = frame->GetCacheFilePath(nullptr, "preview_E6");
  EXPECT_EQ(folder, cache.Left(cache.ReverseFind('\\')));
  CString study;
  study.Format("Open(<exam><Study Type=\"4\" DisplayName=\"PatName\" LocalDir=\"%s\"/></exam>)\n",
               (LPCTSTR)folder);
  EXPECT_NE(calls.Find(study), -1) << calls.GetString();
  EXPECT_NE(calls.Find("DoFuns(109,0," + app.m_strAppPath + "\\VqTB_PrintPreview.xml)\n"), -1)
      << calls.GetString();
  EXPECT_NE(calls.Find("DoFuns(1,STANDARD\\2,1;3,0)\n"), -1) << calls.GetString();
  EXPECT_TRUE(maximised);
  // The pages were JPEG files of the report as typed; they are gone, the other report's copy stays.
  ASSERT_FALSE(pages.empty());
  CDcmImage shown;
  EXPECT_TRUE(shown.OpenFile("scrivo-preview-page.jpg"));
  EXPECT_GT(shown.GetWidth(), 100);
  for (const std::string& p : pages) EXPECT_NE(access(p.c_str(), F_OK), 0) << p;
  EXPECT_EQ(f.ReadFile(other), "cached");
  // The visible page is as it was.
  EXPECT_NE(BoxText("exam_report.description").Find("肝囊肿"), -1);

  CloseFrame();
  FreeLibrary(viewer);
  if (com == S_OK) CoUninitialize();
}

TEST_F(ExamRoad, RefusedSaveKeepsTheTextAndTheCacheIsOfferedAtTheNextOpening) {
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E2"), "E2", "4 0\n")) << host.output;
  TypeInto("exam_report.description", "左肾囊肿");
  ClickSave();
  ASSERT_TRUE(host.WaitForText("got 4 ")) << host.output;
  ASSERT_TRUE(PumpUntil([&] { return page->m_nSaveDelay != 0 || !ui::test::ShownMessageBoxes().empty(); }));
  // The refusal is shown, the text stays, and the local copy holds it.
  bool told = false;
  for (const auto& box : ui::test::ShownMessageBoxes()) told = told || box.text == "保存失败!";
  EXPECT_TRUE(told);
  EXPECT_NE(BoxText("exam_report.description").Find("左肾囊肿"), -1);
  EXPECT_TRUE(page->IsModify(TRUE));
  const std::string cache = CachePath("E2");
  ASSERT_EQ(access(cache.c_str(), F_OK), 0) << cache;
  folio::XML_PARSER cached;
  ASSERT_TRUE(cached.Load_XML_Document(cache.c_str()));
  EXPECT_NE(GetExamValue(cached, "exam_report", "description").Find("左肾囊肿"), -1);

  // The program ends without saving (as in a crash): the copy stays for the next opening.
  host.Kill();
  CloseFrame();
  ASSERT_EQ(access(cache.c_str(), F_OK), 0);

  // Declined: the copy stays and the report opens as the host sent it.
  OpenFrame();
  ui::test::AnswerMessageBox(IDNO);
  ASSERT_TRUE(HostOpens(ExamXml("E2"), "E2")) << host.output;
  EXPECT_EQ(BoxText("exam_report.description").Find("左肾囊肿"), -1);
  EXPECT_EQ(access(cache.c_str(), F_OK), 0);

  // Taken over: the cached texts fill the report and the copy is deleted.
  std::vector<CString> asked;
  ui::test::AnswerMessageBox([&](const ui::test::ShownMessageBox& box) {
    asked.push_back(box.text);
    return IDYES;
  });
  ASSERT_TRUE(HostOpens(ExamXml("E2", "3", "<exam_report description=\"旧\"/>"), "E2")) << host.output;
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0].Find("当前报告上一次未能保存成功"), 0);
  EXPECT_NE(asked[0].Find("左肾囊肿"), -1);
  EXPECT_NE(BoxText("exam_report.description").Find("左肾囊肿"), -1);
  EXPECT_NE(access(cache.c_str(), F_OK), 0);
}

TEST_F(ExamRoad, CacheOfAFinishedReportIsNotOfferedAndStays) {
  OpenFrame();
  const std::string cache = CachePath("E3");
  Folder().WriteFile(cache, ExamXml("E3", "2", "<exam_report description=\"缓存\"/>"));
  int asked = 0;
  ui::test::AnswerMessageBox([&](const ui::test::ShownMessageBox&) {
    ++asked;
    return IDYES;
  });
  ASSERT_TRUE(HostOpens(ExamXml("E3", "4"), "E3")) << host.output;
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(access(cache.c_str(), F_OK), 0);
  EXPECT_EQ(BoxText("exam_report.description").Find("缓存"), -1);
  ui::test::AnswerMessageBox(IDYES);
}

TEST_F(ExamRoad, FileModeRewritesTheFileAndSendsCode3WithItsPath) {
  OpenFrame();
  const std::string path = Folder().AppDir() + "/E4.xml";
  Folder().WriteFile(path, ExamXml("E4"));
  StartHost("3 1\n", {"send", "3", path, "wait", "30000"});
  ASSERT_TRUE(PumpUntil([&] { return page->GetExamNo() == "E4"; })) << host.output;
  EXPECT_EQ(frame->m_nOpenMode, 0);
  TypeInto("exam_report.impression", "未见异常");
  EXPECT_EQ(frame->SaveExam(page), 2);
  EXPECT_TRUE(host.WaitForText("got 3 " + path)) << host.output;
  folio::XML_PARSER saved;
  ASSERT_TRUE(saved.Load_XML_Document(path.c_str()));
  EXPECT_NE(GetExamValue(saved, "exam_report", "impression").Find("未见异常"), -1);
}

// The examination file lies on a disk that is full by the time of the save: the write fails, so
// the host is not sent the path of a file that does not hold the report, and the text goes into
// the local copy.
TEST_F(ExamRoad, FileModeSaveOntoAFullDiskFailsBeforeTheHostIsTold) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  OpenFrame();
  suitetest::SmallDisk disk(Folder().Root() + "/exam-disk", 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  const std::string path = Folder().Root() + "/exam-disk/E4.xml";
  Folder().WriteFile(path, ExamXml("E4"));
  const std::string before = Folder().ReadFile(path);
  StartHost("3 1\n", {"send", "3", path, "wait", "30000"});
  ASSERT_TRUE(PumpUntil([&] { return page->GetExamNo() == "E4"; })) << host.output;
  TypeInto("exam_report.impression", "未见异常");
  disk.Fill();
  EXPECT_EQ(frame->SaveExam(page), 0);
  PumpUntil([] { return false; }, 300);
  host.Drain();
  EXPECT_EQ(host.output.find("got 3 "), std::string::npos) << host.output;
  EXPECT_EQ(Folder().ReadFile(path), before);
  folio::XML_PARSER cached;
  ASSERT_TRUE(cached.Load_XML_Document(CachePath("E4").c_str()));
  EXPECT_NE(GetExamValue(cached, "exam_report", "impression").Find("未见异常"), -1);
}

// The host refuses the save and the local copy cannot be written either (its folder is a full
// disk): the report stays open, and the user is not told that it went to the local copy.
TEST_F(ExamRoad, ClosingWhenNeitherSaveNorLocalCopyWorksKeepsTheReportOpen) {
  SUITE_RUN_WITH_PRIVATE_MOUNTS();
  app.m_nShowTipForSaveReport = 1;
  OpenFrame();
  const std::string cache = CachePath("E7");
  suitetest::SmallDisk disk(cache.substr(0, cache.rfind('/')), 64 * 1024);
  ASSERT_TRUE(disk.Mounted()) << disk.Reason();
  ASSERT_TRUE(HostOpens(ExamXml("E7"), "E7", "4 0\n")) << host.output;
  TypeInto("exam_report.description", "肝内多发低密度灶");
  disk.Fill();
  std::vector<CString> told;
  app.SetMsgBoxPresenter([&](const MsgBoxSetup& box) {
    told.push_back(box.strText);
    return 0;
  });
  ui::test::AnswerMessageBox(IDYES);
  EXPECT_EQ(frame->CloseExamTab("E7", 0), 2);
  app.SetMsgBoxPresenter(nullptr);
  ASSERT_EQ(told.size(), 1u);
  EXPECT_EQ(told[0].Find("已转到本地缓存"), -1) << (LPCTSTR)told[0];
  EXPECT_EQ(told[0].Find("保存失败"), 0) << (LPCTSTR)told[0];
  EXPECT_NE(access(cache.c_str(), F_OK), 0) << "a cut copy was left";
  EXPECT_FALSE(page->m_bReadOnly);
  EXPECT_NE(BoxText("exam_report.description").Find("肝内多发低密度灶"), -1);
}

TEST_F(ExamRoad, ClosingAModifiedReportAsksAndSavesOrKeepsIt) {
  app.m_nShowTipForSaveReport = 1;
  OpenFrame();
  ASSERT_TRUE(HostOpens(ExamXml("E5"), "E5", "4 1\n8 1\n")) << host.output;
  TypeInto("exam_report.description", "肝内多发低密度灶");
  // Cancel keeps the report as it is.
  ui::test::AnswerMessageBox(IDCANCEL);
  EXPECT_EQ(frame->CloseExamTab("E5", 0), 1);
  EXPECT_FALSE(page->m_bReadOnly);
  // Yes saves through the host, then closes: read-only, and the host gets the focus back.
  ui::test::AnswerMessageBox(IDYES);
  EXPECT_EQ(frame->CloseExamTab("E5", 0), -1);
  EXPECT_TRUE(page->m_bReadOnly);
  EXPECT_TRUE(host.WaitForText("got 8")) << host.output;
  EXPECT_NE(host.output.find("肝内多发低密度灶"), std::string::npos);
  // Without changes nothing is asked.
  EXPECT_EQ(frame->CloseExamTab("E5", 1), -1);
  EXPECT_EQ(frame->CloseExamTab("NONE", 0), 0);
}

TEST_F(ExamRoad, CheckGroupsAndEmptyReportsAskBeforeSaving) {
  OpenFrame();
  Folder().WriteFile(
      Folder().AppDir() + "/ReportCheckGroup.xml",
      "<groups><group return=\"性别与描述不符\" key1=\"exam_master.sex\" Value1=\"男\" Contain1=\"包含\" "
      "key2=\"exam_report.description\" Value2=\"子宫\" Contain2=\"包含\"/>"
      "<group return=\"无键\" key1=\"sex\" Value1=\"男\" Contain1=\"包含\" key2=\"exam_report.description\" "
      "Value2=\"x\" Contain2=\"不包含\"/></groups>");
  folio::XML_PARSER doc;
  struct Case {
    const char* sex;
    const char* description;
    const char* expected;
  } cases[] = {
      {"男", "子宫前位", "性别与描述不符"},
      {"女", "子宫前位", ""},
      {"男", "肝脏", ""},
      {"男", "", ""},  // an empty value skips the group
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(doc.Load_XML((std::string("<exam><exam_master sex=\"") + c.sex +
                              "\"/><exam_report description=\"" + c.description + "\"/></exam>")
                                 .c_str()));
    EXPECT_EQ(frame->CheckReportGroups(doc), c.expected) << c.sex << c.description;
  }

  ASSERT_TRUE(HostOpens(ExamXml("E6"), "E6")) << host.output;
  TypeInto("exam_report.description", "子宫前位");
  std::vector<CString> asked;
  ui::test::AnswerMessageBox([&](const ui::test::ShownMessageBox& box) {
    asked.push_back(box.text);
    return IDNO;
  });
  EXPECT_EQ(frame->SaveExam(page), 1);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_EQ(asked[0], "性别与描述不符,是否继续保存");
  ui::test::AnswerMessageBox(IDYES);
  unlink((Folder().AppDir() + "/ReportCheckGroup.xml").c_str());
  // SaveReport = 0: the checks run, nothing is sent.
  app.m_nSaveReport = 0;
  EXPECT_EQ(frame->SaveExam(page), 2);
  app.m_nSaveReport = 1;
  host.Drain();
  EXPECT_EQ(host.output.find("got 4 "), std::string::npos);
}

TEST_F(ExamRoad, ClearingEmptiesTheReportTextsButKeepsTheExaminationsOwn) {
  OpenFrame();
  ASSERT_TRUE(
      HostOpens("<exam><exam_master exam_no=\"E8\" reporter=\"王医生\"/><exam_report description=\"所见\" "
                "impression=\"印象\"/><info CanEdit=\"1\" CanSaveFirst=\"1\"/></exam>",
                "E8"))
      << host.output;
  EXPECT_EQ(BoxText("exam_master.reporter"), "王医生");
  EXPECT_EQ(BoxText("exam_report.description"), "所见");
  page->ClearReport();
  EXPECT_EQ(BoxText("exam_report.description"), "");
  EXPECT_EQ(BoxText("exam_report.impression"), "");
  EXPECT_EQ(BoxText("exam_master.reporter"), "王医生");
  // Picture items wait for report images: cleared and hidden.
  CReportItemArray pictures;
  page->GetReportCtrl()->GetTypeItem(itPicture, pictures);
  ASSERT_GT(pictures.GetSize(), 0);
  EXPECT_FALSE(pictures[0]->m_pWnd->IsWindowVisible());
  // A read-only report is left as it is.
  ASSERT_TRUE(HostOpens(ExamXml("E9", "2", "<exam_report description=\"只读所见\"/>"), "E9")) << host.output;
  page->m_bReadOnly = TRUE;
  page->ClearReport();
  EXPECT_EQ(BoxText("exam_report.description"), "只读所见");
  EXPECT_EQ(page->GetExamNo(), "E9");
}

TEST_F(ExamRoad, CachePathsAreMadeOnlyOfPlainExaminationNumbers) {
  OpenFrame();
  const CString good = frame->GetCacheFilePath(nullptr, "CT123");
  EXPECT_EQ(good.Right(27), "\\Quire\\TempReport\\CT123.dat") << (LPCTSTR)good;
  for (const char* bad : {"", "..", "../x", "a\\b", "c:x", "a/b", "\xb6\\..", "\xb6/x"})
    EXPECT_TRUE(frame->GetCacheFilePath(nullptr, bad).IsEmpty()) << bad;
  EXPECT_FALSE(frame->SaveCacheFile(nullptr));
  EXPECT_FALSE(frame->DeleteCacheFile(nullptr));
}

// The report texts' cipher through Codex (linked beside the test program, the program's folder).
TEST_F(ExamRoad, ReportTextsAreEncryptedForTheHostAndDecryptedWhenOpened) {
  OpenFrame();
  folio::XML_PARSER doc;
  // Encrypted without texts: decrypted without the library.
  ASSERT_TRUE(doc.Load_XML("<exam><exam_report enc=\"1\"/></exam>"));
  EXPECT_TRUE(frame->DecryptReport(doc));
  EXPECT_EQ(GetExamValue(doc, "exam_report", "enc"), "0");
  ASSERT_TRUE(doc.Load_XML("<exam/>"));
  EXPECT_TRUE(frame->DecryptReport(doc));
  EXPECT_FALSE(frame->EncryptReport(doc));

  ASSERT_TRUE(
      doc.Load_XML("<exam><exam_report description=\"两肺纹理增多\" impression=\"支气管炎\"/></exam>"));
  EXPECT_TRUE(frame->EncryptReport(doc));
  EXPECT_EQ(GetExamValue(doc, "exam_report", "enc"), "1");
  const CString cipher = GetExamValue(doc, "exam_report", "description");
  EXPECT_NE(cipher, "两肺纹理增多");
  // Already encrypted: left as it is.
  EXPECT_TRUE(frame->EncryptReport(doc));
  EXPECT_EQ(GetExamValue(doc, "exam_report", "description"), cipher);
  EXPECT_TRUE(frame->DecryptReport(doc));
  EXPECT_EQ(GetExamValue(doc, "exam_report", "description"), "两肺纹理增多");
  EXPECT_EQ(GetExamValue(doc, "exam_report", "impression"), "支气管炎");
  EXPECT_EQ(GetExamValue(doc, "exam_report", "enc"), "0");
  // A text the library cannot decrypt (its one block decrypts to a zero first byte: no text)
  // beside one it can: nothing is decrypted, not even the other one, and the failure is told.
  const CString undecryptable = "BQEAABEiM0Q=";
  ASSERT_TRUE(doc.Load_XML("<exam><exam_report enc=\"1\" description=\"" + cipher + "\" impression=\"" +
                           undecryptable + "\"/></exam>"));
  const size_t shown = ui::test::ShownMessageBoxes().size();
  EXPECT_FALSE(frame->DecryptReport(doc));
  EXPECT_EQ(GetExamValue(doc, "exam_report", "enc"), "1");
  EXPECT_EQ(GetExamValue(doc, "exam_report", "description"), cipher);
  EXPECT_EQ(GetExamValue(doc, "exam_report", "impression"), undecryptable);
  EXPECT_GT(ui::test::ShownMessageBoxes().size(), shown);
  CString text = "<exam><exam_report impression=\"x\"/></exam>";
  EXPECT_TRUE(frame->EncryptReport(text));
  EXPECT_NE(text.Find("enc=\"1\""), -1);
  EXPECT_NE(text.Find("description=\"\""), -1);  // a missing text is written empty
  CString notXml = "not xml";
  EXPECT_FALSE(frame->EncryptReport(notXml));
  EXPECT_EQ(notXml, "not xml");
}

}  // namespace
