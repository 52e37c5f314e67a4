// CMyRichEditCtrl: drawing the item's text for printing, images and PDF pages. The window is the
// layout: every character is drawn on its own where the control places it.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/SavedSelection.h>

#include <base/AppProfile.h>
#include <gdi/CDC.h>
#include <gdi/CFont.h>
#include <gdi/CPen.h>
#include <gdi/GdiApi.h>
#include <pdf/PdfDC.h>
#include <ui/CClientDC.h>
#include <ui/CPrintInfo.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

const BYTE kFirstRemappedCharset = 140;

// [Print] ChangeCharset (default 1), written back.
int ReadChangeCharset() {
  const int value = static_cast<int>(base::GetProfileInt("Print", "ChangeCharset", 1));
  base::WriteProfileInt("Print", "ChangeCharset", value);
  return value;
}

void ApplyCharsetRule(LOGFONT& lf, int nChangeCharset) {
  if (nChangeCharset > 0 && lf.lfCharSet >= kFirstRemappedCharset) lf.lfCharSet = GB2312_CHARSET;
}

// The character's colour; a choice link's own background colour when it has one.
COLORREF PrintColor(const CHARFORMAT2& cf) {
  const bool link = (cf.dwEffects & CFE_LINK) && cf.wKerning != 0;
  if (link && (cf.dwMask & CFM_BACKCOLOR) && !(cf.dwEffects & CFE_AUTOBACKCOLOR)) return cf.crBackColor;
  return cf.crTextColor;
}

// The 60-byte format of a longer one.
CHARFORMAT ShortFormat(const CHARFORMAT2& cf2) {
  CHARFORMAT cf;
  memcpy(&cf, &cf2, sizeof cf);
  cf.cbSize = sizeof cf;
  return cf;
}

// The item's text (GetBreakText) and the control's character position of each of its byte
// positions (ByteToCharPos), worked out once for the loops that visit every byte: asking the
// control each time copies the whole text, which made drawing an item grow with its square.
class BytePositions {
 public:
  // text: GetBreakText(); bMapped: the control counts characters (m_nRichVersion 2), else
  // positions go to it unchanged.
  BytePositions(const CString& text, bool bMapped) : m_nLength(text.GetLength()) {
    if (!bMapped) return;
    m_chars.assign(static_cast<size_t>(m_nLength) + 1, 0);
    long count = 0;
    long next = 0;  // first byte of the next character; a lead byte takes its trail byte along
    for (long k = 1; k <= m_nLength; ++k) {
      if (k - 1 == next) {
        ++count;
        next += static_cast<unsigned char>(text[static_cast<int>(k - 1)]) >= 0x80 ? 2 : 1;
      }
      m_chars[static_cast<size_t>(k)] = count;
    }
  }
  long Length() const { return m_nLength; }
  long ToChar(long nPos) const {
    if (m_chars.empty() || nPos <= 0) return nPos;
    return m_chars[static_cast<size_t>(std::min(nPos, m_nLength))];
  }

 private:
  long m_nLength;
  std::vector<long> m_chars;
};

// Selects the character at byte position nPos; its text (empty on the second byte of a
// double-byte character) and format.
CString SelectChar(CMyRichEditCtrl& edit, const BytePositions& bytes, long nPos, CHARFORMAT2& cf) {
  CHARRANGE cr{static_cast<LONG>(bytes.ToChar(nPos)), static_cast<LONG>(bytes.ToChar(nPos + 1))};
  edit.CRichEditCtrl::SetSel(cr);
  memset(&cf, 0, sizeof cf);
  cf.cbSize = sizeof cf;
  edit.GetSelectionCharFormat(cf);
  return edit.GetSelText();
}

CPoint CharPos(const CMyRichEditCtrl& edit, const BytePositions& bytes, long nPos) {
  return edit.PosFromChar(static_cast<UINT>(bytes.ToChar(nPos)));
}

// GetLineHeight with the byte positions already worked out; charToByte is CharToBytePos.
LONG TallestOfLine(CMyRichEditCtrl& edit, const BytePositions& bytes,
                   const std::function<long(long)>& charToByte, LONG pos, CHARFORMAT& cf, CString& text,
                   CPoint& pt) {
  SavedSelection keep(edit);
  LONG result = -1;
  text.Empty();
  cf.yHeight = 0;
  // The line's end in bytes: the next line's start, or the end of the text.
  const int line = edit.LineFromChar(static_cast<int>(bytes.ToChar(pos)));
  const int nextStart = edit.LineIndex(line + 1);
  const long end = nextStart < 0 ? bytes.Length() : charToByte(nextStart);
  for (long i = pos; i < end;) {
    CHARFORMAT2 cf2;
    const CString ch = SelectChar(edit, bytes, i, cf2);
    if (cf2.yHeight > cf.yHeight) {
      cf = ShortFormat(cf2);
      text = ch;
      pt = CharPos(edit, bytes, i);
      ++result;
    }
    i += ch.GetLength() > 1 ? 2 : 1;
  }
  return result;
}

// Keeps a font selected into a DC for the scope.
class SelectedFont {
 public:
  SelectedFont(CDC* pDC, const LOGFONT& lf) : m_pDC(pDC) {
    m_font.CreateFontIndirect(&lf);
    m_pOld = pDC->SelectObject(&m_font);
  }
  ~SelectedFont() {
    if (m_pOld) m_pDC->SelectObject(m_pOld);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  CDC* m_pDC;
  CFont m_font;
  CFont* m_pOld = nullptr;
};

// A black frame of width 1 without fill.
void DrawFrame(CDC* pDC, const CRect& rc) {
  CPen pen(PS_SOLID, 1, RGB(0, 0, 0));
  CPen* oldPen = pDC->SelectObject(&pen);
  CGdiObject* oldBrush = pDC->SelectStockObject(NULL_BRUSH);
  pDC->Rectangle(&rc);
  if (oldBrush) pDC->SelectObject(oldBrush);
  if (oldPen) pDC->SelectObject(oldPen);
}

}  // namespace

LONG CMyRichEditCtrl::GetLineHeight(LONG pos, CHARFORMAT& cf, CString& text, CPoint& pt) {
  return TallestOfLine(
      *this, BytePositions(GetBreakText(), m_nRichVersion == 2),
      [this](long nChar) { return CharToBytePos(nChar); }, pos, cf, text, pt);
}

void CMyRichEditCtrl::PrintReport(CDC* pDC, CPrintInfo* pInfo, CRect rc, int, int& nPos, BOOL bWholeChar) {
  if (!pDC || !pInfo || !m_hWnd) return;
  const int nChangeCharset = ReadChangeCharset();
  LockWindowUpdate();
  pDC->SetBkMode(TRANSPARENT);
  if (GetStyle() & WS_BORDER) {
    DrawFrame(pDC, rc);
    rc.OffsetRect(1, 1);
  }
  const BytePositions bytes(GetBreakText(), m_nRichVersion == 2);
  const long n = bytes.Length();
  const auto charToByte = [this](long nChar) { return CharToBytePos(nChar); };
  SavedSelection keep(*this);
  CRect client;
  GetClientRect(&client);
  CClientDC windowDC(this);
  const bool bContinued = nPos != 0;
  const bool bWholeTest = bWholeChar || m_bPrintVisibleOnly;
  int lastLine = -1;
  long lineBottom = 0;
  for (long k = nPos; k < n; ++k) {
    const int line = LineFromChar(static_cast<int>(bytes.ToChar(k)));
    if (line != lastLine) {
      lastLine = line;
      lineBottom = 0;
      CHARFORMAT tallest;
      memset(&tallest, 0, sizeof tallest);
      CString tallText;
      CPoint tallPt;
      if (TallestOfLine(*this, bytes, charToByte, k, tallest, tallText, tallPt) > 0) {
        LOGFONT lf;
        memset(&lf, 0, sizeof lf);
        CfToLf(tallest, lf, &windowDC);
        ApplyCharsetRule(lf, nChangeCharset);
        SelectedFont font(pDC, lf);
        lineBottom = tallPt.y + pDC->GetTextExtent(tallText).cy;
      }
    }
    CHARFORMAT2 cf;
    const CString text = SelectChar(*this, bytes, k, cf);
    // The second byte of a double-byte character selects nothing; breaks are not drawn.
    if (text.IsEmpty() || text.Find('\n') >= 0) continue;
    LOGFONT lf;
    memset(&lf, 0, sizeof lf);
    CfToLf(ShortFormat(cf), lf, &windowDC);
    ApplyCharsetRule(lf, nChangeCharset);
    SelectedFont font(pDC, lf);
    pDC->SetTextColor(PrintColor(cf));
    const long h = pDC->GetTextExtent(text).cy;
    const CPoint p = CharPos(*this, bytes, k);
    long y = lineBottom ? lineBottom - h : p.y;
    if (bContinued) {
      y -= client.Height();
    } else if (!client.PtInRect(CPoint(p.x, bWholeTest ? y + h : y))) {
      nPos = static_cast<int>(k);
      break;
    }
    pDC->TextOut(rc.left + p.x, rc.top + static_cast<int>(y), text);
  }
  if (nPos == 0) nPos = static_cast<int>(n);
  keep.Restore();
  ::LockWindowUpdate(nullptr);
}

void CMyRichEditCtrl::PrintDoc(CDC* pDC, CRect rc, float fScaleX, float fScaleY, BOOL bPrinterFont, int& nPos,
                               float fFontScale) {
  if (!pDC || !m_hWnd) return;
  const int nChangeCharset = ReadChangeCharset();
  const BytePositions bytes(GetBreakText(), m_nRichVersion == 2);
  const long n = bytes.Length();
  pDC->SetBkMode(TRANSPARENT);
  // The mark first, so that it does not cover the frame.
  if (m_crRangeMark != static_cast<COLORREF>(-1)) pDC->FillSolidRect(&rc, m_crRangeMark);
  if (GetStyle() & WS_BORDER) DrawFrame(pDC, rc);
  SavedSelection keep(*this);
  CClientDC windowDC(this);
  const bool bContinued = nPos != 0;
  for (long i = nPos; i < n; ++i) {
    CHARFORMAT2 cf;
    const CString text = SelectChar(*this, bytes, i, cf);
    if (text.IsEmpty() || text.Find('\n') >= 0) continue;
    LOGFONT lf;
    memset(&lf, 0, sizeof lf);
    if (bPrinterFont) {
      lf.lfHeight = static_cast<LONG>(cf.yHeight * 0.7);
      lf.lfCharSet = cf.bCharSet;
      lf.lfItalic = (cf.dwEffects & CFE_ITALIC) ? 1 : 0;
      lf.lfStrikeOut = (cf.dwEffects & CFE_STRIKEOUT) ? 1 : 0;
      lf.lfUnderline = (cf.dwEffects & CFE_UNDERLINE) ? 1 : 0;
      lf.lfWeight = (cf.dwEffects & CFE_BOLD) ? FW_BOLD : 0;
      memcpy(lf.lfFaceName, cf.szFaceName, sizeof lf.lfFaceName);
      lf.lfFaceName[sizeof lf.lfFaceName - 1] = '\0';
    } else {
      CfToLf(ShortFormat(cf), lf, &windowDC);
      lf.lfHeight = static_cast<LONG>(lf.lfHeight * fFontScale);
      ApplyCharsetRule(lf, nChangeCharset);
    }
    SelectedFont font(pDC, lf);
    pDC->SetTextColor(PrintColor(cf));
    CPoint p = CharPos(*this, bytes, i);
    CRect client;
    GetClientRect(&client);
    if (bContinued) {
      p.y -= client.Height();
    } else if (!client.PtInRect(p)) {
      nPos = static_cast<int>(i);
      break;
    }
    POINT pts[2] = {{p.x, p.y}, {client.right, client.bottom}};
    pDC->DPtoLP(pts, 2);
    pDC->TextOut(static_cast<int>(pts[0].x * fScaleX) + rc.left,
                 static_cast<int>(pts[0].y * fScaleY) + rc.top, text);
  }
  if (nPos == 0) nPos = static_cast<int>(n);
}

void CMyRichEditCtrl::PrintPDF(CPdfDC* pDC, CRect rc, int& nLine, float fScale, BOOL bWholeLine) {
  if (!pDC || !m_hWnd) return;
  const bool bMarked = m_crRangeMark != static_cast<COLORREF>(-1);
  if (GetStyle() & WS_BORDER)
    pDC->DrawRect(rc, RGB(0, 0, 0), bMarked ? m_crRangeMark : static_cast<COLORREF>(-1), 1);
  else if (bMarked)
    pDC->DrawRect(rc, static_cast<COLORREF>(-1), m_crRangeMark, 1);

  SavedSelection keep(*this);
  CRect client;
  GetClientRect(&client);
  // The client area's place in the window: the screen keeps the text that far inside the frame.
  CRect window;
  GetWindowRect(&window);
  CPoint inset(0, 0);
  ClientToScreen(&inset);
  inset -= window.TopLeft();
  CClientDC windowDC(this);
  // Every character asks for its font and the font's ascent; the answers for one format are the
  // same all through the text, so each is worked out once (keyed by the bytes it comes from).
  std::map<std::string, LOGFONT> logFonts;
  std::map<std::string, int> ascents;
  auto bytesOf = [](const auto& value) {
    return std::string(reinterpret_cast<const char*>(&value), sizeof value);
  };
  auto logFont = [&](const CHARFORMAT2& cf) {
    const CHARFORMAT format = ShortFormat(cf);
    auto it = logFonts.find(bytesOf(format));
    if (it == logFonts.end()) {
      LOGFONT lf;
      memset(&lf, 0, sizeof lf);
      CfToLf(format, lf, &windowDC);
      it = logFonts.emplace(bytesOf(format), lf).first;
    }
    return it->second;
  };
  auto logSize = [&logFont](const CHARFORMAT2& cf) {
    return std::abs(static_cast<int>(logFont(cf).lfHeight));
  };
  // The ascent of a character's font on the window, where the page pictures put its baseline.
  auto ascentOf = [&](const LOGFONT& lf) {
    auto it = ascents.find(bytesOf(lf));
    if (it == ascents.end()) {
      SelectedFont font(&windowDC, lf);
      TEXTMETRIC tm;
      memset(&tm, 0, sizeof tm);
      windowDC.GetTextMetrics(&tm);
      it = ascents.emplace(bytesOf(lf), static_cast<int>(tm.tmAscent)).first;
    }
    return it->second;
  };
  CHARFORMAT2 def;
  memset(&def, 0, sizeof def);
  def.cbSize = sizeof def;
  GetDefaultCharFormat(def);
  int defaultSize = logSize(def);
  if (defaultSize == 0) defaultSize = 10;
  int lastSize = defaultSize;

  const int lineCount = GetLineCount();
  const bool bContinued = nLine != 0;
  int offset = 0;
  int L = nLine;
  for (; L < lineCount; ++L) {
    const int start = LineIndex(L);
    if (start < 0) break;
    const bool bLastLine = L + 1 >= lineCount;
    const CPoint pos = PosFromChar(static_cast<UINT>(start));
    int y = pos.y;
    if (bContinued) {
      if (L == nLine) offset = y;
      y -= offset;
      if (rc.Height() < y * fScale) break;
    } else if (!client.PtInRect(pos)) {
      break;
    }
    CRichEditCtrl::SetSel(start, bLastLine ? -1 : LineIndex(L + 1));
    CString text = CRichEditCtrl::GetSelText();
    CHARFORMAT2 cf;
    memset(&cf, 0, sizeof cf);
    cf.cbSize = sizeof cf;
    GetSelectionCharFormat(cf);
    int size = logSize(cf);
    if (size == 0) size = lastSize;
    if (size == 0) size = defaultSize;
    if ((bWholeLine || m_bPrintVisibleOnly) && rc.Height() < fScale * (size + y)) break;
    while (!text.IsEmpty() && (text.Right(1) == "\r" || text.Right(1) == "\n"))
      text = text.Left(text.GetLength() - 1);

    // Every character goes where the control's layout puts it, as on the page pictures: the
    // layout measured it with the drawing layer's fonts and applied the line's alignment, so the
    // PDF does not lay the line out again with other widths.
    const COLORREF oldFill = pDC->SetFillColor(cf.crTextColor);
    pDC->BeginText();
    CString shownFace;
    int shownSize = 0;
    long controlPos = start;
    for (int b = 0; b < text.GetLength(); ++controlPos) {
      const unsigned char lead = static_cast<unsigned char>(text[b]);
      const int width = lead >= 0x80 && b + 1 < text.GetLength() ? 2 : 1;
      const CString ch = text.Mid(b, width);
      b += width;
      CHARFORMAT2 cfc;
      memset(&cfc, 0, sizeof cfc);
      cfc.cbSize = sizeof cfc;
      CRichEditCtrl::SetSel(controlPos, controlPos + 1);
      GetSelectionCharFormat(cfc);
      const LOGFONT lf = logFont(cfc);
      int charSize = std::abs(static_cast<int>(lf.lfHeight));
      if (charSize == 0) charSize = size;
      const CString face = cfc.szFaceName;
      const int fontSize = static_cast<int>(fScale * charSize);
      if (face != shownFace || fontSize != shownSize) {
        if (!pDC->SelectFont(face, fontSize)) continue;
        shownFace = face;
        shownSize = fontSize;
      }
      lastSize = charSize;
      const CPoint p = PosFromChar(static_cast<UINT>(controlPos));
      const float x = rc.left + fScale * (inset.x + p.x);
      const float baseline = rc.top + fScale * (inset.y + y + ascentOf(lf));
      const bool bBold = (cfc.dwEffects & CFE_BOLD) != 0;
      int oldMode = -1;
      COLORREF oldStroke = static_cast<COLORREF>(-1);
      float oldWidth = -1;
      if (bBold) {
        oldMode = pDC->SetTextRenderingMode(2);
        oldStroke = pDC->SetStrokeColor(cfc.crTextColor);
        oldWidth = pDC->SetLineWidth(0.1f);
      }
      pDC->SetFillColor(PrintColor(cfc));
      pDC->TextOut(x, baseline, ch.GetString());
      if (bBold) {
        pDC->SetStrokeColor(oldStroke);
        pDC->SetTextRenderingMode(oldMode);
        pDC->SetLineWidth(oldWidth);
      }
    }
    pDC->EndText();
    pDC->SetFillColor(oldFill);
  }
  nLine = L;
}
