/*
 * Turns report text with marked links into an HTML form. BuildForm reads the text and its links
 * from XML, walks the links backwards, has BuildItem turn each usable one into radio buttons,
 * check boxes or a text field, and escapes the text between them. BuildLines then wraps the joined
 * result line by line. The templates set in the constructor hold bracketed placeholders, and the
 * order of filling them matters, since a replacement also runs over text that was put in before.
 */
#include <editor/HtmlFormMaker.h>

#include <base/CodePage.h>
#include <xml/XML_PARSER.h>

#include <cstdlib>

namespace {

// Character-wise cutting of GBK texts (a link's range counts characters, not bytes).
std::u16string Wide(const CString& s) { return base::Utf8ToWide(base::AnsiToUtf8(s)); }
CString Ansi(const std::u16string& w) { return base::Utf8ToAnsi(base::WideToUtf8(w)); }

CString Fill(CString strTemplate, const char* key, const CString& value) {
  strTemplate.Replace(key, value);
  return strTemplate;
}

CString Id(const char* format, int a, const CString& prefix) {
  CString s;
  s.Format(format, a, (LPCTSTR)prefix);
  return s;
}

CString Id2(const char* format, int a, int b, const CString& prefix) {
  CString s;
  s.Format(format, a, b, (LPCTSTR)prefix);
  return s;
}

CString TextInput(const CString& strTemplate, const CString& strId, int nSize) {
  CString s = Fill(strTemplate, "[TxtID]", strId);
  s = Fill(s, "[SpanID]", strId + "span");
  CString size;
  size.Format("%d", nSize);
  return Fill(s, "[Size]", size);
}

}  // namespace

CString HtmlEscape(const CString& strText) {
  CString s = strText;
  // The ampersand goes first: replaced later, it would also hit the entities made here, and "<"
  // would end as "&amp;lt;".
  s.Replace("&", "&amp;");
  s.Replace("<", "&lt;");
  s.Replace(">", "&gt;");
  s.Replace("\"", "&quot;");
  s.Replace("'", "&#39;");
  return s;
}

CHtmlFormMaker::CHtmlFormMaker() {
  m_strRadio =
      "<input type=\"radio\" id=\"[ID]\" name=\"[rdName]\" [IsCheck] value =\"[Value]\"><label id=\"lbName\" "
      "for=\"[ID]\">[Value]</label>";
  m_strCheck =
      "<input type=\"checkbox\" id=\"[ID]\" name=\"chkName\" [IsCheck] value =\"[Value]\"><label id=\"lbName\" "
      "for=\"[ID]\">[Value]</label>";
  m_strCheckTitle =
      "<input type=\"checkbox\" id=\"[ID]\" name=\"chkName\" [IsCheck] value =\"[Value]\" title=\"[TitleTab]\">"
      "<label id=\"lbName\" for=\"[ID]\">[ValueTab]<br></label>";
  m_strText = "<input type=\"text\" size=\"[Size]\" name=\"txtName\" id=\"[TxtID]\"><span id=\"[SpanID]\"></span>";
  m_strText2 = m_strText;
  m_strLine =
      "<input type=\"checkbox\" name=\"chkPara\" checked value =\"[ID]\" class=\"LineCheckBox\"><span "
      "id=\"[ID]\">[LineValue][NewLine]</span>";
}

CString CHtmlFormMaker::BuildForm(const CString& strMarkup, const CString& strPrefix) {
  folio::XML_PARSER xml;
  // Input that does not parse comes back as given, and m_arrItems keeps the items of the previous
  // call.
  if (!xml.Load_XML(strMarkup)) return strMarkup;
  m_arrItems.clear();
  xml.Go_to_Root();
  xml.Go_to_Child("TEXT", 0);  // the root itself when it is TEXT
  CString strText = xml.GetAttributeValue("T", CString(), 0);
  if (xml.Go_to_Child("I", 0)) {
    do {
      HtmlFormItem item;
      item.strText = xml.GetAttributeValue("T", CString(), 0);
      // The defaults -1 and -2 make a link without S or E fail the range test below, so its words
      // stay plain text.
      item.nStart = xml.GetAttributeValue("S", -1, 0);
      item.nEnd = xml.GetAttributeValue("E", -2, 0);
      item.nType = xml.GetAttributeValue("TY", 0, 0);
      item.nCols = xml.GetAttributeValue("COL", 0, 0);
      if (xml.Go_to_Child("C", 0)) {
        do {
          CString choice = xml.Get_TextValue();
          if (choice.IsEmpty()) {
            // An empty choice becomes as many spaces as the link covers: S=3 and E=8 give five.
            // When it is the only choice of a type 0 or 1 link, BuildItem makes a text field of
            // size 5 from it.
            int n = std::max(0, item.nEnd - item.nStart);
            choice = CString(' ', n);
          }
          item.arrChoices.push_back(choice);
        } while (xml.Go_to_Forward("C", 0));
        xml.Go_to_Parent(nullptr, 0);
      }
      m_arrItems.push_back(item);
    } while (xml.Go_to_Forward("I", 0));
  }
  if (strText.IsEmpty()) return "";

  // From the last link to the first, so the earlier ranges stay where they were; the plain text
  // between the links is escaped, the links become inputs.
  std::u16string wide = Wide(strText);
  int nLimit = (int)wide.size();
  CString strResult;
  int nNumber = 0;
  // nLimit is where the text not yet used ends. With 10 characters and links 2-4 and 6-8, the
  // second link takes 8-10 as its tail and sets nLimit to 6, the first takes 4-6 and sets it to 2,
  // and 0-2 is put in front at the end. A link reaching past nLimit leaves the text or overlaps
  // one already placed, and is skipped.
  for (auto it = m_arrItems.rbegin(); it != m_arrItems.rend(); ++it) {
    HtmlFormItem& item = *it;
    if (item.nStart < 0 || item.nEnd < item.nStart || item.nEnd > nLimit) continue;  // no place in the text
    item.strPrefix = strPrefix;
    const CString& strTemplate = item.nType == 1 ? m_strCheck : item.nType == 2 ? m_strCheckTitle : m_strRadio;
    CString strMarkupItem = BuildItem(item, nNumber++, strTemplate);
    if (item.nType == 2) {
      CString title;
      if (item.nCols > 0) title.Format("%d", item.nCols);
      strMarkupItem.Replace("[TitleTab]", title);
    }
    CString strAfter = HtmlEscape(Ansi(wide.substr(item.nEnd, nLimit - item.nEnd)));
    strResult = strMarkupItem + strAfter + strResult;
    nLimit = item.nStart;
  }
  strResult = HtmlEscape(Ansi(wide.substr(0, nLimit))) + strResult;
  return BuildLines(strResult);
}

CString CHtmlFormMaker::BuildItem(const HtmlFormItem& item, int i, const CString& strTemplate) {
  // The choices of one link share this name, so the browser lets only one radio button be chosen;
  // the check box templates have no such placeholder.
  CString strRdName = Id("rdName_%d%s", i, item.strPrefix);
  if ((item.nType == 0 || item.nType == 1) && item.arrChoices.size() == 1) {
    CString trimmed = item.arrChoices[0];
    trimmed.Trim();
    if (trimmed.IsEmpty())
      return TextInput(m_strText, Id("txt%d%s", i, item.strPrefix), (int)Wide(item.arrChoices[0]).size());
  }
  CString strOut;
  for (size_t j = 0; j < item.arrChoices.size(); ++j) {
    const CString& choice = item.arrChoices[j];
    CString s = Fill(strTemplate, "[ID]", Id2("check%d_%d%s", i, (int)j, item.strPrefix));
    s = Fill(s, "[rdName]", strRdName);
    s = Fill(s, "[IsCheck]", choice == item.strText ? CString("checked") : CString());
    if (item.nType == 2) {
      CString strValueTab = HtmlEscape(choice);
      // A choice of type 2 may hold a text field: "[IN12]" gives size 12, "[IN]" gives size 5, and
      // "[IN0]" stays as text.
      int nOpen = choice.Find("[IN");
      int nClose = nOpen >= 0 ? choice.Find(']', nOpen) : -1;
      if (nClose > nOpen) {
        CString strMarker = choice.Mid(nOpen, nClose - nOpen + 1);
        CString strSize = strMarker;
        strSize.TrimLeft("[IN");
        strSize.TrimLeft("]");
        int nSize = strSize.IsEmpty() ? 5 : atoi(strSize);
        if (nSize != 0) {
          strValueTab = HtmlEscape(choice.Left(nOpen)) +
                        TextInput(m_strText2, Id2("txt%d_%d%s", i, (int)j, item.strPrefix), nSize) +
                        HtmlEscape(choice.Mid(nClose + 1));
        }
      }
      s = Fill(s, "[ValueTab]", strValueTab);
    }
    s = Fill(s, "[Value]", HtmlEscape(choice));
    strOut += s;
  }
  return strOut;
}

CString CHtmlFormMaker::BuildLines(const CString& strText) {
  std::vector<CString> lines;
  CString strRest = strText;
  for (;;) {
    int nLf = strRest.Find('\n');
    if (nLf <= 0) {
      lines.push_back(strRest);
      break;
    }
    lines.push_back(strRest.Left(nLf));
    strRest = strRest.Mid(nLf + 1);
  }
  CString strOut;
  for (size_t k = 0; k < lines.size(); ++k) {
    CString s = Fill(m_strLine, "[ID]", Id("p%d", (int)k, ""));
    s = Fill(s, "[NewLine]", k + 1 < lines.size() ? CString("<br>") : CString());
    // The line's text goes in last, so an "[ID]" or "[NewLine]" that stands in the report is not
    // taken for a placeholder.
    s = Fill(s, "[LineValue]", lines[k]);
    strOut += s;
  }
  return strOut;
}
