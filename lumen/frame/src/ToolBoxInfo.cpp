// The tool box file's descriptions: fonts, button states, buttons, boxes.
//
// [SECTION] helpers
// [SECTION] CVqFontInfo
// [SECTION] CVqButtonInfoStatus
// [SECTION] CVqButtonInfo
// [SECTION] CVqToolBoxInfo
#include <frame/ToolBoxInfo.h>

#include <base/Path.h>
#include <gdi/Gdi.h>
#include <lemcalcu/LemCalcu.h>
#include <store/TextHelpers.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <mutex>

using lumen::XML_PARSER;

// [SECTION] helpers

CString JoinToolBoxPath(const CString& folder, const CString& name) {
  CString path;
  path.Format("%s\\%s", folder, name);
  return path;
}

int EvaluateToolBoxExpression(const CString& expression) {
  CLemCalcu calcu;
  double v = calcu.CalcuExpression(expression, nullptr);
  // Infinite or NaN results (a division by zero in a file) give 0, not undefined behaviour.
  if (!std::isfinite(v) || v > 2147483647.0 || v < -2147483648.0) return 0;
  return (int)v;  // truncation toward zero
}

namespace {

CString Number(int v) {
  CString s;
  s.Format("%d", v);
  return s;
}

// A colour attribute: present -> ParseColor, else the default.
void ReadColor(XML_PARSER& xml, LPCTSTR name, COLORREF& value, COLORREF defaultValue) {
  CString text;
  if (CVqButtonInfoStatus::GetXmlValue(xml, name, text, nullptr))
    value = ParseColor(text);
  else
    value = defaultValue;
}

// An expression attribute whose default is a number: the result is the evaluated text.
void ReadSize(XML_PARSER& xml, LPCTSTR name, int& value, int defaultValue) {
  // The default travels as text too, so both cases end in the evaluator: a default of 24 becomes
  // "24" and comes back as 24. An attribute may therefore hold an expression instead of a plain
  // number.
  CString def = Number(defaultValue), text;
  CVqButtonInfoStatus::GetXmlValue(xml, name, text, &def);
  value = EvaluateToolBoxExpression(text);
}

// Each call loads the file anew and, without LR_SHARED, hands the caller a handle it must free, as
// PaintBackground does with DeleteObject. The zero sizes keep the image's own dimensions. An empty
// path gives null without touching the disk.
HANDLE LoadFromFile(const CString& path, UINT type) {
  if (path.IsEmpty()) return nullptr;
  // The file's paths keep their Windows form; the image loader takes this file system's.
  std::string file = base::MapPath(path);
  return ::LoadImage(nullptr, file.c_str(), type, 0, 0, LR_LOADFROMFILE | (type == IMAGE_BITMAP ? LR_CREATEDIBSECTION : 0));
}

// Live buttons by their command-text number.
struct ButtonRegistry {
  // Guards both members below; constructors, destructors and FromHandle hold it while they use
  // them.
  std::mutex mu;
  // The pointers are not owned. An entry lasts from the button's constructor to its destructor.
  std::map<int, CVqButtonInfo*> live;
  // Numbering starts at 1, so 0 is not given to a button.
  int next = 1;
};
ButtonRegistry& Registry() {
  // Created on first use and never deleted, so a button destroyed late in program shutdown can
  // still lock the mutex and remove its entry.
  static ButtonRegistry* r = new ButtonRegistry;
  return *r;
}

}  // namespace

// [SECTION] CVqFontInfo

CVqFontInfo::CVqFontInfo() : FontName("宋体") {}

// Frees only the font made by LoadFont. m_pSharedFont points into another object and is left
// alone.
CVqFontInfo::~CVqFontInfo() { m_font.DeleteObject(); }

int CVqFontInfo::LoadFont() {
  // Dropping the previous font first lets LoadFont be called again after the description has
  // changed.
  m_font.DeleteObject();
  return m_font.CreateFont(FontSize, 0, 0, 0, FontWeight, (BYTE)FontItalic, (BYTE)FontUnderline, 0, 134,
                           OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, FF_SWISS, FontName)
             ? TRUE
             : FALSE;
}

// Compares the description only, not the font handles, so GetSharedFont can match a description
// that has no font of its own yet.
int CVqFontInfo::IsFontSame(const CVqFontInfo& o) const {
  return FontName == o.FontName && FontSize == o.FontSize && FontWeight == o.FontWeight &&
         FontItalic == o.FontItalic && FontUnderline == o.FontUnderline;
}

void CVqFontInfo::Clone(const CVqFontInfo& o) {
  // The shared pointer is copied but m_font is not, as two objects must not delete one handle. A
  // copy that needs its own font has to call LoadFont, as GetSharedFont does.
  if (this == &o) return;
  m_pSharedFont = o.m_pSharedFont;
  FontName = o.FontName;
  FontSize = o.FontSize;
  FontWeight = o.FontWeight;
  FontItalic = o.FontItalic;
  FontUnderline = o.FontUnderline;
}

int CVqFontInfo::FromXml(XML_PARSER& xml, const CVqFontInfo* model) {
  // Without a model, the font's present values serve as the defaults, so attributes missing from
  // the file leave the object as it is.
  if (!model) model = this;
  CString name = model->FontName;
  int size = model->FontSize, weight = model->FontWeight, italic = model->FontItalic,
      underline = model->FontUnderline;
  CVqButtonInfoStatus::GetXmlValue(xml, "FontName", FontName, &name);
  CVqButtonInfoStatus::GetXmlValue(xml, "FontSize", FontSize, &size);
  CVqButtonInfoStatus::GetXmlValue(xml, "FontWeight", FontWeight, &weight);
  CVqButtonInfoStatus::GetXmlValue(xml, "FontItalic", FontItalic, &italic);
  CVqButtonInfoStatus::GetXmlValue(xml, "FontUnderline", FontUnderline, &underline);
  return 1;
}

// [SECTION] CVqButtonInfoStatus

CVqButtonInfoStatus::CVqButtonInfoStatus() : BGColor(RGB(192, 192, 192)), FocusBorderColor(RGB(220, 220, 220)) {}

CVqButtonInfoStatus::~CVqButtonInfoStatus() {}

int CVqButtonInfoStatus::GetXmlValue(XML_PARSER& xml, LPCTSTR name, CString& value, const CString* defaultValue) {
  // An attribute that is present but empty counts as absent. The return value is 1 only when the
  // file supplied the text, and callers use that to decide whether a cached rectangle must be
  // dropped. With a null default, an absent attribute leaves value untouched.
  if (xml.Is_Having_Attribute(name, 0)) {
    CString text = xml.Get_Attribute_Value();
    if (!text.IsEmpty()) {
      value = text;
      return 1;
    }
  }
  if (defaultValue) value = *defaultValue;
  return 0;
}

namespace {
// The number forms: present -> atoi, else the default when given.
template <typename T>
int ReadNumber(XML_PARSER& xml, LPCTSTR name, T& value, const T* defaultValue) {
  CString text;
  if (CVqButtonInfoStatus::GetXmlValue(xml, name, text, nullptr)) {
    // atoi reads the leading digits, so "12px" gives 12, and text without a number gives 0 while
    // still counting as present. In the unsigned form "-1" wraps to the largest value.
    value = (T)atoi(text);
    return 1;
  }
  if (defaultValue) value = *defaultValue;
  return 0;
}
}  // namespace

int CVqButtonInfoStatus::GetXmlValue(XML_PARSER& xml, LPCTSTR name, int& value, const int* defaultValue) {
  return ReadNumber(xml, name, value, defaultValue);
}

int CVqButtonInfoStatus::GetXmlValue(XML_PARSER& xml, LPCTSTR name, long& value, const long* defaultValue) {
  return ReadNumber(xml, name, value, defaultValue);
}

int CVqButtonInfoStatus::GetXmlValue(XML_PARSER& xml, LPCTSTR name, unsigned int& value,
                                     const unsigned int* defaultValue) {
  return ReadNumber(xml, name, value, defaultValue);
}

int CVqButtonInfoStatus::FromXml(XML_PARSER& xml, const CVqButtonInfoStatus* model,
                                 const CVqButtonInfoStatus* inherited, const CString& folder) {
  // A value is looked for in the attribute first, then in the model. For the images, the inherited
  // state comes last, and only if the name is still empty. A null model means the state's own
  // present values.
  if (!model) model = this;
  COLORREF bg = model->BGColor, text = model->TextColor, focus = model->FocusBorderColor;
  CString bgImage = model->BGImage, icon = model->IconImage;
  ReadColor(xml, "BGColor", BGColor, bg);
  GetXmlValue(xml, "BGImage", BGImage, &bgImage);
  // A Hover or Down state with no image in the file or the template takes the one of Normal, which
  // is why CVqButtonInfo::FromXml reads Normal first.
  if (BGImage.IsEmpty() && inherited) BGImage = inherited->BGImage;
  // The path is rebuilt from the final name, after inheritance, so the two agree. An empty name
  // must give an empty path: joined with the folder it would name the folder itself, and
  // LoadFromFile would try to load that.
  m_strBGImagePath = BGImage.IsEmpty() ? CString() : JoinToolBoxPath(folder, BGImage);
  GetXmlValue(xml, "IconImage", IconImage, &icon);
  if (IconImage.IsEmpty() && inherited) IconImage = inherited->IconImage;
  m_strIconImagePath = IconImage.IsEmpty() ? CString() : JoinToolBoxPath(folder, IconImage);
  m_font.FromXml(xml, &model->m_font);
  if (m_font.FontName.IsEmpty() && inherited) m_font.FontName = inherited->m_font.FontName;
  ReadColor(xml, "TextColor", TextColor, text);
  ReadColor(xml, "FocusBorderColor", FocusBorderColor, focus);
  return 1;
}

int CVqButtonInfoStatus::ToXml(XML_PARSER& xml) {
  // Only the icon name is written back, since it is what CopyToOrigin can change in a state.
  // Colours, fonts and background stay as the document has them.
  xml.Set_Attribute("IconImage", IconImage);
  return 1;
}

void CVqButtonInfoStatus::Clone(const CVqButtonInfoStatus& s, int iconOnly) {
  if (this == &s) return;
  // The name and its resolved path travel together, because the loaders read only the path while
  // ToXml writes only the name.
  IconImage = s.IconImage;
  m_strIconImagePath = s.m_strIconImagePath;
  // Icon-only mode stops here, so a button that receives another's icon keeps its own colours,
  // font and background.
  if (iconOnly >= 1) return;
  // Copying this flag is what makes a template's Hover or Down usable in a button that does not
  // describe that state itself.
  m_bDefined = s.m_bDefined;
  BGColor = s.BGColor;
  BGImage = s.BGImage;
  m_strBGImagePath = s.m_strBGImagePath;
  m_font.Clone(s.m_font);
  TextColor = s.TextColor;
  FocusBorderColor = s.FocusBorderColor;
}

HICON CVqButtonInfoStatus::GetIcon() { return (HICON)LoadFromFile(m_strIconImagePath, IMAGE_ICON); }
HBITMAP CVqButtonInfoStatus::GetIconBmp() { return (HBITMAP)LoadFromFile(m_strIconImagePath, IMAGE_BITMAP); }
HBITMAP CVqButtonInfoStatus::GetBGImage() { return (HBITMAP)LoadFromFile(m_strBGImagePath, IMAGE_BITMAP); }

// [SECTION] CVqButtonInfo

CVqButtonInfo::CVqButtonInfo(const CString& imageFolder) : m_strImageFolder(imageFolder) {
  ButtonRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mu);
  // The number and the map entry are made under one lock, so two buttons built on different
  // threads cannot get the same number.
  m_nHandle = r.next++;
  if (r.next <= 0) r.next = 1;
  r.live[m_nHandle] = this;
}

CVqButtonInfo::~CVqButtonInfo() {
  ButtonRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mu);
  // Once the entry is gone, a number still held in some command text finds null in FromHandle
  // instead of a dead pointer.
  r.live.erase(m_nHandle);
}

CVqButtonInfo* CVqButtonInfo::FromHandle(int handle) {
  // Lets command parameters name a button by number, as OnButtonClick does. The lock covers the
  // lookup only; the pointer is good just as long as the button's owner keeps it alive.
  ButtonRegistry& r = Registry();
  std::lock_guard<std::mutex> lock(r.mu);
  auto it = r.live.find(handle);
  return it == r.live.end() ? nullptr : it->second;
}

void CVqButtonInfo::Clone(const CVqButtonInfo& o) {
  // The handle, its registry entry and m_nSequence stay with each object: the handle must be
  // unique, and the sequence ties a button to its own element in the file. m_pButton is copied as
  // a plain pointer, so both then refer to one window.
  if (this == &o) return;
  ID = o.ID;
  Menu = o.Menu;
  m_rcMenu = o.m_rcMenu;
  m_bMenuHit = o.m_bMenuHit;
  SelfDefine = o.SelfDefine;
  Funs = o.Funs;
  FunID = o.FunID;
  FunParam = o.FunParam;
  FunSubID = o.FunSubID;
  FunSubParam = o.FunSubParam;
  m_pButton = o.m_pButton;
  m_dwStyle = o.m_dwStyle;
  BGW = o.BGW;
  BGH = o.BGH;
  Width = o.Width;
  Height = o.Height;
  m_bHover = o.m_bHover;
  m_bPressed = o.m_bPressed;
  m_bFocus = o.m_bFocus;
  Normal.Clone(o.Normal, 0);
  Hover.Clone(o.Hover, 0);
  Down.Clone(o.Down, 0);
  IconWidth = o.IconWidth;
  IconHeight = o.IconHeight;
  IconX = o.IconX;
  IconY = o.IconY;
  m_rcIcon = o.m_rcIcon;
  IconBGColor = o.IconBGColor;
  m_strImageFolder = o.m_strImageFolder;
  Title = o.Title;
  ToolTip = o.ToolTip;
  TitleX = o.TitleX;
  TitleY = o.TitleY;
  m_rcTitle = o.m_rcTitle;
}

int CVqButtonInfo::FromXml(XML_PARSER& xml, const CVqButtonInfo* model) {
  // With no template the button's present values are the defaults, which is how templates
  // themselves are read.
  if (!model) model = this;
  typedef CVqButtonInfoStatus S;
  // These never come from the template: a templated button without Title has none.
  S::GetXmlValue(xml, "ID", ID, nullptr);
  if (S::GetXmlValue(xml, "Menu", Menu, nullptr)) m_rcMenu.SetRectEmpty();
  S::GetXmlValue(xml, "SelfDefine", SelfDefine, nullptr);
  S::GetXmlValue(xml, "FunID", FunID, nullptr);
  S::GetXmlValue(xml, "FunSubID", FunSubID, nullptr);
  S::GetXmlValue(xml, "FunParam", FunParam, nullptr);
  S::GetXmlValue(xml, "FunSubParam", FunSubParam, nullptr);
  S::GetXmlValue(xml, "Funs", Funs, nullptr);

  // Sizes go through the evaluator and are fixed numbers afterwards, unlike IconX or TitleX, whose
  // text is kept and evaluated once the button's rectangle is known.
  ReadSize(xml, "Width", Width, model->Width);
  ReadSize(xml, "Height", Height, model->Height);
  ReadSize(xml, "IconWidth", IconWidth, model->IconWidth);
  ReadSize(xml, "IconHeight", IconHeight, model->IconHeight);

  int bgw = model->BGW, bgh = model->BGH, selected = model->Selected;
  CString iconX = model->IconX, iconY = model->IconY, iconBg = model->IconBGColor;
  S::GetXmlValue(xml, "BGW", BGW, &bgw);
  S::GetXmlValue(xml, "BGH", BGH, &bgh);
  S::GetXmlValue(xml, "Selected", Selected, &selected);
  bool iconGiven = S::GetXmlValue(xml, "IconX", IconX, &iconX) != 0;
  // The read stands to the left of || on purpose. The other way round, a given IconX would
  // short-circuit the test and IconY would never be read.
  iconGiven = S::GetXmlValue(xml, "IconY", IconY, &iconY) != 0 || iconGiven;
  // GetIconRect computes only while this rectangle is empty, so a new position would have no
  // effect without clearing it.
  if (iconGiven) m_rcIcon.SetRectEmpty();
  S::GetXmlValue(xml, "IconBGColor", IconBGColor, &iconBg);

  S::GetXmlValue(xml, "Title", Title, nullptr);
  S::GetXmlValue(xml, "ToolTip", ToolTip, nullptr);

  CString titleX = model->TitleX, titleY = model->TitleY;
  bool titleGiven = S::GetXmlValue(xml, "TitleX", TitleX, &titleX) != 0;
  titleGiven = S::GetXmlValue(xml, "TitleY", TitleY, &titleY) != 0 || titleGiven;
  if (titleGiven) m_rcTitle.SetRectEmpty();

  // Order matters: Normal is complete before Hover and Down, which fall back on its images. The
  // inherited pointer of Normal is null because it has nothing to fall back on.
  struct {
    LPCTSTR name;
    CVqButtonInfoStatus* state;
    const CVqButtonInfoStatus* modelState;
    const CVqButtonInfoStatus* inherited;
  } states[] = {{"Normal", &Normal, &model->Normal, nullptr},
                {"Hover", &Hover, &model->Hover, &Normal},
                {"Down", &Down, &model->Down, &Normal}};
  for (auto& s : states) {
    // Entering a child moves the parser's position, so each successful Go_to_Child needs its
    // Go_to_Parent before the next state is looked up.
    if (xml.Go_to_Child(s.name, 0)) {
      s.state->FromXml(xml, s.modelState, s.inherited, m_strImageFolder);
      s.state->m_bDefined = 1;
      xml.Go_to_Parent(nullptr, 0);
    } else if (s.state != s.modelState) {
      // A state the file omits is taken whole from the template, including whether it is defined.
      // Without a template both pointers are the same state and nothing is copied.
      s.state->Clone(*s.modelState, 0);
    }
  }
  return 1;
}

int CVqButtonInfo::ToXml(XML_PARSER& xml) {
  // The level limits what is saved: 0 writes nothing, 1 the button's attributes, 2 or more also
  // the icons of the states. UpdateTabButtons raises it to at least 2.
  if (m_nChangeLevel <= 0) return 1;
  xml.Set_Attribute("Title", Title);
  xml.Set_Attribute("ToolTip", ToolTip);
  xml.Set_Attribute("FunID", FunID);
  xml.Set_Attribute("FunParam", FunParam);
  xml.Set_Attribute("FunSubID", FunSubID);
  xml.Set_Attribute("FunSubParam", FunSubParam);
  xml.Set_Attribute("Funs", Funs);
  xml.Set_Attribute("Selected", Selected);
  if (m_nChangeLevel > 1) {
    struct {
      LPCTSTR name;
      CVqButtonInfoStatus* state;
    } states[] = {{"Normal", &Normal}, {"Hover", &Hover}, {"Down", &Down}};
    for (auto& s : states) {
      // States absent from the document are passed over, not created. The position has not moved
      // then, so Go_to_Parent is skipped as well.
      if (!xml.Go_to_Child(s.name, 0)) continue;
      s.state->ToXml(xml);
      xml.Go_to_Parent(nullptr, 0);
    }
  }
  return 1;
}

CVqButtonInfoStatus* CVqButtonInfo::GetButtonInfoStatus() {
  // Pressed or selected wins over hover, but a state that was never defined is passed over. A
  // selected button without Down therefore shows Hover under the mouse and Normal otherwise.
  if ((m_bPressed || Selected) && Down.m_bDefined) return &Down;
  if (m_bHover && Hover.m_bDefined) return &Hover;
  return &Normal;
}

int CVqButtonInfo::CalcuPos(CString e, const CRect& rc, const CSize& size) const {
  // The two-letter names must be replaced before W and H, or "BW" would turn into a B followed by
  // a number. For a button at left 0, 40 wide, and an icon 16 wide, "BL+(BW-W)/2" becomes
  // "0+(40-16)/2", which is 12.
  e.Replace("BL", Number(rc.left));
  e.Replace("BT", Number(rc.top));
  e.Replace("BW", Number(rc.Width()));
  e.Replace("BH", Number(rc.Height()));
  e.Replace("W", Number(size.cx));
  e.Replace("H", Number(size.cy));
  return EvaluateToolBoxExpression(e);
}

int CVqButtonInfo::IsFunID(int id, CString* params) const {
  // Looks at FunID, then FunSubID, then the first command of Funs. In that last case params is
  // written even when the id does not match, so callers must test the result before using it.
  if (id == FunID) {
    if (params) *params = FunParam;
    return TRUE;
  }
  if (id == FunSubID) {
    if (params) *params = FunSubParam;
    return TRUE;
  }
  // The first item of the command text.
  CString idText = Funs, rest;
  // The id ends at the first comma and its parameters at the next semicolon: "25,3,1;13,7" gives
  // id 25 with parameters "3,1".
  int comma = Funs.Find(',');
  if (comma >= 0) {
    idText = Funs.Left(comma);
    rest = Funs.Mid(comma + 1);
    int semi = rest.Find(';');
    if (semi > 0) rest = rest.Left(semi);
  }
  if (params) *params = rest;
  return atoi(idText) == id ? TRUE : FALSE;
}

CRect CVqButtonInfo::GetIconRect(const CRect& button) {
  // Computed once and then reused whatever button rectangle is passed, until FromXml empties it.
  if (m_rcIcon.IsRectEmpty()) {
    CSize size(IconWidth, IconHeight);
    m_rcIcon.left = CalcuPos(IconX, button, size);
    m_rcIcon.top = CalcuPos(IconY, button, size);
    m_rcIcon.right = m_rcIcon.left + IconWidth;
    m_rcIcon.bottom = m_rcIcon.top + IconHeight;
  }
  return m_rcIcon;
}

CRect CVqButtonInfo::GetTextRect(const CRect& button, const CSize& text) {
  // Unlike the icon's, this rectangle is computed on each call, because the text size changes with
  // the title, which CopyToOrigin can replace.
  m_rcTitle.left = CalcuPos(TitleX, button, text);
  m_rcTitle.top = CalcuPos(TitleY, button, text);
  m_rcTitle.right = m_rcTitle.left + text.cx;
  m_rcTitle.bottom = m_rcTitle.top + text.cy;
  return m_rcTitle;
}

// [SECTION] CVqToolBoxInfo

CVqToolBoxInfo::CVqToolBoxInfo() : BGColor(RGB(192, 192, 192)) {}

CVqToolBoxInfo::CVqToolBoxInfo(const CVqToolBoxInfo& o) { *this = o; }

CVqToolBoxInfo& CVqToolBoxInfo::operator=(const CVqToolBoxInfo& o) {
  if (this == &o) return *this;
  Clone(o);
  // These two follow Clone because Clone marks the rectangle invalid. An assigned box keeps the
  // cached rectangle together with the frame it belongs to.
  m_rcFrame = o.m_rcFrame;
  m_bBoxValid = o.m_bBoxValid;
  return *this;
}

CVqToolBoxInfo::~CVqToolBoxInfo() {}

void CVqToolBoxInfo::Clone(const CVqToolBoxInfo& o) {
  if (this == &o) return;
  ID = o.ID;
  Type = o.Type;
  Preview = o.Preview;
  PosX = o.PosX;
  PosY = o.PosY;
  Width = o.Width;
  Height = o.Height;
  m_rcBox = o.m_rcBox;
  ResDir = o.ResDir;
  BGColor = o.BGColor;
  BGImage = o.BGImage;
  BGImageDrawMode = o.BGImageDrawMode;
  m_strBGImagePath = o.m_strBGImagePath;
  Margin = o.Margin;
  Rows = o.Rows;
  Cols = o.Cols;
  SelfDefine = o.SelfDefine;
  BTNFile = o.BTNFile;
  Show = o.Show;
  Name = o.Name;
  m_bBoxValid = false;  // the frame it was computed for is not copied
}

int CVqToolBoxInfo::FromXml(XML_PARSER& xml, const CVqToolBoxInfo* model, const CString& folder) {
  if (!model) model = this;
  typedef CVqButtonInfoStatus S;
  // Copies first: the model may be this box.
  CVqToolBoxInfo m(*model);
  S::GetXmlValue(xml, "ID", ID, &m.ID);
  S::GetXmlValue(xml, "Type", Type, &m.Type);
  S::GetXmlValue(xml, "Preview", Preview, &m.Preview);
  S::GetXmlValue(xml, "Show", Show, &m.Show);
  S::GetXmlValue(xml, "Name", Name, &m.Name);
  bool geometry = S::GetXmlValue(xml, "Width", Width, &m.Width) != 0;
  geometry = S::GetXmlValue(xml, "Height", Height, &m.Height) != 0 || geometry;
  geometry = S::GetXmlValue(xml, "PosX", PosX, &m.PosX) != 0 || geometry;
  geometry = S::GetXmlValue(xml, "PosY", PosY, &m.PosY) != 0 || geometry;
  // Any new size or position invalidates the cached rectangle; otherwise GetToolBoxRect would go
  // on returning the old one for an unchanged frame.
  if (geometry) {
    m_rcBox.SetRectEmpty();
    m_bBoxValid = false;
  }
  // Must be settled before BGImage, whose path is built on it. ReadButtons also passes it to each
  // button as image folder. With folder "C:\Box" and ResDir "img" the result is "C:\Box\img".
  S::GetXmlValue(xml, "ResDir", ResDir, &m.ResDir);
  // ResDir is always relative to the file's folder, even when it looks absolute.
  if (!folder.IsEmpty()) ResDir = ResDir.IsEmpty() ? folder : JoinToolBoxPath(folder, ResDir);
  ReadColor(xml, "BGColor", BGColor, m.BGColor);
  S::GetXmlValue(xml, "BGImage", BGImage, &m.BGImage);
  if (!BGImage.IsEmpty()) m_strBGImagePath = JoinToolBoxPath(ResDir, BGImage);
  S::GetXmlValue(xml, "BGImageDrawMode", BGImageDrawMode, &m.BGImageDrawMode);
  CString margin;
  if (S::GetXmlValue(xml, "Margin", margin, nullptr))
    Margin = ParseRect(margin);
  else
    Margin = m.Margin;
  S::GetXmlValue(xml, "Rows", Rows, &m.Rows);
  S::GetXmlValue(xml, "Cols", Cols, &m.Cols);
  S::GetXmlValue(xml, "SelfDefine", SelfDefine, &m.SelfDefine);
  S::GetXmlValue(xml, "BTNFile", BTNFile, &m.BTNFile);
  return 1;
}

int CVqToolBoxInfo::ToXml(XML_PARSER& xml) {
  // Visibility is the one box attribute written back; the others stay as they are in the document.
  xml.Set_Attribute("Show", Show);
  return 1;
}

int CVqToolBoxInfo::CalcuPos(CString e, const CRect& frame, const CSize& size, const CRect* parent) const {
  // Without a parent the P names all stand for 0.
  CRect p = parent ? *parent : CRect();
  // W and H come last because they are also the ends of names such as FW and TH. With a frame at
  // left 0, 1000 wide, and a box 200 wide, "FX+FW-W" becomes "0+1000-200", so the box ends at the
  // frame's right edge.
  struct {
    LPCTSTR name;
    int value;
  } names[] = {{"FX", frame.left},       {"FY", frame.top},         {"FL", frame.left},
               {"FT", frame.top},        {"FW", frame.Width()},     {"FH", frame.Height()},
               {"PX", p.left},           {"PY", p.top},             {"PL", p.left},
               {"PT", p.top},            {"PW", p.Width()},         {"PH", p.Height()},
               {"TW", (int)size.cx},     {"TH", (int)size.cy},      {"W", (int)size.cx},
               {"H", (int)size.cy}};
  for (auto& n : names) e.Replace(n.name, Number(n.value));
  return EvaluateToolBoxExpression(e);
}

CRect CVqToolBoxInfo::GetToolBoxRect(const CRect& frame, const CRect* parent) {
  if (m_bBoxValid && m_rcFrame == frame) return m_rcBox;
  // The order is part of the format: in Width, W is 0; Height may use the finished W; the
  // positions may use both. For an 800 wide frame at left 0, "FW/4" gives w 200, a Height of "W*2"
  // gives 400, and a PosX of "FW-W" gives 600.
  int w = CalcuPos(Width, frame, CSize(0, 0), parent);
  int h = CalcuPos(Height, frame, CSize(w, 0), parent);
  int x = CalcuPos(PosX, frame, CSize(w, h), parent);
  int y = CalcuPos(PosY, frame, CSize(w, h), parent);
  m_rcBox.SetRect(x, y, x + w, y + h);
  m_rcFrame = frame;
  m_bBoxValid = true;
  return m_rcBox;
}

HBITMAP CVqToolBoxInfo::GetBGImage() { return (HBITMAP)LoadFromFile(m_strBGImagePath, IMAGE_BITMAP); }
