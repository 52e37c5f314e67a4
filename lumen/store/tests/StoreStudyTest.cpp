/*
 * Checks study and series records: opening from lists and folders, sorting, splitting, moving
 * images by hand, file records, marks and display texts. The sorting and moving tests write DICOM
 * files, open them through a store manager and compare file names, series sizes and recorded
 * events with fixed lists. The later tests build studies and series directly without a manager,
 * and only the display text test among them writes a file. Return codes are checked closely, since
 * one call may answer 1, 0 or -1 for different outcomes.
 */
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <xml/XML_PARSER.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

using storetest::EventLog;
using storetest::FileSpec;
using storetest::ImageNames;
using storetest::SeriesSizes;
using storetest::WriteStudy;

namespace {

class StudyOrderTest : public ::testing::Test {
 protected:
  // With a description the study is opened from the folder and its FileList.xml, and the options
  // are not passed. Without one it is opened from the path list in the order given.
  CStoreStudy* Open(const std::vector<FileSpec>& files, const std::string& description = "") {
    WriteStudy(folder.path(), files);
    if (!description.empty()) suitetest::WriteFile(folder / "FileList.xml", description);
    CStoreStudy::stStudyParam options;
    options.bSortImage = 0;  // list order, so that sorting has work to do
    CStringArray paths;
    for (const FileSpec& f : files) paths.Add((folder.path() + "\\" + f.name).c_str());
    CStoreStudy* study = description.empty() ? manager.OpenFileArray(paths, "", &options)
                                             : manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
    // Drops the events of opening, so that a test sees just those its own calls cause.
    log.Take();
    return study;
  }

  // The order of these members matters: the log registers with the manager when built and
  // unregisters when destroyed, so the manager must be declared before it.
  suitetest::TempFolder folder{"lumen-order"};
  CStoreManager manager;
  EventLog log{manager};
};

// The study number is compared as text, then series and image as numbers. Images c and b ("10")
// come first, then e ("9", series 1), then a and d ("9", series 2).
TEST_F(StudyOrderTest, SortByStudyNumberTextThenSeriesThenImage) {
  CStoreStudy* study = Open({{"a.dcm", 2, 1, "9"},
                             {"b.dcm", 1, 2, "10"},
                             {"c.dcm", 1, 1, "10"},
                             {"d.dcm", 2, 2, "9"},
                             {"e.dcm", 1, 5, "9"}});
  ASSERT_NE(nullptr, study);
  EXPECT_EQ((std::vector<int>{5}), SeriesSizes(study));
  EXPECT_EQ(0, study->SortImage(0));
  EXPECT_EQ((std::vector<std::string>{"c.dcm", "b.dcm", "e.dcm", "a.dcm", "d.dcm"}), ImageNames(study))
      << "\"10\" sorts before \"9\"";
  // Sorting also rebuilds the series: the single series of five becomes three. Image e shares
  // series number 1 with b and c but gets its own series, because its study number differs.
  EXPECT_EQ((std::vector<int>{2, 1, 2}), SeriesSizes(study));
  EXPECT_EQ((std::vector<std::string>{"30:0", "31:0"}), log.Take());
  EXPECT_EQ(1, study->GetIsSorted());
  EXPECT_EQ(1, study->SortImage(0)) << "already sorted";
  EXPECT_EQ(3, study->GetImageAt(3)->GetIndexInStudy());
}

// The unreadable file goes last and does not stop the others from being ordered. SortImage still
// answers 0, so GetIsSorted is what tells a complete sort from this one.
TEST_F(StudyOrderTest, AnImageThatCannotBeOpenedLeavesTheStudyUnsorted) {
  CStoreStudy* study = Open({{"a.dcm", 2, 1}, {"b.dcm", 1, 1}});
  ASSERT_NE(nullptr, study);
  suitetest::WriteFile(folder / "bad.dcm", "broken");
  study->AddLastLocalFile((folder.path() + "\\bad.dcm").c_str(), 0, nullptr);
  EXPECT_EQ(0, study->SortImage(0));
  EXPECT_EQ((std::vector<std::string>{"b.dcm", "a.dcm", "bad.dcm"}), ImageNames(study));
  EXPECT_EQ(0, study->GetIsSorted()) << "tried again by the next call";
}

// One image with status 0 is enough for SortImage to answer -1, and it does so before any event is
// sent.
TEST_F(StudyOrderTest, UnfinishedStudyIsNotSorted) {
  CStoreStudy* study = Open({{"a.dcm"}});
  ASSERT_NE(nullptr, study);
  CStoreImage* waiting = new CStoreImage;
  waiting->SetStatus(0);
  study->AddImage(waiting, 0, 0);
  study->GetSeriesAt(0)->AddImage(waiting, 0, 0);
  EXPECT_EQ(-1, study->SortImage(1));
  EXPECT_TRUE(log.Take().empty());
}

// The positions are set by hand after opening. As text MLO is greater than CC and R greater than
// L, so the expected order is a descending one, with the view deciding before the side.
TEST_F(StudyOrderTest, MammographyPositionsFromTheDescription) {
  CStoreStudy* study = Open({{"1.dcm", 1, 1, "S1", "MG"},
                             {"2.dcm", 1, 2, "S1", "MG"},
                             {"3.dcm", 1, 3, "S1", "MG"},
                             {"4.dcm", 1, 4, "S1", "MG"}},
                            "<r><Dir><Series Number='1' Modality='MG'>"
                            "<File Name='1.dcm'/><File Name='2.dcm'/><File Name='3.dcm'/><File Name='4.dcm'/>"
                            "</Series></Dir></r>");
  ASSERT_NE(nullptr, study);
  const char* positions[] = {"R CC", "L CC", "R MLO", "L MLO"};
  for (int i = 0; i < 4; ++i) study->GetImageAt(i)->SetMGImagePos(positions[i]);
  EXPECT_EQ(0, study->SortImage(1));
  EXPECT_EQ((std::vector<std::string>{"3.dcm", "4.dcm", "1.dcm", "2.dcm"}), ImageNames(study))
      << "MLO before CC, R before L";
}

// Here the description itself carries MGImagePos, and the study counts as sorted without a call to
// SortImage.
TEST_F(StudyOrderTest, MammographyDescriptionSortsItselfOnceRead) {
  CStoreStudy* study = Open({{"1.dcm", 1, 1, "S1", "MG"}, {"2.dcm", 1, 2, "S1", "MG"}},
                            "<r><Dir><Series Number='1' Modality='MG' MGImagePos='x'>"
                            "<File Name='1.dcm'/><File Name='2.dcm'/></Series></Dir></r>");
  ASSERT_NE(nullptr, study);
  EXPECT_EQ(1, study->GetIsSorted());
}

// The key puts the view first and the side after it. The split at the blank or hyphen goes by
// place and not by meaning, so "CC-R" gives view "R" and side "CC"; text from a comma on is
// dropped, and a lone word is the view.
TEST_F(StudyOrderTest, MammographyKeys) {
  struct Case {
    const char* position;
    const char* view;
    const char* side;
  } cases[] = {{"R CC", "CC", "R"},
               {"R-CC", "CC", "R"},
               {"CC-R", "R", "CC"},
               {"L MLO,x", "MLO", "L"},
               {"CC", "CC", ""}};
  for (const Case& c : cases) {
    // The view is padded to 40 characters, so the side starts at the same column in each key and
    // views of different length still compare first.
    CString view = c.view;
    while (view.GetLength() < 40) view += " ";
    EXPECT_EQ(view + c.side, CStoreStudy::MakeMGKey(c.position)) << c.position;
  }
}

// The series is cut behind the given index: with 1 the first series keeps images 0 and 1 and the
// new one gets the other three. Cutting behind the last image is allowed and leaves an empty
// series.
TEST_F(StudyOrderTest, DivideSeries) {
  struct Case {
    int at;
    std::vector<int> sizes;
  } cases[] = {{4, {5, 0}}, {1, {2, 3}}, {0, {1, 4}}};
  for (const Case& c : cases) {
    CStoreStudy study;
    study.SetMyStoreManager(&manager);
    CStoreSeries* series = new CStoreSeries;
    series->SetSerNum("7");
    study.AddSeries(series, 0);
    for (int i = 0; i < 5; ++i) {
      CStoreImage* image = new CStoreImage;
      study.AddImage(image, 0, 0);
      series->AddImage(image, 0, 0);
    }
    // The callback is a plain function pointer, so the lambda can capture nothing and reaches the
    // study and the texts through statics. They outlive a round of the loop, which is why both are
    // set again each time.
    static CStoreStudy* watched;
    static std::vector<std::string> texts;
    watched = &study;
    texts.clear();
    manager.AddMainFrameFun(reinterpret_cast<CWnd*>(&study), [](int event, void*, void*, CWnd*) {
      texts.push_back(std::to_string(event) + " " + watched->GetSeriesIdDevideFrom().GetString() + ">" +
                      watched->GetSeriesIdDevideTo().GetString());
      return 0;
    });
    EXPECT_EQ(1, study.DevideSeries(0, c.at));
    // Must come before the study goes out of scope, because its address is the key of the
    // registration and the callback reads it through the static pointer.
    manager.DelMainFrameFun(reinterpret_cast<CWnd*>(&study));
    EXPECT_EQ(c.sizes, SeriesSizes(&study)) << c.at;
    // Event 50 comes before the cut, when the target series is still unknown, and event 51 after
    // it, when the new series has index 1.
    EXPECT_EQ((std::vector<std::string>{"50 0>", "51 0>1"}), texts);
    EXPECT_EQ(CString("7"), study.GetSeriesAt(1)->GetSerNum());
    EXPECT_EQ(5, study.GetImageCount()) << "the image list stays";
    // Index 5 is past the end of the first series after each cut, and series 3 does not exist;
    // both are refused with 0.
    EXPECT_EQ(0, study.DevideSeries(0, 5));
    EXPECT_EQ(0, study.DevideSeries(3, 0));
    log.Take();
  }
}

// Dropping an image on itself succeeds but changes nothing and does not mark the order as new.
TEST_F(StudyOrderTest, MovingImagesByHand) {
  CStoreStudy* study =
      Open({{"1.dcm", 1, 1}, {"2.dcm", 1, 2}, {"3.dcm", 1, 3}, {"4.dcm", 1, 4}, {"5.dcm", 1, 5}});
  ASSERT_NE(nullptr, study);
  auto at = [&](int i) { return study->GetImageAt(i); };
  CStoreImage* third = at(2);
  EXPECT_EQ(1, study->DoOrderImage(third, third));
  EXPECT_EQ((std::vector<std::string>{"1.dcm", "2.dcm", "3.dcm", "4.dcm", "5.dcm"}), ImageNames(study));
  EXPECT_EQ(0, study->GetIsNewImageOrder());

  at(3)->SetSelectMark(1);
  at(4)->SetSelectMark(1);
  // Both marked images move, not just the one passed as source: 4 and 5 land before 2 and keep
  // their own order.
  EXPECT_EQ(1, study->DoOrderImage(at(4), at(1)));
  EXPECT_EQ((std::vector<std::string>{"1.dcm", "4.dcm", "5.dcm", "2.dcm", "3.dcm"}), ImageNames(study))
      << "the selected images move as one block before the target";
  EXPECT_EQ(1, study->GetIsNewImageOrder());
  // The log was not emptied between the two moves, so these events cover both calls.
  EXPECT_EQ((std::vector<std::string>{"30:0", "31:0", "30:0", "31:0"}), log.Take());
  EXPECT_EQ(0, study->DoOrderImage(nullptr, at(0)));
}

// An empty list is refused with 0. The names to leave out are matched without regard to case and
// against the file name alone, so "SKIP.DCM" removes "d/skip.dcm" with either kind of separator.
TEST(StudyRecord, FileListSourceRules) {
  CStoreStudy::stStudyParam options;
  options.arrDelFile.Add("SKIP.DCM");
  CStoreStudy study;
  study.SetStudyParam(&options);
  CStringArray files;
  EXPECT_EQ(0, study.OpenFileArray(files, 0));
  for (const char* name : {"d\\1.dcm", "d/skip.dcm", "d\\3.dcm"}) files.Add(name);
  EXPECT_EQ(1, study.OpenFileArray(files, 0));
  ASSERT_EQ(2, study.GetImageCount());
  EXPECT_EQ(3, study.GetImageAt(1)->GetImageNumber()) << "skipped files count in the positions";
  EXPECT_EQ(CString("d"), study.GetImageLocalDir());

  CStoreStudy::stStudyParam one;
  // With this option names that start with different numbers still end up in one series.
  one.bOneSeries = 1;
  CStoreStudy single;
  single.SetStudyParam(&one);
  CStringArray named;
  for (const char* name : {"1_1_a.dcm", "2_1_a.dcm"}) named.Add(name);
  EXPECT_EQ(1, single.OpenFileArray(named, 1));
  EXPECT_EQ(1, single.GetSeriesCount());
}

// A file joins the last series while the series text stays the same, and a new text opens another.
// The new series gets number 1, its place counted from 0, and not the 6 of the text; image numbers
// run on through the whole study.
TEST(StudyRecord, AddLastLocalFileSeries) {
  CStoreStudy study;
  study.AddLastLocalFile("x\\1.dcm", 0, "5");
  study.AddLastLocalFile("x\\2.dcm", 0, "5");
  EXPECT_EQ(1, study.GetSeriesCount());
  study.AddLastLocalFile("x\\3.dcm", 0, "6");
  EXPECT_EQ(2, study.GetSeriesCount());
  EXPECT_EQ(1, study.GetSeriesAt(1)->GetSeriesNumber());
  EXPECT_EQ(3, study.GetImageAt(2)->GetImageNumber());
  EXPECT_EQ(0, study.OpenLocalXML("nofolder.xml"));
}

// Whether the download is finished depends on the status of the images in the list. The expected
// count of 5 does not hold it back when the three present have status 100.
TEST(StudyRecord, DownloadBookkeeping) {
  CStoreStudy study;
  for (int i = 0; i < 3; ++i) {
    CStoreImage* image = new CStoreImage;
    image->SetStatus(0);
    study.AddImage(image, 0, 0);
  }
  EXPECT_EQ(0, study.GetIsFinishDownload());
  study.SetExpectedFileCount(5);
  for (int i = 0; i < 3; ++i) study.GetImageAt(i)->SetStatus(100);
  EXPECT_EQ(1, study.GetIsFinishDownload()) << "every image present is on disk";
  EXPECT_EQ(3, study.AddFileCountDown(0));
}

// SetImage answers the slot it used, or -1 for a null image. For a study set up with
// SetForImageCompare the modality stays "DR" whatever is set later.
TEST(StudyRecord, DiscussionSlotsAndKinds) {
  CStoreStudy study;
  EXPECT_EQ(-1, study.SetImage(nullptr, 0));
  study.SetForImageCompare(2);
  EXPECT_EQ(CString("DR"), study.GetModality());
  study.SetModality("CT");
  EXPECT_EQ(CString("DR"), study.GetModality());
  CStoreImage a, b;
  EXPECT_EQ(0, study.SetImage(&a, -1));
  EXPECT_EQ(1, study.SetImage(&b, 0)) << "index n - 1 appends";
  // The list holds two images, so index 3 makes it grow to four slots, with slot 2 created on the
  // way.
  EXPECT_EQ(3, study.SetImage(&a, 3));
  EXPECT_EQ(4, study.GetImageCount());
  // The images are locals declared after the study and are destroyed before it, so the list must
  // let go of them first.
  study.RemoveAllImage();
  CStoreStudy empty;
  EXPECT_EQ(CString("NULL"), empty.GetModality());
}

TEST(StudyDetails, FileInfoRecords) {
  // The answer is where the second path begins as the tail of the first, ignoring case: "B" is
  // character 5 of the longer path. A first path shorter than the second gives -1.
  EXPECT_EQ(5, CStoreStudy::CompareFilePath("D:\\A\\B\\1.DCM", "b\\1.dcm"));
  EXPECT_EQ(-1, CStoreStudy::CompareFilePath("1.dcm", "a\\1.dcm"));
  CStoreStudy::stFileInfo record;
  EXPECT_EQ(1, CStoreStudy::IsFileInfoChange(&record, nullptr));
  EXPECT_EQ(1, CStoreStudy::SetFileInfoSaved(&record));
  EXPECT_EQ(0, CStoreStudy::IsFileInfoChange(&record, record.pSaved));
  record.strFilePath = "other";
  EXPECT_EQ(0, CStoreStudy::IsFileInfoChange(&record, record.pSaved)) << "the path is not compared";
  record.nIsRptImg = 1;
  EXPECT_EQ(1, CStoreStudy::IsFileInfoChange(&record, record.pSaved));
  delete record.pSaved;
  EXPECT_EQ(0, CStoreStudy::SetFileInfoSaved(nullptr));
}

// The number in the text is replaced by the count of records with nIsRptImg set, here two of
// three. Without records the old number is just removed.
TEST(StudyDetails, ReportImageCountTexts) {
  CStoreStudy study;
  EXPECT_EQ(CString("ZHANG"), study.MakeFileInfo("ZHANG:3", 0));
  auto* records = new CStoreStudy::VFileInfo;
  for (int i = 0; i < 3; ++i) {
    records->push_back(new CStoreStudy::stFileInfo);
    records->back()->strFilePath.Format("s\\%d.dcm", i);
    records->back()->nIsRptImg = i < 2;
  }
  study.SetVFileInfo(records);
  EXPECT_EQ(CString("ZHANG:2"), study.MakeFileInfo("ZHANG:3", 0));
  // The old count line is cut out and the new one appended behind a line break. The break after
  // "tip" stays, hence the blank line.
  EXPECT_EQ(CString("tip\n\n打印数:2"), study.MakeFileInfo("tip\n打印数:3", 1)) << "replaced, not repeated";
  EXPECT_EQ(CString("a\nb\n打印数:2"), study.MakeFileInfo("a\n打印数:9\nb", 1));
  EXPECT_EQ(records->at(1), study.GetFileInfo(CString("C:\\x\\s\\1.dcm")));
  EXPECT_EQ(nullptr, study.GetFileInfo(CString("C:\\x\\s\\9.dcm")));
  CStoreStudy::RemoveFileInfo(records, records->at(2));
  EXPECT_EQ(2u, records->size());
}

// The mark list is found under the root, a study or a studys element, in either case of its name.
// Without marks the list exists but is empty.
TEST(StudyDetails, Marks) {
  struct Case {
    const char* xml;
    int marks;
  } cases[] = {
      {"<r><ViewStatus><Item study_no='1' mark_text='m'/><Item id='2'/></ViewStatus></r>", 2},
      {"<r><studys><ViewStatus><Item/></ViewStatus></studys></r>", 1},
      {"<r><Study><viewstatus><item/><item/><item/></viewstatus></Study></r>", 3},
      {"<r><ViewStatus/></r>", 0},
      {"<r><Other/></r>", 0},
  };
  for (const Case& c : cases) {
    lumen::XML_PARSER xml;
    ASSERT_TRUE(xml.Load_XML(c.xml));
    CStoreStudy study;
    EXPECT_EQ(c.marks, study.LoadMarkInfo(xml)) << c.xml;
    ASSERT_NE(nullptr, study.GetVMarkInfo());
    EXPECT_EQ(size_t(c.marks), study.GetVMarkInfo()->size());
    if (c.marks == 2) {
      EXPECT_EQ(CString("m"), study.GetVMarkInfo()->at(0)->strMarkText);
    }
  }
}

// Name, number and date come from the generated file, not from this test. A Find result of 0 means
// the tip starts with the text, so more may follow it.
TEST(StudyDetails, DisplayTexts) {
  suitetest::TempFolder folder("lumen-texts");
  WriteStudy(folder.path(), {{"a.dcm"}});
  CStoreStudy study;
  CStringArray files;
  files.Add((folder.path() + "\\a.dcm").c_str());
  ASSERT_EQ(1, study.OpenFileArray(files, 0));
  EXPECT_EQ(CString("P-0001"), study.GetDisplayName());
  EXPECT_EQ(CString("Test^Patient"), study.GetPatName());
  EXPECT_EQ(CString("20260101"), study.GetStudyDate());
  CString tip = study.GetDisplayTip();
  EXPECT_EQ(0,
            tip.Find("姓  名:Test^Patient\n检查号:P-0001\n类  别:CT\n日  期:20260101\n序列数:1\n图像数:1"));
  study.SetDisplay("name", "head");
  EXPECT_EQ(0, study.GetDisplayTip().Find("head\n--------\n姓  名:"));
}

// The last argument 1 inserts at the front, giving c, a, b. The middle argument 1 links the image
// to its compare series and leaves its store series unset.
TEST(SeriesRecord, ListOperations) {
  CStoreSeries series, other;
  CStoreImage a, b, c, d, e;
  series.AddImage(&a, 0, 0);
  series.AddImage(&b, 0, 0);
  series.AddImage(&c, 0, 1);
  EXPECT_EQ(&c, series.GetImageAt(0));
  EXPECT_EQ(&series, c.GetMyStoreSeries());
  other.AddImage(&d, 1, 0);
  EXPECT_EQ(nullptr, d.GetMyStoreSeries());
  EXPECT_EQ(&other, d.GetMyCompareSeries());
  EXPECT_EQ(nullptr, series.GetImageAt(-1));
  EXPECT_EQ(nullptr, series.GetImageAt(3));
  series.AddImage(&d, 0, 0);
  series.AddImage(&e, 0, 0);
  // The series is now c, a, b, d, e. Three images from index 3 would run past the end, so nothing
  // is deleted; a count of -1 deletes from index 1 to the end, which is four.
  EXPECT_EQ(0, series.DelImage(3, 3));
  EXPECT_EQ(4, series.DelImage(1, -1));
  EXPECT_EQ(1, series.GetImageCount());
  EXPECT_EQ(0, series.DelImage(-1, 1));
  EXPECT_EQ(0, other.Copy(&series, 1));
  EXPECT_EQ(1, other.Copy(&series, 0));
  EXPECT_EQ(&other, c.GetMyStoreSeries());
  // The copied image is appended behind d, and its store series has changed to the receiving one.
  EXPECT_EQ(1, other.FindImage(&c));
  EXPECT_EQ(-1, other.FindImage(&a));
}

}  // namespace
