// The tool box file: keys, templates, state inheritance, button files, geometry, write-back.
#include "ToolBoxTestSupport.h"

#include <testing/Files.h>

#include <gtest/gtest.h>

using namespace toolboxtest;
using lumen::XML_PARSER;

namespace {

// One box read from the first TB of `body` (no window), the folder being the temp folder.
struct BoxFromText {
  // Members are built in the order they are declared, not as the initialiser list reads, so folder
  // must stay declared before box, whose initialiser takes the folder's path.
  explicit BoxFromText(const std::string& body) : box(nullptr, RecordCommand, nullptr, folder.path().c_str()) {
    path = folder.Write("VqToolBoxs.xml", ToolBoxFile(body));
    xml.Load_XML_Document(path.c_str());
    xml.Go_to_Root();
    // A body without VAR skips this block, and the parser then gets no key array at all.
    if (xml.Go_to_Child("VAR", 0) && xml.Go_to_Child("I", 0)) {
      do {
        XmlKeyValue kv{xml.GetAttributeValue("Key", CString(), 0), xml.GetAttributeValue("Val", CString(), 0)};
        keys.Add(kv);
      } while (xml.Go_to_Forward("I", 0));
      // The walk over the keys leaves the cursor on the last I, and TB is looked up as a child of
      // the root.
      xml.Go_to_Root();
    }
    // The parser keeps a pointer to this member, so a test can load a second box through t.xml and
    // have the same keys while t lives.
    if (keys.GetSize()) xml.m_pKeyValues = &keys;
    xml.Go_to_Child("TB", 0);
    box.LoadFromXml(xml, lists, 19);
  }
  suitetest::TempFolder folder{"toolbox-file"};
  std::string path;
  XML_PARSER xml;
  CXmlKeyValueArray keys;
  // One list for each FunID from 0 to 18; the size must match the count handed to LoadFromXml.
  CPtrArray lists[19];
  CViewerToolBoxWnd box;
};

}  // namespace

// The three buttons cover the three template cases: a TID that matches, no TID, and a TID that
// matches nothing.
TEST(ToolBoxFile, TemplatesGiveSizesAndLooksButNeverTitlesOrFunctions) {
  BoxFromText t(
      "<TB ID='3' Rows='1'><MBTN ID='5' Height='24' Width='30' Title='T' FunID='9' BGW='4'>"
      "<Normal BGColor='#102030' FontName='黑体' FontSize='12'/><Hover BGColor='(1,2,3)'/></MBTN>"
      "<BTN TID='5' Width='40' FunID='3' FunParam='2'/><BTN Width='40'/><BTN TID='77' Title='无模板'/></TB>");
  ASSERT_EQ(t.box.GetButtonCount(), 3);
  CVqButtonInfo* a = t.box.GetButtonAt(0);
  // The button's own 40 beats the template's 30, while Height, which the button leaves out, comes
  // from the template.
  EXPECT_EQ(a->Width, 40);
  EXPECT_EQ(a->Height, 24);
  EXPECT_EQ(a->BGW, 4);
  EXPECT_EQ(a->Title, "");
  // The button's own FunID. The template's 9 would put the button in another function's list.
  EXPECT_EQ(a->FunID, 3);
  EXPECT_EQ(a->Normal.BGColor, RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(a->Normal.m_font.FontName, "黑体");
  EXPECT_EQ(a->Normal.m_font.FontSize, 12);
  EXPECT_EQ(a->Hover.BGColor, RGB(1, 2, 3));
  EXPECT_EQ(a->Hover.m_bDefined, 1);
  // Neither the template nor the button has a Down element, so the state stays marked as
  // undefined.
  EXPECT_EQ(a->Down.m_bDefined, 0);
  EXPECT_EQ(a->m_nSequence, 0);
  CVqButtonInfo* b = t.box.GetButtonAt(1);
  EXPECT_EQ(b->Width, 40);
  EXPECT_EQ(b->Height, 0);  // no template: built-in 0
  EXPECT_EQ(b->Normal.m_font.FontName, "宋体");
  CVqButtonInfo* c = t.box.GetButtonAt(2);  // a TID that matches nothing: built-in defaults
  EXPECT_EQ(c->Title, "无模板");
  EXPECT_EQ(c->Normal.BGColor, RGB(192, 192, 192));
  // Buttons join the list of their FunID.
  ASSERT_EQ(t.lists[3].GetSize(), 1);
  EXPECT_EQ(t.lists[3][0], a);
  // The second and third buttons name no FunID and so count as function 0.
  EXPECT_EQ(t.lists[0].GetSize(), 2);
}

// The first button has no TID, so its gaps are filled from its own Normal and the template plays
// no part. The second uses the template and gives only a Normal of its own.
TEST(ToolBoxFile, StatesInheritFromNormalAndFromTheTemplate) {
  BoxFromText t("<TB><MBTN ID='1'><Hover IconImage='tpl_hover.bmp'/></MBTN>"
"<BTN><Normal IconImage='n.bmp' BGImage='bg.bmp' FontName='楷体'/><Hover BGColor='#FF0000'/></BTN>"
"<BTN TID='1'><Normal IconImage='n2.bmp'/></BTN></TB>");
  CVqButtonInfo* a = t.box.GetButtonAt(0);
  EXPECT_EQ(a->Hover.IconImage, "n.bmp");  // still empty: this button's Normal
  EXPECT_EQ(a->Hover.BGImage, "bg.bmp");
  EXPECT_EQ(a->Hover.m_font.FontName, "宋体");  // the model's name wins over Normal's
  // The full path is built from the inherited icon name too, not just from a name written in the
  // Hover element itself.
  EXPECT_EQ(a->Hover.m_strIconImagePath, JoinToolBoxPath(t.folder.path().c_str(), "n.bmp"));
  EXPECT_EQ(a->Down.m_bDefined, 0);
  CVqButtonInfo* b = t.box.GetButtonAt(1);
  EXPECT_EQ(b->Hover.IconImage, "tpl_hover.bmp");  // absent Hover: the template's, whole
  EXPECT_EQ(b->Hover.m_bDefined, 1);
}

// A key in braces is replaced by its value before the attribute is read, so '{h}+2' becomes 32+2 =
// 34 and '{c}' becomes the colour #00FF00.
TEST(ToolBoxFile, AttributeFormsAndKeys) {
  BoxFromText t(
      "<VAR><I Key='h' Val='32'/><I Key='c' Val='#00FF00'/></VAR>"
      "<TB ResDir='C:\\img' BGColor='{c}' Margin='(1,2,3,4)' Preview='0'>"
      "<BTN Height='{h}+2' Width='' Title='a\\nb'><Normal BGColor='#FF0000'/><Hover BGColor='(255,0,0)'/>"
      "<Down BGColor='FF00'/></BTN></TB>");
  CVqToolBoxInfo& info = t.box.GetInfo();
  EXPECT_EQ(info.ResDir, JoinToolBoxPath(t.folder.path().c_str(), "C:\\img"));  // always relative
  EXPECT_EQ(info.BGColor, RGB(0, 255, 0));
  EXPECT_EQ(CRect(info.Margin), CRect(1, 2, 3, 4));
  CVqButtonInfo* b = t.box.GetButtonAt(0);
  EXPECT_EQ(b->Height, 34);
  EXPECT_EQ(b->Width, 0);  // empty: as absent
  EXPECT_EQ(b->Normal.BGColor, RGB(255, 0, 0));
  EXPECT_EQ(b->Hover.BGColor, RGB(255, 0, 0));
  // Without the leading # or the brackets the text is not taken as a colour, and the result is
  // black.
  EXPECT_EQ(b->Down.BGColor, RGB(0, 0, 0));
  EXPECT_EQ(b->m_strImageFolder, info.ResDir);
}

// With Preview='1' neither BTN becomes a button, but the MBTN is still read and can be found by
// its ID.
TEST(ToolBoxFile, SpecialBoxesIgnoreTheirButtons) {
  BoxFromText t("<TB Preview='1'><MBTN ID='1' Width='60'/><BTN/><BTN/></TB>");
  EXPECT_EQ(t.box.GetButtonCount(), 0);
  ASSERT_NE(t.box.FindTemplate(1), nullptr);
  EXPECT_EQ(t.box.FindTemplate(1)->Width, 60);
}

TEST(ToolBoxFile, ButtonFileIsReadAndWrittenAndAMissingOneFallsBack) {
  suitetest::TempFolder keep{"toolbox-btnfile"};
  {
    BoxFromText t("<VAR><I Key='w' Val='50'/></VAR><TB BTNFile='Btns.xml'><BTN Title='inline'/></TB>");
    EXPECT_EQ(t.box.GetButtonCount(), 1);  // Btns.xml does not exist yet
    EXPECT_EQ(t.box.GetButtonAt(0)->Title, "inline");
  }
  // The constructor loads t.box before Btns.xml is written, so the button file is tested with a
  // second box made afterwards on the same parser.
  BoxFromText t("<VAR><I Key='w' Val='50'/></VAR><TB BTNFile='Btns.xml' Show='1'><BTN Title='inline'/></TB>");
  // Now with the button file beside the tool box file: its first TB's buttons, keys shared.
  t.folder.Write("Btns.xml", ToolBoxFile("<TB><BTN Title='一' Width='{w}'><Normal IconImage='a.bmp'/></BTN>"
"<BTN Title='二'/></TB>"));
  CViewerToolBoxWnd box(nullptr, RecordCommand, nullptr, t.folder.path().c_str());
  // The first load used the same cursor, so it is put back on the TB before the second box reads
  // from it.
  t.xml.Go_to_Root();
  t.xml.Go_to_Child("TB", 0);
  // No function lists are wanted here: a null array goes with a count of 0.
  box.LoadFromXml(t.xml, nullptr, 0);
  ASSERT_EQ(box.GetButtonCount(), 2);
  EXPECT_EQ(box.GetButtonAt(0)->Title, "一");
  // The key w is defined only in the tool box file, yet it is resolved inside the button file.
  EXPECT_EQ(box.GetButtonAt(0)->Width, 50);
  // Only changed buttons go back, and state icons only from level 2.
  box.GetButtonAt(1)->Selected = 1;  // changed by status feedback only: level 0
  // Level 4 is above the icon threshold of 2, so both Funs and the new Normal icon are expected in
  // the file.
  box.GetButtonAt(0)->m_nChangeLevel = 4;
  box.GetButtonAt(0)->Funs = "21,7";
  box.GetButtonAt(0)->Normal.IconImage = "b.bmp";
  box.GetInfo().Show = 0;
  box.SaveToXml(t.xml);
  std::string btns = suitetest::ReadFile(t.folder / "Btns.xml");
  EXPECT_NE(btns.find("Funs=\"21,7\""), std::string::npos);
  EXPECT_NE(btns.find("IconImage=\"b.bmp\""), std::string::npos);
  EXPECT_EQ(btns.find("Selected=\"1\""), std::string::npos);
  // Show belongs to the box, so it is written to the TB element in the parser, not to Btns.xml.
  // The \"?\" default would give away a missing attribute.
  EXPECT_EQ(t.xml.GetAttributeValue("Show", CString("?"), 0), "0");
}

TEST(ToolBoxFile, IsFunIdLooksAtFunIdSubIdAndTheFirstCommand) {
  CVqButtonInfo b("");
  // Each id has a different parameter, so p shows which of the sources matched.
  b.FunID = 3, b.FunParam = "p3", b.FunSubID = 4, b.FunSubParam = "p4", b.Funs = "25,1-3.5,x;13,2";
  CString p;
  EXPECT_TRUE(b.IsFunID(3, &p));
  EXPECT_EQ(p, "p3");
  EXPECT_TRUE(b.IsFunID(4, &p));
  EXPECT_EQ(p, "p4");
  EXPECT_TRUE(b.IsFunID(25, &p));
  // Only the first comma parts the id from its parameter; later commas belong to the parameter,
  // which ends at the semicolon.
  EXPECT_EQ(p, "1-3.5,x");
  EXPECT_FALSE(b.IsFunID(13, nullptr));
  b.Funs = "25";
  EXPECT_TRUE(b.IsFunID(25, &p));
  EXPECT_EQ(p, "");
}

TEST(ToolBoxFile, BoxAndButtonGeometry) {
  CVqToolBoxInfo box;
  box.Width = "FW-PW";
  box.Height = "30";
  box.PosX = "FX+PW";
  box.PosY = "PY+PH";
  CRect frame(0, 0, 800, 600), parent(0, 0, 100, 30);
  // By the numbers: the width is 800-100 = 700, the left edge 0+100 and the top 0+30, which gives
  // right 800 and bottom 60.
  EXPECT_EQ(box.GetToolBoxRect(frame, &parent), CRect(100, 30, 800, 60));
  // The same frame: the stored result, whatever the parent.
  EXPECT_EQ(box.GetToolBoxRect(frame, nullptr), CRect(100, 30, 800, 60));
  // A new frame size forces a new calculation. A null parent counts as zeros, so the width is
  // 400-0 and the box starts at 0, 0.
  EXPECT_EQ(box.GetToolBoxRect(CRect(0, 0, 400, 300), nullptr), CRect(0, 0, 400, 30));
  EXPECT_EQ(box.CalcuPos("W*2+H", frame, CSize(5, 7), nullptr), 17);
  // The arithmetic is on integers, so 7/2 is cut to 3; an empty text and a division by zero both
  // give 0.
  EXPECT_EQ(box.CalcuPos("7/2", frame, CSize(), nullptr), 3);
  EXPECT_EQ(box.CalcuPos("", frame, CSize(), nullptr), 0);
  EXPECT_EQ(box.CalcuPos("1/0", frame, CSize(), nullptr), 0);

  CVqButtonInfo b("");
  b.IconWidth = 16, b.IconHeight = 10, b.IconX = "(BW-W)/2", b.IconY = "BT+2";
  // (40-16)/2 = 12 and 0+2 = 2; the icon size then gives right 28 and bottom 12.
  EXPECT_EQ(b.GetIconRect(CRect(0, 0, 40, 30)), CRect(12, 2, 28, 12));
  b.TitleX = "(BW-W)/2", b.TitleY = "BH-H";
  // Here W and H stand for the text size and not the icon's: (40-20)/2 = 10 and 30-12 = 18.
  CRect text = b.GetTextRect(CRect(0, 0, 40, 30), CSize(20, 12));
  EXPECT_EQ(text.left, 10);
  EXPECT_EQ(text.top, 18);
}

// A handle can outlive its button. Looking it up then gives null instead of a dangling pointer, so
// code holding a handle must check the result.
TEST(ToolBoxFile, ButtonHandlesFindOnlyLiveButtons) {
  int handle;
  {
    CVqButtonInfo b("");
    handle = b.GetHandle();
    EXPECT_EQ(CVqButtonInfo::FromHandle(handle), &b);
  }
  EXPECT_EQ(CVqButtonInfo::FromHandle(handle), nullptr);
  EXPECT_EQ(CVqButtonInfo::FromHandle(0), nullptr);
}

TEST(ToolBoxFile, CloneKeepsTheStateOfTheCopy) {
  CVqButtonInfo a(""), b("");
  a.Title = "t", a.Selected = 1, a.m_nChangeLevel = 3, a.m_nSequence = 5, a.Down.m_bDefined = 1, a.Width = 9;
  // A sequence different from the source's 5 shows whether b keeps its own place.
  b.m_nSequence = 2;
  b.Clone(a);
  EXPECT_EQ(b.Title, "t");
  EXPECT_EQ(b.Width, 9);
  EXPECT_EQ(b.Down.m_bDefined, 1);
  EXPECT_EQ(b.Selected, 0);
  EXPECT_EQ(b.m_nChangeLevel, 0);
  EXPECT_EQ(b.m_nSequence, 2);
}
