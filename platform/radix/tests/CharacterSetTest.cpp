// Texts in the character set a file declares come out in the system's code page (GBK, which
// this file's literals are compiled to): the members, GetDicomValue, sequence items, the dump and
// structured report pages; a character GBK has not is one "?".
#include <radix/CDicomImage.h>

#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>

#include <testing/SyntheticStudies.h>

using namespace radix_test;

namespace {

// A small image whose data set gets the character set and the texts given (bytes as written).
struct Texts {
  std::string charset;  // (0008,0005); none when empty
  std::string name;     // Patient's Name, also a person in a sequence item
  std::string text;     // Study Description (LO) and Patient Comments (LT)
};

void WriteTexts(const std::string& path, const Texts& t) {
  ImageSpec s;
  s.rows = s.columns = 8;
  s.bitsAllocated = s.bitsStored = 8;
  WriteNative(path, s);
  DcmFileFormat file;
  ASSERT_TRUE(file.loadFile(path.c_str()).good());
  DcmDataset* ds = file.getDataset();
  if (!t.charset.empty()) ds->putAndInsertString(DCM_SpecificCharacterSet, t.charset.c_str());
  ds->putAndInsertOFStringArray(DCM_PatientName, OFString(t.name.c_str()));
  ds->putAndInsertOFStringArray(DCM_StudyDescription, OFString(t.text.c_str()));
  ds->putAndInsertOFStringArray(DCM_PatientComments, OFString(t.text.c_str()));
  DcmItem* item = nullptr;
  ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_ContentSequence, item, -2).good());
  item->putAndInsertOFStringArray(DCM_PersonName, OFString(t.name.c_str()));
  ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
}

std::string DumpLine(CDicomInfo* info, const char* tag) {
  CStringList lines;
  info->Dump(lines);
  for (POSITION pos = lines.GetHeadPosition(); pos;) {
    const std::string line = lines.GetNext(pos).GetString();
    if (line.rfind(tag, 0) == 0) return line;
  }
  return "";
}

TEST(CharacterSets, TextsOfEverySetComeOutInTheSystemsCodePage) {
  struct Case {
    const char* what;
    Texts written;
    const char* name;  // as the system shows it
    const char* text;
  } cases[] = {
      {"UTF-8",
       {"ISO_IR 192", "Wang^XiaoDong=\xE7\x8E\x8B^\xE5\xB0\x8F\xE6\x9D\xB1",
        "\xE8\x82\xBA\xE7\xBB\x93\xE8\x8A\x82 CT"},
       "Wang^XiaoDong=王^小東",
       "肺结节 CT"},
      {"Latin-1",
       {"ISO_IR 100", "Buc^J\xE9r\xF4me",
        "R\xFC"
        "ckenschmerz"},
       "Buc^Jér?me",
       "Rückenschmerz"},
      {"Greek", {"ISO_IR 126", "\xC4\xE9\xEF\xED\xF5\xF3\xE9\xEF\xF2", "\xE1\xE2\xE3"}, "Διονυσιο?", "αβγ"},
      {"Cyrillic",
       {"ISO_IR 144",
        "\xBB\xEE\xDA"
        "ce\xDC\xD1yp\xD3",
        "\xB0\xB1\xB2"},
       "Люкceмбypг",
       "АБВ"},
      // Neither Arabic nor Hebrew letters are in GBK: each is one "?".
      {"Arabic", {"ISO_IR 127", "\xE2\xC8\xC7\xE6\xEA^\xE4\xE6\xD2\xC7\xD1", "x"}, "?????^?????", "x"},
      {"Hebrew", {"ISO_IR 138", "\xF9\xF8\xE5\xEF^\xE3\xE1\xE5\xF8\xE4", "x"}, "????^?????", "x"},
      {"Japanese ISO 2022",
       {"\\ISO 2022 IR 87",
        "Yamada^Tarou=\x1B$B;3ED\x1B(B^\x1B$BB@O:\x1B(B=\x1B$B$d$^$@\x1B(B^\x1B$B$?$m$&\x1B(B",
        "\x1B$B;3ED\x1B(B"},
       "Yamada^Tarou=山田^太郎=やまだ^たろう",
       "山田"},
      // Hangul is not in GBK; the Chinese characters of the ideographic group are.
      {"Korean ISO 2022",
       {"\\ISO 2022 IR 149",
        "Hong^Gildong=\x1B$)C\xFB\xF3^\x1B$)C\xD1\xCE\xD4\xD7=\x1B$)C\xC8\xAB^\x1B$)C\xB1\xE6\xB5\xBF",
        "\x1B$)C\xFB\xF3"},
       "Hong^Gildong=洪^吉洞=?^??",
       "洪"},
      {"Chinese ISO 2022",
       {"\\ISO 2022 IR 58", "Zhang^San=\x1B$)A\xD5\xC5^\x1B$)A\xC8\xFD", "\x1B$)A\xD5\xC5\xC8\xFD"},
       "Zhang^San=张^三",
       "张三"},
      // A four-byte GB18030 character (a Hangul syllable) has no GBK form.
      {"GB18030",
       {"GB18030", "Wang^XiaoDong=\xCD\xF5^\xD0\xA1\xB6\xAB", "\x83\x36\x84\x33"},
       "Wang^XiaoDong=王^小东",
       "?"},
      {"GBK", {"GBK", "\xD5\xC5^\xC8\xFD", "\xD5\xC5"}, "张^三", "张"},
      // Files that declare nothing are read as the system always read them: GBK.
      {"undeclared", {"", "\xD5\xC5^\xC8\xFD", "\xD5\xC5"}, "张^三", "张"},
      // A value its declared set cannot decode is taken as GBK too.
      {"not UTF-8 though declared", {"ISO_IR 192", "\xD5\xC5^\xC8\xFD", "ok"}, "张^三", "ok"},
  };
  const std::string dir = NewFolder("charsets");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = dir + "/" + std::to_string(&c - cases) + ".dcm";
    WriteTexts(path, c.written);
    CDicomImage image;
    ASSERT_TRUE(image.OpenFile(path.c_str())) << image.GetErrorText().GetString();
    CDicomInfo* info = image.GetDicomInfo();
    EXPECT_STREQ(c.name, info->m_strPatientName.GetString());
    EXPECT_STREQ(c.name, info->GetDicomValue(0x0010, 0x0010).GetString());
    EXPECT_STREQ(c.text, info->GetDicomValue("0008,1030").GetString());
    EXPECT_STREQ(c.text, info->GetDicomValue(0x0010, 0x4000).GetString());
    // Inside a sequence item, under the data set's set.
    EXPECT_STREQ(c.name, info->GetDicomValue(0x0040, 0xA123).GetString());
    // The information window's line.
    EXPECT_NE(std::string::npos, DumpLine(info, "(0010,0010)").find(std::string("[") + c.name + "]"))
        << DumpLine(info, "(0010,0010)");
    EXPECT_NE(std::string::npos, DumpLine(info, "(0008,1030)").find(std::string("[") + c.text + "]"));
  }
}

TEST(CharacterSets, MultipleValuesAndItemsWithSetsOfTheirOwn) {
  const std::string dir = NewFolder("charset-items");
  const std::string path = dir + "/items.dcm";
  WriteTexts(path, Texts{"ISO_IR 100", "Buc^J\xE9r\xF4me",
                         "R\xFC"
                         "cken"});
  {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    DcmDataset* ds = file.getDataset();
    ds->putAndInsertOFStringArray(DCM_OtherPatientNames, "Buc^J\xE9r\xF4me\\M\xFCller^J\xFCrgen");
    ds->putAndInsertString(DCM_WindowCenter, "40\\300");
    ds->putAndInsertString(DCM_WindowWidth, "400\\1500");
    ds->putAndInsertOFStringArray(DCM_WindowCenterWidthExplanation,
                                  "Weichteil\\Kn\xF6"
                                  "chern");
    // An item that declares UTF-8 for itself; its own items inherit it.
    DcmItem* item = nullptr;
    ASSERT_TRUE(ds->findOrCreateSequenceItem(DCM_RequestAttributesSequence, item, -2).good());
    item->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    item->putAndInsertOFStringArray(DCM_RequestedProcedureDescription, "\xE8\x83\xB8\xE9\x83\xA8");
    DcmItem* inner = nullptr;
    ASSERT_TRUE(item->findOrCreateSequenceItem(DCM_ScheduledProtocolCodeSequence, inner, -2).good());
    inner->putAndInsertOFStringArray(DCM_CodeMeaning, "\xE5\xB9\xB3\xE6\x89\xAB");
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  }
  CDicomImage image;
  ASSERT_TRUE(image.OpenFile(path.c_str()));
  CDicomInfo* info = image.GetDicomInfo();
  EXPECT_STREQ("Buc^Jér?me\\Müller^Jürgen", info->GetDicomValue(0x0010, 0x1001).GetString());
  ASSERT_EQ(2, info->m_arrWindowName.GetSize());
  EXPECT_STREQ("Kn?chern", info->m_arrWindowName[1].GetString());
  EXPECT_STREQ("胸部", info->GetDicomValue(0x0032, 0x1060).GetString());
  EXPECT_STREQ("平扫", info->GetDicomValue(0x0008, 0x0104).GetString());
  std::vector<CDicomSequenceItem> items;
  ASSERT_EQ(1, info->GetSequenceItems("0040,0275", {"0032,1060"}, items));
  EXPECT_STREQ("胸部", items[0].values[0].GetString());
  // The dump shows each item's texts from its own set.
  CStringList lines;
  info->Dump(lines);
  std::string all;
  for (POSITION pos = lines.GetHeadPosition(); pos;)
    all += std::string(lines.GetNext(pos).GetString()) + "\n";
  EXPECT_NE(std::string::npos, all.find("[胸部]")) << all;
  EXPECT_NE(std::string::npos, all.find("[平扫]"));
  EXPECT_NE(std::string::npos, all.find("[Buc^Jér?me\\Müller^Jürgen]"));
}

// Files other programs wrote: the character set samples Debian's python3-pydicom ships.
TEST(CharacterSets, SampleFilesOfOtherPrograms) {
  const std::string folder = "/usr/lib/python3/dist-packages/pydicom/data/charset_files";
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) GTEST_SKIP() << folder << " is not there (python3-pydicom)";
  struct Sample {
    const char* file;
    unsigned group, element;
    const char* shown;
  } samples[] = {
      {"chrArab.dcm", 0x0010, 0x0010, "?????^?????"},
      {"chrFren.dcm", 0x0010, 0x0010, "Buc^Jér?me"},
      {"chrFrenMulti.dcm", 0x0010, 0x1001, "Buc^Jér?me\\Buc^Jér?me"},
      {"chrGerm.dcm", 0x0010, 0x0010, "?neas^Rüdiger"},
      {"chrGreek.dcm", 0x0010, 0x0010, "Διονυσιο?"},
      {"chrH31.dcm", 0x0010, 0x0010, "Yamada^Tarou=山田^太郎=やまだ^たろう"},
      // Half-width katakana (ISO 2022 IR 13) are not in GBK.
      {"chrH32.dcm", 0x0010, 0x0010, "????^???=山田^太郎=やまだ^たろう"},
      {"chrHbrw.dcm", 0x0010, 0x0010, "????^?????"},
      {"chrI2.dcm", 0x0010, 0x0010, "Hong^Gildong=洪^吉洞=?^??"},
      {"chrJapMulti.dcm", 0x0010, 0x1001, "やまだ^たろう\\やまだ^たろう"},
      {"chrJapMultiExplicitIR6.dcm", 0x0010, 0x0010, "やまだ^たろう"},
      {"chrKoreanMulti.dcm", 0x0010, 0x0010, "???"},
      {"chrRuss.dcm", 0x0010, 0x0010, "Люкceмбypг"},
      {"chrX1.dcm", 0x0010, 0x0010, "Wang^XiaoDong=王^小東="},
      {"chrX2.dcm", 0x0010, 0x0010, "Wang^XiaoDong=王^小东="},
      // A sequence item in another set than the data set's, and one that inherits it.
      {"chrSQEncoding.dcm", 0x0010, 0x0010, "????^???=山田^太郎=やまだ^たろう"},
      {"chrSQEncoding1.dcm", 0x0010, 0x0010, "????^???=山田^太郎=やまだ^たろう"},
  };
  for (const Sample& s : samples) {
    SCOPED_TRACE(s.file);
    CDicomImage image;
    // Some carry no pixels; the attributes are read all the same.
    image.OpenFile((folder + "/" + s.file).c_str());
    CDicomInfo* info = image.GetDicomInfo();
    ASSERT_TRUE(info->IsDatasetLoaded());
    EXPECT_STREQ(s.shown, info->GetDicomValue(int(s.group), int(s.element)).GetString());
    if (s.group == 0x0010 && s.element == 0x0010 && std::string(s.file).rfind("chrSQ", 0) != 0)
      EXPECT_STREQ(s.shown, info->m_strPatientName.GetString());
  }
}

TEST(CharacterSets, StructuredReportPagesAreGbkAndSaySo) {
  const std::string dir = NewFolder("charset-sr");
  const std::string path = dir + "/sr.dcm";
  ReportSpec spec;
  spec.finding = "\xE8\x82\xBA\xE7\xBB\x93\xE8\x8A\x82 <1 cm";  // UTF-8
  spec.codeMeaning = "\xE8\x82\xBF\xE5\x9D\x97";
  WriteStructuredReport(path, spec);
  {
    DcmFileFormat file;
    ASSERT_TRUE(file.loadFile(path.c_str()).good());
    file.getDataset()->putAndInsertString(DCM_SpecificCharacterSet, "ISO_IR 192");
    ASSERT_TRUE(file.saveFile(path.c_str(), EXS_LittleEndianExplicit).good());
  }
  CDicomImage report;
  report.OpenFile(path.c_str());
  const std::string html = report.GetDicomSRHtml().GetString();
  ASSERT_FALSE(html.empty());
  EXPECT_NE(std::string::npos, html.find("肺结节 &lt;1 cm")) << html;
  EXPECT_NE(std::string::npos, html.find("肿块"));
  EXPECT_NE(std::string::npos, html.find("charset=GBK"));
  // The file itself is left as it was written.
  DcmFileFormat again;
  ASSERT_TRUE(again.loadFile(path.c_str()).good());
  OFString charset;
  again.getDataset()->findAndGetOFString(DCM_SpecificCharacterSet, charset);
  EXPECT_STREQ("ISO_IR 192", charset.c_str());
}

}  // namespace
