/*
 * Lays out image boxes in a window, fills them from files read on background threads, and keeps
 * them in step with each other, with a linked main grid and with operations mirrored through a
 * message manager. A load first makes boxes that carry only a file name, then starts the loader;
 * its threads queue images under a mutex and post a message, and the UI thread puts them in the
 * boxes. A strip's boxes own the images and the main grid only points at them, so the main grid
 * must forget an image before it goes. The boxes report back by notices, which become selection,
 * scrolling and menus.
 */
#include "ImageBoxGrid.h"

#include <aula/LoaderList.h>
#include <aula/OperationRelay.h>

#include <stratum/CDcmImage.h>

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Sync.h>
#include <gdi/CBitmap.h>
#include <gdi/CDC.h>
#include <ui/CMenu.h>
#include <ui/CPaintDC.h>
#include <udt/MsgManager.h>
#include <udt/NDKMessage.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// Posted by the loader: results are waiting in the load job.
constexpr UINT kLoaderResultMessage = WM_APP + 0x434;
// At most this many threads read one load, and each has at least this many files to read.
constexpr size_t kLoaderThreads = 4;
constexpr size_t kItemsPerLoaderThread = 8;
constexpr int kRunCommandCode = CMsgManager::kOpRunCommand;

// The name after the last "\" or "/" of an examination's file name; "" for a name that is
// empty, ends in a separator, or is "." or "..".
CString LastComponent(const CString& strName) {
  // The later of the two separators counts. With neither, both searches give -1 and the whole name
  // is kept.
  const int cut = std::max(strName.ReverseFind('\\'), strName.ReverseFind('/'));
  CString name = strName.Mid(cut + 1);
  name.Trim();
  // Two dots anywhere turn the name down, so "a..b.dcm" gives an empty string too, and
  // LoadExamImages skips the file.
  if (name.IsEmpty() || name == "." || name == ".." || name.Find("..") >= 0) return CString();
  return name;
}

// Something must stand before the "://", so a name that begins with it is not an address.
bool IsAddress(const CString& strName) { return strName.Find("://") > 0; }

bool CanOpen(const CString& strPath) {
  // Opening for reading is the test, so a file that exists but cannot be read counts as not there
  // yet.
  FILE* file = std::fopen(base::MapPath(strPath.GetString()).c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// The text of the child element `name` of the cursor's element; the cursor is left where it was.
CString ChildText(lumen::XML_PARSER& xml, LPCTSTR name) {
  // A missing child gives the same empty text as an empty one.
  CString text;
  if (xml.Go_to_Child(name, 0)) {
    text = xml.Get_TextValue();
    xml.Go_to_Parent(nullptr, 0);
  }
  return text;
}

}  // namespace

// One load: what the loader reads and what it gives back. Shared by the grid and its thread, so
// that neither outlives what the other still uses.
struct CImageBoxGrid::LoadJob {
  // The box is named by its id, not by a pointer or a place, because boxes can be removed while
  // the loader reads. TakeLoadResults looks the id up again.
  struct Item {
    int boxId;
    CString name;
  };
  // The image is null when the file could not be fetched or opened. The name is the local path
  // when the file was fetched from an address.
  struct Result {
    int boxId;
    CString name;
    std::unique_ptr<CDcmImage> image;
  };
  std::vector<Item> items;
  Fetcher fetcher;
  bool waitForDownload = false;
  // Set only when the grid was given a shared list, which must then outlive the job. With the
  // grid's own list it stays null, and only the cancel flag stops the load.
  const CLoaderList* loaders = nullptr;
  HWND grid = nullptr;
  std::atomic<bool> cancel{false};
  // Set as the loader's last act; StopLoader waits for it.
  std::atomic<bool> ended{false};
  std::atomic<size_t> next{0};          // the next item a loader thread takes
  std::atomic<bool> incomplete{false};  // a loader thread stopped before the end
  std::mutex mutex;
  std::deque<Result> results;
  bool finished = false;  // the loader went through every item (under mutex)
  // Results read ahead of an item still being read (under mutex), and how many went out.
  std::vector<std::unique_ptr<Result>> ahead;
  // Every slot of the read-ahead list below this number has already moved to the results.
  size_t posted = 0;

  bool Stopping() const { return cancel.load() || (loaders && loaders->IsStopping()); }
  // Hands item n's result on once those before it have gone, so the grid takes them in the
  // boxes' order (the main grid lists its images in that order).
  void Post(size_t n, Result result) {
    // With items 0, 1 and 2, if item 1 is ready first it waits in its slot and no message goes
    // out. When item 0 arrives, both move to the results and one message covers them.
    bool any = false;
    {
      std::lock_guard<std::mutex> lock(mutex);
      ahead[n] = std::make_unique<Result>(std::move(result));
      for (; posted < ahead.size() && ahead[posted]; ++posted) {
        results.push_back(std::move(*ahead[posted]));
        ahead[posted].reset();
        any = true;
      }
    }
    // Posted after the lock is released, so the UI thread does not wake up only to wait for the
    // mutex.
    if (any) ::PostMessage(grid, kLoaderResultMessage, 0, 0);
  }
  void Read();
};

// One loader thread's part: it takes the next item until none is left or the load stops.
void CImageBoxGrid::LoadJob::Read() {
  // The counter is atomic, so no two threads get the same item, and items are started in box
  // order.
  for (size_t n = next++; n < items.size(); n = next++) {
    const Item& item = items[n];
    if (Stopping()) {
      // The item already taken is given up without a result. The flag keeps LoaderMain from
      // calling the load finished.
      incomplete = true;
      return;
    }
    CString path = item.name;
    bool available = true;
    if (IsAddress(path)) {
      CString url = path, local;
      // LoadExamImages joins the parts of a path with backslashes, also below a root that is an
      // address, so they are turned before the fetch.
      url.Replace('\\', '/');
      // The callback lets a long fetch give up when the load is stopped. Without a fetcher an
      // address counts as not available.
      available = fetcher && fetcher(url, local, [this] { return Stopping(); });
      if (available) path = local;
    } else if (waitForDownload) {
      while (!CanOpen(path) && !Stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // Fetching or waiting may have ended because of the stop, so it is tested again before a file
    // is opened.
    if (Stopping()) {
      incomplete = true;
      return;
    }
    // A result goes out even without an image. Post releases results strictly in order, so a
    // missing one would hold back everything behind it.
    Result result{item.boxId, path, nullptr};
    if (available) {
      auto image = std::make_unique<CDcmImage>();
      if (image->OpenFile(path)) result.image = std::move(image);
    }
    Post(n, std::move(result));
  }
}

CImageBoxGrid::CImageBoxGrid() = default;

CImageBoxGrid::~CImageBoxGrid() {
  // The loader ends before any box goes. The boxes are destroyed while the link still stands,
  // because DestroyBox uses it to make the main grid drop their images. Strips that point at this
  // grid are then cut loose, or they would call a grid that no longer exists.
  StopLoader();
  for (CImageBox* box : m_boxes) DestroyBox(box, FALSE);
  m_boxes.clear();
  if (m_pLink) SetLink(nullptr);
  for (CImageBoxGrid* strip : m_strips) strip->m_pLink = nullptr;
}

void CImageBoxGrid::Record(const CString& strLine) {
  if (m_pRecord) m_pRecord->Add("grid " + strLine);
}

// Falls back on the shared relay, so the result is never null and callers use it without a test.
CMsgManager* CImageBoxGrid::Manager() const { return m_pManager ? m_pManager : &COperationRelay::Instance(); }

// The owner window, if one is set, takes the notices instead of the parent. The result can be
// null, so callers test it.
CWnd* CImageBoxGrid::NoticeTarget() {
  if (m_hWndOwner) return CWnd::FromHandle(m_hWndOwner);
  return GetParent();
}

// Both ends are kept in step: the strip's pointer and the main grid's list of strips. The old
// entry goes first, so linking to the same grid again leaves one entry. Null only unlinks.
void CImageBoxGrid::SetLink(CImageBoxGrid* pMain) {
  if (m_pLink) {
    auto& strips = m_pLink->m_strips;
    strips.erase(std::remove(strips.begin(), strips.end(), this), strips.end());
  }
  m_pLink = pMain;
  if (pMain) pMain->m_strips.push_back(this);
}

// An index out of range gives null, so callers can pass m_nActive while it is -1.
CImageBox* CImageBoxGrid::GetBox(int nIndex) const {
  return nIndex >= 0 && nIndex < GetBoxCount() ? m_boxes[size_t(nIndex)] : nullptr;
}

// ============================================================================================
// window
// ============================================================================================

int CImageBoxGrid::OnCreate(LPCREATESTRUCT cs) {
  if (CWnd::OnCreate(cs) == -1) return -1;
  CRect client;
  GetClientRect(&client);
  // The two big windows are made hidden, as the first children of the grid. ReplayOperation picks
  // one of them by the big byte, 1 or 2. If either cannot be made, -1 makes the creation of the
  // grid fail.
  for (int i = 0; i < 2; ++i) {
    m_big[i].SetBGColor(RGB(0, 0, 0));
    if (!m_big[i].CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "BigMode", WS_CHILD, client, this,
                           kBigModeId + i))
      return -1;
  }
  return 0;
}

void CImageBoxGrid::OnDestroy() {
  // Set first, so a size message during the teardown does not lay the boxes out again. The loader
  // must have ended before the boxes and the window go.
  m_bDestroying = TRUE;
  StopLoader();
  RemoveAll(FALSE);
  CWnd::OnDestroy();
}

// Claims the background as erased. OnPaint fills the whole invalid area itself, and erasing first
// would make it flicker.
BOOL CImageBoxGrid::OnEraseBkgnd(CDC*) { return TRUE; }

void CImageBoxGrid::OnPaint() {
  CPaintDC dc(this);
  CRect client, area;
  GetClientRect(&client);
  // Only what needs painting goes through the memory picture: the boxes cover most of the grid,
  // and each box that repaints asks for the part under it.
  if (!area.IntersectRect(&client, &dc.m_ps.rcPaint)) return;
  CDC mem;
  mem.CreateCompatibleDC(&dc);
  CBitmap bitmap;
  bitmap.CreateCompatibleBitmap(&dc, area.Width(), area.Height());
  CBitmap* old = mem.SelectObject(&bitmap);
  // The bitmap is only as large as the invalid area, so the origin is shifted: for an area
  // starting at 100,50 the client point 100,50 lands on 0,0. The shift is undone before BitBlt,
  // whose source point would be moved by it too.
  mem.SetViewportOrg(-area.left, -area.top);
  mem.FillSolidRect(&area, RGB(0, 0, 0));
  if (m_nCornerId >= 0) mem.Draw3dRect(CornerRect(), RGB(160, 160, 160), RGB(64, 64, 64));
  mem.SetViewportOrg(0, 0);
  dc.BitBlt(area.left, area.top, area.Width(), area.Height(), &mem, 0, 0, SRCCOPY);
  // A bitmap must not be deleted while it is selected in a device context, so the old one goes
  // back before both are destroyed.
  mem.SelectObject(old);
}

void CImageBoxGrid::OnSize(UINT type, int cx, int cy) {
  CWnd::OnSize(type, cx, cy);
  // A minimised or empty window is left alone, because SetLayout would work out boxes of size zero
  // from it.
  if (type == SIZE_MINIMIZED || cx <= 0 || cy <= 0 || m_bDestroying) return;
  for (CImageBox& big : m_big)
    if (big.m_hWnd) big.MoveWindow(0, 0, cx, cy, TRUE);
  // Rows and columns do not change here, so the call must be forced: in layout mode 3 SetLayout
  // returns early for an equal capacity otherwise.
  SetLayout(m_nRows, m_nColumns, TRUE);
}

CRect CImageBoxGrid::CornerRect() const {
  return m_nCornerId >= 0 ? CRect(0, 0, m_nCornerSize, m_nCornerSize) : CRect();
}

void CImageBoxGrid::OnLButtonDown(UINT flags, CPoint pt) {
  if (m_nCornerId >= 0 && CornerRect().PtInRect(pt)) {
    if (CWnd* parent = GetParent()) parent->SendMessage(kCornerMessage, WPARAM(m_nCornerId), 0);
    return;
  }
  CWnd::OnLButtonDown(flags, pt);
}

void CImageBoxGrid::OnMouseMove(UINT flags, CPoint pt) {
  // The point is sent as a share of the client area, so it does not depend on the window's size: x
  // = 200 in a width of 800 goes out as 0.25. The -1 stands where a box would give its index.
  if (m_nSourceIndex >= 0) {
    CRect client;
    GetClientRect(&client);
    if (!client.IsRectEmpty())
      Manager()->SendMouseMove(m_nSourceIndex, flags, double(pt.x) / client.Width(),
                               double(pt.y) / client.Height(), -1, 0);
    // Windows ends the tracking once the pointer has left, so WM_MOUSELEAVE clears the flag and
    // the next move asks again.
    if (!m_bTracking) {
      TRACKMOUSEEVENT track = {sizeof track, TME_HOVER | TME_LEAVE, m_hWnd, 1};
      m_bTracking = ::TrackMouseEvent(&track) != FALSE;
    }
  }
  CWnd::OnMouseMove(flags, pt);
}

void CImageBoxGrid::OnContextMenu(CWnd*, CPoint pt) { ShowContextMenu(pt); }

void CImageBoxGrid::ShowContextMenu(CPoint pt) {
  // OnBoxNotice sets this when the mouse moves with the right button down. The menu is skipped
  // once after such a drag, and the next click shows it again.
  if (m_bSuppressMenu) {
    m_bSuppressMenu = FALSE;
    return;
  }
  HMENU popup = m_hMenu ? ::GetSubMenu(m_hMenu, 0) : nullptr;
  CWnd* parent = GetParent();
  if (popup && parent) ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, parent->m_hWnd, nullptr);
}

LRESULT CImageBoxGrid::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case kLoaderResultMessage:
      TakeLoadResults();
      return 0;
    case kNoticeMessage:
      if (wParam) {
        // Worked on as a copy. OnBoxNotice needs the box's own window to turn the point into
        // screen points; only after that is the handle replaced, so the receiver sees the grid as
        // the sender.
        DicomWndNotice notice = *reinterpret_cast<const DicomWndNotice*>(wParam);
        OnBoxNotice(notice);
        notice.hWnd = m_hWnd;
        if (CWnd* target = NoticeTarget()) target->SendMessage(kNoticeMessage, WPARAM(&notice), 0);
      }
      return 0;
    case kLinkMessage:
      if (wParam) OnBoxLink(*reinterpret_cast<const DicomWndLink*>(wParam));
      return 0;
    case WM_MOUSEHOVER:
    case WM_MOUSELEAVE:
      if (msg == WM_MOUSELEAVE) m_bTracking = FALSE;
      if (m_nSourceIndex >= 0) {
        if (msg == WM_MOUSEHOVER)
          Manager()->SendMouseHover(m_nSourceIndex, (unsigned long)wParam, (unsigned long)lParam, -1, 0);
        else
          Manager()->SendMouseLeave(m_nSourceIndex, (unsigned long)wParam, (unsigned long)lParam, -1, 0);
      }
      return 0;
    default:
      break;
  }
  // lParam points at the sender's message, which only lives for the length of the SendMessage
  // call, so it must be used here and not kept.
  if (msg >= CMsgManager::kOpLButtonDblClk && msg <= CMsgManager::kOpHScroll && lParam &&
      ReplayOperation(msg, wParam, *reinterpret_cast<const CNDKMessage*>(lParam)))
    return 0;
  return CWnd::WindowProc(msg, wParam, lParam);
}

// ============================================================================================
// the examination
// ============================================================================================

BOOL CImageBoxGrid::LoadExam(const CString& strXmlPath, const CString& strStudyNo) {
  // FALSE means an empty study number, a document that does not load or one without exam_master. A
  // study number that is not found still gives TRUE, with the study instance empty.
  if (strStudyNo.IsEmpty() || !m_xml.Load_XML_Document(strXmlPath)) return FALSE;
  m_strXmlPath = strXmlPath;
  m_xml.Go_to_Root();
  if (!m_xml.Go_to_Child("exam_master", 0)) return FALSE;
  m_strPatientName = ChildText(m_xml, "name");
  m_strStudyNo = strStudyNo;
  m_strStudyInstance.Empty();
  for (bool more = m_xml.Go_to_Forward("studys", 0); more; more = m_xml.Go_to_Forward("studys", 0)) {
    if (ChildText(m_xml, "study_no") != strStudyNo) continue;
    // The search goes forward from one sibling to the next, so study_instance is looked for after
    // study_no, and studymodal after study_instance.
    if (m_xml.Go_to_Child("study_no", 0)) {
      if (m_xml.Go_to_Forward("study_instance", 0)) {
        m_strStudyInstance = m_xml.Get_TextValue();
        if (m_xml.Go_to_Forward("studymodal", 0)) m_strModality = m_xml.Get_TextValue();
      }
    }
    break;
  }
  return TRUE;
}

void CImageBoxGrid::LoadExamImages() {
  // Only an empty grid is filled; call RemoveAll before loading another study.
  if (!m_boxes.empty()) return;
  // Only a visible strip clears the main grid, so a strip that loads while hidden does not take
  // away what is being shown.
  if (m_pLink && IsWindowVisible()) {
    m_pLink->RemoveAll(FALSE);
    m_pLink->ClearImageList();
  }
  m_xml.Go_to_Root();
  bool found = false;
  for (bool more = m_xml.Go_to_Child("imgfiles", 0); more; more = m_xml.Go_to_Forward("imgfiles", 0)) {
    if (m_xml.GetAttributeValue("study_no", CString(), 0) == m_strStudyNo) {
      found = true;
      break;
    }
  }
  if (!found) return;
  for (bool more = m_xml.Go_to_Child("item", 0); more; more = m_xml.Go_to_Forward("item", 0)) {
    // Only the last part of the name is used; the path is built again from the image root and the
    // study instance.
    const CString name = LastComponent(ChildText(m_xml, "file_name"));
    if (m_xml.Go_to_Child("file_name", 0)) {
      if (m_xml.Go_to_Forward("isrptimg", 0)) m_bReportImage = atoi(m_xml.Get_TextValue().GetString());
      m_xml.Go_to_Parent(nullptr, 0);
    }
    // A name that would leave the study's folder is not loaded.
    if (name.IsEmpty()) continue;
    CString path;
    path.Format("%s\\%s\\%s", m_strImageRoot.GetString(), m_strStudyInstance.GetString(), name.GetString());
    AddImage(path, 0);
    // Mode 1 gives the main grid boxes for its first page only. Its full image list grows later,
    // as TakeLoadResults appends each image that opened.
    if (m_bLinked && m_pLink) m_pLink->AddImage(path, 1);
  }
  StartLoader();
}

void CImageBoxGrid::LoadFileImages(const CStringArray& arrPaths) {
  if (!m_boxes.empty()) return;
  if (m_pLink && IsWindowVisible()) {
    m_pLink->RemoveAll(FALSE);
    m_pLink->ClearImageList();
  }
  for (int i = 0; i < arrPaths.GetSize(); ++i) {
    const CString& path = arrPaths[i];
    if (path.Right(4).CompareNoCase(".xml") == 0) continue;
    AddImage(path, 0);
    if (m_bLinked && m_pLink) m_pLink->AddImage(path, 1);
  }
  StartLoader();
}

// ============================================================================================
// the loader
// ============================================================================================

bool CImageBoxGrid::GlobalStop() const { return m_pLoaders && m_pLoaders->IsStopping(); }

void CImageBoxGrid::StartLoader() {
  // A grid has one load at a time, so the former one must have ended before its job is replaced.
  StopLoader();
  m_bLoaded = FALSE;
  m_arrSeries.RemoveAll();
  // Nothing can be read here, but the grid still counts as loaded, so that whoever waits for
  // IsLoaded does not wait for good.
  if (GlobalStop() || !m_hWnd) {
    m_bLoaded = TRUE;
    return;
  }
  auto job = std::make_shared<LoadJob>();
  // Ids and names are copied on the UI thread, so the loader never has to look at a box.
  for (CImageBox* box : m_boxes) job->items.push_back({box->GetBoxId(), box->GetDCMFileName()});
  job->fetcher = m_fetcher;
  job->waitForDownload = m_bWaitForDownload != 0;
  job->loaders = m_pLoaders;
  job->grid = m_hWnd;
  CLoaderList* list = m_pLoaders;
  if (!list) {
    // The grid's own list is made at the first load that needs it. Ended threads are cleared from
    // it at each start, so it does not grow with every load.
    if (!m_ownLoaders) m_ownLoaders = std::make_unique<CLoaderList>();
    m_ownLoaders->RemoveFinished();
    list = m_ownLoaders.get();
  }
  m_job = job;
  // The thread gets a share of the job through a holder on the heap, which LoaderMain takes over
  // and deletes. The job therefore lives on for the thread even after the grid has let go of it.
  if (!list->Start(&CImageBoxGrid::LoaderMain, new std::shared_ptr<LoadJob>(job))) {
    m_job.reset();
    m_bLoaded = TRUE;
  }
}

// Opens and decodes the files of one load, off the UI thread; it touches no window. Decoding is
// most of a load, so plain files are read by a few threads at once; files that are fetched or
// waited for come one at a time, in order, as the downloader delivers them.
UINT CImageBoxGrid::LoaderMain(LPVOID param) {
  std::shared_ptr<LoadJob> job = std::move(*static_cast<std::shared_ptr<LoadJob>*>(param));
  delete static_cast<std::shared_ptr<LoadJob>*>(param);
  // Sized once, before any thread reads, because Post indexes it by item number and uses its size
  // as the end.
  job->ahead.resize(job->items.size());
  bool oneByOne = job->waitForDownload;
  // A single address among the items makes the whole load run on one thread.
  for (const LoadJob::Item& item : job->items) oneByOne = oneByOne || IsAddress(item.name);
  // hardware_concurrency may return 0 when the number is not known; the clamp makes that 1.
  size_t threads = oneByOne ? 1 : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, kLoaderThreads);
  // 20 files give 20 / 8 = 2 threads, 7 files give 0, which is raised to 1, and 100 files give 12,
  // which the limit of 4 cuts down, provided the machine has that many.
  threads = std::min(threads, std::max<size_t>(1, job->items.size() / kItemsPerLoaderThread));
  // The helpers end before this thread does, so whoever joins the loader has joined them too.
  std::vector<std::thread> helpers;
  for (size_t i = 1; i < threads; ++i) {
    // The system can refuse a new thread. Those already started carry on, and this thread reads as
    // well, so the load goes through even without helpers.
    try {
      helpers.emplace_back([job] { job->Read(); });
    } catch (const std::system_error&) {
      break;  // fewer threads read it
    }
  }
  job->Read();
  for (std::thread& helper : helpers) helper.join();
  {
    std::lock_guard<std::mutex> lock(job->mutex);
    // Worked out after the joins, when no thread can change either value any more.
    job->finished = !job->incomplete.load() && job->posted == job->items.size();
  }
  ::PostMessage(job->grid, kLoaderResultMessage, 0, 0);
  // Must stay last. StopLoader stops waiting as soon as it sees this, and the grid may be gone
  // right after, so the closing message is posted before it.
  job->ended = true;
  return 0;
}

void CImageBoxGrid::TakeLoadResults() {
  // A share of its own keeps the job alive if a handler below replaces or drops m_job. A message
  // left over from a stopped load finds no job, or just takes what the new one has ready.
  std::shared_ptr<LoadJob> job = m_job;
  if (!job) return;
  size_t hint = 0;  // results come in box order
  const size_t linkedImages = m_pLink ? m_pLink->m_images.size() : 0;
  for (;;) {
    LoadJob::Result result;
    {
      // The lock covers only the queue. Putting an image in a box can take a while and must not
      // hold up the loader threads.
      std::lock_guard<std::mutex> lock(job->mutex);
      if (job->results.empty()) break;
      result = std::move(job->results.front());
      job->results.pop_front();
    }
    auto owns = [&](CImageBox* box) { return box->GetBoxId() == result.boxId; };
    // After box 4 the search starts at 5, which is normally a hit at once. Only if that fails, for
    // example after boxes were removed, is the whole list searched.
    auto it = std::find_if(m_boxes.begin() + long(std::min(hint, m_boxes.size())), m_boxes.end(), owns);
    if (it == m_boxes.end()) it = std::find_if(m_boxes.begin(), m_boxes.end(), owns);
    if (it == m_boxes.end()) continue;  // removed meanwhile
    CImageBox* box = *it;
    const int index = int(it - m_boxes.begin());
    hint = size_t(index) + 1;
    // The plain pointer is taken before the image moves into the box, because the main grid and
    // the series list below still need it.
    CDcmImage* image = result.image.get();
    if (image) {
      box->TakeImage(std::move(result.image));
    } else if (CDcmImage::IsVideoExtension(CDcmImage::FindExtension(result.name))) {
      box->SetImage(result.name, 0);  // shown by its name
    }
    // The main grid's box at the same place shows the same image without owning it. A place beyond
    // its page has no box there, and the image only joins the list that the page scrolls over.
    if (image && m_bLinked && m_pLink) {
      if (CImageBox* main = m_pLink->GetBox(index)) main->SetImage(image);
      if (index == m_pLink->m_nActive) m_pLink->m_pRefImage = image;
      m_pLink->AppendImage(image, result.name);
    }
    // Each series label is added once, in the order of first appearance. The modality comes from
    // an image only when the examination did not give one.
    if (CDicomInfo* info = image ? image->GetDicomInfo() : nullptr) {
      CString series;
      series.Format("序列%s", info->GetSeriesNo().GetString());
      bool known = false;
      for (int i = 0; i < m_arrSeries.GetSize() && !known; ++i) known = m_arrSeries[i] == series;
      if (!known) m_arrSeries.Add(series);
      if (m_strModality.IsEmpty()) m_strModality = info->GetModality();
    }
    if (m_job != job) return;  // a handler above started or cancelled a load
  }
  // The main grid scrolls over the images it has been given so far.
  if (m_pLink && m_pLink->m_images.size() != linkedImages) m_pLink->UpdateScrollBar();
  bool finished = false;
  {
    // The loader may finish while results are still queued, so both conditions are read under one
    // lock. The load ends when the last result has been taken.
    std::lock_guard<std::mutex> lock(job->mutex);
    finished = job->finished && job->results.empty();
  }
  if (finished) FinishLoad();
}

void CImageBoxGrid::FinishLoad() {
  // The job is dropped and the flag set before the message goes out, so its receiver sees a loaded
  // grid and may start the next load from there.
  m_job.reset();
  RecalcLayout(FALSE);
  m_bLoaded = TRUE;
  if (CWnd* target = NoticeTarget()) target->SendMessage(kLoadedMessage, WPARAM(-1), LPARAM(this));
}

void CImageBoxGrid::StopLoader() {
  // Taking the job out of the member first means that a result message still in the queue finds
  // nothing. Results not yet taken go with the job.
  std::shared_ptr<LoadJob> job = std::move(m_job);
  if (!job) return;
  job->cancel = true;
  // The loader posts and never waits for this thread, so waiting here cannot lock.
  while (!job->ended) std::this_thread::sleep_for(std::chrono::milliseconds(2));
}

void CImageBoxGrid::SetCancel(int bCancel) {
  if (!bCancel) {
    if (m_job) m_job->cancel = false;
    return;
  }
  StopLoader();
  m_bLoaded = TRUE;
}

// ============================================================================================
// boxes
// ============================================================================================

void CImageBoxGrid::GiveBoxFlags(CImageBox* box) {
  box->SetShowText("载入中...");
  box->SetShowPatientInfo(m_bShowPatientInfo);
  box->SetSendSynchronize(m_bSendSynchronize);
  box->SetEnableOperation(m_bInteractive);
  box->ShowRPTCheck(m_bShowRPTCheck);
  box->ShowImageInfo(m_bShowInfo);
  box->ShowMeasureInfo(m_bShowMeasureInfo);
  box->SetDictFile(m_strDictFile);
  box->SetMsgManager(Manager());
  box->SetMsgSourceID(m_nSourceIndex);
  box->SetMouseIcon(m_hMouseIcon);
}

// A mode below 0 opens the file at once, makes the box active and scrolls to it. Other modes only
// give the box its file name, for the loader to fill. Mode 1 also stops at rows x columns boxes,
// and a full page counts as success.
BOOL CImageBoxGrid::AddImage(const CString& strPath, int nMode) {
  if (strPath.IsEmpty() || !m_hWnd) return FALSE;
  if (nMode == 1 && GetBoxCount() >= m_nRows * m_nColumns) {
    RecalcLayout(FALSE);
    return TRUE;
  }
  const CRect rect = GetBoxRect(GetBoxCount(), TRUE);
  auto* box = new CImageBox;
  box->SetBGColor(RGB(0, 0, 0));
  // The id comes from a counter that goes up with each box kept and does not go down on removal.
  // No two boxes share an id, and the loader's results rely on that.
  if (!box->CreateEx(0, AfxRegisterWndClass(CS_DBLCLKS), "ImageItem", WS_CHILD | WS_VISIBLE, rect, this,
                     kFirstBoxId + m_nBoxesMade)) {
    delete box;
    return FALSE;
  }
  GiveBoxFlags(box);
  box->SetBoxId(kFirstBoxId + m_nBoxesMade);
  box->SetImageIndex(GetBoxCount());
  if (nMode < 0) {
    // The box is not in the list yet, so it is simply destroyed. The counter has not moved either,
    // so the next box takes the same id.
    if (!box->SetImage(strPath, 0)) {
      DestroyBox(box, FALSE);
      return FALSE;
    }
    if (box->GetIsVideoFile()) {
      box->SetRPTCheck(FALSE);
      box->ShowRPTCheck(FALSE);
    } else {
      box->SetRPTCheck(m_bReportImage);
    }
    box->ShowFilePath(m_bShowFilePath);
    m_boxes.push_back(box);
    ++m_nBoxesMade;
    m_nActive = GetBoxCount() - 1;
    // The range must be up to date before the scroll below, because ScrollTo clamps the position
    // to it.
    UpdateScrollBar();
    CRect client;
    GetClientRect(&client);
    if (!client.PtInRect(rect.TopLeft())) SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, m_nActive), 0);
    return TRUE;
  }
  if (!box->SetImage(strPath, 1)) {
    DestroyBox(box, FALSE);
    return FALSE;
  }
  if (m_nLayoutMode == 1) box->ShowImageInfo(FALSE);
  box->ShowFilePath(m_bShowFilePath);
  box->SetRPTCheck(m_bReportImage);
  m_boxes.push_back(box);
  ++m_nBoxesMade;
  if (m_nActive < 0) m_nActive = 0;
  UpdateScrollBar();
  return TRUE;
}

void CImageBoxGrid::DestroyBox(CImageBox* box, BOOL bDeleteFile) {
  // The name is read now because the box is gone by the time the file is deleted.
  const CString file = box->GetDCMFileName();
  if (CDcmImage* image = box->GetImage()) {
    // The main grid shows this strip's images, and the big window the active one's; neither
    // may keep an image that goes.
    if (m_pLink) m_pLink->ForgetImage(image);
    for (CImageBox& big : m_big)
      if (big.GetImage() == image) big.SetImage(static_cast<CDcmImage*>(nullptr));
    if (image == m_pRefImage) m_pRefImage = nullptr;
  }
  if (box->m_hWnd) box->DestroyWindow();
  delete box;
  // Comes last, when neither the window nor the image is there to use the file. An address is not
  // a local file and is left alone.
  if (bDeleteFile && !file.IsEmpty() && !IsAddress(file)) DeleteFile(file);
}

void CImageBoxGrid::ForgetImage(CDcmImage* pImage) {
  // The entry becomes null and is not erased, so the images and their paths keep the same indexes.
  // ReloadPage can then open the image again by its path.
  for (size_t i = 0; i < m_images.size(); ++i)
    if (m_images[i] == pImage) m_images[i] = nullptr;
  for (CImageBox* box : m_boxes)
    if (box->GetImage() == pImage) box->SetImage(static_cast<CDcmImage*>(nullptr));
  for (CImageBox& big : m_big)
    if (big.GetImage() == pImage) big.SetImage(static_cast<CDcmImage*>(nullptr));
  if (m_pRefImage == pImage) m_pRefImage = nullptr;
}

BOOL CImageBoxGrid::RemoveBox(int nIndex, BOOL bDeleteFile) {
  CImageBox* box = GetBox(nIndex);
  if (!box) return FALSE;
  // The box leaves the list before it is destroyed, so nothing that happens during its destruction
  // can find it there.
  m_boxes.erase(m_boxes.begin() + nIndex);
  DestroyBox(box, bDeleteFile);
  // The boxes after it move up one place; what they tell names their new place.
  for (int i = nIndex; i < GetBoxCount(); ++i) m_boxes[size_t(i)]->SetImageIndex(i);
  // With box 3 active, removing box 1 makes 2 the active index, which is the same box as before.
  // Removing box 3 itself also gives 2, now the box before it. If the first box goes, the new
  // first one becomes active.
  if (nIndex == m_nActive) {
    --m_nActive;
    if (m_nActive < 0 && !m_boxes.empty()) m_nActive = 0;
  } else if (nIndex < m_nActive) {
    --m_nActive;
  }
  if (m_boxes.empty()) m_nActive = -1;
  return TRUE;
}

void CImageBoxGrid::RemoveAll(BOOL bDeleteFile) {
  std::vector<CImageBox*> boxes;
  // The list is emptied first, so a message that arrives while the boxes are destroyed finds none
  // of them.
  boxes.swap(m_boxes);
  for (CImageBox* box : boxes) DestroyBox(box, bDeleteFile);
  m_nActive = -1;
  m_nFirst = 0;
  if (!m_hWnd) return;
  UpdateScrollBar();
  Invalidate();
}

void CImageBoxGrid::AppendImage(CDcmImage* pImage, const CString& strPath) {
  // The two lists grow together: an index into one is also an index into the other.
  m_images.push_back(pImage);
  m_imagePaths.push_back(strPath);
}

void CImageBoxGrid::ClearImageList() {
  m_images.clear();
  m_imagePaths.clear();
  m_pRefImage = nullptr;
}

// ============================================================================================
// layout and scrolling
// ============================================================================================

CRect CImageBoxGrid::GetBoxRect(int nIndex, BOOL bRelative) {
  CRect client;
  GetClientRect(&client);
  const int W = client.Width(), H = client.Height();
  // A strip's boxes are squares of three quarters of its height: a height of 160 gives 120. The
  // stored size is updated here because the other strip calculations use it.
  if (m_nLayoutMode == 1 && H > 0) m_nBoxWidth = m_nBoxHeight = int(H * 0.75);
  // A box scrolled past gets a negative place: with 8 columns of 120 and the first box 3, box 1 is
  // at -2 and its left edge at -240. RecalcLayout hides it for that reason.
  const int n = bRelative ? nIndex - m_nFirst : nIndex;
  int row = 0, column = 0;
  int width = m_nBoxWidth, height = m_nBoxHeight;
  // In mode 3 the boxes stay where they are and scrolling changes their images, so m_nFirst plays
  // no part. Mode 2 fills column by column, and the other modes row by row.
  if (m_nLayoutMode == 3) {
    width = W / std::max(1, m_nColumns);
    height = H / std::max(1, m_nRows);
    row = nIndex / std::max(1, m_nColumns);
    column = nIndex % std::max(1, m_nColumns);
  } else if (m_nLayoutMode == 2) {
    const int rows = std::max(1, H / std::max(1, m_nBoxHeight));
    row = n % rows;
    column = n / rows;
  } else {
    const int columns = std::max(1, W / std::max(1, m_nBoxWidth));
    row = n / columns;
    column = n % columns;
  }
  CRect rect(column * width, row * height, column * width + width, row * height + height);
  // All boxes move right by the corner's size, which leaves its square free.
  if (m_nCornerId >= 0) rect.OffsetRect(m_nCornerSize, 0);
  return rect;
}

void CImageBoxGrid::RecalcLayout(BOOL bResize) {
  if (!m_hWnd) return;
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  for (int i = 0; i < GetBoxCount(); ++i) {
    CImageBox* box = m_boxes[size_t(i)];
    const CRect rect = GetBoxRect(i, TRUE);
    // Without bResize the boxes are only moved and keep their size, although the new size is
    // passed along.
    const UINT flags = SWP_NOZORDER | SWP_NOACTIVATE | (bResize ? 0 : SWP_NOSIZE);
    box->SetWindowPos(nullptr, rect.left, rect.top, rect.Width(), rect.Height(), flags);
    box->SetIsActive(i == m_nActive);
    box->SetImageIndex(i);
    if (!box->GetIsVideoFile()) box->ShowRPTCheck(m_bShowRPTCheck);
    // Only the top left corner counts. A box cut off at the right or bottom edge is still shown,
    // one that starts left of or above the client area is hidden, and big mode hides them all.
    const bool inside = client.PtInRect(rect.TopLeft()) && !m_bBigMode;
    box->ShowWindow(inside ? SW_SHOWNA : SW_HIDE);
  }
  if (CImageBox* active = GetBox(m_nActive)) {
    // The active box gets the focus only when this grid or one of its children already has it, so
    // a new layout does not pull it away from another window.
    if (::GetFocus() && (::GetFocus() == m_hWnd || ::IsChild(m_hWnd, ::GetFocus()))) active->SetFocus();
    if (!m_pRefImage) m_pRefImage = active->GetImage();
  }
}

// A strip shows one row of boxes sized from its height; the other layouts rows x columns.
int CImageBoxGrid::BoxesPerPage() {
  if (m_nLayoutMode != 1) return std::max(1, m_nRows * m_nColumns);
  CRect client;
  GetClientRect(&client);
  if (client.Height() > 0) m_nBoxWidth = m_nBoxHeight = int(client.Height() * 0.75);
  return std::max(1, client.Width() / std::max(1, m_nBoxWidth));
}

void CImageBoxGrid::UpdateScrollBar() {
  if (!m_hWnd) return;
  if (m_nLayoutMode == 3) {
    // Adding the bar narrows the client area, hence the new layout. That can come back here
    // through OnSize, and the style test then stops it from being added again.
    if (!(GetStyle() & WS_VSCROLL)) {
      ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
      RecalcLayout(TRUE);
    }
    // The bar counts images: 12 images on a 2 x 3 page give positions 0 to 6.
    const int maximum = GetImageCount() - m_nRows * m_nColumns;
    if (maximum < 1) return;
    SetScrollRange(SB_VERT, 0, maximum, FALSE);
    SetScrollPos(SB_VERT, std::min(m_nFirst, maximum), TRUE);
    return;
  }
  const int perPage = BoxesPerPage();
  // Scroll mode 1 moves box by box, otherwise page by page. With 20 boxes and 6 on a page the last
  // position is 14 in the first case and 19 / 6 = 3 in the second.
  const int maximum = m_nScrollMode == 1 ? GetBoxCount() - perPage : (GetBoxCount() - 1) / perPage;
  if (maximum < 1) {
    if (GetStyle() & WS_VSCROLL) ModifyStyle(WS_VSCROLL, 0, SWP_FRAMECHANGED);
    SetScrollRange(SB_VERT, 0, 0, TRUE);
    return;
  }
  if (!(GetStyle() & WS_VSCROLL)) ModifyStyle(0, WS_VSCROLL, SWP_FRAMECHANGED);
  SetScrollRange(SB_VERT, 0, maximum, FALSE);
  const int active = std::max(0, m_nActive);
  SetScrollPos(SB_VERT, m_nScrollMode == 1 ? std::min(active, maximum) : active / perPage, TRUE);
}

void CImageBoxGrid::OnVScroll(UINT code, UINT pos, CScrollBar*) { ScrollTo(code, int(pos)); }

void CImageBoxGrid::ScrollTo(UINT code, int nPos) {
  // Stops only scrolling that starts here. A mirrored scroll sets the position in ReplayOperation
  // without coming through this method.
  if (!m_bInteractive) return;
  if (m_bBigMode) ShowBigMode(FALSE);
  int minimum = 0, maximum = 0;
  GetScrollRange(SB_VERT, &minimum, &maximum);
  int position = GetScrollPos(SB_VERT);
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP:
      position = std::max(minimum, position - 1);
      break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN:
      position = std::min(maximum, position + 1);
      break;
    case SB_THUMBTRACK:
      position = nPos;
      break;
    default:
      return;
  }
  // std::clamp needs a lower bound that is not above the upper one, hence the inner max.
  position = std::clamp(position, minimum, std::max(minimum, maximum));
  // By pages, position 2 with 6 boxes on a page makes box 12 the first. Otherwise the position is
  // the first index itself, and an unchanged one ends here without sending or drawing.
  if (m_nScrollMode == 0 && m_nLayoutMode != 3) {
    m_nFirst = BoxesPerPage() * position;
  } else {
    if (position == m_nFirst) return;
    m_nFirst = position;
  }
  SetScrollPos(SB_VERT, position, TRUE);
  // Position and first index are both sent, because in page scrolling they are different numbers.
  if (m_nSourceIndex >= 0) Manager()->SendVScroll(m_nSourceIndex, position, m_nFirst);
  ShowFromFirst();
}

void CImageBoxGrid::ShowFromFirst() {
  if (m_nLayoutMode == 3) {
    ReloadPage();
  } else {
    RecalcLayout(FALSE);
    if (m_nLayoutMode == 1) Invalidate();
  }
}

void CImageBoxGrid::SetLayout(int nRows, int nColumns, BOOL bForce) {
  if (m_bBigMode) ShowBigMode(FALSE);
  if (nRows < 1 || nColumns < 1 || !m_hWnd) return;
  if (m_nCornerId >= 0) InvalidateRect(CornerRect(), FALSE);
  CRect client;
  GetClientRect(&client);
  const int oldCapacity = m_nRows * m_nColumns, capacity = nRows * nColumns;
  // Stored before any box is added below: AddImage in mode 1 compares the number of boxes with
  // these values and would see a full page otherwise.
  m_nRows = nRows;
  m_nColumns = nColumns;
  m_nBoxWidth = client.Width() / nColumns;
  m_nBoxHeight = client.Height() / nRows;
  if (m_nLayoutMode != 3) {
    UpdateScrollBar();
    RecalcLayout(TRUE);
    return;
  }
  // A smaller page in mode 3 loses its boxes from the end. The images stay listed, so scrolling
  // still reaches them.
  if (capacity < oldCapacity) {
    while (GetBoxCount() > capacity) RemoveBox(GetBoxCount() - 1, FALSE);
  } else if (capacity == oldCapacity) {
    if (!bForce) return;
    UpdateScrollBar();
    RecalcLayout(TRUE);
    return;
  } else {
    const int images = GetImageCount();
    // Moves the page back so that it stays full. With 12 images, first 8 and a change from 2 x 2
    // to 2 x 3, 12 is less than 6 + 8, so the first becomes 6 and the page shows images 6 to 11.
    if (images >= capacity && images < capacity + m_nFirst) m_nFirst = images - capacity;
    for (int i = oldCapacity; i < std::min(capacity, images); ++i) {
      const int n = i + m_nFirst;
      if (n >= 0 && n < images) AddImage(m_imagePaths[size_t(n)], 1);
    }
  }
  UpdateScrollBar();
  RecalcLayout(TRUE);
  // The first image may have moved, so the old boxes need their images set again as well as the
  // new ones.
  ReloadPage();
}

namespace {

// Copies the reference image's display state to another image, each change at once.
void CopyState(CDcmImage& from, CDcmImage& to, CImageBox* box) {
  // Each setting is compared first, so an image that is already in the same state is not worked
  // over again.
  if (to.GetInverse() != from.GetInverse()) to.SetInverse(from.GetInverse(), 1);
  if (to.GetReversed() != from.GetReversed()) to.SetReverse(from.GetReversed());
  if (to.GetFilped() != from.GetFilped()) to.SetFlip(from.GetFilped());
  if (to.GetRotatedAngle() != from.GetRotatedAngle()) {
    to.SetRotateAngle(from.GetRotatedAngle(), 1);
    // A turned image has other proportions, so the box has to turn its picture rectangle along
    // with it.
    if (box) box->RotateImageRect();
  }
  // A reset is repeated on the other image instead of copying the numbers, and it goes before a
  // changed window. If neither was done, the image keeps its own values.
  if (from.GetHasResetBoth())
    to.ResetBoth();
  else if (from.GetWindowWidthLevelChanged())
    to.AdjustBoth(from.GetWindowWidth(), from.GetWindowCenter(), 0);
}

}  // namespace

void CImageBoxGrid::ReloadPage() {
  const int count = std::min(m_nRows * m_nColumns, GetBoxCount());
  for (int i = 0; i < count; ++i) {
    CImageBox* box = m_boxes[size_t(i)];
    if (!box->m_hWnd) continue;
    // Box i shows image m_nFirst + i: with the first at 6, box 0 shows image 6. Boxes past the end
    // of the list are left as they are.
    const int n = m_nFirst + i;
    if (n < 0 || n >= GetImageCount()) break;
    CDcmImage* image = m_images[size_t(n)];
    if (image)
      box->SetImage(image);
    else if (!box->SetImage(m_imagePaths[size_t(n)], 0))
      box->SetImage(m_imagePaths[size_t(n)], 1);  // not there (yet): the box keeps its name
    CDcmImage* shown = box->GetImage();
    // Images that scroll into view take on the reference image's state, so that with apply-all the
    // whole examination looks alike.
    if (m_bApplyAll && m_pRefImage && shown && shown != m_pRefImage) CopyState(*m_pRefImage, *shown, box);
    box->Invalidate(FALSE);
  }
}

// ============================================================================================
// commands
// ============================================================================================

BOOL CImageBoxGrid::DoBoxCommand(CImageBox* box, int nCommand) {
  // Each command starts from no mode, so choosing a new tool ends the one before. This happens for
  // a command the switch does not know as well, though that one gives FALSE.
  box->SetOpMode(CDicomWnd::kOpNone);
  box->SetOverLayMode(CDicomWnd::kOverlayNone);
  switch (nCommand) {
    case 1003:
      if (CDcmImage* image = box->GetImage()) image->ResetBoth();
      box->Invalidate(FALSE);
      return TRUE;
    case 5000:
      box->SetOpMode(CDicomWnd::kOpPan);
      return TRUE;
    case 5001:
      box->SetOpMode(CDicomWnd::kOpMagnifier);
      return TRUE;
    case 5002:
      box->SetOpMode(CDicomWnd::kOpZoom);
      return TRUE;
    case 5003:
      box->ResetImageSize();
      return TRUE;
    case 5004:
      box->InverseImage();
      return TRUE;
    case 5005:
      box->RotateRight();
      return TRUE;
    case 5006:
      box->RotateLeft();
      return TRUE;
    case 5007:
      box->FlipImage();
      return TRUE;
    case 5008:
      box->ReverseImage();
      return TRUE;
    case 5100:
      box->OnDrawVisible();
      return TRUE;
    case 5101:
      box->OnOverlayEraseall();
      return TRUE;
    case 5102:
      box->SetOverLayShape(CDicomWnd::kShapeNone);
      return TRUE;
    case 5110:
      box->SetOpMode(CDicomWnd::kOpValue);
      return TRUE;
    case 5111:
      box->SetOverLayMode(CDicomWnd::kOverlayDraw);
      box->SetOverLayShape(CDicomWnd::kShapeText);
      return TRUE;
    default:
      // The shape number is the distance from 5102: 5103 gives 1, 5107 gives 5 and 5109 gives 7.
      if (nCommand >= 5103 && nCommand <= 5109) {
        box->SetOverLayMode(CDicomWnd::kOverlayDraw);
        box->SetOverLayShape(nCommand - 5102);
        return TRUE;
      }
      return FALSE;
  }
}

BOOL CImageBoxGrid::RunCommand(int nCommand, int nOrigin) {
  // An origin below 0 marks a command given here, which is sent on. ReplayOperation passes 0, so a
  // mirrored command does not go round again.
  if (nOrigin < 0) Manager()->SendRunCommand(m_nSourceIndex, nCommand);
  CString line;
  line.Format("RunCommand %d %d", nCommand, nOrigin);
  Record(line);
  if (m_bBigMode && m_big[0].m_hWnd) DoBoxCommand(&m_big[0], nCommand);
  // The drawing and measuring commands 5103 to 5111 go to the active box alone, even with
  // apply-all on.
  const bool one = !m_bApplyAll || (nCommand >= 5103 && nCommand <= 5111);
  if (one) {
    if (m_nActive < 0) return FALSE;
    CImageBox* box = GetBox(m_nActive);
    if (!box) return TRUE;
    box->SetFocus();
    return DoBoxCommand(box, nCommand);
  }
  for (CImageBox* box : m_boxes)
    if (!DoBoxCommand(box, nCommand)) return FALSE;
  if (CImageBox* active = GetBox(m_nActive)) {
    // The active image becomes the reference, so ReloadPage gives its state to images that come
    // into view later. Without an image there, the old reference stays.
    m_pRefImage = active->GetImage() ? active->GetImage() : m_pRefImage;
    active->SetFocus();
  }
  return TRUE;
}

void CImageBoxGrid::SetOpMode(int nMode) {
  CString line;
  line.Format("SetOpMode %d", nMode);
  Record(line);
  if (m_bApplyAll) {
    for (CImageBox* box : m_boxes) box->SetOpMode(nMode);
  } else if (CImageBox* box = GetBox(m_nActive)) {
    box->SetOpMode(nMode);
  }
}

int CImageBoxGrid::SetOverLayMode(int nMode) {
  CString line;
  line.Format("SetOverLayMode %d", nMode);
  Record(line);
  // Goes to all boxes whatever apply-all says, unlike the operation mode and the shape.
  for (CImageBox* box : m_boxes) box->SetOverLayMode(nMode);
  return GetBoxCount();
}

void CImageBoxGrid::SetOverLayShape(int nShape) {
  CString line;
  line.Format("SetOverLayShape %d", nShape);
  Record(line);
  if (m_bApplyAll) {
    for (CImageBox* box : m_boxes) box->SetOverLayShape(nShape);
  } else if (CImageBox* box = GetBox(m_nActive)) {
    box->SetOverLayShape(nShape);
    if (nShape == CDicomWnd::kShapeText) m_ptRightClick = CPoint(-1, -1);
  }
}

void CImageBoxGrid::SetWinLevel(int nType, int nWidth, int nCentre) {
  CString line;
  line.Format("SetWinLevel %d %d %d", nType, nWidth, nCentre);
  Record(line);
  if (m_bBigMode && m_big[0].m_hWnd) m_big[0].ChangeWL(nType, nWidth, nCentre, -1);
  if (m_bApplyAll) {
    for (CImageBox* box : m_boxes) box->ChangeWL(nType, nWidth, nCentre, -1);
  } else if (CImageBox* box = GetBox(m_nActive)) {
    box->ChangeWL(nType, nWidth, nCentre, -1);
  }
}

void CImageBoxGrid::SetShowPatientInfo(int nShow) {
  m_bShowPatientInfo = nShow;
  CString line;
  line.Format("SetShowPatientInfo %d", nShow);
  Record(line);
  for (CImageBox* box : m_boxes) box->SetShowPatientInfo(nShow);
}

void CImageBoxGrid::ShowBigMode(BOOL bShow) {
  CImageBox& big = m_big[0];
  if (!big.m_hWnd) return;
  big.SetShowPatientInfo(m_bShowPatientInfo);
  big.SetSendSynchronize(m_bSendSynchronize);
  big.SetEnableOperation(m_bInteractive);
  // Outside layout mode 3 only the flag changes; the big window is neither filled nor shown.
  if (m_nLayoutMode != 3) {
    m_bBigMode = bShow;
    return;
  }
  CImageBox* active = GetBox(m_nActive);
  if (bShow && active) {
    big.ShowImageInfo(m_bShowInfo);
    // The big window is given the active box's own image and not a copy, so what is done there is
    // done to that image. DestroyBox and ForgetImage clear it here for the same reason.
    big.SetImage(active->GetImage());
    big.SetImageIndex(m_nActive);
    big.SetWindowPos(&CWnd::wndTop, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    big.SetBigMode(1);
    big.SetMsgManager(Manager());
    big.SetMsgSourceID(m_nSourceIndex);
    big.SetMouseIcon(m_hMouseIcon);
    big.UpdateOverlayView();
    big.ShowWindow(SW_SHOW);
    big.SetFocus();
  } else if (!bShow) {
    big.ShowWindow(SW_HIDE);
    if (active) {
      // The overlays may have changed in the big window, so the box builds its view of them again
      // before it repaints.
      active->UpdateOverlayView();
      active->Invalidate(FALSE);
      active->SetFocus();
    }
  }
  // Without an active box there is nothing to enlarge, so the flag stays off and the boxes below
  // stay visible.
  m_bBigMode = bShow && active;
  for (int i = 0; i < std::min(GetBoxCount(), m_nRows * m_nColumns); ++i) {
    CImageBox* box = m_boxes[size_t(i)];
    box->ShowWindow(m_bBigMode ? SW_HIDE : SW_SHOWNA);
    box->SetSendSynchronize(m_bBigMode ? 0 : m_bSendSynchronize);
  }
}

// ============================================================================================
// what the boxes tell
// ============================================================================================

void CImageBoxGrid::SetSelection() {
  int mainRows = 0, mainColumns = 0;
  if (m_pLink) m_pLink->GetRowsCols(mainRows, mainColumns);
  for (int i = 0; i < GetBoxCount(); ++i) {
    CImageBox* box = m_boxes[size_t(i)];
    box->SetIsActive(i == m_nActive);
    // Marks the boxes that fill the main grid's page, counted from the active one: with box 3
    // active and a 2 x 3 main grid, boxes 3 to 8.
    if (m_pLink) box->SetIsSelected(i >= m_nActive && i < m_nActive + mainRows * mainColumns);
  }
}

void CImageBoxGrid::OnBoxNotice(const DicomWndNotice& notice) {
  const int index = notice.nImageIndex;
  const int page = m_nRows * m_nColumns;
  switch (notice.nEvent) {
    case WM_KEYDOWN:
      switch (notice.wParam) {
        case VK_PRIOR:
          SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, m_nFirst - page), 0);
          break;
        case VK_NEXT:
          SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, m_nFirst + page), 0);
          break;
        case VK_END:
          // The number lies past the last position on purpose; ScrollTo clamps it to the end of
          // the range.
          SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, std::max(GetImageCount(), GetBoxCount())), 0);
          break;
        case VK_HOME:
          SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 0), 0);
          break;
        case VK_LEFT:
        case VK_UP:
          SendMessage(WM_VSCROLL, SB_PAGEUP, 0);
          break;
        case VK_RIGHT:
        case VK_DOWN:
          SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
          break;
        default:
          break;
      }
      break;
    case WM_MOUSEMOVE:
      if (m_bRightDown) m_bSuppressMenu = TRUE;
      break;
    case WM_LBUTTONDOWN: {
      const bool mainEmpty = m_pLink && m_pLink->GetBoxCount() == 0;
      // A second click on the active box changes nothing, unless the main grid is empty and has to
      // be filled.
      if (index == m_nActive && !mainEmpty) break;
      if (m_pLink) {
        if (mainEmpty) {
          int rows = 0, columns = 0;
          m_pLink->GetRowsCols(rows, columns);
          // The main grid gets one page of boxes from the strip's active box on. Near the end of
          // the strip GetBox gives null, and the page is left partly empty.
          const int from = std::max(0, m_nActive);
          for (int i = from; i < from + rows * columns; ++i)
            if (CImageBox* box = GetBox(i)) m_pLink->AddImage(box->GetDCMFileName(), 1);
          CWnd* parent = GetParent();
          if (CWnd* top = parent ? parent->GetParent() : nullptr)
            top->SendMessage(kMainFilledMessage, WPARAM(-1), 0);
        }
        m_pLink->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, index), 0);
      }
      m_nActive = index;
      SetSelection();
      if (CImageBox* box = GetBox(index)) box->SetFocus();
      break;
    }
    case WM_LBUTTONDBLCLK:
      if (m_nLayoutMode != 1 && m_nLayoutMode != 2) ShowBigMode(!m_bBigMode);
      break;
    case WM_RBUTTONDOWN:
      if (GetBox(index)) {
        m_nActive = index;
        SetSelection();
        m_bRightDown = TRUE;
        m_ptRightClick = notice.pt;
        GetBox(index)->SetFocus();
      }
      break;
    case WM_RBUTTONUP: {
      m_bRightDown = FALSE;
      if (m_pLink)
        if (CImageBox* box = m_pLink->GetBox(index)) box->Invalidate(FALSE);
      // A box that works the image with the mouse keeps the button up to itself: its menu is
      // the grid's.
      CPoint pt = notice.pt;
      ::ClientToScreen(notice.hWnd, &pt);
      ShowContextMenu(pt);
      break;
    }
    case WM_MOUSEWHEEL:
      // The high word is signed: 120 scrolls up and -120 down. One notice is one step, however
      // large its delta.
      SendMessage(WM_VSCROLL, short(HIWORD(notice.wParam)) < 1 ? SB_LINEDOWN : SB_LINEUP, 0);
      break;
    default:
      break;
  }
}

void CImageBoxGrid::OnBoxLink(const DicomWndLink& link) {
  if (!m_bApplyAll) return;
  for (CImageBox* box : m_boxes) {
    // The box that reports the change has already made it; applying it there again would double a
    // move or a zoom.
    if (box->GetImageIndex() == link.nSource) continue;
    switch (link.nCode) {
      case CDicomWnd::kLinkMove:
        box->MoveImage(CPoint(link.nValues[0], link.nValues[1]));
        break;
      case CDicomWnd::kLinkZoom:
        box->ZoomImage(CPoint(link.nValues[0], link.nValues[1]));
        break;
      case CDicomWnd::kLinkWindowLevel:
        box->ChangeWL(link.nValues[0], link.nValues[1], link.nValues[2], -1);
        break;
      default:
        return;
    }
  }
}

// ============================================================================================
// mirrored operations
// ============================================================================================

bool CImageBoxGrid::ReplayOperation(UINT code, WPARAM wParam, const CNDKMessage& message) {
  // TRUE means the message ends here, and that includes one of the wrong shape, which is dropped.
  // Only a code that is not listed gives FALSE and goes on to the base class.
  const long count = message.GetNbElements();
  // Where a box operation names its box: the element count it must have and the box's element.
  long expected = 0;
  switch (code) {
    case CMsgManager::kOpLButtonDblClk:
    case CMsgManager::kOpLButtonDown:
    case CMsgManager::kOpLButtonUp:
    case CMsgManager::kOpRButtonDown:
    case CMsgManager::kOpRButtonUp:
    case CMsgManager::kOpImageWLAdjust:
    case CMsgManager::kOpMouseMove:
      expected = 8;
      break;
    case CMsgManager::kOpMouseHover:
    case CMsgManager::kOpMouseLeave:
    case CMsgManager::kOpMoveImage:
    case CMsgManager::kOpOverlayData:
      expected = 7;
      break;
    case CMsgManager::kOpMouseWheel:
      expected = 9;
      break;
    case kRunCommandCode: {
      if (count != 4 || message.GetDataTypeAt(3) != NDKDataInt) return true;
      int command = 0;
      message.GetAt(3, command);
      RunCommand(command, 0);
      return true;
    }
    case CMsgManager::kOpVScroll: {
      if (count != 5) return true;
      long position = 0, first = 0;
      message.GetAt(3, position);
      message.GetAt(4, first);
      // The first index alone decides whether there is anything to do. It is set directly, without
      // ScrollTo, so the scroll is not sent out again.
      if (first == m_nFirst) return true;
      const int limit = std::max(GetImageCount(), GetBoxCount());
      if (first < 0 || first > limit) return true;
      SetScrollPos(SB_VERT, int(position), TRUE);
      m_nFirst = int(first);
      if (m_bBigMode) ShowBigMode(FALSE);
      ShowFromFirst();
      return true;
    }
    case CMsgManager::kOpHScroll:
      return true;
    default:
      return false;
  }
  // A hover or leave of another length is about the grid as a whole, not a box; it only records
  // whether the remote pointer is inside.
  if ((code == CMsgManager::kOpMouseHover || code == CMsgManager::kOpMouseLeave) && count != expected) {
    m_bRemoteInside = code == CMsgManager::kOpMouseHover;
    return true;
  }
  if (code == CMsgManager::kOpMouseMove && count == 6) return true;  // the pointer over the grid
  if (count != expected || message.GetDataTypeAt(count - 2) != NDKDataInt ||
      message.GetDataTypeAt(count - 1) != NDKDataChar)
    return true;
  int box = -1;
  char big = 0;
  message.GetAt(count - 2, box);
  message.GetAt(count - 1, big);
  // The value picks from two big windows below, so anything outside 0 to 2 is dropped.
  if (big < 0 || big > 2) return true;
  if (code == CMsgManager::kOpMouseMove || code == CMsgManager::kOpMoveImage ||
      code == CMsgManager::kOpOverlayData) {
    // In mode 3 the big window is opened or closed to match the sender before the operation is
    // passed on, so that it lands in a window that is showing.
    if (m_nLayoutMode == 3 && (big > 0) != (m_bBigMode != FALSE)) ShowBigMode(big > 0);
  }
  CWnd* target = big > 0 ? static_cast<CWnd*>(&m_big[big - 1]) : GetBox(box);
  if (!target || !target->m_hWnd) return true;
  // Sent and not posted, because the pointer is only good during this call. The box checks the
  // remaining element kinds itself.
  target->SendMessage(code, wParam, reinterpret_cast<LPARAM>(&message));
  return true;
}

// ============================================================================================
// the display state
// ============================================================================================

BOOL CImageBoxGrid::GetImageState(ImageSyncState& state) const {
  // Without a reference image there is no state to give, and the caller's structure is left
  // untouched.
  if (!m_pRefImage) return FALSE;
  state = ImageSyncState();
  state.inverse = m_pRefImage->GetInverse() ? 1 : 0;
  state.reversed = m_pRefImage->GetReversed() ? 1 : 0;
  state.flipped = m_pRefImage->GetFilped() ? 1 : 0;
  state.reset = m_pRefImage->GetHasResetBoth() ? 1 : 0;
  state.angle = int16_t(m_pRefImage->GetRotatedAngle());
  state.levelChanged = m_pRefImage->GetWindowWidthLevelChanged() ? 1 : 0;
  // Window values are cut to whole numbers: a width of 350.7 goes out as 350.
  state.width = int32_t(m_pRefImage->GetWindowWidth());
  state.center = int32_t(m_pRefImage->GetWindowCenter());
  return TRUE;
}

BOOL CImageBoxGrid::ApplyImageState(const ImageSyncState& state) {
  CDcmImage* image = m_pRefImage;
  if (!image) return FALSE;
  bool changed = false;
  if (image->GetInverse() != (state.inverse != 0)) image->SetInverse(state.inverse != 0, 1), changed = true;
  if (image->GetReversed() != (state.reversed != 0)) image->SetReverse(state.reversed != 0), changed = true;
  if (image->GetFilped() != (state.flipped != 0)) image->SetFlip(state.flipped != 0), changed = true;
  if (state.HasQuarterAngle() && image->GetRotatedAngle() != state.angle)
    image->SetRotateAngle(state.angle, 1), changed = true;
  // A reset goes before the window values. If neither is asked for and nothing above changed, the
  // method returns without reloading the page.
  if (state.reset) {
    image->ResetBoth();
  } else if (state.levelChanged) {
    image->AdjustBoth(state.width, state.center, 0);
  } else if (!changed) {
    return TRUE;
  }
  // The reload also passes the new state to the other images on the page when apply-all is on. The
  // loop after it repaints every box that shows the reference image, including those ReloadPage
  // did not reach.
  ReloadPage();
  for (CImageBox* box : m_boxes)
    if (box->GetImage() == image) box->Invalidate(FALSE);
  return TRUE;
}
