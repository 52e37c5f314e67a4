// The corner-text makers: loading VqDicomInfoMaker.xml, choosing a maker, the formatters and
// the fill of a shower.
#include <display/VqDicomInfoMaker.h>
#include <display/VqDicomInfoShower.h>

#include <base/Time.h>
#include <lemcalcu/LemCalcu.h>
#include <xml/XML_PARSER.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using lumen::XML_PARSER;

// ============================================================================================
// references and fields
// ============================================================================================

CVqDicomInfoMakerItem* CVqDicomInfoMakerItem::RefItem(int n) const {
  if (!m_pMaker) return nullptr;
  // Zero or more is an absolute index in the maker; a negative number counts back from this item,
  // so -1 in item 5 means item 4.
  int index = n >= 0 ? n : m_nIndex + n;
  return m_pMaker->GetItem(index);
}

CString CVqDicomInfoMakerItem::RefValue(int n) const {
  CVqDicomInfoMakerItem* item = RefItem(n);
  return item ? item->m_strValue : CString("");
}

// Replaces each [Vn] by the value of item n. In item 5, with item 2 holding 512 and item 4 holding
// 0.5, [V2]*[V-1] becomes 512*0.5. Inserted values go straight to out and are not searched for
// references again; a [V without a closing bracket stays as plain text.
CString CVqDicomInfoMakerItem::ReplaceRefs(CString text) const {
  CString out;
  for (;;) {
    int open = text.Find("[V");
    if (open < 0) break;
    int close = text.Find(']', open + 2);
    if (close < 0) break;
    int n = atoi(text.Mid(open + 2, close - open - 2));
    out += text.Left(open) + RefValue(n);
    text = text.Mid(close + 1);
  }
  return out + text;
}

namespace {

// FuncParam as `count` comma-separated fields, the last taking the rest; NULL when it lacks a comma.
const CStringArray* Fields(CVqDicomInfoMakerItem* item, int count) {
  // The split is kept in the item and count is ignored while it lasts, so a formatter must ask for
  // the same count each time. With count 3, "1,2,%s, %s" gives "1", "2" and "%s, %s". The array
  // belongs to the item and dies when m_pParsed is reset.
  if (item->m_pParsed) return item->m_pParsed.get();
  auto fields = std::make_unique<CStringArray>();
  CString rest = item->m_strFuncParam;
  for (int i = 0; i < count - 1; ++i) {
    int comma = rest.Find(',');
    if (comma < 0) return nullptr;
    fields->Add(rest.Left(comma));
    rest = rest.Mid(comma + 1);
  }
  fields->Add(rest);
  item->m_pParsed = std::move(fields);
  return item->m_pParsed.get();
}

// A format from the file may hold at most `most` conversions, each of the kind's letters, with
// flags, a width and a precision of at most two digits (no "*", no length other than "l").
bool SafeFormat(const CString& format, const char* letters, int most) {
  // Formatting reads as many arguments as the format asks for, so a wrong letter or an extra
  // conversion would read values nobody passed. For the floating-point letters and most = 1,
  // "%5.1f mm" is accepted, "%s" and "%f %f" are refused. A format without conversions is accepted
  // too.
  int count = 0;
  const char* p = format.GetString();
  while (*p) {
    if (*p != '%') {
      ++p;
      continue;
    }
    ++p;
    if (*p == '%') {
      ++p;
      continue;
    }
    while (*p && strchr("-+ #0", *p)) ++p;
    for (int i = 0; i < 2 && *p >= '0' && *p <= '9'; ++i) ++p;
    if (*p == '.') {
      ++p;
      for (int i = 0; i < 2 && *p >= '0' && *p <= '9'; ++i) ++p;
    }
    if (*p == 'l' && letters[0] != 's') ++p;
    // The end of the text is tested first, because strchr also finds the terminating zero and
    // would accept a lone % at the end.
    if (!*p || !strchr(letters, *p)) return false;
    ++p;
    if (++count > most) return false;
  }
  return true;
}

bool IsSafePrintfFormat(const CString& format, char kind, int most = 1) {
  return SafeFormat(format, kind == 's' ? "s" : (kind == 'd' ? "diuxX" : "fFeEgG"), most);
}

// A format taken from the file writes at most one value of the kind; anything else is refused.
CString FormatByKind(int kind, const CString& format, const CString& value, bool& ok) {
  // Kinds 2 and 5 both print an integer but read the value differently: "1.5e2" becomes 1 through
  // atoi and 150 through atof. The callers deal with kind 4 beforehand. They store the result
  // without testing ok, so a refused format ends as an empty value.
  CString out;
  ok = true;
  switch (kind) {
    case 1:
      if (!IsSafePrintfFormat(format, 's')) break;
      out.Format(format, value.GetString());
      return out;
    case 2:
      if (!IsSafePrintfFormat(format, 'd')) break;
      out.Format(format, atoi(value));
      return out;
    case 3:
      if (!IsSafePrintfFormat(format, 'f')) break;
      out.Format(format, atof(value));
      return out;
    case 5:
      if (!IsSafePrintfFormat(format, 'd')) break;
      out.Format(format, int(atof(value)));
      return out;
    default:
      break;
  }
  ok = false;
  return "";
}

bool SafeThreeTexts(const CString& format) { return IsSafePrintfFormat(format, 's', 3); }

// Kind 4 of FuncID 1: a DICOM DA or TM value.
CString DateOrTime(CString value, const CString& format) {
  if (value.Find('.') >= 0) {
    value.TrimRight('0');
    value.TrimRight('.');
  }
  CString out;
  int len = value.GetLength();
  int dot = value.Find('.');
  if (len == 8) {
    if (!SafeThreeTexts(format)) return "";
    out.Format(format, value.Mid(0, 4).GetString(), value.Mid(4, 2).GetString(), value.Mid(6, 2).GetString());
    return out;
  }
  if (len == 6 || (len > 6 && (dot < 0 || dot != 0))) {
    if (!SafeThreeTexts(format)) return "";
    out.Format(format, value.Mid(0, 2).GetString(), value.Mid(2, 2).GetString(), value.Mid(4, 5).GetString());
    return out;
  }
  COleDateTime t;
  if (!t.ParseDateTime(value, 0, 0)) return "";
  return t.Format(format);
}

int Fun0(CVqDicomInfoMakerItem* item) {
  unsigned group = 0, element = 0;
  // The parameter is a hexadecimal pair, so "0010,0020" asks for group 16, element 32.
  if (sscanf(item->m_strFuncParam, "%x,%x", &group, &element) != 2) return 0;
  if (!item->m_pShower) return 0;
  item->m_strValue = item->m_pShower->GetDicomValue(int(group), int(element));
  return 1;
}

// FuncParam is kind, reference, format. A return of 0 means the parameter could not be split, and
// FillShower then drops the cached fields; an empty source still returns 1 and leaves the value
// empty.
int Fun1(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 3);
  if (!f) return 0;
  int kind = atoi((*f)[0]);
  CString value = item->RefValue(atoi((*f)[1]));
  if (value.IsEmpty()) return 1;
  if (kind == 4) {
    item->m_strValue = DateOrTime(value, (*f)[2]);
    return 1;
  }
  bool ok = false;
  item->m_strValue = FormatByKind(kind, (*f)[2], value, ok);
  return 1;
}

int Fun2(CVqDicomInfoMakerItem* item) {
  item->m_strValue = item->ReplaceRefs(item->m_strFuncParam);
  return 1;
}

int Fun3(CVqDicomInfoMakerItem* item) {
  CLemCalcu calc;
  item->m_strValue.Format("%f", calc.CalcuExpression(item->ReplaceRefs(item->m_strFuncParam), nullptr));
  return 1;
}

// FuncParam is operation, reference, argument. Both commas must be there even for operations 5 and
// 6, which do not use the argument. An unknown operation leaves the item empty instead of passing
// the source on.
int Fun4(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 3);
  if (!f) return 0;
  int op = atoi((*f)[0]);
  CString value = item->RefValue(atoi((*f)[1]));
  const CString& arg = (*f)[2];
  if (value.IsEmpty()) return 1;
  switch (op) {
    case 1:
      value.TrimLeft(arg);
      break;
    case 2:
      value.TrimRight(arg);
      break;
    case 3:
      value = value.Mid(atoi(arg) < 0 ? 0 : atoi(arg));
      break;
    case 4: {
      int n = atoi(arg);
      value = value.Right(n < 0 ? 0 : n);
      break;
    }
    case 5:
      value.Format("%f", std::fabs(atof(value)));
      break;
    case 6:
      value.MakeUpper();
      break;
    case 7: {
      int dot = arg.Find('.');
      // The argument is start.count, with start counted from zero: "2.3" takes "CDE" out of
      // "ABCDEFG". With nothing before the dot, or no dot, the value stays as it is.
      if (dot >= 1) {
        int start = atoi(arg.Left(dot)), count = atoi(arg.Mid(dot + 1));
        value = value.Mid(start < 0 ? 0 : start, count < 0 ? 0 : count);
      }
      break;
    }
    case 8: {
      int n = atoi(arg);
      value = value.Left(n < 0 ? 0 : n);
      break;
    }
    default:
      return 1;
  }
  item->m_strValue = value;
  return 1;
}

// Splits the source for Fun6 to pick from. The item's own value stays empty, so FillShower does
// not draw it. The first field must be present but is not read.
int Fun5(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 3);
  item->m_arrElements.RemoveAll();
  if (!f) return 0;
  CString value = item->RefValue(atoi((*f)[1]));
  const CString& separator = (*f)[2];
  if (separator.IsEmpty()) return 1;
  for (;;) {
    int at = value.Find(separator);
    if (at < 0) break;
    item->m_arrElements.Add(value.Left(at));
    value = value.Mid(at + separator.GetLength());
  }
  // Empty parts between separators are kept, so later positions still fit, but an empty part at
  // the end is dropped: "1//3/" split at "/" gives "1", "" and "3".
  if (!value.IsEmpty()) item->m_arrElements.Add(value);
  return 1;
}

// Kind 4 of FuncID 6: an element holding a date, a time or a date and time.
CString ElementDateTime(CString element, const CString& format) {
  int dot = element.Find('.');
  if (dot >= 0) element = element.Left(dot);
  CString text;
  // Brings the element to a form with separators for parsing: "20240131" becomes "2024-01-31" and
  // "101530" becomes "10:15:30". Eight characters with a colon, or ten, are taken as they are.
  // Other lengths give an empty text.
  int len = element.GetLength();
  if (len == 8 && element.Find(':') < 0)
    text.Format("%s-%s-%s", element.Mid(0, 4).GetString(), element.Mid(4, 2).GetString(), element.Mid(6, 2).GetString());
  else if (len == 8 || len == 10)
    text = element;
  else if (len == 6)
    text.Format("%s:%s:%s", element.Mid(0, 2).GetString(), element.Mid(2, 2).GetString(), element.Mid(4, 2).GetString());
  else
    return "";
  COleDateTime t;
  if (!t.ParseDateTime(text, 0, 0)) return "";
  return t.Format(format);
}

// FuncParam is kind, reference.position, format, and the reference must name an item that Fun5 has
// split earlier in the list. Positions count from zero or back from MAX: with elements A, B and C
// in the item before, "1,-1.MAX-1,%s" takes index 3 - 1 - 1 = 1, which is B.
int Fun6(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 3);
  if (!f) return 0;
  int dot = (*f)[1].Find('.');
  if (dot < 0) {
    // f points into m_pParsed, so it must not be read after this reset.
    item->m_pParsed.reset();
    return 0;
  }
  int kind = atoi((*f)[0]);
  CVqDicomInfoMakerItem* source = item->RefItem(atoi((*f)[1].Left(dot)));
  CString which = (*f)[1].Mid(dot + 1);
  if (!source || source->m_arrElements.GetSize() == 0 || which.IsEmpty() || kind < 1 || kind > 5) return 1;
  int count = int(source->m_arrElements.GetSize());
  int index;
  if (which == "MAX")
    index = count - 1;
  else if (which.Left(4) == "MAX-")
    index = count - 1 - atoi(which.Mid(4));
  else
    index = atoi(which);
  // A position out of range gives an empty element, which still goes through the format, so kind 2
  // with %d writes 0.
  CString element = index >= 0 && index < count ? source->m_arrElements[index] : CString("");
  if (kind == 4) {
    item->m_strValue = ElementDateTime(element, (*f)[2]);
    return 1;
  }
  bool ok = false;
  item->m_strValue = FormatByKind(kind, (*f)[2], element, ok);
  return 1;
}

// Shortens a coded name; modes other than 0 leave the item empty. "FC_FREQ_AX_GEMS" becomes "FCF",
// and text behind the first RTR is cut off, or behind TRF when there is no RTR.
int Fun7(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 3);
  if (!f) return 0;
  if ((*f)[0] != "0") return 1;
  CString value = item->RefValue(atoi((*f)[1]));
  value.Replace("_GEMS", "");
  if (value.Find("FC_F") >= 0)
    value.Replace("FC_FREQ_AX", "FCF");
  else if (value.Find("FC_S") >= 0)
    value.Replace("FC_SLICE_AX", "FCS");
  int at = value.Find("RTR");
  if (at >= 0) {
    value = value.Left(at + 3);
  } else if ((at = value.Find("TRF")) >= 0) {
    value = value.Left(at + 3);
  }
  item->m_strValue = value;
  return 1;
}

// FuncParam is kind, reference, operand, template; the template is last and may hold commas. Kinds
// 1, 4 and 6 need equality, 3, 5 and 7 inequality, and 6 and 7 take the operand as a reference.
// With item 2 holding MR and item 3 holding 500, "4,2,MR,TR [V3]" gives "TR 500".
int Fun8(CVqDicomInfoMakerItem* item) {
  const CStringArray* f = Fields(item, 4);
  if (!f) return 0;
  int kind = atoi((*f)[0]);
  int n = atoi((*f)[1]);
  if (n < 0) return 1;
  CString value = item->RefValue(n);
  if (value.IsEmpty()) return 1;
  const CString& operand = (*f)[2];
  const CString& templ = (*f)[3];
  bool pass = false;
  switch (kind) {
    case 1:
    case 4:
      pass = value == operand;
      break;
    case 3:
    case 5:
      pass = value != operand;
      break;
    case 6:
      pass = value == item->RefValue(atoi(operand));
      break;
    case 7:
      pass = value != item->RefValue(atoi(operand));
      break;
    default:
      return 1;
  }
  if (!pass) return 1;
  if (kind == 1 || kind == 3) {
    CLemCalcu calc;
    item->m_strValue.Format("%f", calc.CalcuExpression(item->ReplaceRefs(templ), nullptr));
  } else {
    item->m_strValue = item->ReplaceRefs(templ);
  }
  return 1;
}

// The position is the FuncID, so the order here is part of the file format, and the upper bound of
// 8 in GetFormatter must grow with the table.
const CVqDicomInfoMakerItem::FORMATTER kFormatters[9] = {Fun0, Fun1, Fun2, Fun3, Fun4, Fun5, Fun6, Fun7, Fun8};

CString Attr(XML_PARSER& xml, const char* name) { return xml.GetAttributeValue(name, CString(""), 0); }

}  // namespace

// ============================================================================================
// maker
// ============================================================================================

CVqDicomInfoMaker::CVqDicomInfoMaker() = default;
CVqDicomInfoMaker::~CVqDicomInfoMaker() = default;

CVqDicomInfoMakerItem::FORMATTER CVqDicomInfoMaker::GetFormatter(int funcId) {
  return funcId >= 0 && funcId <= 8 ? kFormatters[funcId] : nullptr;
}

// Reads the maker's own items first and appends copies of the parent's, so the parent must be
// complete by then. With 3 own items the first copy gets index 3: relative references among the
// copies still fit, while [V0] in a copy means this maker's own first item.
void CVqDicomInfoMaker::Build(XML_PARSER& xml, CVqDicomInfoMaker* parent) {
  m_strKeys[0] = Attr(xml, "Modality");
  m_strKeys[1] = Attr(xml, "ManModalName");
  m_strKeys[2] = Attr(xml, "HospName");
  int w = 0, h = 0;
  if (sscanf(Attr(xml, "Size"), "%d,%d", &w, &h) == 2) {
    m_nDesignWidth = w;
    m_nDesignHeight = h;
  }
  if (parent) m_fZoomLimit = parent->m_fZoomLimit;
  CString zoom = Attr(xml, "ZoomLimit");
  if (!zoom.IsEmpty()) m_fZoomLimit = float(atof(zoom));
  bool inItems = false;
  for (bool more = xml.Go_to_Child("Item", 0); more; more = xml.Go_to_Forward("Item", 0)) {
    inItems = true;
    auto item = std::make_unique<CVqDicomInfoMakerItem>();
    item->m_pMaker = this;
    CString id = Attr(xml, "FuncID");
    item->m_nFuncID = id.IsEmpty() ? -1 : atoi(id);
    item->m_strFuncParam = Attr(xml, "FuncParam");
    item->m_pFormatter = GetFormatter(item->m_nFuncID);
    item->m_bIsTextOut = atoi(Attr(xml, "IsTextOut"));
    CString font = Attr(xml, "Font");
    item->m_strFontName = font.IsEmpty() ? m_strFontName : font;
    int size = atoi(Attr(xml, "FontSize"));
    item->m_nFontSize = size ? size : m_nFontSize;
    CString colour = Attr(xml, "FontColor");
    unsigned rgb = 0;
    char rest = 0;
    // The extra %c catches text after six digits: "FF8000" yields 1 and the colour (255, 128, 0),
    // while "FF80001" yields 2 and the default colour stays.
    if (colour.GetLength() > 5 && sscanf(colour, "%6x%c", &rgb, &rest) == 1)
      item->m_clrText = RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
    item->m_strPosX = Attr(xml, "PosX");
    item->m_strPosY = Attr(xml, "PosY");
    item->m_strOnClickFun = Attr(xml, "OnClickFun");
    item->m_strOnClickTip = Attr(xml, "OnClickTip");
    // Must equal the position in m_items, since RefItem counts back from it.
    item->m_nIndex = int(m_items.size());
    m_items.push_back(std::move(item));
  }
  // The cursor went down only if an Item was found; going up without that would lose the caller's
  // place among the makers.
  if (inItems) xml.Go_to_Parent(nullptr, 0);
  if (parent) {
    for (const auto& source : parent->m_items) {
      auto copy = std::make_unique<CVqDicomInfoMakerItem>();
      copy->m_pMaker = this;
      copy->m_nFuncID = source->m_nFuncID;
      copy->m_strFuncParam = source->m_strFuncParam;
      copy->m_pFormatter = source->m_pFormatter;
      copy->m_bIsTextOut = source->m_bIsTextOut;
      copy->m_strFontName = source->m_strFontName;
      copy->m_nFontSize = source->m_nFontSize;
      copy->m_clrText = source->m_clrText;
      copy->m_strPosX = source->m_strPosX;
      copy->m_strPosY = source->m_strPosY;
      copy->m_strOnClickFun = source->m_strOnClickFun;
      copy->m_strOnClickTip = source->m_strOnClickTip;
      copy->m_nIndex = int(m_items.size());
      m_items.push_back(std::move(copy));
    }
  }
}

int CVqDicomInfoMaker::FillShower(CVqDicomInfoShower* shower) {
  if (!shower) return 0;
  shower->RemoveAllItem();
  // Every value is cleared first, so that no item reads what another image left behind.
  for (const auto& item : m_items) {
    item->m_strValue.Empty();
    item->m_arrElements.RemoveAll();
  }
  // The list order is the order of evaluation: an item can read the values of items before it,
  // while one further down still reads as empty.
  for (const auto& item : m_items) {
    item->m_pShower = shower;
    if (!item->m_pFormatter || item->m_strFuncParam.IsEmpty()) continue;
    if (!item->m_pFormatter(item.get())) item->m_pParsed.reset();
    // A hidden item has done its work here, as its value stays in the maker for later references.
    if (item->m_strValue.IsEmpty() || !item->m_bIsTextOut) continue;
    CVqDicomInfoShower::stFontInfo wanted;
    wanted.strName = item->m_strFontName;
    wanted.nHeight = item->m_nFontSize;
    CVqDicomInfoShower::stFontInfo* font = shower->GetFontInfo(&wanted);
    if (!font) continue;
    CVqDicomInfoShowItem* show = new CVqDicomInfoShowItem;
    show->m_strValue = item->m_strValue;
    show->m_strFontName = item->m_strFontName;
    show->m_nFontSize = item->m_nFontSize;
    show->m_clrText = item->m_clrText;
    show->m_strPosX = item->m_strPosX;
    show->m_strPosY = item->m_strPosY;
    show->m_strOnClickFun = item->m_strOnClickFun;
    show->m_strOnClickTip = item->m_strOnClickTip;
    show->m_pFont = font;
    // From here the shower owns the item and deletes it in RemoveAllItem; the click list only
    // borrows the same pointer.
    shower->AddShowItem(show);
    if (!item->m_strOnClickFun.IsEmpty()) shower->AddClickItem(show);
  }
  shower->SetDesign(m_nDesignWidth, m_nDesignHeight, m_fZoomLimit);
  return 1;
}

// ============================================================================================
// manager
// ============================================================================================

CVqDicomInfoMakerMgr::~CVqDicomInfoMakerMgr() { RemoveAllMaker(); }

void CVqDicomInfoMakerMgr::RemoveAllMaker() {
  for (CVqDicomInfoMaker* m : m_makers) delete m;
  m_makers.clear();
  delete m_pCommon;
  m_pCommon = nullptr;
}

int CVqDicomInfoMakerMgr::LoadXmlFile(CString path) {
  XML_PARSER xml;
  if (!xml.Load_XML_Document(path)) return 0;
  m_strPath = path;
  return LoadXml(xml);
}

int CVqDicomInfoMakerMgr::LoadXmlText(CString text) {
  XML_PARSER xml;
  if (!xml.Load_XML(text)) return 0;
  return LoadXml(xml);
}

// Old makers are deleted before the root is checked, so a wrong root leaves the manager empty, and
// pointers from GetDicomInfoMaker do not outlive a load. Common comes first, because Build copies
// its items into each maker.
int CVqDicomInfoMakerMgr::LoadXml(XML_PARSER& xml) {
  RemoveAllMaker();
  xml.Go_to_Root();
  if (xml.Get_CurrentName() != "Mgr") return 0;
  if (xml.Go_to_Child("Common", 0)) {
    m_pCommon = new CVqDicomInfoMaker;
    m_pCommon->Build(xml, nullptr);
    xml.Go_to_Parent("Mgr", 0);
  }
  bool any = false;
  for (bool more = xml.Go_to_Child("Maker", 0); more; more = xml.Go_to_Forward("Maker", 0)) {
    CVqDicomInfoMaker* maker = new CVqDicomInfoMaker;
    maker->Build(xml, m_pCommon);
    m_makers.push_back(maker);
    any = true;
  }
  return any ? 1 : 0;
}

// An empty key excludes nothing, and a maker without a value for this key fits any. Other makers
// must match exactly.
int CVqDicomInfoMakerMgr::ExcludeMaker(std::vector<CVqDicomInfoMaker*>& candidates, int keyIndex, CString key) {
  if (key.IsEmpty()) return int(candidates.size());
  std::vector<CVqDicomInfoMaker*> kept;
  for (CVqDicomInfoMaker* m : candidates) {
    CString own = m->GetKey(keyIndex);
    if (own.IsEmpty() || own == key) kept.push_back(m);
  }
  candidates.swap(kept);
  return int(candidates.size());
}

// Narrows the makers key by key and returns as soon as one is left, without testing it against the
// remaining keys. If several are left at the end, the last one loaded wins: with (MR, any) loaded
// before (MR, X), a request for MR and X gets the second.
CVqDicomInfoMaker* CVqDicomInfoMakerMgr::GetDicomInfoMaker(CString modality, CString model, CString hospital,
                                                           CString fourth) {
  if (m_makers.empty()) return nullptr;
  std::vector<CVqDicomInfoMaker*> candidates = m_makers;
  const CString keys[4] = {modality, model, hospital, fourth};
  for (int k = 0; k < 4; ++k) {
    int left = ExcludeMaker(candidates, k, keys[k]);
    if (left == 1) return candidates[0];
    if (left == 0) return nullptr;
  }
  return candidates.back();
}

int CVqDicomInfoMakerMgr::SetZoomLimit(float limit) {
  if (!m_pCommon) return 0;
  m_pCommon->SetZoomLimit(limit);
  for (CVqDicomInfoMaker* m : m_makers) m->SetZoomLimit(limit);
  if (m_strPath.IsEmpty()) return 0;
  XML_PARSER xml;
  if (!xml.Load_XML_Document(m_strPath)) return 0;
  xml.Go_to_Root();
  if (xml.Get_CurrentName() != "Mgr" || !xml.Go_to_Child("Common", 0)) return 0;
  CString text;
  text.Format("%.2f", double(limit));
  xml.Set_Attribute("ZoomLimit", text);
  return xml.Save_XML_Document(m_strPath) ? 1 : 0;
}
