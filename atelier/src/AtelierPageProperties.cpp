// CAtelierDlg: the property list's page group "页面属性" and the write-back of every row a
// person commits. The page rows write the canvas's page settings; the item groups' write-backs
// are chosen by the exact group name.
#include "AtelierDlg.h"
#include "AtelierPropRows.h"

#include <com/Bstr.h>
#include <propgrid/CBCGPColorProp.h>
#include <ui/Desktop.h>

#include <type_traits>

namespace {

// Serves as the group's caption and as the key OnPropertyChanged compares with, so building and
// write-back must share this one constant.
const char* const kPageGroup = "页面属性";
const char* const kBasicGroup = "基本属性";
const char* const kPaperSizeDescription =
    "打印纸张\n格式:PaperSize,WidthXHeight,Orientation(LANDSCAPE|横向|L|PORTRAIT|纵向|P)"
    "\nPaperSize值详细参考Paper.txt\n"
    "WidthXHeight:单位是mm/10,即800=80mm";

// VT_EMPTY and VT_NULL carry no payload, so the converters below test for them before they read a
// member of the union.
bool IsNull(const VARIANT& v) { return v.vt == VT_EMPTY || v.vt == VT_NULL; }

}  // namespace

// ---- the kinds of row ----

CBCGPProp* TextRow(const char* name, const CString& value, const char* description) {
  return new CBCGPProp(name, COleVariant(value), description);
}

// The cast to long makes a VT_I4 variant, whose lVal is the member IntegerOfValue reads back.
CBCGPProp* IntegerRow(const char* name, int value, const char* description) {
  return new CBCGPProp(name, COleVariant((long)value), description);
}

CBCGPProp* SpinRow(const char* name, int value, const char* description, int lowest, int highest) {
  CBCGPProp* row = IntegerRow(name, value, description);
  row->EnableSpinControl(TRUE, lowest, highest);
  return row;
}

// VARIANT_TRUE is -1, not 1, so a committed TRUE comes back from BooleanOfValue as -1; test the
// result against 0 and never against 1.
CBCGPProp* BooleanRow(const char* name, BOOL value, const char* description) {
  return new CBCGPProp(name, COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL),
                       description);
}

CBCGPProp* ColourRow(const char* name, COLORREF value, const char* description) {
  auto* row = new CBCGPColorProp(name, value, nullptr, description);
  row->EnableOtherButton("Other...", TRUE, TRUE);
  // "Default" gives the colour the row had when the list was built.
  row->EnableAutomaticButton("Default", value, TRUE);
  return row;
}

CBCGPProp* OptionRow(const char* name, const char* value, const char* const* options, int count,
                     const char* description) {
  CBCGPProp* row = TextRow(name, value, description);
  for (int i = 0; i < count; ++i) row->AddOption(options[i]);
  // The write-backs take the chosen text as it stands or match it with the option strings, so free
  // typing is turned off. The initial value itself is not checked against the options.
  row->AllowEdit(FALSE);
  return row;
}

// ---- the value conversions every write-back uses ----

CString LowerName(const CBCGPProp* row) {
  // Works on a copy, so the caption shown in the list keeps its capitals. The write-backs compare
  // with lower-case literals: "PaperCount" arrives as "papercount", and a branch spelled with a
  // capital would never match.
  CString name = row->GetName();
  name.MakeLower();
  return name;
}

// A value that is not a BSTR, a null one included, gives empty text.
CString TextOfValue(const VARIANT& v) { return v.vt == VT_BSTR ? com::BstrToAnsi(v.bstrVal) : CString(); }

// Reads lVal without converting, so the row must hold a VT_I4 value as IntegerRow makes it. An
// empty or null value counts as 0.
int IntegerOfValue(const VARIANT& v) { return IsNull(v) ? 0 : (int)v.lVal; }

int BooleanOfValue(const VARIANT& v) { return IsNull(v) ? 0 : (int)(short)v.boolVal; }

// ---- building ----

BOOL CAtelierDlg::BuildPageProperties(int* pThirdGroupExpanded) {
  // The expansion states are read before RemoveAll, because the old groups are gone after it. A
  // group that does not exist yet counts as expanded.
  BOOL expanded[3] = {TRUE, TRUE, TRUE};
  const int groups = m_wndPropList.GetPropertyCount();
  for (int i = 0; i < 3 && i < groups; ++i)
    if (CBCGPProp* group = m_wndPropList.GetProperty(i)) expanded[i] = group->IsExpanded();
  // With fewer than three groups the caller's variable is left untouched, so the caller must give
  // it a starting value.
  if (pThirdGroupExpanded && groups >= 3) *pThirdGroupExpanded = expanded[2];
  m_wndPropList.RemoveAll();

  const CDesignReportCtrl& r = m_wndReport;
  const int count = r.m_nPageCount;
  const CRect paper = r.m_rcPaper;
  const CRect margin = r.m_rcMargin;
  const CRect group = r.m_rcGroup;
  const COLORREF paperColour = r.m_crPaper;
  const COLORREF outsideColour = r.m_crDesk;
  const CString reportName = r.m_strReportName;
  const int groupBorder = r.m_nGroupBorder;
  const CString headerFiles = r.m_strHeaderFiles;
  const CString paperSize = r.m_strPaperSize;

  auto* page = new CBCGPProp(CString(kPageGroup));
  page->AddSubItem(TextRow("HeaderFiles", headerFiles, "页眉文件"));
  page->AddSubItem(TextRow("ReportName", reportName, "报告模板名称"));
  page->AddSubItem(SpinRow("PaperCount", count, "纸张的数量,范围1-25", 1, 25));
  page->AddSubItem(SpinRow("MaxPaperCount", r.m_nMaxPageCount, "最大纸张的数量,范围1-25", 1, 25));
  // Height and Width are the bottom and right edges of the paper rectangle, and ApplyPageProperty
  // writes them back to the same edges.
  page->AddSubItem(IntegerRow("Height", paper.bottom, "纸张高度"));
  page->AddSubItem(IntegerRow("Width", paper.right, "纸张宽度"));
  page->AddSubItem(IntegerRow("Margin_Left", margin.left, "页面边距－左"));
  page->AddSubItem(IntegerRow("Margin_Top", margin.top, "页面边距－上"));
  page->AddSubItem(TextRow("PaperSize", paperSize, kPaperSizeDescription));
  page->AddSubItem(ColourRow("PaperColor", paperColour, "纸张的颜色"));
  page->AddSubItem(ColourRow("BgColor", outsideColour, "纸张外颜色"));
  page->AddSubItem(BooleanRow("RefLineHorz", r.GetRefLineHorz(), "是否显示水平参考线"));
  page->AddSubItem(BooleanRow("RefLineVert", r.GetRefLineVert(), "是否显示垂直参考线"));
  page->AddSubItem(IntegerRow("GroupTop", group.top, "组限制最高点"));
  page->AddSubItem(IntegerRow("GroupBottom", group.bottom, "组限制最低点"));
  page->AddSubItem(IntegerRow("GroupBorder", groupBorder, "组项目边框"));
  page->AddSubItem(IntegerRow("PrintAngle", r.m_nPrintAngle, "打印旋转角度"));
  page->Expand(expanded[0]);
  m_wndPropList.AddProperty(page, TRUE);
  // The state the second group had before the rebuild, or TRUE when there was none.
  return expanded[1];
}

// ---- the write-back ----

LRESULT CAtelierDlg::OnPropertyChanged(WPARAM wParam, LPARAM lParam) {
  // The row is a pointer: it is taken only from this process, and only when the list holds it.
  if (ui::MessageFromOtherProcess() || !wParam || !lParam) return 0;
  auto* row = reinterpret_cast<CBCGPProp*>(lParam);
  // HoldsRow must come first, since GetParent already follows the pointer. A row without a parent
  // has no group name to choose a write-back by.
  if (!m_wndPropList.HoldsRow(row) || !row->GetParent()) return 0;

  // Must precede every write below, so that the saved state is the one before this edit.
  m_wndReport.SaveRollBackPoint();
  // While this is set, OnItemSelected ignores items that take the focus, so such a message cannot
  // rebuild the list while row is still in use.
  m_bBusy = 1;
  const CString name = LowerName(row);
  const COleVariant value = row->GetValue();
  const CString group = row->GetParent()->GetName();
  if (group == kPageGroup) ApplyPageProperty(name, value);

  CReportItem* item = nullptr;
  // The sign is tested before the cast, which would turn -1 into 4294967295.
  if (m_nCurItemId >= 0 && m_wndReport.GetItem((UINT)m_nCurItemId, item) && item) {
    // Basic rows go to the whole selection, the other groups to the current item alone, and
    // ModifyItem follows only when the write-back returns TRUE.
    if (group == kBasicGroup)
      ApplyBasicToSelection(row, item);
    else if (ApplyItemProperty(group, row, item))
      m_wndReport.ModifyItem(item, m_nCurItemId);
  }
  m_bBusy = 0;
  return 0;
}

void CAtelierDlg::ApplyPageProperty(const CString& strName, const COleVariant& value) {
  CDesignReportCtrl& r = m_wndReport;
  // ModifyPaper always gets the whole set, with the one changed value in place.
  CRect margin = r.m_rcMargin;
  CRect paper = r.m_rcPaper;
  int count = r.m_nPageCount;
  COLORREF paperColour = r.m_crPaper;
  COLORREF outsideColour = r.m_crDesk;
  // Captures by reference, so it passes the copies as they stand at the call, after paperValue has
  // put the new number in.
  const auto modifyPaper = [&] { r.ModifyPaper(margin, paper, count, paperColour, outsideColour); };
  // An integer row that changes one of the set.
  const auto paperValue = [&](auto& setting) {
    // An unchanged number leaves the canvas alone. If count is 3 and 5 is committed, count becomes
    // 5 and ModifyPaper gets it with the margins, paper and colours unchanged. Pass only the local
    // copies above, because modifyPaper sends nothing else.
    const int n = IntegerOfValue(value);
    if ((int)setting == n) return;
    // decltype gives a reference type here; without the reference it is the plain type of the
    // edge, count or colour to cast to.
    setting = (std::remove_reference_t<decltype(setting)>)n;
    modifyPaper();
  };
  const auto text = [&](CString& setting) {
    const CString s = TextOfValue(value);
    if (s != setting) setting = s;
  };
  // Unlike paperValue this writes the canvas member directly and does not call ModifyPaper, so it
  // suits settings outside that set.
  const auto number = [&](int& setting) {
    const int n = IntegerOfValue(value);
    if (n != setting) setting = n;
  };

  if (strName == "headerfiles") {
    text(r.m_strHeaderFiles);
  } else if (strName == "papersize") {
    // Only the text is kept; the paper rectangle is changed through Height and Width.
    text(r.m_strPaperSize);
  } else if (strName == "reportname") {
    text(r.m_strReportName);
  } else if (strName == "papercount") {
    paperValue(count);
  } else if (strName == "maxpapercount") {
    number(r.m_nMaxPageCount);
  } else if (strName == "height") {
    paperValue(paper.bottom);
  } else if (strName == "width") {
    paperValue(paper.right);
  } else if (strName == "margin_left") {
    paperValue(margin.left);
  } else if (strName == "margin_top") {
    paperValue(margin.top);
  } else if (strName == "papercolor") {
    paperValue(paperColour);
  } else if (strName == "bgcolor") {
    paperValue(outsideColour);
  } else if (strName == "reflinehorz") {
    // The reference lines are drawn by the canvas: the page is redrawn whatever the value.
    r.SetRefLine(BooleanOfValue(value), r.GetRefLineVert());
    modifyPaper();
  } else if (strName == "reflinevert") {
    // SetRefLine takes both flags, so the one not edited is read back and passed along.
    r.SetRefLine(r.GetRefLineHorz(), BooleanOfValue(value));
    modifyPaper();
  } else if (strName == "grouptop") {
    number(r.m_rcGroup.top);
  } else if (strName == "groupbottom") {
    number(r.m_rcGroup.bottom);
  } else if (strName == "groupborder") {
    number(r.m_nGroupBorder);
  } else if (strName == "printangle") {
    number(r.m_nPrintAngle);
  }
}
