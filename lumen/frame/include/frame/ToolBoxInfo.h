// The tool box file in memory: one CVqToolBoxInfo per TB element, one CVqButtonInfo per MBTN/BTN,
// one CVqButtonInfoStatus per Normal/Hover/Down state and the CVqFontInfo of each state.
//
// Reading rules shared by every attribute: a value is present when the attribute exists and its
// text (after the parser's "{Key}" substitution) is not empty; an absent or empty attribute takes
// the default (the model's value, or the object's own value when the model is NULL). Numbers are
// read as atoi reads them, colours with ParseColor, rectangles with ParseRect, and expressions
// with CLemCalcu after the geometry names have been replaced by numbers (truncated toward zero).
// Nothing here fails: a wrong form is read as far as it goes. All FromXml/ToXml work on the
// parser's current element and leave it there.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <base/Geometry.h>
#include <gdi/CFont.h>
#include <xml/XML_PARSER.h>

class CVqButton;

// A font description; LoadFont makes the GDI font (GB2312 character set, Swiss family).
class CVqFontInfo {
 public:
  CVqFontInfo();
  ~CVqFontInfo();
  CVqFontInfo(const CVqFontInfo&) = delete;
  CVqFontInfo& operator=(const CVqFontInfo&) = delete;

  // TRUE when the font was created (an earlier one is deleted first).
  int LoadFont();
  // Same name (exact bytes) and the same four numbers.
  int IsFontSame(const CVqFontInfo& other) const;
  // The description and the shared-font pointer; never the GDI font.
  void Clone(const CVqFontInfo& other);
  // FontName, FontSize, FontWeight, FontItalic, FontUnderline; defaults from model (NULL: this).
  int FromXml(lumen::XML_PARSER& xml, const CVqFontInfo* model);

  CFont* m_pSharedFont = nullptr;  // the owning box's font for this description (not owned)
  CFont m_font;
  CString FontName;
  int FontSize = 9;
  int FontWeight = 400;
  int FontItalic = 0;
  int FontUnderline = 0;
};

// The look of a button in one state.
class CVqButtonInfoStatus {
 public:
  CVqButtonInfoStatus();
  ~CVqButtonInfoStatus();
  CVqButtonInfoStatus(const CVqButtonInfoStatus&) = delete;
  CVqButtonInfoStatus& operator=(const CVqButtonInfoStatus&) = delete;

  // model: defaults (NULL: this state); inherited: where a still empty BGImage, IconImage or
  // FontName comes from (NULL: nowhere); folder: the image folder the file names are joined to.
  int FromXml(lumen::XML_PARSER& xml, const CVqButtonInfoStatus* model, const CVqButtonInfoStatus* inherited,
              const CString& folder);
  // Writes IconImage (the file name as read).
  int ToXml(lumen::XML_PARSER& xml);
  // iconOnly >= 1: the icon only; else the whole state.
  void Clone(const CVqButtonInfoStatus& source, int iconOnly);
  // Loaded from file at natural size each call; NULL when that fails. The caller frees them.
  HICON GetIcon();
  HBITMAP GetIconBmp();
  HBITMAP GetBGImage();

  // The current element's attribute: present (not empty) -> stored, 1; else the default is
  // stored when given, 0.
  static int GetXmlValue(lumen::XML_PARSER& xml, LPCTSTR name, CString& value, const CString* defaultValue);
  static int GetXmlValue(lumen::XML_PARSER& xml, LPCTSTR name, int& value, const int* defaultValue);
  static int GetXmlValue(lumen::XML_PARSER& xml, LPCTSTR name, long& value, const long* defaultValue);
  static int GetXmlValue(lumen::XML_PARSER& xml, LPCTSTR name, unsigned int& value,
                         const unsigned int* defaultValue);

  int m_bDefined = 0;
  COLORREF BGColor;
  CString BGImage;
  CString m_strBGImagePath;
  CString IconImage;
  CString m_strIconImagePath;
  CVqFontInfo m_font;
  COLORREF TextColor = 0;
  COLORREF FocusBorderColor;
};

// One button (or template). Geometry expressions use BL BT BW BH (the button rectangle) and W H
// (the size of what is placed: icon or text).
class CVqButtonInfo {
 public:
  explicit CVqButtonInfo(const CString& imageFolder);
  ~CVqButtonInfo();
  CVqButtonInfo(const CVqButtonInfo&) = delete;
  CVqButtonInfo& operator=(const CVqButtonInfo&) = delete;

  // Every field but the change level, the sequence index, the click kind, Selected and the
  // in-layout flag.
  void Clone(const CVqButtonInfo& other);
  // model: the template of TID (NULL: this button's own values are the defaults).
  int FromXml(lumen::XML_PARSER& xml, const CVqButtonInfo* model);
  // Nothing unless changed (level > 0); the state icons only when the level is above 1.
  int ToXml(lumen::XML_PARSER& xml);
  // Down while pressed or Selected (when defined), else Hover while hovered (when defined),
  // else Normal.
  CVqButtonInfoStatus* GetButtonInfoStatus();
  int CalcuPos(CString expression, const CRect& rect, const CSize& size) const;
  // TRUE when the button runs command id (FunID, FunSubID or the first item of Funs); params
  // (may be NULL) gets that command's parameters.
  int IsFunID(int id, CString* params) const;
  CRect GetIconRect(const CRect& button);
  CRect GetTextRect(const CRect& button, const CSize& text);

  // A small number standing for this button in command texts, and back. Numbers of deleted
  // buttons are never found again, so a text cannot reach a freed or forged object.
  int GetHandle() const { return m_nHandle; }
  static CVqButtonInfo* FromHandle(int handle);

  int m_nChangeLevel = 0;
  int m_nSequence = -1;
  int ID = -1;
  CString Menu;
  CRect m_rcMenu;
  int m_bMenuHit = 0;
  int m_nClickKind = 0;  // 0 left click, 1 right press, 2 right double click
  int SelfDefine = 1;
  CString Funs;
  int FunID = 0;
  CString FunParam;
  int FunSubID = -1;
  CString FunSubParam;
  CVqButton* m_pButton = nullptr;
  DWORD m_dwStyle = 0x5000000B;
  int BGW = 0;
  int BGH = 0;
  int Width = 0;
  int Height = 0;
  int m_bHover = 0;
  int m_bPressed = 0;
  int m_bFocus = 0;
  int Selected = 0;
  int m_bInLayout = 1;
  CVqButtonInfoStatus Normal;
  CVqButtonInfoStatus Hover;
  CVqButtonInfoStatus Down;
  int IconWidth = 0;
  int IconHeight = 0;
  CString IconX;
  CString IconY;
  CRect m_rcIcon;
  CString IconBGColor;
  CString m_strImageFolder;
  CString Title;
  CString ToolTip;
  CString TitleX;
  CString TitleY;
  CRect m_rcTitle;

 private:
  int m_nHandle = 0;
};

// One tool box. Geometry expressions use FX FY FL FT FW FH (the frame rectangle), PX PY PL PT PW
// PH (the parent box, 0 without one), TW TH W H (the size computed so far).
class CVqToolBoxInfo {
 public:
  CVqToolBoxInfo();
  CVqToolBoxInfo(const CVqToolBoxInfo& other);
  CVqToolBoxInfo& operator=(const CVqToolBoxInfo& other);
  ~CVqToolBoxInfo();

  // Every field but the frame rectangle of the last geometry.
  void Clone(const CVqToolBoxInfo& other);
  // model NULL: this box's own values are the defaults; folder: the base folder ResDir is
  // resolved against (empty: ResDir kept as written).
  int FromXml(lumen::XML_PARSER& xml, const CVqToolBoxInfo* model, const CString& folder);
  // Writes Show.
  int ToXml(lumen::XML_PARSER& xml);
  int CalcuPos(CString expression, const CRect& frame, const CSize& size, const CRect* parent) const;
  // Cached for the same frame rectangle.
  CRect GetToolBoxRect(const CRect& frame, const CRect* parent);
  int GetType() const { return Type; }
  HBITMAP GetBGImage();

  int ID = -1;
  int Type = 0;
  int Preview = 0;
  CString PosX;
  CString PosY;
  CString Width;
  CString Height;
  CRect m_rcBox;
  CRect m_rcFrame;
  CString ResDir;
  COLORREF BGColor;
  CString BGImage;
  int BGImageDrawMode = 0;
  CString m_strBGImagePath;
  CRect Margin;
  int Rows = 1;
  int Cols = 0;
  int SelfDefine = 0;
  CString BTNFile;
  int Show = 1;
  CString Name;

 private:
  bool m_bBoxValid = false;  // m_rcBox holds the result for m_rcFrame
};

// "%s\%s" of a folder and a file name, as every path of the tool box file is joined.
CString JoinToolBoxPath(const CString& folder, const CString& name);
// An arithmetic text evaluated and truncated toward zero (an empty text is 0).
int EvaluateToolBoxExpression(const CString& expression);
