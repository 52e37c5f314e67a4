// CReportCtrl: the report file, element form, and what both forms share.
//   [SECTION] item properties      the table of ITEM_%d properties, read and written by visitors
//   [SECTION] default fonts        GetDefaultFontID, GetDefaultFontByID, IsSameCharformat
//   [SECTION] loading              header files, page setup, items, replacing the open report
//   [SECTION] saving               building the document, handing it back
#include <report/ItemWindowKind.h>
#include <report/ReportCtrl.h>
#include <report/TextConversions.h>
#include <codex/Md5.h>
#include <richtext/MyRichEditCtrl.h>
#include <ui/MessageBox.h>

#include "ReportFile.h"

#include <stratum/CDcmImage.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

// [SECTION] item properties

bool ItemFieldVisitor::Text(LPCTSTR name, CString& value, bool when) {
  // The condition counts only when writing. A reader ignores it and takes the property whenever
  // the file has it, so an optional property needs no matching test on the loading side.
  if (m_bWrite && !when) return false;
  return Text(name, value);
}

// The result tells whether the property was found or written, and VisitItemFields branches on it.
// A property missing from the file leaves the value as it was, while text that is not a number
// becomes 0.
bool ItemFieldVisitor::Int(LPCTSTR name, int& value, bool when) {
  CString text;
  if (m_bWrite) {
    if (!when) return false;
    text.Format("%d", value);
    return Text(name, text);
  }
  if (!Text(name, text)) return false;
  value = std::atoi(text.GetString());
  return true;
}

// Colours are stored as signed decimal numbers. 0x0000FF is written as 255, and a value with the
// top bit set goes out negative: 0xFFFFFFFF is written as -1 and the cast on reading turns it back
// into 0xFFFFFFFF.
bool ItemFieldVisitor::Color(LPCTSTR name, COLORREF& value) {
  CString text;
  if (m_bWrite) {
    text.Format("%d", (int)value);
    return Text(name, text);
  }
  if (!Text(name, text)) return false;
  value = (COLORREF)std::atol(text.GetString());
  return true;
}

// The number starts as the present value, so a missing property puts the same value back. What is
// read is cut to 16 bits: 65537 becomes 1.
bool ItemFieldVisitor::Word(LPCTSTR name, WORD& value) {
  int number = value;
  const bool found = Int(name, number);
  value = (WORD)number;
  return found;
}

// Any number is accepted here, even one outside the known kinds. ReadItems tests the range before
// it stages the record.
bool ItemFieldVisitor::Type(LPCTSTR name, ItemType& value) {
  int number = value;
  const bool found = Int(name, number);
  value = (ItemType)number;
  return found;
}

bool ItemFieldVisitor::Rect(LPCTSTR name, CRect& value) {
  CString text;
  if (m_bWrite) {
    text.Format("(%d,%d,%d,%d)", value.left, value.top, value.right, value.bottom);
    return Text(name, text);
  }
  if (!Text(name, text)) return false;
  value = ParseRect(text);
  return true;
}

// One list serves reading and writing in both file forms. Its order is part of the element form,
// because that reader only searches forward: a property moved here would no longer be found in
// files written before. TYPE must stay first, as the branches below test the type just read. The
// result says whether DEFAULTFONTID was there, which ReadItems needs to decide whether the id has
// to be shifted.
bool VisitItemFields(CReportItem& item, ItemFieldVisitor& v, const ItemWriteRules* rules) {
  v.Type("TYPE", item.m_nType);
  v.Int("TABINDEX", item.m_nTabIndex);
  v.Int("TABSTOP", item.m_bTabStop);
  v.Int("PAGEINDEX", item.m_nPageIndex);
  v.Rect("POSITION", item.m_rcPos);
  // The group properties depend on this one: a record without GROUPINDEX is not searched for them
  // and keeps the values it was created with.
  if (v.Int("GROUPINDEX", item.m_nGroupIndex)) {
    // Readers pass no rules, so each use of them tests the pointer first. BuildDocument sets this
    // rule for the attribute form, where a limit of 0 is left out; the element form writes the
    // zeros.
    const bool skipZero = rules && rules->bSkipZeroGroupLimits;
    v.Int("GROUPLINE", item.m_nGroupLine);
    v.Int("GROUPMAXBOTTOM", item.m_nGroupMaxBottom, !skipZero || item.m_nGroupMaxBottom != 0);
    v.Int("GROUPMINHEIGHT", item.m_nGroupMinHeight, !skipZero || item.m_nGroupMinHeight != 0);
  }
  // Set before the lookup, so a record without PRINTITEM loads with the flag at 1. When writing,
  // the item's own value must not be touched.
  if (!v.Writing()) item.m_bPrintItem = 1;
  v.Int("PRINTITEM", item.m_bPrintItem);
  v.Int("BORDERSTYLE", item.m_nBorderStyle);
  v.Color("BORDERCOLOR", item.m_crBorder);
  v.Color("BACKCOLOR", item.m_crBack);
  v.Color("BACKCOLORSEL", item.m_crBackSel);
  v.Color("TEXTCOLORSEL", item.m_crTextSel);
  v.Int("READONLY", item.m_bReadOnly);
  v.Int("ENABLEEDIT", item.m_bEnableEdit);
  v.Text("CONVERTDICT", item.m_strConvertDict);
  v.Text("LINEFONT", item.m_strLineFont);
  v.Text("INITFONTNAME", item.m_strInitFontName);
  v.Text("DTFORMAT", item.m_strDTFormat);
  v.Int("MAXLENGTH", item.m_nMaxLength);
  v.Int("MULTILINE", item.m_bMultiLine);
  v.Text("TEXT", item.m_strText);
  // Written only when BuildDocument got a font from the item's window. A reader takes the id
  // whenever it is present, whatever the rules say.
  const bool fontFound = v.Int("DEFAULTFONTID", item.m_nDefaultFontID, rules && rules->bFontId);
  v.Text("TEXTEX", item.m_strTextEx, rules && rules->bTextEx);
  v.Text("TEXTDEFAULT", item.m_strTextDefault, !item.m_strTextDefault.IsEmpty());
  v.Int("SHOWDEFAULTWHENNULL", item.m_bShowDefaultWhenNull);
  v.Word("ALIGN", item.m_wAlign);
  v.Int("LINESPACING", item.m_nLineSpacing);
  v.Int("LINESPACINGRULE", item.m_nLineSpacingRule);
  // The properties below belong to single kinds of item. The reader asks for them under the same
  // type test as the writer, so a new kind-specific property needs its place inside the matching
  // branch.
  if (item.m_nType == itShape) {
    v.Int("SHAPETYPE", item.m_nShapeType);
    v.Int("FILLSTYLE", item.m_nFillStyle);
    v.Color("FILLCOLOR", item.m_crFill);
    v.Color("LINECOLOR", item.m_crLine);
    v.Int("LINEWIDTH", item.m_nLineWidth);
  }
  if (item.m_nType == itPicture || item.m_nType == itImagePos) {
    v.Text("IMAGEPATH", item.m_strImagePath);
    v.Text("IMAGETEXT", item.m_strImageText);
    v.Int("IMAGETYPE", item.m_nImageType);
    v.Int("QRCODEMODE", item.m_nQRCodeMode);
  }
  v.Int("CMBMODE", item.m_nCmbMode);
  if (item.m_nType == itCombo) v.Int("AUTOSORT", item.m_bAutoSort);
  if (item.m_nType == itButton) {
    v.Int("BTNTYPE", item.m_nBtnType);
    v.Color("TEXTCOLOR", item.m_crText);
    v.Int("CHECK", item.m_nCheck);
    v.Text("SELECTLIMIT", item.m_strSelectLimit);
  }
  if (item.m_nType == itTable) {
    v.Text("GridData", item.m_strGridData);
    v.Text("BindField", item.m_strBindField);
  }
  return fontFound;
}

namespace {

// Child elements of the item element, each looked for after the one found before.
class ElementReader : public ItemFieldVisitor {
 public:
  explicit ElementReader(XML_PARSER& xml) : ItemFieldVisitor(false), m_xml(xml) {}
  using ItemFieldVisitor::Text;
  // On a missing element the value is left alone, so the record keeps what it was created with.
  bool Text(LPCTSTR name, CString& value) override {
    if (!m_xml.Go_to_Forward(name, 0)) return false;
    value = m_xml.Get_TextValue();
    return true;
  }

 private:
  XML_PARSER& m_xml;
};

// Each property a child element placed after the previous one.
class ElementWriter : public ItemFieldVisitor {
 public:
  explicit ElementWriter(XML_PARSER& xml) : ItemFieldVisitor(true), m_xml(xml) {}
  using ItemFieldVisitor::Text;
  bool Text(LPCTSTR name, CString& value) override {
    // The new element goes after the current one and then takes the text, so the parser has to
    // stand on a child of the item before the first property. BuildDocument sees to that by adding
    // NAME first.
    return m_xml.Add_NodeAfter(name) && m_xml.Set_Text(value);
  }

 private:
  XML_PARSER& m_xml;
};

// Properties are looked up by name on the item element itself, so unlike in the element form their
// order in the file does not matter.
class AttributeReader : public ItemFieldVisitor {
 public:
  explicit AttributeReader(XML_PARSER& xml) : ItemFieldVisitor(false), m_xml(xml) {}
  using ItemFieldVisitor::Text;
  bool Text(LPCTSTR name, CString& value) override {
    if (!m_xml.Is_Having_Attribute(name, 0)) return false;
    value = m_xml.Get_Attribute_Value();
    return true;
  }

 private:
  XML_PARSER& m_xml;
};

// Each property becomes an attribute of the element the parser stands on, which BuildDocument has
// just added. Nothing here moves the parser.
class AttributeWriter : public ItemFieldVisitor {
 public:
  explicit AttributeWriter(XML_PARSER& xml) : ItemFieldVisitor(true), m_xml(xml) {}
  using ItemFieldVisitor::Text;
  bool Text(LPCTSTR name, CString& value) override { return m_xml.Set_Attribute(name, value); }

 private:
  XML_PARSER& m_xml;
};

// The same text form as ItemFieldVisitor::Rect writes, so ParseRect reads both the page setup and
// the item positions.
CString RectText(const CRect& rc) {
  CString text;
  text.Format("(%d,%d,%d,%d)", rc.left, rc.top, rc.right, rc.bottom);
  return text;
}

CString Number(int value) {
  CString text;
  text.Format("%d", value);
  return text;
}

// Whether the bytes open as a picture the item can show again from IMAGETEXT.
bool IsPictureFile(const std::vector<BYTE>& bits) {
  CDcmImage image;
  return !bits.empty() && image.OpenMemory(bits.data(), bits.size());
}

// IMAGETEXT of a picture item: its file embedded only when it is a picture. A template from
// elsewhere can name any readable file as its picture; anything else stays out of the report.
CString EmbeddedPicture(const CString& strPath) {
  // The file is encoded first and the result decoded again for the test, so what is tested is what
  // would be stored. Four Base64 characters give three bytes: for 8 characters the buffer has 8 *
  // 3 / 4 + 3 = 9 bytes, of which at most 6 are used. The resize then cuts it to the decoded
  // length, and a length of 0 or less leaves it empty, which IsPictureFile refuses.
  const CString text = CReportCtrl::EncodeImage(strPath);
  if (text.IsEmpty()) return text;
  std::vector<BYTE> bits((size_t)text.GetLength() * 3 / 4 + 3);
  int length = 0;
  Base64Decode(bits.data(), length, text);
  bits.resize((size_t)std::max(length, 0));
  return IsPictureFile(bits) ? text : CString();
}

// A number, a rectangle or an item record's numbers taken into the bounds of report files.
int ClampNumber(int value, int bound) { return std::max(-bound, std::min(value, bound)); }

// Each edge is bounded by itself. The edges are not sorted, so a rectangle with left beyond right
// stays that way.
void ClampRect(CRect& rc, int bound) {
  rc.SetRect(ClampNumber(rc.left, bound), ClampNumber(rc.top, bound), ClampNumber(rc.right, bound),
             ClampNumber(rc.bottom, bound));
}

// Runs on each named record before ReadItems uses its numbers, so the font base is added to an id
// that is already bounded. Negative numbers are kept down to the negative bound.
void ClampItemNumbers(CReportItem& item) {
  item.m_nPageIndex = ClampNumber(item.m_nPageIndex, kMaxReportPages);
  ClampRect(item.m_rcPos, kMaxReportCoordinate);
  for (int* n : {&item.m_nTabIndex, &item.m_nGroupLine, &item.m_nGroupMaxBottom, &item.m_nGroupMinHeight,
                 &item.m_nLineWidth, &item.m_nDefaultFontID})
    *n = ClampNumber(*n, kMaxReportCoordinate);
}

}  // namespace

// One end is enough: a document with blanks before its first tag is still known by its closing
// ">", and one with a line break at the end by its opening "<". A Windows file name can hold
// neither character. Empty input counts as a path.
bool IsXmlText(const CString& strArg) {
  return !strArg.IsEmpty() && (strArg[0] == '<' || strArg[strArg.GetLength() - 1] == '>');
}

// The case of the extension does not matter, so "A.XML" passes. LoadReport and SaveReport choose
// the file form by this test.
bool HasXmlExtension(const CString& strPath) {
  CString lower = strPath;
  lower.MakeLower();
  return lower.Right(4) == ".xml";
}

// The Base64 text of the MD5 digest over the string's bytes. The texts are joined before they get
// here, so their order matters as much as their content.
CString CheckFormatText(const CString& strInput) {
  uint8_t digest[16];
  CMd5 md5;
  md5.Update(strInput.GetString(), (size_t)strInput.GetLength());
  md5.Final(digest);
  CString text;
  Base64Encode(text, digest, (int)sizeof digest);
  return text;
}

// [SECTION] default fonts

BOOL CReportCtrl::IsSameCharformat(CHARFORMAT& a, CHARFORMAT& b) {
  // The fields are compared one by one rather than as a block of memory, since the bytes behind
  // the end of the face name can differ between equal fonts. The masks must match too: two formats
  // that look alike but set different fields count as different.
  if (a.cbSize != b.cbSize || a.dwMask != b.dwMask || a.dwEffects != b.dwEffects || a.yHeight != b.yHeight ||
      a.yOffset != b.yOffset || a.crTextColor != b.crTextColor || a.bCharSet != b.bCharSet ||
      a.bPitchAndFamily != b.bPitchAndFamily)
    return FALSE;
  // A face name may fill its whole array without a terminating zero, so the length is bounded by
  // the array. "Arial" and "ARIAL" are the same face.
  CString faceA(a.szFaceName, (int)strnlen(a.szFaceName, sizeof a.szFaceName));
  CString faceB(b.szFaceName, (int)strnlen(b.szFaceName, sizeof b.szFaceName));
  faceA.MakeLower();
  faceB.MakeLower();
  return faceA == faceB;
}

// Asking for an unknown font adds it, so this call can change the list. The id is the position in
// the list, which is also the n of DEFAULTFONT_n in the file.
int CReportCtrl::GetDefaultFontID(CHARFORMAT& cf) {
  for (INT_PTR i = 0; i < m_arrDefaultFonts.GetSize(); ++i)
    if (IsSameCharformat(m_arrDefaultFonts[i], cf)) return (int)i;
  return (int)m_arrDefaultFonts.Add(cf);
}

BOOL CReportCtrl::GetDefaultFontByID(int nID, CHARFORMAT& cf) {
  if (nID < 0 || nID >= m_arrDefaultFonts.GetSize()) return FALSE;
  cf = m_arrDefaultFonts[nID];
  return TRUE;
}

// [SECTION] loading

int CReportCtrl::ParseHeaderFiles(CString strList, CString strFolder, CStringArray& arr) {
  // Each pass takes the name before the next ";" and keeps the rest. "a.xml;b.xml;" gives two
  // entries: after the second name nothing is left, so the closing ";" adds no empty third one.
  arr.RemoveAll();
  if (strFolder.IsEmpty()) strFolder = ".";
  while (!strList.IsEmpty()) {
    const int at = strList.Find(';');
    CString name;
    if (at <= 0) {
      name = strList;
      strList.Empty();
    } else {
      name = strList.Left(at);
      strList = strList.Mid(at + 1);
    }
    // A refused name keeps its place, so the files after it still feed their own pages.
    arr.Add(IsHeaderFileName(strFolder, name) ? strFolder + "\\" + name : CString());
  }
  return (int)arr.GetSize();
}

// The walk is shared with ReadItems, so the steps must follow the order in which BuildDocument
// writes the elements: EME, MARGIN, PAPER, then the item count, the items and the fonts. A value
// the file does not give stays as InitFileLoad set it.
void CReportCtrl::ReadPaper(SiblingWalk& walk, FileLoad& load) {
  // Whatever the file says, the page setup stays within the bounds of report files.
  const auto bound = [&load] {
    for (CRect* rc : {&load.rcEME, &load.rcMargin, &load.rcPaper, &load.rcGroup})
      ClampRect(*rc, kMaxReportCoordinate);
    for (int* n : {&load.nPageCount, &load.nDefaultPageCount, &load.nMaxPageCount})
      *n = ClampNumber(*n, kMaxReportPages);
    // Border widths may not be negative, so their lower bound is 0 and not the negative bound.
    for (int* n : {&load.nBorder, &load.nGroupBorder})
      *n = std::max(ClampNumber(*n, kMaxReportCoordinate), 0);
  };
  XML_PARSER& xml = walk.Xml();
  if (walk.Step("EME")) load.rcEME = ParseRect(xml.Get_TextValue());
  if (walk.Step("MARGIN")) load.rcMargin = ParseRect(xml.Get_TextValue());
  // Without PAPER the bounds still have to be applied, because EME and MARGIN may already have
  // come from the file.
  if (!walk.Step("PAPER")) return bound();
  load.rcPaper = ParseRect(xml.Get_TextValue());
  load.nBorder = xml.GetAttributeValue("BORDER", load.nBorder, 0);
  load.nPageCount = xml.GetAttributeValue("COUNT", load.nPageCount, 0);
  load.nDefaultPageCount = xml.GetAttributeValue("DEFAULT_COUNT", load.nDefaultPageCount, 0);
  load.nMaxPageCount = xml.GetAttributeValue("MAX_COUNT", load.nMaxPageCount, 0);
  load.nGroupBorder = xml.GetAttributeValue("GROUP_BORDER", load.nGroupBorder, 0);
  if (xml.Is_Having_Attribute("GROUP_RECT", 0)) load.rcGroup = ParseRect(xml.Get_Attribute_Value());
  if (xml.Is_Having_Attribute("BGCOLOR", 0))
    load.crPaper = (COLORREF)std::atol(xml.Get_Attribute_Value().GetString());
  if (xml.Is_Having_Attribute("BORDERCOLOR", 0))
    load.crDesk = (COLORREF)std::atol(xml.Get_Attribute_Value().GetString());
  // Unlike the values above, these three do not fall back to the canvas: a PAPER element without
  // them clears the header files and the paper size and sets the angle to 0.
  load.strHeaderFiles = xml.GetAttributeValue("HEADERFILES", CString(), 0);
  load.strPaperSize = xml.GetAttributeValue("PAPERSIZE", CString(), 0);
  load.nPrintAngle = xml.GetAttributeValue("PRINTANGLE", 0, 0);
  bound();
}

// Reads the items and fonts of one document into the load, leaving the canvas's items alone. The
// result counts the records that had a name entry and, in a header file, stood on page 1; it
// includes those refused afterwards for an empty name or an unknown type.
int CReportCtrl::ReadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader,
                           int nPage, BOOL bXMS, CString* pCheckInput, int* pSuccess, const CString& strCheck,
                           FileLoad& load) {
  XML_PARSER& xml = walk.Xml();
  if (!walk.Step("ITEMCOUNT")) return 0;
  const int count = std::atoi(xml.Get_TextValue().GetString());
  int passed = 0;
  for (int i = 0; i < count; ++i) {
    CString tag;
    tag.Format("ITEM_%d", i);
    // The count is only an upper limit. If the file says 1000 but ends after ITEM_2, the loop
    // stops at ITEM_3.
    if (!walk.Step(tag)) break;
    auto item = std::make_unique<CReportItem>();
    bool named = false;
    bool fontFound = false;
    if (bXMS) {
      AttributeReader reader(xml);
      item->m_bFocus = xml.Is_Having_Attribute("Focus", 0) ? 1 : 0;
      named = reader.Text("NAME", item->m_strName);
      if (named) fontFound = VisitItemFields(*item, reader, nullptr);
    } else if (xml.Go_to_Child("NAME", 0)) {
      named = true;
      item->m_strName = xml.Get_TextValue();
      ElementReader reader(xml);
      fontFound = VisitItemFields(*item, reader, nullptr);
      xml.Go_to_Parent(nullptr, 0);
    }
    CheckMessageQueue();
    if (!named) continue;
    ClampItemNumbers(*item);
    // A header file gives only the items of its own page 1, and they move to the page being
    // filled. When the header for page 3 is read, an item on page 1 gets page 3 and one on page 2
    // is dropped.
    if (bHeader && nPage > 0) {
      if (item->m_nPageIndex != 1) continue;
      item->m_nPageIndex = nPage;
    }
    ++passed;
    // Ids count from 0 within each file, while the fonts of all files end up in one list. If the
    // files read before had 3 font entries, id 1 of this file becomes 4.
    if (fontFound) item->m_nDefaultFontID += nFontBase;
    if (item->m_nType == itLabel && pCheckInput) *pCheckInput += item->m_strText;
    // The file holds only the picture's file name, as BuildDocument writes it, so the path is made
    // again from the report's folder.
    if (item->m_nType == itPicture || item->m_nType == itImagePos)
      item->m_strImagePath = ResolvePicturePath(strFolder, item->m_strImagePath);
    // AddItem refuses unnamed records; the canvas keeps lists for the kinds 0 to 10 only.
    if (item->m_strName.IsEmpty() || item->m_nType < 0 || item->m_nType >= kItemTypeCount) continue;
    load.items.push_back(std::move(item));
  }
  // Only a caller that passes pSuccess gets the check, so the element form goes without it. It has
  // to wait until the last item is read, because the label texts are gathered in the loop above.
  // On a mismatch ReadHeaderFiles returns FALSE, and m_bCheckRefused tells LoadReport why the load
  // ended.
  if (pSuccess) {
    *pSuccess = 1;
    if (m_bCheckFormat && !m_bDesign && CheckFormatText(pCheckInput ? *pCheckInput : CString()) != strCheck) {
      *pSuccess = 0;
      m_bCheckRefused = 1;
      return 0;
    }
  }
  int stepped = 0;
  for (int n = 0; n < count; ++n) {
    CString tag;
    tag.Format("DEFAULTFONT_%d", n);
    if (!walk.Step(tag)) break;
    ++stepped;
    CHARFORMAT cf;
    if (CMyRichEditCtrl::StrToCf(xml.Get_TextValue(), cf)) load.fonts.push_back(cf);
  }
  nFontBase += stepped;
  return passed;
}

int CReportCtrl::LoadItems(SiblingWalk& walk, const CString& strFolder, int& nFontBase, int bHeader,
                           int nPage, FileLoad& load) {
  return ReadItems(walk, strFolder, nFontBase, bHeader, nPage, FALSE, nullptr, nullptr, CString(), load);
}

// Needs the header list and the page limit from ReadPaper, so it runs after it. FALSE comes only
// from a refused check in the attribute form.
BOOL CReportCtrl::ReadHeaderFiles(const CString& strFolder, int& nFontBase, BOOL bXMS, FileLoad& load) {
  CStringArray paths;
  if (m_bDesign || ParseHeaderFiles(load.strHeaderFiles, strFolder, paths) < 1) return TRUE;
  for (int page = 1; page <= load.nMaxPageCount; ++page) {
    // The last file serves all pages beyond the list: with two files and a limit of 4, page 1
    // takes the first and pages 2, 3 and 4 take the second.
    const CString path = paths[std::min<INT_PTR>(page - 1, paths.GetSize() - 1)];
    XML_PARSER header;
    // A refused or unreadable header file leaves its page without header items, and the load goes
    // on.
    if (path.IsEmpty() || !header.Load_XML_Document(path)) continue;
    header.Go_to_Root();
    SiblingWalk walk(header);
    if (!bXMS) {
      walk.Step("EME");
      LoadItems(walk, strFolder, nFontBase, 1, page, load);
      continue;
    }
    // The check value is an attribute of the root, so it is read before the walk moves on to the
    // elements.
    const CString check = header.GetAttributeValue("CheckFormat", CString(), 0);
    walk.Step("EME");
    int success = 1;
    LoadItemsXMS(walk, strFolder, nFontBase, check, success, 1, page, load);
    if (!success) return FALSE;
  }
  return TRUE;
}

// Takes a fully read document over into the canvas. Reading fills only the FileLoad, so the items
// of the open report stay until this call removes them. m_bReady is 0 while items and page setup
// are being exchanged and goes back to 1 once the items are in order, before they are positioned.
void CReportCtrl::CommitLoad(FileLoad& load, BOOL bXMS) {
  m_strXMLPath = load.bFromText ? CString() : load.strPath;
  m_strXMLDoc = load.strDoc;
  m_nLoadXmlType = load.bFromText ? 1 : 0;
  m_nImgItemCount = 0;
  m_bReady = 0;
  // Rolling back loads text and keeps its history; a file starts a new one.
  if (!load.bFromText) m_arrRollBack.RemoveAll();
  RemoveAllItem();
  if (load.bHasName) m_strReportName = load.strName;
  m_strVersion = bXMS ? load.strVersion : CString();
  m_rcEME = load.rcEME;
  m_rcMargin = load.rcMargin;
  m_rcPaper = load.rcPaper;
  m_nBorder = load.nBorder;
  m_nDefaultPageCount = load.nDefaultPageCount;
  m_nMaxPageCount = load.nMaxPageCount;
  m_nGroupBorder = load.nGroupBorder;
  m_rcGroup = load.rcGroup;
  m_crPaper = load.crPaper;
  m_crDesk = load.crDesk;
  m_strHeaderFiles = load.strHeaderFiles;
  m_strPaperSize = load.strPaperSize;
  m_nPrintAngle = load.nPrintAngle;
  // The page count is not among the members set above; it reaches the canvas through this call.
  ModifyPaper(m_rcMargin, m_rcPaper, load.nPageCount, m_crPaper, m_crDesk);
  for (const CHARFORMAT& cf : load.fonts) m_arrDefaultFonts.Add(cf);
  for (auto& staged : load.items) {
    // AddItem takes the record over when it returns an empty string. Any other result means
    // refusal, and the record is still owned here and must be deleted.
    CReportItem* item = staged.release();
    if (!AddItem(item, 0).IsEmpty()) delete item;
  }
  load.items.clear();
  // Without a window of its own the canvas holds the records only and creates no item windows.
  if (m_hWnd) {
    CreateItems(-1);
    if (!bXMS && !m_bItemsCreated) AfxMessageBox("No CreateItems", MB_OK);
  }
  if (bXMS) m_bXMSLoaded = 1;
  m_bItemsCreated = 1;
  OrderGroupItems();
  m_bReady = 1;
  RepositionCtrl(1, 1);
  ShowPageInfo(0);
  m_bLayoutBusy = 0;
}

// Call this once the document is loaded into the parser: it reads the text and the root's
// attributes from there, and it leaves the parser at the root, where the walk starts.
void CReportCtrl::InitFileLoad(FileLoad& load, const CString& strArg, BOOL bText, XML_PARSER& xml) const {
  // The canvas's page setup stays where the document says nothing.
  load.rcEME = m_rcEME;
  load.rcMargin = m_rcMargin;
  load.rcPaper = m_rcPaper;
  load.rcGroup = m_rcGroup;
  load.nBorder = m_nBorder;
  load.nPageCount = m_nPageCount;
  load.nDefaultPageCount = m_nDefaultPageCount;
  load.nMaxPageCount = m_nMaxPageCount;
  load.nGroupBorder = m_nGroupBorder;
  load.crPaper = m_crPaper;
  load.crDesk = m_crDesk;
  load.bFromText = bText;
  load.strPath = bText ? CString() : strArg;
  load.strDoc = bText ? strArg : xml.Get_XML();
  xml.Go_to_Root();
  // A document without NAME leaves the report's present name in place when the load is committed.
  load.bHasName = xml.Is_Having_Attribute("NAME", 0);
  if (load.bHasName) load.strName = xml.Get_Attribute_Value();
}

// With bXMS set, only a path ending in ".xml" is read here; XML text and other paths go to
// LoadReportXMS. A document that does not load returns 0 before the open report's items are
// touched.
int CReportCtrl::LoadReport(CString strPathOrXml, int bXMS) {
  const CString versionBefore = m_strVersion;
  m_bCheckRefused = 0;
  m_strVersion.Empty();
  if (bXMS && !HasXmlExtension(strPathOrXml)) {
    const int result = LoadReportXMS(strPathOrXml);
    // A refused template leaves the open report, and the form it is saved in, as they were.
    if (!result && m_bCheckRefused) m_strVersion = versionBefore;
    return result;
  }
  XML_PARSER xml;
  const BOOL text = IsXmlText(strPathOrXml);
  if (!(text ? xml.Load_XML(strPathOrXml) : xml.Load_XML_Document(strPathOrXml))) return 0;
  FileLoad load;
  InitFileLoad(load, strPathOrXml, text, xml);
  SiblingWalk walk(xml);
  ReadPaper(walk, load);
  const CString folder = text ? CString() : ReportFolder(strPathOrXml);
  int fontBase = 0;
  // Header files come before the document's own items, so their fonts take the first ids and
  // fontBase then shifts the ids of the document itself. The result can be ignored, since this
  // form has no check that could refuse. The headers use parsers of their own, so the main walk
  // keeps its place.
  ReadHeaderFiles(folder, fontBase, FALSE, load);
  LoadItems(walk, folder, fontBase, 0, 0, load);
  CommitLoad(load, FALSE);
  return 1;
}

// [SECTION] saving

void CReportCtrl::BuildDocument(XML_PARSER& xml, BOOL bXMS, CString* pCheckInput) {
  // Builds the document for both forms, in the order the loading side steps through it. The caller
  // empties the font list first, because the loop below fills it again through GetDefaultFontID.
  xml.Reset_XML_Document();
  xml.Go_to_Root();
  xml.Add_FirstChildNode("REPORT");
  xml.Set_Attribute("NAME", m_strReportName);
  if (bXMS) xml.Set_Attribute("VERSION", CString("2.0"));
  xml.Add_LastChildNode("EME");
  xml.Set_Text(RectText(m_rcEME));
  xml.Add_NodeAfter("MARGIN");
  xml.Set_Text(RectText(m_rcMargin));
  xml.Add_NodeAfter("PAPER");
  xml.Set_Attribute("BORDER", m_nBorder);
  xml.Set_Attribute("COUNT", m_nPageCount);
  xml.Set_Attribute("DEFAULT_COUNT", m_nDefaultPageCount);
  xml.Set_Attribute("MAX_COUNT", m_nMaxPageCount);
  xml.Set_Attribute("GROUP_BORDER", m_nGroupBorder);
  xml.Set_Attribute("GROUP_RECT", RectText(m_rcGroup));
  xml.Set_Attribute("BGCOLOR", (int)m_crPaper);
  xml.Set_Attribute("BORDERCOLOR", (int)m_crDesk);
  xml.Set_Attribute("HEADERFILES", m_strHeaderFiles);
  xml.Set_Attribute("PAPERSIZE", m_strPaperSize);
  xml.Set_Text(RectText(m_rcPaper));
  xml.Set_Attribute("PRINTANGLE", m_nPrintAngle);
  xml.Add_NodeAfter("ITEMCOUNT");
  xml.Set_Text(Number((int)m_arrItems.GetSize()));

  for (INT_PTR i = 0; i < m_arrItems.GetSize(); ++i) {
    CReportItem& live = *m_arrItems[i];
    // The file gets a changed copy, so the open record keeps its full picture path and its own
    // image text.
    CReportItem copy = live;
    ItemWriteRules rules;
    rules.bSkipZeroGroupLimits = bXMS;
    CItemWindowOps* kind = GetItemWindowKind(live.m_nType);
    CHARFORMAT font;
    const BOOL hasFont = live.m_pWnd && kind && (IsTextItemType(live.m_nType) || live.m_nType == itButton) &&
                         kind->GetDefaultCharFormat(live.m_pWnd, font);
    if (hasFont) {
      rules.bFontId = true;
      // The record follows the rebuilt list, so its id keeps naming its font.
      copy.m_nDefaultFontID = live.m_nDefaultFontID = GetDefaultFontID(font);
    }
    if (IsTextItemType(live.m_nType)) {
      CHARFORMAT whole;
      // The rich text is written only when the format of the text differs from the item's default
      // font; otherwise TEXT and the font id are enough.
      if (hasFont && kind->GetTextCharFormat(live.m_pWnd, whole))
        rules.bTextEx = !IsSameCharformat(font, whole);
      else  // the window cannot tell: the rich text the record holds is kept
        rules.bTextEx = !copy.m_strTextEx.IsEmpty();
    } else if (live.m_nType == itButton) {
      rules.bTextEx = !copy.m_strTextEx.IsEmpty();
    }
    // The picture has to be read while the copy still holds the full path; only afterwards is the
    // path cut down to the file name.
    if ((live.m_nType == itPicture || live.m_nType == itImagePos) && !copy.m_strImagePath.IsEmpty()) {
      copy.m_strImageText = EmbeddedPicture(copy.m_strImagePath);
      copy.m_strImagePath = PictureFileName(copy.m_strImagePath);
    }
    if (live.m_nType == itLabel && pCheckInput) *pCheckInput += copy.m_strText;

    // The writers leave the parser on the item or its last property. Without going back to the
    // root the next item would end up inside this one.
    xml.Go_to_Root();
    CString tag;
    tag.Format("ITEM_%d", (int)i);
    xml.Add_LastChildNode(tag);
    if (bXMS) {
      if (m_nFocusID >= 0 && live.m_nCtrlID == (UINT)m_nFocusID) xml.Set_Attribute("Focus", CString("1"));
      xml.Set_Attribute("NAME", copy.m_strName);
      AttributeWriter writer(xml);
      VisitItemFields(copy, writer, &rules);
    } else {
      // NAME has to be the first child: the writer puts the other properties after it, and
      // ReadItems enters the item through it.
      xml.Add_LastChildNode("NAME");
      xml.Set_Text(copy.m_strName);
      ElementWriter writer(xml);
      VisitItemFields(copy, writer, &rules);
    }
  }

  // The fonts come after the items because the list is complete only when the last item has asked
  // for its id.
  for (INT_PTR n = 0; n < m_arrDefaultFonts.GetSize(); ++n) {
    xml.Go_to_Root();
    CString tag;
    tag.Format("DEFAULTFONT_%d", (int)n);
    xml.Add_LastChildNode(tag);
    CString text;
    CMyRichEditCtrl::CfToStr(m_arrDefaultFonts[n], text);
    xml.Set_Text(text);
  }
}

// Returns 1 when the text was handed over or the file was written. If the text was taken but the
// file failed, the result is still 1 and the reason is in m_strPdfError. With neither target it
// returns 0.
int CReportCtrl::HandBack(XML_PARSER& xml, const CString& strPath, CString* pText) {
  int result = 0;
  if (pText) {
    *pText = xml.Get_XML();
    result = 1;
  }
  if (!strPath.IsEmpty()) {
    if (xml.Save_XML_Document(strPath))
      result = 1;
    else
      m_strPdfError = xml.Get_LastError();  // why the file could not be written
  }
  return result;
}

int CReportCtrl::SaveReport(CString strPath, CString* pText) {
  // A request for the text alone has an empty path and so uses the element form. A path without
  // ".xml" goes to the attribute form if the report was loaded with a version or is being
  // designed.
  if (!strPath.IsEmpty() && !HasXmlExtension(strPath) && (!m_strVersion.IsEmpty() || m_bDesign))
    return SaveReportXMS(strPath, nullptr);
  RefreshItems(-1, 1);
  // Emptied so that fonts no item uses any more drop out and the ids count from 0 again.
  m_arrDefaultFonts.RemoveAll();
  XML_PARSER xml;
  BuildDocument(xml, FALSE, nullptr);
  return HandBack(xml, strPath, pText);
}
