// Outside programs the handler starts and talks to: the ClearCanvas workstation, programs
// started with an argument vector, and the user buttons kept in "VqConfig.ini".
#include <prism/VqCmd.h>
#include <prism/OutsidePrograms.h>

#include <prism/DlgStatusLog.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <radix/CDicomImage.h>
#include <radix/CDicomInfo.h>

#include <frame/VqMainFrame.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Profile.h>
#include <shell/ShellUtil.h>
#include <ui/Desktop.h>
#include <ui/WindowApi.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
constexpr DWORD kStillActive = 259;
constexpr DWORD kPollMs = 10;
const char kClearCanvasTitle[] = "ClearCanvasImageViewer";
}  // namespace

// Polls for a top-level window by its exact title and returns null when time runs out. Messages
// are dispatched meanwhile, so other handlers on this thread can run before it returns; callers
// can't count on shared state staying as it was.
HWND CVqCmd::WaitForWindow(CString strTitle, DWORD nMilliseconds) {
  const DWORD start = GetTickCount();
  for (;;) {
    // Looked for before the clock is checked, so a wait of 0 still makes one attempt.
    if (HWND found = ::FindWindow(nullptr, strTitle)) return found;
    // The unsigned difference stays right when the tick counter wraps: a start of 4294967290 and a
    // present value of 4 give 10 ms.
    if (GetTickCount() - start >= nMilliseconds) return nullptr;
    // Keep the window alive while the program comes up, without spinning a core.
    MSG msg;
    while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        ::PostQuitMessage(int(msg.wParam));
        // The quit message was taken off the queue, so it is posted again for the outer message
        // loop. The wait ends here with one last look instead of running out its time.
        return ::FindWindow(nullptr, strTitle);
      }
      ::TranslateMessage(&msg);
      ::DispatchMessage(&msg);
    }
    ::Sleep(kPollMs);
  }
}

// Returns 1 or 0 for the viewer's answer, -1 when the program is absent, -2 when it can't be
// started, -3 when its window doesn't appear in time and -4 when the series has no file to send.
// The viewer is brought up first, so -4 can come back with it already open.
int CVqCmd::OpenInClearCanvas(CStoreSeries* pSeries) {
  CString folder, program;
  folder.Format("%s\\ClearCanvas", m_moduleDir.GetString());
  program.Format("%s\\ClearCanvas.Desktop.Executable.exe", folder.GetString());
  if (!FileExists(program)) return -1;

  HWND viewer = ::FindWindow(nullptr, kClearCanvasTitle);
  if (!viewer) {
    // No window was found, yet an earlier start may still be loading. Only a process that has
    // ended is forgotten; a running one is kept and its window awaited below, so no second copy
    // starts.
    if (m_viewerProcess.hProcess) {
      DWORD code = 0;
      if (!GetExitCodeProcess(m_viewerProcess.hProcess, &code) || code != kStillActive) {
        // The user closed it: forget it (and its handles) and start it again.
        CloseHandle(m_viewerProcess.hProcess);
        if (m_viewerProcess.hThread) CloseHandle(m_viewerProcess.hThread);
        // Zeroed so the next test sees no process and starts one, and so StopExternalViewer can't
        // act on closed handles.
        m_viewerProcess = PROCESS_INFORMATION{};
      }
    }
    if (!m_viewerProcess.hProcess) {
      STARTUPINFO startup{};
      startup.cb = sizeof startup;
      startup.dwFlags = STARTF_USESHOWWINDOW;
      startup.wShowWindow = SW_SHOWNORMAL;
      // The program is named apart from its command line, so a folder with blanks stays one path.
      CString commandLine = "\"" + program + "\"";
      PROCESS_INFORMATION info{};
      // CreateProcess takes a writable command line, hence GetBuffer, and ReleaseBuffer has to
      // follow on both the failing and the normal way out.
      if (!CreateProcess(program, commandLine.GetBuffer(), nullptr, nullptr, FALSE, 0, nullptr, folder, &startup,
                         &info)) {
        commandLine.ReleaseBuffer();
        return -2;
      }
      commandLine.ReleaseBuffer();
      m_viewerProcess = info;
    }
    viewer = WaitForWindow(kClearCanvasTitle, m_clearCanvasWaitMs);
    if (!viewer) return -3;
  }

  CString files;
  const int count = pSeries ? pSeries->GetImageCount() : 0;
  for (int i = 0; i < count; ++i) {
    CStoreImage* image = pSeries->GetImageAt(i);
    if (!image) continue;
    const CString path = image->GetLocalFilePath();
    if (path.IsEmpty()) continue;
    // The separator goes in front of every path but the first, so skipped images leave no empty
    // entry: "a.dcm;b.dcm".
    if (!files.IsEmpty()) files += ";";
    files += path;
  }
  if (files.IsEmpty()) return -4;

  COPYDATASTRUCT data{};
  data.dwData = CDS_CLEARCANVAS_OPEN_FILES;
  // Counts the characters without a terminating zero. The list is local, which works because
  // SendMessage returns only after the viewer has handled it.
  data.cbData = DWORD(files.GetLength());
  data.lpData = (PVOID)files.GetString();
  return ::SendMessage(viewer, WM_COPYDATA, 0, (LPARAM)&data) != 0 ? 1 : 0;
}

// FALSE means the status window couldn't be made and the work was not run. The work runs on the
// calling thread between creating and destroying the window, so it may capture the caller's locals
// by reference.
BOOL CVqCmd::RunWithStatusLine(CWnd* pOwner, CString strLine, const std::function<void()>& work) {
  CDlgStatusLog status(pOwner);
  if (!status.CreateOver(pOwner)) return FALSE;
  status.AppendLine(strLine);
  if (work) work();
  status.DestroyWindow();
  return TRUE;
}

// A null result has two causes, which pShown tells apart: FALSE means the build never ran, TRUE
// that it ran and gave nothing. A study that was built is also added to the store under "MPR".
CStoreStudy* CVqCmd::BuildMPRWithStatus(CWnd* pOwner, CStoreManager& store, CStoreSeries* pSeries, BOOL* pShown) {
  CStoreStudy* built = nullptr;
  const BOOL shown = RunWithStatusLine(pOwner, "正在努力计算三维图像数据，请您稍等。。。", [&] {
    built = CStoreManager::BuildStudyMPR(pSeries);
    if (built) store.AddStudy(built, "MPR");
  });
  if (pShown) *pShown = shown;
  return built;
}

// Starts the program and doesn't wait for it; TRUE says only that it was started, nothing of how
// it ends.
BOOL CVqCmd::RunProgram(CString strProgram, const CStringArray& args) {
  std::vector<CString> arguments(args.GetData(), args.GetData() + args.GetSize());
  HANDLE process = prism::StartProgram(strProgram, arguments, CString());
  if (!process) return FALSE;
  // Gives up this process's handle only; the started program runs on.
  CloseHandle(process);
  return TRUE;
}

// Writes the key and returns the same entry as text, "iCount=12" with a line end.
// WriteFusionParamFile gathers these lines so it can write the section again later without asking
// the images.
CString CVqCmd::WriteIniValue(CString strSection, CString strKey, CString strValue, CString strFile) {
  WritePrivateProfileString(strSection, strKey, strValue, strFile);
  CString line;
  line.Format("%s=%s\r\n", strKey.GetString(), strValue.GetString());
  return line;
}

// "NULL" is the default passed for an absent key, so it marks buttons never saved, while an empty
// saved value still returns TRUE. On FALSE the caller's string is left as it was.
BOOL CVqCmd::GetUserButtons(CString& strButtons) {
  const CString value = GetConfigString("UserParam", "Buttons", "NULL");
  if (value == "NULL") return FALSE;
  strButtons = value;
  return TRUE;
}

// Writes the frame's buttons to the settings and then clears its change mark, so the frame no
// longer counts them as changed.
int CVqCmd::SaveUserButtons(CVqMainFrame* pFrame) {
  if (!pFrame) return -1;
  SetConfigString("UserParam", "Buttons", pFrame->GetUserButton());
  pFrame->SetUserButtonChange(0);
  return 1;
}

// Writes "param.ini" beside the program: "C:\Fusion\run.exe" gives "C:\Fusion\param.ini". Returns
// -1 without a study or image, -2 without a program and -3 when its path has no folder part.
int CVqCmd::WriteFusionParamFile(CString strProgram, CStoreStudy* pStudy, CStoreImage* pImage, CString strPipeName) {
  if (!pStudy || !pImage) return -1;
  if (strProgram.IsEmpty()) return -2;
  const int slash = strProgram.ReverseFind('\\');
  if (slash <= 0) return -3;
  const CString file = strProgram.Left(slash) + "\\param.ini";
  // Started afresh, because kept sections are appended below and keys left from an earlier run
  // would otherwise stay in the file.
  DeleteFile(file);

  CString studyUid;
  int written = 0;
  // Stops once two series are written; a null entry is passed over without counting.
  for (int f = 0; f < pStudy->GetFusionSeriesCount() && written < 2; ++f) {
    CStoreSeries* series = pStudy->GetFusionSeries(f);
    if (!series) continue;
    CString section;
    // Sections are named by position in the fusion list, not by how many were written: with entry
    // 0 null, the first section is "[1]".
    section.Format("%d", f);
    const CString kept = series->GetVelmarParam();
    // Text kept from an earlier call is copied as it stands, which spares opening the images
    // again.
    if (!kept.IsEmpty()) {
      if (FILE* out = fopen(base::MapPath(file).c_str(), "a+")) {
        fprintf(out, "[%s]\r\n%s", section.GetString(), kept.GetString());
        fclose(out);
      }
      ++written;
      continue;
    }
    const int count = series->GetImageCount();
    CString countText;
    countText.Format("%d", count);
    CString lines;
    auto writeSeriesKeys = [&](const CString& uid) {
      lines += WriteIniValue(section, "SerNum", series->GetSerNum(), file);
      lines += WriteIniValue(section, "Modality", series->GetModality(), file);
      lines += WriteIniValue(section, "SerInsUID", series->GetSeriesIUID(), file);
      lines += WriteIniValue(section, "StuParent", uid, file);
      lines += WriteIniValue(section, "iFrames", series->GetNumberOfFrames(), file);
      lines += WriteIniValue(section, "PixelSpacing", series->GetPixelSpacing(), file);
      lines += WriteIniValue(section, "iCount", countText, file);
    };
    auto writeImageKey = [&](int i, CStoreImage* each) {
      CString key, value;
      key.Format("%d", i);
      // Image number, position and file path joined by "@" under the image's index in the series,
      // as in "0=1@...@D:\img\1.dcm".
      value.Format("%d@%s@%s", each->GetImageNumber(), each->GetImgPos().GetString(),
                   each->GetLocalFilePath().GetString());
      lines += WriteIniValue(section, key, value, file);
    };
    if (series->GetSerNum().IsEmpty()) {
      // Nothing known of the series yet: its images say it.
      CStoreImage* first = count > 0 ? series->GetImageAt(0) : nullptr;
      CDicomImage* dicom = first ? first->GetDicomImage(1, 1) : nullptr;
      // Without a readable first image the series is left out and nothing is kept for it, so a
      // later call tries again.
      if (!dicom) continue;
      CDicomInfo* info = dicom->GetDicomInfo();
      CString frames;
      frames.Format("%d", info->m_nNumberOfFrames);
      // What the first image tells is stored in the series before writeSeriesKeys runs, because
      // that reads the values back from the series.
      series->SetNumberOfFrames(frames);
      series->SetSerNum(info->m_strSeriesNumber);
      series->SetModality(info->m_strModality);
      series->SetSeriesIUID(info->m_strSeriesInstanceUID);
      series->SetPixelSpacing(info->GetDicomValue(0x0028, 0x0030));
      studyUid = info->m_strStudyInstanceUID;
      writeSeriesKeys(studyUid);
      ++written;
      for (int i = 0; i < count; ++i) {
        CStoreImage* each = series->GetImageAt(i);
        CDicomImage* opened = each ? each->GetDicomImage(1, 1) : nullptr;
        if (!opened) continue;
        // Number and position go into the stored image first, since writeImageKey takes them from
        // there. Images that can't be opened are skipped, which leaves a gap in the keys.
        each->SetImageNumber(atoi(opened->GetDicomInfo()->m_strInstanceNumber));
        each->SetImgPos(opened->GetDicomInfo()->m_strImagePositionPatient);
        writeImageKey(i, each);
      }
    } else {
      studyUid = pStudy->GetStudyUID();
      if (count > 0 && series->GetImageAt(0)) {
        writeSeriesKeys(studyUid);
        ++written;
      }
      for (int i = 0; i < count; ++i)
        if (CStoreImage* each = series->GetImageAt(i)) writeImageKey(i, each);
    }
    // Kept for the next call. A series that produced no lines stays empty here and is therefore
    // worked out again.
    series->SetVelmarParam(lines);
  }

  CString seriesCount;
  seriesCount.Format("%d", written);
  WriteIniValue("TPatRecord", "Pat_PatID", pStudy->GetPatID(), file);
  WriteIniValue("TPatRecord", "Pat_PatNam", pStudy->GetPatName(), file);
  WriteIniValue("TPatRecord", "Pat_PatSex", "", file);
  WriteIniValue("TPatRecord", "Stu_StuInsUID", studyUid, file);
  WriteIniValue("TPatRecord", "Server", strPipeName, file);
  WriteIniValue("TPatRecord", "Master", "0@0@0", file);
  WriteIniValue("TPatRecord", "iSerCount", seriesCount, file);
  // The size of the fusion list, not the number written: with three series it returns 3 while
  // iSerCount holds at most 2.
  return pStudy->GetFusionSeriesCount();
}
