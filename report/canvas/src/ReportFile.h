// What the two report file forms share: the staged result of a load, the walk over the children
// of REPORT, the table of item properties and the path rules of report files.
#pragma once

#include <report/ReportCtrl.h>
#include <xml/XML_PARSER.h>

#include "TemplateFiles.h"

#include <memory>
#include <vector>

using folio::XML_PARSER;

// Steps from element to element among the children of the element the cursor stands on: the
// first step goes down to a child of that name, later ones forward to a following sibling, so an
// element out of order is not found. A failed step leaves the cursor where it was.
class CReportCtrl::SiblingWalk {
 public:
  explicit SiblingWalk(XML_PARSER& xml) : m_xml(xml) {}
  bool Step(LPCTSTR name) {
    if (m_bInside) return m_xml.Go_to_Forward(name, 0);
    m_bInside = m_xml.Go_to_Child(name, 0);
    return m_bInside;
  }
  XML_PARSER& Xml() { return m_xml; }

 private:
  XML_PARSER& m_xml;
  bool m_bInside = false;
};

// A load reads everything here first and changes the canvas only once the whole document (with
// its header files and its template check) has been read, so a refused load leaves the open
// report as it was.
struct CReportCtrl::FileLoad {
  BOOL bFromText = FALSE;
  CString strPath;
  CString strDoc;
  BOOL bHasName = FALSE;
  CString strName;
  CString strVersion;
  CRect rcEME, rcMargin, rcPaper, rcGroup;
  int nBorder = 0, nPageCount = 0, nDefaultPageCount = 0, nMaxPageCount = 0, nGroupBorder = 0;
  COLORREF crPaper = 0, crDesk = 0;
  CString strHeaderFiles, strPaperSize;
  int nPrintAngle = 0;
  std::vector<std::unique_ptr<CReportItem>> items;
  std::vector<CHARFORMAT> fonts;
};

// One property of an item under its file name, read or written in either form. The reader's
// primitives tell whether the property was found; the writer's always write, except where the
// call says the property is left out.
class ItemFieldVisitor {
 public:
  explicit ItemFieldVisitor(bool bWrite) : m_bWrite(bWrite) {}
  virtual ~ItemFieldVisitor() = default;
  bool Writing() const { return m_bWrite; }
  // bWrite false: true with the text when the property is there. bWrite true: writes it.
  virtual bool Text(LPCTSTR name, CString& value) = 0;

  // when: written only when true (a reader always looks).
  bool Text(LPCTSTR name, CString& value, bool when);
  bool Int(LPCTSTR name, int& value, bool when = true);
  bool Color(LPCTSTR name, COLORREF& value);
  bool Word(LPCTSTR name, WORD& value);
  bool Type(LPCTSTR name, ItemType& value);
  bool Rect(LPCTSTR name, CRect& value);

 private:
  const bool m_bWrite;
};

// How an item's properties are written: the saver's decisions, made before the visit.
struct ItemWriteRules {
  bool bFontId = false;               // DEFAULTFONTID is written
  bool bTextEx = false;               // TEXTEX is written
  bool bSkipZeroGroupLimits = false;  // GROUPMAXBOTTOM / GROUPMINHEIGHT left out when 0
};

// Visits the properties of item after NAME in the order of the files. Readers pass no rules.
// True when DEFAULTFONTID was found (readers) or written (writers).
bool VisitItemFields(CReportItem& item, ItemFieldVisitor& v, const ItemWriteRules* rules);

// The bounds of the numbers a report file gives: beyond them a number is taken at the bound, so
// that the arithmetic of pages stacked one below another stays within int however large the
// number in the file.
constexpr int kMaxReportPages = 1000;        // page counts and page numbers
constexpr int kMaxReportCoordinate = 16384;  // positions, sizes, gaps, line and tab numbers

// The argument of a load is XML text when it begins with "<" or ends with ">".
bool IsXmlText(const CString& strArg);
// True when the lower-case path ends in ".xml".
bool HasXmlExtension(const CString& strPath);
// The template check text: MD5 of the bytes, in Base64 (24 characters).
CString CheckFormatText(const CString& strInput);
