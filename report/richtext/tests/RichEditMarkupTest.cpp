// Link markup: setting, reading back, pasting and copying the text of an item with choice links.
#include "RichItemTestSupport.h"

#include <controls/CComboBox.h>
#include <controls/Clipboard.h>
#include <xml/XML_PARSER.h>

#include <memory>

using namespace richtest;

namespace {

struct ReadLink {
  std::string text;
  int start = -1, end = -1;
  bool hasType = false, hasCol = false;
  int type = 0, col = 0;
  std::vector<std::string> options;
};

// What a reader of the markup finds: the root's T and the links.
struct ReadMarkup {
  bool ok = false;
  std::string text;
  std::vector<ReadLink> links;
};

ReadMarkup Read(const CString& markup) {
  ReadMarkup out;
  folio::XML_PARSER xml;
  if (!xml.Load_XML(markup)) return out;
  xml.Go_to_Root();
  if (xml.Get_CurrentName() != "TEXT" || !xml.Is_Having_Attribute("T", 0)) return out;
  out.ok = true;
  out.text = xml.Get_Attribute_Value().GetString();
  if (!xml.Go_to_Child("I", 0)) return out;
  do {
    ReadLink l;
    l.text = xml.GetAttributeValue("T", CString(), 0).GetString();
    l.start = xml.GetAttributeValue("S", -1, 0);
    l.end = xml.GetAttributeValue("E", -1, 0);
    l.hasType = xml.Is_Having_Attribute("TY", 0);
    l.hasCol = xml.Is_Having_Attribute("COL", 0);
    l.type = xml.GetAttributeValue("TY", 0, 0);
    l.col = xml.GetAttributeValue("COL", 0, 0);
    if (xml.Go_to_Child("C", 0)) {
      do l.options.push_back(xml.Get_TextValue().GetString());
      while (xml.Go_to_Forward("C", 0));
      xml.Go_to_Parent(nullptr, 0);
    }
    out.links.push_back(l);
  } while (xml.Go_to_Forward("I", 0));
  return out;
}

std::vector<std::string> Options(CMyRichEditCtrl* e, int link) {
  std::vector<std::string> out;
  CComboBox* box = e->GetLinkComboBox(link);
  if (!box) return out;
  for (int i = 0; i < box->GetCount(); ++i) {
    CString s;
    box->GetLBText(i, s);
    out.push_back(s.GetString());
  }
  return out;
}

// "中文" at bytes 3-7 after a break, a multiple choice with two options and a table link.
const char kMarkup[] =
    "<TEXT T=\"ab&#13;&#10;中文 x是y\">"
    "<I T=\"中文\" S=\"3\" E=\"7\" TY=\"1\"><C>中文</C><C>英文</C></I>"
    "<I T=\"x\" S=\"8\" E=\"9\"><C>x</C><C></C></I>"
    "<I T=\"是y\" S=\"9\" E=\"12\" TY=\"2\" COL=\"3\"><C>是y</C></I>"
    "</TEXT>";

class RichMarkup : public RichItem {
 protected:
  CString Markup() {
    CString s;
    item->GetWindowText(s, TRUE);
    return s;
  }
  WORD IdAt(long controlPos) {
    const CHARFORMAT2 cf = FormatAt(controlPos);
    return (cf.dwEffects & CFE_LINK) ? cf.wKerning : 0;
  }
};

}  // namespace

TEST_F(RichMarkup, TextWithoutLinksReadsPlainEvenWhenMarkupIsAsked) {
  item->SetWindowText("a\nb");
  EXPECT_EQ(Text(), "a\r\nb");
  EXPECT_STREQ(Markup().GetString(), "a\r\nb");
}

TEST_F(RichMarkup, MarkupSetsTheTextAndMarksEachLinkInOrder) {
  item->SetWindowText(kMarkup);
  EXPECT_EQ(Text(), "ab\r\n中文 x是y");
  ASSERT_EQ(item->GetLinkCount(), 3);
  // Control positions: a b \n 中 文 ' ' x 是 y.
  EXPECT_EQ(IdAt(2), 0);
  EXPECT_EQ(IdAt(3), 1);
  EXPECT_EQ(IdAt(4), 1);
  EXPECT_EQ(IdAt(5), 0);
  EXPECT_EQ(IdAt(6), 2);
  EXPECT_EQ(IdAt(7), 3);
  EXPECT_EQ(IdAt(8), 3);
  EXPECT_EQ(item->m_arrLinks[0].m_nType, 1);
  EXPECT_EQ(item->m_arrLinks[2].m_nCol, 3);
  EXPECT_EQ(item->m_arrLinks[0].m_nStart, 3);
  EXPECT_EQ(item->m_arrLinks[0].m_nEnd, 7);
  EXPECT_EQ(Options(item, 0), (std::vector<std::string>{"中文", "英文"}));
  EXPECT_EQ(Options(item, 1), (std::vector<std::string>{"x", " "}));  // as wide as the link
  EXPECT_EQ(item->m_nMenuLink, 2);  // menu mode: the last link made is current
  EXPECT_FALSE(item->GetLinkComboBox(0)->CWnd::IsWindowVisible());
  EXPECT_EQ(item->GetLinkComboBox(1)->GetDlgCtrlID(), 2002);
  EXPECT_EQ(item->GetLinkComboBox(3), nullptr);
}

TEST_F(RichMarkup, LinksOfMarkupGoOverTheSameTextAlreadyShown) {
  // As a report file's rich text brings it: the text with its formats, the links without options.
  item->SetWindowText(kMarkup);
  std::unique_ptr<CMyRichEditCtrl> copy(MakeItem(ES_MULTILINE, 9202));
  copy->SetText(item->GetText());
  ASSERT_EQ(copy->GetLinkCount(), 0);

  EXPECT_FALSE(copy->SetLinksFromMarkup("plain text"));
  EXPECT_FALSE(copy->SetLinksFromMarkup("<TEXT T=\"other\"/>")) << "another text keeps the item as it is";
  EXPECT_EQ(copy->GetLinkCount(), 0);

  ASSERT_TRUE(copy->SetLinksFromMarkup(kMarkup));
  CString plain;
  copy->GetWindowText(plain, FALSE);
  EXPECT_STREQ(plain.GetString(), "ab\r\n中文 x是y");
  ASSERT_EQ(copy->GetLinkCount(), 3);
  EXPECT_EQ(copy->m_arrLinks[0].m_nStart, 3);
  EXPECT_EQ(copy->m_arrLinks[0].m_nEnd, 7);
  EXPECT_EQ(Options(copy.get(), 0), (std::vector<std::string>{"中文", "英文"}));
  CString markup;
  copy->GetWindowText(markup, TRUE);
  EXPECT_STREQ(markup.GetString(), Markup().GetString()) << "the same links as the item the text came from";
}

TEST_F(RichMarkup, MarkupReadBackIsTheMarkupThatWasSet) {
  item->SetWindowText(kMarkup);
  const CString first = Markup();
  EXPECT_EQ(first.Find("<TEXT T="), 0);
  const ReadMarkup m = Read(first);
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.text, "ab\r\n中文 x是y");
  ASSERT_EQ(m.links.size(), 3u);
  EXPECT_EQ(m.links[0].text, "中文");
  EXPECT_EQ(m.links[0].start, 3);  // the break counts one
  EXPECT_EQ(m.links[0].end, 7);
  EXPECT_EQ(m.links[0].type, 1);
  EXPECT_FALSE(m.links[0].hasCol);
  EXPECT_FALSE(m.links[1].hasType);  // single choice: neither TY nor COL
  EXPECT_FALSE(m.links[1].hasCol);
  EXPECT_EQ(m.links[1].options, (std::vector<std::string>{"x", ""}));  // a blank option reads empty
  EXPECT_EQ(m.links[2].col, 3);
  EXPECT_EQ(m.links[2].options, (std::vector<std::string>{"是y"}));

  // Set again on another item: the same markup comes back.
  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9230);
  other->SetWindowText(first);
  CString second;
  other->GetWindowText(second, TRUE);
  EXPECT_STREQ(second.GetString(), first.GetString());
  delete other;

  // Without the markup flag, or with links off, the plain text.
  CString plain;
  item->GetWindowText(plain);
  EXPECT_STREQ(plain.GetString(), "ab\r\n中文 x是y");
  item->EnableLink(FALSE);
  EXPECT_STREQ(Markup().GetString(), "ab\r\n中文 x是y");
}

TEST_F(RichMarkup, LinksThatCannotBeMarkedAreDroppedAndPlainLookingMarkupStaysText) {
  item->SetWindowText(
      "<TEXT T=\"abcdef\"><I T=\"b\" S=\"1\" E=\"2\"/><I S=\"3\" E=\"3\"/><I S=\"4\" E=\"2\"/>"
      "<I S=\"5\" E=\"99\"/><I S=\"-5\" E=\"2\"/><I S=\"99999999999\" E=\"1\"/><X S=\"0\" E=\"1\"/>"
      "<I T=\"ef\" S=\"4\" E=\"6\"/></TEXT>");
  EXPECT_EQ(Text(), "abcdef");
  ASSERT_EQ(item->GetLinkCount(), 2);
  EXPECT_EQ(item->m_arrLinks[0].m_nID, 1);
  EXPECT_EQ(item->m_arrLinks[1].m_nID, 2);  // ids go on from the links that were made
  EXPECT_EQ(item->m_arrLinks[1].m_nStart, 4);

  item->SetWindowText("<P A=\"1\">x</P>");  // XML without a T: shown as it is
  EXPECT_EQ(Text(), "<P A=\"1\">x</P>");
  EXPECT_EQ(item->GetLinkCount(), 0);
  item->SetWindowText("<TEXT T=\"broken\"");
  EXPECT_EQ(Text(), "<TEXT T=\"broken\"");
  // A root of another name with a TEXT child is read through that child.
  item->SetWindowText("<R><TEXT T=\"inner\"><I T=\"in\" S=\"0\" E=\"2\"/></TEXT></R>");
  EXPECT_EQ(Text(), "inner");
  EXPECT_EQ(item->GetLinkCount(), 1);
}

TEST_F(RichMarkup, PastedMarkupPlacesItsLinksAtTheSelection) {
  item->SetWindowText("0123456789");
  item->CRichEditCtrl::SetSel(5, 7);
  item->SetModify(FALSE);
  item->ReplaceSel("<TEXT T=\"xy\"><I T=\"xy\" S=\"0\" E=\"2\"><C>xy</C><C></C></I></TEXT>", FALSE);
  EXPECT_EQ(Text(), "01234xy789");
  ASSERT_EQ(item->GetLinkCount(), 1);
  EXPECT_EQ(IdAt(5), 1);
  EXPECT_EQ(IdAt(6), 1);
  EXPECT_EQ(IdAt(7), 0);
  EXPECT_EQ(Options(item, 0), (std::vector<std::string>{"xy", "        "}));  // eight spaces
  const ReadMarkup m = Read(Markup());
  ASSERT_EQ(m.links.size(), 1u);
  EXPECT_EQ(m.links[0].start, 5);
  EXPECT_EQ(m.links[0].end, 7);

  // Plain text replaces the selection with CR LF as one break and marks the item modified.
  item->CRichEditCtrl::SetSel(0, 1);
  item->SetModify(FALSE);
  item->ReplaceSel("a\r\nb", TRUE);
  EXPECT_EQ(Text(), "a\r\nb1234xy789");
  EXPECT_TRUE(item->GetModify());
  EXPECT_TRUE(item->CRichEditCtrl::CanUndo());
}

TEST_F(RichMarkup, SettingOneLinkTextMovesTheLinksAfterIt) {
  item->SetWindowText(
      "<TEXT T=\"a b\"><I T=\"a\" S=\"0\" E=\"1\"><C>a</C></I><I T=\"b\" S=\"2\" E=\"3\"/></TEXT>");
  item->SetLinkText(0, "<TEXT T=\"左边\"><I T=\"ignored\" S=\"0\" E=\"1\"/></TEXT>");
  EXPECT_EQ(Text(), "左边 b");
  ASSERT_EQ(item->GetLinkCount(), 2);
  EXPECT_EQ(item->m_arrLinks[0].m_nEnd, 4);
  EXPECT_STREQ(item->m_arrLinks[0].m_strText.GetString(), "左边");
  EXPECT_EQ(item->m_arrLinks[1].m_nStart, 5);  // moved by the three bytes gained
  EXPECT_EQ(item->m_arrLinks[1].m_nEnd, 6);
  EXPECT_EQ(Options(item, 0), (std::vector<std::string>{"a", "左边"}));
  item->SetLinkText(0, "A");  // already listed, ignoring case: not added again
  EXPECT_EQ(Options(item, 0), (std::vector<std::string>{"a", "左边"}));
  EXPECT_EQ(item->m_arrLinks[1].m_nStart, 2);
  const ReadMarkup m = Read(Markup());
  ASSERT_EQ(m.links.size(), 2u);
  EXPECT_EQ(m.links[0].text, "A");
  EXPECT_EQ(m.links[1].start, 2);
  // Outside the list or an empty text: nothing.
  item->SetLinkText(2, "x");
  item->SetLinkText(1, "");
  EXPECT_EQ(Text(), "A b");
}

TEST_F(RichMarkup, MeasurementLinksAreColouredAndReadIntoTheRangeResult) {
  item->SetWindowText(
      "<TEXT T=\"LVOT:24(21.0~23.0)mm AO:(1~2)\"><I T=\"LVOT:24(21.0~23.0)mm\" S=\"0\" E=\"20\"/>"
      "<I T=\"AO:(1~2)\" S=\"21\" E=\"29\"/></TEXT>");
  ASSERT_EQ(item->GetLinkCount(), 2);
  EXPECT_EQ(FormatAt(3).crBackColor, RGB(255, 100, 100));
  EXPECT_EQ(FormatAt(22).crBackColor, RGB(100, 255, 255));
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), 0);
  Markup();
  EXPECT_EQ(item->GetCheckReferenceRangeResult(), 1);
}

TEST_F(RichMarkup, LinkMarksGoneFromTheTextReadPlain) {
  item->SetWindowText("abc");
  CArray<LinkStruck, LinkStruck&> links;
  LinkStruck l;
  l.m_nID = 1;
  l.m_nStart = 0;
  l.m_nEnd = 1;
  links.Add(l);
  item->SetArrLink(links);
  EXPECT_STREQ(Markup().GetString(), "abc");
}

TEST_F(RichMarkup, TheSameTextAgainKeepsTheItemAsItIs) {
  item->SetWindowText(kMarkup);
  const CString markup = Markup();
  ApplyControl(0, 1, Format(CFM_BOLD, CFE_BOLD));
  item->SetWindowText(markup);
  EXPECT_TRUE(FormatAt(0).dwEffects & CFE_BOLD);
  EXPECT_EQ(item->GetLinkCount(), 3);
  item->SetWindowText("plain");
  item->SetWindowText("plain");
  EXPECT_EQ(Text(), "plain");
  EXPECT_EQ(item->GetLinkCount(), 0);
}

TEST_F(RichMarkup, BoxModeCommitsEveryNewBoxIntoItsLink) {
  item->m_nLinkBox = 1;
  item->SetWindowText("<TEXT T=\"one two\"><I T=\"uno\" S=\"0\" E=\"3\"><C>uno</C></I></TEXT>");
  // The box shows the link's text, which is written into the range when the boxes are committed.
  EXPECT_EQ(Text(), "uno two");
  EXPECT_EQ(item->m_nMenuLink, -1);
  ASSERT_NE(item->GetLinkComboBox(0), nullptr);
  EXPECT_FALSE(item->GetLinkComboBox(0)->CWnd::IsWindowVisible());
  EXPECT_EQ(IdAt(2), 1);
  EXPECT_EQ(IdAt(3), 0);
}

TEST_F(RichMarkup, ClipboardCommandsCopyAndPasteChoicesAsMarkup) {
  ui::ResetClipboard();
  item->SetWindowText(kMarkup);
  item->SendMessage(WM_COMMAND, 132, 0);  // Copy ALL
  std::string all;
  ASSERT_TRUE(ui::GetClipboardText(nullptr, all, CF_DSPTEXT));
  EXPECT_EQ(all, std::string(Markup().GetString()));

  item->m_nMenuLink = 0;
  item->SendMessage(WM_COMMAND, 130, 0);  // Copy Choice of the multiple-choice link
  std::string choice;
  ASSERT_TRUE(ui::GetClipboardText(nullptr, choice, CF_DSPTEXT));
  const ReadMarkup m = Read(CString(choice.c_str()));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.text, "中文");
  ASSERT_EQ(m.links.size(), 1u);
  EXPECT_EQ(m.links[0].start, 0);
  EXPECT_EQ(m.links[0].end, 4);
  EXPECT_FALSE(m.links[0].hasType);
  EXPECT_EQ(m.links[0].options, (std::vector<std::string>{"中文", "英文"}));

  CMyRichEditCtrl* other = MakeItem(ES_MULTILINE, 9231);
  other->SetWindowText("[]");
  other->CRichEditCtrl::SetSel(1, 1);
  other->SendMessage(WM_COMMAND, 131, 0);  // Paste Choice
  CString text;
  other->CWnd::GetWindowText(text);
  EXPECT_STREQ(text.GetString(), "[中文]");
  ASSERT_EQ(other->GetLinkCount(), 1);
  EXPECT_EQ(other->m_arrLinks[0].m_nType, 0);  // a single-choice copy
  EXPECT_EQ(other->m_arrLinks[0].m_nStart, 1);
  EXPECT_EQ(other->m_arrLinks[0].m_nEnd, 5);
  delete other;

  // Without a current link Copy Choice leaves the clipboard alone.
  item->m_nMenuLink = -1;
  item->SendMessage(WM_COMMAND, 130, 0);
  ASSERT_TRUE(ui::GetClipboardText(nullptr, choice, CF_DSPTEXT));
  EXPECT_EQ(m.text, "中文");
  ui::ResetClipboard();
}

TEST_F(RichMarkup, DeletingALinkKeepsItsTextAndBackground) {
  item->SetWindowText(
      "<TEXT T=\"AO:(1~2) x\"><I T=\"AO:(1~2)\" S=\"0\" E=\"8\"/><I T=\"x\" S=\"9\" E=\"10\"/></TEXT>");
  item->m_nMenuLink = 0;
  item->DelLink(-1);
  EXPECT_EQ(Text(), "AO:(1~2) x");
  ASSERT_EQ(item->GetLinkCount(), 1);
  EXPECT_EQ(item->m_nMenuLink, -1);
  EXPECT_EQ(IdAt(1), 0);
  EXPECT_EQ(FormatAt(1).crBackColor, RGB(100, 255, 255));
  EXPECT_EQ(IdAt(9), 2);
  item->DelLink(5);  // outside the list: nothing
  EXPECT_EQ(item->GetLinkCount(), 1);
}
