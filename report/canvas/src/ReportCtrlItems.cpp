// CReportCtrl: creating the item windows (through the item kinds) and their tab order.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <base/Profile.h>
#include <richedit/RichEditMessages.h>
#include <ui/MessageBox.h>

#include "TemplateFiles.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace {

// The message shown when the window of an item cannot be created.
CString CreateFailureText(const CReportItem& item, BOOL bDesign) {
  CString text;
  switch (item.m_nType) {
    case itShape:
      text.Format("创建CMyShape异常,name=%s", item.m_strName);
      break;
    case itPicture:
    case itImagePos:
      text.Format("创建%s异常,name=%s", bDesign ? "CMyImage" : "CDicomWnd", item.m_strName);
      break;
    case itCombo:
      text.Format("创建CMyComboBox异常,name=%s", item.m_strName);
      break;
    case itButton:
      text.Format("创建CMyButton异常,name=%s", item.m_strName);
      break;
    case itTable:
      text.Format("创建CMyGridCtrl异常,name=%s", item.m_strName);
      break;
    default:
      text.Format("创建CMyRichEditCtrl异常,name=%s", item.m_strName);
      break;
  }
  return text;
}

// Reads key of section from the settings file; an empty value is written back so that the file
// lists every key the template uses.
CString ReadSetting(const CString& strFile, const CString& strSection, const CString& strKey, DWORD nMax) {
  CString value;
  GetPrivateProfileString(strSection, strKey, "", value.GetBuffer((int)nMax + 1), nMax + 1, strFile);
  value.ReleaseBuffer();
  if (value.IsEmpty()) WritePrivateProfileString(strSection, strKey, "", strFile);
  return value;
}

}  // namespace

void CReportCtrl::CreateItems(int nIndex) {
  if (m_arrItems.IsEmpty() || nIndex >= m_arrItems.GetSize()) return;
  m_bItemsCreated = 0;
  if (nIndex < 0) OrderItems();

  CString settingsFile;
  BOOL settingsKnown = FALSE;
  CReportItemArray computeItems;
  const int first = nIndex < 0 ? 0 : nIndex;
  const int last = nIndex < 0 ? (int)m_arrItems.GetSize() - 1 : nIndex;
  for (int i = first; i <= last; ++i) {
    CReportItem* item = m_arrItems[i];
    if (!item || item->m_pWnd) continue;
    if (item->m_nType < 0 || item->m_nType >= kItemTypeCount) continue;
    if (item->m_nType == itNone) {
      m_arrTypeItems[itNone].Add(item);
      continue;
    }

    ItemWindowRequest req;
    req.pCanvas = this;
    req.pItem = item;
    req.nIndex = i;
    req.bDesign = m_bDesign;
    req.bSingle = nIndex >= 0;
    // Leaves room below a combo box for its drop-down list.
    if (item->m_nType == itCombo && item->m_rcPos.Height() < 80)
      item->m_rcPos.bottom = item->m_rcPos.top + item->m_rcPos.Height() * 11;
    if (item->m_nType == itEdit && !m_bDesign && !item->m_strName.IsEmpty()) {
      const int gt = item->m_strName.Find('>');
      if (gt > 0) {
        if (!settingsKnown) {
          settingsFile = TemplateSettingsFile(m_strXMLPath);
          settingsKnown = TRUE;
        }
        if (!settingsFile.IsEmpty()) {
          const CString section = item->m_strName.Left(gt);
          const CString key = item->m_strName.Mid(gt + 1);
          req.strReferenceRange = ReadSetting(settingsFile, section + ".Range", key, 1024);
          req.strComputeFormula = ReadSetting(settingsFile, section + ".Formula", key, 2048);
        }
      }
      req.strDictFile = TemplateDictFile(m_strXMLPath, item->m_strName);
    }

    CWnd* wnd = GetItemWindowKind(item->m_nType)->CreateWnd(req);
    if (!wnd) {
      AfxMessageBox(CreateFailureText(*item, m_bDesign), MB_OK);
      return;
    }
    item->m_pWnd = wnd;
    if (item->m_nBorderStyle > 0) wnd->ModifyStyle(0, WS_BORDER, SWP_FRAMECHANGED);
    if (IsTextItemType(item->m_nType)) {
      if (IsWindowUnicode(wnd->m_hWnd)) AfxMessageBox(item->m_strName + " IsWindowUnicode!", MB_OK);
      if (item->m_nType == itEdit) {
        if (!req.strComputeFormula.IsEmpty()) computeItems.Add(item);
        if (!CheckItemName(item->m_strName).IsEmpty())
          wnd->SendMessage(EM_SETBKGNDCOLOR, 0, (LPARAM)RGB(255, 100, 100));
      }
    }
    if (item->m_nType == itPicture && !m_bDesign && item->m_strName.Left(3) == "img") ++m_nImgItemCount;
    if (item->m_nType == itButton) m_SelectGroups.AddSelectGroup(item);
    m_arrTypeItems[item->m_nType].Add(item);
    if (item->m_nGroupIndex >= 0 && item->m_nGroupIndex < kItemTypeCount)
      m_arrGroupItems[item->m_nGroupIndex].Add(item);
  }
  m_bItemsCreated = 1;
  if (nIndex < 0) {
    PaserComputeItems(computeItems);
  } else if (!computeItems.IsEmpty()) {
    // One item made on its own joins the registration instead of replacing it.
    m_arrComputeItems.Append(computeItems);
    LinkComputeItems(computeItems);
  }
}

// The tab order is an exchange of records: for each position k in turn, every later record R
// with a page not greater than the page of the record P at k and a tab index smaller than P's
// takes P's place (and P R's). That is quadratic in the records, and its result is no plain
// sort (records with equal keys are exchanged out of their order, and records of different
// pages that neither precedes keep where they stand). Two cases that reports and templates
// hold are worked out without the exchange, with the same result:
//  - no record precedes an earlier one (one tab index for all, or a file saved in this order):
//    nothing is exchanged;
//  - every tab index is different and the pages rise with them: the records are in a strict
//    order, and the exchange ends in that order.
// Anything else is exchanged as described.
void CReportCtrl::OrderItems() {
  const INT_PTR count = m_arrItems.GetSize();
  if (count < 2) return;
  std::vector<CReportItem*> items((size_t)count);
  for (INT_PTR i = 0; i < count; ++i) {
    items[(size_t)i] = m_arrItems[i];
    if (!items[(size_t)i]) return ExchangeItems();  // the exchange steps over empty slots
  }
  if (!AnyItemPrecedesAnEarlier(items)) return;
  std::vector<CReportItem*> sorted = items;
  std::sort(sorted.begin(), sorted.end(),
            [](const CReportItem* a, const CReportItem* b) { return a->m_nTabIndex < b->m_nTabIndex; });
  for (size_t i = 1; i < sorted.size(); ++i)
    if (sorted[i]->m_nTabIndex == sorted[i - 1]->m_nTabIndex ||
        sorted[i]->m_nPageIndex < sorted[i - 1]->m_nPageIndex)
      return ExchangeItems();
  for (INT_PTR i = 0; i < count; ++i) m_arrItems[i] = sorted[(size_t)i];
}

// True when some record has a page not greater and a tab index smaller than a record before it:
// for each record, the largest tab index among the earlier records of its page or a later one
// (a tree of maxima over the pages).
bool CReportCtrl::AnyItemPrecedesAnEarlier(const std::vector<CReportItem*>& items) {
  std::vector<int> pages;
  for (const CReportItem* item : items) pages.push_back(item->m_nPageIndex);
  std::sort(pages.begin(), pages.end());
  pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
  // Indexed from the last page down, so that "this page or a later one" is a prefix.
  const size_t n = pages.size();
  std::vector<long long> best(n + 1, LLONG_MIN);
  for (const CReportItem* item : items) {
    const size_t rank =
        n - (size_t)(std::lower_bound(pages.begin(), pages.end(), item->m_nPageIndex) - pages.begin());
    long long earlier = LLONG_MIN;
    for (size_t i = rank; i > 0; i -= i & (~i + 1)) earlier = std::max(earlier, best[i]);
    if (earlier > item->m_nTabIndex) return true;
    for (size_t i = rank; i <= n; i += i & (~i + 1))
      best[i] = std::max(best[i], (long long)item->m_nTabIndex);
  }
  return false;
}

void CReportCtrl::ExchangeItems() {
  const INT_PTR count = m_arrItems.GetSize();
  for (INT_PTR k = 0; k + 1 < count; ++k) {
    for (INT_PTR j = k + 1; j < count; ++j) {
      CReportItem* p = m_arrItems[k];
      CReportItem* r = m_arrItems[j];
      if (!p || !r) continue;
      if (r->m_nPageIndex <= p->m_nPageIndex && r->m_nTabIndex < p->m_nTabIndex) {
        m_arrItems[k] = r;
        m_arrItems[j] = p;
      }
    }
  }
}
