// CWndDicomImageExplorer: the teaching viewer, the control's only child window ("DicomViewer",
// id 9999). So far it holds the main grid and keeps a record, one line per request, of what the
// control and the mirroring ask of it; opening a package checks its description, switching the
// mode sets the relay's send switch and the mirroring sources as the viewer will. Its panels, exam
// tabs and packages come with the explorer itself.
//
// The record: message kRecordMessage copies the lines, each ended by "\n", into the buffer lParam
// of wParam bytes (always ended by a zero byte) and returns their length.
#pragma once

#include "ImageBoxGrid.h"
#include "ImageFetch.h"

#include <base/Array.h>
#include <base/CString.h>
#include <ui/CWnd.h>

class CWndDicomImageExplorer : public CWnd {
 public:
  enum : UINT {
    kRecordMessage = WM_APP + 0x720,
    kFullScreenMessage = 0x734,  // to the owner: lParam 0 leaves full screen
  };
  enum { kViewerId = 9999, kMainGridId = 9000 };

  CWndDicomImageExplorer() = default;

  // The visible child window over rect of the parent; FALSE when it cannot be made.
  BOOL Create(CWnd* pParent, const CRect& rect);

  // ---- what the control asks ----
  // Opens a package description in mode 0 (new), 3 (teaching) or 4 (following); FALSE when it
  // does not load or lacks UploadInfo with a FilePath.
  BOOL OpenPackage(const CString& strPath, int nMode);
  void OpenFileList(const CStringArray& arrFiles, const CString& strStudyNo, const CString& strLayout);
  void OpenLocalFiles();
  // An empty name: the current exam, after asking the user.
  void CloseExam(const CString& strName);
  void CloseAllExams();
  // Modes 0 new package, 1 files from the page, 3 teaching, 4 following.
  void SetMode(int nMode);
  void LoadWLValues(const CString& strPath);
  void SetInfoVisible(int nState);
  int GetInfoVisible() const { return m_mainGrid.m_bShowInfo; }
  // A new patient name restarts the exam numbering.
  void NewPatient(const CString& strName);
  void RecalcLayout();
  void RefreshToolPanel();
  // The tool panel's tool level, when the panel exists.
  void SetToolLevel(int nLevel);
  // Selects a layout text ("%d×%d") in the operation panel's list, when the panel exists.
  void SelectLayout(const CString& strLayout);
  // Hides the operation panel's close and report buttons, when the panel exists.
  void HideExamButtons();
  // The main grid once the window exists, else null.
  CImageBoxGrid* GetMainGrid() { return m_hWnd ? &m_mainGrid : nullptr; }
  // The control's loader list and what its images named by an address may be fetched from; the
  // viewer's grids load through them.
  void SetImageLoading(CLoaderList* pLoaders, const ImageFetchRule& rule);

  HWND m_hOwnerWnd = nullptr;
  int m_bShowToolPanel = 1;
  int m_bShowOperationPanel = 1;
  int m_bShowTabStrip = 1;
  int m_bLive = 1;
  int m_bInteractive = 1;
  BOOL m_bErasePatientInfo = FALSE;
  BOOL m_bWaitDownloadFile = FALSE;
  int m_nMode = 0;
  int m_nSourceIndex = -1;
  int m_nLastExamNo = 0;
  CString m_strPatientName;
  CString m_strPackagePath;
  CString m_strPresetPath;

 protected:
  int OnCreate(LPCREATESTRUCT cs) override;
  void OnClose() override;
  // The relay forgets the windows of this viewer, which must not be replayed into once gone.
  void OnDestroy() override;
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

 private:
  void Record(const CString& strLine);
  // Gives a grid of this viewer the loader list and the fetcher.
  void PrepareGrid(CImageBoxGrid& grid);
  CImageBoxGrid m_mainGrid;
  CStringArray m_record;
  CLoaderList* m_pLoaders = nullptr;
  ImageFetchRule m_fetchRule;
};
