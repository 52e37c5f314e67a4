// CStoreSeries: one series of a study, an ordered list of image records (not owned: the study owns
// them) with the series' values and shared display parameters.
//
// Image count and access follow the merged-series chain first; merged thick-slice series and
// reslice builders belong to the reconstruction features, which attach them later.
#pragma once

#include <base/CString.h>

#include <radix/CImageParam.h>

#include <vector>

class CStoreImage;

class CStoreSeries {
 public:
  CStoreSeries() = default;
  virtual ~CStoreSeries();
  CStoreSeries(const CStoreSeries&) = delete;
  CStoreSeries& operator=(const CStoreSeries&) = delete;

  // asCompare: the image's compare series becomes this one, else its series; atFront inserts first.
  int AddImage(CStoreImage* image, int asCompare, int atFront);
  int GetImageCount();
  CStoreImage* GetImageAt(int index);
  int FindImage(CStoreImage* image);
  // Removes count images from first (negative: to the end) without deleting them; how many.
  int DelImage(int first, int count);
  // Appends the other series' images from first on (each joins this series); how many.
  int Copy(CStoreSeries* from, int first);
  void RemoveAllImage();
  void DeleteAllImage();

  void SetStudyNo(CString s) { m_strStudyNo = s; }
  CString GetStudyNo() const { return m_strStudyNo; }
  void SetSeriesNumber(int n) { m_nSeriesNumber = n; }
  int GetSeriesNumber() const { return m_nSeriesNumber; }
  void SetSerID(int n) { m_nSerID = n; }
  int GetSerID() const { return m_nSerID; }
  void SetSeriesIUID(CString s) { m_strSeriesIUID = s; }
  CString GetSeriesIUID() const { return m_strSeriesIUID; }
  CImageParam* GetImageParam() { return &m_imageParam; }
  void SetOwnerStudy(void* study) { m_pOwnerStudy = study; }
  void* GetOwnerStudy() const { return m_pOwnerStudy; }
  void SetMyStoreStudy(void* study) { m_pMyStoreStudy = study; }
  void* GetMyStoreStudy() const { return m_pMyStoreStudy; }
  void SetAxisName(CString s) { m_strAxisName = s; }
  CString GetAxisName() const { return m_strAxisName; }
  // Detaches and deletes the merged series (the reconstruction features attach one).
  void ResetMergeSliceSeries();
  CStoreSeries* GetMergeSourceSeries() const { return m_pMergeSource; }
  int GetMergeSliceNumber() const { return m_nMergeSliceNumber; }
  void SetPatDir(int d) { m_nPatDir = d; }
  int GetPatDir() const { return m_nPatDir; }
  void SetSerNum(CString s) { m_strSerNum = s; }
  CString GetSerNum() const { return m_strSerNum; }
  void SetModality(CString s) { m_strModality = s; }
  CString GetModality() const { return m_strModality; }
  void SetPixelSpacing(CString s) { m_strPixelSpacing = s; }
  CString GetPixelSpacing() const { return m_strPixelSpacing; }
  void SetBodyPart(CString s) { m_strBodyPart = s; }
  CString GetBodyPart() const { return m_strBodyPart; }
  void SetSerDesc(CString s) { m_strSerDesc = s; }
  CString GetSerDesc() const { return m_strSerDesc; }
  void SetNumberOfFrames(CString s) { m_strNumberOfFrames = s; }
  CString GetNumberOfFrames() const { return m_strNumberOfFrames; }
  void SetVelmarParam(CString s) { m_strVelmarParam = s; }
  CString GetVelmarParam() const { return m_strVelmarParam; }

 protected:
  CStoreSeries* Shown();

  std::vector<CStoreImage*> m_vImage;
  CString m_strStudyNo;
  int m_nSeriesNumber = -1;
  int m_nSerID = -1;
  CString m_strSeriesIUID;
  CImageParam m_imageParam;
  void* m_pOwnerStudy = nullptr;
  void* m_pMyStoreStudy = nullptr;
  CString m_strAxisName;
  CStoreSeries* m_pMergeSeries = nullptr;
  CStoreSeries* m_pMergeSource = nullptr;
  int m_nMergeSliceNumber = 0;
  int m_nPatDir = 0;
  CString m_strSerNum, m_strModality, m_strPixelSpacing, m_strBodyPart, m_strSerDesc, m_strNumberOfFrames;
  CString m_strVelmarParam;
};
