// Disc burning: the auto-starting program's trailer (written by the burn, read by the stand-alone
// viewer at start), the names and lists of a burn, the disc laid out in the burn folder and
// written as an ISO 9660 image, and the outside burning program started with an argument vector.
#pragma once

#include <base/CString.h>

#include <cstdint>
#include <string>
#include <vector>

// The 1308 bytes at the end of AutoRun.exe: 1024 zero bytes, the title (255 bytes), the
// signature (25 bytes), the study list's length (u32 little-endian at 1304).
struct AutoRunTrailer {
  static const size_t kSize = 1308;
  static const size_t kTitleOffset = 1024;
  static const size_t kTitleSize = 255;
  static const size_t kSignatureOffset = 1279;
  static const size_t kSignatureSize = 25;
  static const size_t kListLengthOffset = 1304;

  // The trailer for a study list of listLength bytes.
  static std::string Build(uint32_t listLength);
  // AutoRun.exe: the viewer program's bytes, the list without a terminating zero, the trailer.
  static std::string BuildProgram(const std::string& viewerBytes, const std::string& studyList);
  // Reads the study list from the end of a program file's bytes; false when there is no
  // trailer (shorter than 1309 bytes, another signature) or the list does not fit before it.
  static bool ReadStudyList(const std::string& fileBytes, std::string& studyList);
};

// One entry of the study list: a study folder and the number of files it must hold.
struct DiscStudyEntry {
  CString strFolder;
  int nFileCount = 0;
};

// "<key>,<count>" entries joined by ";".
CString FormatStudyList(const std::vector<DiscStudyEntry>& entries);
// Split at ";" and each entry at its last ","; entries without "," are left out.
std::vector<DiscStudyEntry> ParseStudyList(const CString& strList);
// The folders below discRoot that the viewer opens: those holding exactly their count of files.
std::vector<CString> DiscFoldersToOpen(const CString& strDiscRoot, const std::vector<DiscStudyEntry>& entries);

// The study key: the leading decimal number of the detail's first part as "%X" (0 without a
// digit in front); for an empty first part the tick count in the same form.
CString BurnStudyKey(const CString& strFirstPart, unsigned long ulTick);
// "0001_0000_.dcm": series position from 1, image position from 0.
CString DiscDicomName(int nSeries, int nImage);
// "9999_0000_.jpg": report page index from 0.
CString DiscReportPageName(int nPage);

// What a burn takes of one study: its detail's first part, its images' local files per series
// and the report pages already saved as JPEG files.
struct BurnStudy {
  CString strDetailFirstPart;
  std::vector<std::vector<CString>> series;
  std::vector<CString> reportPages;
};

// Lays a burn out in the burn folder: one folder per study, AutoRun.exe from the kit's viewer,
// and the items "<source folder>|<path on the disc>" in the order the burner gets them.
class CDiscLayout {
 public:
  // strKitFolder holds Optic.exe and the other viewer files; strModuleDir is where the tool
  // boxes are looked for; strBurnFolder is emptied and rebuilt.
  CDiscLayout(CString strKitFolder, CString strModuleDir, CString strBurnFolder);

  // Builds the folder; false with the message (the burn's own texts) at the first failure.
  bool Build(const std::vector<BurnStudy>& studies, unsigned long ulTick);

  const std::vector<CString>& DicomItems() const { return m_dicomItems; }
  // Kit files, report pages and AutoRun.exe (empty when AutoRun.exe could not be written).
  const std::vector<CString>& FileItems() const { return m_fileItems; }
  const std::vector<CString>& FolderItems() const { return m_folderItems; }
  const CString& StudyList() const { return m_strStudyList; }
  const CString& LastError() const { return m_strError; }

  // Every item in the order it goes to the burner: DICOM files, files, folders.
  std::vector<CString> AllItems() const;

 private:
  CString m_strKitFolder;
  CString m_strModuleDir;
  CString m_strBurnFolder;
  std::vector<CString> m_dicomItems;
  std::vector<CString> m_fileItems;
  std::vector<CString> m_folderItems;
  CString m_strStudyList;
  CString m_strError;
};

// The on-disc path of an item ("dir|a\b" gives "a/b") and its source on this machine.
CString DiscItemSource(const CString& strItem);
CString DiscItemTarget(const CString& strItem);

// Writes the items as an ISO 9660 image (with Joliet names) through xorriso; the program and
// each path travel as separate arguments. False with the program's exit code in *pExitCode.
bool WriteDiscImage(const std::vector<CString>& items, const CString& strImagePath, int* pExitCode = nullptr);

// Starts the outside burning program from its configured path with the image as its argument,
// never through a shell; waits for it when bWait. False when it cannot be started (or, waited
// for, when it ends with a non-zero code).
bool StartBurner(const CString& strProgram, const std::vector<CString>& arguments, bool bWait);
