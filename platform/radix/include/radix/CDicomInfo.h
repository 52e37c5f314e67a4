// CDicomInfo: the attributes of one DICOM image. The public members are filled when the image is
// opened; the lookups by tag need the data set (LoadDcmDataset), which the image keeps loaded
// after opening until it is cleared.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/List.h>
#include <base/WinTypes.h>

#include <memory>
#include <vector>

class DcmFileFormat;
class DcmItem;

// One item of a sequence lookup: the texts of the asked attributes of the item.
struct CDicomSequenceItem {
  CStringArray values;
};

class CDicomInfo {
 public:
  CDicomInfo();
  ~CDicomInfo();
  CDicomInfo(const CDicomInfo&) = delete;
  CDicomInfo& operator=(const CDicomInfo&) = delete;

  // The value text of an attribute named "gggg,eeee" (hexadecimal): values joined by "\", ""
  // when absent or when no data set is loaded. The top level is searched first, then the items
  // of every sequence in order (PET dose attributes sit in a sequence). Binary values longer
  // than 64 bytes (pixel data) give "".
  CString GetDicomValue(CString strTag);
  CString GetDicomValue(int nGroup, int nElement, int nReserved = 0);

  // Whether the loaded data set holds Pixel Data with a value (also when the image could not be
  // decoded); FALSE without a data set.
  BOOL HasPixelData() const;

  // Reads the whole data set of the file again (nMode reserved, 0); non-zero when loaded.
  BOOL LoadDcmDataset(int nMode = 0);
  // Frees the data set; the public members stay.
  void ClearDcmDataset();
  BOOL IsDatasetLoaded() const { return m_pFile != nullptr; }

  // One text per attribute (sequence items and their attributes indented), as "(gggg,eeee) VR
  // value  # length, multiplicity, name". Empty without a data set.
  void Dump(CStringList& list);

  // Items of a sequence (gggg,eeee), each with the texts of `elements` ("" for absent ones).
  // Searched as GetDicomValue searches. The number of items; 0 when absent.
  int GetSequenceItems(CString strSequenceTag, const std::vector<CString>& elements,
                       std::vector<CDicomSequenceItem>& items);

  // Makes a de-identified copy of a DICOM file: the basic application-level confidentiality
  // profile (its table of attributes with their actions; UIDs replaced by new ones, the same old
  // UID giving the same new UID within the process; private attributes removed; Patient Identity
  // Removed YES and the method recorded; the file meta information rewritten). 1 on success, 0
  // when the source is not DICOM or the target cannot be written (no part of it is left then).
  static int RemovePrivacy(CString strSource, CString strTarget);
  // Forgets the UID replacements, so a new set of files gets new UIDs.
  static void ResetPrivacyUids();

  // A copy of the image's file at strTarget (never over the file itself): with bDeidentify the
  // confidentiality profile of RemovePrivacy is applied first; then Patient Name, Patient ID and
  // Accession Number get the texts given (GBK, as files without a character set are read; an
  // empty text leaves the attribute empty). 1 on success, 0 otherwise.
  int ModifyPatLocalIdInFile(CString strPatientName, CString strPatientID, CString strTarget,
                             CString strAccessionNumber, BOOL bDeidentify);

  // Series Number, Instance Number and Modality as the file gives them ("" when absent).
  CString GetSeriesNo() const { return m_strSeriesNumber; }
  CString GetImgNo() const { return m_strInstanceNumber; }
  CString GetModality() const { return m_strModality; }

  CString GetHospital() const { return m_strInstitutionName; }
  CString GetFilePath() const { return m_strFilePath; }

  // ---- filled on opening ----
  BOOL m_bHeaderValues = FALSE;  // the members below were read from a file
  CString m_strPatientName;
  CString m_strPatientID;
  CString m_strPatientSex;
  CString m_strPatientBirthDate;
  CString m_strStudyID;  // the study number
  CString m_strStudyDate;
  CString m_strStudyTime;
  CString m_strModality;
  CString m_strStudyInstanceUID;
  CString m_strSeriesInstanceUID;
  CString m_strSOPInstanceUID;
  CString m_strSOPClassUID;
  CString m_strSeriesNumber;
  CString m_strInstanceNumber;
  int m_nSeriesNumber = 0;
  int m_nImageNumber = 0;
  CString m_strInstitutionName;
  CString m_strModelName;
  CString m_strManufacturer;  // the fourth key text of the corner-text makers
  CString m_strViewPosition;  // mammography view position (0018,5101)
  CString m_strImageLaterality;
  CString m_strImagePositionPatient;     // "x\y\z"
  CString m_strImageOrientationPatient;  // six values
  double m_dSlicePosition = 0;           // along the image normal
  double m_dSliceLocation = 0;           // (0020,1041)
  double m_dSliceThickness = 0;
  double m_dPixelSpacing[2] = {0, 0};  // row spacing, column spacing (mm)
  // The same at the detector (0018,1164), which projection images may give instead.
  double m_dImagerPixelSpacing[2] = {0, 0};
  int m_nBitsAllocated = 0;
  int m_nBitsStored = 0;
  int m_nRows = 0;
  int m_nColumns = 0;
  int m_nSamplesPerPixel = 1;
  CString m_strPhotometric;
  CString m_strTransferSyntax;
  int m_nNumberOfFrames = 1;
  int m_nTemporalCount = 1;  // (0020,0105), 1 when missing

  double m_dRescaleIntercept = 0;
  double m_dRescaleSlope = 1;
  CString m_strRescaleType;
  // The window stored in the file (first one), as integers; written by callers that rescale.
  int m_nWindowCenter = 0;
  int m_nWindowWidth = 0;
  // Window presets of the file (0028,1050/1051) with their explanations.
  std::vector<double> m_arrWindowCenter;
  std::vector<double> m_arrWindowWidth;
  CStringArray m_arrWindowName;

  // VOI lookup tables of the file; the current one (1..count) is used instead of the window, 0
  // uses the window. The name is the current table's explanation.
  int m_nLUTCount = 0;
  int m_nCurrentLUT = 0;
  CString m_strLUTName;

  // ---- the library's ----
  DcmFileFormat* GetFileFormat() { return m_pFile.get(); }
  // Opens the file as the data set (values beyond 4 KiB stay in the file); the members are
  // filled. False with the reason.
  bool Open(const CString& path, CString& error);
  // Takes a data set made elsewhere (LoadImageA).
  void Adopt(std::unique_ptr<DcmFileFormat> file, const CString& path);
  void ReadMembers();

 private:
  std::unique_ptr<DcmFileFormat> m_pFile;
  CString m_strFilePath;
};
