// What the property grid's tests share: a list that records every commit and lets a test act
// inside one, a host window for it, a sheet with a row of every kind, and a person's clicks and
// keys on rows, all injected as input through the window layer.
#pragma once

#include <propgrid/PropGrid.h>

#include <controls/Clipboard.h>
#include <controls/ControlsTest.h>
#include <gtest/gtest.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace propgridtest {

class RecordingList : public CBCGPPropList {
 public:
  struct Commit {
    std::string name;
    std::string value;  // as the row shows it at the commit
  };
  std::vector<Commit> commits;
  // Runs inside OnPropertyChanged, after the commit was recorded.
  std::function<void(CBCGPProp*)> onChanged;
  int selectionChanges = 0;

  void OnPropertyChanged(CBCGPProp* pProp) override {
    commits.push_back({pProp->GetName(), pProp->FormatProperty().GetString()});
    if (onChanged) onChanged(pProp);
  }
  void OnChangeSelection(CBCGPProp*, CBCGPProp*) override { ++selectionChanges; }
  void SetRowHeight(int height) {
    m_nRowHeight = height;
    AdjustLayout();
  }
};

// A row of every kind, in two groups.
struct Sheet {
  CBCGPProp* page = nullptr;  // group "页面属性"
  CBCGPProp* text = nullptr;
  CBCGPProp* integer = nullptr;
  CBCGPProp* spin = nullptr;
  CBCGPProp* boolean = nullptr;
  CBCGPProp* option = nullptr;
  CBCGPColorProp* color = nullptr;
  CBCGPProp* item = nullptr;  // group "文本属性"
  CBCGPFontProp* font = nullptr;
  CBCGPFileProp* file = nullptr;
};

const COLORREF kPaperColor = RGB(255, 255, 255);
const char* const kFileFilter =
    "Dicom Files (*.dcm)|*.dcm|Jpeg Files (*.jpg)|*.jpg|Bitmap Files (*.bmp)|*.bmp||";

inline LOGFONT SongFont() {
  LOGFONT lf{};
  lf.lfHeight = -16;
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = GB2312_CHARSET;
  strcpy(lf.lfFaceName, "宋体");
  return lf;
}

inline Sheet AddSheet(CBCGPPropList& list) {
  Sheet s;
  s.page = new CBCGPProp("页面属性");
  s.text = new CBCGPProp("ReportName", COleVariant("胸部CT"), "报告模板名称");
  s.integer = new CBCGPProp("Height", COleVariant(1112L), "纸张高度");
  s.spin = new CBCGPProp("PaperCount", COleVariant(2L), "纸张的数量,范围1-25");
  s.spin->EnableSpinControl(TRUE, 1, 25);
  s.boolean = new CBCGPProp("RefLineHorz", COleVariant((short)0, VT_BOOL), "是否显示水平参考线");
  s.option = new CBCGPProp("Align", COleVariant("左对齐"), "对齐方式");
  for (const char* o : {"左对齐", "右对齐", "居中", "PDF按行输出"}) s.option->AddOption(o);
  s.option->AllowEdit(FALSE);
  s.color = new CBCGPColorProp("PaperColor", kPaperColor, nullptr, "纸张的颜色");
  s.color->EnableOtherButton("Other...", TRUE, TRUE);
  s.color->EnableAutomaticButton("Default", kPaperColor, TRUE);
  for (CBCGPProp* p : {s.text, s.integer, s.spin, s.boolean, s.option, (CBCGPProp*)s.color})
    s.page->AddSubItem(p);
  s.item = new CBCGPProp("文本属性");
  LOGFONT lf = SongFont();
  s.font = new CBCGPFontProp("Font", lf, CF_SCREENFONTS | CF_EFFECTS, "文本字体");
  s.file = new CBCGPFileProp("FilePath", TRUE, "", "dcm", 0, kFileFilter, "图片路径");
  s.item->AddSubItem(s.font);
  s.item->AddSubItem(s.file);
  list.AddProperty(s.page);
  list.AddProperty(s.item);
  return s;
}

inline std::string Text(CBCGPProp* p) { return p->FormatProperty().GetString(); }

// Puts text on the clipboard, for a person's Ctrl+V.
inline void PutOnClipboard(const std::string& text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, text.size() + 1);
  memcpy(GlobalLock(mem), text.c_str(), text.size() + 1);
  GlobalUnlock(mem);
  SetClipboardData(CF_TEXT, mem);
  CloseClipboard();
}

// A headless host window with the list over most of it, header and description area on.
class ListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ui::test::ResetModal();
    ui::test::ResetInput();
    ui::test::ResetControls();
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 560), nullptr, 0));
    ASSERT_TRUE(list.Create(WS_VISIBLE | WS_BORDER | WS_TABSTOP, CRect(10, 10, 410, 550), &host, 4000));
    list.EnableHeaderCtrl(TRUE, "Property", "Name");
    list.EnableDescriptionArea();
  }
  void TearDown() override {
    list.DestroyWindow();
    host.DestroyWindow();
    ui::test::PumpMessages();
  }

  POINT ValuePoint(CBCGPProp* p) const {
    CRect r = p->GetRect();
    return POINT{(list.GetLeftColumnWidth() + r.right) / 2 - 10, r.CenterPoint().y};
  }
  POINT NamePoint(CBCGPProp* p) const {
    CRect r = p->GetRect();
    return POINT{list.GetLeftColumnWidth() - 20, r.CenterPoint().y};
  }
  // The middle of the button (or the upper or lower spin arrow) of the selected row.
  POINT ButtonPoint(CBCGPProp* p, int spin = 0) const {
    CRect r = p->GetRect();
    int y = r.CenterPoint().y;
    if (spin > 0) y = r.top + 3;
    if (spin < 0) y = r.bottom - 4;
    return POINT{r.right - 6, y};
  }
  // Separate clicks of a person, never taken as a double click.
  void ClickAt(POINT pt) {
    ui::test::ResetInput();
    ui::test::Click(list.m_hWnd, pt);
  }
  void ClickValue(CBCGPProp* p) { ClickAt(ValuePoint(p)); }
  void ClickName(CBCGPProp* p) { ClickAt(NamePoint(p)); }
  // Selects the row, then clicks its button, as a person does.
  void ClickButton(CBCGPProp* p, int spin = 0) {
    if (list.GetCurSel() != p) ClickName(p);
    ClickAt(ButtonPoint(p, spin));
  }
  // Opens the editor with a click, types over the selected text and ends with `key`. An editor
  // left open (after a row's dialog) is closed first, as a click into it only moves the caret.
  void TypeInto(CBCGPProp* p, const char* text, UINT key = VK_RETURN) {
    if (p->IsInPlaceEditing()) ui::test::KeyPress(VK_ESCAPE);
    ClickValue(p);
    ASSERT_TRUE(p->IsInPlaceEditing()) << p->GetName();
    ui::test::KeyPress(VK_DELETE);
    ui::test::Type(text);
    if (key) ui::test::KeyPress(key);
  }
  std::vector<std::string> CommitNames() const {
    std::vector<std::string> names;
    for (const auto& c : list.commits) names.push_back(c.name);
    return names;
  }

  CWnd host;
  RecordingList list;
};

}  // namespace propgridtest
