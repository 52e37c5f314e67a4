// CMyRichEditCtrl: the convert dictionary, the date-time form of a text, the position dictionary,
// line numbers, paragraph indents and colour markers.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/SavedSelection.h>

#include <xml/XML_PARSER.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

using folio::XML_PARSER;

namespace {

const UINT kCmdLineNoDot = 141;  // numbering with "."

// SetLineAlign compares this with two bytes of text at a time, so the match relies on the literal
// being a two-byte character.
const char kIdeographicSpace[] = "　";
const char kLineNoSep[] = "、";

// A positive whole number in plain decimal form ("%d" of its value gives it back).
bool IsPlainNumber(const CString& text) {
  if (text.IsEmpty()) return false;
  for (int i = 0; i < text.GetLength(); ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  // Formatting the value back rejects what strtol accepts but a number written by "%d" never looks
  // like: "007" gives back "7", and digits beyond the range of long come back clamped.
  const long value = strtol(text.GetString(), nullptr, 10);
  CString back;
  back.Format("%ld", value);
  return value > 0 && back == text;
}

// The bytes of an old number with its separator at the head of a paragraph; 0 when none.
int OldNumberLength(const CString& head, const char* sep) {
  // For "12.ab" and "." the separator is at 2 and the result is 3. A separator at 0 has no digits
  // before it, and "1a." fails the number test, so both give 0.
  const int at = head.Find(sep);
  if (at <= 0 || !IsPlainNumber(head.Left(at))) return 0;
  return at + static_cast<int>(strlen(sep));
}

}  // namespace

// ---- convert dictionary ----

CString CMyRichEditCtrl::GetConvertTo(CString strText) const {
  // Entries are tried in list order and the first that applies ends the search, so an exact entry
  // placed after a matching pattern is not reached.
  for (INT_PTR i = 0; i < m_arrConvert.GetSize(); ++i) {
    const SConvertItem& item = m_arrConvert[i];
    if (item.strFind == strText) return item.strReplace;
    const int n = item.strFind.GetLength();
    const bool pattern = n >= 2 && item.strFind[0] == '/' &&
                         (item.strFind[n - 1] == '/' || (n >= 3 && item.strFind.Right(2) == "/g"));
    if (pattern) {
      // Both "/ab/" and "/ab/g" are reduced to "ab". The first form cuts out the first occurrence
      // and does not use strReplace; the second replaces every occurrence.
      CString x = item.strFind;
      x.TrimLeft('/');
      const bool slashForm = !x.IsEmpty() && x[x.GetLength() - 1] == '/';
      x = x.Left(x.GetLength() - (slashForm ? 1 : 2));
      if (!x.IsEmpty() && strText.Find(x) >= 0) {
        if (slashForm) {
          const int at = strText.Find(x);
          return strText.Left(at) + strText.Mid(at + x.GetLength());
        }
        strText.Replace(x, item.strReplace);
        return strText;
      }
    }
    // A "*" entry takes any non-empty text, so entries behind it only matter for empty text.
    if (item.strFind == "*" && !strText.IsEmpty()) return item.strReplace;
  }
  return strText;
}

// The reverse lookup compares whole texts only and returns strFind as written, including pattern
// slashes or "*". If several entries share a replacement, the first one wins.
CString CMyRichEditCtrl::GetConvertFrom(CString strText) const {
  for (INT_PTR i = 0; i < m_arrConvert.GetSize(); ++i)
    if (m_arrConvert[i].strReplace == strText) return m_arrConvert[i].strFind;
  return strText;
}

// Text comes back unchanged when no format is set or when it does not parse as a date.
CString CMyRichEditCtrl::FormatDateTime(CString strText) const {
  if (m_strDateTimeFormat.IsEmpty()) return strText;
  COleDateTime dt;
  if (!dt.ParseDateTime(strText.GetString())) return strText;
  return FormatDateTime(dt);
}

// ---- position dictionary ----

void CMyRichEditCtrl::LoadPosDict(CString strText, BOOL bFile) {
  // A failed load returns before anything is cleared, so the previous dictionary, links and window
  // text stay.
  XML_PARSER xml;
  if (bFile) {
    if (!xml.Load_XML_Document(strText)) return;
    RemoveAllLinks();
    SetWindowText(xml.Get_XML());
  } else if (!xml.Load_XML(strText)) {
    return;
  }
  m_arrPosDict.RemoveAll();
  xml.Go_to_Root();
  xml.Go_to_Child("TEXT", 0);
  // The cursor already stands on the first DICT here, so the loop reads an entry before it moves
  // forward. Without any DICT the dictionary stays empty.
  if (!xml.Go_to_Child("DICT", 0)) return;
  do {
    SPosDictItem item;
    item.strName = xml.GetAttributeValue("NAME", CString(), 0);
    item.fXPos = static_cast<float>(atof(xml.GetAttributeValue("XPOS", CString("0"), 0).GetString()));
    item.fYPos = static_cast<float>(atof(xml.GetAttributeValue("YPOS", CString("0"), 0).GetString()));
    m_arrPosDict.Add(item);
  } while (xml.Go_to_Forward("DICT", 0));
}

// ---- line numbers and indents ----

void CMyRichEditCtrl::WalkParagraphs(const std::function<void(long)>& fn) {
  SavedSelection keep(*this);
  // Each step may change the text before the next break, so the break is looked up afterwards.
  for (long pos = 0;;) {
    // With "ab" and "cd" on two lines, numbering the first turns its break from offset 2 into 4,
    // and the next paragraph starts at 5. An empty text still gets one call, at 0.
    fn(pos);
    const int next = GetBreakText().Find('\n', static_cast<int>(pos));
    if (next < 0) break;
    pos = next + 1;
  }
}

// Rewrites the number at the head of each paragraph, counting from 1. A non-empty m_strLineNoChar
// takes precedence over the separator chosen by the command.
void CMyRichEditCtrl::SetLineNo(WORD nCmd) {
  CString sep = nCmd == kCmdLineNoDot ? CString(".") : CString(kLineNoSep);
  if (!m_strLineNoChar.IsEmpty()) sep = m_strLineNoChar;
  int counter = 1;
  WalkParagraphs([&](long pos) {
    // Five bytes are enough for up to four digits and a "."; a longer number is treated as
    // ordinary text.
    const CString head = GetBreakText().Mid(static_cast<int>(pos), 5);
    int old = OldNumberLength(head, kLineNoSep);
    if (old == 0) old = OldNumberLength(head, ".");
    // With old at 0 the selection is empty, so the number is inserted and replaces nothing.
    SetSel(pos, pos + old);
    CString number;
    number.Format("%d%s", counter++, sep);
    ReplaceSel(number, FALSE);
  });
}

void CMyRichEditCtrl::SetLineAlign() {
  // A count of zero or less gives an empty indent, which just strips the leading spaces.
  const CString indent(' ', m_nLineSpaceCount > 0 ? m_nLineSpaceCount : 0);
  WalkParagraphs([&](long pos) {
    const CString text = GetBreakText();
    // The run is counted in bytes: one plain and one ideographic space make 3.
    int run = 0;
    for (;;) {
      const int at = static_cast<int>(pos) + run;
      if (at < text.GetLength() && text[at] == ' ')
        run += 1;
      else if (text.Mid(at, 2) == kIdeographicSpace)
        run += 2;
      else
        break;
    }
    SetSel(pos, pos + run);
    ReplaceSel(indent, FALSE);
  });
}

// ---- colour markers ----

void CMyRichEditCtrl::DecodeTextFont() {
  CString text;
  CWnd::GetWindowText(text);
  if (text.IsEmpty()) return;
  CHARFORMAT2 cf;
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  // Bold and strikeout are in the mask while their effect bits start at zero, so text without a
  // "[B]" marker loses both, and text without a colour marker turns black.
  cf.dwMask = CFM_COLOR | CFM_BOLD | CFM_STRIKEOUT;
  cf.crTextColor = RGB(0, 0, 0);
  static const struct {
    const char* marker;
    bool bold;
    COLORREF color;
  } kMarkers[] = {{"[B]", true, 0},
                  {"[Red]", false, RGB(255, 0, 0)},
                  {"[Blue]", false, RGB(0, 0, 255)},
                  {"[Green]", false, RGB(0, 255, 0)}};
  bool found = false;
  // The format applies to the whole text, so with several colour markers the later table entry
  // wins: "[Green]" beats "[Red]" wherever they stand.
  for (const auto& m : kMarkers) {
    if (text.Find(m.marker) < 0) continue;
    found = true;
    if (m.bold)
      cf.dwEffects |= CFE_BOLD;
    else
      cf.crTextColor = m.color;
    text.Replace(m.marker, "");
  }
  // The text must be replaced before formatting, because setting it afterwards would discard the
  // formatted content.
  if (found) CWnd::SetWindowText(text);
  SavedSelection keep(*this);
  CRichEditCtrl::SetSel(0, -1);
  SetSelectionCharFormat(cf);
}
