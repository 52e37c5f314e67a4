// CStoreManager: the root of the study model. Opens studies (local folders and file lists here),
// keeps them in order, owns the two worker pools (downloads and image opening) and the shared
// server objects, keeps the built-in compare study, and tells every registered main frame of each
// change through paired store events: 10/11 add, 20/21 remove, 30/31 series or image lists,
// 40/41 display texts, 50/51 series division, 60/61 slice merge. Used on the host's UI thread.
//
// A mammography study's sort after its last download is handed from the download worker to the
// UI thread (posted to the manager's hidden window), so its events 30/31 come on the UI thread.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

#include <store/StoreStudy.h>
#include <store/VqNetManager.h>
#include <store/WindowCallbacks.h>

#include <memory>
#include <mutex>
#include <set>
#include <vector>

class CWnd;
class CStoreImage;
class CStoreSeries;
class CVqNetServer;

class CStoreManager {
 public:
  typedef int (*STORE_FUN)(int event, void* manager, void* study, CWnd* window);

  CStoreManager();
  virtual ~CStoreManager();
  CStoreManager(const CStoreManager&) = delete;
  CStoreManager& operator=(const CStoreManager&) = delete;

  // Calls every registered callback as callback(event, this, study, window); 0.
  virtual int OnStoreChange(int event, CStoreStudy* study);

  void ClearUp();

  void AddStudy(CStoreStudy* study, const char* modality);
  void RemoveStudy(CStoreStudy* study);
  void RemoveAllStudy();
  int GetStudyCount() const { return int(m_vStudy.size()); }
  CStoreStudy* GetStudyAt(int index) const;
  int GetStudyIndex(CStoreStudy* study) const;
  int IsExistStudy(CStoreStudy* study) const;
  CStoreStudy* NewStudy(CStoreStudy::stStudyParam* options);

  CStoreStudy* OpenLocalDir(CString folder, int recursive, const char* modality,
                            CStoreStudy::stStudyParam* options);
  CStoreStudy* OpenFileArray(CStringArray& files, const char* modality, CStoreStudy::stStudyParam* options);
  // Remote sources (StoreManagerRemote.cpp). OpenHttpDir lists an HTTP index page or, for an
  // "ftp://" base URL, an FTP folder; OpenShareDir a share folder or its description.
  CStoreStudy* OpenHttpArray(CStringArray& files, CString localDir, CString baseUrl, CString user, CString password,
                             int mode, const char* modality, CStoreStudy* target, CStoreStudy::stStudyParam* options);
  CStoreStudy* OpenHttpXML(CString list, CString localDir, CString baseUrl, CString user, CString password,
                           int force, const char* modality, CStoreStudy::stStudyParam* options);
  CStoreStudy* OpenHttpDir(CString folder, CString localDir, CString baseUrl, CString user, CString password,
                           int mode, const char* modality, CStoreStudy::stStudyParam* options);
  CStoreStudy* OpenShareDir(CString folder, CString localDir, CString root, CString user, CString password, int mode,
                            const char* modality, CStringArray* files, CStoreStudy* target,
                            CStoreStudy::stStudyParam* options);
  // Sends the files (".xml" ones left out) by C-STORE; the number the node accepted. After each
  // file tried, message 1026 (wParam: files tried so far) goes to the progress window (a CWnd*
  // or NULL) and the caller's messages are pumped.
  static int StoreSCU(CStringArray& files, CString host, CString calledAe, int port, CString callingAe, int decode,
                      CString logPath, void* progressWindow);
  CString GetLastError() const { return m_strLastError; }

  int IsImageFile(CString path) const;
  void SetExcludedExtensions(CString list) { m_strExcludeExt = list; }
  int SortImageByFileName(CStringArray& files);

  CVqNetManager* GetNetManagerImage();
  CVqNetManager* GetNetManager(int create);
  void SetNetManager(CVqNetManager* pool) { m_pHostNetManager = pool; }
  void RemoveNetManager();
  void AllStopDownload();

  CVqNetServer* GetVqNetServer(CString root, CString user, CString password);
  void DelVqNetServer(unsigned long owner);
  void DelVqNetServer(CVqNetServer* server);
  void DelVqNetServerAll();
  int GetVqNetServerCount() const { return int(m_vServer.size()); }

  void AddMainFrameFun(CWnd* window, STORE_FUN fun);
  void DelMainFrameFun(CWnd* window);

  int AddCompareSeries(CStoreSeries* source, int index, int direction, CStoreSeries* replace, int activate);
  int AddCompareImage(CStoreImage* image, CStoreSeries* replace, int activate);
  CStoreStudy* GetStudyCompare() { return &m_studyCompare; }
  int GetCompareMode();
  void SetCompareMode(int mode) { m_nCompareMode = mode; }

  static void DoRegisterCodecs();
  static void DoUnRegisterCodecs();

  // Reconstruction (built with the display features). BuildStudyMPR resamples a series of
  // parallel slices into an evenly spaced stack and adds the two perpendicular series, filled on
  // demand; the new study belongs to no manager (the caller owns it and may AddStudy it). NULL
  // when the series cannot be reconstructed. MergeStudySlice shows the series as averaged groups
  // of n slices (n <= 1: its own images again); 1 on success or when nothing changes.
  static CStoreStudy* BuildStudyMPR(CStoreSeries* source);
  static CStoreStudy* BuildStudyMPROld(CStoreSeries* source, int buildNow);
  static int MergeStudySlice(CStoreSeries* series, int n);

  // The corner-text makers (a CVqDicomInfoMakerMgr of the display side, which owns and frees it).
  void SetDicomInfoMakerMgr(void* mgr) { m_pDicomInfoMakerMgr = mgr; }
  void* GetDicomInfoMakerMgr() const { return m_pDicomInfoMakerMgr; }
  void SetPreviewLDownOptic(void* v) { m_pPreviewLDownOptic = v; }
  void* GetPreviewLDownOptic() const { return m_pPreviewLDownOptic; }
  void SetViewerLDownOptic(void* v) { m_pViewerLDownOptic = v; }
  void* GetViewerLDownOptic() const { return m_pViewerLDownOptic; }
  void SetStoreSeriesMerging(void* v) { m_pStoreSeriesMerging = v; }
  void* GetStoreSeriesMerging() const { return m_pStoreSeriesMerging; }
  void ResetTempVariable();

  // From any thread: the study sorts itself on the UI thread, when it is still listed.
  void PostStudySort(CStoreStudy* study);
  // Runs the sorts posted so far (the hidden window does it when its message arrives).
  void RunPostedSorts();

 protected:
  // The perpendicular series of a reconstruction; `counter` is incremented and numbers it.
  static CStoreSeries* BuildXZ(CStoreStudy* study, CStoreSeries* stack, int dirSign, float spacing, int& counter);
  static CStoreSeries* BuildZY(CStoreStudy* study, CStoreSeries* stack, int dirSign, float spacing, int& counter);

  void FindAndRemoveStudyFromCompare(CStoreStudy* study);
  // Removes a compare series, and the compare study when it is left empty.
  void RemoveFromCompare(CStoreSeries* series);
  // Puts a new series into the compare study, replacing `replace` or appended, then activates
  // compare mode when asked. 1.
  int AttachCompareSeries(CStoreSeries* series, CStoreSeries* replace, int activate);
  int ReadWaitTime();
  int ReadDelShare();

  std::vector<CStoreStudy*> m_vStudy;
  std::vector<CVqNetServer*> m_vServer;
  CString m_strExcludeExt = "|txt|xml|ini|bat|xls|doc|docx|htm|exe|dll|";
  CVqNetManager m_netManagerImage;
  int m_nNetManagerImageState = 1;
  CVqNetManager* m_pNetManager = nullptr;
  CVqNetManager* m_pHostNetManager = nullptr;
  void* m_pDicomInfoMakerMgr = nullptr;
  CWindowCallbacks<STORE_FUN> m_frameFuns;
  void* m_pPreviewLDownOptic = nullptr;
  void* m_pStoreSeriesMerging = nullptr;
  void* m_pViewerLDownOptic = nullptr;
  CStoreStudy m_studyCompare;
  int m_nCompareMode = 0;
  CString m_strLastError;
  int m_nCleared = 0;

  class CSortNotifier;
  std::unique_ptr<CSortNotifier> m_pNotifier;
  std::mutex m_postedMutex;
  std::set<CStoreStudy*> m_postedSorts;
};
