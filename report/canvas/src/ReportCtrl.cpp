// CReportCtrl: construction, the item lists (adding, removing), lookups and the item name check.
#include <report/ReportCtrl.h>

#include <base/File.h>
#include <report/TextConversions.h>
#include <ui/MessageBox.h>

#include <vector>

BOOL CReportCtrl::s_bShift = FALSE;
BOOL CReportCtrl::s_bCtrl = FALSE;

namespace {
constexpr UINT kFirstCtrlID = 9200;
constexpr ULONGLONG kMaxEmbeddedImage = 204800;

// Removes the first match only and stops there, since RemoveAt shifts the later entries. The
// record itself is not deleted.
void RemoveFromList(CReportItemArray& list, const std::function<bool(const CReportItem*)>& match) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (match(list[i])) {
      list.RemoveAt(i);
      return;
    }
  }
}
}  // namespace

CReportCtrl::CReportCtrl() { CalcTotalRect(); }

CReportCtrl::~CReportCtrl() {
  // The flag is cleared first so that PostNcDestroy does not delete this object a second time
  // while its destructor runs.
  m_bAutoDelete = FALSE;
  if (m_hWnd) DestroyWindow();
  m_SelectGroups.RemoveAll();
  // Records left when the window never existed are still ours.
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) delete m_arrItems[i];
  m_arrItems.RemoveAll();
}

void CReportCtrl::PostNcDestroy() {
  if (m_bAutoDelete) delete this;
}

// ---- adding and removing ----

CString CReportCtrl::AddItem(CReportItem* pItem, int bCreate) {
  // An empty result means success and the list now owns the record. With an error text the record
  // was not taken and still belongs to the caller, as AddNewItem relies on.
  if (!pItem) return "参数错误";
  if (pItem->m_strName.IsEmpty()) return "变量名不能为空";
  pItem->m_pWnd = nullptr;
  // The counter only goes up here, so removing an item does not free its ID for the next one.
  pItem->m_nCtrlID = kFirstCtrlID + (UINT)m_nIDCount++;
  // A load keeps the file's tab stops; later labels and shapes are never tab stops.
  if (m_bReady && (pItem->m_nType == itLabel || pItem->m_nType == itShape)) pItem->m_bTabStop = 0;
  const int index = (int)m_arrItems.Add(pItem);
  // During a load m_bReady is off and the record is only listed; its window is not created here.
  if (m_bReady && bCreate && m_hWnd) {
    CreateItems(index);
    if (pItem->m_bFocus && pItem->m_pWnd) {
      m_nFocusID = (int)pItem->m_nCtrlID;
      pItem->m_pWnd->SetFocus();
    }
    RepositionCtrl(1);
  }
  return CString();
}

// Skips null entries, so match can use its argument unchecked. Returns the first hit, or -1.
int CReportCtrl::FindItem(const std::function<bool(const CReportItem*)>& match) const {
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i)
    if (m_arrItems[i] && match(m_arrItems[i])) return (int)i;
  return -1;
}

// Takes the record out of every list that may point to it, destroys its window and deletes it
// last. nIndex must be valid and its entry not null, which FindItem ensures for RemoveFirst.
void CReportCtrl::DeleteItemAt(int nIndex, BOOL bWarnGroup) {
  CReportItem* item = m_arrItems[nIndex];
  const auto same = [item](const CReportItem* p) { return p == item; };
  if (item->m_nType >= 0 && item->m_nType < kItemTypeCount)
    RemoveFromList(m_arrTypeItems[item->m_nType], same);
  // A group index past the end has no list to search, so it is only reported, and only if the
  // caller asked for that. A negative one means the item is in no group.
  if (item->m_nGroupIndex >= kItemTypeCount) {
    if (bWarnGroup) AfxMessageBox("Error", MB_OK);
  } else if (item->m_nGroupIndex >= 0) {
    const UINT id = item->m_nCtrlID;
    RemoveFromList(m_arrGroupItems[item->m_nGroupIndex],
                   [id](const CReportItem* p) { return p->m_nCtrlID == id; });
  }
  // A compute item must not stay listed once its record is gone.
  RemoveFromList(m_arrComputeItems, same);
  if (item->m_pWnd) {
    // The window object is deleted directly here, whereas RemoveAllItem destroys the window and
    // lets the object free itself.
    delete item->m_pWnd;
    item->m_pWnd = nullptr;
  }
  m_arrItems.RemoveAt(nIndex);
  m_SelectGroups.DelSelectGroup(item);
  delete item;
}

// Common path of the RemoveItem overloads: finds the first match, holds m_bBusy while deleting if
// asked to, and returns an error text when nothing matches.
CString CReportCtrl::RemoveFirst(const std::function<bool(const CReportItem*)>& match, BOOL bBusy,
                                 BOOL bWarnGroup) {
  const int index = FindItem(match);
  if (index < 0) return "未找到控件";
  if (bBusy) m_bBusy = 1;
  DeleteItemAt(index, bWarnGroup);
  if (bBusy) m_bBusy = 0;
  return CString();
}

CString CReportCtrl::RemoveItem(UINT nCtrlID) {
  return RemoveFirst([nCtrlID](const CReportItem* p) { return p->m_nCtrlID == nCtrlID; }, TRUE, TRUE);
}

CString CReportCtrl::RemoveItem(void* pWnd) {
  return RemoveFirst([pWnd](const CReportItem* p) { return p->m_pWnd == pWnd; }, TRUE, FALSE);
}

CString CReportCtrl::RemoveItem(CString strName) {
  return RemoveFirst([&strName](const CReportItem* p) { return p->m_strName == strName; }, FALSE, FALSE);
}

CString CReportCtrl::RemoveAllItem() {
  // The secondary lists hold plain pointers to the records, so they are emptied before any record
  // is deleted.
  for (int k = 0; k < kItemTypeCount; ++k) {
    m_arrTypeItems[k].RemoveAll();
    m_arrGroupItems[k].RemoveAll();
  }
  m_arrDefaultFonts.RemoveAll();
  m_arrComputeItems.RemoveAll();
  m_SelectGroups.RemoveAll();
  m_bBusy = 1;
  const BOOL any = !m_arrItems.IsEmpty();
  // Taken out of the list first (removing them one by one from its front took quadratic time),
  // so that nothing that runs while a window goes can reach a record already deleted.
  std::vector<CReportItem*> items;
  items.reserve((size_t)m_arrItems.GetSize());
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) items.push_back(m_arrItems[i]);
  m_arrItems.RemoveAll();
  for (CReportItem* item : items) {
    if (item && item->m_pWnd) {
      item->m_pWnd->DestroyWindow();  // the window object frees itself
      item->m_pWnd = nullptr;
    }
    delete item;
  }
  m_arrItems.FreeExtra();
  m_bBusy = 0;
  return any ? CString() : CString("未找到控件");
}

// ---- names and pictures ----

CString CReportCtrl::CheckItemName(CString strName) {
  CStringArray forbidden;
  // The list is split at each "|". The character '>' is not in it, because item names use it
  // between section and key.
  SplitString("\\|(|)|（|）|/|,|。|!|[|]|{|}|?|:|<", "|", forbidden, 0);
  for (INT_PTR i = 0; i < forbidden.GetSize(); ++i) {
    // The message names the first hit in the order of the list, not of the name: "a?b/c" is
    // rejected for "/".
    if (strName.Find(forbidden[i]) >= 0) {
      CString message;
      message.Format("项目名称【%s】不能包含字符【%s】", strName, forbidden[i]);
      return message;
    }
  }
  return CString();
}

CString CReportCtrl::EncodeImage(CString strPath) {
  // The search starts at the second character, so a path whose only dot comes first, such as
  // ".bmp", gives an empty text.
  if (strPath.Find('.', 1) < 0) return CString();
  CFile file;
  if (!file.Open(strPath, CFile::modeRead | CFile::typeBinary)) return CString();
  CString text;
  try {
    const ULONGLONG length = file.GetLength();
    // The limit itself is already too long: 204799 bytes are encoded, 204800 are not. This also
    // keeps the read below inside the buffer.
    if (length >= kMaxEmbeddedImage) return CString();
    std::vector<BYTE> bits((size_t)kMaxEmbeddedImage, 0);
    UINT read = 0;
    // Read may deliver less than asked for, so it is repeated until the length is reached or the
    // file ends early; only the bytes really read are encoded.
    while (read < length) {
      const UINT n = file.Read(bits.data() + read, (UINT)length - read);
      if (n == 0) break;
      read += n;
    }
    Base64Encode(text, bits.data(), (int)read);
  } catch (CFileException* e) {
    e->Delete();
    return CString();
  }
  return text;
}

void CReportCtrl::BitsToBase64(CString& strOut, const BYTE* pBits, int nLen) {
  Base64Encode(strOut, pBits, nLen);
}

int CReportCtrl::Base64ToBits(BYTE* pOut, int& nLen, CString strText) {
  return Base64Decode(pOut, nLen, strText);
}

// ---- lookups ----

int CReportCtrl::GetItemIndex(CString strName, CReportItem*& pItem) {
  const int index = FindItem([&strName](const CReportItem* p) { return p->m_strName == strName; });
  // When the name is not found, pItem keeps the value the caller gave it, so the result must be
  // checked before using it.
  if (index >= 0) pItem = m_arrItems[index];
  return index;
}

BOOL CReportCtrl::GetItem(CString strName, CReportItem*& pItem) { return GetItemIndex(strName, pItem) >= 0; }

CReportItem* CReportCtrl::GetItem(ItemType nType, CString strName, CReportItemArray& list) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CReportItem* p = list[i];
    if (p && p->m_nType == nType && p->m_strName == strName) return p;
  }
  return nullptr;
}

BOOL CReportCtrl::GetItem(UINT nCtrlID, CReportItem*& pItem) {
  const int index = FindItem([nCtrlID](const CReportItem* p) { return p->m_nCtrlID == nCtrlID; });
  if (index < 0) return FALSE;
  pItem = m_arrItems[index];
  return TRUE;
}

// Looks up the item that last had the focus.
BOOL CReportCtrl::GetItem(CReportItem*& pItem) { return GetItem((UINT)m_nLastFocusID, pItem); }

BOOL CReportCtrl::GetItemByIndex(int nIndex, CReportItem*& pItem) {
  if (nIndex < 0 || nIndex >= m_arrItems.GetSize()) return FALSE;
  pItem = m_arrItems[nIndex];
  return TRUE;
}

BOOL CReportCtrl::SetItem(UINT nCtrlID, CReportItem* pItem) {
  if (!pItem) return FALSE;
  const int index = FindItem([nCtrlID](const CReportItem* p) { return p->m_nCtrlID == nCtrlID; });
  if (index < 0) return FALSE;
  // Only the pointer in m_arrItems changes: the former record is not deleted, and the type and
  // group lists are not touched.
  m_arrItems[index] = pItem;
  return TRUE;
}

BOOL CReportCtrl::GetTypeItem(ItemType nType, CReportItemArray& list) {
  // The result is emptied before the type is checked, so a bad type gives an empty list.
  // GetGroupItem leaves the list as it was when the group is out of range.
  list.RemoveAll();
  if (nType < 0 || nType >= kItemTypeCount) return FALSE;
  list.Copy(m_arrTypeItems[nType]);
  return TRUE;
}

BOOL CReportCtrl::GetGroupItem(int nGroup, CReportItemArray& list) {
  if (nGroup < 0 || nGroup >= kItemTypeCount) return FALSE;
  list.Copy(m_arrGroupItems[nGroup]);
  return TRUE;
}

// Page numbers count from 1, as RefreshItems writes them. The list gets pointers to records that
// the control still owns.
BOOL CReportCtrl::GetPageItem(int nPage, CReportItemArray& list) {
  list.RemoveAll();
  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i)
    if (m_arrItems[i] && m_arrItems[i]->m_nPageIndex == nPage) list.Add(m_arrItems[i]);
  return !list.IsEmpty();
}

// Tests visible windows in screen coordinates. Where items of one type overlap, the one listed
// first wins, whatever their stacking on screen.
CReportItem* CReportCtrl::HitTest(CPoint ptScreen, ItemType nType) {
  if (nType < 0 || nType >= kItemTypeCount) return nullptr;
  const CReportItemArray& list = m_arrTypeItems[nType];
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CWnd* wnd = list[i]->m_pWnd;
    if (!wnd || !wnd->IsWindowVisible()) continue;
    CRect rc;
    wnd->GetWindowRect(&rc);
    if (rc.PtInRect(ptScreen)) return list[i];
  }
  return nullptr;
}
