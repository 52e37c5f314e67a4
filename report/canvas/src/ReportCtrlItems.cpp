// CReportCtrl: creating the item windows (through the item kinds) and their tab order.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <base/Profile.h>
#include <richedit/RichEditMessages.h>
#include <ui/MessageBox.h>

#include "TemplateFiles.h"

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

void CReportCtrl::OrderItems() {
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
