// RTF exchanged with LibreOffice Writer: what is written here reads right there, and what it
// writes reads right here. Skipped, with the reason, where soffice cannot run.
#include "LibreOffice.h"
#include "../TestFormats.h"
#include "../gdi/PictureSamples.h"

#include <base/CodePage.h>
#include <richedit/DocumentStream.h>
#include <richedit/PictureObject.h>

#include <gtest/gtest.h>

#include <string>

using richedit::DocumentStream;
using richedit::TextDocument;

namespace {

// Plain literals here are double-byte text, as the control stores it, while soffice writes UTF-8,
// so non-ASCII text is converted here before it is compared with that output.
std::string Utf8(const std::string& gbk) { return base::AnsiToUtf8(gbk.data(), gbk.size()); }

// The byte offset of the match becomes a position by walking the text, two bytes for a lead byte
// of 0x80 or above and one otherwise. In "Müller café 粗体" the match for "粗体" is at byte 14, ü and
// é taking two each, which gives position 12. Returns -1 when the text is not there.
LONG Find(const TextDocument& d, const std::string& gbk) {
  std::string text = d.GetText(false);
  size_t at = text.find(gbk);
  if (at == std::string::npos) return -1;
  LONG pos = 0;  // in characters
  for (size_t i = 0; i < at; ++pos) i += static_cast<unsigned char>(text[i]) >= 0x80 ? 2 : 1;
  return pos;
}

// Packs three bytes into 24 bits and cuts them into four 6-bit indexes; the shifts bind tighter
// than the &. A short last group is filled with =: "Ma" is 0x4D6100, indexes 19, 22 and 4, so
// "TWE=".
std::string Base64(const std::string& in) {
  static const char a[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (size_t i = 0; i < in.size(); i += 3) {
    uint32_t v = static_cast<unsigned char>(in[i]) << 16;
    if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
    if (i + 2 < in.size()) v |= static_cast<unsigned char>(in[i + 2]);
    out += a[v >> 18 & 63];
    out += a[v >> 12 & 63];
    out += i + 1 < in.size() ? a[v >> 6 & 63] : '=';
    out += i + 2 < in.size() ? a[v & 63] : '=';
  }
  return out;
}

// The start tags in force around the first piece of an HTML page's text that holds `word`.
std::string TagsAround(const std::string& html, const std::string& word) {
  std::vector<std::string> open;
  // Without a body tag, i is npos, the loop is skipped and the answer is "(not found)".
  size_t i = html.find("<body");
  while (i < html.size()) {
    if (html[i] == '<') {
      size_t end = html.find('>', i);
      if (end == std::string::npos) break;
      std::string tag = html.substr(i, end - i + 1);
      if (tag[1] == '/') {
        // An end tag closes the innermost open one without comparing names, so the result holds
        // only for properly nested HTML. br, img and self-closed tags are never pushed, as no end
        // tag would take them off.
        if (!open.empty()) open.pop_back();
      } else if (tag.compare(0, 3, "<br") != 0 && tag.compare(0, 4, "<img") != 0 &&
                 tag[tag.size() - 2] != '/') {
        open.push_back(tag);
      }
      i = end + 1;
    } else {
      // The text up to the next tag is searched as one piece, so a word that a tag splits is not
      // found.
      size_t end = std::min(html.find('<', i), html.size());
      if (html.substr(i, end - i).find(word) != std::string::npos) {
        std::string tags;
        for (const std::string& t : open) tags += t;
        return tags;
      }
      i = end;
    }
  }
  return "(not found)";
}

constexpr size_t kDibHeader = 40;  // BITMAPINFOHEADER
const char kText[] = "txt:Text (encoded):UTF8";

// A macro, because GTEST_SKIP returns from the function it stands in and has to end the test
// itself.
#define REQUIRE_OFFICE(lo)                                               \
  do {                                                                   \
    if (!(lo).Unavailable().empty()) GTEST_SKIP() << (lo).Unavailable(); \
  } while (0)
// The preprocessor splits arguments at commas inside braces, so names can be a braced list of one
// file, not of several.
#define CONVERT(lo, names, format, filter)                                \
  do {                                                                    \
    std::string why_;                                                     \
    if (!(lo).Convert(names, format, filter, why_)) GTEST_SKIP() << why_; \
  } while (0)

}  // namespace

TEST(OfficeExchange, RtfWrittenHereKeepsTextAndFormatsThere) {
  office::LibreOffice lo;
  REQUIRE_OFFICE(lo);
  TextDocument d;
  d.SetText("标题 Title\r\n粗体 italic under strike\r\n红色 高亮 Arial中文 Müller");
  // Positions count a double-byte character or a line break as one: "标题 Title" is 0 to 8, its
  // break is 8, and the second paragraph starts at 9. Heights are in twips, 20 to the point, so
  // 360 should come back as 18pt and 280 as 14pt.
  Apply(d, 0, 8, CFM_FACE | CFM_CHARSET | CFM_SIZE | CFM_BOLD, CFE_BOLD, [](CHARFORMAT2& cf) {
    strcpy(cf.szFaceName, "黑体");
    cf.bCharSet = 134;
    cf.yHeight = 360;
  });
  Apply(d, 9, 11, CFM_BOLD, CFE_BOLD);
  Apply(d, 12, 18, CFM_ITALIC, CFE_ITALIC);
  Apply(d, 19, 24, CFM_UNDERLINE, CFE_UNDERLINE);
  Apply(d, 25, 31, CFM_STRIKEOUT, CFE_STRIKEOUT);
  // The second paragraph has 22 characters, 9 to 31, and its break is 31.
  LONG p3 = 32;
  Apply(d, p3, p3 + 2, CFM_COLOR, 0, [](CHARFORMAT2& cf) { cf.crTextColor = RGB(255, 0, 0); });
  Apply(d, p3 + 3, p3 + 5, CFM_BACKCOLOR, 0, [](CHARFORMAT2& cf) { cf.crBackColor = RGB(255, 255, 0); });
  Apply(d, p3 + 6, p3 + 13, CFM_FACE | CFM_CHARSET, 0, [](CHARFORMAT2& cf) {
    strcpy(cf.szFaceName, "Arial");
    cf.bCharSet = 0;
  });
  Apply(d, p3 + 14, p3 + 20, CFM_FACE | CFM_CHARSET | CFM_SIZE, 0, [](CHARFORMAT2& cf) {
    strcpy(cf.szFaceName, "Courier New");
    cf.bCharSet = 1;
    cf.yHeight = 280;
  });
  Align(d, 0, PFA_CENTER);
  Align(d, 9, PFA_LEFT, 2);
  Align(d, p3, PFA_RIGHT);
  ASSERT_EQ(d.GetTextLength(), p3 + 20);
  lo.Write("here.rtf", DocumentStream::Save(d, SF_RTF));
  CONVERT(lo, {"here.rtf"}, kText, "");
  CONVERT(lo, {"here.rtf"}, "html", "");

  std::string text = lo.ReadOut("here.txt");
  // soffice may begin the text with a byte order mark and end it with a newline; neither belongs
  // to the document.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string expected = Utf8(d.GetText(false));
  for (char& c : expected)
    if (c == '\r') c = '\n';
  EXPECT_EQ(text, expected);

  const std::string html = lo.ReadOut("here.html");
  ASSERT_FALSE(html.empty());
  // Each format as the word processor writes it in HTML, around the text it governs.
  struct Expect {
    std::string word;
    std::vector<std::string> tags;
  } expects[] = {
      {Utf8("标题"), {"align=\"center\"", "<b>", "font-size: 18pt", Utf8("黑体")}},
      {"Title", {"align=\"center\"", "<b>", "font-size: 18pt", Utf8("黑体")}},
      {Utf8("粗体"), {"line-height: 200%", "<b>", Utf8("宋体")}},
      {"italic", {"<i>"}},
      {"under", {"<u>"}},
      {"strike", {"<strike>"}},
      {Utf8("红色"), {"align=\"right\"", "color=\"#ff0000\""}},
      {Utf8("高亮"), {"background: #ffff00"}},
      {"Arial", {"face=\"Arial"}},
      {Utf8("中文"), {"face=\"Arial"}},
      {Utf8("üller"), {"face=\"Courier New", "font-size: 14pt"}},
  };
  for (const Expect& e : expects) {
    std::string tags = TagsAround(html, e.word);
    for (const std::string& t : e.tags)
      EXPECT_NE(tags.find(t), std::string::npos) << e.word << ": " << t << " in " << tags;
  }
  // Bold ended at 11, just before this word, so a b tag here would mean the format ran on.
  EXPECT_EQ(TagsAround(html, "italic").find("<b>"), std::string::npos);
}

TEST(OfficeExchange, RtfWrittenThereReadsHereAndGoesBackWhole) {
  office::LibreOffice lo;
  REQUIRE_OFFICE(lo);
  richedit::EnablePictureStreaming();
  // Rows from the top: red, blue, then green, white.
  const std::string png = MakePng(2, 2, {0xFF0000, 0x0000FF, 0x00FF00, 0xFFFFFF});
  lo.Write(
      "there.html",
      u8"<html><head><meta charset=\"utf-8\"></head><body>"
      u8"<p>Müller café <b>粗体中文</b> <span style=\"font-size:18pt\">大字</span> <i>ital</i> “引号”—α</p>"
      u8"<table border=1><tr><td>A1</td><td>B1</td></tr><tr><td>A2</td><td><b>表格</b></td></tr></table>"
      u8"<p>pic<img src=\"data:image/png;base64," +
          Base64(png) +
          u8"\" width=2 height=2>after</p>"
          u8"</body></html>");
  // Names Writer's HTML import filter instead of leaving the choice to soffice.
  CONVERT(lo, {"there.html"}, "rtf", "HTML (StarWriter)");
  const std::string rtf = lo.ReadOut("there.rtf");
  ASSERT_FALSE(rtf.empty());

  TextDocument d;
  ASSERT_GT(DocumentStream::Load(d, SF_RTF, rtf), 0);
  // Table cells come in separated by tabs and rows by breaks, and the picture shows as a space in
  // the text.
  const std::string text = d.GetText(false);
  EXPECT_EQ(text, "Müller café 粗体中文 大字 ital “引号”—α\rA1\tB1\rA2\t表格\rpic after") << rtf;

  struct Expect {
    const char* at;
    DWORD effect;
    bool on;
    LONG height;  // 0: not checked
  } expects[] = {
      {"Müller", CFE_BOLD, false, 0}, {"粗体", CFE_BOLD, true, 0},   {"文", CFE_BOLD, true, 0},
      {"大字", CFE_BOLD, false, 360}, {"ital", CFE_ITALIC, true, 0}, {"表格", CFE_BOLD, true, 0},
      {"A2", CFE_BOLD, false, 0},
  };
  for (const Expect& e : expects) {
    LONG pos = Find(d, e.at);
    ASSERT_GE(pos, 0) << e.at;
    EXPECT_EQ((d.CharFormatAt(pos).dwEffects & e.effect) != 0, e.on) << e.at;
    if (e.height) {
      EXPECT_EQ(d.CharFormatAt(pos).yHeight, e.height) << e.at;
    }
  }
  const CHARFORMAT2& chinese = d.CharFormatAt(Find(d, "粗"));
  EXPECT_EQ(chinese.bCharSet, 134);

  // The picture, as a bitmap, where it stood.
  LONG picture = Find(d, "pic") + 3;
  ASSERT_NE(d.At(picture).obj, 0u);
  const richedit::EmbeddedObject* object = d.Object(d.At(picture).obj);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->Extent().cx, 2);
  EXPECT_EQ(object->Extent().cy, 2);
  std::string dib = object->Dib();
  // Two rows of 8 bytes: at 24 bits a pixel a row is 6 bytes padded to a multiple of 4, at 32 bits
  // it is 8 already.
  ASSERT_GE(dib.size(), kDibHeader + 16);
  // Bottom-up rows: the first pixel is the bottom left one, green.
  EXPECT_EQ(static_cast<unsigned char>(dib[kDibHeader + 1]), 255);
  // Pixel bytes run blue, green, red, so offset 2 is the red part.
  EXPECT_EQ(static_cast<unsigned char>(dib[kDibHeader + 2]), 0);

  // Back to the word processor: every character is still there.
  lo.Write("back.rtf", DocumentStream::Save(d, SF_RTF));
  CONVERT(lo, {"back.rtf"}, kText, "");
  std::string back = lo.ReadOut("back.txt");
  if (back.compare(0, 3, "\xEF\xBB\xBF") == 0) back.erase(0, 3);
  EXPECT_NE(back.find(u8"Müller café 粗体中文 大字 ital “引号”—α"), std::string::npos) << back;
  EXPECT_NE(back.find(u8"A1\tB1\nA2\t表格\npic"), std::string::npos) << back;
  EXPECT_NE(back.find("after"), std::string::npos) << back;
}
