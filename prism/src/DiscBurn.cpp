/*
 * Prepares the content of a study disc, writes it as an image with xorriso, and finds the studies
 * again on a finished disc. CDiscLayout::Build copies the studies into the burn folder and
 * collects items of the form "folder|relative path", which WriteDiscImage maps into the image. The
 * list of study folders and file counts travels inside AutoRun.exe, between the viewer's bytes and
 * a trailer of fixed size. On the reading side ReadStudyList, ParseStudyList and DiscFoldersToOpen
 * undo these steps in that order.
 */
#include <prism/DiscBurn.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Process.h>
#include <base/Sync.h>
#include <shell/ShellUtil.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>

namespace {

const char kTitle[] = "光盘刻录";
// The mark by which ReadStudyList recognises a trailer; the title is written too but not checked.
const char kSignature[] = "Marlo Setup";
const char* const kKitFiles[] = {"VqToolBoxs.xml", "VqViewSetting.xml", "VqDicomInfoMaker.xml", "VqFastKey.xml",
                                 "AUTORUN.INF",    "Radix.dll",         "Lumen.dll"};

bool ReadWhole(const CString& strPath, std::string& bytes) {
  std::ifstream in(base::MapPath(strPath), std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

bool WriteWhole(const CString& strPath, const std::string& bytes) {
  std::ofstream out(base::MapPath(strPath), std::ios::binary | std::ios::trunc);
  // Writing to a stream that failed to open fails as well, so the one test of the state below
  // covers both cases.
  out.write(bytes.data(), (std::streamsize)bytes.size());
  return out.good();
}

bool IsFolder(const CString& strPath) {
  struct stat st {};
  return stat(base::MapPath(strPath).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Plain files directly in a folder; -1 when it cannot be listed.
int CountFiles(const CString& strFolder) {
  const std::string folder = base::MapPath(strFolder);
  DIR* dir = opendir(folder.c_str());
  if (!dir) return -1;
  int count = 0;
  while (dirent* entry = readdir(dir)) {
    struct stat st {};
    // Subfolders, "." and ".." drop out here because they are not regular files.
    if (stat((folder + "/" + entry->d_name).c_str(), &st) == 0 && S_ISREG(st.st_mode)) ++count;
  }
  closedir(dir);
  return count;
}

// Reads the lowest byte first, matching AutoRunTrailer::Build. The casts through unsigned char
// keep bytes from 0x80 up from being sign-extended, and the caller must ensure that four bytes
// exist from the given position.
uint32_t ReadU32(const std::string& bytes, size_t at) {
  return (uint32_t)(unsigned char)bytes[at] | (uint32_t)(unsigned char)bytes[at + 1] << 8 |
         (uint32_t)(unsigned char)bytes[at + 2] << 16 | (uint32_t)(unsigned char)bytes[at + 3] << 24;
}

// Runs a program with an argument vector; its exit code, or -1 when it could not start.
int RunAndWait(const std::vector<std::string>& argv) {
  DWORD pid = 0;
  HANDLE process = base::StartProcess(argv, nullptr, &pid);
  if (!process) return -1;
  WaitForSingleObject(process, INFINITE);
  DWORD code = 1;
  GetExitCodeProcess(process, &code);
  CloseHandle(process);
  return (int)code;
}

}  // namespace

std::string AutoRunTrailer::Build(uint32_t listLength) {
  std::string trailer(kSize, '\0');
  memcpy(&trailer[kTitleOffset], kTitle, strlen(kTitle));
  memcpy(&trailer[kSignatureOffset], kSignature, strlen(kSignature));
  // The lowest byte goes first: a length of 300 is stored as 2C 01 00 00.
  for (int i = 0; i < 4; ++i) trailer[kListLengthOffset + i] = (char)((listLength >> (8 * i)) & 0xFF);
  return trailer;
}

// The order is viewer, study list, trailer. The trailer must be last, since the reader locates it,
// and from it the list, by counting back from the end of the file.
std::string AutoRunTrailer::BuildProgram(const std::string& viewerBytes, const std::string& studyList) {
  std::string program;
  program.reserve(viewerBytes.size() + studyList.size() + kSize);
  program += viewerBytes;
  program += studyList;
  program += Build((uint32_t)studyList.size());
  return program;
}

bool AutoRunTrailer::ReadStudyList(const std::string& fileBytes, std::string& studyList) {
  if (fileBytes.size() < kSize + 1) return false;
  const size_t trailer = fileBytes.size() - kSize;
  std::string signature(fileBytes.data() + trailer + kSignatureOffset, kSignatureSize);
  // The signature field is padded with zeros, so it is cut at the first zero before it is
  // compared.
  signature.resize(strnlen(signature.c_str(), kSignatureSize));
  while (!signature.empty() && isspace((unsigned char)signature.back())) signature.pop_back();
  if (signature != kSignature) return false;
  // Held in 64 bits so that adding kSize below cannot wrap, even for the largest stored length.
  const uint64_t length = ReadU32(fileBytes, trailer + kListLengthOffset);
  // The list and trailer must leave at least one byte before them, which also keeps the start
  // position below from going negative.
  if (length + kSize >= fileBytes.size()) return false;
  // With 100 bytes before the trailer and a length of 20, the list starts at byte 80.
  studyList.assign(fileBytes.data() + trailer - length, (size_t)length);
  return true;
}

CString FormatStudyList(const std::vector<DiscStudyEntry>& entries) {
  CString list;
  for (const auto& entry : entries) {
    CString one;
    one.Format("%s,%d", (LPCTSTR)entry.strFolder, entry.nFileCount);
    if (!list.IsEmpty()) list += ";";
    list += one;
  }
  return list;
}

// Reads the form "3E9,12;3EA,4" that FormatStudyList writes. Entries without a comma, empty ones
// included, are skipped.
std::vector<DiscStudyEntry> ParseStudyList(const CString& strList) {
  std::vector<DiscStudyEntry> entries;
  int start = 0;
  while (start <= strList.GetLength()) {
    int end = strList.Find(';', start);
    if (end < 0) end = strList.GetLength();
    const CString entry = strList.Mid(start, end - start);
    start = end + 1;
    // The last comma separates, so a folder name may itself contain commas: "a,b,3" is folder
    // "a,b" with 3 files.
    const int comma = entry.ReverseFind(',');
    if (comma < 0) continue;
    entries.push_back({entry.Left(comma), atoi(entry.Mid(comma + 1))});
  }
  return entries;
}

std::vector<CString> DiscFoldersToOpen(const CString& strDiscRoot, const std::vector<DiscStudyEntry>& entries) {
  std::vector<CString> folders;
  for (const auto& entry : entries) {
    // A listed name never leads out of the disc.
    if (entry.strFolder.IsEmpty() || entry.strFolder.Find("..") >= 0 || entry.strFolder.FindOneOf("/\\:") >= 0) {
      continue;
    }
    const CString folder = strDiscRoot + "\\" + entry.strFolder;
    // The number of plain files must match exactly, so a folder with a file missing or added is
    // not opened.
    if (CountFiles(folder) == entry.nFileCount) folders.push_back(folder);
  }
  return folders;
}

// Makes the folder name of a study: the leading digits of the first part in hexadecimal, so
// "1001_x" becomes "3E9". A part that does not begin with a digit gives "0", and an empty one
// gives the tick instead.
CString BurnStudyKey(const CString& strFirstPart, unsigned long ulTick) {
  CString key;
  if (strFirstPart.IsEmpty()) {
    key.Format("%lX", ulTick);
    return key;
  }
  unsigned long long number = 0;
  for (int i = 0; i < strFirstPart.GetLength() && isdigit((unsigned char)strFirstPart[i]); ++i) {
    number = number * 10 + (unsigned)(strFirstPart[i] - '0');
    // Limiting the number at each digit also keeps the 64-bit value from overflowing on a long run
    // of digits.
    if (number > 0xFFFFFFFFull) number = 0xFFFFFFFFull;  // the number the key was always read into
  }
  key.Format("%llX", number);
  return key;
}

// Build counts series from 1 and images from 0, so the first image is "0001_0000_.dcm".
CString DiscDicomName(int nSeries, int nImage) {
  CString name;
  name.Format("%#.4d_%#.4d_.dcm", nSeries, nImage);
  return name;
}

CString DiscReportPageName(int nPage) {
  CString name;
  // The fixed 9999 stands where images have their series number, which keeps report pages apart
  // from images of lower series.
  name.Format("%#.4d_%#.4d_.jpg", 9999, nPage);
  return name;
}

// The bar marks where the disc path begins: "C:\Burn|3E9\a.dcm" is read from "C:\Burn\3E9\a.dcm"
// and lands at "3E9/a.dcm". Without a bar the whole item is the source, and DiscItemTarget keeps
// just its file name.
CString DiscItemSource(const CString& strItem) {
  const int bar = strItem.Find('|');
  return bar < 0 ? strItem : strItem.Left(bar) + "\\" + strItem.Mid(bar + 1);
}

CString DiscItemTarget(const CString& strItem) {
  const int bar = strItem.Find('|');
  CString target = bar < 0 ? strItem.Mid(strItem.ReverseFind('\\') + 1) : strItem.Mid(bar + 1);
  target.Replace("\\", "/");
  return target;
}

CDiscLayout::CDiscLayout(CString strKitFolder, CString strModuleDir, CString strBurnFolder)
    : m_strKitFolder(std::move(strKitFolder)),
      m_strModuleDir(std::move(strModuleDir)),
      m_strBurnFolder(std::move(strBurnFolder)) {}

// Returns false with m_strError set when the viewer is missing, a folder cannot be created or an
// image cannot be copied. The item lists may then be partly filled and should not be burnt.
bool CDiscLayout::Build(const std::vector<BurnStudy>& studies, unsigned long ulTick) {
  m_dicomItems.clear();
  m_fileItems.clear();
  m_folderItems.clear();
  m_strStudyList.Empty();
  const CString viewer = m_strKitFolder + "\\Optic.exe";
  if (!FileExists(viewer)) {
    m_strError = "刻录插件不存在，无法刻录！";
    return false;
  }
  // The kit files are listed without checking that they exist; WriteDiscImage passes over those it
  // cannot find.
  for (const char* name : kKitFiles) m_fileItems.push_back(m_strKitFolder + "|" + name);
  const CString opticToolBoxes = m_strModuleDir + "\\Optic\\ToolBoxs";
  m_folderItems.push_back(IsFolder(opticToolBoxes) ? m_strModuleDir + "\\Optic|ToolBoxs"
                                                   : m_strModuleDir + "|ToolBoxs");
  // The burn folder is deleted with everything in it, so it must not be shared with other data.
  // This comes after the viewer check, so a missing kit leaves the folder untouched.
  if (IsFolder(m_strBurnFolder)) DeleteDirectory(m_strBurnFolder);

  std::vector<DiscStudyEntry> entries;
  for (const BurnStudy& study : studies) {
    const CString key = BurnStudyKey(study.strDetailFirstPart, ulTick);
    const CString folder = m_strBurnFolder + "\\" + key;
    if (!CreateDirectoryPath(folder)) {
      m_strError = "创建光盘刻录临时文件夹失败！";
      return false;
    }
    int files = 0;
    // The report pages, saved from the host's multi-page TIF, come first.
    for (size_t page = 0; page < study.reportPages.size(); ++page) {
      const CString name = DiscReportPageName((int)page);
      // A report page that cannot be copied is skipped and not counted, whereas a failed image
      // copy below ends the build.
      if (!CopyFile(study.reportPages[page], folder + "\\" + name, FALSE)) continue;
      m_fileItems.push_back(m_strBurnFolder + "|" + key + "\\" + name);
      ++files;
    }
    for (size_t s = 0; s < study.series.size(); ++s) {
      for (size_t i = 0; i < study.series[s].size(); ++i) {
        const CString name = DiscDicomName((int)s + 1, (int)i);
        if (!CopyFile(study.series[s][i], folder + "\\" + name, FALSE)) {
          m_strError = "添加刻录内容失败，刻录失败!";
          return false;
        }
        m_dicomItems.push_back(m_strBurnFolder + "|" + key + "\\" + name);
        ++files;
      }
    }
    // Studies whose keys meet share a folder: one entry holds all their files.
    bool merged = false;
    for (auto& entry : entries) {
      if (entry.strFolder == key) {
        entry.nFileCount += files;
        merged = true;
      }
    }
    if (!merged) entries.push_back({key, files});
  }
  // The list can be formed only now that every study's count is final, and it must exist before
  // AutoRun.exe is composed, because it is embedded there.
  m_strStudyList = FormatStudyList(entries);

  std::string viewerBytes;
  const CString autoRun = m_strBurnFolder + "\\AutoRun.exe";
  if (ReadWhole(viewer, viewerBytes) &&
      WriteWhole(autoRun, AutoRunTrailer::BuildProgram(viewerBytes, std::string(m_strStudyList)))) {
    m_fileItems.push_back(m_strBurnFolder + "|AutoRun.exe");
  } else {
    // The disc then carries the DICOM files alone.
    m_fileItems.clear();
    m_folderItems.clear();
  }
  return true;
}

std::vector<CString> CDiscLayout::AllItems() const {
  std::vector<CString> items = m_dicomItems;
  items.insert(items.end(), m_fileItems.begin(), m_fileItems.end());
  items.insert(items.end(), m_folderItems.begin(), m_folderItems.end());
  return items;
}

bool WriteDiscImage(const std::vector<CString>& items, const CString& strImagePath, int* pExitCode) {
  const std::string image = base::MapPath(strImagePath);
  // An image left from an earlier run is removed first, so that xorriso starts on an empty one
  // instead of finding old content.
  unlink(image.c_str());
  std::vector<std::string> argv = {"xorriso", "-report_about", "FAILURE", "-outdev", image, "-joliet", "on"};
  for (const CString& item : items) {
    const std::string source = base::MapPath(DiscItemSource(item));
    struct stat st {};
    if (stat(source.c_str(), &st) != 0) continue;  // a kit without that file
    argv.push_back("-map");
    argv.push_back(source);
    argv.push_back("/" + std::string(DiscItemTarget(item)));
  }
  // The mappings are only pending changes until this command writes them, so it has to come last.
  argv.push_back("-commit");
  const int code = RunAndWait(argv);
  if (pExitCode) *pExitCode = code;
  return code == 0;
}

// With bWait the result tells whether the program ended with exit code 0; without it, only that
// the program was started.
bool StartBurner(const CString& strProgram, const std::vector<CString>& arguments, bool bWait) {
  if (strProgram.IsEmpty()) return false;
  std::vector<std::string> argv = {std::string(strProgram)};
  for (const CString& a : arguments) argv.push_back(std::string(a));
  if (bWait) return RunAndWait(argv) == 0;
  DWORD pid = 0;
  HANDLE process = base::StartProcess(argv, nullptr, &pid);
  if (!process) return false;
  // Closing the handle does not end the program; it just gives up the right to wait for it.
  CloseHandle(process);
  return true;
}
