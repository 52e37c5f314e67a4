// CAtelierDlg: the selection model. The canvas announces the item that took the focus (9003) and
// hands over its records (9000): rubber bands, dragged items and the keys it pre-translates.
#include "AtelierDlg.h"

#include <report/ItemWindowKind.h>
#include <report/MyButton.h>
#include <report/MyImage.h>
#include <richedit/RichEditMessages.h>
#include <ui/Desktop.h>

namespace {

const COLORREF kUnmarked = 0xF0F0F0;
const COLORREF kClickedMark = 0xF0C8C8;  // red 200, green 200, blue 240
const COLORREF kSelectedMark = 0xC8F0C8;

bool ControlDown() { return GetKeyState(VK_CONTROL) < 0; }

bool Holds(const CArray<UINT, UINT>& ids, UINT id) {
  for (INT_PTR i = 0; i < ids.GetSize(); ++i)
    if (ids[i] == id) return true;
  return false;
}

// The item lies wholly inside the band (its edges may touch it).
bool Inside(const CRect& item, const CRect& band) {
  return item.left >= band.left && item.top >= band.top && item.right <= band.right &&
         item.bottom <= band.bottom;
}

}  // namespace

void CAtelierDlg::GetSelectedItems(CReportItemArray& items) {
  items.RemoveAll();
  for (INT_PTR i = 0; i < m_arrSelItems.GetSize();) {
    CReportItem* item = nullptr;
    if (m_wndReport.GetItem(m_arrSelItems[i], item) && item) {
      items.Add(item);
      ++i;
    } else {
      m_arrSelItems.RemoveAt(i);  // removed by the canvas itself (Delete) or by a command
    }
  }
}

void CAtelierDlg::MarkItem(CReportItem* pItem, COLORREF color) {
  if (!pItem || !pItem->m_pWnd || !pItem->m_pWnd->m_hWnd) return;
  const ItemType kind = pItem->m_nType;
  const bool picture = kind == itPicture || kind == itImagePos;
  if (!IsTextItemType(kind) && !picture && kind != itButton) return;
  CWnd* wnd = pItem->m_pWnd;
  if (color == kUnmarked) {
    if (CItemWindowKind* windows = GetItemWindowKind(kind)) windows->SetDesign(wnd, true);
    wnd->Invalidate();
  } else if (IsTextItemType(kind)) {
    wnd->SendMessage(EM_SETBKGNDCOLOR, 0, (LPARAM)color);
  } else if (kind == itButton) {
    if (auto* button = dynamic_cast<CMyButton*>(wnd)) button->SetBGColor(color);
  } else if (auto* image = dynamic_cast<CMyImage*>(wnd)) {
    image->SetBGColor(color);
  }
}

void CAtelierDlg::ClearSelection(BOOL bUnmark) {
  if (bUnmark) {
    CReportItemArray items;
    GetSelectedItems(items);
    for (INT_PTR i = 0; i < items.GetSize(); ++i) MarkItem(items[i], kUnmarked);
  }
  m_arrSelItems.RemoveAll();
}

LRESULT CAtelierDlg::OnItemSelected(WPARAM wParam, LPARAM) {
  const int id = (int)wParam;
  if (!m_bTabOrderMode && id < 0) {
    BuildPageProperties(nullptr);
    return 0;
  }
  if (m_bBusy) return 0;
  m_nCurItemId = id;
  CReportItem* item = nullptr;
  if (!m_wndReport.GetItem((UINT)id, item) || !item) return 0;
  if (!ControlDown()) {
    if (m_bTabOrderMode) {
      // A click on an item without the focus is told twice, when the press gives it the focus
      // and when the button is let go: the release is the click.
      if (GetKeyState(VK_LBUTTON) < 0) return 0;
      AssignTabOrder(item);
      BuildItemProperties(item);
      return 0;
    }
    ClearSelection(TRUE);
    m_arrSelItems.Add(item->m_nCtrlID);
  } else {
    if (m_bTabOrderMode) return 0;
    CReportItemArray selected;
    GetSelectedItems(selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i) MarkItem(selected[i], kSelectedMark);
    if (!Holds(m_arrSelItems, item->m_nCtrlID)) m_arrSelItems.Add(item->m_nCtrlID);
  }
  MarkItem(item, kClickedMark);
  BuildItemProperties(item);
  return 0;
}

LRESULT CAtelierDlg::OnReportChildMsg(WPARAM, LPARAM lParam) {
  // The record is a pointer: another process's number is never followed.
  if (ui::MessageFromOtherProcess() || !lParam) return 0;
  MSG* record = reinterpret_cast<MSG*>(lParam);
  switch (record->message) {
    case RM_RUBBERBAND:
      if (record->lParam && !m_bTabOrderMode) OnRubberBand(*reinterpret_cast<const RECT*>(record->lParam));
      return 0;
    case RM_ITEMMOVED:
      if (record->lParam && ControlDown()) {
        const int* offset = reinterpret_cast<const int*>(record->lParam);
        OnItemsDragged(record->hwnd, offset[0], offset[1]);
      }
      return 0;
    case WM_KEYDOWN:
      if (record->wParam == VK_DELETE && ControlDown()) {
        record->wParam = 0;  // the canvas then removes nothing itself
        RemoveSelectedItems();
        return 0;
      }
      if (record->wParam == 'P') {
        m_wndReport.PrintDoc(0, nullptr, nullptr);
        return 1;
      }
      return 0;
    default:
      return 0;
  }
}

void CAtelierDlg::OnRubberBand(const RECT& band) {
  if (!ControlDown()) ClearSelection(TRUE);
  for (int i = 0; i < m_wndReport.GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (!m_wndReport.GetItemByIndex(i, item) || !item || !item->m_pWnd) continue;
    if (Inside(m_wndReport.GetItemRect(item), band) && !Holds(m_arrSelItems, item->m_nCtrlID))
      m_arrSelItems.Add(item->m_nCtrlID);
  }
  CReportItemArray selected;
  GetSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i)
    if ((int)selected[i]->m_nCtrlID != m_nCurItemId) MarkItem(selected[i], kSelectedMark);
}

void CAtelierDlg::OnItemsDragged(HWND hDragged, int dx, int dy) {
  CReportItemArray selected;
  GetSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    CReportItem* item = selected[i];
    // The dragged item moved itself. It is never the focused one (the focused item's frame
    // sizes it instead), and the press drags before it focuses: the item of m_nCurItemId is
    // another selected item and moves along.
    if (!item->m_pWnd || !item->m_pWnd->m_hWnd || item->m_pWnd->m_hWnd == hDragged) continue;
    CWnd* wnd = item->m_pWnd;
    CRect rc;
    wnd->GetWindowRect(&rc);
    if (CWnd* parent = wnd->GetParent()) parent->ScreenToClient(&rc);
    rc.OffsetRect(dx, dy);
    wnd->SetWindowPos(nullptr, rc.left, rc.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

void CAtelierDlg::RemoveSelectedItems() {
  m_bBusy = 1;
  CArray<UINT, UINT> ids;
  ids.Copy(m_arrSelItems);
  for (INT_PTR i = 0; i < ids.GetSize(); ++i) m_wndReport.RemoveItem(ids[i]);
  m_arrSelItems.RemoveAll();
  m_bBusy = 0;
}

LRESULT CAtelierDlg::OnRollBackLoaded(WPARAM, LPARAM) {
  // The items were made anew from the earlier state.
  m_arrSelItems.RemoveAll();
  return 0;
}

void CAtelierDlg::AssignTabOrder(CReportItem* pItem) {
  pItem->m_bTabStop = m_bTabStop;
  if (!m_bTabStop) return;
  pItem->m_nTabIndex = m_nNextTabIndex++;
  UpdateTitle();
}
