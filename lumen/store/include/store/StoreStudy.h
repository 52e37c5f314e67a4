// CStoreStudy: one opened study: its images in display order, its series, the host's open
// options, patient and study texts, the local folder of its files, the download bookkeeping, the
// host's file-info records and the marks.
//
// Sources here: a list of local files, one local file at the end, a folder scan, a local study
// description (FileList.xml or Info.xml, read by OpenXML). Every list change that views show is
// framed by the store manager's events (30/31 lists, 40/41 texts, 50/51 division).
//
// Paths keep the Windows form the system stores ("\" separators); the base layer maps them.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

#include <store/VqNetServer.h>

#include <atomic>
#include <vector>

class CStoreImage;
class CStoreSeries;
class CStoreManager;
class CVqNetManager;
class CDicomInfo;
namespace lumen {
class XML_PARSER;
}

class CStoreStudy {
 public:
  struct stStudyParam {
    int bOneSeries = 0;
    CStringArray arrDelFile;
    CArray<CVqNetServer::stRootInfo, const CVqNetServer::stRootInfo&> arrRootInfo;
    int nFileCount = -1;
    int bSortImage = 1;
    int bViewThinSlice = 0;
    CString strDisplayName;
    CString strDisplayTip;
  };

  struct stFileItem {
    CString strStudyNo;
    int nSeriesNumber = -1;
    int nSeriesId = -1;
    CString strSeriesDesc;
    int nImageNumber = -1;
    CString strFileName;
    CString strLocalPath;
    CString strStudyDir;
    CString strSeriesDir;
    CString strSopUID;
    CString strImgPos;
    CString strSeriesUID;
    CString strModality;
    CString strBodyPart;
    CString strPixelSpacing;
    CString strSeriesFrames;
    CString strImageFrames;
    CString strSerNum;
    CString strMGImagePos;
  };

  struct stOpenXmlParam;
  typedef int (*ADD_FILE_FUN)(stOpenXmlParam& param, stFileItem& item);

  struct stOpenXmlParam {
    CString strXml;
    CString strXmlFile;
    CString strMode;
    CString strBaseDir;
    CString strLocalDir;
    CStoreStudy* pStudy = nullptr;
    ADD_FILE_FUN pfnAddFile = nullptr;
    CVqNetManager* pNetManager = nullptr;
    CVqNetServer* pNetServer = nullptr;
    CStoreSeries* pCurSeries = nullptr;
    int nForceDown = 0;
  };

  struct stFileInfo {
    CString strFilePath;
    CString strFileNo;
    CString strImgNo;
    CString strImgRptIndex;
    int nIsRptImg = 0;
    CString strText1;
    CString strText2;
    int nValue = -1;
    CString strText3;
    stFileInfo* pSaved = nullptr;
  };

  struct stMarkInfo {
    CString strStudyNo, strExamNo, strId, strMarkText, strMarkShowName, strMarkDate, strViewStatus;
  };

  typedef std::vector<stFileInfo*> VFileInfo;
  typedef std::vector<stMarkInfo*> VMarkInfo;

  CStoreStudy();
  virtual ~CStoreStudy();
  CStoreStudy(const CStoreStudy&) = delete;
  CStoreStudy& operator=(const CStoreStudy&) = delete;

  // ---- statics ----
  static int CreateDirs(CString path);
  // One entry per file ("%s\%s", or "%s\%s,%d" with its size); the number appended.
  static int GetFilePathInDirectory(CStringArray& out, CString folder, int recursive, int withSize);
  static int IsExistFile(CString path, int size);
  static CString ParseFileName(CString path);
  static void SetImageTempDir(CString folder) { m_strImageTempDir = folder; }
  static CString m_strLimitModality;
  static CString m_strImageTempDir;

  // ---- record and lists ----
  void Clear();
  void SetStudyParam(stStudyParam* param);
  void SetMyStoreManager(void* manager) { m_pMyStoreManager = static_cast<CStoreManager*>(manager); }
  CStoreManager* GetMyStoreManager() const { return m_pMyStoreManager; }
  void AddSeries(CStoreSeries* series, int notify);
  void AddImage(CStoreImage* image, int asCompare, int atFront);
  int SetImage(CStoreImage* image, int index);
  int GetSeriesCount() const { return int(m_vSeries.size()); }
  CStoreSeries* GetSeriesAt(int index) const;
  CStoreSeries* GetSeriesByNumber(int number) const;
  int GetImageCount() const { return int(m_vImage.size()); }
  CStoreImage* GetImageAt(int index) const;
  CStoreImage* GetImageAt(CString sopUid, int& index) const;
  int GetIndex(CStoreImage* image) const;
  CStoreImage* FindImageByLocalPath(CString path) const;
  int GetSeriesStartIndex(void* series, int which) const;
  void RemoveAllSeries();
  void RemoveAllImage();
  void DeleteImage(CStoreImage* image);
  void DeleteSeries(CStoreSeries* series, int notify);
  void RemoveSeries(CStoreSeries* series, int notify, CStoreSeries* replacement);
  void FindAndRemoveSeries(CStoreStudy* source, int notify);
  int GetForImageCompare() const { return m_nForImageCompare; }
  void SetForImageCompare(int kind);
  CPtrArray& GetArrRefStudys() { return m_arrRefStudys; }
  int AddFusionSeries(CStoreSeries* series);
  int FindFusionSeries(CStoreSeries* series) const;
  CStoreSeries* GetFusionSeries(int index) const;
  int GetFusionSeriesCount() const { return int(m_arrFusionSeries.GetSize()); }
  CString GetImageLocalDir() const { return m_strImageLocalDir; }
  int GetThumbnailWidth() const { return m_nThumbnailWidth; }
  int GetThinSliceCount() const { return m_nThinSliceCount; }
  int GetExpectedFileCount() const { return m_param.nFileCount; }
  void SetExpectedFileCount(int count) { m_param.nFileCount = count; }
  const stStudyParam& GetStudyParam() const { return m_param; }

  // ---- download bookkeeping ----
  int AddFileCountDown(int n);
  int CheckAllFileDownloaded();
  int GetIsFinishDownload();
  void SetIsFinishDownload(int finished);
  void OnAllFileDownloaded();
  void AllStopDownload();
  CStoreImage* StopDownload(CStoreImage* keep);
  void WaitDownload();

  // ---- local sources ----
  int OpenFileArray(CStringArray& files, int byName);
  CStoreImage* AddLastLocalFile(CString path, int notify, const char* serNum);
  int OpenLocalXML(CString path);
  static int OpAddFileLocal(stOpenXmlParam& param, stFileItem& item);
  int AddLocalFile(stOpenXmlParam& param, stFileItem& item);
  int IsFileDelFlag(CString path) const;
  static int IsZelk();

  // ---- description files ----
  int OpenXML(stOpenXmlParam& param);

  // ---- remote sources (StoreStudyRemote.cpp) ----
  // The cache folder: localDir when given, else "<download root>\Optic\<key>". Keys of outside
  // names never climb out of the cache ("..", drive and separator tricks are dropped).
  static CString GetLocalDir(CString localDir, CString path, CString root, int share);
  static int SetRootInfo(CVqNetServer* server, stStudyParam* options);
  int OpenHttpArray(CVqNetManager* pool, CStringArray& files, CString localDir, CString baseUrl, CString user,
                    CString password, int mode);
  int OpenHttpXML(CVqNetManager* pool, CString list, CString localDir, CString baseUrl, CString user,
                  CString password, int force);
  int OpenShareArray(CVqNetManager* pool, CVqNetServer* session, CStringArray& files, CString localDir,
                     CString root, CString unused1, CString unused2, int mode, const char* folder);
  int OpenShareXML(CVqNetManager* pool, CVqNetServer* session, CString path, CString localDir, CString root,
                   CString unused1, CString unused2, int force);
  static int OpAddFileHttp(stOpenXmlParam& param, stFileItem& item);
  int AddHttpFile(stOpenXmlParam& param, stFileItem& item);
  static int OpAddFileShare(stOpenXmlParam& param, stFileItem& item);
  int AddShareFile(stOpenXmlParam& param, stFileItem& item);
  CVqNetServer* GetVqNetServer() const { return m_pVqNetServer; }

  // ---- display texts ----
  CString GetDisplayName();
  CString GetDisplayTip();
  void SetDisplay(CString name, CString tip);
  void ShowFileInfo();

  // ---- order and division ----
  int SortImage(int force);
  int GetIsSorted() const { return m_bIsSorted; }
  int DevideSeries(int seriesIndex, int imageIndex);
  CString GetSeriesIdDevideFrom() const { return m_strSeriesIdDevideFrom; }
  CString GetSeriesIdDevideTo() const { return m_strSeriesIdDevideTo; }
  int DoOrderImage(CStoreImage* moved, CStoreImage* target);
  int AddOrderImage(CPtrArray& oldOrder, CPtrArray& group, int& position, int& changed, CStoreSeries* series);
  int GetIsNewImageOrder() const { return m_bIsNewImageOrder; }
  void SetIsNewImageOrder(int v) { m_bIsNewImageOrder = v; }
  // The key of a mammography position text: view padded to 40, then the side.
  static CString MakeMGKey(CString position);

  // ---- details, file information, marks ----
  CString GetStudyDetail() const { return m_strStudyDetail; }
  void SetStudyDetail(CString s) { m_strStudyDetail = s; }
  CString GetFileSvrInfo() const { return m_strFileSvrInfo; }
  void SetFileSvrInfo(CString s) { m_strFileSvrInfo = s; }
  // The corner-text maker chosen for the study's images (the manager's; not owned).
  void SetDicomInfoMaker(void* maker) { m_pDicomInfoMaker = maker; }
  void* GetDicomInfoMaker() const { return m_pDicomInfoMaker; }
  CString GetStudyName() const { return m_strStudyName; }
  void SetStudyName(CString s) { m_strStudyName = s; }
  CString GetStudyUID() const { return m_strStudyUID; }
  void SetStudyUID(const char* s) { m_strStudyUID = s; }
  CString GetPatName();
  void SetPatName(CString s) { m_strPatName = s; }
  CString GetPatID();
  void SetPatID(CString s) { m_strPatID = s; }
  CString GetPatSex() const { return m_strPatSex; }
  void SetPatSex(CString s) { m_strPatSex = s; }
  CString GetStudyDate();
  CString GetModality();
  void SetModality(CString s) { m_strModality = s; }

  static int IsFileInfoChange(stFileInfo* record, stFileInfo* saved);
  static int SetFileInfoSaved(stFileInfo* record);
  static int CompareFilePath(CString path, CString tail);
  static void RemoveFileInfo(VFileInfo* vector, stFileInfo* record);
  static void ClearFileInfo(VFileInfo* vector);
  stFileInfo* GetFileInfo(CStoreImage* image) const;
  stFileInfo* GetFileInfo(CString path) const;
  void SetVFileInfo(VFileInfo* vector);
  VFileInfo* GetVFileInfo() const { return m_pVFileInfo; }
  CString MakeFileInfo(CString text, int multiLine) const;
  int LoadMarkInfo(lumen::XML_PARSER& parser);
  static void ClearMarkInfo(VMarkInfo* marks);
  VMarkInfo* GetVMarkInfo() const { return m_pVMarkInfo; }
  int m_nMarkListFilled = 0;

 protected:
  void Notify(int event, int notify = 1);
  // The first image's attributes, opening it at once; NULL when they cannot be had.
  CDicomInfo* FirstImageInfo();
  void RebuildFromSeries(const std::vector<CStoreSeries*>& kept, bool resetMerge);
  void RebuildSeriesFromImages();
  // The shared part of both item callbacks: image, series and queueing (share: a CVqNetShare).
  int AddRemoteFile(stOpenXmlParam& param, stFileItem& item, const CString& remotePath, const CString& localPath,
                    bool download, bool share);
  // A new series with the values of a file item, appended without events.
  CStoreSeries* AddSeriesOfItem(const stFileItem& item);
  // Reads a fetched description into the study, its files cached in `cache`.
  int ReadRemoteXML(const CString& file, const CString& baseDir, const CString& cache, ADD_FILE_FUN add,
                    CVqNetManager* pool, CVqNetServer* session, int force);
  // An entry that names no file the cache can hold: left out, and not waited for. 1.
  int SkipUnsafe();
  // The list sources' common steps: every file to its item callback, cached in `cache`.
  int OpenRemoteArray(CStringArray& files, const CString& folder, const CString& cache, CVqNetManager* pool,
                      CVqNetServer* session, int force, bool share);

  VFileInfo* m_pVFileInfo = nullptr;
  stStudyParam m_param;
  VMarkInfo* m_pVMarkInfo = nullptr;
  CStoreStudy* m_pStudyLink = nullptr;
  CStoreStudy* m_pStudyDerived = nullptr;
  std::vector<CStoreImage*> m_vImage;
  std::vector<CStoreSeries*> m_vSeries;
  CPtrArray m_arrRefStudys;
  CPtrArray m_arrFusionSeries;
  int m_bIsSorted = 0;
  std::atomic<int> m_bIsFinishDownload{1};
  std::atomic<int> m_nFileCountDown{0};
  int m_nForImageCompare = 0;
  CStoreImage* m_pImgEmpty;
  CString m_strImageLocalDir;
  CString m_strDisplayName;
  CString m_strDisplayTip;
  CString m_strStudyDetail;
  CString m_strModality;
  CStoreManager* m_pMyStoreManager = nullptr;
  void* m_pDicomInfoMaker = nullptr;
  CString m_strSeriesIdDevideFrom, m_strSeriesIdDevideTo;
  CString m_strFileSvrInfo;
  CString m_strStudyName;
  int m_bIsNewImageOrder = 0;
  CString m_strStudyUID, m_strPatID, m_strPatName, m_strPatSex;
  int m_nThinSliceCount = 0;
  int m_nThumbnailWidth = -1;
  // The HTTP sources' own session (deleted by Clear); share sessions belong to the manager.
  CVqNetServer* m_pVqNetServer = nullptr;
  bool m_bSortFailed = false;
  // Sources filling the lists right now (the all-downloaded step waits for them).
  int m_nFilling = 0;
  struct FillingScope {
    explicit FillingScope(int& count, int by = 1) : m_count(count), m_by(by) { m_count += by; }
    ~FillingScope() { m_count -= m_by; }
    int& m_count;
    int m_by;
  };
};
