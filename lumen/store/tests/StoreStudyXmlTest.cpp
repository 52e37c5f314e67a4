/*
 * Feeds description texts to the study's XML reader and checks which files it hands out, in what
 * order and with which numbers. The reader calls back once for each file it accepts, and the
 * callback stores the item in a record that the test then inspects. The texts cover the folder
 * form, the flat form and the upload form, then the modality limit, broken documents and a
 * callback that refuses. Fields of the study itself, such as its UID, are read from the same
 * record afterwards.
 */
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Reads a description text and records what the reader hands to the callback.
struct Reading {
  std::vector<CStoreStudy::stFileItem> items;
  int result = 0;
  CStoreStudy study;
  CString mode;
};

// Finds its record through the pointer that Read placed in the parameter. The 1 tells the reader
// to go on; a 0 would end the reading.
int Record(CStoreStudy::stOpenXmlParam& param, CStoreStudy::stFileItem& item) {
  static_cast<Reading*>(static_cast<void*>(param.pNetServer))->items.push_back(item);
  return 1;
}

void Read(Reading& r, const char* xml) {
  CStoreStudy::stOpenXmlParam param;
  param.strXml = xml;
  param.pfnAddFile = &Record;
  // The record is carried in a pointer field the local reader leaves alone.
  param.pNetServer = static_cast<CVqNetServer*>(static_cast<void*>(&r));
  r.result = r.study.OpenXML(param);
  r.mode = param.strMode;
}

std::vector<std::string> Names(const Reading& r) {
  std::vector<std::string> names;
  for (const auto& item : r.items) names.push_back(item.strFileName.GetString());
  return names;
}

// Once a Dir is present the Study element is not read, although it comes first. The empty File is
// neither handed out nor given a name.
TEST(DescriptionReader, DirBeforeStudyAndSeriesMode) {
  Reading r;
  Read(r,
       "<r><Study><Image Name='s.dcm'/></Study>"
       "<Dir StudyInstanceUID='1.2' ThumbnailWidth='96' FileCount='2'><Series Number='4' Modality='CT'>"
       "<File Name='a.dcm' SopUID='9'/><File>b.dcm</File><File/><File Number='7' Name='c.dcm'/></Series>"
       "<Series SeriesNumber='7' Description='d' SeriesDir='x'><Image ImageNumber='3' Name='e.dcm'/></Series>"
       "</Dir></r>");
  EXPECT_EQ(1, r.result);
  EXPECT_EQ(CString("SERIES"), r.mode);
  EXPECT_EQ((std::vector<std::string>{"a.dcm", "b.dcm", "c.dcm", "e.dcm"}), Names(r));
  ASSERT_EQ(4u, r.items.size());
  EXPECT_EQ(4, r.items[0].nSeriesNumber);
  EXPECT_EQ(CString("4"), r.items[0].strSerNum);
  // Without a number of its own a file gets its place in the series: a is 1 and b is 2, while c
  // states 7 itself.
  EXPECT_EQ(1, r.items[0].nImageNumber);
  EXPECT_EQ(CString("9"), r.items[0].strSopUID);
  EXPECT_EQ(2, r.items[1].nImageNumber);
  EXPECT_EQ(7, r.items[2].nImageNumber) << "Number before the counter";
  EXPECT_EQ(7, r.items[3].nSeriesNumber);
  EXPECT_EQ(CString(""), r.items[3].strSerNum) << "only Number gives the number text";
  EXPECT_EQ(CString(""), r.items[3].strSeriesDir) << "a description shuts out SeriesDir";
  EXPECT_EQ(3, r.items[3].nImageNumber);
  EXPECT_EQ(CString("0"), r.items[0].strStudyNo);
  EXPECT_EQ(CString("1.2"), r.study.GetStudyUID());
  EXPECT_EQ(96, r.study.GetThumbnailWidth());
  EXPECT_EQ(2, r.study.GetExpectedFileCount());
}

// In the flat folder the Image elements alone count; the File and the Series are passed over, so
// i2 is number 2. MODE is read without regard to case, and each folder gives its index as the
// study number.
TEST(DescriptionReader, FlatModeAndTwoFolders) {
  Reading r;
  Read(r,
       "<r><Dir MODE='Files'><Series Number='1'><File Name='no.dcm'/></Series>"
       "<File Name='f1.dcm'/><Image Name='i1.dcm' ImgPos='p'/><Image>i2.dcm</Image></Dir>"
       "<DIR MODE='series'><Series><File Name='s1.dcm'/></Series></DIR></r>");
  EXPECT_EQ((std::vector<std::string>{"i1.dcm", "i2.dcm", "s1.dcm"}), Names(r));
  ASSERT_EQ(3u, r.items.size());
  EXPECT_EQ(0, r.items[0].nSeriesNumber);
  EXPECT_EQ(2, r.items[1].nImageNumber);
  EXPECT_EQ(CString("p"), r.items[0].strImgPos);
  EXPECT_EQ(CString("0"), r.items[0].strStudyNo);
  EXPECT_EQ(CString("1"), r.items[2].strStudyNo) << "files of two folders never share a series";
  EXPECT_EQ(1, r.items[2].nSeriesNumber) << "the series counter k";
}

// The limit shuts out series by modality, and "P" goes too because it is contained in "PR". The
// thin series is left out as well, so one file remains.
TEST(DescriptionReader, LimitModalityAndThinSlices) {
  CStoreStudy::m_strLimitModality = "PR";
  Reading r;
  Read(r,
       "<r><Dir><Series Modality='PR'><File Name='pr.dcm'/></Series>"
       "<Series Modality='P'><File Name='p.dcm'/></Series>"
       "<Series Modality='CT' IsThinSlice='1'><File Name='thin.dcm'/></Series>"
       "<Series Modality='CT'><File Name='ct.dcm'/></Series></Dir></r>");
  // The limit is static and shared by all studies, so it is cleared before the checks; otherwise
  // it would reach into later tests.
  CStoreStudy::m_strLimitModality = "";
  EXPECT_EQ(std::vector<std::string>{"ct.dcm"}, Names(r));
  EXPECT_EQ(-1, r.study.GetThinSliceCount());
}

// ImageDir is put before the file name, and an Item without a name is skipped. SeriesNumber on the
// Study gives just the number text "12", while the numeric value is the counter 1 unless the Item
// states its own. The lower-case study is ignored and not counted, so the last Study is 2.
TEST(DescriptionReader, UploadForm) {
  Reading r;
  Read(r,
       "<r><UploadInfo><Study StudyInstanceUID='7.7' ImageDir='imgs' SeriesNumber='12' Modality='MR'>"
       "<Item FileName='1.dcm'/><Item/><Item FileName='3.dcm' ImageNumber='9' SeriesNumber='5'/></Study>"
       "<study><Item FileName='x.dcm'/></study>"
       "<Study StudyInstanceUID='8.8'><Item FileName='4.dcm'/></Study></UploadInfo></r>");
  EXPECT_EQ(1, r.result);
  EXPECT_EQ((std::vector<std::string>{"imgs\\1.dcm", "imgs\\3.dcm", "4.dcm"}), Names(r));
  ASSERT_EQ(3u, r.items.size());
  EXPECT_EQ(1, r.items[0].nSeriesNumber);
  EXPECT_EQ(CString("12"), r.items[0].strSerNum);
  EXPECT_EQ(1, r.items[0].nImageNumber);
  EXPECT_EQ(5, r.items[1].nSeriesNumber);
  EXPECT_EQ(9, r.items[1].nImageNumber);
  EXPECT_EQ(2, r.items[2].nSeriesNumber) << "the Study counter s";
  EXPECT_EQ(CString("7.7"), r.study.GetStudyUID()) << "the first Study gives the UID";

  // Element names in this form depend on case: ITEM is not taken for Item, yet the document still
  // counts as read.
  Reading capitals;
  Read(capitals, "<r><UploadInfo><Study><ITEM FileName='1.dcm'/></Study></UploadInfo></r>");
  EXPECT_EQ(1, capitals.result);
  EXPECT_TRUE(capitals.items.empty());
}

// Text that does not parse gives 0. A well-formed document with nothing to read gives 1 and no
// items, so the result alone does not show that files were found.
TEST(DescriptionReader, BadDocuments) {
  const char* texts[] = {"", "<r><Dir>", "not xml at all", "<r/>", "<r><Other/></r>"};
  int expected[] = {0, 0, 0, 1, 1};
  for (size_t i = 0; i < sizeof texts / sizeof *texts; ++i) {
    Reading r;
    Read(r, texts[i]);
    if (*texts[i] == 0) {
      // An empty text means "read the file", which is not given.
      EXPECT_EQ(0, r.result);
      continue;
    }
    EXPECT_EQ(expected[i], r.result) << texts[i];
    EXPECT_TRUE(r.items.empty());
  }
  CStoreStudy study;
  // Without a callback there is nobody to take the files, and the reading fails even though the
  // text is good.
  CStoreStudy::stOpenXmlParam noCallback;
  noCallback.strXml = "<r><Dir><Image Name='a'/></Dir></r>";
  EXPECT_EQ(0, study.OpenXML(noCallback));
}

// The first call answers 0, which must end the reading with result 0. If the reader went on to the
// second image, the counter would show 2.
TEST(DescriptionReader, CallbackRefusalStopsTheReading) {
  CStoreStudy study;
  CStoreStudy::stOpenXmlParam param;
  param.strXml = "<r><Dir><Image Name='a'/><Image Name='b'/></Dir></r>";
  static int calls;
  calls = 0;
  param.pfnAddFile = [](CStoreStudy::stOpenXmlParam&, CStoreStudy::stFileItem&) {
    return ++calls > 1 ? 1 : 0;
  };
  EXPECT_EQ(0, study.OpenXML(param));
  EXPECT_EQ(1, calls);
}

}  // namespace
