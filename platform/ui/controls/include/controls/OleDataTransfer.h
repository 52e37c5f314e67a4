// OLE data transfer in the process: a data source that offers blocks of global memory by format,
// puts them on the clipboard or drags them, a data object that reads a source or the clipboard,
// and drop targets registered for windows. The drag loop is headless: the mouse path comes from
// ui::test::ScriptDragDrop; without one the drag ends at once with DROPEFFECT_NONE.
#pragma once

#include <base/File.h>
#include <base/GlobalMemory.h>
#include <controls/Clipboard.h>
#include <ui/CWnd.h>

#include <map>
#include <memory>

typedef DWORD DROPEFFECT;
#define DROPEFFECT_NONE 0
#define DROPEFFECT_COPY 1
#define DROPEFFECT_MOVE 2
#define DROPEFFECT_LINK 4
#define DROPEFFECT_SCROLL 0x80000000
typedef WORD CLIPFORMAT;

class COleDataSource {
 public:
  COleDataSource() = default;
  virtual ~COleDataSource();  // frees the blocks it holds
  COleDataSource(const COleDataSource&) = delete;
  COleDataSource& operator=(const COleDataSource&) = delete;

  // The source takes the block (a block of the same format is freed).
  void CacheGlobalData(CLIPFORMAT format, HGLOBAL mem);
  void Empty();
  BOOL HasFormat(CLIPFORMAT format) const { return m_data.count(format) != 0; }
  // A copy of the block of the format; the caller frees it. NULL when absent.
  HGLOBAL CopyGlobalData(CLIPFORMAT format) const;
  // Puts copies of the blocks on the clipboard (emptying it first) and hands this object to
  // the clipboard, which deletes it when other data replaces it or FlushClipboard is called:
  // the object must come from new.
  void SetClipboard();
  // The source that put the clipboard's current data there, NULL when others changed it since.
  static COleDataSource* PASCAL GetClipboardOwner();
  // Leaves the data on the clipboard and deletes the owning source.
  static void PASCAL FlushClipboard();
  // Runs the drag loop over the registered drop targets; the effect of the drop (one of the
  // allowed effects) or DROPEFFECT_NONE when cancelled or dropped where nothing accepts it.
  DROPEFFECT DoDragDrop(DWORD effects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                        LPCRECT startRect = nullptr);

 private:
  std::map<CLIPFORMAT, HGLOBAL> m_data;
};

class COleDataObject {
 public:
  COleDataObject() = default;
  ~COleDataObject() { Release(); }
  COleDataObject(const COleDataObject&) = delete;
  COleDataObject& operator=(const COleDataObject&) = delete;

  // Reads the clipboard as it is now; FALSE when it cannot be opened.
  BOOL AttachClipboard();
  // Reads a source (not owned).
  void Attach(const COleDataSource* source);
  void Release();
  BOOL IsDataAvailable(CLIPFORMAT format) const;
  // A new copy of the data of the format, which the caller frees; NULL when absent.
  HGLOBAL GetGlobalData(CLIPFORMAT format) const;
  // The formats offered, in ascending order.
  void BeginEnumFormats();
  BOOL GetNextFormat(CLIPFORMAT* format);

 private:
  const COleDataSource* m_source = nullptr;
  std::unique_ptr<COleDataSource> m_snapshot;  // the clipboard's data when attached to it
  std::vector<CLIPFORMAT> m_formats;
  size_t m_next = 0;
};

class COleDropTarget {
 public:
  COleDropTarget() = default;
  virtual ~COleDropTarget();  // revokes
  COleDropTarget(const COleDropTarget&) = delete;
  COleDropTarget& operator=(const COleDropTarget&) = delete;

  // Makes wnd accept drops through this target; FALSE when it is already registered.
  virtual BOOL Register(CWnd* wnd);
  virtual void Revoke();

  // Points are in the client coordinates of wnd; keyState holds MK_ flags. The defaults accept
  // nothing.
  virtual DROPEFFECT OnDragEnter(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual DROPEFFECT OnDragOver(CWnd* wnd, COleDataObject* data, DWORD keyState, CPoint point);
  virtual void OnDragLeave(CWnd* wnd);
  virtual BOOL OnDrop(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, CPoint point);
  // -1: not handled, OnDrop is called instead.
  virtual DROPEFFECT OnDropEx(CWnd* wnd, COleDataObject* data, DROPEFFECT effect, DROPEFFECT list,
                              CPoint point);
  // Asked before OnDragOver; an answer with DROPEFFECT_SCROLL is the effect of that move (OnDragOver
  // is then not asked).
  virtual DROPEFFECT OnDragScroll(CWnd* wnd, DWORD keyState, CPoint point);

  HWND m_hWnd = nullptr;
};
