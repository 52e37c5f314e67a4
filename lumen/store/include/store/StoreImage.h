// CStoreImage: one image file of a study: where it lives, how far it has come (the status code),
// its DICOM object once opened, its display parameters and the windows that show it.
//
// Status codes (GetStatusText gives their texts): -1 new, 0 waiting for download, 1..99 per cent
// downloaded, 100..199 on disk, 200 queued for opening, 250 opening, 1000..1099 opened, 1100 and
// 1150 unload queued (keeping one frame / nothing), 1200 and above unloading, -100 download
// failed, -1000 open failed. The download worker writes 1..100 and -100, the image pool's worker
// 250, 1000, -1000 and 1200, the UI thread the others; the code is one atomic integer.
//
// Overlays live in the DICOM object; ImageUnload, which deletes the object, keeps them as data
// and the next open gives them back, so measurements survive the memory being reclaimed.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Sync.h>
#include <base/WinTypes.h>

#include <radix/CDicomImage.h>
#include <radix/CImageParam.h>

#include <store/WindowCallbacks.h>

#include <atomic>
#include <memory>
#include <vector>

class CxImage;
class CWnd;
class CDC;
class CStoreSeries;
class CStoreStudy;
class CVqNetBase;
class CVqNetImage;
class CVqNetManager;
class CVqNetServer;

class CStoreImage {
 public:
  typedef int (*VIEWER_FUN)(int event, void* image, CWnd* window);
  // Available physical memory in bytes; tests install their own probe (NULL: the system's).
  typedef ULONGLONG (*FREE_MEMORY_PROBE)();

  CStoreImage();
  virtual ~CStoreImage();
  CStoreImage(const CStoreImage&) = delete;
  CStoreImage& operator=(const CStoreImage&) = delete;

  virtual CString GetDicomValue(int group, int element);
  virtual CString ToRealValue(CString text, const void* data);
  // Tells every registered viewer; 0.
  virtual int OnImageChange(int event);

  // ---- paths, status, download control ----
  // Keeps LocalPathOf(path).
  void SetLocalFilePath(CString path);
  // The local path an image keeps for a given one: the text before a "?" (an address's query).
  static CString LocalPathOf(CString path);
  CString GetLocalFilePath() const { return m_strLocalFilePath; }
  void SetRemoteFilePath(CString path) { m_strRemoteFilePath = path; }
  CString GetRemoteFilePath() const { return m_strRemoteFilePath; }
  // Stores the code; a change to 100 or -100 (from anything but 100) counts one file down in the study.
  void SetStatus(int status);
  // While a download writes the file, codes outside 0..100 read as 50.
  int GetStatus();
  CString GetStatusText();
  void SetDownloading(int downloading);
  int GetDownloading() const { return m_bDownloading; }
  // "%.2f%s/s" with B, KB or MB.
  void SetDownSpeed(double bytesPerSecond);
  CString GetDownSpeed();
  void SetNetBase(CVqNetBase* item, void* downloadPool, void* server);
  CVqNetBase* GetNetBase() const { return m_pNetBase; }
  void SetNetManagerImage(void* pool) { m_pNetManagerImage = static_cast<CVqNetManager*>(pool); }
  // The pool is going away: the image stops naming it.
  void ForgetPool(CVqNetManager* pool) {
    if (m_pNetManager == pool) m_pNetManager = nullptr;
    if (m_pNetManagerImage == pool) m_pNetManagerImage = nullptr;
  }
  int DoDownImage(int deleteFirst);
  int StopAndDown();
  void StopDownload();

  // ---- opening, unloading ----
  // The opened object, or NULL while it is not opened (see the status rules).
  CDicomImage* GetDicomImage(int openNow, int promote);
  int DoOpenImage();
  // Reading ahead of a reader who pages towards the image: queues its opening on the image pool
  // behind every open a view waits for (queue 1), only while more than 64 MiB of memory is free
  // and only for a file on disk that is neither opened nor queued. 1 when it is queued, opening
  // or opened; 0 when there is nothing to open (not on disk, failed, being unloaded); -1 when
  // refused (the memory gate, no image pool). A view asking for it later (GetDicomImage) moves
  // it to the head of the pool's queue, or opens it at once where it would open at once.
  int OpenAhead();
  // Takes back an OpenAhead that nothing has asked for since, while it still waits: the image is
  // on disk again, as before.
  void CancelOpenAhead();
  void PixelUnload(int keepOneFrame);
  void ImageUnload();
  int LoadDcmDataset();
  void ClearDcmDataset();
  void ShowImage(CDC* dc, const CRect* rect, CImageParam* params);
  void AddViewerFun(CWnd* window, VIEWER_FUN fun);
  void DelViewerFun(CWnd* window);
  void RefreshViewer(int unused = 0);
  CImageParam* GetImageParam() { return &m_imageParam; }

  static void SetFreeMemoryProbe(FREE_MEMORY_PROBE probe);
  static ULONGLONG GetFreeMemory();

  // ---- values ----
  CString GetDicomValue(CString key);
  int GetDefWW();
  int GetDefWL();
  CString GetSerieaNum();
  int GetNumberOfFrames();
  // The picture of Thumbnail\<file name>.jpg beside the file, loaded once and owned by the
  // image; NULL when there is none or it does not read.
  CxImage* GetThumbnail();
  int GetThumbnailWidth();
  int FindSopIUID(CString uid);
  int SetNextLUT();

  void SetImageNumber(int n) { m_nImageNumber = n; }
  int GetImageNumber() const { return m_nImageNumber; }
  void SetSeriesNumber(int n) { m_nSeriesNumber = n; }
  int GetSeriesNumber() const { return m_nSeriesNumber; }
  void SetStudyNo(CString s) { m_strStudyNo = s; }
  CString GetStudyNo() const { return m_strStudyNo; }
  CString GetPatName() const { return m_strPatName; }
  CString GetPatID() const { return m_strPatID; }
  CString GetStudyDate() const { return m_strStudyDate; }
  void SetModality(CString s) { m_strModality = s; }
  CString GetModality() const { return m_strModality; }
  void SetSeriesUID(CString s) { m_strSeriesIUID = s; }
  CString GetSeriesIUID() const { return m_strSeriesIUID; }
  void SetSopUID(CString s) { m_strSopIUID = s; }
  CString GetSopUID() const { return m_strSopIUID; }
  void SetImgPos(CString s) { m_strImgPos = s; }
  CString GetImgPos() const { return m_strImgPos; }
  void SetMGImagePos(CString s) { m_strMGImagePos = s; }
  CString GetMGImgagePos() const { return m_strMGImagePos; }
  void SetNumberOfFrames(CString s) { m_strNumberOfFrames = s; }
  CString GetImageOrientationPatient() const { return m_strImageOrientation; }
  void SetSP(double sp) { m_dSP = sp; }
  double GetSP() const { return m_dSP; }
  void SetMyStoreStudy(CStoreStudy* s) { m_pMyStoreStudy = s; }
  CStoreStudy* GetMyStoreStudy() const { return m_pMyStoreStudy; }
  void SetMyStoreSeries(CStoreSeries* s) { m_pMyStoreSeries = s; }
  CStoreSeries* GetMyStoreSeries() const { return m_pMyStoreSeries; }
  void SetMyCompareSeries(CStoreSeries* s) { m_pMyCompareSeries = s; }
  CStoreSeries* GetMyCompareSeries() const { return m_pMyCompareSeries; }
  void SetIndexInStudy(int i) { m_nIndexInStudy = i; }
  int GetIndexInStudy() const { return m_nIndexInStudy; }
  void SetIndexInStudyCompare(int i) { m_nIndexInStudyCompare = i; }
  int GetIndexInStudyCompare() const { return m_nIndexInStudyCompare; }
  void SetFileInfo(void* info) { m_pFileInfo = info; }
  void* GetFileInfo() const { return m_pFileInfo; }
  void SetSelectMark(int mark) { m_nSelectMark = mark; }
  int GetSelectMark() const { return m_nSelectMark; }
  void ChangeRGB() {}

  // ---- saving, building ----
  int SaveFile(CString path, int a, int b, CImageParam* params, CRect* rect);
  static int RemovePrivacy(const char* source, const char* target);
  // Overlays (through GetDicomImage(1, 1); 0 without an object). A negative index gives the
  // whole set's data, else that overlay's; length in 16-bit words, the buffer the library's.
  int GetOverlayData(int index, int& length, unsigned char*& data);
  int GetOverlayMark(short* data, int length, CString& a, CString& b);
  // length in bytes; the overlay library's ReadOverLayFromData result.
  int SetOverlayData(int mode, int length, unsigned char* data);
  int SaveOverlay();
  // The line lengths joined by "X" ("12.5mmX3.0mm"); without lines the first "M:" word of a region.
  CString GetLineLength();
  int BuildImage(CStoreImage* source, unsigned char* pixels, int columns, int rows, int bits, int handOver);
  // Series, image and series id from a file name ("3_12_1_0.dcm"); 1 when it parses.
  static int GetImageNumberByFileName(CString name, CString& text, int& series, int& image, int& seriesId,
                                      int vendorRule);
  int CheckIsRefImageSequence();
  int ResetRefImageSequence();
  int RefreshRefImage();

  // Corner texts belong to the display side of the library, which installs these: fill the
  // image's texts from its study's maker (1 when filled), draw them over a drawn image, and free
  // them with the image. Viewers are told event 12 when an image is being deleted.
  struct CornerTextHooks {
    int (*fill)(CStoreImage* image);
    void (*show)(CStoreImage* image, CDC* dc, const CRect* rect, CImageParam* params);
    void (*release)(CStoreImage* image);
  };
  static void SetCornerTextHooks(const CornerTextHooks* hooks);
  void* m_pCornerTexts = nullptr;

  int m_nValid = 12345678;

 protected:
  void LoadDicomInfoShower();

  CImageParam m_imageParam;
  CDicomImage* m_pDicomImage = nullptr;
  CVqNetManager* m_pNetManagerImage = nullptr;
  CVqNetManager* m_pNetManager = nullptr;
  CVqNetServer* m_pVqNetServer = nullptr;
  std::atomic<int> m_nStatus{-1};
  int m_bDownloading = 0;
  CString m_strDownSpeed;
  CRITICAL_SECTION m_cs;
  CString m_strLocalFilePath;
  CString m_strRemoteFilePath;
  int m_nImageNumber = -1;
  int m_nSeriesNumber = -1;
  CString m_strStudyNo, m_strPatName, m_strPatID, m_strStudyDate, m_strModality;
  CString m_strSeriesIUID, m_strSopIUID, m_strImgPos, m_strMGImagePos, m_strNumberOfFrames;
  CString m_strImageOrientation;
  double m_dSP = 0;
  CStoreSeries* m_pMyStoreSeries = nullptr;
  CStoreSeries* m_pMyCompareSeries = nullptr;
  CStoreStudy* m_pMyStoreStudy = nullptr;
  int m_nIndexInStudy = -1;
  int m_nIndexInStudyCompare = -1;
  CVqNetBase* m_pNetBase = nullptr;
  CVqNetImage* m_pNetImage = nullptr;
  int m_nDicomInfoState = 0;
  CWindowCallbacks<VIEWER_FUN> m_viewerFuns;
  void* m_pFileInfo = nullptr;
  int m_nLUTIndex = 0;
  int m_nSelectMark = 0;
  int m_nRefState = 0;
  CStringArray m_arrRefSopUID;
  CString m_strRescaleIntercept, m_strRescaleSlope, m_strRescaleType;
  CString m_strRefSeries;
  int m_nRefHint = 0;
  CxImage* m_pThumbnail = nullptr;
  // The status an image had when OpenAhead queued it; 0 when it is not waiting as read ahead.
  int m_nOpenAheadFrom = 0;
  // The overlays of a deleted object, given back at the next open (under m_cs).
  std::unique_ptr<std::vector<unsigned char>> m_keptOverlays;

 private:
  void KeepOverlays();
  void RestoreOverlays();
};
