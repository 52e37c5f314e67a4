// CStoreImage
//
// [SECTION] construction, paths and status
// [SECTION] downloads
// [SECTION] opening and unloading
// [SECTION] values
// [SECTION] saving and building
// [SECTION] file names as numbers
// [SECTION] referenced images
#include <store/StoreImage.h>

#include <radix/COverLay.h>
#include <stratum/CxImage.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <store/VqNetHttp.h>
#include <store/VqNetManager.h>
#include <store/VqNetServer.h>

#include <base/Clock.h>
#include <base/File.h>
#include <base/FileSystem.h>
#include <base/Memory.h>
#include <base/Path.h>

#include <ui/CWnd.h>
#include <ui/MessageBox.h>
#include <ui/WindowApi.h>

#include <cstdlib>

namespace {

// GetFreeMemory asks this function when one is set and the system when it is null. GetFreeMemory
// loads it once into a local, so clearing it on another thread cannot slip between the test and
// the call.
std::atomic<CStoreImage::FREE_MEMORY_PROBE> g_probe{nullptr};

// At or below this much free physical memory no image but a study's first is opened.
constexpr ULONGLONG kMinFreeMemory = 67108864;

// GetKeyState keeps "down" in the high bit and the toggle state in the low one, hence the mask.
bool KeyHeld(int key) { return (GetKeyState(key) & 0x8000) != 0; }

}  // namespace

// ============================================================================================
// [SECTION] construction, paths and status
// ============================================================================================

CStoreImage::CStoreImage() { InitializeCriticalSection(&m_cs); }

namespace {
// Borrowed, not copied. The destructor of an image still calls release through it, so the hooks
// must outlive the images or be set back to null first.
const CStoreImage::CornerTextHooks* g_cornerTexts = nullptr;
}

void CStoreImage::SetCornerTextHooks(const CornerTextHooks* hooks) { g_cornerTexts = hooks; }

// The order matters: viewers hear event 12 and the hooks release their part while the members
// still exist, then the items leave their pools, then a running download is waited for, and the
// deletes come last.
CStoreImage::~CStoreImage() {
  OnImageChange(12);
  if (g_cornerTexts && g_cornerTexts->release) g_cornerTexts->release(this);
  // A queued or running item of this image must be gone before the image and its items are.
  if (m_pNetImage && m_pNetManagerImage) m_pNetManagerImage->RemoveItem(m_pNetImage);
  if (m_pNetBase && m_pNetManager) m_pNetManager->RemoveItem(m_pNetBase);
  EnterCriticalSection(&m_cs);
  // The lock is given up around the sleep because SetDownloading needs it to clear the flag;
  // holding it through the wait would hang both threads.
  while (m_bDownloading) {
    LeaveCriticalSection(&m_cs);
    ::Sleep(10);
    EnterCriticalSection(&m_cs);
  }
  m_bDownloading = 0;
  LeaveCriticalSection(&m_cs);
  m_nValid = 0;
  delete m_pNetBase;
  delete m_pNetImage;
  delete m_pDicomImage;
  delete m_pThumbnail;
  DeleteCriticalSection(&m_cs);
}

void CStoreImage::SetLocalFilePath(CString path) { m_strLocalFilePath = LocalPathOf(path); }

// Cuts the query off a path: "a/1.dcm?x=2" becomes "a/1.dcm". A '?' in first place leaves the text
// unchanged.
CString CStoreImage::LocalPathOf(CString path) {
  int query = path.Find('?');
  return query > 0 ? path.Left(query) : path;
}

// The exchange hands back the old value in one step, so two threads setting 100 together count
// down once. Opening and unloading write m_nStatus directly and so leave the study's count alone,
// for example when ImageUnload goes back to 100.
void CStoreImage::SetStatus(int status) {
  int previous = m_nStatus.exchange(status);
  if ((status == 100 || status == -100) && previous != 100 && m_pMyStoreStudy)
    m_pMyStoreStudy->AddFileCountDown(1);
}

// While a download runs, a status outside 0 to 100 is reported as 50: an image at -1000 that is
// being fetched again reads as half done, while 37 stays 37.
int CStoreImage::GetStatus() {
  EnterCriticalSection(&m_cs);
  int downloading = m_bDownloading;
  LeaveCriticalSection(&m_cs);
  int status = m_nStatus;
  if (downloading && (status < 0 || status > 100)) return 50;
  return status;
}

// The thresholds run from high to low, so the first match settles the range and their order must
// be kept. 1 to 99 is shown as a percentage; of the negative values just -100 and -1000 have a
// text.
CString CStoreImage::GetStatusText() {
  int status = m_nStatus;
  CString text;
  if (status >= 1200) return "卸载中";
  if (status >= 1150) return "请求从内存中卸载，全部不留";
  if (status >= 1100) return "请求从内存中卸载，只剩下一帧";
  if (status >= 1000) return "已装载到内存中,可以用来显示";
  if (status >= 250) return "";
  if (status >= 200) return "";
  if (status >= 100) return "文件已经存在本地，可以用来打开";
  if (status == 0) {
    int frames = GetNumberOfFrames();
    if (frames > 1) {
      text.Format("待下载[%d帧]", frames);
      return text;
    }
    return "等待下载";
  }
  if (status > 0) {
    text.Format("下载中:%d%%", status);
    CString speed = GetDownSpeed();
    if (!speed.IsEmpty()) text += "\r\n" + speed;
    return text;
  }
  if (status == -100) return "下载失败";
  if (status == -1000) return "打开失败";
  return "";
}

// The destructor waits for this flag to drop, so whoever clears it must be finished with the image
// by then.
void CStoreImage::SetDownloading(int downloading) {
  EnterCriticalSection(&m_cs);
  m_bDownloading = downloading;
  LeaveCriticalSection(&m_cs);
}

// Takes bytes per second and steps by 1024: 512 gives "512.00B/s", 1536 gives "1.50KB/s". The text
// is built outside the lock, which covers just the assignment that GetDownSpeed may be reading.
void CStoreImage::SetDownSpeed(double speed) {
  const char* unit = "B";
  if (speed >= 1048576) {
    speed /= 1048576;
    unit = "MB";
  } else if (speed >= 1024) {
    speed /= 1024;
    unit = "KB";
  }
  CString text;
  text.Format("%.2f%s/s", speed, unit);
  EnterCriticalSection(&m_cs);
  m_strDownSpeed = text;
  LeaveCriticalSection(&m_cs);
}

CString CStoreImage::GetDownSpeed() {
  EnterCriticalSection(&m_cs);
  CString text = m_strDownSpeed;
  LeaveCriticalSection(&m_cs);
  return text;
}

// The item becomes the image's own and is deleted by the destructor; the pool and the server stay
// with their owners. Both casts are unchecked, so the pointers must really be of these types.
void CStoreImage::SetNetBase(CVqNetBase* item, void* pool, void* server) {
  m_pNetBase = item;
  m_pNetManager = static_cast<CVqNetManager*>(pool);
  m_pVqNetServer = static_cast<CVqNetServer*>(server);
}

// ============================================================================================
// [SECTION] downloads
// ============================================================================================

int CStoreImage::DoDownImage(int deleteFirst) {
  // Each path returns 1, also this one that does nothing, so the result does not tell whether a
  // download was queued.
  if (!m_pMyStoreStudy || !m_pNetManager || !m_pVqNetServer || m_bDownloading) return 1;
  // The study's address is the key under which its items go into the pool; the opening pool gets
  // the same key.
  unsigned long key = reinterpret_cast<unsigned long>(m_pMyStoreStudy);
  if (deleteFirst) DeleteFile(m_strLocalFilePath);
  if (m_pNetBase) {
    m_pNetBase->m_bStop = 0;
    // An item that exists is used again: its stop flag is cleared and it is moved forward. If it
    // cannot be moved, it is queued anew with status 0, but just when the caller asked for a fresh
    // file.
    if (!m_pNetManager->MoveHead(m_pNetBase) && deleteFirst) {
      SetStatus(0);
      m_pNetManager->AddWork(m_pNetBase, key, 0);
    }
    return 1;
  }
  CString source = m_pVqNetServer->m_strRootUrl;
  if (source.IsEmpty()) source = m_strRemoteFilePath;
  source.MakeLower();
  if (source.Left(7) == "http://" || source.Left(8) == "https://") {
    m_pNetBase = new CVqNetHttp(m_pVqNetServer, this);
    SetStatus(0);
    m_pNetManager->AddWork(m_pNetBase, key, 0);
  }
  return 1;
}

// Brings this image's download to the front at the cost of another. Returns 0 when the file is
// already here or there is no study.
int CStoreImage::StopAndDown() {
  if (m_nStatus >= 100 || !m_pMyStoreStudy) return 0;
  DoDownImage(1);
  // The image that gave way is queued again, without deleting its file. Its flag must drop first,
  // since DoDownImage returns at once while a download is marked as running; the calling thread
  // blocks here in steps of 100 ms.
  if (CStoreImage* other = m_pMyStoreStudy->StopDownload(this)) {
    while (other->GetDownloading()) ::Sleep(100);
    other->DoDownImage(0);
  }
  return 1;
}

// Just raises the flag and does not wait for the transfer to end; the next DoDownImage clears it.
void CStoreImage::StopDownload() {
  if (m_pNetBase) m_pNetBase->m_bStop = 1;
}

// ============================================================================================
// [SECTION] opening and unloading
// ============================================================================================

void CStoreImage::SetFreeMemoryProbe(FREE_MEMORY_PROBE probe) { g_probe = probe; }

// Both GetDicomImage and OpenAhead compare this with kMinFreeMemory before they queue an opening.
ULONGLONG CStoreImage::GetFreeMemory() {
  if (FREE_MEMORY_PROBE probe = g_probe) return probe();
  MEMORYSTATUS status;
  GlobalMemoryStatus(&status);
  return status.dwAvailPhys;
}

// Returns the image once it is open; otherwise it usually starts what brings the image nearer and
// returns null, so callers must cope with null and ask again. openNow opens on the calling thread,
// while without it the work goes to the pool. promote moves a waiting download forward.
CDicomImage* CStoreImage::GetDicomImage(int openNow, int promote) {
  int status = m_nStatus;
  if (status >= 1200) return nullptr;
  if (!m_pDicomImage) {
    try {
      m_pDicomImage = new CDicomImage;
    } catch (...) {
      m_pDicomImage = nullptr;
      return nullptr;
    }
  }
  // From 1000 to 1199 the object is open, though its pixels may be gone. DoOpenImage unloads at
  // exactly 1100 or 1150, so writing 1000 here makes it leave the pixels alone.
  if (status >= 1000) {
    m_nStatus = 1000;  // cancels an unload queued with 1100 or 1150
    m_nOpenAheadFrom = 0;
    CDicomInfo* info = m_pDicomImage->GetDicomInfo();
    // A structured report has no pixels, so trying to reload them would be wasted work.
    if (info->m_strModality == "SR") return m_pDicomImage;
    if (!m_pDicomImage->GetCurrentDcmPixels()) m_pDicomImage->PixelReload(-1);
    // Still nothing to show after the reload: the object may just carry rescale values for other
    // images, which is looked up once.
    if (!m_pDicomImage->GetCurrentDcmPixels()) CheckIsRefImageSequence();
    LoadDicomInfoShower();
    return m_pDicomImage;
  }
  if (status >= 100) {
    // The image with index 0 in its study skips the pool and the memory limit and opens on the
    // calling thread.
    bool first = m_nIndexInStudy == 0;
    if (status == 200 && m_nOpenAheadFrom) {
      // Read ahead and now wanted: opened at once where it would be, else first in the queue.
      if (openNow || first || !m_pNetManagerImage) {
        // If the entry was still waiting, the status falls back, for example from 200 to 100, and
        // the opening goes on below. If a worker already has it, the status stays at 200 or more
        // and the later test returns null.
        CancelOpenAhead();
        status = m_nStatus;
      } else {
        m_pNetManagerImage->MoveHead(m_pNetImage);
        m_nOpenAheadFrom = 0;
      }
    }
    if (!openNow && !first && m_pNetManagerImage) {
      // Already queued or being opened; a second entry for the same item must not be made.
      if (status >= 200) return nullptr;
      // Too little memory leaves the status as it was, so a later call tries again.
      if (GetFreeMemory() <= kMinFreeMemory) return nullptr;
      if (!m_pNetImage) m_pNetImage = new CVqNetImage;
      m_pNetImage->m_pStoreImage = this;
      // Set before the item is queued: a worker may take it at once and move the status on to 250
      // or 1000, and writing 200 afterwards would undo that.
      m_nStatus = 200;
      m_nOpenAheadFrom = 0;  // what a view waits for is never taken back
      if (!m_pNetManagerImage->AddWorkHead(m_pNetImage, reinterpret_cast<unsigned long>(m_pMyStoreStudy), 0))
        m_nStatus = status;  // a pool that refuses leaves the image as it was
      return nullptr;
    }
    if (openNow || first || !m_pNetManagerImage) {
      // Read afresh, because CancelOpenAhead may have changed it. At 200 or more the pool still
      // holds the image, and opening it here as well would run two openings on one object.
      if ((openNow || first) && m_nStatus >= 200) return nullptr;
      return DoOpenImage() ? m_pDicomImage : nullptr;
    }
    return nullptr;
  }
  // Status 0 means the download has not begun; one that is running has nothing to gain from a
  // better place in the queue.
  if (status == 0 && promote && m_pNetManager && m_pNetBase && !m_bDownloading)
    m_pNetManager->MoveHead(m_pNetBase);
  return nullptr;
}

// Queues an opening that no view has asked for yet. 1 means open or on its way, 0 means this image
// cannot be opened now but the next one may be, and -1 means the pool or the memory refuses, on
// which CReadAhead::Follow ends its round.
int CStoreImage::OpenAhead() {
  const int status = m_nStatus;
  if (status >= 200) return status < 1200 ? 1 : 0;
  if (status < 100) return 0;
  // Unlike in GetDicomImage, index 0 gets no exemption from the memory limit here.
  if (!m_pNetManagerImage || GetFreeMemory() <= kMinFreeMemory) return -1;
  if (!m_pDicomImage) {
    try {
      m_pDicomImage = new CDicomImage;
    } catch (...) {
      m_pDicomImage = nullptr;
      return -1;
    }
  }
  if (!m_pNetImage) m_pNetImage = new CVqNetImage;
  m_pNetImage->m_pStoreImage = this;
  // As in GetDicomImage, the status must be 200 before a worker can see the item; a refusal puts
  // the old value back.
  m_nStatus = 200;
  if (!m_pNetManagerImage->AddWork(m_pNetImage, reinterpret_cast<unsigned long>(m_pMyStoreStudy), 1)) {
    m_nStatus = status;
    return -1;
  }
  // Remembers the status to return to. A value other than 0 also marks the entry as read ahead,
  // which is what allows CancelOpenAhead to withdraw it.
  m_nOpenAheadFrom = status;
  return 1;
}

// The mark is cleared first, so a second call does nothing. RemoveQueued then decides: if it takes
// the entry out, the status goes back, for example from 200 to 100.
void CStoreImage::CancelOpenAhead() {
  const int from = m_nOpenAheadFrom;
  m_nOpenAheadFrom = 0;
  // Only an entry still waiting comes back; one a worker took opens as usual.
  if (from && m_nStatus == 200 && m_pNetImage && m_pNetManagerImage &&
      m_pNetManagerImage->RemoveQueued(m_pNetImage))
    m_nStatus = from;
}

// Does the work for both directions, chosen by the status: 1100 and 1150 drop pixels, while lower
// values open the file by way of 250 to 1000, or to -1000 on failure. GetDicomImage must have
// created the object before.
int CStoreImage::DoOpenImage() {
  if (!m_pDicomImage) return 0;
  int status = m_nStatus;
  if (status >= 1200) return 0;
  if (status >= 1000) {
    // 1200 makes GetDicomImage return null while the pixels go. 1100 keeps one frame and 1150
    // none; afterwards the status is 1000 again because the header stays loaded, and GetDicomImage
    // reloads missing pixels on demand.
    if (status == 1100 || status == 1150) {
      m_nStatus = 1200;
      m_pDicomImage->PixelUnload(status == 1100 ? 1 : 0);
      m_nStatus = 1000;
    }
    return 1;
  }
  // Failed before, or another thread is in the middle of opening it.
  if (status < 0 || status == 250) return 0;
  m_nStatus = 250;
  // Stored paths keep the Windows form; the imaging library takes this file system's.
  CString mapped = base::MapPath(m_strLocalFilePath).c_str();
  BOOL opened = m_pDicomImage->OpenFile(mapped);
  if (!opened) {
    // A modal box on a pool worker would hold the pool; the box is for the UI thread only.
    if (!CVqNetManager::IsWorkerThread() && KeyHeld(VK_CONTROL)) {
      CString text;
      text.Format("OpenFile\r\nErr:%s\r\nLocal:%s\r\nRemote:%s", m_pDicomImage->GetErrorText().GetString(),
                  m_strLocalFilePath.GetString(), m_strRemoteFilePath.GetString());
      AfxMessageBox(text);
    }
    // The file is there but cannot be read, so the leftover of a download is not tried. An image
    // without a download item gets a fresh copy, the old file being deleted first.
    if (CStoreStudy::IsExistFile(m_strLocalFilePath, -1)) {
      m_nStatus = -1000;
      if (!m_pNetBase) DoDownImage(1);
      return 0;
    }
    // The file is missing, but a download may have left its data beside it, as "1.dcm.tmp" for
    // "1.dcm". If that is not empty, it is renamed and opened once more.
    CString partial;
    partial.Format("%s.tmp", m_strLocalFilePath.GetString());
    CFile probe;
    bool usable = false;
    if (probe.Open(partial, CFile::modeRead | CFile::typeBinary)) {
      usable = probe.GetLength() > 0;
      // Closed before the rename, since Windows can refuse to move a file that is open.
      probe.Close();
    }
    if (usable && MoveFile(partial, m_strLocalFilePath)) {
      opened = m_pDicomImage->OpenFile(mapped);
      // A leftover that does not open must not stay under the final name, where it would pass for
      // a finished download.
      if (!opened) DeleteFile(m_strLocalFilePath);
    }
    if (!opened) {
      m_nStatus = -1000;
      if (!m_pNetBase) DoDownImage(1);
      return 0;
    }
  }
  CDicomInfo* info = m_pDicomImage->GetDicomInfo();
  // Without header values the fields keep what they held before the file was opened.
  if (info->m_bHeaderValues) {
    m_strPatName = info->m_strPatientName;
    m_strPatID = info->m_strPatientID;
    m_nSeriesNumber = atoi(info->m_strSeriesNumber);
    m_nImageNumber = atoi(info->m_strInstanceNumber);
    m_strStudyNo = info->m_strStudyID;
    m_strStudyDate = info->m_strStudyDate;
    m_strModality = info->m_strModality;
    m_dSP = info->m_dSlicePosition;
    m_strImageOrientation = info->m_strImageOrientationPatient;
    m_strSeriesIUID = info->m_strSeriesInstanceUID;
    m_strSopIUID = info->m_strSOPInstanceUID;
  }
  // Must come before status 1000, which lets other threads take the image: they would otherwise
  // see it without the kept overlays.
  RestoreOverlays();
  m_nStatus = 1000;
  if (m_pDicomImage->GetImageType() == 2) ChangeRGB();
  return 1;
}

void CStoreImage::LoadDicomInfoShower() {
  // Filled at most once; without the display side the fill is tried once and given up.
  if (m_nDicomInfoState != 0 || !m_pDicomImage) return;
  if (!g_cornerTexts || !g_cornerTexts->fill) {
    m_nDicomInfoState = -1;
    return;
  }
  // GetDicomImage calls this method again, so the state must differ from 0 before the fill starts,
  // or the two would call each other without end.
  m_nDicomInfoState = -1;  // the fill reads the opened image through GetDicomImage
  // The full data set is loaded just for the fill and dropped right after it to save memory.
  LoadDcmDataset();
  m_nDicomInfoState = g_cornerTexts->fill(this) ? 1 : -1;
  ClearDcmDataset();
}

// Draws nothing while the image is still on its way; the same call that finds it missing also
// queues it. The corner texts need a fill that succeeded, state 1.
void CStoreImage::ShowImage(CDC* dc, const CRect* rect, CImageParam* params) {
  CDicomImage* image = GetDicomImage(0, 1);
  if (!image) return;
  image->ShowImage(dc, rect, params);
  if (params && params->m_nShowDicomInfo && m_nDicomInfoState == 1 && g_cornerTexts && g_cornerTexts->show)
    g_cornerTexts->show(this, dc, rect, params);
}

// Only asks for the unload, and the pool carries it out through DoOpenImage. If a view wants the
// image before that, GetDicomImage sets the status back to 1000 and the pixels stay.
void CStoreImage::PixelUnload(int keepOneFrame) {
  if (!m_pNetManagerImage || m_nStatus < 1000) return;
  if (!m_pNetImage) m_pNetImage = new CVqNetImage;
  m_pNetImage->m_pStoreImage = this;
  m_nStatus = keepOneFrame ? 1100 : 1150;
  m_pNetManagerImage->AddWork(m_pNetImage, reinterpret_cast<unsigned long>(m_pMyStoreStudy), 0);
}

// Frees the whole object, not just its pixels, and on the calling thread. At 250 or 1200 another
// step is using the object, so the call does nothing.
void CStoreImage::ImageUnload() {
  int status = m_nStatus;
  if (status == 250 || status == 1200) return;
  // From here GetDicomImage returns null, so a viewer that asks during event 10 gets no pointer to
  // the object about to be deleted. Event 11 follows when it is gone.
  m_nStatus = 1200;
  m_nOpenAheadFrom = 0;
  OnImageChange(10);
  // Must run before the delete, as the overlays live in the image; RestoreOverlays puts them back
  // at the next opening.
  KeepOverlays();
  delete m_pDicomImage;
  m_pDicomImage = nullptr;
  if (m_nStatus >= 1000) m_nStatus = 100;
  OnImageChange(11);
}

// Pair with ClearDcmDataset, which drops the data set again. Returns 0 when no object exists, and
// does not open one.
int CStoreImage::LoadDcmDataset() {
  if (!m_pDicomImage) return 0;
  return m_pDicomImage->GetDicomInfo()->LoadDcmDataset(0);
}

void CStoreImage::ClearDcmDataset() {
  if (m_pDicomImage) m_pDicomImage->GetDicomInfo()->ClearDcmDataset();
}

void CStoreImage::AddViewerFun(CWnd* window, VIEWER_FUN fun) { m_viewerFuns.Add(window, fun); }

void CStoreImage::DelViewerFun(CWnd* window) { m_viewerFuns.Remove(window); }

int CStoreImage::OnImageChange(int event) {
  m_viewerFuns.ForEach([&](CWnd* window, VIEWER_FUN fun) { fun(event, this, window); });
  return 0;
}

void CStoreImage::RefreshViewer(int) {
  // Windows without a handle are passed over, since there is nothing to invalidate before creation
  // or after destruction.
  m_viewerFuns.ForEachWindow([](CWnd* window) {
    if (window->GetSafeHwnd()) window->Invalidate(TRUE);
  });
}

// ============================================================================================
// [SECTION] values
// ============================================================================================

CString CStoreImage::GetDicomValue(CString key) {
  // Goes straight to the object instead of through GetDicomImage, so asking for a value does not
  // start an opening; until there is an object the answer is empty.
  if (!m_pDicomImage) return "";
  return m_pDicomImage->GetDicomInfo()->GetDicomValue(key);
}

CString CStoreImage::GetDicomValue(int group, int element) {
  if (!m_pDicomImage) return "";
  return m_pDicomImage->GetDicomInfo()->GetDicomValue(group, element, 0);
}

// Fills "[WW]" and "[WC]" in a text. In window mode 1 the numbers are the image's own window plus
// the offsets: a width of 400 with an offset of 50 turns "W:[WW]" into "W:450". Otherwise the
// window in the parameters is used as it is.
CString CStoreImage::ToRealValue(CString text, const void* data) {
  const CImageParam* params = static_cast<const CImageParam*>(data);
  if (!params || text.Find('[') < 0 || text.Find(']') < 0) return text;
  int width = params->m_nWindowWidth;
  int centre = params->m_nWindowCenter;
  if (params->m_nWindowMode == 1 && m_pDicomImage) {
    width = int(m_pDicomImage->GetWindowWidth()) + params->m_nOffsetWidth;
    centre = int(m_pDicomImage->GetWindowCenter()) + params->m_nOffsetCenter;
  }
  CString number;
  number.Format("%d", width);
  text.Replace("[WW]", number);
  number.Format("%d", centre);
  text.Replace("[WC]", number);
  return text;
}

// 0 means not open yet; the question itself may queue the opening.
int CStoreImage::GetDefWW() {
  CDicomImage* image = GetDicomImage(0, 1);
  return image ? int(image->GetWindowWidth()) : 0;
}

int CStoreImage::GetDefWL() {
  CDicomImage* image = GetDicomImage(0, 1);
  return image ? int(image->GetWindowCenter()) : 0;
}

CString CStoreImage::GetSerieaNum() {
  if (m_pMyStoreSeries && !m_pMyStoreSeries->GetSerNum().IsEmpty()) return m_pMyStoreSeries->GetSerNum();
  CString text;
  text.Format("%d", m_nSeriesNumber);
  return text;
}

// Returns -1 when unknown. The series' count is used just when the series holds at most one image,
// because it could not be assigned to one of several.
int CStoreImage::GetNumberOfFrames() {
  if (!m_strNumberOfFrames.IsEmpty()) return atoi(m_strNumberOfFrames);
  if (m_pMyStoreSeries && m_pMyStoreSeries->GetImageCount() <= 1 &&
      !m_pMyStoreSeries->GetNumberOfFrames().IsEmpty())
    return atoi(m_pMyStoreSeries->GetNumberOfFrames());
  return -1;
}

// The image owns the result, so callers must not delete it. It is loaded once and kept; after a
// failed load the next call tries again.
CxImage* CStoreImage::GetThumbnail() {
  if (m_strLocalFilePath.IsEmpty()) return nullptr;
  // Stored paths keep the Windows form; paths of this file system have only "/".
  const char separator = m_strLocalFilePath.Find('\\') >= 0 ? '\\' : '/';
  CString path;
  if (!CVqNetBase::GetThumbnailPath(m_strLocalFilePath, separator, path)) return nullptr;
  if (!CStoreStudy::IsExistFile(path, -1)) return nullptr;
  if (!m_pThumbnail) m_pThumbnail = new CxImage;
  if (!m_pThumbnail->IsValid() && !m_pThumbnail->Load(path)) return nullptr;
  return m_pThumbnail;
}

int CStoreImage::GetThumbnailWidth() { return m_pMyStoreStudy ? m_pMyStoreStudy->GetThumbnailWidth() : -1; }

// Without a stored UID the path is searched instead; a match at its very start does not count.
int CStoreImage::FindSopIUID(CString uid) {
  if (!m_strSopIUID.IsEmpty()) return m_strSopIUID == uid ? 1 : 0;
  return m_strLocalFilePath.Find(uid) > 0 ? 1 : 0;
}

int CStoreImage::SetNextLUT() {
  if (!m_pDicomImage) return 0;
  CDicomInfo* info = m_pDicomImage->GetDicomInfo();
  int count = info->m_nLUTCount;
  if (count == 0) return 0;
  // Runs through count + 1 positions: with a count of 2 the index goes 0, 1, 2 and back to 0.
  m_nLUTIndex = m_nLUTIndex + 1 > count ? 0 : m_nLUTIndex + 1;
  info->m_nCurrentLUT = m_nLUTIndex;
  // The pixels are dropped and reloaded after the new index is set, so that they are built with
  // it.
  m_pDicomImage->PixelUnload(0);
  m_pDicomImage->PixelReload(-1);
  return m_nLUTIndex;
}

// ============================================================================================
// [SECTION] overlays
// ============================================================================================

int CStoreImage::GetOverlayData(int index, int& length, unsigned char*& data) {
  // Opens the image on the calling thread if needed. A negative index gives all overlays together,
  // another one a single overlay. data points into the object's own buffer, not at a copy made
  // here; on 0 both outputs stay untouched.
  CDicomImage* image = GetDicomImage(1, 1);
  COverLayManager* manager = image ? image->GetOverLayManager() : nullptr;
  if (!manager) return 0;
  if (index < 0) {
    manager->BuildData();
    length = manager->GetDataLength();
    data = reinterpret_cast<unsigned char*>(manager->GetData());
    return 1;
  }
  COverLay* overlay = manager->GetOverLayAtIndex(index);
  if (!overlay) return 0;
  overlay->BuildData();
  length = overlay->GetDataLength();
  data = reinterpret_cast<unsigned char*>(overlay->GetData());
  return 1;
}

int CStoreImage::GetOverlayMark(short* data, int length, CString& a, CString& b) {
  if (!GetDicomImage(1, 1)) return 0;
  return COverLay::ReadMark(data, length, a, b) > 0 ? 1 : 0;
}

int CStoreImage::SetOverlayData(int mode, int length, unsigned char* data) {
  CDicomImage* image = GetDicomImage(1, 1);
  if (!image || !data || length <= 0) return 0;
  COverLayManager* manager = image->CreateOverLayManager();
  return manager ? manager->ReadOverLayFromData(data, length, mode, 0) : 0;
}

int CStoreImage::SaveOverlay() {
  CDicomImage* image = GetDicomImage(1, 1);
  if (!image) return 0;
  image->WriteOverLayToFile();
  return 1;
}

// Joins the lengths of the lines with "X", so 12.5 and 8.0 give "12.5X8.0". If no line has a
// length, the "M:" word of a region overlay is returned instead.
CString CStoreImage::GetLineLength() {
  CDicomImage* image = GetDicomImage(1, 1);
  COverLayManager* manager = image ? image->GetOverLayManager() : nullptr;
  if (!manager) return CString();
  CString lengths, word;
  for (int i = 0; i < manager->GetCount(); ++i) {
    COverLay* overlay = manager->GetOverLayAtIndex(i);
    if (!overlay) continue;
    if (overlay->m_nKind == OVERLAY_LINE) {
      CString length = static_cast<COverLayLine*>(overlay)->GetLength();
      if (length.IsEmpty()) continue;
      if (!lengths.IsEmpty()) lengths += "X";
      lengths += length;
    } else if (overlay->m_nKind == OVERLAY_REGION && word.IsEmpty()) {
      CString text = overlay->GetText();
      // Splits at blanks: in "S:4 M:37.5 D:2" the second part matches and leaves "37.5". After the
      // last part, at is one past the length, which ends the loop.
      for (int at = 0; at <= text.GetLength();) {
        int blank = text.Find(' ', at);
        if (blank < 0) blank = text.GetLength();
        CString part = text.Mid(at, blank - at);
        if (part.Find("M:") >= 0) {
          part.TrimLeft("M:");
          word = part;
          break;
        }
        at = blank + 1;
      }
    }
  }
  return lengths.IsEmpty() ? word : lengths;
}

// Tells two cases apart for RestoreOverlays: no buffer means nothing was kept, while an empty one
// means the user's image had no overlays left.
void CStoreImage::KeepOverlays() {
  COverLayManager* manager = m_pDicomImage ? m_pDicomImage->GetOverLayManager() : nullptr;
  if (!manager) return;
  auto kept = std::make_unique<std::vector<unsigned char>>();
  if (manager->GetCount() > 0) {
    const int words = manager->BuildData();
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(manager->GetData());
    // BuildData counts 16-bit words, so 150 words are 300 bytes.
    if (bytes && words > 0) kept->assign(bytes, bytes + size_t(words) * 2);
  }
  EnterCriticalSection(&m_cs);
  m_keptOverlays = std::move(kept);
  LeaveCriticalSection(&m_cs);
}

void CStoreImage::RestoreOverlays() {
  EnterCriticalSection(&m_cs);
  // Moved out under the lock, so one set is restored once and a later opening does not repeat it.
  std::unique_ptr<std::vector<unsigned char>> kept = std::move(m_keptOverlays);
  LeaveCriticalSection(&m_cs);
  if (!kept) return;
  COverLayManager* manager = m_pDicomImage->CreateOverLayManager();
  if (!manager) return;
  // An empty set removes the overlays the file brought along; otherwise deleted ones would come
  // back with each reopening.
  if (kept->empty())
    manager->RemoveAll();
  else
    manager->ReadOverLayFromData(kept->data(), int(kept->size()), -1, 0);
}

// ============================================================================================
// [SECTION] saving and building
// ============================================================================================

int CStoreImage::SaveFile(CString path, int a, int b, CImageParam* params, CRect* rect) {
  if (path.IsEmpty()) return 0;
  CDicomImage* image = GetDicomImage(1, 1);
  if (!image) return 0;
  int dot = path.ReverseFind('.');
  CString extension = dot >= 0 ? path.Mid(dot) : CString();
  extension.MakeLower();
  // The source file is copied unchanged, so area, window and overlay choices have no effect; FALSE
  // lets the copy replace an existing target.
  if (extension == ".dcm") return CopyFile(image->GetFilePath(), path, FALSE) ? 1 : 0;
  int columns = image->GetColumns(), rows = image->GetRows();
  // The scale below divides by columns - 1 and rows - 1, which must not be 0.
  if (columns <= 1 || rows <= 1) return 0;
  CRect area = rect ? *rect : CRect(0, 0, columns - 1, rows - 1);
  CImageParam param = params ? *params : m_imageParam;
  auto fit = [&]() {
    // The image's middle pixel on the inclusive area's (see CImageParam): at the image's own
    // size every pixel lands on one.
    param.m_nCenterX = (area.left + area.right + 1) / 2;
    param.m_nCenterY = (area.top + area.bottom + 1) / 2;
    // Both sides are inclusive, so 511 / 511 gives exactly 1. An area 256 wide and 512 high for a
    // 512 x 512 image gives 255 / 511, about 0.5, across and 1 down; the smaller one wins so that
    // the whole image fits.
    float across = float(area.right - area.left) / float(columns - 1);
    float down = float(area.bottom - area.top) / float(rows - 1);
    param.m_fScale = down > across ? across : down;
  };
  // In the caller's parameters a window width or scale of 0 counts as not set and is filled in;
  // other values are kept.
  if (params) {
    if (param.m_nWindowWidth == 0) {
      param.m_nWindowCenter = int(image->GetWindowCenter());
      param.m_nWindowWidth = int(image->GetWindowWidth());
    }
    if (param.m_fScale == 0) fit();
  } else {
    fit();
    param.m_nWindowCenter = int(image->GetWindowCenter());
    param.m_nWindowWidth = int(image->GetWindowWidth());
    param.m_nShowDicomInfo = a;
    param.m_nShowThird = a;
    param.m_nShowSecond = b;
  }
  // Any other extension, or none, is written as BMP.
  int type = (extension == ".jpg" || extension == ".jpeg") ? IMAGE_TYPE_JPEG : IMAGE_TYPE_BMP;
  return image->SaveFile(path, type, &area, &param);
}

int CStoreImage::RemovePrivacy(const char* source, const char* target) {
  return CDicomInfo::RemovePrivacy(source, target);
}

int CStoreImage::BuildImage(CStoreImage* source, unsigned char* pixels, int columns, int rows, int bits,
                            int handOver) {
  // Stays at -100 on each early return below and becomes 1000 once the pixels are loaded. It is
  // written directly, so the study's count does not move.
  m_nStatus = -100;
  if (!source) return 0;
  if (!m_pDicomImage) {
    try {
      m_pDicomImage = new CDicomImage;
    } catch (...) {
      return 0;
    }
  }
  m_strPatName = source->m_strPatName;
  m_strPatID = source->m_strPatID;
  m_strStudyNo = source->m_strStudyNo;
  m_strStudyDate = source->m_strStudyDate;
  m_strModality = source->m_strModality;
  if (!m_pDicomImage->LoadImageA(pixels, columns, rows, bits, source->GetDicomImage(1, 1), handOver))
    return 0;
  m_nStatus = 1000;
  return 1;
}

// ============================================================================================
// [SECTION] file names as numbers
// ============================================================================================

int CStoreImage::GetImageNumberByFileName(CString name, CString&, int& series, int& image, int& seriesId,
                                          int vendorRule) {
  // Reads "series_image_id_...": "3_12_401_x.dcm" gives 3, 12 and 401. Without an underscore the
  // name is the image number, so "0012.dcm" gives image 12 and series 0. Where 0 is returned the
  // three numbers stay -1.
  series = image = seriesId = -1;
  if (name.IsEmpty()) return 0;
  name.Replace('/', '\\');
  name = name.Mid(name.ReverseFind('\\') + 1);
  CString seriesText, imageText;
  int underscore = name.Find('_');
  if (underscore > 0) {
    seriesText = name.Left(underscore);
    CString rest = name.Mid(underscore + 1);
    int second = rest.Find('_');
    if (second > 0) {
      imageText = rest.Left(second);
      rest = rest.Mid(second + 1);
      int third = rest.Find('_');
      if (third > 0) {
        seriesId = atoi(rest.Left(third));
      } else if (vendorRule && rest.Left(19) == "1.2.840.113619.2.55") {
        // Here the id is the last but one part of the UID: "1.2.840.113619.2.55.3.77.412.9.dcm"
        // loses its ending, then ".9", and what follows the last dot is 412.
        rest.TrimRight(".dcm");
        int last = rest.ReverseFind('.');
        if (last >= 0) rest = rest.Left(last);
        last = rest.ReverseFind('.');
        if (last >= 0) seriesId = atoi(rest.Mid(last + 1));
      }
    }
    // A name with a single underscore, such as "3_12.dcm", leaves the image text empty and ends
    // here.
    if (seriesText.IsEmpty() || imageText.IsEmpty()) return 0;
  } else {
    int dot = name.ReverseFind('.');
    imageText = dot > 0 ? name.Left(dot) : name;
    if (atoi(imageText) <= 0) return 0;
  }
  if (seriesText == "0000") seriesText = "9999";
  series = atoi(seriesText);
  image = atoi(imageText);
  return 1;
}

// ============================================================================================
// [SECTION] referenced images
// ============================================================================================

int CStoreImage::CheckIsRefImageSequence() {
  // m_nRefState records the progress: 0 not looked at, -1 no rescale values for others, 1 found, 2
  // handed out, 100 received from another image, 101 applied. Anything but 0 is final for this
  // method, so the data set is read once.
  if (m_nRefState != 0) return m_nRefState;
  m_nRefState = -1;
  if (!m_pDicomImage) return -1;
  CDicomInfo* info = m_pDicomImage->GetDicomInfo();
  if (!info->IsDatasetLoaded() && !info->LoadDcmDataset(0)) return -1;
  std::vector<CDicomSequenceItem> items;
  if (info->GetSequenceItems("2005,1491", {"0028,1052", "0028,1053", "0028,1054"}, items) > 0) {
    m_nRefState = 1;
    // The values come in the order in which the tags were asked for: intercept, slope, type.
    m_strRescaleIntercept = items[0].values[0];
    m_strRescaleSlope = items[0].values[1];
    m_strRescaleType = items[0].values[2];
    std::vector<CDicomSequenceItem> refs;
    info->GetSequenceItems("0008,1140", {"0008,1155"}, refs);
    for (const CDicomSequenceItem& ref : refs)
      if (!ref.values[0].IsEmpty()) m_arrRefSopUID.Add(ref.values[0]);
  }
  info->ClearDcmDataset();
  if (m_nRefState == 1 && m_arrRefSopUID.GetSize() > 0 && m_pMyStoreStudy) {
    // The smallest UID, compared as text, stands for the whole group, so the series found does not
    // depend on the order in the sequence.
    CString smallest = m_arrRefSopUID[0];
    for (INT_PTR i = 1; i < m_arrRefSopUID.GetSize(); ++i)
      if (m_arrRefSopUID[i].Compare(smallest) < 0) smallest = m_arrRefSopUID[i];
    int hint = m_nRefHint;
    if (CStoreImage* found = m_pMyStoreStudy->GetImageAt(smallest, hint))
      m_strRefSeries.Format("%d", found->GetSeriesNumber());
  }
  return m_nRefState;
}

// Hands the rescale values to the referenced images and returns how many the study had. State 2
// keeps a second call from doing it again.
int CStoreImage::ResetRefImageSequence() {
  if (m_nRefState != 1 || !m_pMyStoreStudy) return 0;
  m_nRefState = 2;
  int found = 0;
  for (INT_PTR i = 0; i < m_arrRefSopUID.GetSize(); ++i) {
    int hint = m_nRefHint;
    if (CStoreImage* image = m_pMyStoreStudy->GetImageAt(m_arrRefSopUID[i], hint)) {
      image->m_strRescaleIntercept = m_strRescaleIntercept;
      image->m_strRescaleSlope = m_strRescaleSlope;
      image->m_strRescaleType = m_strRescaleType;
      // 100 makes RefreshRefImage apply the values, and keeps CheckIsRefImageSequence from
      // examining this image itself.
      image->m_nRefState = 100;
      ++found;
    }
  }
  return found;
}

int CStoreImage::RefreshRefImage() {
  if (m_nRefState != 100) return 0;
  CDicomImage* image = GetDicomImage(0, 1);
  // The state stays 100 while there are no pixels, so a later call can still apply the values;
  // from 101 on it is done.
  if (!image || !image->GetCurrentDcmPixels()) return 0;
  m_nRefState = 101;
  CDicomInfo* info = image->GetDicomInfo();
  double intercept = atof(m_strRescaleIntercept), slope = atof(m_strRescaleSlope);
  if (info->m_dRescaleIntercept == intercept && info->m_dRescaleSlope == slope) return 1;
  info->m_dRescaleIntercept = intercept;
  info->m_dRescaleSlope = slope;
  info->m_strRescaleType = m_strRescaleType;
  // Carries the window centre over to the new scale: a centre of 40 with slope 2 and intercept 10
  // gives 90.5, cut to 90.
  info->m_nWindowCenter = int(intercept + slope * info->m_nWindowCenter + 0.5);
  info->m_nWindowWidth = int(intercept + slope * info->m_nWindowWidth + 0.5);
  image->RefreshImage();
  return 1;
}
