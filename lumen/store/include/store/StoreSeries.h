// CStoreSeries: one series of a study, an ordered list of image records (not owned: the study owns
// them) with the series' values and shared display parameters.
//
// Image count and access follow the merged-series chain first. A series of a reconstruction may
// hold a reslice builder (CVqBuildImage): its images are placeholders that the builder fills with
// pixels when GetImageAt hands them out (the builder's code lives with the display features).
#pragma once

#include <base/CString.h>

#include <radix/CImageParam.h>

#include <vector>

class CStoreImage;

class CStoreSeries {
 public:
  // Cuts the images of a resampled stack along one axis into the placeholders of a series: build
  // axis "Y" gives image n from row n of every stack slice, "X" from column n, "I" a rotating
  // maximum-intensity projection at n angle steps. Owned by the series that holds it.
  class CVqBuildImage {
   public:
    CVqBuildImage() = default;
    virtual ~CVqBuildImage();
    CVqBuildImage(const CVqBuildImage&) = delete;
    CVqBuildImage& operator=(const CVqBuildImage&) = delete;

    // Fill the placeholder with image n; 1 on success (or when it already holds image n).
    int BuildAxisY(CStoreImage* placeholder, int n);
    int BuildAxisX(CStoreImage* placeholder, int n);
    int BuildAxisI(CStoreImage* placeholder, int n);
    // The operation named by the build axis.
    int Build(CStoreImage* placeholder, int n);
    // Allocates the work buffer for slice count x line bytes; 0 when it cannot.
    int AllocateBuffer();

    CStoreSeries* m_pSourceSeries = nullptr;
    CStoreImage* m_pTemplateImage = nullptr;
    float m_fRow[3] = {0, 0, 0};
    float m_fColumn[3] = {0, 0, 0};
    float m_fNormal[3] = {0, 0, 0};
    float m_fStart[3] = {0, 0, 0};
    int m_nStepSign = 1;
    int m_nDirSign = 1;
    CString m_strSourceAxis;
    CString m_strBuildAxis;
    CString m_strOrientation;
    double m_dLocationBase = 0;
    float m_fSpacing = 0;
    int m_nBits = 0;
    unsigned char* m_pBuffer = nullptr;
    int m_nBufferSize = 0;
    int m_nLineBytes = 0;
    int m_nWidth = 0;
    int m_nSliceCount = 0;
    int m_nAngleStep = 15;
    int m_nAngleRange = 180;
    int m_nLastIndex = -1;
    int m_nLastStep = -1;

   private:
    // The steps before a row or column cut: its result when it ends there (the image already
    // built, nothing to build from), else -1 with the work buffer cleared.
    int StartCut(CStoreImage* placeholder, int n);
    // Builds P from the work buffer (columns x rows) and writes its geometry values.
    int MakeImage(CStoreImage* placeholder, int n, int columns, int rows, bool buildPixels);
  };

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
  // Deletes the merged series attached so far with its images, then attaches `merged` (may be
  // NULL) with its slice count; the merged series points back here and shares this study.
  void SetMergeSliceSeries(CStoreSeries* merged, int count);
  // Detaches and deletes the merged series.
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
  // Attaches a reslice builder (the series owns it; a previous one is not deleted).
  void SetVqBuildImage(CVqBuildImage* builder) { m_pBuildImage = builder; }
  CVqBuildImage* GetVqBuildImage() const { return m_pBuildImage; }

  // Column n of every slice of the stack into one block (column length x slice count samples,
  // bits / 8 bytes each; `size` gets its bytes). block NULL: a zero-filled block is allocated
  // with new[] for the caller. NULL when the series is NULL or holds another count of images.
  // BuildPixelZY writes slice i into row i (row count - 1 - i when direction >= 1);
  // BuildPixelZYRotate transposes: sample j of slice i goes to row j, column i (column
  // count - 1 - i when direction < 0).
  static unsigned char* BuildPixelZY(int n, CStoreSeries* series, int length, int slices, int bits, int& size,
                                     unsigned char* block, int direction);
  static unsigned char* BuildPixelZYRotate(int n, CStoreSeries* series, int length, int slices, int bits,
                                           int& size, unsigned char* block, int direction);
  static unsigned char* BuildPixelZYOld(int n, CStoreSeries* series, int length, int slices, int bits,
                                        int& size, unsigned char* block, int direction);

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
  CVqBuildImage* m_pBuildImage = nullptr;
};
