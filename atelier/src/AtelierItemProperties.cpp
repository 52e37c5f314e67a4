// CAtelierDlg: the item sheet of the property list, the group summary in the status line, the
// basic group every item has and the groups of the text, shape, picture, combo box and button
// kinds, with their write-backs into the item's record and window.
#include "AtelierDlg.h"
#include "AtelierPropRows.h"
#include "BCGPCharFormatProp.h"

#include <gdi/CFont.h>
#include <propgrid/CBCGPFileProp.h>
#include <propgrid/CBCGPFontProp.h>
#include <report/MyButton.h>
#include <report/MyShape.h>
#include <report/TextConversions.h>
#include <richtext/MyRichEditCtrl.h>
#include <ui/CFileDialog.h>

#include <cstring>

namespace {

// The group captions do double duty: BuildItemProperties shows them as headings, and
// ApplyItemProperty compares them to pick the write-back. A caption must therefore be changed
// here, in the one constant both sides use; a different literal on either side would leave every
// edit in that group falling through to FALSE.
const char* const kBasicGroup = "基本属性";
const char* const kTextGroup = "文本属性";
const char* const kShapeGroup = "形状属性";
const char* const kImageGroup = "图片属性";
const char* const kComboGroup = "组合框属性";
const char* const kButtonGroup = "按钮属性";

const char* const kNameDescription =
    "控件名称,用于绑定数据,格式示例:\nexam_master.name\nexam_master.[name]_[sex]\n"
    "exam_master.[name][_{sex}]\nexam_master.[{name}_{sex}_{age?}]\n"
    "exam_master.[{name}_{sex}_{age?未知}]\nexam_master.[facility=本院?:patient_id]\n"
    "exam_master.[facility=本院?:固定内容文本]\n"
    "exam_master.[facility=本院1?:{imagebase64}] 其中{imagebase64}会要求选择图像";
// Each occurrence of this token in an entered name is replaced by the Base64 text of a picture the
// user picks; see the "name" branch of ApplyBasicProperty.
const char* const kImageToken = "{imagebase64}";

// The order is fixed by AlignText and AlignOfText: the stored value is the index plus one, so
// index 1 (right) is stored as 2 and index 3 (PDF line output) as 4.
const char* const kAlignOptions[] = {"左对齐", "右对齐", "居中", "PDF按行输出"};
// The index is the stored rule itself, 0 to 5, which follows the line spacing rules of the rich
// edit PARAFORMAT2 structure. Reordering the entries would change the meaning of records already
// saved.
const char* const kLineSpacingOptions[] = {"单倍行距", "1.5倍行距", "2倍行距",
                                           "固定值A",  "固定值B",   "固定值C"};
// LineSpacing is read differently by each fixed rule. With rule C a value of 30 gives 30 / 20 =
// 1.5 lines, while with rule B the same 30 is taken as the spacing itself.
const char* const kLineSpacingDescription =
    "固定值A:取固定值，但固定值不足单倍行距时按单倍行距算\n固定值B:按实际固定值算\n"
    "固定值C:行距=(固定值/20)倍行高";
// Index 0 is stored as mode 0 and index 1 as mode 1. ApplyComboProperty upper-cases the entered
// text before comparing, so these entries must stay in capitals.
const char* const kCmbModeOptions[] = {"DROPDOWN", "DROPDOWNLIST"};
// The index is the stored button type: ApplyButtonProperty writes back the position of the
// matching text, so "Radio" is stored as 2.
const char* const kBtnTypeOptions[] = {"CheckBox", "3 State CheckBox", "Radio", "Push Button"};
const char* const kDateTimeDescription =
    "日期格式:yyyy或yy表示年\nMM表示月\ndd表示日\nHH或hh表示时(HH=24,hh=12)\nmm表示分\nss表示秒";

// Takes the array by reference so that its length is deduced at compile time. A plain pointer does
// not compile here, which prevents a wrong count from reaching OptionRow.
template <size_t N>
int OptionCount(const char* const (&)[N]) {
  return (int)N;
}

// The option text of ALIGN: 2 right, 3 centre, 4 PDF line output, else left.
const char* AlignText(int align) {
  switch (align) {
    case 2:
      return kAlignOptions[1];
    case 3:
      return kAlignOptions[2];
    case 4:
      return kAlignOptions[3];
    default:
      return kAlignOptions[0];
  }
}

// Inverse of AlignText, except that text matching no option becomes 1. An item stored with 0 is
// shown as left, and choosing left again stores 1, which Replace then counts as a change.
int AlignOfText(const CString& text) {
  if (text == kAlignOptions[1]) return 2;
  if (text == kAlignOptions[2]) return 3;
  if (text == kAlignOptions[3]) return 4;
  return 1;
}

// LINESPACINGRULE 1..5 are the options after the first; any other value is single spacing.
const char* LineSpacingText(int rule) {
  // The range check keeps the index inside the six entries. Rule 4 shows the fifth text, fixed
  // value B; a stored 7 or -1 shows single spacing and stays in the record until the row is
  // edited.
  return rule >= 1 && rule <= 5 ? kLineSpacingOptions[rule] : kLineSpacingOptions[0];
}

int LineSpacingOfText(const CString& text) {
  // Starts at 1 because single spacing, index 0, is also the result for text that matches nothing.
  for (int i = 1; i < OptionCount(kLineSpacingOptions); ++i)
    if (text == kLineSpacingOptions[i]) return i;
  return 0;
}

const char* BtnTypeText(int type) {
  // A type outside 1 to 3 is shown as a check box, so an unexpected value in the record cannot
  // index past the four texts.
  return type >= 1 && type <= 3 ? kBtnTypeOptions[type] : kBtnTypeOptions[0];
}

// The three finders below return null for a null item, for an item of another kind and for a
// window that is missing or of another class, since dynamic_cast on a null pointer gives null.
// Callers can thus hand them any item and need to test only the result.
CMyRichEditCtrl* TextWindow(const CReportItem* item) {
  return item && IsTextItemType(item->m_nType) ? dynamic_cast<CMyRichEditCtrl*>(item->m_pWnd) : nullptr;
}
CMyShape* ShapeWindow(const CReportItem* item) {
  return item && item->m_nType == itShape ? dynamic_cast<CMyShape*>(item->m_pWnd) : nullptr;
}
CMyButton* ButtonWindow(const CReportItem* item) {
  return item && item->m_nType == itButton ? dynamic_cast<CMyButton*>(item->m_pWnd) : nullptr;
}

// The shape font as a LOGFONT, as a GDI font made from it describes itself.
LOGFONT LogFontOf(const CtrlFont& font) {
  // Zeroed first, so that if the font cannot be created the row receives an empty description
  // instead of stack contents.
  LOGFONT lf{};
  CFont gdiFont;
  if (gdiFont.CreateFont(font.nHeight, 0, 0, font.nOrientation, font.nWeight, (BYTE)font.bItalic,
                         (BYTE)font.bUnderline, font.bStrikeOut, (BYTE)font.nCharSet, OUT_DEFAULT_PRECIS,
                         CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0x20, font.strFaceName)) {
    gdiFont.GetObject(sizeof lf, &lf);
    gdiFont.DeleteObject();
  }
  return lf;
}

// Carries back just the fields CtrlFont has in use here. The width, escapement, precision, quality
// and pitch chosen in the font row are dropped, and LogFontOf supplies its own constants for them
// next time.
CtrlFont CtrlFontOf(const LOGFONT& lf) {
  CtrlFont font;
  font.strFaceName = lf.lfFaceName;
  font.nHeight = lf.lfHeight;
  font.nOrientation = lf.lfOrientation;
  font.nWeight = lf.lfWeight;
  font.bItalic = lf.lfItalic;
  font.bUnderline = lf.lfUnderline;
  font.bStrikeOut = lf.lfStrikeOut;
  font.nCharSet = lf.lfCharSet;
  return font;
}

// Counts a change: the field takes the value when it differs; TRUE then.
template <typename Field, typename Value>
BOOL Replace(Field& field, const Value& value) {
  // The value is cast to the field's type before comparing, so the test is made on what would
  // really be stored. Comparing the uncast value could report a change again and again for a field
  // narrower than the value.
  if (field == (Field)value) return FALSE;
  field = (Field)value;
  return TRUE;
}

// A new TEXT empties the extended text; TRUE when the text changed.
BOOL ReplaceText(CReportItem& item, const CString& text) {
  // Unchanged text returns early and so leaves the extended text alone; it is emptied only
  // together with a real change, since it belonged to the old text.
  if (text == item.m_strText) return FALSE;
  item.m_strTextEx.Empty();
  item.m_strText = text;
  return TRUE;
}

}  // namespace

// ---- the status line ----

void CAtelierDlg::ShowGroupInfo(CReportItem* pItem) {
  CString text;
  CReportItemArray group;
  if (!pItem) {
    text = "rptItem==NULL";
  } else if (pItem->m_nGroupIndex < 0) {
    text = "非分组项目";
  } else if (!m_wndReport.GetGroupItem(pItem->m_nGroupIndex, group)) {
    text = "GetGroupItem 异常";
  } else {
    int lines = 0, lineItems = 0;
    // Starts from the item's own height, so the result is never smaller than the item; only
    // members on the same group line can raise it.
    int maxHeight = pItem->m_rcPos.Height();
    for (INT_PTR i = 0; i < group.GetSize(); ++i) {
      const CReportItem* member = group[i];
      if (i == 0 || member->m_nGroupLine != group[i - 1]->m_nGroupLine) ++lines;
      // Members of other lines have already been counted in lines above; from here on just the
      // current line matters, for its item count and greatest height.
      if (member->m_nGroupLine != pItem->m_nGroupLine) continue;
      ++lineItems;
      if (member->m_rcPos.Height() > maxHeight) maxHeight = member->m_rcPos.Height();
    }
    text.Format("组ID:%d 组控件数:%d 组行数:%d 当前行:%d 行控件数:%d 最大高度:%d", pItem->m_nGroupIndex,
                (int)group.GetSize(), lines, pItem->m_nGroupLine, lineItems, maxHeight);
  }
  if (CWnd* status = GetDlgItem(IDC_EDIT_GROUP)) status->SetWindowText(text);
}

// ---- building ----

void CAtelierDlg::BuildItemProperties(CReportItem* pItem) {
  ShowGroupInfo(pItem);
  if (!pItem) return;
  int thirdExpanded = -1;
  // The page builder runs first because it also reports how the later groups should open: its
  // result applies to the basic group, and thirdExpanded is passed on to the table builder.
  const BOOL secondExpanded = BuildPageProperties(&thirdExpanded);
  CReportItem& it = *pItem;

  auto* basic = new CBCGPProp(CString(kBasicGroup));
  basic->AddSubItem(TextRow("Name", it.m_strName, kNameDescription));
  basic->AddSubItem(IntegerRow("Border", it.m_nBorderStyle, "边框大小,0:没有边框"));
  basic->AddSubItem(IntegerRow("TabStop", it.m_bTabStop, "是否允许Tab键停留"));
  basic->AddSubItem(IntegerRow("TabIndex", it.m_nTabIndex, "Tab键搜索顺序"));
  basic->AddSubItem(IntegerRow("Left", it.m_rcPos.left, "控件左方到纸张页面左端的距离"));
  basic->AddSubItem(IntegerRow("Top", it.m_rcPos.top, "控件上方到纸张页面顶端的距离"));
  // Width and height are derived from the rectangle and have no field of their own.
  // ApplyBasicProperty turns an edit back into a new right or bottom edge.
  basic->AddSubItem(IntegerRow("Width", it.m_rcPos.right - it.m_rcPos.left, "控件宽度"));
  basic->AddSubItem(IntegerRow("Height", it.m_rcPos.bottom - it.m_rcPos.top, "控件高度"));
  basic->AddSubItem(IntegerRow("GroupIndex", it.m_nGroupIndex, "组的序号"));
  basic->AddSubItem(IntegerRow("GroupLine", it.m_nGroupLine, "组中的行序号"));
  basic->AddSubItem(IntegerRow("GroupMaxBottom", it.m_nGroupMaxBottom, "当前项目最大底部位置限制"));
  basic->AddSubItem(IntegerRow("GroupMinHeight", it.m_nGroupMinHeight, "分组时当前项目最小高度"));
  basic->AddSubItem(IntegerRow("PrintItem", it.m_bPrintItem, "是否打印该项目"));
  basic->Expand(secondExpanded);
  m_wndPropList.AddProperty(basic, TRUE);

  // Stays null when no branch fits, for example for a text item without its window; the item then
  // gets only the basic group.
  CBCGPProp* kind = nullptr;
  if (CMyRichEditCtrl* text = TextWindow(pItem)) {
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    // Font and colour are read from the live window's default format, not from the record. That is
    // why the write-back also sets the default format: otherwise the sheet would show the old
    // values when it is built again.
    text->GetDefaultCharFormat(cf);
    const bool edit = it.m_nType == itEdit;
    kind = new CBCGPProp(CString(kTextGroup));
    kind->AddSubItem(TextRow("Text", it.m_strText, "文本内容"));
    kind->AddSubItem(TextRow("TextDefault", it.m_strTextDefault, "默认文本"));
    kind->AddSubItem(IntegerRow("MaxLength", it.m_nMaxLength, "最大输入长度,-1表示不限制"));
    kind->AddSubItem(
        BooleanRow("ShowDefaultWhenNull", it.m_bShowDefaultWhenNull, "当给定的值为空值时强制显示默认值"));
    kind->AddSubItem(new CBCGPCharFormatProp("Font", cf, 0x101, "文本字体"));
    kind->AddSubItem(ColourRow("TextColor", cf.crTextColor, "文本颜色"));
    kind->AddSubItem(
        OptionRow("Align", AlignText(it.m_wAlign), kAlignOptions, OptionCount(kAlignOptions), "对齐方式"));
    kind->AddSubItem(OptionRow("LineSpacingRule", LineSpacingText(it.m_nLineSpacingRule), kLineSpacingOptions,
                               OptionCount(kLineSpacingOptions), kLineSpacingDescription));
    kind->AddSubItem(IntegerRow("LineSpacing", it.m_nLineSpacing, "固定值"));
    if (edit) {
      kind->AddSubItem(BooleanRow("EnableEdit", it.m_bEnableEdit, "是否允许编辑"));
      kind->AddSubItem(TextRow("ConvertDict", it.m_strConvertDict, "转换字典[每组之间用;分开，组内用:分开]"));
      kind->AddSubItem(
          TextRow("LineCountFontSize", it.m_strLineFont, "行数字体关系[每组之间用;分开，组内用:分开]"));
      kind->AddSubItem(TextRow("InitFontName", it.m_strInitFontName, "初始字体"));
      // An edit box keeps its print-visible-only flag in the combo mode field.
      kind->AddSubItem(BooleanRow("PrintVisibleOnly", it.m_nCmbMode, "是否只打印可见文本"));
    }
    kind->AddSubItem(TextRow("DateTimeFormat", it.m_strDTFormat, kDateTimeDescription));
  } else if (CMyShape* shape = ShapeWindow(pItem)) {
    LOGFONT lf = LogFontOf(shape->GetFont());
    kind = new CBCGPProp(CString(kShapeGroup));
    kind->AddSubItem(IntegerRow("ShapeType", it.m_nShapeType, "形状类型:0.椭圆;1.矩形;画直线,请看说明."));
    kind->AddSubItem(IntegerRow("LineWidth", it.m_nLineWidth, "线条宽度."));
    kind->AddSubItem(IntegerRow("FillStyle", it.m_nFillStyle, "填充样式:0.透明."));
    kind->AddSubItem(ColourRow("LineColor", it.m_crLine, "线条颜色"));
    kind->AddSubItem(ColourRow("FillColor", it.m_crFill, "填充颜色,当FillStyle=0时,此属性无效."));
    kind->AddSubItem(TextRow("Text", it.m_strText, "文本内容"));
    kind->AddSubItem(new CBCGPFontProp("Font", lf, 0x101, "文本字体"));
  } else if ((it.m_nType == itPicture || it.m_nType == itImagePos) && it.m_pWnd) {
    kind = new CBCGPProp(CString(kImageGroup));
    kind->AddSubItem(new CBCGPFileProp("FilePath", TRUE, it.m_strImagePath, "dcm", 0,
                                       "Dicom Files (*.dcm)|*.dcm|Jpeg Files (*.jpg)|*.jpg|Bitmap Files "
                                       "(*.bmp)|*.bmp||",
                                       "图片路径"));
    kind->AddSubItem(
        TextRow("ImageText", it.m_strImageText,
                "图片内容,依据ImageType决定:\n1.以BASE64编码的图像内容文本\n2.二维码显示对应内容"));
    kind->AddSubItem(IntegerRow("ImageType", it.m_nImageType,
                                "图像类型:1.ImageText=Base64编码的图像文本;2.ImageText=二维码显示对应内容."));
    kind->AddSubItem(
        IntegerRow("QRCodeMode", it.m_nQRCodeMode,
                   "二维码类型:0.QRCode自动改变大小;1.QRCode按图像框缩放大小;2.DataMatrix自动改变大小;"
                   "3.DataMatrix按图像框缩放大小"));
  } else if (it.m_nType == itCombo && it.m_pWnd) {
    kind = new CBCGPProp(CString(kComboGroup));
    kind->AddSubItem(OptionRow("CmbMode", it.m_nCmbMode == 0 ? kCmbModeOptions[0] : kCmbModeOptions[1],
                               kCmbModeOptions, OptionCount(kCmbModeOptions),
                               "组合框模式:DROPDOWN.允许选择和输入;DROPDOWNLIST.只允许选择."));
    kind->AddSubItem(BooleanRow("AutoSort", it.m_bAutoSort, "是否允许自动排序"));
  } else if (it.m_nType == itButton) {
    // Unlike the other kinds, a button gets its group even without a window; only the Font row
    // needs one and is left out then.
    kind = new CBCGPProp(CString(kButtonGroup));
    kind->AddSubItem(OptionRow("BtnType", BtnTypeText(it.m_nBtnType), kBtnTypeOptions,
                               OptionCount(kBtnTypeOptions), "按钮类型"));
    kind->AddSubItem(TextRow("Caption", it.m_strText, "标题"));
    kind->AddSubItem(TextRow("DiagText", it.m_strTextDefault, "诊断文本"));
    kind->AddSubItem(IntegerRow("CheckValue", it.m_nCheck, "当前选择值"));
    kind->AddSubItem(ColourRow("BgColor", it.m_crBack, "背景颜色"));
    kind->AddSubItem(ColourRow("BgColorSel", it.m_crBackSel, "选中时的背景颜色"));
    kind->AddSubItem(ColourRow("TextColor", it.m_crText, "文本颜色"));
    kind->AddSubItem(ColourRow("TextColorSel", it.m_crTextSel, "选中时的文本颜色"));
    if (CMyButton* button = ButtonWindow(pItem)) {
      CHARFORMAT2 cf2{};
      // If the button has no format to give, the structure is cleared again so that nothing partly
      // filled in reaches the row.
      if (!button->GetFont(cf2)) {
        std::memset(&cf2, 0, sizeof cf2);
        cf2.cbSize = sizeof cf2;
      }
      // The row holds the part of the button's format that has the CHARFORMAT layout.
      CHARFORMAT cf;
      std::memcpy(&cf, &cf2, sizeof cf);
      kind->AddSubItem(new CBCGPCharFormatProp("Font", cf, 0x101, "文本字体"));
    }
    kind->AddSubItem(BooleanRow("EnableEdit", it.m_bEnableEdit, "是否允许编辑"));
    // The limit is read from the select groups rather than from the record; ApplyButtonProperty
    // writes both, which keeps them in step.
    kind->AddSubItem(TextRow("SelectLimit", m_wndReport.m_SelectGroups.GetSelectLimit(pItem), "选择限制"));
  } else if (it.m_nType == itTable && it.m_pWnd) {
    // The table builder adds its groups itself, and kind is still null at this point, so there is
    // nothing left to add.
    BuildTableProperties(pItem, thirdExpanded);
    return;
  }
  if (kind) m_wndPropList.AddProperty(kind, TRUE);
}

// ---- the item-name check ----

CString CAtelierDlg::CheckItemName(const CString& strName) {
  CStringArray characters;
  SplitString("\\|(|)|（|）|/|,|。|!|<", "|", characters, 0);
  for (INT_PTR i = 0; i < characters.GetSize(); ++i) {
    if (strName.Find(characters[i]) < 0) continue;
    CString message;
    message.Format("项目名称【%s】包含字符【%s】，可能导致报告XML异常，请确认！！！", (const char*)strName,
                   (const char*)characters[i]);
    return message;
  }
  return CString();
}

// ---- the write-backs ----

BOOL CAtelierDlg::ApplyItemProperty(const CString& strGroup, CBCGPProp* pProp, CReportItem* pItem) {
  if (strGroup == kTextGroup) return ApplyTextProperty(pProp, pItem);
  if (strGroup == kShapeGroup) return ApplyShapeProperty(pProp, pItem);
  if (strGroup == kImageGroup) return ApplyImageProperty(pProp, pItem);
  if (strGroup == kComboGroup) return ApplyComboProperty(pProp, pItem);
  if (strGroup == kButtonGroup) return ApplyButtonProperty(pProp, pItem);
  if (strGroup == kTableGroup) return ApplyTableProperty(pProp, pItem);
  if (strGroup == kCellGroup) return ApplyCellProperty(pProp, pItem);
  return FALSE;
}

// Writes one basic row to the current item and to every other selected item. All records are
// written before the first ModifyItem call, so the report sees the finished set. Since the value
// itself is copied, setting Left to 50 lines up the whole selection at 50 instead of shifting each
// item.
void CAtelierDlg::ApplyBasicToSelection(CBCGPProp* pProp, CReportItem* pItem) {
  const BOOL applyCurrent = ApplyBasicProperty(pProp, pItem);
  CReportItemArray selected;
  GetSelectedItems(selected);
  BOOL applyOthers = FALSE;
  for (INT_PTR i = 0; i < selected.GetSize(); ++i)
    if ((int)selected[i]->m_nCtrlID != m_nCurItemId && ApplyBasicProperty(pProp, selected[i]))
      applyOthers = TRUE;
  if (applyCurrent) m_wndReport.ModifyItem(pItem, m_nCurItemId);
  if (applyOthers)
    for (INT_PTR i = 0; i < selected.GetSize(); ++i)
      m_wndReport.ModifyItem(selected[i], (int)selected[i]->m_nCtrlID);
}

// Writes the row's value into one record and returns TRUE only if something changed. The item must
// not be null. No window is touched here; the caller passes changed items to ModifyItem.
BOOL CAtelierDlg::ApplyBasicProperty(CBCGPProp* pProp, CReportItem* pItem) {
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  CReportItem& it = *pItem;
  const int n = IntegerOfValue(value);

  if (name == "name") {
    CString text = TextOfValue(value);
    // The check runs on the text as typed, before pictures are inserted, because Base64 may itself
    // contain "/", one of the listed characters.
    const CString warning = CheckItemName(text);
    if (!warning.IsEmpty()) MessageBox(warning);
    if (text == it.m_strName) return FALSE;
    // Each pass replaces one token and searches again from the start. The loop ends because Base64
    // has no braces, so inserted text cannot form a new token. Two tokens mean two dialogs. Until
    // the loop is done only the local copy changes, so cancelling or a failed encoding leaves the
    // record's name as it was.
    for (int at = text.Find(kImageToken); at >= 0; at = text.Find(kImageToken)) {
      CFileDialog dlg(TRUE, nullptr, nullptr, OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                      "图像(*.jpg;*.png)|*.jpg;*.png|", this);
      if (dlg.DoModal() != IDOK) return FALSE;
      const CString base64 = CReportCtrl::EncodeImage(dlg.GetPathName());
      if (base64.IsEmpty()) {
        MessageBox("图像转Base64错误，请确保文件大小小于200K");
        return FALSE;
      }
      text = text.Left(at) + base64 + text.Mid(at + (int)std::strlen(kImageToken));
    }
    it.m_strName = text;
    // Check boxes are grouped by name.
    m_wndReport.m_SelectGroups.DelSelectGroup(pItem);
    m_wndReport.m_SelectGroups.AddSelectGroup(pItem);
    return TRUE;
  }
  if (name == "border") return Replace(it.m_nBorderStyle, n);
  if (name == "tabstop") return Replace(it.m_bTabStop, n);
  if (name == "tabindex") return Replace(it.m_nTabIndex, n);
  if (name == "groupindex") return Replace(it.m_nGroupIndex, n);
  if (name == "groupline") return Replace(it.m_nGroupLine, n);
  if (name == "groupmaxbottom") return Replace(it.m_nGroupMaxBottom, n);
  if (name == "groupminheight") return Replace(it.m_nGroupMinHeight, n);
  if (name == "printitem") return Replace(it.m_bPrintItem, n);
  CRect& rc = it.m_rcPos;
  if (name == "left") {
    if (n == rc.left) return FALSE;
    // Moves the item without resizing it. The right edge must be shifted first, while rc.left
    // still holds the old value: with left 100, right 300 and n 120, right becomes 320 and the
    // width stays 200.
    rc.right += n - rc.left;
    rc.left = n;
    return TRUE;
  }
  if (name == "top") {
    if (n == rc.top) return FALSE;
    // Same order as for Left: the bottom edge needs the old top to work out the shift.
    rc.bottom += n - rc.top;
    rc.top = n;
    return TRUE;
  }
  if (name == "width") {
    // Zero and negative sizes are refused, so this row cannot empty or invert the rectangle. The
    // left edge stays and the right one moves.
    if (n == rc.Width() || n <= 0) return FALSE;
    rc.right = rc.left + n;
    return TRUE;
  }
  if (name == "height") {
    if (n == rc.Height() || n <= 0) return FALSE;
    rc.bottom = rc.top + n;
    return TRUE;
  }
  return FALSE;
}

// The windows a font or colour row changes: those windowOf finds among the selected items, or
// the current item's window when nothing is selected.
template <typename WindowOf, typename Each>
static void ForSelectedWindows(CAtelierDlg& dlg, CReportItem* pItem, WindowOf windowOf, Each each) {
  // With a selection, the current item is changed only if it is part of it. Selected items of
  // another kind give a null window and are skipped, so a mixed selection is fine.
  if (dlg.m_arrSelItems.GetSize() == 0) {
    if (auto* wnd = windowOf(pItem)) each(wnd);
    return;
  }
  CReportItemArray selected;
  dlg.GetSelectedItems(selected);
  for (INT_PTR i = 0; i < selected.GetSize(); ++i)
    if (auto* wnd = windowOf(selected[i])) each(wnd);
}

// Needs the item's rich edit window; without it not even the record fields are written. A changed
// text, default, length or flag is reported with TRUE. Font, colour, alignment and spacing are put
// into the window right here and return FALSE.
BOOL CAtelierDlg::ApplyTextProperty(CBCGPProp* pProp, CReportItem* pItem) {
  CMyRichEditCtrl* window = TextWindow(pItem);
  if (!window) return FALSE;
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  CReportItem& it = *pItem;

  if (name == "text") return ReplaceText(it, TextOfValue(value));
  if (name == "textdefault") return Replace(it.m_strTextDefault, TextOfValue(value));
  if (name == "maxlength") return Replace(it.m_nMaxLength, IntegerOfValue(value));
  if (name == "showdefaultwhennull") return Replace(it.m_bShowDefaultWhenNull, BooleanOfValue(value));
  if (name == "enableedit") return Replace(it.m_bEnableEdit, BooleanOfValue(value));
  if (name == "printvisibleonly") return Replace(it.m_nCmbMode, BooleanOfValue(value) ? 1 : 0);
  // The comma operator drops the result of Replace: this row and the next three store their value
  // in the record but always report FALSE.
  if (name == "convertdict") return Replace(it.m_strConvertDict, TextOfValue(value)), FALSE;
  if (name == "linecountfontsize") return Replace(it.m_strLineFont, TextOfValue(value)), FALSE;
  if (name == "initfontname") return Replace(it.m_strInitFontName, TextOfValue(value)), FALSE;
  if (name == "datetimeformat") return Replace(it.m_strDTFormat, TextOfValue(value)), FALSE;
  const auto textWindow = [](CReportItem* item) { return TextWindow(item); };
  if (name == "font") {
    auto* row = dynamic_cast<CBCGPCharFormatProp*>(pProp);
    if (!row) return FALSE;
    const CHARFORMAT wanted = row->GetCharFormat();
    ForSelectedWindows(*this, pItem, textWindow, [&](CMyRichEditCtrl* wnd) {
      // The selection format call affects selected text only, so the whole text is selected first.
      // The default format set afterwards covers an empty box and is what the Font row reads back.
      // The text is left selected.
      wnd->SetSel(0, wnd->GetTextLength());
      CHARFORMAT cf{};
      cf.cbSize = sizeof cf;
      wnd->GetSelectionCharFormat(cf);
      cf = wanted;
      wnd->SetSelectionCharFormat(cf);
      wnd->SetDefaultCharFormat(cf);
    });
    return FALSE;
  }
  if (name == "textcolor") {
    const COLORREF colour = (COLORREF)IntegerOfValue(value);
    ForSelectedWindows(*this, pItem, textWindow, [&](CMyRichEditCtrl* wnd) {
      wnd->SetSel(0, wnd->GetTextLength());
      CHARFORMAT cf{};
      cf.cbSize = sizeof cf;
      wnd->GetSelectionCharFormat(cf);
      // The mask limits the change to the colour, so text with mixed fonts or sizes keeps them.
      cf.dwMask = CFM_COLOR;
      // While the automatic colour effect is set, rich edit ignores crTextColor and uses the
      // system text colour.
      cf.dwEffects &= ~CFE_AUTOCOLOR;
      cf.crTextColor = colour;
      wnd->SetSelectionCharFormat(cf);
      // Read again so that the default format gets the font along with the new colour. The call
      // resets the mask to the attributes that are uniform over the selection.
      wnd->GetSelectionCharFormat(cf);
      wnd->SetDefaultCharFormat(cf);
    });
    return FALSE;
  }
  if (name == "align") {
    const int align = AlignOfText(TextOfValue(value));
    // Only the current item's record and window change here; unlike font and colour, alignment is
    // not spread over the selection. The same holds for the two spacing rows below.
    if (Replace(it.m_wAlign, align)) window->SetParaAlign(it.m_wAlign, TRUE);
    return FALSE;
  }
  if (name == "linespacingrule") {
    // Rule and value always go to the window together, because the rule decides how the value is
    // read. The LineSpacing row makes the same call when only the number changes.
    if (Replace(it.m_nLineSpacingRule, LineSpacingOfText(TextOfValue(value))))
      window->SetParaLineSpacing(it.m_nLineSpacingRule, it.m_nLineSpacing, TRUE);
    return FALSE;
  }
  if (name == "linespacing") {
    if (Replace(it.m_nLineSpacing, IntegerOfValue(value)))
      window->SetParaLineSpacing(it.m_nLineSpacingRule, it.m_nLineSpacing, TRUE);
    return FALSE;
  }
  return FALSE;
}

// Geometry, colours and text go into the record, and a change is reported with TRUE. The font is
// not kept in the record: it goes straight to the windows, each of which is redrawn, and the
// result is FALSE.
BOOL CAtelierDlg::ApplyShapeProperty(CBCGPProp* pProp, CReportItem* pItem) {
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  CReportItem& it = *pItem;
  const int n = IntegerOfValue(value);
  if (name == "shapetype") return Replace(it.m_nShapeType, n);
  if (name == "linewidth") return Replace(it.m_nLineWidth, n);
  if (name == "fillstyle") return Replace(it.m_nFillStyle, n);
  if (name == "linecolor") return Replace(it.m_crLine, n);
  if (name == "fillcolor") return Replace(it.m_crFill, n);
  if (name == "text") return ReplaceText(it, TextOfValue(value));
  if (name == "font") {
    auto* row = dynamic_cast<CBCGPFontProp*>(pProp);
    if (!row) return FALSE;
    const CtrlFont font = CtrlFontOf(*row->GetLogFont());
    ForSelectedWindows(
        *this, pItem, [](CReportItem* item) { return ShapeWindow(item); },
        [&](CMyShape* wnd) {
          wnd->SetFont(font);
          wnd->Invalidate(TRUE);
        });
  }
  return FALSE;
}

// The path and the image text report TRUE even when the same value is entered again, while the
// type and code mode rows report only a real difference.
BOOL CAtelierDlg::ApplyImageProperty(CBCGPProp* pProp, CReportItem* pItem) {
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  if (name == "filepath") {
    pItem->m_strImagePath = TextOfValue(value);
    return TRUE;
  }
  if (name == "imagetext") {
    pItem->m_strImageText = TextOfValue(value);
    return TRUE;
  }
  if (name == "imagetype") return Replace(pItem->m_nImageType, IntegerOfValue(value));
  if (name == "qrcodemode") return Replace(pItem->m_nQRCodeMode, IntegerOfValue(value));
  return FALSE;
}

BOOL CAtelierDlg::ApplyComboProperty(CBCGPProp* pProp, CReportItem* pItem) {
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  if (name == "cmbmode") {
    CString mode = TextOfValue(value);
    mode.MakeUpper();
    // Applied even when the mode was already so.
    if (mode == kCmbModeOptions[0]) {
      // Any text other than the two options leaves the mode alone and returns FALSE.
      pItem->m_nCmbMode = 0;
      return TRUE;
    }
    if (mode == kCmbModeOptions[1]) {
      pItem->m_nCmbMode = 1;
      return TRUE;
    }
    return FALSE;
  }
  if (name == "autosort") return Replace(pItem->m_bAutoSort, BooleanOfValue(value));
  return FALSE;
}

// The window may be null here, as the group is also built for a button without one. Type, caption,
// diagnostic text, check value and the normal colours are reported through the result; the
// selected colours, font, edit flag and limit are applied directly and return FALSE.
BOOL CAtelierDlg::ApplyButtonProperty(CBCGPProp* pProp, CReportItem* pItem) {
  const CString name = LowerName(pProp);
  const COleVariant& value = pProp->GetValue();
  CReportItem& it = *pItem;
  CMyButton* window = ButtonWindow(pItem);
  if (name == "btntype") {
    const CString text = TextOfValue(value);
    for (int i = 0; i < OptionCount(kBtnTypeOptions); ++i)
      if (text == kBtnTypeOptions[i]) return Replace(it.m_nBtnType, i);
    return FALSE;
  }
  if (name == "caption") {
    const CString text = TextOfValue(value);
    if (text == it.m_strText) return FALSE;
    if (text.IsEmpty()) {
      // A button keeps a caption: the row shows the current one again.
      pProp->SetValue(COleVariant(it.m_strText));
      return FALSE;
    }
    it.m_strText = text;
    return TRUE;
  }
  if (name == "diagtext") return Replace(it.m_strTextDefault, TextOfValue(value));
  const int n = IntegerOfValue(value);
  if (name == "checkvalue") return Replace(it.m_nCheck, n);
  if (name == "bgcolor") return Replace(it.m_crBack, n);
  if (name == "textcolor") return Replace(it.m_crText, n);
  if (name == "bgcolorsel") {
    // Replace stands first so that the record takes the colour even if there is no window; the
    // window is told only about a real change. The same order is used for TextColorSel and
    // EnableEdit.
    if (Replace(it.m_crBackSel, n) && window) window->SetBGColorSel(it.m_crBackSel);
    return FALSE;
  }
  if (name == "textcolorsel") {
    if (Replace(it.m_crTextSel, n) && window) window->SetTextColorSel(it.m_crTextSel);
    return FALSE;
  }
  if (name == "font") {
    auto* row = dynamic_cast<CBCGPCharFormatProp*>(pProp);
    if (!row) return FALSE;
    CHARFORMAT cf = row->GetCharFormat();
    ForSelectedWindows(
        *this, pItem, [](CReportItem* item) { return ButtonWindow(item); },
        [&](CMyButton* wnd) { wnd->SetFont(cf); });
    return FALSE;
  }
  if (name == "enableedit") {
    if (Replace(it.m_bEnableEdit, BooleanOfValue(value)) && window) {
      window->SetEnableEdit(it.m_bEnableEdit);
      window->Invalidate(TRUE);
    }
    return FALSE;
  }
  if (name == "selectlimit") {
    const CString text = TextOfValue(value);
    // The record is written first, and the select groups are told only when the text differs. The
    // sheet reads the limit from those groups, so leaving out this call would bring back the old
    // text.
    if (Replace(it.m_strSelectLimit, text)) m_wndReport.m_SelectGroups.SetSelectLimit(pItem, text);
    return FALSE;
  }
  return FALSE;
}
