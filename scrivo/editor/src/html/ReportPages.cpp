/*
 * Carries report data between XML documents and script functions of a hosted HTML page. Outgoing
 * data becomes JSON, line text or form markup and travels as string arguments of CallJScript, and
 * incoming JSON is written back into the XML. Missing pages or views are turned away before any
 * script is called.
 */
#include <editor/html/ReportPages.h>

#include <editor/HtmlFormMaker.h>
#include <editor/ReportPageJson.h>
#include <editor/html/DlgHtmlView.h>

ReportPageResult SetPageJsonData(CDlgHtmlView* pPage, folio::XML_PARSER* pXml, BOOL bReadOnly, CString& strMessage) {
  if (!pPage || !pPage->m_pView || !pXml) return kReportPageNone;
  if (!pPage->m_bPageCompleted) return kReportPageNotLoaded;
  CString strJson;
  ExamToJson(pXml, strJson);
  CString strFlag;
  // The flag travels as text with a type prefix, so a read-only page receives "BOOL::1".
  strFlag.Format("BOOL::%d", bReadOnly ? 1 : 0);
  if (pPage->CallJScript("SetJsonData", {strJson, strFlag}) != 1) {
    strMessage = "调用页面函数SetJsonData失败";
    return kReportPageFailed;
  }
  return kReportPageDone;
}

ReportPageResult GetPageJsonData(CDlgHtmlView* pPage, folio::XML_PARSER* pXml, CString& strMessage) {
  if (!pPage || !pPage->m_pView || !pXml) return kReportPageNone;
  CString strJson;
  if (pPage->CallJScript("GetJsonData", {}, &strJson) != 1) {
    strMessage = "调用页面函数GetJsonData失败";
    // A failed call does not return here: the empty text still goes through JsonToExam, and the
    // message set above makes the final line report failure.
    strJson.Empty();
  }
  if (!JsonToExam(pXml, strJson)) {
    strMessage = "页面函数GetJsonData返回错误的Json格式:\n" + strJson;
    return kReportPageFailed;
  }
  // strMessage must be empty on entry, because leftover text would turn a good read into a
  // failure.
  return strMessage.IsEmpty() ? kReportPageDone : kReportPageFailed;
}

ReportPageResult SendPageTemplate(CDlgHtmlView* pPage, const CString& strText, int n) {
  if (!pPage || !pPage->m_pView) return kReportPageNone;
  CString strN;
  strN.Format("%d", n);
  return pPage->CallJScript("OnTemplate", {PageLineText(strText), strN}) == 1 ? kReportPageDone : kReportPageFailed;
}

CString ShowTemplateForms(CDlgHtmlView* pPage, const CString& strPara, const CString& strDesc,
                          const CString& strImpr, const CString& strExtra) {
  if (!pPage || !pPage->m_pView) return "";
  CHtmlFormMaker maker;
  CString strParaForm = maker.BuildForm(strPara, "Para");
  CString strDescForm = maker.BuildForm(strDesc, "Desc");
  CString strImprForm = maker.BuildForm(strImpr, "Impr");
  CString strAnswer;
  pPage->CallJScript("DoShow", {strParaForm, strDescForm, strImprForm, strExtra}, &strAnswer);
  pPage->ShowWindow(SW_SHOW);
  return strAnswer;
}
