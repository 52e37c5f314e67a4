// The tool-box commands that hand the active image to programs outside the viewer: 3D in the
// ClearCanvas workstation (else a reconstruction study), the configured 3D workstation or the
// RadiAnt viewer, and the fusion program Mergo with its "param.ini".
#include "PrismCtrl.h"

#include <prism/PrismUtil.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <display/Optic.h>
#include <display/OpticFrame.h>

#include <radix/CDicomImage.h>
#include <radix/CDicomInfo.h>

#include <base/File.h>
#include <base/Path.h>
#include <shell/ShellUtil.h>
#include <ui/WindowApi.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>

namespace {
// Each command picks its program, collects local file paths or a series, starts or builds what is
// needed, and answers the user with a short text on the view. OpenOutsideViewer (on its RadiAnt
// path) and OpenFusion both pass through ImageReadyToHandOver, which decides whether the image may
// go out and shows the reason itself in most refusals, so they simply return 0. A result of 0 does
// not always mean that nothing was opened: Show3D and OpenOutsideViewer also return it after a
// handover to a workstation.
constexpr int kTipMs = 5000;
const char kPipeName[] = "GFUEZL_WQYPVPVRY_3989G";
const char kNoProgram[] = "没有安装第三方工具";
const char kNoImage[] = "请选择有图像的窗口";
const char kStarted[] = "已启动第三方浏览";
const char kStillDownloading[] = "图像下载中，请按住Shift键启动或稍后重试！";

// The folder of a file path: up to its last "\", when that is not the first character.
CString FolderOf(const CString& path) {
  // Either separator counts, so "C:\a/b.dcm" gives "C:\a"; a path without one yields -1 here and
  // ends as an empty text.
  const int slash = std::max(path.ReverseFind('\\'), path.ReverseFind('/'));
  return slash > 0 ? path.Left(slash) : CString();
}

// A drive or share path, or the file system's own absolute form.
BOOL IsAbsolute(const CString& path) { return path.Find(':') >= 0 || path.Left(2) == "\\\\" || path.Left(1) == "/"; }
}  // namespace

// The high bit tells that the key is down; the low bit is only its toggle state, hence the mask.
BOOL CPrismCtrl::IsShiftHeld() { return (GetKeyState(VK_SHIFT) & 0x8000) != 0; }

int CPrismCtrl::Show3D(COptic* pView, int nMode) {
  CStoreImage* image = pView ? pView->GetStoreImage() : nullptr;
  CStoreSeries* series = image ? image->GetMyStoreSeries() : nullptr;
  if (!series) return 0;
  // One image with a status below 100 stops the command, whatever the mode; empty slots are passed
  // over.
  for (int i = 0; i < series->GetImageCount(); ++i) {
    CStoreImage* each = series->GetImageAt(i);
    if (each && each->GetStatus() < 100) {
      pView->SetTimerText("图像下载中，请稍后重试！", kTipMs);
      return 0;
    }
  }
  if (nMode != 0) return 0;
  // Only a workstation that took the list shows the series; a refusal falls back to the
  // reconstruction as a missing workstation does.
  if (OpenInClearCanvas(series) > 0) return 0;
  // Success is judged by this flag, not by the returned study: a shown result without a study
  // still returns 1 and just adds no reference.
  BOOL shown = FALSE;
  CStoreStudy* mpr = BuildMPRWithStatus(this, m_storeManager, series, &shown);
  if (!shown) return 0;
  if (mpr)
    if (CStoreStudy* own = image->GetMyStoreStudy()) own->GetArrRefStudys().Add(mpr);
  return 1;
}

CString CPrismCtrl::GetRAV3UPath() {
  CString path = GetConfigString("Config", "RAV3UPath", "");
  // The raw value is written back before it is made absolute, so the key is stored even when unset
  // and a relative path stays relative in the configuration.
  SetConfigString("Config", "RAV3UPath", path);
  if (!path.IsEmpty() && !IsAbsolute(path)) {
    CString full;
    full.Format("%s\\%s", m_moduleDir.GetString(), path.GetString());
    path = full;
  }
  return path;
}

CString CPrismCtrl::FindRadiAntViewer() {
  CString command;
  CRegistryReader reader;
  // Any result but 7 empties the text, which sends the search on to the install folders.
  if (reader.ReadRegString(CRegistryReader::ParseRootKeyName("HKCR"), "Applications\\RadiAntViewer.exe\\shell\\open\\command",
                           "", command) != 7)
    command.Empty();
  if (!command.IsEmpty()) {
    // A quoted program keeps its blanks; what follows it (the "%1" placeholder) is not ours.
    command.Trim();
    if (command.Left(1) == "\"") {
      const int close = command.Find('"', 1);
      // For "C:\R\v.exe" "%1" the closing quote is at 11, so Mid(1, 10) leaves C:\R\v.exe. Without
      // a closing quote the text stays whole and loses its quotes below.
      if (close > 1) command = command.Mid(1, close - 1);
    }
  } else {
    const CString x64 = ExpandFolderTokens("|ProgramFiles|\\RadiAntViewer64bit\\RadiAntViewer.exe", m_moduleDir);
    // A 32-bit process on 64-bit Windows sees "Program Files (x86)" as its program folder;
    // dropping the suffix reaches the 64-bit one.
    CString native = x64;
    native.Replace(" (x86)", "");
    if (FileExists(x64)) {
      command = x64;
    } else if (FileExists(native)) {
      command = native;
    } else if (FileExists(ExpandFolderTokens("|ProgramFilesX86|\\RadiAntViewer32bit\\RadiAntViewer.exe", m_moduleDir))) {
      const CString x86 = ExpandFolderTokens("|ProgramFiles|\\RadiAntViewer32bit\\RadiAntViewer.exe", m_moduleDir);
      if (FileExists(x86)) command = x86;
    }
  }
  command.Replace("%1", "");
  command.Remove('"');
  command.Trim();
  return command;
}

// A configured workstation takes precedence and gets the folders of all loaded studies; RadiAnt
// gets only the active image's folder.
int CPrismCtrl::OpenOutsideViewer(COptic* pView) {
  if (!pView) return 0;
  const CString workstation = GetRAV3UPath();
  if (!workstation.IsEmpty()) {
    CString folders;
    for (int i = 0; i < m_storeManager.GetStudyCount(); ++i) {
      CStoreStudy* study = m_storeManager.GetStudyAt(i);
      // The first image's folder stands for the whole study. Studies in C:\a and C:\b become the
      // single argument "C:\a;C:\b".
      CStoreImage* first = study && study->GetImageCount() > 0 ? study->GetImageAt(0) : nullptr;
      const CString folder = first ? FolderOf(first->GetLocalFilePath()) : CString();
      if (folder.IsEmpty()) continue;
      if (!folders.IsEmpty()) folders += ";";
      folders += folder;
    }
    if (!folders.IsEmpty()) {
      CStringArray args;
      args.Add(folders);
      RunProgram(workstation, args);
    }
    return 0;
  }
  const CString viewer = FindRadiAntViewer();
  if (viewer.IsEmpty()) {
    pView->SetTimerText(kNoProgram, kTipMs);
    return 0;
  }
  CStoreImage* image = ImageReadyToHandOver(pView);
  if (!image) return 0;
  CStringArray args;
  args.Add(FolderOf(image->GetLocalFilePath()));
  if (!RunProgram(viewer, args)) return 0;
  pView->SetTimerText(kStarted, kTipMs);
  return 1;
}

// The view must not be null. A returned image has a study, which OpenFusion relies on when it
// fetches that study unchecked.
CStoreImage* CPrismCtrl::ImageReadyToHandOver(COptic* pView) {
  CStoreImage* image = pView->GetStoreImage();
  if (!image) {
    pView->SetTimerText(kNoImage, kTipMs);
    return nullptr;
  }
  CStoreStudy* study = image->GetMyStoreStudy();
  if (!study) return nullptr;
  // Shift hands over a study that is still downloading.
  if (!IsShiftHeld() && !study->CheckAllFileDownloaded()) {
    pView->SetTimerText(kStillDownloading, kTipMs);
    return nullptr;
  }
  return image;
}

CString CPrismCtrl::FindMergo() {
  const CString path = ExpandFolderTokens("|AppData|\\MERGO.x64.KQ\\MergoStation.exe", m_moduleDir);
  return FileExists(path) ? path : CString();
}

int CPrismCtrl::OpenFusion(COptic* pView, COpticFrame* pViewFrame) {
  if (!pView || !pViewFrame) return 0;
  const CString program = FindMergo();
  if (program.IsEmpty()) {
    pView->SetTimerText(kNoProgram, kTipMs);
    return 0;
  }
  CStoreImage* image = ImageReadyToHandOver(pView);
  if (!image) return 0;
  CStoreStudy* study = image->GetMyStoreStudy();
  // The lambda fills this by reference: negative means failure, 0 no chosen series, otherwise
  // their count. The parameters must be written before the program starts.
  int chosen = -1;
  if (!RunWithStatusLine(this, "正在生成启动参数，请您稍等。。。",
                         [&] { chosen = WriteFusionParam(program, study, image); }))
    return 0;
  if (chosen < 0) {
    pView->SetTimerText("生成启动参数失败！", kTipMs);
    return 0;
  }
  if (chosen == 0) {
    pView->SetTimerText("请右击下方预览图选择融合序列！", kTipMs);
    return 0;
  }
  if (!RunProgram(program, CStringArray())) return 0;
  // With 3 chosen series the program still starts, but the text says that only the first two are
  // shown.
  if (chosen > 2) {
    CString text;
    text.Format("选择了%d个序列，仅显示前两序列", chosen);
    pView->SetTimerText(text, kTipMs);
  } else {
    pView->SetTimerText(kStarted, kTipMs);
  }
  return 1;
}

int CPrismCtrl::WriteFusionParam(CString strProgram, CStoreStudy* pStudy, CStoreImage* pImage) {
  return WriteFusionParamFile(strProgram, pStudy, pImage, kPipeName);
}
