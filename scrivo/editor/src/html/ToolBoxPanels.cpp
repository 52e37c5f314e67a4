/*
 * Sends a tool box page its event by navigating the panel's view, and gathers answers from several
 * panels by calling a script function in each and joining the non-empty results, one per line.
 */
#include <editor/html/ToolBoxPanels.h>

#include <editor/ToolBoxLayout.h>

BOOL SendToolBoxEvent(CMyHtmlView* pView, const CString& strUrl, const CString& strData, int& nAlwaysLoad,
                      BOOL bExpanded) {
  if (!pView || nAlwaysLoad < -1 || (!bExpanded && nAlwaysLoad == 0) || strUrl.IsEmpty()) return FALSE;
  if (strData.IsEmpty()) {
    pView->Navigate2(strUrl);
  } else {
    std::string body = ToolBoxEventBody(strData);
    pView->Navigate2(strUrl, 0, nullptr, "Content-Type:application/x-www-form-urlencoded", body.data(),
                     (DWORD)body.size());
  }
  // A value of -1 loads once, even while collapsed: it becomes -2 here, and the guard above
  // refuses anything below -1 on later calls.
  if (nAlwaysLoad == -1) nAlwaysLoad = -2;
  return TRUE;
}

CString CallToolBoxFunctions(const std::vector<std::pair<CMyHtmlView*, CString>>& panels, const CString& strParam1,
                             const CString& strParam2) {
  CString strAnswers;
  for (const auto& panel : panels) {
    if (!panel.first || panel.second.IsEmpty()) continue;
    std::vector<CString> params = {strParam1};
    if (!strParam2.IsEmpty()) params.push_back(strParam2);
    CString strResult;
    if (panel.first->CallJScript(panel.second, params, &strResult) != 0 && !strResult.IsEmpty())
      strAnswers += strResult + "\r\n";
  }
  return strAnswers;
}
