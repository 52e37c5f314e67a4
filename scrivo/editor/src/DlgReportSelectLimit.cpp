// Timer 300 of the report dialog: the select groups of the canvas against their limits.
#include <editor/DlgReport.h>

#include <editor/ExamExpression.h>
#include <editor/ReportProgram.h>

#include <report/ReportCtrl.h>

CString CDlgReport::CheckSelectLimits() {
  m_strSelectLimitWarning.Empty();
  if (!m_pReportCtrl) return m_strSelectLimitWarning;
  CString strName, strRule;
  // Marking colours every group by its own result, so that a group back within its limit
  // loses the colour again.
  if (!m_pReportCtrl->m_SelectGroups.IsSelectLimited(strName, strRule, TRUE)) return m_strSelectLimitWarning;
  CString strElement, strAttribute, strKey;
  BOOL bDisplayOnly = FALSE;
  if (SplitItemName(strName, strElement, strAttribute, strKey, bDisplayOnly) && !strKey.IsEmpty()) strName = strKey;
  m_strSelectLimitWarning.Format("选项[%s]选择数量必须%s", (LPCTSTR)strName, (LPCTSTR)strRule);
  WriteLog(m_strSelectLimitWarning);
  return m_strSelectLimitWarning;
}
