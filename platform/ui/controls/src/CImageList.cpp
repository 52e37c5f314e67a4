// Image lists keep their images side by side in one bitmap, drawn from a memory DC.
#include <controls/CImageList.h>

#include <ui/CWnd.h>

#include <map>
#include <mutex>
#include <set>

// Image i covers x from i * cx up to (i + 1) * cx in the strip. The strip is null until the first
// add and may be wider than count * cx after a removal, so count decides which images exist.
struct _IMAGELIST {
  int cx = 0, cy = 0;
  UINT flags = 0;
  int count = 0;
  HBITMAP strip = nullptr;  // count * cx wide
  // One colour key serves the whole list; CLR_NONE makes drawing opaque.
  COLORREF mask = CLR_NONE;
};

namespace {
// Guards the handle set and the wrapper map in FromHandle. It is not recursive, so calling Valid
// while holding it would deadlock.
std::mutex& Lock() {
  static std::mutex m;
  return m;
}
// The set is never freed, so a static CImageList destroyed at exit can still look up its handle.
std::set<HIMAGELIST>& Lists() {
  static auto* lists = new std::set<HIMAGELIST>;
  return *lists;
}
// Looks the pointer up without reading through it, so null or an unregistered handle yields false
// before any field is touched.
bool Valid(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(Lock());
  return list && Lists().count(list);
}

struct DragState {
  HIMAGELIST list = nullptr;
  int index = -1;
  POINT hotspot{0, 0};
  ui::test::DragImageState shown;
};
DragState& Drag() {
  static DragState d;
  return d;
}

// A strip wide enough for `count` images, holding the old ones.
bool Grow(HIMAGELIST list, int count) {
  HDC screen = GetDC(nullptr);
  // The minimum of 1 avoids asking for a zero-sized bitmap. On failure the old strip stays in
  // place.
  HBITMAP strip = CreateCompatibleBitmap(screen, std::max(1, count * list->cx), std::max(1, list->cy));
  if (!strip) {
    ReleaseDC(nullptr, screen);
    return false;
  }
  if (list->strip) {
    HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
    HGDIOBJ oldFrom = SelectObject(from, list->strip), oldTo = SelectObject(to, strip);
    // list->count must still be the old count here; callers raise it after Grow returns. Going
    // from 3 to 5 images of width 16 makes an 80 pixel strip and copies 48.
    BitBlt(to, 0, 0, list->count * list->cx, list->cy, from, 0, 0, SRCCOPY);
    // Both bitmaps must leave their DCs first: GDI does not delete a bitmap that is still
    // selected, and the new one is selected again by later calls.
    SelectObject(from, oldFrom);
    SelectObject(to, oldTo);
    DeleteDC(from);
    DeleteDC(to);
    DeleteObject(list->strip);
  }
  list->strip = strip;
  ReleaseDC(nullptr, screen);
  return true;
}
}  // namespace

// The last two arguments are ignored, since the strip is sized on each add. Rejecting sizes below
// 1 also keeps the division by cx in ImageList_Add valid.
HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0) return nullptr;
  auto* list = new _IMAGELIST;
  list->cx = cx;
  list->cy = cy;
  list->flags = flags;
  std::lock_guard<std::mutex> lock(Lock());
  Lists().insert(list);
  return list;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard<std::mutex> lock(Lock());
    // The erase decides who frees the list: a second call with the same handle finds nothing to
    // erase and returns FALSE.
    if (!list || !Lists().erase(list)) return FALSE;
  }
  if (list->strip) DeleteObject(list->strip);
  delete list;
  return TRUE;
}

// Returns the index of the first image added, or -1. The mask bitmap is ignored, and image must
// not be selected into another DC, because a bitmap fits in only one at a time.
int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP) {
  if (!Valid(list) || !image) return -1;
  BITMAP bm{};
  if (!GetObject(image, sizeof bm, &bm) || bm.bmWidth <= 0) return -1;
  // A wide bitmap is cut into several images: 50 pixels at cx 16 gives 3 and drops the last 2
  // columns. One narrower than cx still counts as one image.
  int added = std::max(1, (int)bm.bmWidth / list->cx);
  int first = list->count;
  if (!Grow(list, first + added)) return -1;
  HDC screen = GetDC(nullptr);
  HDC from = CreateCompatibleDC(screen), to = CreateCompatibleDC(screen);
  HGDIOBJ oldFrom = SelectObject(from, image), oldTo = SelectObject(to, list->strip);
  BitBlt(to, first * list->cx, 0, added * list->cx, list->cy, from, 0, 0, SRCCOPY);
  SelectObject(from, oldFrom);
  SelectObject(to, oldTo);
  DeleteDC(from);
  DeleteDC(to);
  ReleaseDC(nullptr, screen);
  list->count += added;
  return first;
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  int first = ImageList_Add(list, image, nullptr);
  // The key is kept only for lists created with ILC_MASK, and it replaces the key used for images
  // added earlier.
  if (first >= 0 && (list->flags & ILC_MASK)) list->mask = mask;
  return first;
}

BOOL ImageList_Remove(HIMAGELIST list, int index) {
  if (!Valid(list)) return FALSE;
  // Emptying only resets the count; the strip is kept until the next add replaces it or the list
  // is destroyed.
  if (index == -1) {
    list->count = 0;
    return TRUE;
  }
  if (index < 0 || index >= list->count) return FALSE;
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // Removing image 1 of 5 at width 16 moves 48 pixels from x 32 to x 16. For the last image the
  // width is 0 and only the count drops. Later images change index.
  HGDIOBJ old = SelectObject(dc, list->strip);
  // Moves the images after it one place left.
  BitBlt(dc, index * list->cx, 0, (list->count - index - 1) * list->cx, list->cy, dc, (index + 1) * list->cx,
         0, SRCCOPY);
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  --list->count;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) { return Valid(list) ? list->count : 0; }

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  if (!Valid(list) || !cx || !cy) return FALSE;
  *cx = list->cx;
  *cy = list->cy;
  return TRUE;
}

BOOL ImageList_GetImageInfo(HIMAGELIST list, int index, IMAGEINFO* info) {
  if (!Valid(list) || !info || index < 0 || index >= list->count) return FALSE;
  // The strip still belongs to the list: callers must not delete it, and the next successful add
  // replaces it.
  info->hbmImage = list->strip;
  info->hbmMask = nullptr;
  info->rcImage = RECT{index * list->cx, 0, (index + 1) * list->cx, list->cy};
  return TRUE;
}

BOOL ImageList_Draw(HIMAGELIST list, int index, HDC dc, int x, int y, UINT) {
  if (!Valid(list) || !dc || index < 0 || index >= list->count) return FALSE;
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(mem, list->strip);
  BOOL ok;
  if (list->mask != CLR_NONE)
    ok = TransparentBlt(dc, x, y, list->cx, list->cy, mem, index * list->cx, 0, list->cx, list->cy,
                        list->mask);
  else
    ok = BitBlt(dc, x, y, list->cx, list->cy, mem, index * list->cx, 0, SRCCOPY);
  SelectObject(mem, old);
  DeleteDC(mem);
  return ok;
}

BOOL ImageList_BeginDrag(HIMAGELIST list, int index, int dx, int dy) {
  if (!Valid(list) || index < 0 || index >= list->count) return FALSE;
  DragState& d = Drag();
  d.list = list;
  d.index = index;
  d.hotspot = POINT{dx, dy};
  // Starts with a fresh display state, so an earlier drag's position and lock window do not carry
  // over.
  d.shown = ui::test::DragImageState{};
  d.shown.dragging = true;
  d.shown.width = list->cx;
  d.shown.height = list->cy;
  return TRUE;
}

BOOL ImageList_DragEnter(HWND lock, int x, int y) {
  DragState& d = Drag();
  if (!d.shown.dragging) return FALSE;
  d.shown.shown = true;
  d.shown.lock = lock;
  // Stores the image's top left corner, not the pointer: pointer (100, 80) with hotspot (8, 8)
  // gives (92, 72).
  d.shown.pt = POINT{x - d.hotspot.x, y - d.hotspot.y};
  return TRUE;
}

BOOL ImageList_DragMove(int x, int y) {
  DragState& d = Drag();
  if (!d.shown.dragging) return FALSE;
  d.shown.pt = POINT{x - d.hotspot.x, y - d.hotspot.y};
  return TRUE;
}

BOOL ImageList_DragLeave(HWND) {
  DragState& d = Drag();
  if (!d.shown.dragging) return FALSE;
  // The drag itself stays active, so a later DragEnter can show the image again.
  d.shown.shown = false;
  return TRUE;
}

void ImageList_EndDrag() { Drag() = DragState{}; }

ui::test::DragImageState ui::test::DragImage() { return Drag().shown; }

CImageList::~CImageList() { DeleteImageList(); }

CImageList* CImageList::FromHandle(HIMAGELIST list) {
  if (!list) return nullptr;
  static std::map<HIMAGELIST, CImageList*> wrappers;
  std::lock_guard<std::mutex> lock(Lock());
  // A new handle gets a null entry that is filled below, so repeated calls return the same
  // wrapper. Callers must not delete it, as its destructor would destroy the list.
  CImageList*& w = wrappers[list];
  if (!w) {
    w = new CImageList;
    w->m_hImageList = list;
  }
  return w;
}

BOOL CImageList::Attach(HIMAGELIST list) {
  // Refusing when a list is already held keeps that handle from being overwritten. On success this
  // object owns the list and its destructor destroys it.
  if (m_hImageList || !list) return FALSE;
  m_hImageList = list;
  return TRUE;
}

HIMAGELIST CImageList::Detach() {
  HIMAGELIST list = m_hImageList;
  m_hImageList = nullptr;
  return list;
}

BOOL CImageList::Create(int cx, int cy, UINT flags, int initial, int grow) {
  return Attach(ImageList_Create(cx, cy, flags, initial, grow));
}

BOOL CImageList::DeleteImageList() {
  if (!m_hImageList) return FALSE;
  // Detach clears the member first, so a repeated call or the destructor finds null and does
  // nothing.
  return ImageList_Destroy(Detach());
}

int CImageList::Add(CBitmap* image, CBitmap* mask) {
  return ImageList_Add(m_hImageList, image ? (HBITMAP)*image : nullptr, mask ? (HBITMAP)*mask : nullptr);
}
int CImageList::Add(CBitmap* image, COLORREF mask) {
  return ImageList_AddMasked(m_hImageList, image ? (HBITMAP)*image : nullptr, mask);
}
BOOL CImageList::Remove(int index) { return ImageList_Remove(m_hImageList, index); }
int CImageList::GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
BOOL CImageList::GetImageInfo(int index, IMAGEINFO* info) const {
  return ImageList_GetImageInfo(m_hImageList, index, info);
}
BOOL CImageList::Draw(CDC* dc, int index, POINT pt, UINT style) {
  return dc && ImageList_Draw(m_hImageList, index, dc->m_hDC, pt.x, pt.y, style);
}
BOOL CImageList::BeginDrag(int index, CPoint hotspot) {
  return ImageList_BeginDrag(m_hImageList, index, hotspot.x, hotspot.y);
}
void CImageList::EndDrag() { ImageList_EndDrag(); }
BOOL CImageList::DragMove(CPoint pt) { return ImageList_DragMove(pt.x, pt.y); }
BOOL CImageList::DragEnter(CWnd* lock, CPoint pt) {
  return ImageList_DragEnter(lock ? lock->m_hWnd : nullptr, pt.x, pt.y);
}
BOOL CImageList::DragLeave(CWnd* lock) { return ImageList_DragLeave(lock ? lock->m_hWnd : nullptr); }
