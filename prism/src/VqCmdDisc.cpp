// The command handler's actions through outside programs: disc burning with Kiln, film printing
// with Sepiar, and the DICOM send dialog.
#include <prism/VqCmd.h>

#include <prism/DiscBurn.h>
#include <prism/DlgDicomSend.h>
#include <prism/FilmPrintTask.h>
#include <prism/OutsidePrograms.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <frame/VqMainFrame.h>

#include <stratum/CxImage.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <shell/ShellUtil.h>
#include <ui/MessageBox.h>

#include <vector>

namespace {

// The host's report of an examination as a multi-page TIF, saved page by page as JPEG files.
std::vector<CString> ReportPages(CVqCmd& handler, const CString& exam, const CString& folder, const CString& key) {
  // Returns an empty list when there is no examination, the folder can't be made or the host
  // declines. The burn then goes on without report pages for that study.
  std::vector<CString> pages;
  if (exam.IsEmpty() || !CreateDirectoryPath(folder)) return pages;
  CString tif;
  tif.Format("%s\\%s.tif", folder.GetString(), key.GetString());
  // The call waits for the host's answer, and the TIF is read straight after it, so the host must
  // have finished the file before it answers.
  if (!handler.SendCopyData(exam, tif)) return pages;
  CxImage image;
  if (image.Load(tif, CXIMAGE_FORMAT_TIF)) {
    const long frames = image.GetNumFrames();
    for (long frame = 0; frame < frames; ++frame) {
      CxImage page;
      // The frame has to be chosen before Load, which decodes just that one. The file is therefore
      // loaded once for the count and once more for each page.
      page.SetFrame(frame);
      if (!page.Load(tif, CXIMAGE_FORMAT_TIF)) continue;
      CString path;
      path.Format("%s\\%s_%ld.jpg", folder.GetString(), key.GetString(), frame);
      // Only pages that were saved are listed. If the second of three frames fails, the list holds
      // "_0.jpg" and "_2.jpg": numbers follow the frames and are not closed up.
      if (page.Save(path, CXIMAGE_FORMAT_JPG)) pages.push_back(path);
    }
  }
  DeleteFile(tif);
  return pages;
}

// The film print's program side: the handler's Sepiar driver, started for each print.
class CSepiarPrinter : public CFilmPrinter {
 public:
  // Borrows the driver by reference, so it must not outlive the handler's m_printer. DoFilmPrint
  // makes one on the stack for each print.
  CSepiarPrinter(CSepiarDriver& driver, HWND owner, CString folder)
      : m_driver(driver), m_owner(owner), m_folder(std::move(folder)) {}
  bool Start() override { return m_driver.Start(m_owner, m_folder) != FALSE; }
  bool Send(const CString& text, int code) override {
    // Holds the result of the latest Send, not of the whole print; DoFilmPrint reads it after the
    // task has returned.
    m_sent = m_driver.Send(text, code) != 0;
    return m_sent;
  }
  bool m_sent = false;

 private:
  CSepiarDriver& m_driver;
  HWND m_owner;
  CString m_folder;
};

}  // namespace

// Checks downloads and asks the user before touching the disk, then collects report pages, lays
// out the disc folder, queues its items and starts the burn. A refusal at any of these steps
// returns before Start, so nothing is burned from a partial list.
void CVqCmd::DoBurnDisc(CVqMainFrame* pFrame, BOOL bAllStudies) {
  COpticFrame* viewFrame = pFrame ? pFrame->GetActiveViewFrame() : nullptr;
  CStoreStudy* active = viewFrame ? viewFrame->GetStoreStudy() : nullptr;
  if (!active) return;
  auto* manager = static_cast<CStoreManager*>(viewFrame->GetStoreManager());
  std::vector<CStoreStudy*> studies;
  if (bAllStudies && manager) {
    for (int i = 0; i < manager->GetStudyCount(); ++i)
      if (CStoreStudy* study = manager->GetStudyAt(i)) studies.push_back(study);
  } else {
    studies.push_back(active);
  }
  // The active study is checked even when the list comes from the manager. After one failure the
  // && skips the check for the remaining studies.
  bool downloaded = active->CheckAllFileDownloaded() != 0;
  for (CStoreStudy* study : studies) downloaded = downloaded && study->CheckAllFileDownloaded();
  if (!downloaded) {
    ShowMessage("图像下载中，请稍后重试！");
    return;
  }
  CString question;
  if (bAllStudies)
    question = "准备刻录当前打开的全部检查,可能需要几分钟的准备时间，是否继续?";
  else
    question.Format("准备刻录检查【%s】,可能需要几分钟的准备时间，是否继续?", active->GetDisplayName().GetString());
  if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION) != IDYES) return;

  const CString kit = m_moduleDir + "\\VqBurn";
  const CString burnFolder = m_moduleDir + "\\VqBurnTemp";
  const CString kiln = kit + "\\Kiln.exe";
  // Both programs are needed: Optic.exe from the kit folder and Kiln.exe, which does the burning.
  // Testing here avoids preparing pages for a burn that can't start.
  if (!FileExists(kit + "\\Optic.exe") || base::FindProgram(std::string(kiln.GetString())).empty()) {
    ShowMessage("刻录插件不存在，无法刻录！");
    return;
  }
  CKilnDriver burner;
  if (!burner.Open(kBurnCaption, kiln)) {
    ShowMessage("打开刻录插件失败，无法刻录!");
    return;
  }

  // The report pages are asked of the host first: the layout empties the burn folder.
  const unsigned long tick = GetTickCount();
  const CString pagesFolder = m_moduleDir + "\\VqBurnPages";
  std::vector<BurnStudy> burn;
  for (CStoreStudy* study : studies) {
    CString first, exam;
    // A detail of "A|B" gives "A" for the study's key and "B" as the examination asked of the
    // host. Without a bar the whole text serves as both.
    SplitStudyDetail(study->GetStudyDetail(), &first, &exam);
    BurnStudy one;
    one.strDetailFirstPart = first;
    // The key is built from the same tick that Build receives below, so one value covers the page
    // names and the layout of every study in this burn.
    one.reportPages = ReportPages(*this, exam, pagesFolder, BurnStudyKey(first, tick));
    for (int s = 0; s < study->GetSeriesCount(); ++s) {
      CStoreSeries* series = study->GetSeriesAt(s);
      std::vector<CString> files;
      for (int i = 0; series && i < series->GetImageCount(); ++i)
        if (CStoreImage* image = series->GetImageAt(i)) files.push_back(image->GetLocalFilePath());
      // Pushed even when the series is null or has no files, so positions in the list match the
      // study's series numbers.
      one.series.push_back(files);
    }
    burn.push_back(one);
  }
  CDiscLayout layout(kit, m_moduleDir, burnFolder);
  const bool built = layout.Build(burn, tick);
  // The page files must exist until Build has run. The folder is removed before the result is
  // tested, so a failed layout leaves no pages behind.
  if (FileExists(pagesFolder)) DeleteDirectory(pagesFolder);
  if (!built) {
    ShowMessage(layout.LastError());
    return;
  }
  for (const CString& item : layout.DicomItems()) {
    if (!burner.AddFile(item, 0, 0)) {
      ShowMessage("添加刻录内容失败，刻录失败!");
      return;
    }
  }
  for (const CString& item : layout.FileItems()) {
    if (!burner.AddFile(item, 0, 0)) {
      ShowMessage("添加刻录内容失败，刻录失败:" + item);
      return;
    }
  }
  for (const CString& item : layout.FolderItems()) {
    if (!burner.AddFolder(item, 0, 0)) {
      ShowMessage("添加刻录内容失败，刻录失败:" + item);
      return;
    }
  }
  burner.Start();
}

// Mode 1 also describes the views on screen; other modes hand over only the study's detail, image
// folder and display format. Returns 1 only if the task succeeded and the last text was accepted
// by the print program.
int CVqCmd::DoFilmPrint(CVqMainFrame* pFrame, int nMode) {
  COpticFrame* viewFrame = pFrame ? pFrame->GetActiveViewFrame() : nullptr;
  CStoreStudy* study = viewFrame ? viewFrame->GetStoreStudy() : nullptr;
  if (!study) return 0;
  FilmPrintSource source;
  source.strStudyDetail = study->GetStudyDetail();
  source.strImageFolder = study->GetImageLocalDir();
  source.strDisplayFormat = viewFrame->GetDisplayFormat();
  if (nMode == 1) {
    for (int i = 0; i < viewFrame->GetDisplayViewCount(); ++i) {
      COptic* view = viewFrame->GetShowViewerByIndex(i);
      CStoreImage* image = view ? view->GetStoreImage() : nullptr;
      FilmPrintView one;
      if (image) {
        one.bHasImage = true;
        one.strFilePath = image->GetLocalFilePath();
        one.strParamXml = view->GetImageParamXml();
        // Keeps a bare pointer to the image, so the source must be used while the store still
        // holds it. Nothing is saved until the task calls this.
        one.saveOverlay = [image] { image->SaveOverlay(); };
      }
      // A view without an image still takes its place: in a 2 by 2 layout with one empty view,
      // four entries go in and the later ones keep their positions.
      source.views.push_back(one);
    }
  }
  // Created at the first print and then kept by the handler, so later prints use the same driver
  // object.
  if (!m_printer) m_printer.reset(new CSepiarDriver);
  CSepiarPrinter printer(*m_printer, m_ownerWnd ? m_ownerWnd->GetSafeHwnd() : nullptr, m_moduleDir);
  // Sent means the print program took it: a print that reached no program is no print.
  return CFilmPrintTask::DoFilmPrint(source, nMode, printer) && printer.m_sent ? 1 : 0;
}

// Blocks until the dialog closes and returns 1 however it was closed. The dialog gets the handler
// itself, whose file lists DoDicomSend has filled by then.
int CVqCmd::RunDicomSendDialog() {
  CDlgDicomSend dialog(this);
  dialog.DoModal();
  return 1;
}
