/*
 * Wraps a tree view by turning calls into TVM_ messages; items live in the control and are named
 * by HTREEITEM handles. The item getters and setters fill a TVITEM whose mask says which fields
 * count, then go through GetItem or SetItem. The convenience forms of InsertItem end in the one
 * that takes a full structure.
 */
#include <controls/CTreeCtrl.h>

#include "ControlWindow.h"

BOOL CTreeCtrl::Create(DWORD style, const RECT& rect, CWnd* parent, UINT id) {
  ui::controls::detail::RegisterAllClasses();
  return CWnd::Create(WC_TREEVIEW, nullptr, style, rect, parent, id);
}

HTREEITEM CTreeCtrl::InsertItem(LPTVINSERTSTRUCT insert) {
  return (HTREEITEM)SendMessage(TVM_INSERTITEM, 0, (LPARAM)insert);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, HTREEITEM parent, HTREEITEM after) {
  TVINSERTSTRUCT tvis{};
  tvis.hParent = parent;
  tvis.hInsertAfter = after;
  // Only the text is marked valid, so no image indexes are handed over; the overload below adds
  // them to the mask.
  tvis.item.mask = TVIF_TEXT;
  tvis.item.pszText = const_cast<LPSTR>(text);
  return InsertItem(&tvis);
}

HTREEITEM CTreeCtrl::InsertItem(LPCTSTR text, int image, int selectedImage, HTREEITEM parent,
                                HTREEITEM after) {
  TVINSERTSTRUCT tvis{};
  tvis.hParent = parent;
  tvis.hInsertAfter = after;
  tvis.item.mask = TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  tvis.item.pszText = const_cast<LPSTR>(text);
  tvis.item.iImage = image;
  tvis.item.iSelectedImage = selectedImage;
  return InsertItem(&tvis);
}

BOOL CTreeCtrl::DeleteItem(HTREEITEM item) { return (BOOL)SendMessage(TVM_DELETEITEM, 0, (LPARAM)item); }
// Deleting the TVI_ROOT pseudo item removes the whole tree.
BOOL CTreeCtrl::DeleteAllItems() { return DeleteItem(TVI_ROOT); }
UINT CTreeCtrl::GetCount() const { return (UINT)SendMessage(TVM_GETCOUNT); }
HTREEITEM CTreeCtrl::GetNextItem(HTREEITEM item, UINT code) const {
  return (HTREEITEM)SendMessage(TVM_GETNEXTITEM, code, (LPARAM)item);
}

BOOL CTreeCtrl::ItemHasChildren(HTREEITEM item) const {
  TVITEM tvi{};
  tvi.mask = TVIF_CHILDREN | TVIF_HANDLE;
  tvi.hItem = item;
  // A failed query counts as having no children.
  return GetItem(&tvi) && tvi.cChildren > 0;
}

BOOL CTreeCtrl::Select(HTREEITEM item, UINT code) {
  return (BOOL)SendMessage(TVM_SELECTITEM, code, (LPARAM)item);
}
BOOL CTreeCtrl::Expand(HTREEITEM item, UINT code) {
  return (BOOL)SendMessage(TVM_EXPAND, code, (LPARAM)item);
}
BOOL CTreeCtrl::EnsureVisible(HTREEITEM item) {
  return (BOOL)SendMessage(TVM_ENSUREVISIBLE, 0, (LPARAM)item);
}
BOOL CTreeCtrl::GetItem(TVITEM* item) const { return (BOOL)SendMessage(TVM_GETITEM, 0, (LPARAM)item); }
BOOL CTreeCtrl::SetItem(TVITEM* item) { return (BOOL)SendMessage(TVM_SETITEM, 0, (LPARAM)item); }

CString CTreeCtrl::GetItemText(HTREEITEM item) const {
  // Text is read through a fixed buffer of 4096 bytes including the terminator, so at most 4095
  // characters come back. A failed query gives an empty string, just as an item without text does.
  char buffer[4096] = "";
  TVITEM tvi{};
  tvi.mask = TVIF_TEXT | TVIF_HANDLE;
  tvi.hItem = item;
  tvi.pszText = buffer;
  tvi.cchTextMax = sizeof buffer;
  return GetItem(&tvi) ? CString(buffer) : CString();
}

BOOL CTreeCtrl::SetItemText(HTREEITEM item, LPCTSTR text) {
  TVITEM tvi{};
  tvi.mask = TVIF_TEXT | TVIF_HANDLE;
  tvi.hItem = item;
  tvi.pszText = const_cast<LPSTR>(text);
  return SetItem(&tvi);
}

DWORD_PTR CTreeCtrl::GetItemData(HTREEITEM item) const {
  TVITEM tvi{};
  tvi.mask = TVIF_PARAM | TVIF_HANDLE;
  tvi.hItem = item;
  // A result of 0 can mean either stored data of 0 or a failed query.
  return GetItem(&tvi) ? (DWORD_PTR)tvi.lParam : 0;
}

BOOL CTreeCtrl::SetItemData(HTREEITEM item, DWORD_PTR data) {
  TVITEM tvi{};
  tvi.mask = TVIF_PARAM | TVIF_HANDLE;
  tvi.hItem = item;
  tvi.lParam = (LPARAM)data;
  return SetItem(&tvi);
}

UINT CTreeCtrl::GetItemState(HTREEITEM item, UINT mask) const {
  return (UINT)SendMessage(TVM_GETITEMSTATE, (WPARAM)item, mask);
}

BOOL CTreeCtrl::SetItemState(HTREEITEM item, UINT state, UINT mask) {
  TVITEM tvi{};
  tvi.mask = TVIF_STATE | TVIF_HANDLE;
  tvi.hItem = item;
  tvi.state = state;
  // Only the state bits set in mask change; bits of state outside it are ignored.
  tvi.stateMask = mask;
  return SetItem(&tvi);
}

BOOL CTreeCtrl::GetItemImage(HTREEITEM item, int& image, int& selectedImage) const {
  TVITEM tvi{};
  tvi.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tvi.hItem = item;
  // On failure both output arguments keep the values the caller gave them.
  if (!GetItem(&tvi)) return FALSE;
  image = tvi.iImage;
  selectedImage = tvi.iSelectedImage;
  return TRUE;
}

BOOL CTreeCtrl::SetItemImage(HTREEITEM item, int image, int selectedImage) {
  TVITEM tvi{};
  tvi.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  tvi.hItem = item;
  tvi.iImage = image;
  tvi.iSelectedImage = selectedImage;
  return SetItem(&tvi);
}

BOOL CTreeCtrl::GetCheck(HTREEITEM item) const {
  // The state image index sits in bits 12 to 15, where 2 is a checked box and 1 an unchecked one:
  // 0x2000 >> 12 is 2. An item without a box has index 0 and reads as unchecked.
  return (GetItemState(item, TVIS_STATEIMAGEMASK) >> 12) == 2;
}

BOOL CTreeCtrl::SetCheck(HTREEITEM item, BOOL check) {
  // The mask limits the change to the state image bits, so selection and expansion stay as they
  // are.
  return SetItemState(item, INDEXTOSTATEIMAGEMASK(check ? 2 : 1), TVIS_STATEIMAGEMASK);
}

BOOL CTreeCtrl::GetItemRect(HTREEITEM item, LPRECT rect, BOOL textOnly) const {
  // The message takes its item handle from the start of the same memory that receives the
  // rectangle. The handle is therefore written into rect before sending, which overwrites what the
  // caller had there.
  if (!rect) return FALSE;
  *(HTREEITEM*)rect = item;
  return (BOOL)SendMessage(TVM_GETITEMRECT, (WPARAM)textOnly, (LPARAM)rect);
}

SHORT CTreeCtrl::GetItemHeight() const { return (SHORT)SendMessage(TVM_GETITEMHEIGHT); }
SHORT CTreeCtrl::SetItemHeight(SHORT height) { return (SHORT)SendMessage(TVM_SETITEMHEIGHT, (WPARAM)height); }
UINT CTreeCtrl::GetVisibleCount() const { return (UINT)SendMessage(TVM_GETVISIBLECOUNT); }
UINT CTreeCtrl::GetIndent() const { return (UINT)SendMessage(TVM_GETINDENT); }

HTREEITEM CTreeCtrl::HitTest(CPoint pt, UINT* flags) const {
  TVHITTESTINFO info{};
  info.pt = pt;
  // The control fills in info.flags during this call, so they are copied out only afterwards;
  // flags may be null.
  HTREEITEM item = HitTest(&info);
  if (flags) *flags = info.flags;
  return item;
}

HTREEITEM CTreeCtrl::HitTest(TVHITTESTINFO* info) const {
  return (HTREEITEM)SendMessage(TVM_HITTEST, 0, (LPARAM)info);
}

// A null list removes the current one, since a null handle is sent. The return value wraps the
// list that was set before for this kind.
CImageList* CTreeCtrl::SetImageList(CImageList* list, int kind) {
  return CImageList::FromHandle(
      (HIMAGELIST)SendMessage(TVM_SETIMAGELIST, (WPARAM)kind, (LPARAM)(list ? list->m_hImageList : nullptr)));
}

COLORREF CTreeCtrl::SetBkColor(COLORREF color) {
  return (COLORREF)SendMessage(TVM_SETBKCOLOR, 0, (LPARAM)color);
}
COLORREF CTreeCtrl::SetTextColor(COLORREF color) {
  return (COLORREF)SendMessage(TVM_SETTEXTCOLOR, 0, (LPARAM)color);
}
COLORREF CTreeCtrl::GetBkColor() const { return (COLORREF)SendMessage(TVM_GETBKCOLOR); }
COLORREF CTreeCtrl::GetTextColor() const { return (COLORREF)SendMessage(TVM_GETTEXTCOLOR); }

CImageList* CTreeCtrl::CreateDragImage(HTREEITEM item) {
  HIMAGELIST handle = (HIMAGELIST)SendMessage(TVM_CREATEDRAGIMAGE, 0, (LPARAM)item);
  if (!handle) return nullptr;
  // The wrapper is allocated here and takes over the new image list, so the caller has to delete
  // it.
  auto* list = new CImageList;
  list->Attach(handle);
  return list;
}
