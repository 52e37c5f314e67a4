// CHtmlFormMaker: turns the link markup of a structured template text (root TEXT with the text
// in T, one I per choice link: T current text, S/E character range, TY kind, COL columns, C
// choices) into the HTML inputs of the structured-template page: radio buttons, check boxes,
// check boxes with titles and inline text inputs ("[IN n]"), text inputs for blank links, and
// one line check box per line. The texts are HTML-escaped on the way in.
#pragma once

#include <base/CString.h>

#include <vector>

struct HtmlFormItem {
  CString strText;
  int nStart = -1;
  int nEnd = -2;
  int nType = 0;
  int nCols = 0;
  CString strPrefix;
  std::vector<CString> arrChoices;
};

class CHtmlFormMaker {
 public:
  CHtmlFormMaker();
  CString BuildForm(const CString& strMarkup, const CString& strPrefix);
  CString BuildItem(const HtmlFormItem& item, int i, const CString& strTemplate);
  CString BuildLines(const CString& strText);

  std::vector<HtmlFormItem> m_arrItems;
  CString m_strRadio, m_strCheck, m_strCheckTitle, m_strText, m_strText2, m_strLine;
};

// &, <, >, " and ' as entities.
CString HtmlEscape(const CString& strText);
