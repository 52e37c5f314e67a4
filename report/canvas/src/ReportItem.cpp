/*
 * Copies a text item's text from window to record when bSave is nonzero, otherwise from record to
 * window.
 */
#include <report/ItemWindowKind.h>
#include <report/ReportItem.h>
#include <ui/CWnd.h>

CtrlFont::CtrlFont() : strFaceName("宋体") {}

void CReportItem::Updatedata(int bSave) {
  if (!IsTextItemType(m_nType) || !m_pWnd) return;
  CItemWindowOps* kind = GetItemWindowKind(m_nType);
  if (bSave)
    m_strText = kind->GetText(m_pWnd, TRUE);
  else
    kind->SetText(m_pWnd, m_strText);
}
