// CAtelierDlg: the layout and page commands — alignment and equal sizes against the focused
// item, chaining in selection order, centring on the page, the same font, copying and deleting
// the items of pages, the preview, the HTML template and the tab-order mode.
#include "AtelierDlg.h"

#include "AtelierDialogs.h"

#include <base/Path.h>
#include <report/MyButton.h>
#include <richedit/CRichEditCtrl.h>
#include <ui/CFileDialog.h>

#include <unistd.h>

namespace {

// The same character format a report item's window shows; FALSE for kinds without one, an item
// without a window, or a format that came back empty.
BOOL FontOfItem(const CReportItem* pItem, CHARFORMAT& cf) {
  memset(&cf, 0, sizeof cf);
  // The rich edit control reads cbSize to tell which format structure it was given, so it must be
  // set before the call.
  cf.cbSize = sizeof cf;
  if (!pItem || !pItem->m_pWnd || !pItem->m_pWnd->m_hWnd) return FALSE;
  if (IsTextItemType(pItem->m_nType)) {
    auto* rich = dynamic_cast<CRichEditCtrl*>(pItem->m_pWnd);
    return rich && rich->GetDefaultCharFormat(cf) != 0 && cf.dwMask != 0;
  }
  if (pItem->m_nType == itButton) {
    auto* button = dynamic_cast<CMyButton*>(pItem->m_pWnd);
    return button && button->GetFont(cf) && cf.dwMask != 0;
  }
  return FALSE;
}

// The result of unlink is ignored: a temporary file that is already gone counts as no error.
void RemoveFile(const CString& strPath) { unlink(base::MapPath(strPath).c_str()); }

// The page information dialog asking for two page numbers, which come in as the proposals and go
// out as typed; false when it was cancelled.
bool AskTwoPages(CWnd* parent, const char* description, const char* firstLabel, const char* secondLabel,
                 int& first, int& second) {
  CPageInfoDlg info(parent);
  info.m_strDescription = description;
  info.m_strFirstLabel = firstLabel;
  info.m_nFirstNumber = (UINT)first;
  info.m_strSecondLabel = secondLabel;
  info.m_nSecondNumber = (UINT)second;
  if (info.DoModal() != IDOK) return false;
  first = (int)info.m_nFirstNumber;
  second = (int)info.m_nSecondNumber;
  return true;
}

}  // namespace

// ---- alignment and sizes ----

void CAtelierDlg::AlignItems(Align how) {
  // The focused item gives the target edge or size, and without one nothing moves. The four edge
  // cases keep each item's size, the three size cases keep its top left corner.
  CReportItem* reference = nullptr;
  if (!m_wndReport.GetItem(reference) || !reference) return;
  // A copy, not a reference: the loop rewrites rectangles in place, and the focused item may
  // itself be among the selected.
  const CRect r = reference->m_rcPos;
  CReportItemArray selected;
  GetSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    CReportItem* item = selected[i];
    CRect& rc = item->m_rcPos;
    // Width and height are taken before an edge moves, because rc is the item's own rectangle.
    // With r.right 100, an item at 20..50 has w 30 and ends up at 70..100.
    const int w = rc.Width();
    const int h = rc.Height();
    switch (how) {
      case Align::kLeft:
        rc.left = r.left;
        rc.right = rc.left + w;
        break;
      case Align::kRight:
        rc.right = r.right;
        rc.left = rc.right - w;
        break;
      case Align::kTop:
        rc.top = r.top;
        rc.bottom = rc.top + h;
        break;
      case Align::kBottom:
        rc.bottom = r.bottom;
        rc.top = rc.bottom - h;
        break;
      case Align::kWidth:
        rc.right = rc.left + r.Width();
        break;
      case Align::kHeight:
        rc.bottom = rc.top + r.Height();
        break;
      case Align::kSize:
        rc.right = rc.left + r.Width();
        rc.bottom = rc.top + r.Height();
        break;
    }
    // The new rectangle is already in the item by now; the call hands the canvas the changed item
    // under its unchanged id.
    m_wndReport.ModifyItem(item, (int)item->m_nCtrlID);
  }
}

void CAtelierDlg::ChainItems(BOOL bHorizontal) {
  CReportItemArray selected;
  GetSelectedItems(selected);
  // The first selected item is the anchor and stays put, so a chain needs at least two.
  if (selected.GetSize() < 2) return;
  const CReportItem* previous = selected[0];
  for (INT_PTR i = 1; i < selected.GetSize(); ++i) {
    CReportItem* item = selected[i];
    CRect& rc = item->m_rcPos;
    // OffsetRect shifts both edges and so keeps the size. With the previous right edge at 40, an
    // item at 100..120 moves by 41 - 100 = -59 to 41..61, and the next one starts at 62.
    if (bHorizontal)
      rc.OffsetRect(previous->m_rcPos.right + 1 - rc.left, 0);
    else
      rc.OffsetRect(0, previous->m_rcPos.bottom + 1 - rc.top);
    m_wndReport.ModifyItem(item, (int)item->m_nCtrlID);
    // The item has its new position by now, so the next one is measured from there and not from
    // where this one used to be.
    previous = item;
  }
}

void CAtelierDlg::CenterOnPage() {
  CReportItem* item = nullptr;
  // The sign is tested before the cast, since a negative id would turn into a large unsigned one.
  if (m_nCurItemId < 0 || !m_wndReport.GetItem((UINT)m_nCurItemId, item) || !item) return;
  CRect& rc = item->m_rcPos;
  const int w = rc.Width();
  const CRect& paper = m_wndReport.m_rcPaper;
  // Only the horizontal position changes. A paper width of 210 and an item width of 50 give left
  // 80 and right 130; an item wider than the paper gets a negative left.
  rc.left = (paper.right - paper.left - w) / 2;  // C++ division truncates toward zero
  rc.right = rc.left + w;
  m_wndReport.ModifyItem(item, (int)item->m_nCtrlID);
}

void CAtelierDlg::SameFont() {
  CReportItem* reference = nullptr;
  if (!m_wndReport.GetItem(reference) || !reference) return;
  CHARFORMAT cf;
  if (!FontOfItem(reference, cf)) return;
  // Text items take the font from either kind of reference, while buttons take it only from
  // another button.
  const bool fromButton = reference->m_nType == itButton;
  CReportItemArray selected;
  GetSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i) {
    CReportItem* item = selected[i];
    if (!item->m_pWnd || !item->m_pWnd->m_hWnd) continue;
    if (IsTextItemType(item->m_nType)) {
      auto* rich = dynamic_cast<CRichEditCtrl*>(item->m_pWnd);
      if (!rich) continue;
      CHARRANGE kept;
      // Formatting existing text works through the selection, so the user's selection is saved,
      // everything is selected with 0 to -1, and the saved range is put back afterwards.
      rich->GetSel(kept);
      rich->SetSel(0, -1);
      // Each call gets a fresh copy, so cf stays as read from the reference for the items that
      // follow.
      CHARFORMAT format = cf;
      rich->SetSelectionCharFormat(format);
      rich->SetSel(kept);
      format = cf;
      // The default format is set too, because FontOfItem reads that one when this item later
      // serves as the reference.
      rich->SetDefaultCharFormat(format);
    } else if (item->m_nType == itButton && fromButton) {
      if (auto* button = dynamic_cast<CMyButton*>(item->m_pWnd)) {
        CHARFORMAT format = cf;
        button->SetFont(format);
      }
    }
  }
}

// ---- the items of pages ----

void CAtelierDlg::CopyPageItems() {
  int source = 1, target = 2;
  if (!AskTwoPages(this, "你将进行页面项目拷贝操作!", "  源页面页码：", "目标页面页码：", source, target))
    return;

  // The sources are listed before the first copy joins the canvas: copying a page onto itself
  // copies each item once.
  CReportItemArray sources;
  // Without a selection the whole source page is copied; with one, only those selected items that
  // lie on the source page.
  if (m_arrSelItems.GetSize() == 0) {
    for (int i = 0; i < m_wndReport.GetItemCount(); ++i) {
      CReportItem* item = nullptr;
      if (m_wndReport.GetItemByIndex(i, item) && item && item->m_nPageIndex == source) sources.Add(item);
    }
  } else {
    CReportItemArray selected;
    GetSelectedItems(selected);
    for (INT_PTR i = 0; i < selected.GetSize(); ++i)
      if (selected[i]->m_nPageIndex == source) sources.Add(selected[i]);
  }
  for (INT_PTR i = 0; i < sources.GetSize(); ++i) {
    auto* copy = new CReportItem(*sources[i]);
    copy->m_nPageIndex = target;
    // The canvas takes the copy, or refuses it (no name) and leaves it here.
    if (!m_wndReport.AddItem(copy, 1).IsEmpty()) delete copy;
  }
}

void CAtelierDlg::DeletePageItems() {
  // Both ends are included: 2 and 3 delete pages 2 and 3. A first page above the last matches no
  // item, though the selection is still cleared.
  int first = 2, last = 200;
  if (!AskTwoPages(this, "你将进行页面项目删除操作!", "起始页码(≥)：", "结束页码(≤)：", first, last)) return;

  // The flag stays up until the last removal is done. An early return added in between would have
  // to lower it.
  m_bBusy = 1;
  // The items that stay lose their marks with the selection.
  ClearSelection(TRUE);
  // Ids are collected first, because removing items while walking by index could make the loop
  // skip some.
  CArray<UINT, UINT> doomed;
  for (int i = 0; i < m_wndReport.GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (m_wndReport.GetItemByIndex(i, item) && item && item->m_nPageIndex >= first &&
        item->m_nPageIndex <= last)
      doomed.Add(item->m_nCtrlID);
  }
  for (INT_PTR i = 0; i < doomed.GetSize(); ++i) m_wndReport.RemoveItem(doomed[i]);
  m_arrSelItems.RemoveAll();
  m_bBusy = 0;
}

// ---- preview and the HTML template ----

void CAtelierDlg::Preview() {
  if (!m_dlgTest.m_hWnd) return;
  // The window is shown before the report is saved, so it is open even when one of the following
  // steps fails.
  m_dlgTest.ShowWindow(SW_SHOW);
  const CString folder = TempFolder();
  if (folder.IsEmpty()) return;
  // The report travels through a file, which gives the preview items of its own, separate from
  // those on the canvas.
  const CString path = folder + "/Temp.xml";
  if (!m_wndReport.SaveReport(path, nullptr)) return;
  m_dlgTest.m_wndPreview.LoadReport(path, 1);
  RemoveFile(path);
}

void CAtelierDlg::SaveAsHtmlTemplate() {
  if (!m_dlgTest.m_hWnd) return;
  CFileDialog dlg(FALSE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "HTML(*.htm)|*.htm|",
                  this);
  if (dlg.DoModal() != IDOK) return;
  const CString target = WithDefaultExtension(dlg.GetPathName(), ".htm");

  m_dlgTest.ShowWindow(SW_SHOW);
  const CString folder = TempFolder();
  if (folder.IsEmpty()) return;
  const CString copy = folder + "/Temp.cml";
  if (!m_wndReport.SaveReport(copy, nullptr)) return;
  CReportCtrl& preview = m_dlgTest.m_wndPreview;
  // From here on the temporary copy exists, so this exit has to delete it as well.
  if (!preview.LoadReport(copy, 1)) {
    RemoveFile(copy);
    return;
  }
  // The placeholders and hidden windows are applied to the preview's items, so the template being
  // edited keeps its texts.
  for (int i = 0; i < preview.GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (!preview.GetItemByIndex(i, item) || !item || !item->m_pWnd || !item->m_pWnd->m_hWnd) continue;
    CWnd* wnd = item->m_pWnd;
    switch (item->m_nType) {
      case itEdit: {
        BOOL hidden = FALSE;
        const CString field = HtmlFieldOfName(item->m_strName, hidden);
        if (hidden) {
          // The page leaves out what is not printed: a hidden edit box would show there still.
          wnd->ShowWindow(SW_HIDE);
          item->m_bPrintItem = FALSE;
        } else if (!field.IsEmpty()) {
          CString text;
          // An edit box named "Patient.Name" shows "[name]"; one whose name has no dot keeps its
          // text.
          text.Format("[%s]", (LPCTSTR)field);
          wnd->SetWindowText(text);
        }
        break;
      }
      case itPicture:
      case itImagePos:
      case itImageNote:
        wnd->ShowWindow(SW_HIDE);
        break;
      default:
        break;
    }
  }
  // The export must follow the loop, as it writes the preview in the state the loop left it in.
  preview.SaveToHTML(target, 1);
  RemoveFile(copy);
}

// The name comes by value, so trimming and lowering leave the item's own name alone. "
// Patient.Name " gives "name", "a.b.c" gives "b.c" (first dot), "title" gives nothing, and
// "patient.name|" sets bHidden and gives nothing.
CString HtmlFieldOfName(CString strName, BOOL& bHidden) {
  strName.Trim();
  strName.MakeLower();
  bHidden = !strName.IsEmpty() && strName[strName.GetLength() - 1] == '|';
  if (bHidden) return CString();
  const int dot = strName.Find('.');
  return dot >= 0 ? strName.Mid(dot + 1) : CString();
}

// ---- tab-order mode ----

void CAtelierDlg::StartTabOrder() {
  CPageInfoDlg info(this);
  info.m_strDescription = "你将进行控件Tab顺序设置操作!";
  info.m_strFirstLabel = "是否允许Tab键：";
  info.m_nFirstNumber = 1;
  info.m_strSecondLabel = "起始Tab键顺序：";
  info.m_nSecondNumber = 1;
  if (info.DoModal() != IDOK) return;
  // The number serves as a flag: 0 forbids the tab stop, any other value allows it.
  m_bTabStop = (BOOL)info.m_nFirstNumber;
  m_nNextTabIndex = (int)info.m_nSecondNumber;
  // The mode and both values are set before UpdateTitle, which reads all three.
  m_bTabOrderMode = 1;
  UpdateTitle();
}

void CAtelierDlg::StopTabOrder() {
  // Back to the values the dialog proposes; with the mode off, UpdateTitle restores the plain
  // title.
  m_nNextTabIndex = 1;
  m_bTabStop = 1;
  m_bTabOrderMode = 0;
  UpdateTitle();
}

void CAtelierDlg::UpdateTitle() {
  if (!m_bTabOrderMode) {
    SetWindowText("Atelier");
    return;
  }
  CString title;
  title.Format("正在设置Tab顺序，下一个顺序号是:%d 是否允许Tab停留:%s", m_nNextTabIndex,
               m_bTabStop ? "是" : "否");
  SetWindowText(title);
}
