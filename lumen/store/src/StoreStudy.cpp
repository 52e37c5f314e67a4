// CStoreStudy: the record, its lists, the download bookkeeping, the local sources and the
// display texts. Description files: StoreStudyXml.cpp; order and division: StoreStudyOrder.cpp;
// details, file information and marks: StoreStudyInfo.cpp.
//
// [SECTION] statics
// [SECTION] record and lists
// [SECTION] series removal with rebuild
// [SECTION] download bookkeeping
// [SECTION] local sources
// [SECTION] display texts
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetManager.h>

#include <base/Clock.h>
#include <base/Error.h>
#include <base/FileFind.h>
#include <base/FileSystem.h>
#include <base/Library.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>

CString CStoreStudy::m_strLimitModality;
CString CStoreStudy::m_strImageTempDir;

namespace {

// Folder walks stop this deep: a link back up must not walk for ever.
constexpr int kMaxFolderDepth = 32;

// Adds the files below the folder to out and returns how many were added. Folders are not listed
// themselves and are entered only when recursive is set.
int ListFolder(CStringArray& out, CString folder, int recursive, int withSize, int depth) {
  folder.TrimRight('\\');
  CString pattern;
  pattern.Format("%s\\*.*", folder.GetString());
  std::string prefix;
  std::vector<base::FoundFile> found = base::FindMatches(pattern, prefix);
  int count = 0;
  for (const base::FoundFile& entry : found) {
    if (entry.name == "." || entry.name == "..") continue;
    CString path;
    path.Format("%s\\%s", folder.GetString(), entry.name.c_str());
    if (entry.attributes & FILE_ATTRIBUTE_DIRECTORY) {
      if (recursive && depth < kMaxFolderDepth)
        count += ListFolder(out, path, recursive, withSize, depth + 1);
      continue;
    }
    // The size follows a comma, as in "C:\a\1.dcm,5120". Code that reads the extension has to cut
    // it off, as CStoreManager::IsImageFile does.
    if (withSize) path.AppendFormat(",%d", int(entry.size));
    out.Add(path);
    ++count;
  }
  return count;
}

// Gives "C:\a" for "C:/a/b.dcm", and an empty string when there is no separator or only a leading
// one.
CString FolderOf(CString path) {
  path.Replace('/', '\\');
  int last = path.ReverseFind('\\');
  return last > 0 ? path.Left(last) : CString();
}

}  // namespace

// ============================================================================================
// [SECTION] statics
// ============================================================================================

int CStoreStudy::CreateDirs(CString path) {
  path.Replace('/', '\\');
  if (path.IsEmpty()) return 0;
  // Each separator creates the part before it, so the closing one is needed for the last folder.
  // "C:\a\b" creates "C:\a" and then "C:\a\b".
  if (path.Right(1) != "\\") path += "\\";
  for (int i = 1; i < path.GetLength(); ++i) {
    if (path.GetAt(i) != '\\') continue;
    CString part = path.Left(i);
    // A drive such as "C:" is not a folder that can be created.
    if (part.Right(1) == ":") continue;
    if (!CreateDirectory(part, nullptr)) {
      DWORD error = GetLastError();
      // A folder that already exists is fine. A refusal is passed over too, because a parent may
      // exist where this user cannot create folders, and the deeper ones can still succeed.
      if (error != ERROR_ALREADY_EXISTS && error != ERROR_ACCESS_DENIED) return 0;
    }
  }
  return 1;
}

int CStoreStudy::GetFilePathInDirectory(CStringArray& out, CString folder, int recursive, int withSize) {
  return ListFolder(out, folder, recursive, withSize, 0);
}

// A negative size accepts a file of any length; otherwise the length must match exactly. Folders
// do not count as files.
int CStoreStudy::IsExistFile(CString path, int size) {
  if (path.IsEmpty()) return 0;
  struct stat st;
  if (stat(base::MapPath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
  return size < 0 || st.st_size == size ? 1 : 0;
}

CString CStoreStudy::ParseFileName(CString path) {
  if (path.IsEmpty()) return "";
  path.Replace('/', '\\');
  int last = path.ReverseFind('\\');
  return last >= 0 ? path.Mid(last + 1) : path;
}

// ============================================================================================
// [SECTION] record and lists
// ============================================================================================

CStoreStudy::CStoreStudy() : m_pImgEmpty(new CStoreImage) {}

CStoreStudy::~CStoreStudy() {
  Clear();
  // The empty image goes after Clear, which still compares the listed images with it.
  delete m_pImgEmpty;
}

// Silent when the caller passes 0, as methods do that already send their own pair of events, or
// when the study has no manager.
void CStoreStudy::Notify(int event, int notify) {
  if (notify && m_pMyStoreManager) m_pMyStoreManager->OnStoreChange(event, this);
}

void CStoreStudy::Clear() {
  // Leaves the study empty but usable for the next open. The study parameters and display texts
  // are not touched, so the left-out files still apply.
  m_nFileCountDown = 0;
  RemoveAllImage();
  m_strImageLocalDir.Empty();
  ClearFileInfo(m_pVFileInfo);
  m_pVFileInfo = nullptr;
  ClearMarkInfo(m_pVMarkInfo);
  m_pVMarkInfo = nullptr;
  delete m_pVqNetServer;
  m_pVqNetServer = nullptr;
}

void CStoreStudy::SetStudyParam(stStudyParam* param) {
  // The arrays are emptied because Append adds to what is there. A null param clears only these
  // two arrays, and the other settings keep their values.
  m_param.arrDelFile.RemoveAll();
  m_param.arrRootInfo.RemoveAll();
  if (param) {
    m_param.bOneSeries = param->bOneSeries;
    m_param.arrDelFile.Append(param->arrDelFile);
    m_param.arrRootInfo.Append(param->arrRootInfo);
    m_param.nFileCount = param->nFileCount;
    m_param.bSortImage = param->bSortImage;
    m_param.bViewThinSlice = param->bViewThinSlice;
    m_param.strDisplayName = param->strDisplayName;
    m_param.strDisplayTip = param->strDisplayTip;
  }
  m_strDisplayName = m_param.strDisplayName;
  m_strDisplayTip = m_param.strDisplayTip;
}

void CStoreStudy::AddSeries(CStoreSeries* series, int notify) {
  if (!series) return;
  Notify(30, notify);
  // The first series with a modality sets that of the study, unless the caller has set one
  // already. The study owns the series from here on.
  if (m_strModality.IsEmpty()) m_strModality = series->GetModality();
  series->SetMyStoreStudy(this);
  m_vSeries.push_back(series);
  Notify(31, notify);
}

void CStoreStudy::AddImage(CStoreImage* image, int asCompare, int atFront) {
  if (!image) return;
  int index = int(m_vImage.size());
  // A compare study only borrows the image: it records a separate index and leaves the image's
  // home study and index as they are.
  if (asCompare) {
    image->SetIndexInStudyCompare(index);
  } else {
    if (m_pMyStoreManager) image->SetNetManagerImage(m_pMyStoreManager->GetNetManagerImage());
    image->SetMyStoreStudy(this);
    image->SetIndexInStudy(index);
    // An image with status 0 still has to be fetched, so the study counts as unfinished again.
    // Sources whose files are already local set the finished flag themselves at the end.
    if (image->GetStatus() == 0) m_bIsFinishDownload = 0;
  }
  if (atFront)
    m_vImage.insert(m_vImage.begin(), image);
  else
    m_vImage.push_back(image);
}

int CStoreStudy::SetImage(CStoreImage* image, int index) {
  // Only a study of kind 2 has places that can be set by index.
  if (m_nForImageCompare != 2) return -1;
  int n = int(m_vImage.size());
  if (index >= 0 && index != n - 1) {
    if (!image) image = m_pImgEmpty;
    image->SetIndexInStudyCompare(index);
    // An earlier place is overwritten, and a gap is filled with the shared empty image. With 3
    // images and index 5, two empty ones take places 3 and 4 and the image goes to 5.
    if (index < n - 1) {
      m_vImage[size_t(index)] = image;
    } else {
      while (int(m_vImage.size()) < index) m_vImage.push_back(m_pImgEmpty);
      m_vImage.push_back(image);
    }
    return index;
  }
  for (size_t i = 0; i < m_vImage.size(); ++i)
    if (m_vImage[i] == image) return int(i);
  m_vImage.push_back(image);
  return int(m_vImage.size()) - 1;
}

CStoreSeries* CStoreStudy::GetSeriesAt(int index) const {
  return index >= 0 && index < int(m_vSeries.size()) ? m_vSeries[size_t(index)] : nullptr;
}

CStoreSeries* CStoreStudy::GetSeriesByNumber(int number) const {
  for (CStoreSeries* series : m_vSeries)
    if (series->GetSeriesNumber() == number) return series;
  return nullptr;
}

CStoreImage* CStoreStudy::GetImageAt(int index) const {
  return index >= 0 && index < int(m_vImage.size()) ? m_vImage[size_t(index)] : nullptr;
}

CStoreImage* CStoreStudy::GetImageAt(CString sopUid, int& index) const {
  // The search starts at the index passed in and sets it to the place found, so a caller continues
  // with index + 1. Without a match the index stays as it was.
  for (int i = std::max(0, index); i < int(m_vImage.size()); ++i)
    if (m_vImage[size_t(i)]->FindSopIUID(sopUid)) {
      index = i;
      return m_vImage[size_t(i)];
    }
  return nullptr;
}

int CStoreStudy::GetIndex(CStoreImage* image) const {
  // The stored index refers to the home study, so a compare or discussion study has no answer
  // here.
  if (!image || m_nForImageCompare != 0) return -1;
  return image->GetIndexInStudy();
}

CStoreImage* CStoreStudy::FindImageByLocalPath(CString path) const {
  for (CStoreImage* image : m_vImage)
    if (image->GetLocalFilePath().CompareNoCase(path) == 0) return image;
  return nullptr;
}

int CStoreStudy::GetSeriesStartIndex(void* series, int which) const {
  // Returns the place of a series in the study's image list; which picks the next start (above 0)
  // or the previous one (below 0). For series of 10, 20 and 5 images the second gives 10, 30 and
  // 0. A null series means the first, and an unknown one gives 0.
  if (m_vSeries.empty()) return 0;
  CStoreSeries* wanted = series ? static_cast<CStoreSeries*>(series) : m_vSeries[0];
  int start = 0, previous = 0;
  for (CStoreSeries* s : m_vSeries) {
    if (s == wanted) {
      if (which > 0) return start + s->GetImageCount();
      if (which < 0) return previous;
      return start;
    }
    previous = start;
    start += s->GetImageCount();
  }
  return 0;
}

void CStoreStudy::RemoveAllSeries() {
  // The fusion list holds the same pointers as the series list, so it is emptied before they are
  // freed. The images are not deleted here.
  m_arrFusionSeries.RemoveAll();
  for (CStoreSeries* series : m_vSeries) delete series;
  m_vSeries.clear();
}

void CStoreStudy::RemoveAllImage() {
  m_bIsFinishDownload = 1;
  m_bIsSorted = 0;
  // Only a study of kind 0 owns its images. For the other kinds the pointers are dropped and the
  // images live on in their own studies.
  if (m_nForImageCompare == 0) {
    for (CStoreImage* image : m_vImage) {
      if (image == m_pImgEmpty) continue;
      // An image is not freed while its status is 250. The calling thread polls each millisecond
      // until that changes, without a time limit, and then allows 100 ms more.
      if (image->GetStatus() == 250) {
        while (image->GetStatus() == 250) ::Sleep(1);
        ::Sleep(100);
      }
      delete image;
    }
  }
  m_vImage.clear();
  RemoveAllSeries();
}

void CStoreStudy::DeleteImage(CStoreImage* image) {
  if (m_nForImageCompare == 1 || !image || !image->GetMyStoreSeries() || !image->GetMyStoreStudy() ||
      !m_pMyStoreManager)
    return;
  Notify(30);
  // The image leaves its series first, so that DeleteSeries, when the series is now empty, does
  // not delete the image as well; it is freed once, below. The inner call sends no events, since
  // this method sends the pair.
  CStoreSeries* series = image->GetMyStoreSeries();
  int at = series->FindImage(image);
  if (at >= 0) series->DelImage(at, 1);
  if (series->GetImageCount() == 0) DeleteSeries(series, 0);
  m_vImage.erase(std::remove(m_vImage.begin(), m_vImage.end(), image), m_vImage.end());
  delete image;
  Notify(31);
}

void CStoreStudy::SetForImageCompare(int kind) {
  // The kind also decides ownership: 0 owns its images, while 1 and 2 borrow them. It must be set
  // before images are added.
  m_nForImageCompare = kind;
  if (kind == 1) m_strDisplayName = m_strDisplayTip = "图像对比";
  if (kind == 2) m_strDisplayName = m_strDisplayTip = "图像讨论";
}

int CStoreStudy::AddFusionSeries(CStoreSeries* series) {
  // Works as a toggle: a series that is already listed is taken out. The result is 1 either way.
  int at = FindFusionSeries(series);
  if (at >= 0)
    m_arrFusionSeries.RemoveAt(at);
  else
    m_arrFusionSeries.Add(series);
  return 1;
}

int CStoreStudy::FindFusionSeries(CStoreSeries* series) const {
  for (INT_PTR i = 0; i < m_arrFusionSeries.GetSize(); ++i)
    if (m_arrFusionSeries[i] == series) return int(i);
  return -1;
}

CStoreSeries* CStoreStudy::GetFusionSeries(int index) const {
  if (index < 0 || index >= m_arrFusionSeries.GetSize()) return nullptr;
  return static_cast<CStoreSeries*>(m_arrFusionSeries[index]);
}

// ============================================================================================
// [SECTION] series removal with rebuild
// ============================================================================================

void CStoreStudy::RebuildFromSeries(const std::vector<CStoreSeries*>& kept, bool resetMerge) {
  // Makes both lists again from the series, in the given order, without freeing anything. The
  // caller must pass a separate vector, because m_vSeries is emptied first. Dropping the merged
  // series before the loop makes the list hold the original images.
  m_vImage.clear();
  m_vSeries.clear();
  for (CStoreSeries* series : kept) {
    if (resetMerge) series->ResetMergeSliceSeries();
    for (int i = 0; i < series->GetImageCount(); ++i) m_vImage.push_back(series->GetImageAt(i));
    m_vSeries.push_back(series);
  }
}

void CStoreStudy::DeleteSeries(CStoreSeries* series, int notify) {
  // For studies that own their series outright. The compare study goes through RemoveSeries, which
  // leaves the images alive.
  if (m_nForImageCompare == 1 || !series) return;
  std::vector<CStoreSeries*> kept;
  bool found = false;
  for (CStoreSeries* s : m_vSeries) {
    if (s == series)
      found = true;
    else
      kept.push_back(s);
  }
  if (!found) return;
  Notify(30, notify);
  int at = FindFusionSeries(series);
  if (at >= 0) m_arrFusionSeries.RemoveAt(at);
  if (m_nForImageCompare == 0) {
    // The images leave the image list before they are deleted.
    for (int i = 0; i < series->GetImageCount(); ++i) {
      CStoreImage* image = series->GetImageAt(i);
      m_vImage.erase(std::remove(m_vImage.begin(), m_vImage.end(), image), m_vImage.end());
    }
    // The destructor of the series would only forget its images, so an owning study frees them
    // here.
    series->DeleteAllImage();
  }
  delete series;
  RebuildFromSeries(kept, false);
  Notify(31, notify);
}

void CStoreStudy::RemoveSeries(CStoreSeries* series, int notify, CStoreSeries* replacement) {
  // The counterpart of DeleteSeries for the compare study. A replacement takes the same place:
  // with A, B, C and X for B the order becomes A, X, C.
  if (m_nForImageCompare != 1 || !series) return;
  std::vector<CStoreSeries*> kept;
  bool found = false;
  for (CStoreSeries* s : m_vSeries) {
    if (s == series) {
      found = true;
      if (replacement) {
        replacement->SetMyStoreStudy(this);
        kept.push_back(replacement);
      }
    } else {
      kept.push_back(s);
    }
  }
  if (!found) return;
  Notify(30, notify);
  int at = FindFusionSeries(series);
  if (at >= 0) m_arrFusionSeries.RemoveAt(at);
  // The destructor clears the compare pointer in each borrowed image, unless a replacement has
  // already taken that image over.
  delete series;
  RebuildFromSeries(kept, true);
  Notify(31, notify);
}

void CStoreStudy::FindAndRemoveSeries(CStoreStudy* source, int notify) {
  if (m_nForImageCompare != 1) return;
  std::vector<CStoreSeries*> kept, removed;
  // Compare series are matched by the study they were taken from, so one call removes all that
  // came from source. It must run before that study frees its images.
  for (CStoreSeries* s : m_vSeries) (s->GetOwnerStudy() == source ? removed : kept).push_back(s);
  if (removed.empty()) return;
  Notify(30, notify);
  for (CStoreSeries* s : removed) {
    int at = FindFusionSeries(s);
    if (at >= 0) m_arrFusionSeries.RemoveAt(at);
    delete s;
  }
  RebuildFromSeries(kept, true);
  Notify(31, notify);
}

// ============================================================================================
// [SECTION] download bookkeeping
// ============================================================================================

int CStoreStudy::AddFileCountDown(int n) {
  int count = (m_nFileCountDown += n);
  // A negative nFileCount means that the number of images is the target. With -1 and 3 images, the
  // third file finishes the study. Passing 0 only reads the count and never finishes anything.
  int expected = m_param.nFileCount < 0 ? int(m_vImage.size()) : m_param.nFileCount;
  if (n != 0 && count >= expected) {
    m_bIsFinishDownload = 1;
    OnAllFileDownloaded();
  }
  return count;
}

int CStoreStudy::CheckAllFileDownloaded() {
  // The count is the quick answer. When it falls short the statuses decide, and 100 or more counts
  // as done. An empty study is complete.
  if (m_nFileCountDown >= int(m_vImage.size())) return 1;
  for (CStoreImage* image : m_vImage)
    if (image->GetStatus() < 100) return 0;
  return 1;
}

int CStoreStudy::GetIsFinishDownload() {
  if (!m_bIsFinishDownload && CheckAllFileDownloaded()) m_bIsFinishDownload = 1;
  return m_bIsFinishDownload;
}

void CStoreStudy::SetIsFinishDownload(int finished) {
  // The exchange reads and sets the flag in one step, so of several threads that report the end
  // only one runs the follow-up.
  int previous = m_bIsFinishDownload.exchange(finished);
  if (!previous && finished) OnAllFileDownloaded();
}

void CStoreStudy::OnAllFileDownloaded() {
  // A source that is still filling the lists holds its current series: no sort may pull them
  // apart under it (the source sorts when it is done).
  if (m_nFilling > 0 || m_strModality != "MG") return;
  // The sort rebuilds the lists the UI thread paints: a worker hands it over.
  if (CVqNetManager::IsWorkerThread() && m_pMyStoreManager)
    m_pMyStoreManager->PostStudySort(this);
  else
    SortImage(0);
}

void CStoreStudy::AllStopDownload() {
  for (CStoreImage* image : m_vImage) image->StopDownload();
}

// Without keep, every image is told to stop. With keep, at most one other downloading image is
// stopped and returned, so the caller can call again for the next.
CStoreImage* CStoreStudy::StopDownload(CStoreImage* keep) {
  if (!keep) {
    for (CStoreImage* image : m_vImage) image->StopDownload();
    return nullptr;
  }
  for (CStoreImage* image : m_vImage)
    if (image != keep && image->GetDownloading()) {
      image->StopDownload();
      return image;
    }
  return nullptr;
}

// Polls until no image is downloading and has no time limit, so StopDownload should come first.
// Stopping alone does not mean that a worker has let go of an image.
void CStoreStudy::WaitDownload() {
  for (;;) {
    bool any = false;
    for (CStoreImage* image : m_vImage)
      if (image->GetDownloading()) {
        any = true;
        break;
      }
    if (!any) return;
    ::Sleep(1);
  }
}

// ============================================================================================
// [SECTION] local sources
// ============================================================================================

int CStoreStudy::IsFileDelFlag(CString path) const {
  // Only the file name is compared, without regard to case, so a listed name is left out in
  // whichever folder it lies.
  CString name = ParseFileName(path);
  for (INT_PTR i = 0; i < m_param.arrDelFile.GetSize(); ++i)
    if (name.CompareNoCase(m_param.arrDelFile[i]) == 0) return 1;
  return 0;
}

// Gives 1 only when clinic.ini beside the loaded module has "emergency" under QueryEmergent in its
// query section. A missing module, file or entry gives 0.
int CStoreStudy::IsZelk() {
  HMODULE module = GetModuleHandle("Lumen.dll");
  if (!module) return 0;
  char path[MAX_PATH] = {0};
  if (!GetModuleFileName(module, path, MAX_PATH)) return 0;
  CString ini = FolderOf(path) + "\\clinic.ini";
  char value[64] = {0};
  GetPrivateProfileString("query", "QueryEmergent", "", value, sizeof value, ini);
  return CString(value).CompareNoCase("emergency") == 0 ? 1 : 0;
}

int CStoreStudy::OpenFileArray(CStringArray& files, int byName) {
  if (files.GetSize() == 0) return 0;
  m_param.nFileCount = int(files.GetSize());
  // Read once before the loop, since each call opens the ini file.
  int vendorRule = IsZelk();
  Clear();
  FillingScope filling(m_nFilling);
  CStoreSeries* series = nullptr;
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    CString path = files[i];
    if (IsFileDelFlag(path)) continue;
    CStoreImage* image = new CStoreImage;
    if (m_strImageLocalDir.IsEmpty()) m_strImageLocalDir = FolderOf(path);
    image->SetLocalFilePath(path);
    AddImage(image, 0, 0);
    if (byName) {
      CString unused;
      int seriesNumber = -1, imageNumber = -1, seriesId = -1;
      CStoreImage::GetImageNumberByFileName(path, unused, seriesNumber, imageNumber, seriesId, vendorRule);
      // A file is compared with the current series only, so files of one series must stand
      // together. Series numbers 1, 2, 1 in a row would make three series; the sort by name in the
      // manager puts them together first.
      bool differs = !series || series->GetStudyNo() != "" || series->GetSeriesNumber() != seriesNumber ||
                     series->GetSerID() != seriesId;
      // With bOneSeries all files go into the first series, which keeps the numbers read from the
      // first file.
      if (!series || (!m_param.bOneSeries && differs)) {
        series = new CStoreSeries;
        series->SetStudyNo("");
        series->SetSeriesNumber(seriesNumber);
        series->SetSerID(seriesId);
        AddSeries(series, 0);
      }
      image->SetImageNumber(imageNumber);
    } else {
      if (!series) {
        series = new CStoreSeries;
        series->SetStudyNo("");
        series->SetSeriesNumber(1);
        AddSeries(series, 0);
      }
      // The number is the place in the given list, so a left-out file leaves a gap: of three files
      // with the second left out, the others get 1 and 3.
      image->SetImageNumber(int(i) + 1);
    }
    series->AddImage(image, 0, 0);
    image->SetStatus(100);
  }
  // Needed because AddImage clears the finished flag for each image that arrives with status 0,
  // before its status is set to 100.
  SetIsFinishDownload(1);
  return 1;
}

CStoreImage* CStoreStudy::AddLastLocalFile(CString path, int notify, const char* serNum) {
  CStoreImage* image = new CStoreImage;
  Notify(30, notify);
  path.Replace('/', '\\');
  if (m_strImageLocalDir.IsEmpty()) m_strImageLocalDir = FolderOf(path);
  image->SetLocalFilePath(path);
  int oldCount = int(m_vImage.size());
  AddImage(image, 0, 0);
  CStoreSeries* series = m_vSeries.empty() ? nullptr : m_vSeries.back();
  // The file joins the last series unless a different, non-empty serNum is given. Earlier series
  // are not searched.
  if (!series || (serNum && *serNum && series->GetSerNum() != serNum)) {
    series = new CStoreSeries;
    series->SetStudyNo("");
    series->SetSeriesNumber(1);
    series->SetSerNum(serNum ? serNum : "");
    AddSeries(series, 0);
  }
  // Numbered by its place in the whole study: after 4 images the next gets 5, even in a new
  // series.
  image->SetImageNumber(oldCount + 1);
  series->AddImage(image, 0, 0);
  image->SetStatus(100);
  Notify(31, notify);
  return image;
}

int CStoreStudy::OpenLocalXML(CString path) {
  Clear();
  path.Replace('/', '\\');
  int last = path.ReverseFind('\\');
  // A path without a folder gives no base for the file names in the description, so it is refused.
  // The study has been emptied by then.
  if (last <= 0) return 0;
  CString folder = path.Left(last);
  FillingScope filling(m_nFilling);
  stOpenXmlParam param;
  param.strXmlFile = path;
  param.strBaseDir = folder;
  param.strLocalDir = folder;
  // The callback is static, so the study travels in the parameters and OpAddFileLocal takes it
  // from there.
  param.pStudy = this;
  param.pfnAddFile = &OpAddFileLocal;
  int result = OpenXML(param);
  if (result) {
    m_strImageLocalDir = folder;
    SetIsFinishDownload(1);
  }
  return result;
}

int CStoreStudy::OpAddFileLocal(stOpenXmlParam& param, stFileItem& item) {
  if (!param.pStudy) return 0;
  return param.pStudy->AddLocalFile(param, item);
}

int CStoreStudy::AddLocalFile(stOpenXmlParam& param, stFileItem& item) {
  CString name = item.strFileName;
  if (!name.IsEmpty() && !param.strBaseDir.IsEmpty()) {
    // The name is made relative by dropping its leading separators, so "/s1/1.dcm" lands under the
    // base folder as "s1\1.dcm".
    name.Replace('/', '\\');
    name.TrimLeft('\\');
    CString joined;
    joined.Format("%s\\%s", param.strBaseDir.GetString(), name.GetString());
    // A name that would leave the study's folder (as the file functions open it) is skipped like
    // a left-out file. The path checked is the image's own, its query part already cut off.
    joined = CStoreImage::LocalPathOf(joined);
    if (!base::PathInsideFolder(param.strBaseDir, joined)) return 1;
    name = joined;
  }
  // A left-out file returns 1 like an added one, so it does not count as a failure.
  if (IsFileDelFlag(name)) return 1;
  CStoreImage* image = new CStoreImage;
  image->SetLocalFilePath(name);
  AddImage(image, 0, 0);
  image->SetStatus(100);
  CStoreSeries* series = param.pCurSeries;
  // The series of the previous item is kept in param.pCurSeries and used again while study and
  // series number stay the same. Items of one series therefore have to follow each other.
  if (!series || series->GetStudyNo() != item.strStudyNo || series->GetSeriesNumber() != item.nSeriesNumber)
    series = AddSeriesOfItem(item);
  image->SetImageNumber(item.nImageNumber);
  series->AddImage(image, 0, 0);
  param.pCurSeries = series;
  return 1;
}

CStoreSeries* CStoreStudy::AddSeriesOfItem(const stFileItem& item) {
  CStoreSeries* series = new CStoreSeries;
  if (!item.strStudyNo.IsEmpty()) series->SetStudyNo(item.strStudyNo);
  series->SetSeriesNumber(item.nSeriesNumber);
  series->SetSerID(item.nSeriesId);
  series->SetSeriesIUID(item.strSeriesUID);
  series->SetSerNum(item.strSerNum);
  series->SetSerDesc(item.strSeriesDesc);
  series->SetPixelSpacing(item.strPixelSpacing);
  series->SetBodyPart(item.strBodyPart);
  series->SetModality(item.strModality);
  series->SetNumberOfFrames(item.strSeriesFrames);
  // Added last, because AddSeries takes the modality from the series when the study has none yet.
  AddSeries(series, 0);
  return series;
}

// ============================================================================================
// [SECTION] display texts
// ============================================================================================

CString CStoreStudy::GetDisplayName() {
  // Without a name of its own the study shows the patient ID of its first image, when that
  // information is there.
  CString name = m_strDisplayName;
  if (name.IsEmpty())
    if (CDicomInfo* info = FirstImageInfo()) name = info->m_strPatientID;
  return MakeFileInfo(name, 0);
}

CString CStoreStudy::GetDisplayTip() {
  CString tip;
  if (m_nThumbnailWidth < 1)
    if (CDicomInfo* info = FirstImageInfo()) {
      CString thin;
      // A negative count means thin-slice series that are not loaded yet: -12 is shown as 12 with
      // that remark, and 0 adds no line.
      if (m_nThinSliceCount < 0)
        thin.Format("\n薄层序列数:%d(未加载)", -m_nThinSliceCount);
      else if (m_nThinSliceCount > 0)
        thin.Format("\n薄层序列数:%d", m_nThinSliceCount);
      tip.Format("姓  名:%s\n检查号:%s\n类  别:%s\n日  期:%s\n序列数:%d%s\n图像数:%d",
                 GetPatName().GetString(), GetPatID().GetString(), info->m_strModality.GetString(),
                 info->m_strStudyDate.GetString(), GetSeriesCount(), thin.GetString(), GetImageCount());
    }
  // A tip set by the caller stands above the generated one, with a dashed line between them. If
  // neither gives any text, the display name is used.
  if (!m_strDisplayTip.IsEmpty()) {
    CString joined;
    joined.Format("%s\n--------\n%s", m_strDisplayTip.GetString(), tip.GetString());
    tip = joined;
  }
  if (tip.IsEmpty()) tip = GetDisplayName();
  return MakeFileInfo(tip, 1);
}

void CStoreStudy::SetDisplay(CString name, CString tip) {
  Notify(40);
  m_strDisplayName = name;
  m_strDisplayTip = tip;
  Notify(41);
}

void CStoreStudy::ShowFileInfo() {
  // Nothing changes between the two events; they give the listeners a reason to fetch the display
  // texts again.
  Notify(40);
  Notify(41);
}
