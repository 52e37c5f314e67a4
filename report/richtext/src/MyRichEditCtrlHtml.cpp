// CMyRichEditCtrl: the item's text as HTML fragments, one <font> element per run of characters
// with the same format.
#include <richtext/MyRichEditCtrl.h>
#include <richtext/SavedSelection.h>

#include <cstring>

namespace {

// Report text and face names are data: nothing in them may open markup or end the attribute.
CString EscapeHtml(CString text) {
  text.Replace("&", "&amp;");
  text.Replace("<", "&lt;");
  text.Replace(">", "&gt;");
  text.Replace("\"", "&quot;");
  text.Replace("'", "&#39;");
  return text;
}

// The 60-byte format of the selection.
CHARFORMAT RunFormat(CMyRichEditCtrl& edit) {
  CHARFORMAT2 cf2;
  memset(&cf2, 0, sizeof cf2);
  cf2.cbSize = sizeof cf2;
  edit.GetSelectionCharFormat(cf2);
  CHARFORMAT cf;
  memcpy(&cf, &cf2, sizeof cf);
  cf.cbSize = sizeof cf;
  return cf;
}

}  // namespace

CString CMyRichEditCtrl::GetHTML(int& nPos) {
  if (!m_hWnd || CRichEditCtrl::GetWindowTextLength() == 0) return CString();
  SavedSelection keep(*this);
  CRect client;
  GetClientRect(&client);
  const long n = GetBreakText().GetLength();
  const bool bFirstPage = nPos == 0;
  CString html;
  long runStart = nPos;
  CHARFORMAT runFormat;
  CString runKey;  // the run's format as its 60 numbers (padding bytes as 0)
  bool bInRun = false;

  auto flush = [&](long runEnd) {
    if (!bInRun || runEnd <= runStart) return;
    SetSel(runStart, runEnd);
    CString text = EscapeHtml(GetSelText());
    text.Replace("\n", "<br>");
    text.Replace(" ", "&nbsp;");
    const DWORD fx = runFormat.dwEffects;
    if (fx & CFE_BOLD) text = "<b>" + text + "</b>";
    if (fx & CFE_UNDERLINE) text = "<u>" + text + "</u>";
    if (fx & CFE_ITALIC) text = "<i>" + text + "</i>";
    if (fx & CFE_STRIKEOUT) text = "<s>" + text + "</s>";
    PARAFORMAT2 pf;
    memset(&pf, 0, sizeof pf);
    pf.cbSize = sizeof pf;
    GetParaFormat(pf);
    const char* align = pf.wAlignment == PFA_RIGHT    ? "right"
                        : pf.wAlignment == PFA_CENTER ? "center"
                                                      : "left";
    // A ";" in a face would start another style property.
    CString face = runFormat.szFaceName;
    face.Remove(';');
    face = EscapeHtml(face);
    CString style;
    style.Format("text-align:%s;font-family:%s;font-size:%dpt;color:#%02x%02x%02x;", align, face.GetString(),
                 static_cast<int>(runFormat.yHeight / 20), GetRValue(runFormat.crTextColor),
                 GetGValue(runFormat.crTextColor), GetBValue(runFormat.crTextColor));
    CString fragment;
    fragment.Format("<font style='%s'>%s</font>", style.GetString(), text.GetString());
    html += fragment;
  };

  long i = nPos;
  for (; i < n; ++i) {
    SetSel(i, i + 1);
    // The second byte of a double-byte character belongs to the character before.
    if (GetSelText().IsEmpty()) continue;
    if (bFirstPage && !client.PtInRect(GetCharPos(i))) {
      nPos = static_cast<int>(i);
      break;
    }
    const CHARFORMAT cf = RunFormat(*this);
    CString key;
    CfToStr(cf, key);
    if (bInRun && key == runKey) continue;
    flush(i);
    runStart = i;
    runFormat = cf;
    runKey = key;
    bInRun = true;
  }
  flush(i);
  if (nPos == 0) nPos = static_cast<int>(n);
  return html;
}
