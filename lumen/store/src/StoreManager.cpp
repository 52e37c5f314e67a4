// CStoreManager
//
// [SECTION] life cycle and events
// [SECTION] study list
// [SECTION] opening local studies
// [SECTION] file names
// [SECTION] pools
// [SECTION] server objects
// [SECTION] compare study
// [SECTION] sorts handed to the UI thread
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/VqNetServer.h>

#include <radix/CDicomImage.h>

#include <ui/CWinApp.h>
#include <ui/CWnd.h>
#include <ui/WindowApi.h>

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace {

// Carries no payload: the studies to sort wait in m_postedSorts, and the message only wakes the
// window.
constexpr UINT kSortMessage = WM_USER + 0x531;

// The address is the study's key in the pools and among the servers' owners. A later study can get
// the same address, so work and sorts under a key must be gone before the study is deleted.
unsigned long KeyOf(CStoreStudy* study) { return reinterpret_cast<unsigned long>(study); }

}  // namespace

// The manager's hidden window: a mammography sort posted from the download worker runs here,
// on the thread that made the manager.
class CStoreManager::CSortNotifier : public CWnd {
 public:
  explicit CSortNotifier(CStoreManager* owner) : m_owner(owner) {
    // Without WS_VISIBLE the window stays off the screen. Messages posted to it are handled on the
    // thread that creates it, so the manager must be made on the thread that may sort.
    CreateEx(0, nullptr, "StoreManagerNotifier", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0);
  }
  ~CSortNotifier() override {
    if (GetSafeHwnd()) DestroyWindow();
  }

 protected:
  // Several messages can queue up before the first is handled. The first one takes the whole set
  // and the later ones find it empty.
  LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kSortMessage) {
      m_owner->RunPostedSorts();
      return 0;
    }
    return CWnd::WindowProc(msg, wParam, lParam);
  }

 private:
  CStoreManager* m_owner;
};

// ============================================================================================
// [SECTION] life cycle and events
// ============================================================================================

CStoreManager::CStoreManager() : m_pNotifier(new CSortNotifier(this)) {
  // The compare study is a member and does not come from NewStudy, so it gets its manager here;
  // without one its Notify sends nothing.
  m_studyCompare.SetMyStoreManager(this);
}

// ClearUp stops the pools while the notifier window still exists, because a worker that is just
// finishing may call PostStudySort. The window goes last.
CStoreManager::~CStoreManager() {
  ClearUp();
  m_pNotifier.reset();
}

void CStoreManager::ClearUp() {
  // The value 1000 marks the clean-up as begun, so an explicit call followed by the destructor
  // does the work once. It is set before the work, which also turns back a nested call.
  if (m_nCleared == 1000) return;
  m_nCleared = 1000;
  // Listeners are dropped first, so the removals below reach no window. Studies go before the
  // pools and servers that their downloads use.
  m_frameFuns.Clear();
  m_studyCompare.RemoveAllSeries();
  m_studyCompare.RemoveAllImage();
  RemoveAllStudy();
  RemoveNetManager();
  DelVqNetServerAll();
  CDicomImage::ReleaseDisplayBuffer();
}

// An even number is sent before a change and the next odd one after it: 10 and 11 for adding a
// study, 20 and 21 for removing, 30 and 31 for changed lists, 40 and 41 for display texts. A null
// study stands for the whole list.
int CStoreManager::OnStoreChange(int event, CStoreStudy* study) {
  m_frameFuns.ForEach([&](CWnd* window, STORE_FUN fun) { fun(event, this, study, window); });
  return 0;
}

void CStoreManager::AddMainFrameFun(CWnd* window, STORE_FUN fun) { m_frameFuns.Add(window, fun); }

void CStoreManager::DelMainFrameFun(CWnd* window) { m_frameFuns.Remove(window); }

// NewStudy, RemoveStudy and RemoveAllStudy call this first, so neither remembered pointer outlasts
// a removal.
void CStoreManager::ResetTempVariable() {
  m_pPreviewLDownOptic = nullptr;
  m_pViewerLDownOptic = nullptr;
}

void CStoreManager::DoRegisterCodecs() {
  // The flag goes up before the codecs are registered and comes down after they are unregistered,
  // so it covers the whole time they are in use.
  CDicomImage::SetIsRegisterCodecsInMain(1);
  CDicomImage::DoRegisterCodecs();
}

void CStoreManager::DoUnRegisterCodecs() {
  CDicomImage::DoUnRegisterCodecs();
  CDicomImage::SetIsRegisterCodecsInMain(0);
}

// ============================================================================================
// [SECTION] study list
// ============================================================================================

void CStoreManager::AddStudy(CStoreStudy* study, const char* modality) {
  // From here on the manager owns the study and deletes it on removal. An empty modality leaves
  // the study's own one in place. Listeners do not find the study in the list at event 10 but do
  // at event 11.
  if (!study) return;
  if (modality && *modality) study->SetModality(modality);
  OnStoreChange(10, study);
  m_vStudy.push_back(study);
  OnStoreChange(11, study);
}

CStoreStudy* CStoreManager::GetStudyAt(int index) const {
  return index >= 0 && index < int(m_vStudy.size()) ? m_vStudy[size_t(index)] : nullptr;
}

int CStoreManager::GetStudyIndex(CStoreStudy* study) const {
  auto it = std::find(m_vStudy.begin(), m_vStudy.end(), study);
  return it == m_vStudy.end() ? -1 : int(it - m_vStudy.begin());
}

int CStoreManager::IsExistStudy(CStoreStudy* study) const { return GetStudyIndex(study) >= 0 ? 1 : 0; }

CStoreStudy* CStoreManager::NewStudy(CStoreStudy::stStudyParam* options) {
  // The new study is not in the list yet: the caller must pass it to AddStudy or delete it.
  ResetTempVariable();
  CStoreStudy* study = new CStoreStudy;
  if (options) study->SetStudyParam(options);
  study->SetMyStoreManager(this);
  study->SetExpectedFileCount(-1);
  return study;
}

void CStoreManager::RemoveStudy(CStoreStudy* study) {
  ResetTempVariable();
  if (!study) return;
  bool compare = study == &m_studyCompare;
  // The compare study can hold series without being in m_vStudy, so its contents are emptied here,
  // before the list is searched. With no series left, only the compare mode is reset.
  if (compare) {
    if (m_studyCompare.GetSeriesCount() > 0) {
      OnStoreChange(20, study);
      m_studyCompare.RemoveAllImage();
      OnStoreChange(21, study);
    } else {
      m_nCompareMode = 0;
    }
  }
  auto it = std::find(m_vStudy.begin(), m_vStudy.end(), study);
  if (it == m_vStudy.end()) return;
  // Compare series borrow this study's images, and their destructors write to those images, so
  // they must go while the images still exist.
  if (!compare) FindAndRemoveStudyFromCompare(study);
  OnStoreChange(20, study);
  if (compare) {
    m_studyCompare.RemoveAllImage();
  } else {
    // Queued work is withdrawn, running downloads are told to stop, and WaitDownload then blocks
    // until no image is downloading. Deleting the study sooner would free images that a worker
    // still uses.
    if (m_nNetManagerImageState == 2) m_netManagerImage.RemoveWork(KeyOf(study));
    CVqNetManager* pool = GetNetManager(1);
    study->StopDownload(nullptr);
    if (pool) pool->RemoveWork(KeyOf(study));
    study->WaitDownload();
  }
  {
    // A sort posted earlier must not stay behind: a new study at the same address would pass the
    // IsExistStudy check and be sorted in its place.
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_postedSorts.erase(study);
  }
  // The study is looked up again because listeners have run since the first search, and a change
  // to the list would have made that iterator stale.
  m_vStudy.erase(std::find(m_vStudy.begin(), m_vStudy.end(), study));
  OnStoreChange(21, study);
  if (!compare) {
    delete study;
    DelVqNetServer(KeyOf(study));
  }
}

void CStoreManager::RemoveAllStudy() {
  // Queued work is dropped before the listeners hear of the removal, so no new download starts
  // from the queue in the meantime. Event 20 with a null study announces that the whole list goes.
  m_netManagerImage.RemoveAllWork();
  CVqNetManager* pool = GetNetManager(0);
  if (pool) pool->RemoveAllWork();
  OnStoreChange(20, nullptr);
  ResetTempVariable();
  // The compare series go before the studies are deleted, since their destructors clear pointers
  // inside the borrowed images.
  m_studyCompare.RemoveAllSeries();
  m_studyCompare.RemoveAllImage();
  // Work a worker runs right now may still touch the studies: stop it and wait before deleting.
  for (CStoreStudy* study : m_vStudy) {
    if (study == &m_studyCompare) continue;
    study->StopDownload(nullptr);
    if (m_nNetManagerImageState == 2) m_netManagerImage.RemoveWork(KeyOf(study));
    if (pool) pool->RemoveWork(KeyOf(study));
    study->WaitDownload();
  }
  {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_postedSorts.clear();
  }
  // The list is emptied before the first delete, so a lookup made during the deletions cannot
  // return a study that is already gone. The compare study is a member and must not be deleted.
  std::vector<CStoreStudy*> studies;
  studies.swap(m_vStudy);
  for (CStoreStudy* study : studies)
    if (study != &m_studyCompare) delete study;
  OnStoreChange(21, nullptr);
  DelVqNetServer(0UL);
}

// ============================================================================================
// [SECTION] opening local studies
// ============================================================================================

CStoreStudy* CStoreManager::OpenLocalDir(CString folder, int recursive, const char* modality,
                                         CStoreStudy::stStudyParam* options) {
  // FileList.xml is preferred to Info.xml. Once either exists it decides the result: if it cannot
  // be read the call fails and does not fall back to listing the folder.
  if (folder.IsEmpty()) return nullptr;
  folder.TrimRight('\\');
  CString description;
  description.Format("%s\\FileList.xml", folder.GetString());
  if (!CStoreStudy::IsExistFile(description, -1)) description.Format("%s\\Info.xml", folder.GetString());
  if (CStoreStudy::IsExistFile(description, -1)) {
    CStoreStudy* study = NewStudy(options);
    if (study->OpenLocalXML(description)) {
      AddStudy(study, modality);
      return study;
    }
    delete study;
    return nullptr;
  }
  CStringArray files;
  CStoreStudy::GetFilePathInDirectory(files, folder, recursive, 0);
  if (files.GetSize() == 0) return nullptr;
  return OpenFileArray(files, modality, nullptr);
}

CStoreStudy* CStoreManager::OpenFileArray(CStringArray& files, const char* modality,
                                          CStoreStudy::stStudyParam* options) {
  // The sort also removes excluded files, so with bSortImage off the list is taken as it is, in
  // its order. Its result tells the study whether to read series and image numbers from the names
  // or to number the files by position.
  int byName = 1;
  if (!options || options->bSortImage) byName = SortImageByFileName(files);
  if (files.GetSize() == 0) return nullptr;
  CStoreStudy* study = NewStudy(options);
  if (!study->OpenFileArray(files, byName)) {
    delete study;
    return nullptr;
  }
  AddStudy(study, modality);
  return study;
}

// ============================================================================================
// [SECTION] file names
// ============================================================================================

int CStoreManager::IsImageFile(CString path) const {
  // The exclusion list holds lower-case extensions between bars, such as "|txt|xml|". The bars
  // make the match exact: "|tx|" is not found in it. With an empty list every path counts as an
  // image, and so does a name without a dot.
  if (m_strExcludeExt.IsEmpty()) return 1;
  if (path.IsEmpty()) return 0;
  int dot = path.ReverseFind('.');
  if (dot < 0) return 1;
  CString extension = path.Mid(dot + 1);
  extension.MakeLower();
  // A path listed with its size ends in a comma and a number. For "a.TXT,1234" the extension
  // becomes "txt,1234", then "txt", and "|txt|" is looked up.
  int comma = extension.Find(',');
  if (comma >= 0) extension = extension.Left(comma);
  CString entry;
  entry.Format("|%s|", extension.GetString());
  return m_strExcludeExt.Find(entry) >= 0 ? 0 : 1;
}

// The caller's array is filtered in place even when 0 is returned. 0 means that no file is left or
// that the first name gives no numbers; the order is then unchanged.
int CStoreManager::SortImageByFileName(CStringArray& files) {
  CStringArray kept;
  for (INT_PTR i = 0; i < files.GetSize(); ++i)
    if (IsImageFile(files[i])) kept.Add(files[i]);
  files.RemoveAll();
  files.Append(kept);
  if (files.GetSize() == 0) return 0;
  CString unused;
  int series, image, id;
  if (!CStoreImage::GetImageNumberByFileName(files[0], unused, series, image, id, 1)) return 0;
  // A stable sort by (series, image) gives the order the pairwise exchange gives for names that
  // parse, without its quadratic time on a folder of many thousand files; names that do not
  // parse go last in their order.
  struct Entry {
    bool parsed;
    int series, image;
    CString name;
  };
  std::vector<Entry> entries;
  entries.reserve(size_t(files.GetSize()));
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    Entry e{false, 0, 0, files[i]};
    e.parsed = CStoreImage::GetImageNumberByFileName(e.name, unused, e.series, e.image, id, 1) != 0;
    entries.push_back(std::move(e));
  }
  // Numbers are compared as numbers, so the pairs (2,1), (1,10), (1,2) come out as (1,2), (1,10),
  // (2,1). Two unparsed names compare as equal, which lets the stable sort keep their order.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    if (a.parsed != b.parsed) return a.parsed;
    if (!a.parsed) return false;
    return a.series != b.series ? a.series < b.series : a.image < b.image;
  });
  for (size_t i = 0; i < entries.size(); ++i) files[INT_PTR(i)] = entries[i].name;
  return 1;
}

// ============================================================================================
// [SECTION] pools
// ============================================================================================

int CStoreManager::ReadWaitTime() {
  // The value is written back so that the default of 10000 appears in the profile, where it can be
  // edited. Callers take 0 as "leave the pool's own wait time alone".
  CWinApp* app = AfxGetApp();
  if (!app) return 0;
  int wait = int(app->GetProfileInt("NetManager", "WaitTime", 10000));
  if (wait != 0) app->WriteProfileInt("NetManager", "WaitTime", wait);
  return wait;
}

CVqNetManager* CStoreManager::GetNetManagerImage() {
  // State 1 means wanted but not started, and 2 means running. The pool starts on first use; a
  // failed start sets 0, after which callers get null and no new attempt is made here.
  if (m_nNetManagerImageState == 1) {
    m_netManagerImage.Start(1);
    if (!m_netManagerImage.IsStarted()) {
      m_nNetManagerImageState = 0;
      return nullptr;
    }
    if (int wait = ReadWaitTime()) m_netManagerImage.SetWaitTime(DWORD(wait));
    m_nNetManagerImageState = 2;
  }
  return m_nNetManagerImageState == 2 ? &m_netManagerImage : nullptr;
}

CVqNetManager* CStoreManager::GetNetManager(int create) {
  // A pool given by the host wins over the manager's own. With create 0 nothing is made, which
  // lets the removal code ask for a pool without starting one.
  if (m_pHostNetManager) return m_pHostNetManager;
  if (m_pNetManager) return m_pNetManager;
  if (!create) return nullptr;
  m_pNetManager = new CVqNetManager;
  if (int wait = ReadWaitTime()) m_pNetManager->SetWaitTime(DWORD(wait));
  return m_pNetManager;
}

void CStoreManager::RemoveNetManager() {
  // Images keep pointers to the pools, so each image has to forget a pool before that pool is
  // stopped or deleted.
  auto forget = [&](CVqNetManager* pool) {
    for (CStoreStudy* study : m_vStudy)
      for (int i = 0; i < study->GetImageCount(); ++i) study->GetImageAt(i)->ForgetPool(pool);
  };
  // Only the manager's own pool is deleted; the host's pool is left running.
  if (m_pNetManager) {
    AllStopDownload();
    forget(m_pNetManager);
    m_pNetManager->Stop();
    delete m_pNetManager;
    m_pNetManager = nullptr;
  }
  forget(&m_netManagerImage);
  m_netManagerImage.Stop();
  // Going back to state 1 lets GetNetManagerImage start the pool again when it is next needed.
  if (m_nNetManagerImageState == 2) m_nNetManagerImageState = 1;
}

void CStoreManager::AllStopDownload() {
  for (CStoreStudy* study : m_vStudy) study->AllStopDownload();
}

// ============================================================================================
// [SECTION] server objects
// ============================================================================================

CVqNetServer* CStoreManager::GetVqNetServer(CString root, CString user, CString password) {
  // One server object serves all studies with the same root, user and password, and the manager
  // owns it. Callers must not delete it.
  for (CVqNetServer* server : m_vServer)
    if (server->m_strRootUrl == root && server->m_strUser == user && server->m_strPassword == password)
      return server;
  CVqNetServer* server = new CVqNetServer;
  server->m_strRootUrl = root;
  server->m_strUser = user;
  server->m_strPassword = password;
  m_vServer.push_back(server);
  return server;
}

int CStoreManager::ReadDelShare() {
  CWinApp* app = AfxGetApp();
  // Gives -1 without an application and 0 by default. Both make the two DelVqNetServer methods do
  // nothing, so servers then live until DelVqNetServerAll.
  if (!app) return -1;
  int value = int(app->GetProfileInt("NetManager", "DelShare", 0));
  app->WriteProfileInt("NetManager", "DelShare", value);
  return value;
}

void CStoreManager::DelVqNetServer(unsigned long owner) {
  if (ReadDelShare() <= 0) return;
  for (;;) {
    // The search starts afresh in each round because erasing invalidates the iterator. Owner 0
    // matches every server and so empties the list.
    auto it = std::find_if(m_vServer.begin(), m_vServer.end(),
                           [&](CVqNetServer* s) { return owner == 0 || s->IsOwner(owner); });
    if (it == m_vServer.end()) return;
    CVqNetServer* server = *it;
    server->DelOwner(owner);
    // A server that is still in use by others stays; only the given owner has been taken off it.
    if (!server->IsIdle() && owner != 0) return;
    m_vServer.erase(it);
    delete server;
  }
}

void CStoreManager::DelVqNetServer(CVqNetServer* server) {
  if (ReadDelShare() <= 0) return;
  auto it = std::find(m_vServer.begin(), m_vServer.end(), server);
  // The list is checked before the server is touched, so a pointer that is no longer listed is not
  // followed.
  if (it == m_vServer.end() || !server->IsIdle()) return;
  m_vServer.erase(it);
  delete server;
}

void CStoreManager::DelVqNetServerAll() {
  for (CVqNetServer* server : m_vServer) delete server;
  m_vServer.clear();
}

// ============================================================================================
// [SECTION] compare study
// ============================================================================================

int CStoreManager::GetCompareMode() {
  if (m_nCompareMode > 1000) m_nCompareMode = 0;
  return m_nCompareMode;
}

void CStoreManager::FindAndRemoveStudyFromCompare(CStoreStudy* study) {
  if (!study || study == &m_studyCompare) return;
  // Each compare series remembers the study it was taken from, and that is what this removes by.
  // The mode falls back to 0 when nothing is left to compare.
  m_studyCompare.FindAndRemoveSeries(study, 1);
  if (m_studyCompare.GetSeriesCount() == 0 || m_studyCompare.GetImageCount() == 0) m_nCompareMode = 0;
}

void CStoreManager::RemoveFromCompare(CStoreSeries* series) {
  m_studyCompare.RemoveSeries(series, 1, nullptr);
  // An empty compare study goes through RemoveStudy, which resets the mode and, if the study is
  // listed, takes it off the list with the usual events.
  if (m_studyCompare.GetSeriesCount() == 0 || m_studyCompare.GetImageCount() == 0)
    RemoveStudy(&m_studyCompare);
}

int CStoreManager::AttachCompareSeries(CStoreSeries* series, CStoreSeries* replace, int activate) {
  // A replacement takes the old series' place in the order, while a plain add goes to the end.
  // Activating sends event 11 alone, since the compare study itself is not created anew.
  if (replace)
    m_studyCompare.RemoveSeries(replace, 1, series);
  else
    m_studyCompare.AddSeries(series, 1);
  if (activate) {
    m_nCompareMode = 1;
    OnStoreChange(11, &m_studyCompare);
  }
  return 1;
}

namespace {

// A new compare series, numbered after the compare study's series or as the one it replaces.
CStoreSeries* NewCompareSeries(CStoreStudy& compare, CStoreManager* manager, CStoreSeries* replace,
                               void* owner) {
  CStoreSeries* series = new CStoreSeries;
  series->SetSeriesNumber(replace ? replace->GetSeriesNumber() : compare.GetSeriesCount() + 1);
  // Kind 1 must be set before the first image goes in: RemoveAllImage deletes the images of a
  // study of kind 0, and these belong to other studies.
  if (compare.GetForImageCompare() != 1) compare.SetForImageCompare(1);
  compare.SetMyStoreManager(manager);
  series->SetOwnerStudy(owner);
  return series;
}

}  // namespace

int CStoreManager::AddCompareSeries(CStoreSeries* source, int index, int direction, CStoreSeries* replace,
                                    int activate) {
  if (!source) return 0;
  // A series that is not in the compare study cannot be replaced, so the call is treated as a
  // plain add.
  if (replace && replace->GetMyStoreStudy() != &m_studyCompare) replace = nullptr;
  // The call works as a toggle. A series that is already a compare series is taken out and 0 is
  // returned; the same happens below when the chosen image is already being compared.
  if (source->GetMyStoreStudy() == &m_studyCompare) {
    RemoveFromCompare(source);
    return 0;
  }
  if (!replace) {
    CStoreImage* at = source->GetImageAt(index < 0 ? 0 : index);
    if (at && at->GetMyCompareSeries()) {
      RemoveFromCompare(at->GetMyCompareSeries());
      at->RefreshViewer();
      return 0;
    }
  }
  if (source->GetImageCount() == 0 || index >= source->GetImageCount()) return 0;
  if (index < 0) index = 0;
  CStoreSeries* series = NewCompareSeries(m_studyCompare, this, replace, source->GetMyStoreStudy());
  // With 10 images and index 3, direction 0 takes images 0 to 3 and direction 1 takes images 3 to
  // 9. The chosen image is part of both.
  int first = direction <= 0 ? 0 : index;
  int last = direction <= 0 ? index : source->GetImageCount() - 1;
  for (int i = first; i <= last; ++i) {
    CStoreImage* image = source->GetImageAt(i);
    series->AddImage(image, 1, 0);
    // When replacing, the image list needs no additions here, because RemoveSeries rebuilds it
    // from the series.
    if (!replace) m_studyCompare.AddImage(image, 1, 0);
  }
  if (CStoreImage* at = source->GetImageAt(index)) at->RefreshViewer();
  return AttachCompareSeries(series, replace, activate);
}

int CStoreManager::AddCompareImage(CStoreImage* image, CStoreSeries* replace, int activate) {
  if (!image) return 0;
  if (replace && replace->GetMyStoreStudy() != &m_studyCompare) replace = nullptr;
  bool inCompare = image->GetMyStoreStudy() == &m_studyCompare;
  // Without a series to replace, adding an image that is already compared removes its compare
  // series instead. An image that belongs to the compare study itself is only ever removed.
  if (inCompare || (!replace && image->GetMyCompareSeries())) {
    if (CStoreSeries* compared = image->GetMyCompareSeries()) RemoveFromCompare(compared);
    if (!inCompare) image->RefreshViewer();
    return 0;
  }
  CStoreSeries* series = NewCompareSeries(m_studyCompare, this, replace, image->GetMyStoreStudy());
  series->AddImage(image, 1, 0);
  m_studyCompare.AddImage(image, 1, 0);
  image->RefreshViewer();
  return AttachCompareSeries(series, replace, activate);
}

// ============================================================================================
// [SECTION] sorts handed to the UI thread
// ============================================================================================

void CStoreManager::PostStudySort(CStoreStudy* study) {
  {
    // The set holds a study once however often it is posted. It is filled before the message is
    // sent, so the handler finds the study there.
    std::lock_guard<std::mutex> lock(m_postedMutex);
    m_postedSorts.insert(study);
  }
  if (m_pNotifier && m_pNotifier->GetSafeHwnd())
    ::PostMessage(m_pNotifier->GetSafeHwnd(), kSortMessage, 0, 0);
}

void CStoreManager::RunPostedSorts() {
  // The set is swapped out under the lock and sorted outside it, so workers can go on posting
  // during a long sort. A study that has left the list is compared by address only and never
  // followed.
  std::set<CStoreStudy*> posted;
  {
    std::lock_guard<std::mutex> lock(m_postedMutex);
    posted.swap(m_postedSorts);
  }
  for (CStoreStudy* study : posted)
    if (IsExistStudy(study)) study->SortImage(0);
}
