// CVqCmd, the viewer hosts' command handler: the settings file "VqConfig.ini", the study detail
// convention, the DICOM send lists, the host hand-over by WM_COPYDATA, the outside viewer, the
// clipboard, the tool box file and the named pipe listener. The viewer actions of the other
// folders of the handler are its virtual slots.
//
// The pipe thread serves one connected client at a time and hands every batch it reads to
// OnPipeData; the last call for a client that went away has length 0.
#pragma once

#include <prism/NamedPipeServer.h>

#include <base/Array.h>
#include <base/CString.h>
#include <base/Process.h>
#include <base/Thread.h>
#include <ui/WindowDefs.h>

#include <atomic>
#include <functional>
#include <memory>

class CVqMainFrame;
class COptic;
class CStoreStudy;
class CStoreSeries;
class CStoreManager;
class CStoreImage;
class CWnd;
class CSepiarDriver;
class CBookUploader;
struct stUploadTask;

// WM_COPYDATA code of the host window's "open the report of an examination".
#define CDS_HOST_OPEN_REPORT 8105
// WM_COPYDATA codes of the report program: its open-examination message and the report
// dialog's "add a report image".
#define CDS_REPORT_OPEN_EXAM 4
#define CDS_REPORT_ADD_IMAGE 5
// WM_COPYDATA code of the ClearCanvas viewer window's file list.
#define CDS_CLEARCANVAS_OPEN_FILES 1

class CVqCmd {
 public:
  CVqCmd();
  virtual ~CVqCmd();
  CVqCmd(const CVqCmd&) = delete;
  CVqCmd& operator=(const CVqCmd&) = delete;

  // ---- the viewer actions (slots 1 to 13; 14 is OnPipeData below) ----
  virtual int DoFilmPrint(CVqMainFrame* pFrame, int nMode);
  virtual void DoBurnDisc(CVqMainFrame* pFrame, BOOL bAllStudies);
  virtual void OnViewParam(CVqMainFrame* pFrame, CString strParam);
  virtual int OnReportImage(CVqMainFrame* pFrame);
  virtual void OnHostFunction100();
  virtual void OnHostFunction101();
  // Ends the outside viewer program the handler started, when it still runs.
  virtual void StopExternalViewer();
  virtual int DoReportImage(COptic* pView);
  // "<number>,<path>": takes the tool box file (an empty path asks for one).
  virtual void ImportToolBoxs(CVqMainFrame* pFrame, CString strParam);
  virtual void OnScreenLayout(CVqMainFrame* pFrame, CString strParam);
  virtual int DoSaveImages(CVqMainFrame* pFrame);
  virtual CStoreStudy* FindBookStudy(CVqMainFrame* pFrame, CStoreStudy** ppServerStudy);
  virtual int AddBookFile(CStoreStudy* pStudy, CString strPath);

  // Binds the handler to a frame; an empty folder is the frame's module folder.
  void SetMainFrame(CVqMainFrame* pFrame, CString strFolder);
  CVqMainFrame* GetMainFrame() const { return m_mainFrame; }
  // One key of "VqConfig.ini"; empty (not the default) before a folder is known.
  CString GetConfigString(CString strSection, CString strKey, CString strDefault);
  void SetConfigString(CString strSection, CString strKey, CString strValue);
  // WM_COPYDATA CDS_HOST_OPEN_REPORT with "first[,second]" to m_hostWnd; 1 when it answered.
  int SendCopyData(CString strFirst, CString strSecond);
  // "<first>|<second>": 0 for an empty text, 1 without "|" (both the whole text), else 2.
  static int SplitStudyDetail(CString strText, CString* pFirst, CString* pSecond);
  CString GetModuleFolder() const { return m_moduleDir; }
  // The send lists: 4 the image, 3 its series, any other kind the study.
  CStringArray& GetFileList(int nKind);
  void ClearFileLists();
  void AddFileToList(int nKind, CString strPath);
  // Fills the send lists from the shown image and runs the DICOM send dialog; 1 when it ran.
  int DoDicomSend(COptic* pView);
  // The clipboard viewer chain: join (TRUE: whether a next viewer exists) or leave (the result
  // of leaving; 0 when the handler never joined).
  BOOL SetCBViewer(HWND hWnd, BOOL bJoin);
  LRESULT OnChangeCBChain(HWND hRemoved, HWND hNext);
  // Passes the notice on to the next viewer.
  void OnDrawClipboard();
  // Puts the text on the clipboard in the format; 0.
  int SetClipboardText(CString strText, UINT nFormat);
  // A tool box path from the settings: relative to the folder unless it holds ":" or starts "\\".
  static CString ToolBoxPath(CString strFolder, CString strPath);

  // The DICOM send dialog (runs modally); 1.
  virtual int RunDicomSendDialog();
  // The open dialog of ImportToolBoxs; FALSE when cancelled.
  virtual BOOL ChooseToolBoxFile(CString& strPath);
  // Message boxes of the handler.
  virtual void ShowMessage(CString strText);

  // Starts the pipe thread for `name`; 1 when it runs (or already runs) under that name, 0 for
  // an empty name or once another name was started.
  int StartPipeListener(CString strName);
  static UINT PipeThreadProc(LPVOID pHandler);
  void PipeThread();
  // Stops the pipe thread, pumping window messages for at most 5000 ms while it ends.
  void WaitClosePipe();
  // Every batch read from the pipe, on the pipe thread; the result is not read.
  virtual int OnPipeData(const char* pData, int nLength);

  BOOL IsPipeThreadRunning() const { return m_pipeThread.load() != nullptr; }
  // Size of the pipe thread's read buffer (102400, grown by larger batches).
  int GetPipeBufferSize() const { return m_nPipeBufferSize; }

  CStringArray m_imageFiles;
  CStringArray m_seriesFiles;
  CStringArray m_studyFiles;
  CVqMainFrame* m_mainFrame = nullptr;
  CWnd* m_ownerWnd = nullptr;
  CString m_configFile;
  CString m_moduleDir;
  CString m_imageDir;
  CString m_baseUrl;
  HWND m_hostWnd = nullptr;
  CString m_lastError;
  CString m_reportTitle;
  PROCESS_INFORMATION m_viewerProcess{};
  HWND m_nextClipViewer = nullptr;
  HWND m_clipWnd = nullptr;

  CNamedPipeServer m_pipeServer;
  CString m_pipeName;

  // ---- the report book (VqCmdBook.cpp) ----
  // Book pictures: "Book_<key>_<date>_<time>_<tick>.jpg" from the clipboard or a file,
  // "Book_<key>_S<series>_I<image>_<tick>.jpg" from an image, in "<m_imageDir>\<key>" with a copy
  // at most nWidth wide in its "Small" folder (small emptied when none was made).
  BOOL BookFromClipboard(CString strKey, CString* pName, CString* pPath, CString* pSmall, int nWidth);
  BOOL BookFromFile(CString strFile, CString strKey, CString* pName, CString* pPath, CString* pSmall, int nWidth);
  BOOL BookFromImage(CStoreImage* pImage, COptic* pView, CString strKey, CString* pName, CString* pPath,
                     CString* pSmall, int nWidth);
  BOOL SaveClipboardImage(CString strPath, CString* pSmall, int nWidth);
  // Appends the picture to *ppBook with a new record, or opens the book ("BOOK") from it.
  BOOL AddToBook(CStoreManager* pManager, CString strName, CString strPath, CString strSmall, CStoreStudy* pSource,
                 CStoreStudy** ppBook);
  // The changed records as "info/study/Item" XML; their number, -1 no study, -2 no records.
  int GetBookChanges(CStoreStudy* pStudy, CString* pXml);
  // The page's answer to GetBookChanges: the number of named records, or -1 to -4.
  int ApplySaveImageResult(CStoreManager* pManager, CString strXml);
  // The key of a study detail: its text before the first "|".
  static CString BookKey(const CString& strDetail);
  // The decimal identity number of a study, series or image handed to page script.
  static CString IdentityOf(const void* pObject);

  // ---- FTP upload of book pictures (VqCmdBook.cpp) ----
  int AddBookUpload(CString strName, CString strPath, CString strSmall, CStoreStudy* pStudy,
                    std::unique_ptr<stUploadTask>* ppTask);
  int UploadFiles(std::unique_ptr<stUploadTask> task);
  void WaitCloseThread();
  CBookUploader& GetBookUploader();

  // ---- outside programs (VqCmdDisc.cpp) ----
  // Caption of the burner's window and the folder of the burn kit, the burn and its report pages.
  static const char* const kBurnCaption;
  std::unique_ptr<CSepiarDriver> m_printer;

  // ---- report images and the report program (VqCmdReportImage.cpp) ----
  // The report folder: the temporary folder followed by "\Quire".
  static CString GetReportFolder();
  // A file name component taken from a study detail: characters that would lead out of the folder
  // ("\", "/", ":" and the other characters a name cannot hold) become "_", and a name of dots
  // only becomes "_".
  static CString SafeNamePart(CString strPart);
  // "ReportImage\<exam>\<first>_<series>_<image>_<YYYYMMDDhhmmss>.jpg", relative to the
  // report folder, from safe name components.
  static CString ReportImageName(CString strFirst, CString strExamNo, int nSeries, int nImage, const SYSTEMTIME& time);
  // Adds the report images of the BOOK study to an examination XML: the count, or -1..-6.
  int BuildPrintImageXml(CStoreManager* pManager, CStoreStudy* pStudy, CString* pXml);
  // Hands an examination XML to the report program's window, starting Scrivo when none is
  // open: 0 accepted, -1 not started or no window in time, -2 refused.
  int OpenReportProgram(CString strXml);
  // WM_CLOSE to the report window titled m_reportTitle, when there is one.
  void CloseReportWindow();
  // How long OpenReportProgram waits for the report window (60000 ms).
  DWORD m_reportWaitMs = 60000;

  // ---- saving images (VqCmdSaveImages.cpp) ----
  struct SaveImagesChoice {
    CString path;
    int filterIndex = 1;  // 1 JPEG, 2 BMP, 3 DICOM, 4 AVI
    int saveAll = 0, saveSelected = 0, asShown = 0, withInfo = 0;
  };
  // Runs the save dialog; FALSE unless it closed with OK.
  virtual BOOL ChooseSaveImages(SaveImagesChoice& choice);
  // "%s\%#.6d_%#.6d_%#.6d_%#.6d" + extension.
  static CString SaveImageName(CString strFolder, int nSeriesPos, int nImagePos, int nSeriesNumber,
                               int nImageNumber, CString strExt);
  // The typed extension replaced by the filter's when they differ (compared in lower case).
  static CString CorrectSaveExtension(CString strPath, int nFilterIndex);

  // ---- outside programs (VqCmdLaunchers.cpp) ----
  // Hands the series' files to the ClearCanvas viewer: 1 taken, 0 refused, -1 no program,
  // -2 not started, -3 no window within m_clearCanvasWaitMs, -4 no file.
  int OpenInClearCanvas(CStoreSeries* pSeries);
  DWORD m_clearCanvasWaitMs = 8000;
  // [UserParam] Buttons: TRUE with the text when it is not "NULL".
  BOOL GetUserButtons(CString& strButtons);
  // The frame's user-button XML into [UserParam] Buttons; 1, or -1 without a frame.
  int SaveUserButtons(CVqMainFrame* pFrame);
  // Starts the program with these arguments, each passed as it is (no shell, no command line
  // to split); TRUE when it started.
  static BOOL RunProgram(CString strProgram, const CStringArray& args);
  // Rewrites "param.ini" beside the fusion program from the study's fusion series (at most two;
  // a series keeps its section text and is written from it again); the number of fusion series
  // of the study, or -1 (no study or image), -2 (no program), -3 (a program without a folder).
  static int WriteFusionParamFile(CString strProgram, CStoreStudy* pStudy, CStoreImage* pImage, CString strPipeName);
  // Writes the key and returns "key=value\r\n".
  static CString WriteIniValue(CString strSection, CString strKey, CString strValue, CString strFile);
  // Runs the work while a status window over pOwner (topmost, centred, titled like pOwner)
  // shows the line; the window goes when the work is done. FALSE, and nothing run, when the
  // window cannot be made.
  static BOOL RunWithStatusLine(CWnd* pOwner, CString strLine, const std::function<void()>& work);
  // The series' reconstruction, built under the 3D status line and added to the store as
  // "MPR": the study, or NULL. *pShown is FALSE when the status window could not be made
  // (nothing built then).
  static CStoreStudy* BuildMPRWithStatus(CWnd* pOwner, CStoreManager& store, CStoreSeries* pSeries, BOOL* pShown);
  // Looks for a top-level window with that exact title, dispatching this thread's messages
  // between looks, for at most nMilliseconds; NULL when none came.
  static HWND WaitForWindow(CString strTitle, DWORD nMilliseconds);

 private:
  std::atomic<CWinThread*> m_pipeThread{nullptr};
  CWinThread* m_pPipeThreadObject = nullptr;  // joined and deleted by the destructor
  std::atomic<int> m_nPipeBufferSize{0};
  std::unique_ptr<CBookUploader> m_bookUploader;
};
