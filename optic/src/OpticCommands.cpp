// The viewer program's own host commands: the frame's host-function table, report images for
// the host window, the 3D hand-over and the RadiAnt viewer.
#include "OpticDlg.h"

#include "OpticApp.h"

#include <display/Optic.h>
#include <display/OpticFrame.h>
#include <frame/VqMainFrame.h>
#include <prism/PrismUtil.h>
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <xml/XML_PARSER.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Registry.h>
#include <shell/ShellUtil.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace {
// Display time in milliseconds passed with the notices of the external-viewer command, so 5
// seconds.
constexpr int kTipMs = 5000;

// "<image key>|<report key>": the report key is empty without a "|".
void SplitReportKeys(const CString& detail, CString& imageKey, CString& reportKey) {
  // Cuts at the first bar, so a further one stays in the report key: "A1|R7|x" gives "A1" and
  // "R7|x". Without a bar the whole text is the image key.
  const int bar = detail.Find('|');
  imageKey = bar >= 0 ? detail.Left(bar) : detail;
  reportKey = bar >= 0 ? detail.Mid(bar + 1) : CString();
}

// Trailing separators go because the callers add their own backslash before the next part;
// otherwise the joined path would hold two.
CString TempFolder() {
  char buffer[4096] = "";
  GetTempPath(sizeof buffer, buffer);
  CString temp = buffer;
  temp.TrimRight("\\/");
  return temp;
}

// The later of the two separators counts, so paths in either style work. With no separator, or one
// only as the first character, the result is "", which OpenInRadiAnt takes as nothing to open.
CString FolderOf(const CString& path) {
  const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return slash > 0 ? path.Left(slash) : CString();
}
}  // namespace

void COpticDlg::ShowTimedMessage(CString text, CString caption) {
  if (COpticApp* app = GetOpticApp()) app->ShowMsgBox(text, caption, 0, 10, 0);
}

// Needs a non-null frame; OnHostFunction checks that before it calls. Only 120 and 140 pass a
// result back: the other numbers answer 0 whatever their handler returned, and so do unknown ones.
int COpticDlg::HostFunction(CVqMainFrame* frame, int funId, const CString& params) {
  COpticFrame* viewFrame = frame->GetActiveViewFrame();
  if (!viewFrame) return 0;
  COptic* view = viewFrame->GetActiveOptic();
  switch (funId) {
    case 102: OnReportImage(frame); return 0;
    case 103:
      DoReportImage(view);
      SetFocus();
      return 0;
    case 104: DoSaveImages(frame); return 0;
    case 105: PostMessage(WM_CLOSE, 0, 0); return 0;
    case 106: OnViewParam(frame, params); return 0;
    case 107: DoBurnDisc(frame, FALSE); return 0;
    case 108: DoFilmPrint(frame, atoi(params)); return 0;
    case 109: ImportToolBoxs(frame, params); return 0;
    case 110: OnScreenLayout(frame, params); return 0;
    case 112: DoDicomSend(view); return 0;
    case 113: Open3D(view, atoi(params)); return 0;
    case 114:
      // Without a view, an image or its series the merge is skipped. Params that do not start with
      // a number reach it as 0.
      if (CStoreImage* image = view ? view->GetStoreImage() : nullptr)
        if (CStoreSeries* series = image->GetMyStoreSeries()) CStoreManager::MergeStudySlice(series, atoi(params));
      return 0;
    case 120: return OpenInRadiAnt(view) == 1 ? 1 : 0;
    case 140: return SaveUserButtons(frame);
    default: return 0;
  }
}

// Sends just the report key through SendCopyData and makes no picture, unlike DoReportImage. A
// missing frame or study ends quietly; a study without a report key tells the user.
int COpticDlg::OnReportImage(CVqMainFrame* frame) {
  COpticFrame* viewFrame = frame ? frame->GetActiveViewFrame() : nullptr;
  CStoreStudy* study = viewFrame ? viewFrame->GetStoreStudy() : nullptr;
  if (!study) return 0;
  CString imageKey, reportKey;
  SplitReportKeys(study->GetStudyDetail(), imageKey, reportKey);
  if (reportKey.IsEmpty()) {
    ShowTimedMessage("该检查图像没有关联的报告内容！", "");
    return 0;
  }
  return SendCopyData(reportKey, "") ? 1 : 0;
}

// Saves the view as a picture below the temp folder, then names the file to the host window. The
// result is 1 only if the host answers the message with a non-zero value.
int COpticDlg::DoReportImage(COptic* view) {
  CStoreImage* image = view ? view->GetStoreImage() : nullptr;
  CStoreStudy* study = image ? image->GetMyStoreStudy() : nullptr;
  if (!study) return 0;
  CString imageKey, reportKey;
  SplitReportKeys(study->GetStudyDetail(), imageKey, reportKey);
  if (reportKey.IsEmpty()) return 0;
  SYSTEMTIME now{};
  GetLocalTime(&now);
  CString folder, stamp, name;
  // The keys come from open parameters: they name files inside the folder, never a way out.
  folder.Format("ReportImage\\%s", SafeNamePart(reportKey).GetString());
  // The precisions pad with zeros, so 5 March 2021, 07:08:09 becomes "20210305070809". The stamp
  // keeps later pictures of the same image from taking the same name, down to one second.
  stamp.Format("%#.4d%#.2d%#.2d%#.2d%#.2d%#.2d", now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond);
  name.Format("%s\\%s_%d_%d_%s.jpg", folder.GetString(), SafeNamePart(imageKey).GetString(), image->GetSeriesNumber(),
              image->GetImageNumber(), stamp.GetString());
  const CString temp = TempFolder();
  const CString path = temp + "\\" + name;
  // Has to come before SaveFile, which is given a path inside this folder.
  if (!CreateDirectoryPath(temp + "\\" + folder)) {
    ShowTimedMessage("创建报告图像目录失败！", "错误提示");
    return 0;
  }
  // The picture writer takes the file system's form of the path.
  if (!view->SaveFile(base::MapPath(path).c_str(), 0, 1, 1, nullptr, 0)) {
    ShowTimedMessage("转换报告图像文件失败！", "错误提示");
    return 0;
  }
  // Tested only after the save: with no host window set the picture stays on disk, yet the result
  // is 0.
  if (!m_hostWnd) return 0;
  CString text;
  // The key goes out as the study holds it, while the path contains the form cleaned by
  // SafeNamePart. The two can therefore differ.
  text.Format("%s,%s", reportKey.GetString(), path.GetString());
  COPYDATASTRUCT data{};
  data.dwData = CDS_HOST_REPORT_IMAGE;
  // The length leaves out the terminating zero, so the receiver must go by cbData.
  data.cbData = DWORD(text.GetLength());
  data.lpData = (PVOID)text.GetString();
  // SendMessage returns only after the host has handled the message, which keeps the local text
  // and data valid for it. A posted message would outlive both.
  return ::SendMessage(m_hostWnd, WM_COPYDATA, 0, (LPARAM)&data) != 0 ? 1 : 0;
}

CString COpticDlg::WriteVq3DFile(CStoreImage* image, CStoreSeries* series) {
  if (!image || !series || !image->LoadDcmDataset()) return CString();
  // These values must be read between LoadDcmDataset and ClearDcmDataset; the strings then hold
  // them for the attributes written below.
  CString columns = image->GetDicomValue(0x0028, 0x0011);
  CString rows = image->GetDicomValue(0x0028, 0x0010);
  CString thickness = image->GetDicomValue(0x0018, 0x0050);
  CString spacing = image->GetDicomValue(0x0028, 0x0030);
  image->ClearDcmDataset();
  CString spacingX, spacingY;
  const int cut = spacing.Find('\\');
  if (cut >= 0) {
    spacingX = spacing.Left(cut);
    spacingY = spacing.Mid(cut + 1);
  }
  CString ww, wl;
  ww.Format("%d", image->GetDefWW());
  wl.Format("%d", image->GetDefWL());

  lumen::XML_PARSER xml;
  xml.Reset_XML_Document();
  xml.Add_LastChildNode("PatientID");
  xml.Add_LastChildNode("DateInfo");
  xml.Set_Attribute("PatientName", image->GetPatName());
  xml.Set_Attribute("Modality", image->GetModality());
  xml.Set_Attribute("DimensionX", columns);
  xml.Set_Attribute("DimensionY", rows);
  // A first value only: once the slices are listed, it is replaced by the number really written.
  xml.Set_Attribute("DimensionZ", series->GetImageCount());
  xml.Set_Attribute("SpacingX", spacingX);
  xml.Set_Attribute("SpacingY", spacingY);
  xml.Set_Attribute("SpacingZ", thickness);
  xml.Set_Attribute("WW", ww);
  xml.Set_Attribute("WL", wl);
  xml.Add_NodeAfter("DicomImages");

  const int count = series->GetImageCount();
  // The first two images decide the direction for the whole series. If the second has the smaller
  // GetSP, the list runs backwards: with 5 images, k = 0 takes index 4 and k = 4 takes index 0.
  const bool reverse =
      count > 1 && series->GetImageAt(0) && series->GetImageAt(1) &&
      series->GetImageAt(1)->GetSP() - series->GetImageAt(0)->GetSP() < 0;
  int written = 0;
  for (int k = 0; k < count; ++k) {
    CStoreImage* slice = series->GetImageAt(reverse ? count - 1 - k : k);
    if (!slice) continue;
    // A slice whose dataset does not load cannot be recognised as a localizer and is listed like
    // the others.
    bool localizer = false;
    if (slice->LoadDcmDataset()) {
      localizer = slice->GetDicomValue(0x0008, 0x0008).Find("LOCALIZER") >= 0;
      slice->ClearDcmDataset();
    }
    if (localizer) continue;
    // The first entry is added as a child, later ones beside it. A failed add leaves the counter
    // alone, so if no entry exists yet the next slice tries the child form again.
    if (written == 0 ? !xml.Add_LastChildNode("Image") : !xml.Add_NodeAfter("Image")) continue;
    xml.Set_Attribute("Name", slice->GetLocalFilePath());
    ++written;
  }
  if (written == 0) return CString();
  xml.Go_to_Root();
  // Skipped localizers and missing images make this smaller than the image count: 20 images with 2
  // localizers give 18.
  if (xml.Go_to_Child("DateInfo", 0)) xml.Set_Attribute("DimensionZ", written);
  CString file;
  file.Format("%s\\Vq3D_%d.xml", TempFolder().GetString(), int(GetTickCount()));
  if (!xml.Save_XML_Document(file)) return CString();
  return file;
}

int COpticDlg::Open3D(COptic* view, int toWorkstation) {
  CStoreImage* image = view ? view->GetStoreImage() : nullptr;
  CStoreSeries* series = image ? image->GetMyStoreSeries() : nullptr;
  if (!series) return 0;
  // One image with a status below 100 stops the command, since both routes below work on the whole
  // series.
  for (int i = 0; i < series->GetImageCount(); ++i) {
    CStoreImage* each = series->GetImageAt(i);
    if (each && each->GetStatus() < 100) {
      ShowTimedMessage("图像下载中，请稍后重试！", "");
      return 0;
    }
  }
  if (toWorkstation == 0) {
    // A workstation that refused the list shows nothing: the reconstruction stands in.
    if (OpenInClearCanvas(series) > 0) return 0;
    BOOL shown = FALSE;
    BuildMPRWithStatus(this, m_storeManager, series, &shown);
    return shown ? 1 : 0;
  }
  CString workstation;
  workstation.Format("%s\\Vq3D\\Voxa.exe", m_strAppDir.GetString());
  if (!FileExists(workstation)) return 0;
  const CString file = WriteVq3DFile(image, series);
  // Empty means that the first image did not load, no slice was left or the file could not be
  // saved; the user sees the same message for each.
  if (file.IsEmpty()) {
    ShowTimedMessage("这个序列不适合三维浏览！", "");
    return 0;
  }
  CStringArray args;
  args.Add(file);
  return RunProgram(workstation, args) ? 1 : 0;
}

CString COpticDlg::FindRadiAnt() {
  CRegistryReader reader;
  CString command;
  const CString key = "Applications\\RadiAntViewer.exe\\shell\\open\\command";
  if (reader.ReadRegString(HKEY_CLASSES_ROOT, key, "", command) != 7 &&
      reader.ReadRegString(HKEY_CLASSES_ROOT, key, "", command) != 7)
    return CString();
  command.Trim();
  // A quoted program keeps its blanks; otherwise the placeholder after the last blank goes.
  if (command.Left(1) == "\"") {
    // For "C:\V.exe" "%1" the closing quote is at index 9, so Mid(1, 8) gives C:\V.exe. An empty
    // pair of quotes falls through to the blank rule.
    const int close = command.Find('"', 1);
    if (close > 1) return command.Mid(1, close - 1);
  }
  const int blank = command.ReverseFind(' ');
  if (blank > 0) command = command.Left(blank);
  command.Trim("\"");
  return command;
}

int COpticDlg::OpenInRadiAnt(COptic* view) {
  if (!view) return 0;
  // Looked up at each call, so a viewer installed meanwhile is found without a restart.
  const CString viewer = FindRadiAnt();
  if (viewer.IsEmpty()) {
    view->SetTimerText("没有安装第三方工具", kTipMs);
    return 0;
  }
  CStoreImage* image = view->GetStoreImage();
  CStoreStudy* study = image ? image->GetMyStoreStudy() : nullptr;
  if (!study) return 0;
  // The viewer is given a folder and not a file list, so the study must be complete before it
  // starts.
  if (!study->CheckAllFileDownloaded()) {
    view->SetTimerText("图像下载中，请稍后重试", kTipMs);
    return 0;
  }
  const CString folder = FolderOf(image->GetLocalFilePath());
  if (folder.IsEmpty()) return 0;
  CStringArray args;
  args.Add(folder);
  if (!RunProgram(viewer, args)) return 0;
  view->SetTimerText("已启动第三方浏览", kTipMs);
  return 1;
}
