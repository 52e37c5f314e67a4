// The report's exchange with its HTML pages through a CDlgHtmlView: the structured-report page's
// SetJsonData / GetJsonData / OnTemplate, and DoShow of the "HtmlTemplate.htm" page with the
// forms of the paragraph, description and impression texts. The report dialog and the main frame
// call these and show the messages they hand back.
#pragma once

#include <base/CString.h>

class CDlgHtmlView;
namespace folio {
class XML_PARSER;
}

enum ReportPageResult {
  kReportPageNone = 0,       // no page window or no document
  kReportPageDone = 1,       // called (or nothing to do)
  kReportPageNotLoaded = 2,  // the page has not completed: try again later (timer 2000)
  kReportPageFailed = 3,     // the call failed or the answer was no JSON: strMessage says so
};

// SetJsonData(report JSON, "BOOL::<read-only>").
ReportPageResult SetPageJsonData(CDlgHtmlView* pPage, folio::XML_PARSER* pXml, BOOL bReadOnly, CString& strMessage);
// GetJsonData(), written back into the examination.
ReportPageResult GetPageJsonData(CDlgHtmlView* pPage, folio::XML_PARSER* pXml, CString& strMessage);
// OnTemplate(text with "&#10;" line breaks, "%d" of n); a failure is only logged by the caller.
ReportPageResult SendPageTemplate(CDlgHtmlView* pPage, const CString& strText, int n);
// DoShow(paragraph form, description form, impression form, extra); the page's answer.
CString ShowTemplateForms(CDlgHtmlView* pPage, const CString& strPara, const CString& strDesc,
                          const CString& strImpr, const CString& strExtra);
