/*
 * Drives CStoreManager from a folder on disk to the studies, events and compare study that a
 * viewer sees. A test writes files and perhaps a FileList.xml or Info.xml into a temporary folder,
 * opens it with OpenLocalDir and checks the resulting order, series and states. The manager keeps
 * the studies it returns, so a pointer is good until RemoveStudy or RemoveAllStudy. EventLog
 * records the manager's events as "code:index", and Take hands them over and empties the log,
 * which is why tests call it to drop the events of their setup.
 */
#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>

#include <gtest/gtest.h>

#include <ui/UiTest.h>

#include <chrono>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

#include "StoreTestSupport.h"

using storetest::EventLog;
using storetest::FileSpec;
using storetest::ImageNames;
using storetest::SeriesSizes;
using storetest::WriteStudy;

namespace {

class StoreManagerTest : public ::testing::Test {
 protected:
  suitetest::TempFolder folder{"lumen-study"};
  CStoreManager manager;
  // Declared after the manager it refers to, so it is built later and destroyed earlier.
  EventLog log{manager};
};

TEST_F(StoreManagerTest, FolderWithoutDescriptionOpensItsFilesByName) {
  // Written out of order, so the sorted result comes from the numbers in the names: series 1 with
  // images 1 and 2, then series 2 with image 1.
  WriteStudy(folder.path(), {{"1_2_a.dcm"}, {"2_1_a.dcm"}, {"1_1_a.dcm"}});
  suitetest::WriteFile(folder / "notes.txt", "not an image");
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  EXPECT_EQ((std::vector<std::string>{"1_1_a.dcm", "1_2_a.dcm", "2_1_a.dcm"}), ImageNames(study));
  EXPECT_EQ((std::vector<int>{2, 1}), SeriesSizes(study));
  // 10 comes before the study has a place in the list, hence -1; 11 follows with its index.
  EXPECT_EQ((std::vector<std::string>{"10:-1", "11:0"}), log.Take());
  EXPECT_EQ(1, study->GetIsFinishDownload());
  EXPECT_EQ(100, study->GetImageAt(2)->GetStatus());
  CString local = study->GetImageLocalDir();
  local.Replace('\\', '/');
  EXPECT_EQ(CString(folder.path().c_str()), local) << "kept in the stored form with \\";
}

TEST_F(StoreManagerTest, FileListBeforeInfo) {
  WriteStudy(folder.path(), {{"a.dcm", 1, 1}, {"b.dcm", 1, 2}, {"c.dcm", 2, 1}});
  // The list decides both order and numbering: b.dcm comes before a.dcm, and the series is 5
  // although the files were written with series 1. The unlisted c.dcm is left out.
  suitetest::WriteFile(
      folder / "FileList.xml",
      "<r><Dir><Series Number='5'><File Name='b.dcm'/><File Name='a.dcm'/></Series></Dir></r>");
  suitetest::WriteFile(folder / "Info.xml",
                       "<r><UploadInfo><Study><Item FileName='c.dcm'/></Study></UploadInfo></r>");
  // A trailing backslash on the folder is accepted, and the modality passed in becomes the
  // study's.
  CStoreStudy* study = manager.OpenLocalDir((folder.path() + "\\").c_str(), 0, "CT", nullptr);
  ASSERT_NE(nullptr, study);
  EXPECT_EQ((std::vector<std::string>{"b.dcm", "a.dcm"}), ImageNames(study));
  EXPECT_EQ(5, study->GetSeriesAt(0)->GetSeriesNumber());
  EXPECT_EQ(CString("CT"), study->GetModality());

  // Without the list Info.xml is next, which names c.dcm alone. Opening the same folder again adds
  // a second study instead of returning the first.
  std::remove((folder / "FileList.xml").c_str());
  CStoreStudy* info = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, info);
  EXPECT_EQ(std::vector<std::string>{"c.dcm"}, ImageNames(info));
  EXPECT_EQ(2, manager.GetStudyCount());
}

TEST_F(StoreManagerTest, BadDescriptionsGiveNoStudyAndTouchNothingOutside) {
  suitetest::TempFolder outside("lumen-outside");
  suitetest::WriteFile(outside / "secret.dcm", "secret");
  WriteStudy(folder.path(), {{"a.dcm"}});
  // The outside folder's own name plus the file, so that "../" in front of it leads from one
  // temporary folder to its neighbor.
  const std::string away = outside.path().substr(outside.path().rfind('/') + 1) + "/secret.dcm";
  // Links in the study's folder to the outside folder and to the file itself.
  ASSERT_EQ(0, symlink(outside.path().c_str(), (folder / "out").c_str()));
  // The names of both links look like plain entries of the folder; where they lead shows when the
  // link is resolved.
  ASSERT_EQ(0, symlink((outside / "secret.dcm").c_str(), (folder / "leak.dcm").c_str()));
  std::string list = "<r><Dir>";
  // In GBK the byte B6 followed by a backslash reads as one two-byte character, so a split by
  // characters would miss that separator.
  for (const std::string& name : {"../" + away, std::string("..\\..\\etc\\passwd"),
                                  std::string("out/secret.dcm"), std::string("leak.dcm"), "out/../" + away,
                                  // GBK lead bytes before separators: the separators still count.
                                  "\xb6\\..\\..\\" + away, "..\xb6/../../" + away,
                                  // A path's query part is cut off: what is left is the parent and
                                  // the folder itself.
                                  std::string("..?x"), std::string("sub\\..?x")})
    list += "<Image Name='" + name + "'/>";
  suitetest::WriteFile(folder / "FileList.xml", list + "<Image Name='a.dcm'/></Dir></r>");
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  EXPECT_EQ(std::vector<std::string>{"a.dcm"}, ImageNames(study)) << "names leaving the folder are skipped";
  EXPECT_EQ("secret", suitetest::ReadFile(outside / "secret.dcm"));

  // The elements are left open, so the XML does not parse. The open then fails and does not fall
  // back to the file names, although a.dcm is there.
  suitetest::WriteFile(folder / "FileList.xml", "<r><Dir><Image Name='a.dcm'/>");
  log.Take();
  EXPECT_EQ(nullptr, manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr));
  EXPECT_TRUE(log.Take().empty()) << "a study that failed to fill is never listed";
  // The one study left is that of the first open; the failed one is not counted.
  EXPECT_EQ(1, manager.GetStudyCount());
  EXPECT_EQ(nullptr, manager.OpenLocalDir("", 0, "", nullptr));
  EXPECT_EQ(nullptr, manager.OpenLocalDir((folder / "empty").c_str(), 0, "", nullptr));
}

TEST_F(StoreManagerTest, FilesThatAreNotDicomFailOneByOne) {
  WriteStudy(folder.path(), {{"2.dcm"}});
  // The name puts the garbage file first, as image 0. Opening the folder accepts it, and the
  // failure shows when its DICOM object is asked for.
  suitetest::WriteFile(folder / "1.dcm", "garbage");
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  ASSERT_EQ(2, study->GetImageCount());
  // The first image opens on the calling thread, so its failure text is there without a wait.
  EXPECT_EQ(nullptr, study->GetImageAt(0)->GetDicomImage(0, 1));
  EXPECT_EQ(CString("打开失败"), study->GetImageAt(0)->GetStatusText());
  EXPECT_NE(nullptr, study->GetImageAt(1)->GetDicomImage(1, 1));
  EXPECT_EQ("garbage", suitetest::ReadFile(folder / "1.dcm"));
}

TEST_F(StoreManagerTest, FolderOfAHundredThousandFiles) {
  // The files are created from 100000.dcm down to 1.dcm and stay empty, since the names alone give
  // the order.
  for (int i = 0; i < 100000; ++i) {
    std::string path = folder / (std::to_string(100000 - i) + ".dcm");
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    close(fd);
  }
  auto start = std::chrono::steady_clock::now();
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 1, "", nullptr);
  auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  ASSERT_NE(nullptr, study);
  EXPECT_EQ(100000, study->GetImageCount());
  EXPECT_EQ(std::vector<std::string>({"1.dcm"}), std::vector<std::string>({ImageNames(study)[0]}));
  // An empty file is listed like the others and fails with -1000 when it is opened.
  EXPECT_EQ(nullptr, study->GetImageAt(0)->GetDicomImage(0, 1));
  EXPECT_EQ(-1000, study->GetImageAt(0)->GetStatus());
  // A quadratic sort would need about 100000 * 100000 / 2 = 5 * 10^9 comparisons; the limit is
  // wide enough for slow machines.
  EXPECT_LT(seconds, 120.0) << "no quadratic sort";
  manager.RemoveStudy(study);
  EXPECT_EQ(0, manager.GetStudyCount());
}

TEST_F(StoreManagerTest, AThousandImagesOpenWithoutWaitingForTheSeries) {
  std::vector<FileSpec> files;
  for (int i = 1; i <= 1000; ++i) files.push_back({"3_" + std::to_string(i) + "_x.dcm", 3, i});
  WriteStudy(folder.path(), files);
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  ASSERT_EQ(1000, study->GetImageCount());
  EXPECT_NE(nullptr, study->GetImageAt(0)->GetDicomImage(0, 1)) << "the first image is shown at once";
  // Counts the images at 1000 or above, the codes of a loaded one. Less than 999 means that at
  // least one of the others is not loaded yet.
  int opened = 0;
  for (int i = 1; i < 1000; ++i) opened += study->GetImageAt(i)->GetStatus() >= 1000;
  EXPECT_LT(opened, 999) << "the rest is still to be read";
  EXPECT_EQ(nullptr, study->GetImageAt(500)->GetDicomImage(0, 1)) << "queued on the image pool";
  // Polls for about 5 s at 1 ms a step and stops early once the pool has opened the image.
  for (int i = 0; i < 5000 && study->GetImageAt(500)->GetStatus() != 1000; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(1000, study->GetImageAt(500)->GetStatus());
  manager.RemoveStudy(study);
}

TEST_F(StoreManagerTest, EventSequence) {
  WriteStudy(folder.path(), {{"1_1_a.dcm", 1, 1}, {"1_2_a.dcm", 1, 2}, {"1_3_a.dcm", 1, 3}});
  CStoreStudy* first = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  CStoreStudy* second = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_TRUE(first && second);
  // The calls below each send a pair of codes, one before and one after the change: 40 and 41 for
  // the display, 50 and 51 for dividing, 30 and 31 for sorting, 20 and 21 for removing.
  first->SetDisplay("name", "tip");
  first->DevideSeries(0, 0);
  first->SortImage(1);
  manager.RemoveStudy(first);
  manager.RemoveAllStudy();
  // The index is the study's place when the event is sent: the second study is added at 1, and the
  // removed one has -1 in 21 because it has left the list. RemoveAllStudy sends a single pair
  // without a study, shown as N.
  EXPECT_EQ((std::vector<std::string>{"10:-1", "11:0", "10:-1", "11:1", "40:0", "41:0", "50:0", "51:0",
                                      "30:0", "31:0", "20:0", "21:-1", "20:N", "21:N"}),
            log.Take());
  EXPECT_EQ(0, manager.GetStudyCount());
  manager.RemoveStudy(nullptr);
  EXPECT_TRUE(log.Take().empty());
}

// Names count as images unless their extension is excluded. Case does not matter, a missing
// extension passes, and the extension ends at a comma, so "a.xml,1234" is still XML. An empty path
// is no image.
TEST_F(StoreManagerTest, IsImageFileTable) {
  struct Case {
    const char* path;
    int image;
  } cases[] = {{"a\\1.DCM", 1}, {"a\\noext", 1}, {"a\\b.TXT", 0}, {"a.xml,1234", 0}, {"", 0}, {"x.dll", 0}};
  for (const Case& c : cases) EXPECT_EQ(c.image, manager.IsImageFile(c.path)) << c.path;
  // An empty list excludes nothing, so the same kind of file now passes.
  manager.SetExcludedExtensions("");
  EXPECT_EQ(1, manager.IsImageFile("b.txt"));
}

TEST_F(StoreManagerTest, SortByFileName) {
  CStringArray files;
  // x.txt is dropped from the array itself, leaving three names. Series 0000 counts as 9999 and
  // therefore comes after series 1.
  for (const char* name : {"x.txt", "1_2_a.dcm", "1_1_a.dcm", "0000_1_a.dcm"}) files.Add(name);
  EXPECT_EQ(1, manager.SortImageByFileName(files));
  ASSERT_EQ(3, files.GetSize());
  EXPECT_EQ(CString("1_1_a.dcm"), files[0]);
  EXPECT_EQ(CString("1_2_a.dcm"), files[1]);
  EXPECT_EQ(CString("0000_1_a.dcm"), files[2]);
  CStringArray single;
  // "1_2.dcm" has one underscore and so yields no numbers. A single such name makes the sort
  // return 0 and leave the order as it was.
  single.Add("1_2.dcm");
  single.Add("1_1_a.dcm");
  EXPECT_EQ(0, manager.SortImageByFileName(single));
  EXPECT_EQ(CString("1_2.dcm"), single[0]);
  CStringArray none;
  none.Add("a.txt");
  EXPECT_EQ(0, manager.SortImageByFileName(none));
  // Names that are no images are removed even when the sort returns 0.
  EXPECT_EQ(0, none.GetSize());
}

TEST_F(StoreManagerTest, CompareModeAndServerObjects) {
  manager.SetCompareMode(1001);
  EXPECT_EQ(0, manager.GetCompareMode());
  EXPECT_EQ(0, manager.GetCompareMode());
  // Server objects are shared by address, user and password together: the same three give the same
  // object, another password a new one.
  CVqNetServer* a = manager.GetVqNetServer("http://h/", "u", "p");
  EXPECT_EQ(a, manager.GetVqNetServer("http://h/", "u", "p"));
  EXPECT_NE(a, manager.GetVqNetServer("http://h/", "u", "q"));
  EXPECT_EQ(2, manager.GetVqNetServerCount());
  manager.DelVqNetServer(0UL);  // no application object: the profile says nothing is deleted
  EXPECT_EQ(2, manager.GetVqNetServerCount());
  manager.DelVqNetServerAll();
  EXPECT_EQ(0, manager.GetVqNetServerCount());
}

TEST_F(StoreManagerTest, CompareSeriesToggles) {
  WriteStudy(folder.path(), {{"1_1_a.dcm", 1, 1}, {"1_2_a.dcm", 1, 2}, {"1_3_a.dcm", 1, 3}});
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, study);
  log.Take();
  CStoreSeries* source = study->GetSeriesAt(0);
  // The index 1 takes images 0 and 1 of the three.
  EXPECT_EQ(1, manager.AddCompareSeries(source, 1, 0, nullptr, 1));
  CStoreStudy* compare = manager.GetStudyCompare();
  EXPECT_EQ(1, manager.GetCompareMode());
  EXPECT_EQ(1, compare->GetSeriesCount());
  EXPECT_EQ(2, compare->GetImageCount()) << "images 0 to the index";
  EXPECT_EQ(CString("MR"), compare->GetModality());
  EXPECT_EQ(CString("图像对比"), compare->GetDisplayName());
  // C stands for the compare study. It is sorted first, and 11 follows without a 10 before it.
  EXPECT_EQ((std::vector<std::string>{"30:C", "31:C", "11:C"}), log.Take());
  EXPECT_EQ(0, manager.AddCompareSeries(source, 1, 0, nullptr, 1)) << "the second call removes it";
  EXPECT_EQ(0, compare->GetSeriesCount());
  EXPECT_EQ(0, manager.GetCompareMode());
  EXPECT_EQ(1, manager.AddCompareImage(study->GetImageAt(2), nullptr, 0));
  EXPECT_EQ(1, compare->GetImageCount());
  // The compare study borrows from this study, so its series must go in the same step, or it would
  // point to freed images.
  manager.RemoveStudy(study);
  EXPECT_EQ(0, compare->GetSeriesCount()) << "series borrowed from a removed study go";
  EXPECT_EQ(nullptr, compare->GetImageAt(0) ? compare->GetImageAt(0)->GetMyCompareSeries() : nullptr);
}

TEST_F(StoreManagerTest, MammographySortAfterTheLastDownloadRunsOnTheUiThread) {
  // The CC view has the lower number and the earlier name, so the order by name is the reverse of
  // the one expected after the view sort.
  WriteStudy(folder.path(), {{"1.dcm", 1, 1, "S1", "MG", "", "CC"}, {"2.dcm", 1, 2, "S1", "MG", "", "MLO"}});
  CStoreStudy* study = manager.OpenLocalDir(folder.path().c_str(), 0, "MG", nullptr);
  ASSERT_NE(nullptr, study);
  log.Take();
  // Plays the last download: a pool thread, not the UI thread, reports the study as finished.
  std::thread worker([&] {
    CVqNetManager pool;
    pool.Start(1);
    struct Finish : CVqNetBase {
      CStoreStudy* study;
      void DoWork() override { study->SetIsFinishDownload(1); }
    } finish;
    finish.study = study;
    // A folder's study is already finished when it opens, so the flag goes back to 0 first to make
    // the 1 from the pool a change.
    study->SetIsFinishDownload(0);
    pool.AddWork(&finish, 1, 0);
    while (pool.GetPendingCount() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  worker.join();
  EXPECT_TRUE(log.Take().empty()) << "nothing changes under the UI thread's feet";
  // The pool thread left the sort as a message for the UI thread. Pumping runs it here, and just
  // then do the sort events and the new order appear.
  ui::test::PumpMessages();
  EXPECT_EQ((std::vector<std::string>{"30:0", "31:0"}), log.Take());
  EXPECT_EQ((std::vector<std::string>{"2.dcm", "1.dcm"}), ImageNames(study)) << "MLO before CC";
}

}  // namespace
