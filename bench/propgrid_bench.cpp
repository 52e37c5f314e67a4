// The property grid: the template editor's largest sheet (page, basic and text groups, 45 value
// rows) built and painted, beside a list view in report view filled and painted with the same
// texts; and a 2,000-row list scrolled a page at a time with Page Down, beside the list view
// scrolled the same way over the same texts. Both in the same run; the goal is 1.5 times the
// list view for each.
//
// PROPGRID_BENCH_ROUNDS (200) changes the number of builds measured.
#include <AtelierPropList.h>
#include <BCGPCharFormatProp.h>

#include <controls/CListCtrl.h>
#include <propgrid/PropGrid.h>
#include <ui/Ui.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Unset, non-numeric, zero and negative settings all give the fallback, so the round count is at
// least 1 and Median gets a sample from the sheet rounds.
int Env(const char* name, int fallback) {
  const char* text = getenv(name);
  return text && atoi(text) > 0 ? atoi(text) : fallback;
}

// Milliseconds since start, with fractions kept, because one build or one page can take less than
// a whole millisecond.
double Ms(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes its own copy, so sorting leaves the caller's samples in order. With an even count it
// returns the upper of the two middle values: 200 samples give index 100, the 101st smallest. The
// list must not be empty.
double Median(std::vector<double> ms) {
  std::sort(ms.begin(), ms.end());
  return ms[ms.size() / 2];
}

enum Kind { kText, kInteger, kSpin, kBoolean, kOption, kColor, kCharFormat };

// One property row as plain data. The value is text for each kind, and MakeRow converts it to the
// type that the kind needs.
struct Row {
  const char* name;
  Kind kind;
  const char* value;  // text, number, "1"/"0", the option, or the colour as decimal COLORREF
  const char* description;
};

// The sheet of an edit box: the page group, the basic group and the text group.
const Row kPageRows[] = {
    {"HeaderFiles", kText, "", "页眉文件"},
    {"ReportName", kText, "胸部CT检查报告", "报告模板名称"},
    {"PaperCount", kSpin, "2", "纸张的数量,范围1-25"},
    {"MaxPaperCount", kSpin, "5", "最大纸张的数量,范围1-25"},
    {"Height", kInteger, "1112", "纸张高度"},
    {"Width", kInteger, "766", "纸张宽度"},
    {"Margin_Left", kInteger, "0", "页面边距－左"},
    {"Margin_Top", kInteger, "0", "页面边距－上"},
    {"PaperSize", kText, "9,2100x2970,0", "纸张大小:纸张编号,宽x高(0.1mm),方向"},
    {"PaperColor", kColor, "16777215", "纸张的颜色"},
    {"BgColor", kColor, "9079434", "纸张外颜色"},
    {"RefLineHorz", kBoolean, "0", "是否显示水平参考线"},
    {"RefLineVert", kBoolean, "0", "是否显示垂直参考线"},
    {"GroupTop", kInteger, "120", "组限制最高点"},
    {"GroupBottom", kInteger, "1000", "组限制最低点"},
    {"GroupBorder", kInteger, "1", "组项目边框"},
    {"PrintAngle", kInteger, "0", "打印旋转角度"},
};
const Row kBasicRows[] = {
    {"Name", kText, "Exam>Finding", "项目名称"},
    {"Border", kInteger, "1", "边框大小,0:没有边框"},
    {"TabStop", kInteger, "1", "是否允许Tab键停留"},
    {"TabIndex", kInteger, "5", "Tab键搜索顺序"},
    {"Left", kInteger, "40", "控件左方到纸张页面左端的距离"},
    {"Top", kInteger, "140", "控件上方到纸张页面顶端的距离"},
    {"Width", kInteger, "430", "控件宽度"},
    {"Height", kInteger, "340", "控件高度"},
    {"GroupIndex", kInteger, "0", "组的序号"},
    {"GroupLine", kInteger, "0", "组中的行序号"},
    {"GroupMaxBottom", kInteger, "0", "当前项目最大底部位置限制"},
    {"GroupMinHeight", kInteger, "0", "分组时当前项目最小高度"},
    {"PrintItem", kInteger, "1", "是否打印该项目"},
};
const Row kTextRows[] = {
    {"Text", kText, "", "文本内容"},
    {"TextDefault", kText, "未见异常", "默认文本"},
    {"MaxLength", kInteger, "-1", "最大输入长度,-1表示不限制"},
    {"ShowDefaultWhenNull", kBoolean, "1", "当给定的值为空值时强制显示默认值"},
    {"Font", kCharFormat, "宋体", "文本字体"},
    {"TextColor", kColor, "0", "文本颜色"},
    {"Align", kOption, "左对齐", "对齐方式"},
    {"LineSpacingRule", kOption, "单倍行距", "行距"},
    {"LineSpacing", kInteger, "0", "固定值"},
    {"EnableEdit", kBoolean, "1", "是否允许编辑"},
    {"ConvertDict", kText, "", "转换字典[每组之间用;分开，组内用:分开]"},
    {"LineCountFontSize", kText, "", "行数字体关系[每组之间用;分开，组内用:分开]"},
    {"InitFontName", kText, "宋体", "初始字体"},
    {"PrintVisibleOnly", kBoolean, "0", "是否只打印可见文本"},
    {"DateTimeFormat", kText, "yyyy-MM-dd", "日期格式:yyyy或yy表示年\nMM表示月\ndd表示日"},
};

struct Group {
  const char* name;
  const Row* rows;
  size_t count;
};
// The row counts come from sizeof, so a row added to a table is picked up here. They are now 17,
// 13 and 15, the 45 value rows of the sheet.
const Group kSheet[] = {{"页面属性", kPageRows, sizeof kPageRows / sizeof kPageRows[0]},
                        {"基本属性", kBasicRows, sizeof kBasicRows / sizeof kBasicRows[0]},
                        {"文本属性", kTextRows, sizeof kTextRows / sizeof kTextRows[0]}};

// Makes the property for one table row on the heap. The callers hand the result straight to
// AddSubItem and keep no pointer to it.
CBCGPProp* MakeRow(const Row& r) {
  switch (r.kind) {
    case kText:
      return new CBCGPProp(r.name, COleVariant(r.value), r.description);
    case kInteger:
      return new CBCGPProp(r.name, COleVariant((long)atol(r.value)), r.description);
    case kSpin: {
      auto* p = new CBCGPProp(r.name, COleVariant((long)atol(r.value)), r.description);
      // The same limits go to each kSpin row, so a new row of that kind must suit 1 to 25, as the
      // two paper counts do.
      p->EnableSpinControl(TRUE, 1, 25);
      return p;
    }
    case kBoolean:
      // A VT_BOOL variant holds true as -1, not 1, so the text "1" becomes -1 and "0" stays 0.
      return new CBCGPProp(r.name, COleVariant((short)(atoi(r.value) ? -1 : 0), VT_BOOL), r.description);
    case kOption: {
      auto* p = new CBCGPProp(r.name, COleVariant(r.value), r.description);
      for (const char* o : {"左对齐", "右对齐", "居中", "PDF按行输出"}) p->AddOption(o);
      p->AllowEdit(FALSE);
      return p;
    }
    case kColor: {
      // The text is the decimal form of a COLORREF: 16777215 is 0xFFFFFF, white.
      const COLORREF c = (COLORREF)strtoul(r.value, nullptr, 10);
      auto* p = new CBCGPColorProp(r.name, c, nullptr, r.description);
      p->EnableOtherButton("Other...", TRUE, TRUE);
      p->EnableAutomaticButton("Default", c, TRUE);
      return p;
    }
    case kCharFormat: {
      CHARFORMAT cf{};
      cf.cbSize = sizeof cf;
      cf.dwMask = CFM_FACE | CFM_SIZE;
      // Character heights are in twips, twentieths of a point, so 210 is 10.5 points. The mask
      // above marks the face and the size as the fields that count.
      cf.yHeight = 210;
      strcpy(cf.szFaceName, r.value);
      return new CBCGPCharFormatProp(r.name, cf, 0x101, r.description);
    }
  }
  return nullptr;
}

// Empties the list and builds it anew, so each timed round includes the cost of dropping the old
// rows. The two FALSE arguments put off redrawing and layout while groups are added; the single
// AdjustLayout at the end does the layout for the whole sheet.
void BuildSheet(CAtelierPropList& list) {
  list.RemoveAll();
  for (const Group& g : kSheet) {
    auto* group = new CBCGPProp(g.name);
    for (size_t i = 0; i < g.count; ++i) group->AddSubItem(MakeRow(g.rows[i]));
    list.AddProperty(group, FALSE, FALSE);
  }
  list.AdjustLayout();
}

// The texts the sheet shows, row by row (a group row has no value).
struct Shown {
  CString name, value;
};
// Reads the texts back from the built list, in display order, so the list view is filled with what
// the property list shows, group rows included.
std::vector<Shown> ShownTexts(CBCGPPropList& list) {
  std::vector<Shown> texts;
  for (int i = 0; i < list.GetShownCount(); ++i) {
    CBCGPProp* p = list.GetShown(i);
    texts.push_back({p->GetName(), p->IsGroup() ? CString() : p->FormatProperty()});
  }
  return texts;
}

// The row has to be inserted with its name before the value can be set in column 1. Clearing the
// old rows is part of the measured time, as it is in BuildSheet.
void FillListView(CListCtrl& view, const std::vector<Shown>& texts) {
  view.DeleteAllItems();
  for (size_t i = 0; i < texts.size(); ++i) {
    view.InsertItem((int)i, texts[i].name);
    view.SetItemText((int)i, 1, texts[i].value);
  }
}

// RDW_UPDATENOW has the painting done before the call returns. With invalidation alone, the timers
// would stop before the drawing took place.
void Paint(CWnd& w) {
  ::RedrawWindow(w.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
}

// The caller owns the returned view and must destroy its window and delete it. Column 0 takes the
// property names and column 1 their values.
CListCtrl* MakeListView(CWnd& host, const CRect& rc, int nameWidth, int valueWidth) {
  auto* view = new CListCtrl;
  view->Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, rc, &host,
               5000);
  view->SetExtendedStyle(LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  view->InsertColumn(0, "Property", LVCFMT_LEFT, nameWidth);
  view->InsertColumn(1, "Name", LVCFMT_LEFT, valueWidth);
  return view;
}

}  // namespace

int main() {
  const int rounds = Env("PROPGRID_BENCH_ROUNDS", 200);

  // ---- the largest sheet, built and painted ----
  CWnd host;
  host.CreateEx(0, AfxRegisterWndClass(0), "bench", WS_POPUP | WS_VISIBLE, CRect(0, 0, 840, 1200), nullptr,
                0);
  const CRect sheetRect(0, 0, 400, 1200), viewRect(420, 0, 820, 1200);
  CAtelierPropList list;
  list.Create(WS_VISIBLE | WS_BORDER, sheetRect, &host, 4000);
  list.EnableHeaderCtrl(TRUE, "Property", "Name");
  list.EnableDescriptionArea();
  // This untimed build comes first because the texts and the column width used for the list view
  // are read from it.
  BuildSheet(list);
  const std::vector<Shown> texts = ShownTexts(list);
  // The second width is what remains of 400, so both controls split the same total width at the
  // same place.
  CListCtrl* view = MakeListView(host, viewRect, list.GetLeftColumnWidth(), 400 - list.GetLeftColumnWidth());
  FillListView(*view, texts);
  Paint(host);

  std::vector<double> sheetMs, viewMs;
  for (int round = 0; round < rounds; ++round) {
    Clock::time_point start = Clock::now();
    BuildSheet(list);
    Paint(list);
    sheetMs.push_back(Ms(start));
    start = Clock::now();
    FillListView(*view, texts);
    Paint(*view);
    viewMs.push_back(Ms(start));
  }
  // Takes off the three group rows, which ShownTexts lists too: 48 shown rows leave 45.
  const int valueRows = (int)texts.size() - 3;
  const double sheet = Median(sheetMs), reference = Median(viewMs);
  printf("the largest sheet: %d value rows in 3 groups, %d shown, %d rounds\n", valueRows,
         list.GetShownCount(), rounds);
  printf("  property list, built and painted:     median %.3f ms\n", sheet);
  printf("  list view, filled and painted:        median %.3f ms (the same %d texts)\n", reference,
         (int)texts.size());
  // The verdict uses the unrounded medians, so a ratio of 1.504 prints as 1.50 and still reads
  // "over". It does not change the exit code.
  printf("  property list / list view: %.2f (goal 1.5): %s\n", sheet / reference,
         sheet <= 1.5 * reference ? "within" : "over");

  // ---- 2,000 rows scrolled a page at a time ----
  list.RemoveAll();
  // Each of the 20 groups is one group row and 99 value rows, which makes 2,000 in all.
  for (int g = 0; g < 20; ++g) {
    CString name;
    name.Format("第%d组", g + 1);
    auto* group = new CBCGPProp(name);
    for (int i = 0; i < 99; ++i) {
      // Takes rows from the three tables in turn and wraps round in each. For i = 50, 50 % 3 picks
      // the text table, and 50 / 3 = 16 wraps at 15 to its row 1, "TextDefault".
      const Row& r = kSheet[i % 3].rows[(size_t)(i / 3) % kSheet[i % 3].count];
      group->AddSubItem(MakeRow(r));
    }
    list.AddProperty(group, FALSE, FALSE);
  }
  list.MoveWindow(CRect(0, 0, 400, 600));
  list.AdjustLayout();
  const std::vector<Shown> many = ShownTexts(list);
  view->MoveWindow(CRect(420, 0, 820, 600));
  FillListView(*view, many);
  Paint(host);

  // Page Down until the selection stops at the last row; the time of each page.
  auto pageThrough = [](CWnd& w, const std::function<int()>& top, std::vector<double>& perPage) {
    // Home puts the selection back at the top for each pass, and the paint after it keeps that
    // jump out of the first page's time.
    w.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    Paint(w);
    int pages = 0;
    // Stops once a key press has left the row unchanged, and that last press is timed and counted
    // too: rows 0, 18, 36, 36 make 3 pages. The 10,000 limit ends the loop if the row never
    // settles.
    for (int last = -1; top() != last && pages < 10000; ++pages) {
      // The row is read before the clock starts, so the property list's search for it is not
      // timed.
      last = top();
      const Clock::time_point start = Clock::now();
      w.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
      Paint(w);
      perPage.push_back(Ms(start));
    }
    return pages;
  };
  list.SetCurSel(list.GetShown(0));
  view->SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  std::vector<double> listPage, viewPage;
  int listPages = 0, viewPages = 0;
  // Samples of all five passes go into one list for each control, while the page counts are
  // overwritten and end as those of the last pass.
  for (int pass = 0; pass < 5; ++pass) {
    listPages = pageThrough(
        list,
        [&] {
          // Turns the selected property into its row number, or -1 when it is not among the shown
          // rows, to match the focused index that the list view reports.
          for (int i = 0; i < list.GetShownCount(); ++i)
            if (list.GetShown(i) == list.GetCurSel()) return i;
          return -1;
        },
        listPage);
    viewPages = pageThrough(
        *view, [&] { return view->GetNextItem(-1, LVNI_FOCUSED); }, viewPage);
  }
  const double listScroll = Median(listPage), viewScroll = Median(viewPage);
  printf("scrolling %d rows a page at a time with Page Down (%d rows a page), 5 passes\n",
         list.GetShownCount(), list.GetRowsPerPage());
  printf("  property list: median %.3f ms a page (%d pages a pass)\n", listScroll, listPages);
  printf("  list view:     median %.3f ms a page (%d pages a pass)\n", viewScroll, viewPages);
  printf("  property list / list view: %.2f (goal 1.5): %s\n", listScroll / viewScroll,
         listScroll <= 1.5 * viewScroll ? "within" : "over");

  // The child windows go before their host, and the view's window before the object that wraps it.
  view->DestroyWindow();
  delete view;
  list.DestroyWindow();
  host.DestroyWindow();
  return 0;
}
