/*
 * These tests feed RTF and plain text to DocumentStream and check the text, formats and return
 * values that come out. Many are round trips: a TextDocument is filled by SetText or Load, saved,
 * loaded into a fresh document and compared with the first. Others load a hand-written stream and
 * check the result position by position. Positions count a two-byte character as one and a
 * paragraph break as one, so they differ from byte offsets in the GBK strings. GetText() gives a
 * break as CR LF, GetText(false) as a single CR.
 */
#include "TestFormats.h"

#include <richedit/DocumentStream.h>

#include <gtest/gtest.h>

#include <string>

using richedit::DocumentStream;
using richedit::TextDocument;

namespace {

// Text is compared first, and the ASSERT leaves this helper on a mismatch, because the position
// loop makes sense only for equal texts. It doesn't stop the calling test, which goes on with its
// next line.
void ExpectSameContent(const TextDocument& a, const TextDocument& b) {
  ASSERT_EQ(a.GetText(), b.GetText());
  for (LONG i = 0; i < a.GetTextLength(); ++i) {
    const CHARFORMAT2& fa = a.CharFormatAt(i);
    const CHARFORMAT2& fb = b.CharFormatAt(i);
    // The whole structure is compared by bytes, so fields no test names count too, as do the bytes
    // of szFaceName after its terminator. A reader that leaves rubbish there fails here although
    // the name looks right.
    EXPECT_EQ(memcmp(&fa, &fb, sizeof fa), 0) << "format of character " << i;
    EXPECT_EQ(a.ParaFormatAt(i).wAlignment, b.ParaFormatAt(i).wAlignment) << "alignment at " << i;
    EXPECT_EQ(a.ParaFormatAt(i).bLineSpacingRule, b.ParaFormatAt(i).bLineSpacingRule) << i;
    EXPECT_EQ(a.ParaFormatAt(i).dyLineSpacing, b.ParaFormatAt(i).dyLineSpacing) << i;
  }
  // The loop stops before the text length, yet the last paragraph has a format of its own at that
  // position, even when it is empty. Its alignment is compared here.
  EXPECT_EQ(a.ParaFormatAt(a.GetTextLength()).wAlignment, b.ParaFormatAt(b.GetTextLength()).wAlignment);
}

// Hands out at most the requested bytes from the front of the string, as the report item does.
DWORD CALLBACK ReadFromString(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  auto* s = reinterpret_cast<std::string*>(cookie);
  // With at most 7 bytes per call, a control word or a \'xx escape can be cut between two calls,
  // so the reader has to carry its state over from one piece to the next.
  LONG n = std::min<LONG>(cb, std::min<LONG>(7, static_cast<LONG>(s->size())));  // small pieces on purpose
  memcpy(buf, s->data(), n);
  // What was handed out is removed, so the next call goes on where this one stopped. Once the
  // string is empty the count is 0 with a return of 0, which ends the stream without an error. The
  // caller's string is used up by this.
  s->erase(0, n);
  *pcb = n;
  return 0;
}

// Takes the whole piece and reports it as written. The string behind the cookie must outlive the
// stream call.
DWORD CALLBACK AppendToString(DWORD_PTR cookie, LPBYTE buf, LONG cb, LONG* pcb) {
  reinterpret_cast<std::string*>(cookie)->append(reinterpret_cast<const char*>(buf), cb);
  *pcb = cb;
  return 0;
}

// Reports no bytes and a nonzero result. The 5 is what the caller later expects to find in
// dwError.
DWORD CALLBACK Failing(DWORD_PTR, LPBYTE, LONG, LONG* pcb) {
  *pcb = 0;
  return 5;
}

// Face names as GBK bytes, since szFaceName holds narrow characters. Copying them with sizeof
// brings the terminator along: 5 bytes for two characters.
const char kSong[] = "\xCB\xCE\xCC\xE5";
const char kHei[] = "\xBA\xDA\xCC\xE5";

}  // namespace

TEST(Rtf, WrittenRtfReadsBackToTheSameTextAndFormats) {
  TextDocument d;
  d.SetText("\xB3\xAC\xC9\xF9 title {x}\\y\r\nbold italic\tred\r\nright \xD6\xD0\r\n");
  Apply(d, 0, 4, CFM_SIZE | CFM_FACE, 0, [](CHARFORMAT2& cf) {
    cf.yHeight = 360;
    // Pitch and family have to survive the font table as well, because ExpectSameContent compares
    // the complete structure and not just the face name.
    cf.bPitchAndFamily = 0x31;  // modern family, fixed pitch
    memcpy(cf.szFaceName, kHei, sizeof kHei);
  });
  // The ranges do not follow the words. The first paragraph fills positions 0 to 14 with its mark,
  // so 16 is the "o" of "bold". Runs thus begin inside words, and the one from 28 to 31 takes in
  // the paragraph mark at 30.
  Apply(d, 16, 20, CFM_BOLD | CFM_UNDERLINE, CFE_BOLD | CFE_UNDERLINE);
  Apply(d, 21, 27, CFM_ITALIC | CFM_STRIKEOUT, CFE_ITALIC | CFE_STRIKEOUT);
  Apply(d, 28, 31, CFM_COLOR | CFM_BACKCOLOR, 0, [](CHARFORMAT2& cf) {
    cf.crTextColor = RGB(255, 0, 0);
    cf.crBackColor = RGB(255, 192, 192);
  });
  Apply(d, 32, 34, CFM_OFFSET | CFM_PROTECTED, CFE_PROTECTED, [](CHARFORMAT2& cf) { cf.yOffset = -60; });
  // A choice link's marks: the link effect and its id in the kerning field.
  Apply(d, 35, 37, CFM_LINK | CFM_KERNING, CFE_LINK, [](CHARFORMAT2& cf) { cf.wKerning = 3; });
  // One position in each of the four paragraphs: they start at 0, 15, 31 and 39. The last is
  // empty, after the final line break, and is reached only through the text length. The optional
  // arguments are the line spacing rule and its value.
  Align(d, 0, PFA_CENTER);
  Align(d, 16, PFA_JUSTIFY, 1);
  Align(d, 33, PFA_RIGHT, 4, 400);
  Align(d, d.GetTextLength(), PFA_LEFT, 5, 30);

  std::string rtf = DocumentStream::Save(d, SF_RTF);
  // The loop variable is unsigned on purpose: as a signed char, a byte of 0x80 or more would be
  // negative and pass the comparison.
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80) << "RTF is written in 7-bit form";
  TextDocument back;
  ASSERT_GT(DocumentStream::Load(back, SF_RTF, rtf), 0);
  ExpectSameContent(d, back);
  // Writing the read document again gives the same RTF.
  EXPECT_EQ(DocumentStream::Save(back, SF_RTF), rtf);
}

TEST(Rtf, StreamsThroughCallbacksInSmallPieces) {
  TextDocument d;
  d.SetText("\xD6\xD0\xCE\xC4 and more text than one piece holds");
  Apply(d, 0, 2, CFM_BOLD, CFE_BOLD);
  std::string out;
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&out), 0, AppendToString};
  LONG written = DocumentStream::StreamOut(d, SF_RTF, es);
  // StreamOut returns the number of bytes written, while StreamIn below returns the number of
  // characters read.
  EXPECT_EQ(written, static_cast<LONG>(out.size()));
  EXPECT_EQ(es.dwError, 0u);

  TextDocument back;
  // Old text and a set modify flag make the checks below mean something: a full load has to
  // replace the text, clear the flag and leave nothing to undo.
  back.SetText("old");
  back.SetModify(true);
  // A copy, because ReadFromString erases what it delivers.
  std::string in = out;
  EDITSTREAM es2{reinterpret_cast<DWORD_PTR>(&in), 0, ReadFromString};
  EXPECT_EQ(DocumentStream::StreamIn(back, SF_RTF, es2), d.GetTextLength());
  ExpectSameContent(d, back);
  EXPECT_FALSE(back.GetModify());
  EXPECT_FALSE(back.CanUndo());

  // A callback that fails at once must leave the document as it was. The result is 0, the
  // callback's error code is passed on in dwError, and the text loaded before is still there.
  EDITSTREAM bad{0, 0, Failing};
  EXPECT_EQ(DocumentStream::StreamIn(back, SF_RTF, bad), 0);
  EXPECT_EQ(bad.dwError, 5u);
  EXPECT_EQ(back.GetText(), d.GetText());
}

TEST(Rtf, PlainTextStreams) {
  TextDocument d;
  std::string in = "line one\r\nline \xD6\xD0";
  EDITSTREAM es{reinterpret_cast<DWORD_PTR>(&in), 0, ReadFromString};
  // 8 characters, 1 for the break, 5 for "line " and 1 for the two-byte character make 15,
  // although the input has 17 bytes.
  EXPECT_EQ(DocumentStream::StreamIn(d, SF_TEXT, es), 15);
  EXPECT_EQ(DocumentStream::Save(d, SF_TEXT), "line one\r\nline \xD6\xD0");
  // The end of a selection is excluded: 5 to 8 covers "one", and the break at 8 stays out.
  d.SetSel(5, 8);
  EXPECT_EQ(DocumentStream::Save(d, SF_TEXT | SFF_SELECTION), "one");
}

TEST(Rtf, SelectionStreamsCarryFormatsIntoAnotherPlace) {
  TextDocument d;
  d.SetText("ab\r\ncd");
  Apply(d, 1, 2, CFM_BOLD, CFE_BOLD);
  // Positions 1 to 4 hold "b", the paragraph break and "c": three characters, of which just the
  // "b" is bold.
  d.SetSel(1, 4);
  std::string piece = DocumentStream::Save(d, SF_RTF | SFF_SELECTION);
  // An empty selection at the end makes the load insert there instead of replacing text.
  d.SetSel(d.GetTextLength(), d.GetTextLength());
  EXPECT_EQ(DocumentStream::Load(d, SF_RTF | SFF_SELECTION, piece), 3);
  EXPECT_EQ(d.GetText(false), "ab\rcdb\rc");
  // The old text fills 0 to 4, so the inserted "b" is at 5, the break at 6 and "c" at 7. Bold has
  // to come with the "b" and stop before the "c".
  EXPECT_NE(d.CharFormatAt(5).dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(d.CharFormatAt(7).dwEffects & CFE_BOLD, 0u);
  // Loading into the selection can be undone in one step, unlike a load of the whole document,
  // which empties the undo list.
  EXPECT_TRUE(d.Undo());
  EXPECT_EQ(d.GetText(false), "ab\rcd");
}

TEST(Rtf, ReadsTheRtfOfATemplate) {
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936\\deff0\\deflang1033\\deflangfe2052"
      "{\\fonttbl{\\f0\\fnil\\fprq2\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}{\\f1\\fswiss\\fcharset0 Arial;}}\r\n"
      "{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}\r\n"
      "{\\*\\generator Some Writer 1.0;}{\\info{\\title hidden}}\\viewkind4\\uc1"
      "\\pard\\qc\\lang2052\\f0\\fs36 \\'b3\\'ac\\'c9\\'f9\\'b1\\'a8\\'b8\\'e6\\par\r\n"
      "\\pard\\sl360\\slmult1\\cf1\\b\\fs21 \\'bc\\'ec\\'b2\\'e9\\'cb\\'f9\\'bc\\'fb\\b0\\cf0 :"
      "{\\*\\unknowndestination ignored}\\f1\\fs18 Normal\\par\r\n"
      "\\pard\\qr\\sl-300\\slmult0\\cf2\\highlight1\\ul\\i Right\\ulnone\\i0\\highlight0\\strike "
      "x\\strike0\\par\r\n"
      "\\pard\\qj\\cb2 J\\par\r\n}\r\n";
  TextDocument d;
  // 4 + 1 + 4 + 1 + 6 + 1 + 5 + 1 + 1 + 1 = 25. The final \par ends the paragraph of "J" and opens
  // no empty one after it, so it isn't counted. The generator, the title in \info and the unknown
  // starred group add no text.
  ASSERT_EQ(DocumentStream::Load(d, SF_RTF, rtf), 25);
  EXPECT_EQ(d.GetText(false),
            "\xB3\xAC\xC9\xF9\xB1\xA8\xB8\xE6\r\xBC\xEC\xB2\xE9\xCB\xF9\xBC\xFB:Normal\rRightx\rJ");
  const CHARFORMAT2& title = d.CharFormatAt(0);
  EXPECT_STREQ(title.szFaceName, kSong);
  EXPECT_EQ(title.bCharSet, 134);
  // \fs counts half points and yHeight twips, so the value is multiplied by 10: \fs36 gives 360,
  // and \fs21 below gives 210.
  EXPECT_EQ(title.yHeight, 360);
  EXPECT_NE(title.dwEffects & CFE_AUTOCOLOR, 0u);
  EXPECT_EQ(d.ParaFormatAt(0).wAlignment, PFA_CENTER);

  // The first paragraph takes 0 to 4 with its mark, so the second starts at 5. Its ":" is at 9,
  // which puts "Normal" at 10.
  const CHARFORMAT2& seen = d.CharFormatAt(5);
  EXPECT_NE(seen.dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(seen.crTextColor, RGB(255, 0, 0));
  EXPECT_EQ(seen.yHeight, 210);
  // \sl360 with \slmult1 is a multiple of 240 per line: 360 / 240 = 1.5 lines, which is rule 1.
  EXPECT_EQ(d.ParaFormatAt(5).bLineSpacingRule, 1);
  const CHARFORMAT2& normal = d.CharFormatAt(10);
  EXPECT_STREQ(normal.szFaceName, "Arial");
  EXPECT_EQ(normal.bCharSet, 0);
  EXPECT_EQ(normal.yHeight, 180);
  EXPECT_EQ(normal.dwEffects & CFE_BOLD, 0u);
  // \cf0 picks the empty first entry of the colour table, which means the automatic colour and not
  // black as a fixed value.
  EXPECT_NE(normal.dwEffects & CFE_AUTOCOLOR, 0u);

  const CHARFORMAT2& right = d.CharFormatAt(17);
  EXPECT_EQ(right.crTextColor, RGB(0, 0, 255));
  EXPECT_EQ(right.crBackColor, RGB(255, 0, 0));
  // An explicit background must clear the automatic flag, or the colour would not count.
  // \highlight0 sets the flag again, as the check at position 22 shows.
  EXPECT_EQ(right.dwEffects & CFE_AUTOBACKCOLOR, 0u);
  EXPECT_NE(right.dwEffects & CFE_UNDERLINE, 0u);
  EXPECT_NE(right.dwEffects & CFE_ITALIC, 0u);
  EXPECT_NE(d.CharFormatAt(22).dwEffects & CFE_STRIKEOUT, 0u);
  EXPECT_NE(d.CharFormatAt(22).dwEffects & CFE_AUTOBACKCOLOR, 0u);
  EXPECT_EQ(d.ParaFormatAt(17).wAlignment, PFA_RIGHT);
  // A negative \sl is an exact height: \sl-300 becomes rule 4 with the positive value 300.
  EXPECT_EQ(d.ParaFormatAt(17).bLineSpacingRule, 4);
  EXPECT_EQ(d.ParaFormatAt(17).dyLineSpacing, 300);
  EXPECT_EQ(d.CharFormatAt(24).crBackColor, RGB(0, 0, 255));
  EXPECT_EQ(d.ParaFormatAt(24).wAlignment, PFA_JUSTIFY);  // the last paragraph, whose mark closed the stream
}

TEST(Rtf, UnicodeEscapesAndTheirFallback) {
  struct Case {
    const char* rtf;
    const char* text;
  } cases[] = {
      {"{\\rtf1 a\\u20013?b}",
       "a\xD6\xD0"
       "b"},                                               // in GBK: the fallback is skipped
      {"{\\rtf1 \\uc2\\u20013\\'d6\\'d0z}", "\xD6\xD0z"},  // two fallback bytes
      {"{\\rtf1 \\u-25896?}", "\xB8\xDF"},                 // a negative value counts from 65536
      {"{\\rtf1 \\u3585?x}", "?x"},                        // outside GBK: the fallback stands
      {"{\\rtf1 \\uc0\\u20013 x}", "\xD6\xD0x"},
      {"{\\rtf1 {\\u20013}?}", "\xD6\xD0?"},  // the skip ends with the group
  };
  for (const Case& c : cases) {
    TextDocument d;
    EXPECT_GT(DocumentStream::Load(d, SF_RTF, c.rtf), 0) << c.rtf;
    EXPECT_EQ(d.GetText(), c.text) << c.rtf;
  }
}

TEST(Rtf, DataWithoutTheHeaderIsPlainText) {
  TextDocument d;
  d.SetText("keep");
  // Braces and control words stay as ordinary text here: 16 characters, 1 for the break and 4 for
  // "line" make 21.
  EXPECT_EQ(DocumentStream::Load(d, SF_RTF, "plain {\\b words}\r\nline"), 21);
  EXPECT_EQ(d.GetText(), "plain {\\b words}\r\nline");
  // Selects "plain", so the load replaces five characters with four. The check for the header
  // applies to selections too.
  d.SetSel(0, 5);
  EXPECT_EQ(DocumentStream::Load(d, SF_RTF | SFF_SELECTION, "just"), 4);
  EXPECT_EQ(d.GetText(false), "just {\\b words}\rline");
  EXPECT_EQ(DocumentStream::Load(d, SF_RTF, ""), 0);
  EXPECT_EQ(d.GetText(), "");
}

TEST(Rtf, DamagedRtfGivesWhatCouldBeRead) {
  // A bad part costs as little text as possible. In ab\'zzcd only the \' goes and "zz" stays; a
  // lone lead byte is kept; an undefined font or colour number is passed over; a \bin length
  // beyond the data stops at its end. Text after the brace that closes the outermost group is not
  // read.
  struct Case {
    std::string rtf;
    std::string text;
  } cases[] = {
      {"{\\rtf1 unclosed", "unclosed"},
      {"{\\rtf1 ab\\'zzcd}", "abzzcd"},
      {"{\\rtf1 ab\\'4", "ab4"},  // a broken escape is dropped
      {"{\\rtf1 a\\'d6}", "a\xD6"},
      {"{\\rtf1 a}}} b", "a"},
      {"{\\rtf1 \\fs99999999999999999 \\sl-99999999999 x}", "x"},
      {"{\\rtf1 {\\colortbl;\\red300;}\\cf9\\highlight-4 a}", "a"},
      {"{\\rtf1 \\f77 a\\bin999999}", "a"},
      {"{\\rtf1 {\\fonttbl{\\f0 unterminated}}\\f0 a}", "a"},
      {"{\\rtf1 \\", ""},
      {"{\\rtf1 " + std::string(100000, '{') + "deep" + std::string(100000, '}'), ""},
  };
  for (const Case& c : cases) {
    TextDocument t;
    // The message shows the first 40 characters, since the last input is over 200,000 long.
    EXPECT_GE(DocumentStream::Load(t, SF_RTF, c.rtf), 0) << c.rtf.substr(0, 40);
    EXPECT_EQ(t.GetText(), c.text) << c.rtf.substr(0, 40);
  }
}

TEST(Rtf, TextReadFromUnicodeEscapesWritesBackAsGbk) {
  TextDocument d;
  ASSERT_GT(DocumentStream::Load(d, SF_RTF, "{\\rtf1\\ansi{\\b \\u39640?\\u25253?}\\par x\\u-25896?}"), 0);
  EXPECT_EQ(d.GetText(false), "\xB8\xDF\xB1\xA8\rx\xB8\xDF");
  std::string rtf = DocumentStream::Save(d, SF_RTF);
  EXPECT_NE(rtf.find("\\'b8\\'df"), std::string::npos);
  TextDocument back;
  DocumentStream::Load(back, SF_RTF, rtf);
  ExpectSameContent(d, back);
  // Position 1 lies in the bold group. Position 3 is the "x" after the group and the paragraph
  // mark, where bold has ended.
  EXPECT_NE(back.CharFormatAt(1).dwEffects & CFE_BOLD, 0u);
  EXPECT_EQ(back.CharFormatAt(3).dwEffects & CFE_BOLD, 0u);
}

TEST(Rtf, ChineseIsWrittenAsUnicodeWithGbkFallbackInAGb2312Font) {
  TextDocument d;
  d.SetText("\xD5\xC5\xC8\xFD Arial \xD6\xD0");  // "张三 Arial 中"
  // The charset is set to Western for the whole text, Chinese included, so the writer has to find
  // the right charset by character.
  Apply(d, 0, d.GetTextLength(), CFM_FACE | CFM_CHARSET, 0, [](CHARFORMAT2& cf) {
    strcpy(cf.szFaceName, "Arial");
    cf.bCharSet = 0;
  });
  std::string rtf = DocumentStream::Save(d, SF_RTF);
  for (unsigned char c : rtf) EXPECT_LT(c, 0x80);
  EXPECT_NE(rtf.find("\\u24352\\'d5\\'c5\\u19977\\'c8\\'fd"), std::string::npos) << rtf;
  // One face goes into the font table twice, with charset 0 for the Western characters and 134 for
  // the Chinese ones.
  EXPECT_NE(rtf.find("\\fcharset0 Arial;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\fcharset134 Arial;"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\dbch\\af"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\loch"), std::string::npos) << rtf;

  TextDocument back;
  ASSERT_GT(DocumentStream::Load(back, SF_RTF, rtf), 0);
  EXPECT_EQ(back.GetText(), d.GetText());
  for (LONG i = 0; i < back.GetTextLength(); ++i) {
    // The Chinese characters are at 0, 1 and 9. They come back with charset 134 instead of the 0
    // set above, so this test cannot use ExpectSameContent.
    const bool chinese = i < 2 || i == 9;
    EXPECT_STREQ(back.CharFormatAt(i).szFaceName, "Arial") << i;
    EXPECT_EQ(back.CharFormatAt(i).bCharSet, chinese ? 134 : 0) << i;
  }
  // From here on the form is stable: once the charsets are split by character, another save gives
  // the same RTF.
  EXPECT_EQ(DocumentStream::Save(back, SF_RTF), rtf);
}

TEST(Rtf, FaceNamesOutsideGb2312GoAsUnicode) {
  TextDocument d;
  d.SetText("x");
  Apply(d, 0, 1, CFM_FACE | CFM_CHARSET, 0, [](CHARFORMAT2& cf) {
    memcpy(cf.szFaceName, kSong, sizeof kSong);
    cf.bCharSet = 1;
  });
  std::string rtf = DocumentStream::Save(d, SF_RTF);
  EXPECT_NE(rtf.find("\\u23435\\'cb\\'ce\\u20307\\'cc\\'e5;"), std::string::npos) << rtf;
  TextDocument back;
  DocumentStream::Load(back, SF_RTF, rtf);
  EXPECT_STREQ(back.CharFormatAt(0).szFaceName, kSong);
  EXPECT_EQ(back.CharFormatAt(0).bCharSet, 1);
}

TEST(Rtf, BytesAreDecodedByTheFontCharsetThenTheDocumentCodePage) {
  // The font's charset decides first: byte FC in a charset 0 font is a Western letter even under
  // code page 936. Charset 1, or no font, leaves it to \ansicpg, and without that the system's
  // code page is used. The result is then turned into GBK, where a character GBK lacks becomes one
  // "?".
  struct Case {
    const char* rtf;
    const char* text;
    const char* face;
  } cases[] = {
      // Western accents in a Western font, also where the document is Chinese.
      {"{\\rtf1\\ansi\\ansicpg936{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 M\\'fcller}", "M\xA8\xB9ller",
       "Arial"},
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fcharset1 Arial;}}\\f0 M\\'fcller}", "M\xA8\xB9ller",
       "Arial"},
      {"{\\rtf1\\ansi\\ansicpg1252 M\\'fcller}", "M\xA8\xB9ller", nullptr},
      // Outside GBK: one position each, the next letter kept.
      {"{\\rtf1\\ansi\\ansicpg1252 \\'e4x}", "?x", nullptr},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0 \\u228\\'e4x}", "?x", "Arial"},
      // A face name in GBK under charset 134 in a Western document.
      {"{\\rtf1\\ansi\\ansicpg1252{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}\\f0 \\'d6\\'d0}",
       "\xD6\xD0", kSong},
      // Russian text in a Cyrillic font.
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset204 Arial;}}\\f0 \\'c0}", "\xA7\xA1", "Arial"},
      // Japanese two-byte text in a Shift-JIS font.
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset128 MS Mincho;}}\\f0 \\'93\\'fa}", "\xC8\xD5", "MS Mincho"},
      // A document without a code page is in the system's (GBK).
      {"{\\rtf1 \\'d6\\'d0}", "\xD6\xD0", nullptr},
  };
  for (const Case& c : cases) {
    TextDocument d;
    EXPECT_GT(DocumentStream::Load(d, SF_RTF, c.rtf), 0) << c.rtf;
    EXPECT_EQ(d.GetText(), c.text) << c.rtf;
    // Cases without a font table name no face, and then the default face is left unchecked.
    if (c.face) {
      EXPECT_STREQ(d.CharFormatAt(0).szFaceName, c.face) << c.rtf;
    }
  }
}

TEST(Rtf, AssociatedPropertiesGovernEastAsianText) {
  const std::string rtf =
      "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fnil\\fcharset0 "
      "SimSun;}}"
      "\\pard\\plain \\rtlch\\af0\\afs40\\ab \\ltrch\\loch\\f0\\fs20 "
      "{\\loch ab}{\\dbch\\ab\\dbch \\u31895\\'3f\\u20307\\'3f}{\\dbch\\afs36\\af1\\dbch \\u22823\\'3f}"
      "{\\loch\\b c}{\\hich\\af1\\dbch\\af1\\loch\\f0 d\\u20013\\'3f}\\par}";
  TextDocument d;
  ASSERT_GT(DocumentStream::Load(d, SF_RTF, rtf), 0);
  ASSERT_EQ(d.GetText(false),
            "ab\xB4\xD6\xCC\xE5\xB4\xF3"
            "cd\xD6\xD0");
  // \af, \afs and \ab apply to the kind of text named before them. After \rtlch they are for
  // complex scripts and leave "ab" at 200; after \dbch they govern the East Asian characters,
  // where \afs36 gives 360. Positions: "ab" at 0, two characters from 2, one at 4, "c" at 5, "d"
  // at 6 and the last at 7.
  struct Expect {
    LONG pos;
    bool bold;
    LONG height;
    const char* face;
    BYTE charset;
  } expects[] = {
      {0, false, 200, "Times New Roman", 0},   // the complex-script properties do not touch it
      {2, true, 200, "Times New Roman", 134},  // \ab of East Asian text, in the charset that shows it
      {4, false, 360, "SimSun", 134},          // \afs and \af
      {5, true, 200, "Times New Roman", 0},   {6, false, 200, "Times New Roman", 0},
      {7, false, 200, "SimSun", 134},  // two-byte text takes the associated font
  };
  for (const Expect& e : expects) {
    const CHARFORMAT2& cf = d.CharFormatAt(e.pos);
    EXPECT_EQ((cf.dwEffects & CFE_BOLD) != 0, e.bold) << e.pos;
    EXPECT_EQ(cf.yHeight, e.height) << e.pos;
    EXPECT_STREQ(cf.szFaceName, e.face) << e.pos;
    EXPECT_EQ(cf.bCharSet, e.charset) << e.pos;
  }
}

TEST(Rtf, TableRowsBecomeTabbedLinesAndNothingIsLost) {
  const std::string rtf =
      "{\\rtf1\\ansi before\\par\\trowd\\cellx1000\\cellx2000\\pard\\intbl A1\\cell B1\\cell\\row"
      "\\trowd\\cellx1000\\cellx2000\\pard\\intbl{A2}\\cell{\\b B2}\\cell\\row\\pard after\\par"
      "{\\nonesttables ignored}}";
  TextDocument d;
  ASSERT_GT(DocumentStream::Load(d, SF_RTF, rtf), 0);
  // A \cell becomes a tab between cells, and the last one of a row gives way to the single break
  // of \row, so no line ends in a tab.
  EXPECT_EQ(d.GetText(false), "before\rA1\tB1\rA2\tB2\rafter");
  // find returns a byte offset. It serves as a position here because the text is pure ASCII and
  // GetText(false) has one byte per break; "B2" is at 16.
  EXPECT_NE(d.CharFormatAt(d.GetText(false).find("B2")).dwEffects & CFE_BOLD, 0u);
}

TEST(Rtf, PicturesTheControlCannotShowKeepTheirPlace) {
  // No picture support turned on, or a kind it cannot show: one blank stands for it.
  for (const char* kind : {"wmetafile8", "emfblip", "pngblip", "jpegblip"}) {
    // \shppict and \nonshppict carry two forms of the same picture. The first takes a blank and
    // the second is skipped, or one picture would fill two places.
    std::string rtf = std::string("{\\rtf1 a{\\pict\\") + kind +
                      "\\picw1\\pich1 0102030405}b{\\*\\shppict{\\pict\\" + kind +
                      " 00}}c{\\nonshppict{\\pict\\wmetafile8 00}}d}";
    TextDocument d;
    ASSERT_GT(DocumentStream::Load(d, SF_RTF, rtf), 0);
    // The blank after "a" is the plain \pict, the one after "b" the \shppict; nothing stands
    // between "c" and "d".
    EXPECT_EQ(d.GetText(), "a b cd") << kind;
  }
}

TEST(Rtf, GroupsNestedTooDeepAreSkippedAndTheRestIsRead) {
  std::string rtf = "{\\rtf1 start ";
  // The skipped part holds escaped braces, which are text and neither open nor close a group. The
  // reader has to find the matching end to resume at " end".
  rtf += std::string(300, '{') + "deep \\{ \\}" + std::string(300, '}');
  rtf += " end\\par {\\b bold}}";
  TextDocument d;
  ASSERT_GT(DocumentStream::Load(d, SF_RTF, rtf), 0);
  // Two spaces remain, one from before the skipped groups and one from after them. That makes ten
  // characters and the break, so "bold" starts at 11.
  EXPECT_EQ(d.GetText(false), "start  end\rbold");
  EXPECT_NE(d.CharFormatAt(11).dwEffects & CFE_BOLD, 0u);
}

TEST(Rtf, HostileRtfReadsAndWritesWithoutHarm) {
  // Values beyond their limits: unknown code pages and fonts, row ends without a row, pictures cut
  // short or with huge sizes. The long face name has 33 bytes, more than the 32 of szFaceName with
  // its terminator, and ends in half a character.
  const std::string hostile[] = {
      "{\\rtf1\\ansicpg99999{\\fonttbl{\\f0\\fcharset128 \\'93;}{\\f1\\fcharset204\\u-1\\u99999999 "
      "x}}\\f0\\'93}",
      "{\\rtf1{\\fonttbl{\\f0\\fcharset134 "
      "\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc"
      "\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb\\'ce\\'cc\\'e5\\'cb;}}\\f0 a}",
      "{\\rtf1\\cell\\cell\\row\\row\\nestcell{\\cell}\\row}",
      "{\\rtf1\\dbch\\af999\\afs-5\\ab\\ai\\'fe}",
      "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0a0000000d49484452ffffffffffffffff}x}",
      "{\\rtf1 {\\pict\\jpegblip ffd8ffe0}y}",
      "{\\rtf1 " + std::string(5000, '{') + "\\" + std::string(20, '}'),
  };
  for (const std::string& rtf : hostile) {
    TextDocument d;
    EXPECT_GE(DocumentStream::Load(d, SF_RTF, rtf), 0) << rtf.substr(0, 60);
    TextDocument back;
    // No fixed text is expected. The rule is that whatever was read can be saved and read again to
    // the same text, so a half character or an odd font number must not upset the writer either.
    EXPECT_GE(DocumentStream::Load(back, SF_RTF, DocumentStream::Save(d, SF_RTF)), 0);
    EXPECT_EQ(back.GetText(), d.GetText()) << rtf.substr(0, 60);
  }
}
