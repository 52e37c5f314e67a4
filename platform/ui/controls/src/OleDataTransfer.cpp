// The data source, the data object, the drop targets and the headless drag loop.
#include <controls/OleDataTransfer.h>

#include "ModalScripts.h"

#include <cstring>
#include <mutex>

namespace {

// The copy is a new movable block that belongs to the caller; the source is unlocked again and
// keeps its handle. The result is null when the source cannot be locked or the allocation fails.
HGLOBAL CopyBlock(HGLOBAL mem) {
  SIZE_T size = GlobalSize(mem);
  const void* from = GlobalLock(mem);
  if (!from) return nullptr;
  HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, size);
  void* to = copy ? GlobalLock(copy) : nullptr;
  if (to) {
    if (size) memcpy(to, from, size);
    GlobalUnlock(copy);
  }
  GlobalUnlock(mem);
  return copy;
}

// The source counts as clipboard owner only while the stored sequence equals the system's
// clipboard sequence number, so one lock guards both.
struct ClipboardOwner {
  std::mutex lock;
  COleDataSource* source = nullptr;
  DWORD sequence = 0;
};
ClipboardOwner& Owner() {
  static auto* owner = new ClipboardOwner;
  return *owner;
}

std::mutex& TargetsLock() {
  static std::mutex m;
  return m;
}
std::map<HWND, COleDropTarget*>& Targets() {
  static auto* targets = new std::map<HWND, COleDropTarget*>;
  return *targets;
}

// The registered target of the window under a screen point, or of its nearest ancestor.
COleDropTarget* TargetAt(POINT screen) {
  HWND w = ::WindowFromPoint(screen);
  std::lock_guard<std::mutex> lock(TargetsLock());
  // A window without a target of its own falls through to its parent, so a point over a plain
  // child control reaches the target registered for the surrounding window.
  for (; w; w = ::GetParent(w)) {
    auto it = Targets().find(w);
    if (it != Targets().end()) return it->second;
  }
  return nullptr;
}

}  // namespace

// ---- COleDataSource ----

COleDataSource::~COleDataSource() {
  Empty();
  // This takes the owner lock, and std::mutex is not recursive, so code that deletes a source must
  // have released that lock first.
  ClipboardOwner& o = Owner();
  std::lock_guard<std::mutex> lock(o.lock);
  if (o.source == this) o.source = nullptr;
}

// Takes ownership of the block. Each format holds one block: a different block already stored
// under it is freed, while passing the same handle again changes nothing.
void COleDataSource::CacheGlobalData(CLIPFORMAT format, HGLOBAL mem) {
  auto it = m_data.find(format);
  if (it != m_data.end() && it->second != mem) GlobalFree(it->second);
  m_data[format] = mem;
}

void COleDataSource::Empty() {
  for (auto& d : m_data) GlobalFree(d.second);
  m_data.clear();
}

HGLOBAL COleDataSource::CopyGlobalData(CLIPFORMAT format) const {
  auto it = m_data.find(format);
  return it == m_data.end() ? nullptr : CopyBlock(it->second);
}

void COleDataSource::SetClipboard() {
  if (!OpenClipboard(nullptr)) return;
  EmptyClipboard();
  // SetClipboardData hands the block to the system, so each format gives away a copy and the
  // source keeps its own blocks.
  for (auto& d : m_data)
    if (HGLOBAL copy = CopyBlock(d.second)) SetClipboardData(d.first, copy);
  CloseClipboard();
  COleDataSource* previous = nullptr;
  {
    ClipboardOwner& o = Owner();
    std::lock_guard<std::mutex> lock(o.lock);
    previous = o.source;
    o.source = this;
    // Read after the clipboard is closed, so the number already includes this call's own changes.
    // A later change makes it differ, and GetClipboardOwner() then answers null.
    o.sequence = GetClipboardSequenceNumber();
  }
  // The clipboard slot owns its source, so the one it replaces is deleted here, outside the lock
  // that its destructor takes. A source passed to SetClipboard() must therefore live on the heap.
  if (previous != this) delete previous;
}

COleDataSource* COleDataSource::GetClipboardOwner() {
  ClipboardOwner& o = Owner();
  std::lock_guard<std::mutex> lock(o.lock);
  return o.source && o.sequence == GetClipboardSequenceNumber() ? o.source : nullptr;
}

void COleDataSource::FlushClipboard() {
  COleDataSource* source = nullptr;
  {
    ClipboardOwner& o = Owner();
    std::lock_guard<std::mutex> lock(o.lock);
    source = o.source;
    o.source = nullptr;
  }
  delete source;
}

DROPEFFECT COleDataSource::DoDragDrop(DWORD effects, LPCRECT) {
  std::pair<std::vector<ui::test::DragStep>, bool> script;
  // One call uses up one script. With no script queued, or one without steps, the drag ends before
  // a target is asked.
  if (!ui::controls::detail::TakeFront(ui::controls::detail::Scripts().drags, script) || script.first.empty())
    return DROPEFFECT_NONE;
  COleDataObject data;
  data.Attach(this);
  COleDropTarget* current = nullptr;
  DROPEFFECT effect = DROPEFFECT_NONE;
  CPoint point;
  for (const ui::test::DragStep& step : script.first) {
    COleDropTarget* target = TargetAt(step.screen);
    CWnd* wnd = target ? CWnd::FromHandle(target->m_hWnd) : nullptr;
    point = step.screen;
    if (wnd) wnd->ScreenToClient(&point);
    // A step that changes the target sends a leave to the old one and an enter to the new one,
    // without a drag-over. Later steps on the same target ask OnDragScroll first, and OnDragOver
    // only if no scroll is reported.
    if (target != current) {
      if (current) current->OnDragLeave(CWnd::FromHandle(current->m_hWnd));
      current = target;
      effect = target ? target->OnDragEnter(wnd, &data, step.keys, point) : DROPEFFECT_NONE;
    } else if (target) {
      DROPEFFECT scroll = target->OnDragScroll(wnd, step.keys, point);
      effect = (scroll & DROPEFFECT_SCROLL) ? scroll : target->OnDragOver(wnd, &data, step.keys, point);
    }
    // The answer is cut to what the source allows: if only copy (1) is offered and the target
    // answers move (2), the effect becomes 0.
    effect &= effects | DROPEFFECT_SCROLL;
  }
  effect &= ~DROPEFFECT_SCROLL;
  if (!current) return DROPEFFECT_NONE;
  CWnd* wnd = CWnd::FromHandle(current->m_hWnd);
  // The second member is the script's cancel flag. The last entered target gets either this leave
  // or the drop below.
  if (script.second || effect == DROPEFFECT_NONE) {
    current->OnDragLeave(wnd);
    return DROPEFFECT_NONE;
  }
  DROPEFFECT done = current->OnDropEx(wnd, &data, effect, effects, point);
  // The value -1 means OnDropEx did not handle the drop, so the plain OnDrop decides.
  if (done == (DROPEFFECT)-1) done = current->OnDrop(wnd, &data, effect, point) ? effect : DROPEFFECT_NONE;
  return done;
}

// ---- COleDataObject ----

BOOL COleDataObject::AttachClipboard() {
  Release();
  if (!OpenClipboard(nullptr)) return FALSE;
  // Clipboard handles belong to the system, so the snapshot caches copies that outlive
  // CloseClipboard.
  m_snapshot.reset(new COleDataSource);
  for (UINT f = EnumClipboardFormats(0); f; f = EnumClipboardFormats(f))
    if (HANDLE mem = GetClipboardData(f)) m_snapshot->CacheGlobalData((CLIPFORMAT)f, CopyBlock((HGLOBAL)mem));
  CloseClipboard();
  m_source = m_snapshot.get();
  return TRUE;
}

void COleDataObject::Attach(const COleDataSource* source) {
  Release();
  // The source is borrowed, so it must outlive this object's use of it.
  m_source = source;
}

void COleDataObject::Release() {
  m_source = nullptr;
  m_snapshot.reset();
  m_formats.clear();
  m_next = 0;
}

BOOL COleDataObject::IsDataAvailable(CLIPFORMAT format) const {
  return m_source && m_source->HasFormat(format);
}

HGLOBAL COleDataObject::GetGlobalData(CLIPFORMAT format) const {
  return m_source ? m_source->CopyGlobalData(format) : nullptr;
}

void COleDataObject::BeginEnumFormats() {
  m_formats.clear();
  m_next = 0;
  // The counter is wider than CLIPFORMAT on purpose: a 16-bit one would wrap from 0xFFFF to 0 and
  // the loop would not end.
  for (UINT f = 1; f <= 0xFFFF && m_source; ++f)
    if (m_source->HasFormat((CLIPFORMAT)f)) m_formats.push_back((CLIPFORMAT)f);
}

BOOL COleDataObject::GetNextFormat(CLIPFORMAT* format) {
  if (!format || m_next >= m_formats.size()) return FALSE;
  *format = m_formats[m_next++];
  return TRUE;
}

// ---- COleDropTarget ----

COleDropTarget::~COleDropTarget() { Revoke(); }

BOOL COleDropTarget::Register(CWnd* wnd) {
  if (!wnd || !wnd->m_hWnd || m_hWnd) return FALSE;
  std::lock_guard<std::mutex> lock(TargetsLock());
  if (Targets().count(wnd->m_hWnd)) return FALSE;
  Targets()[wnd->m_hWnd] = this;
  m_hWnd = wnd->m_hWnd;
  return TRUE;
}

void COleDropTarget::Revoke() {
  std::lock_guard<std::mutex> lock(TargetsLock());
  if (m_hWnd) Targets().erase(m_hWnd);
  m_hWnd = nullptr;
}

DROPEFFECT COleDropTarget::OnDragEnter(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
DROPEFFECT COleDropTarget::OnDragOver(CWnd*, COleDataObject*, DWORD, CPoint) { return DROPEFFECT_NONE; }
void COleDropTarget::OnDragLeave(CWnd*) {}
BOOL COleDropTarget::OnDrop(CWnd*, COleDataObject*, DROPEFFECT, CPoint) { return FALSE; }
DROPEFFECT COleDropTarget::OnDropEx(CWnd*, COleDataObject*, DROPEFFECT, DROPEFFECT, CPoint) {
  return (DROPEFFECT)-1;
}
DROPEFFECT COleDropTarget::OnDragScroll(CWnd*, DWORD, CPoint) { return DROPEFFECT_NONE; }
