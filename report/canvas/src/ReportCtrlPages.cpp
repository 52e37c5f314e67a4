// CReportCtrl: the texts of the page-number items (page numbers and the print date).
// The item's name says what it shows; its TEXTDEFAULT is the format. Formats come from templates,
// so a page-number format is used only when it holds nothing but integer conversions, as many as
// its key supplies at most; any other falls back to the default of the key.
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>

#include <base/Clock.h>

#include <lemcalcu/PrintfFormat.h>

namespace {

// The print date by the item's format (see ShowPageInfo in the header).
CString DateText(const CString& strFormat) {
  SYSTEMTIME st{};
  GetLocalTime(&st);
  CString text;
  if (strFormat.IsEmpty()) {
    text.Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute,
                st.wSecond);
    return text;
  }
  CString year, month, day, hour, minute, second;
  year.Format("%.4d", st.wYear);
  const CString year2 = year.Right(2);
  month.Format("%.2d", st.wMonth);
  day.Format("%.2d", st.wDay);
  hour.Format("%.2d", st.wHour);
  minute.Format("%.2d", st.wMinute);
  second.Format("%.2d", st.wSecond);
  text = strFormat;
  const struct {
    const char* token;
    const CString* value;
  } tokens[] = {{"YYYY", &year}, {"yyyy", &year}, {"YY", &year2},  {"yy", &year2},
                {"MM", &month},  {"MON", &month}, {"mon", &month}, {"DD", &day},
                {"dd", &day},    {"HH", &hour},   {"hh", &hour},   {"MI", &minute},
                {"mi", &minute}, {"mm", &minute}, {"SS", &second}, {"ss", &second}};
  for (const auto& t : tokens) text.Replace(t.token, *t.value);
  return text;
}

// The page-number text of an item whose key (lower-case name) is not the print date.
CString PageText(const CString& strKey, const CString& strFormat, int nPageIndex, int nPageCount) {
  using folio::FormatArg;
  using folio::IsSafeFormat;
  CString text;
  if (strKey == "pageindex") {
    text.Format(IsSafeFormat(strFormat, FormatArg::Int, 0, 1) ? (LPCSTR)strFormat : "%d", nPageIndex);
  } else if (strKey == "pagecount") {
    text.Format(IsSafeFormat(strFormat, FormatArg::Int, 0, 1) ? (LPCSTR)strFormat : "%d", nPageCount);
  } else if (strKey == "pageindex/pagecount") {
    text.Format(IsSafeFormat(strFormat, FormatArg::Int, 0, 2) ? (LPCSTR)strFormat : "第%d页 共%d页",
                nPageIndex, nPageCount);
  } else if (strKey == "pagecount/pageindex") {
    text.Format(IsSafeFormat(strFormat, FormatArg::Int, 0, 2) ? (LPCSTR)strFormat : "%d/%d", nPageCount,
                nPageIndex);
  }
  return text;
}

CString KeyOf(const CReportItem* p) {
  CString key = p->m_strName;
  key.MakeLower();
  return key;
}

}  // namespace

void CReportCtrl::ShowPageInfo(int nMode) {
  const CReportItemArray& list = m_arrTypeItems[itPageNumber];
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CReportItem* p = list[i];
    if (!p->m_pWnd) continue;
    CItemWindowOps* kind = GetItemWindowKind(p->m_nType);
    const CString key = KeyOf(p);
    p->m_strText.Empty();
    if (nMode == 1 || nMode == 2) {
      if (key != "printdatetime") continue;
      if (nMode == 1) p->m_strText = DateText(p->m_strTextDefault);
    } else if (nMode == 0) {
      p->m_strText = PageText(key, p->m_strTextDefault, p->m_nPageIndex, m_nPageCount);
    }
    kind->SetText(p->m_pWnd, p->m_strText);
  }
}

void CReportCtrl::ShowPageInfo(int nPage, int nPageIndex, int nPageCount) {
  if (nPage <= 0) {
    ShowPageInfo(0);
    return;
  }
  const CReportItemArray& list = m_arrTypeItems[itPageNumber];
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    CReportItem* p = list[i];
    if (!p->m_pWnd || p->m_nPageIndex != nPage) continue;
    p->m_strText = PageText(KeyOf(p), p->m_strTextDefault, nPageIndex, nPageCount);
    GetItemWindowKind(p->m_nType)->SetText(p->m_pWnd, p->m_strText);
  }
}
