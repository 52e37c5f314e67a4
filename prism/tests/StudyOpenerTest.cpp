// The study-open engine against real sources on 127.0.0.1: Apache httpd (descriptions, index
// pages, file lists), pyftpdlib, and share folders the base layer maps. Every direct type, the
// referenced studies, the server order (HTTP, then FTP, then the share), study reuse and ReDown.
#include <prism/StudyOpener.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <base/Path.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

#include "../../lumen/store/tests/RemoteTestSupport.h"
#include "../../lumen/store/tests/StoreTestSupport.h"

using storetest::ApacheServer;
using storetest::FileSpec;
using storetest::PutStudy;

namespace {

// An engine whose host hooks only record what they were asked.
class RecordingOpener : public CStudyOpener {
 public:
  using CStudyOpener::CStudyOpener;
  // Counts the requests, including those that statusFails turns down.
  int statusWindows = 0;
  bool statusFails = false;
  // Stands in for the Shift key, so the tests do not depend on the keyboard.
  bool shift = false;
  std::vector<CString> failures;
  std::vector<int> shown;
  int fileServerStarts = 0;
  // Borrowed from the manager and valid while the study is open there; it is not to be deleted
  // here.
  CStoreStudy* openedFirst = nullptr;

 protected:
  BOOL CreateStatusWindow() override {
    ++statusWindows;
    return !statusFails;
  }
  void ShowFailure(const CString& text) override { failures.push_back(text); }
  BOOL IsShiftDown() override { return shift; }
  void ShowStudy(int index) override { shown.push_back(index); }
  void OnFileServer() override { ++fileServerStarts; }
  void OnStudiesOpened(CStoreStudy* first) override { openedFirst = first; }
};

// Three images of one series. The numbers in each name repeat the two numbers of its spec, so a
// name in a test tells which image is meant.
std::vector<FileSpec> ThreeImages() {
  return {{"1_1_a.dcm", 1, 1}, {"1_2_b.dcm", 1, 2}, {"1_3_c.dcm", 1, 3}};
}

// Plain strings, so that a failed check can print the whole status log.
std::vector<std::string> Lines(const CStringArray& lines) {
  std::vector<std::string> out;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) out.push_back(lines[i].GetString());
  return out;
}

// Matches a whole line, unlike LineIndex, which is content with the beginning.
bool HasLine(const CStringArray& lines, const std::string& text) {
  for (INT_PTR i = 0; i < lines.GetSize(); ++i)
    if (lines[i].GetString() == text) return true;
  return false;
}

// Index of the first line that begins with the text; -1 when none.
int LineIndex(const CStringArray& lines, const std::string& head) {
  // Asking rfind to start at 0 tests the beginning of the line alone. The index returned also lets
  // tests compare the order of two status lines.
  for (INT_PTR i = 0; i < lines.GetSize(); ++i)
    if (std::string(lines[i].GetString()).rfind(head, 0) == 0) return int(i);
  return -1;
}

// Points the shares, drives, downloads and temporary files into one temporary folder. These
// settings, apart from the opener's own, are shared by the process, so TearDown must put them back
// or the next test would inherit them.
class StudyOpenerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    CStoreStudy::SetImageTempDir(Win(root / "dl"));
    // With this, "\\srv\pacs\s1" is read from shares/srv/pacs/s1, and with the next line "D:\x"
    // from drives/d/x.
    base::SetSharesRoot(root / "shares");
    base::SetDriveRoot(root / "drives");
    opener.SetTempDir(Win(root / "tmp"));
  }
  void TearDown() override {
    // The studies go first, while the roots that their paths rely on are still set.
    manager.RemoveAllStudy();
    CStoreStudy::SetImageTempDir("");
    base::SetSharesRoot("");
    base::SetDriveRoot("");
  }
  static CString Win(const std::string& path) { return path.c_str(); }
  // Returns 1 when the text opened or showed something and 0 when it did not; it is not a count of
  // studies.
  int Open(const std::string& xml) { return opener.OpenStudy(xml.c_str()); }
  CStoreStudy* Study(int i) { return manager.GetStudyAt(i); }

  // The order of these members matters: the opener is built on the manager, and the folder,
  // declared first, is removed last, after both are gone.
  suitetest::TempFolder root{"prism-open"};
  CStoreManager manager;
  RecordingOpener opener{manager};
};

TEST_F(StudyOpenerTest, PrintImagesOfTheReportProgramOpenAsOneLocalStudy) {
  PutStudy(root / "print", ThreeImages());
  std::string xml = "<exam><Study Type='4' DisplayName='打印图像' LocalDir='" + root / "print" +
                    "' studymodal='PIMG' SortImage='0'/></exam>";
  ASSERT_EQ(1, Open(xml));
  ASSERT_EQ(1, manager.GetStudyCount());
  CStoreStudy* study = Study(0);
  EXPECT_EQ(3, study->GetImageCount());
  EXPECT_EQ(0, study->GetStudyParam().bSortImage);
  EXPECT_EQ(CString("打印图像"), study->GetDisplayName());
  // The hook gets the very study that the manager holds, not a copy.
  EXPECT_EQ(study, opener.openedFirst);
  EXPECT_EQ(1, opener.statusWindows);
  EXPECT_TRUE(HasLine(opener.GetStatusLines(), "正在打开检查 打印图像"));
}

// A plain item name is joined to LocalDir, and an item with a drive is taken as it stands. The
// empty item is dropped, so three items give two images.
TEST_F(StudyOpenerTest, LocalItemsJoinTheFolderUnlessTheyHoldADrive) {
  PutStudy(root / "local", {{"1_1_a.dcm", 1, 1}});
  PutStudy(root / "drives/d/elsewhere", {{"1_2_b.dcm", 1, 2}});
  std::string xml = "<r><Study Type='4' LocalDir='" + root / "local" +
                    "'><Item>1_1_a.dcm</Item><Item></Item><Item>D:\\elsewhere\\1_2_b.dcm</Item></Study></r>";
  ASSERT_EQ(1, Open(xml));
  CStoreStudy* study = Study(0);
  ASSERT_EQ(2, study->GetImageCount());
  // The join uses a backslash even when the folder is written with slashes, so the stored path
  // mixes the two.
  EXPECT_EQ(CString((root / "local").c_str()) + "\\1_1_a.dcm", study->GetImageAt(0)->GetLocalFilePath());
  EXPECT_EQ(CString("D:\\elsewhere\\1_2_b.dcm"), study->GetImageAt(1)->GetLocalFilePath());
}

// Type 4 reads the folder itself and finds one image; type 5 goes into "sub" as well and finds
// two. Opening the same folder again makes a second study, since these carry no StudyDetail to
// recognise them by.
TEST_F(StudyOpenerTest, LocalFolderWithSubfoldersOnlyForTypeFive) {
  PutStudy(root / "tree", {{"1_1_a.dcm", 1, 1}});
  PutStudy(root / "tree/sub", {{"1_2_b.dcm", 1, 2}});
  ASSERT_EQ(1, Open("<r><Study Type='4' LocalDir='" + root / "tree" + "'/></r>"));
  EXPECT_EQ(1, Study(0)->GetImageCount());
  ASSERT_EQ(1, Open("<r><Study Type='5' LocalDir='" + root / "tree" + "'/></r>"));
  EXPECT_EQ(2, Study(1)->GetImageCount());
}

// The return value alone does not tell the cases apart, so the test also looks at the status
// window count, the messages and the number of studies.
TEST_F(StudyOpenerTest, TextsThatAreNoStudiesOpenNothing) {
  EXPECT_EQ(0, Open("not xml at all"));
  EXPECT_EQ(0, opener.statusWindows) << "no status window for a text that is not XML";
  EXPECT_EQ(0, Open(""));
  PutStudy(root / "local", ThreeImages());
  // No Type, an empty Type and an unknown Type are skipped silently.
  EXPECT_EQ(0, Open("<r><Study LocalDir='" + root / "local" + "'/><Study Type='' LocalDir='" +
                    root / "local" + "'/><Study Type='9' LocalDir='" + root / "local" + "'/></r>"));
  EXPECT_EQ(0, manager.GetStudyCount());
  EXPECT_TRUE(opener.failures.empty()) << "the direct form shows no message";
  // A status window that cannot be made opens nothing.
  opener.statusFails = true;
  EXPECT_EQ(0, Open("<r><Study Type='4' LocalDir='" + root / "local" + "'/></r>"));
  EXPECT_EQ(0, manager.GetStudyCount());
}

TEST_F(StudyOpenerTest, EqualDetailsMakeReferencedStudies) {
  for (const char* name : {"a", "b", "c"}) PutStudy(root / name, {{"1_1_x.dcm", 1, 1}});
  std::string xml = "<r>";
  xml += "<Study Type='4' StudyDetail='K1|E1' LocalDir='" + root / "a" + "'/>";
  xml += "<Study Type='4' StudyDetail='K1|E1' LocalDir='" + root / "b" + "'/>";
  xml += "<Study Type='4' StudyDetail='K2|E2' LocalDir='" + root / "c" + "'/></r>";
  // Three studies open, yet the result is 1: it reports success, not their number.
  ASSERT_EQ(1, Open(xml));
  ASSERT_EQ(3, manager.GetStudyCount());
  CStoreStudy *a = Study(0), *b = Study(1), *c = Study(2);
  // The reference goes both ways: a names b and b names a. The third study has another detail and
  // stays alone.
  ASSERT_EQ(1, a->GetArrRefStudys().GetSize());
  EXPECT_EQ(b, a->GetArrRefStudys()[0]);
  ASSERT_EQ(1, b->GetArrRefStudys().GetSize());
  EXPECT_EQ(a, b->GetArrRefStudys()[0]);
  EXPECT_EQ(0, c->GetArrRefStudys().GetSize());
  // The key is the detail's part before "|"; a shown study is asked for by its index.
  EXPECT_TRUE(opener.FindOpenStudy("K2", TRUE));
  // The index counts from 0, so 2 is the third study opened.
  EXPECT_EQ(std::vector<int>{2}, opener.shown);
  // The whole detail is not a key. A caller has to cut it at the bar first, or an open study is
  // not found.
  EXPECT_FALSE(opener.FindOpenStudy("K2|E2", TRUE));
}

// Here File names the study folder on the share, and the images are downloaded from it.
TEST_F(StudyOpenerTest, ShareStudyOfTypeOne) {
  PutStudy(root / "shares/srv/pacs/2020/s1", ThreeImages());
  ASSERT_EQ(1,
            Open("<r><Study Type='1' File='\\\\srv\\pacs\\2020\\s1' Root='\\\\srv\\pacs' DisplayName='共享' "
                 "StudyName='CT' FileSvr='ftp://files'/></r>"));
  CStoreStudy* study = Study(0);
  EXPECT_EQ(3, study->GetImageCount());
  // The images are counted as soon as they are listed, while their files arrive afterwards, so the
  // download needs its own wait.
  EXPECT_TRUE(storetest::WaitForDownloads(study));
  EXPECT_EQ(1, opener.fileServerStarts) << "a file server description starts the pipe listener";
}

TEST_F(StudyOpenerTest, HttpDescriptionListAndItsFolderListing) {
  PutStudy(root / "served/xml", ThreeImages());
  // The description names two of the three files on purpose. A count of 2 shows that it was used,
  // and a count of 3 would mean the folder listing.
  ASSERT_TRUE(storetest::Put(root / "served/xml/FileList.xml",
                             "<r><Dir><Series Number='1'><File Name='1_1_a.dcm'/><File Name='1_2_b.dcm'/>"
                             "</Series></Dir></r>"));
  PutStudy(root / "served/listed", ThreeImages());
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  const std::string base = apache.Url();
  // Type 2 with a description below the root.
  ASSERT_EQ(1, Open("<r><Study Type='2' Root='" + base + "/xml' File='FileList.xml'/></r>"));
  EXPECT_EQ(2, Study(0)->GetImageCount());
  // Type 2 whose description is missing: the listing of the folder that holds it.
  ASSERT_EQ(1, Open("<r><Study Type='2' Root='" + base + "' File='listed/FileList.xml'/></r>"));
  // No description exists in this folder, so the three images can only come from its listing.
  EXPECT_EQ(3, Study(1)->GetImageCount());
  // Also when the description is named by its whole address.
  ASSERT_EQ(1, Open("<r><Study Type='2' File='" + base + "/listed/none.xml'/></r>"));
  EXPECT_EQ(3, Study(2)->GetImageCount());
  // Type 3: the files named below the root.
  ASSERT_EQ(1, Open("<r><Study Type='3' Root='" + base +
                    "/listed/'><Item>1_1_a.dcm</Item><Item>1_3_c.dcm</Item>"
                    "</Study></r>"));
  CStoreStudy* list = Study(3);
  ASSERT_EQ(2, list->GetImageCount());
  EXPECT_TRUE(storetest::WaitForDownloads(list));
  // Index 1 is the second item, 1_3_c.dcm, so the items keep their order. The local path is in
  // Windows form and has to be mapped before the file can be read.
  EXPECT_TRUE(storetest::SamePixels(base::MapPath(list->GetImageAt(1)->GetLocalFilePath()),
                                    root / "served/listed/1_3_c.dcm"));
}

// For a study of modality BOOK, the attributes of an item are carried into its record, and the
// record keeps the bare file name instead of the full address.
TEST_F(StudyOpenerTest, ReportBookItemsBecomeFileInfoRecords) {
  PutStudy(root / "served/book", ThreeImages());
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  ASSERT_EQ(
      1, Open("<r><Study Type='3' studymodal='BOOK' Root='" + apache.Url("/book/") +
              "'><Item file_no='F1' img_no='7' isrptimg='1' img_rpt_index='2'>1_2_b.dcm</Item></Study></r>"));
  CStoreStudy* study = Study(0);
  ASSERT_NE(nullptr, study->GetVFileInfo());
  ASSERT_EQ(1u, study->GetVFileInfo()->size());
  const CStoreStudy::stFileInfo* record = study->GetVFileInfo()->front();
  EXPECT_EQ(CString("1_2_b.dcm"), record->strFilePath);
  EXPECT_EQ(CString("F1"), record->strFileNo);
  EXPECT_EQ(CString("7"), record->strImgNo);
  EXPECT_EQ(CString("2"), record->strImgRptIndex);
  EXPECT_EQ(1, record->nIsRptImg);
  // The item gave no value for this field, so it stays at -1.
  EXPECT_EQ(-1, record->nValue);
}

TEST_F(StudyOpenerTest, ShiftKeepsACopyOfTheParameter) {
  opener.shift = true;
  // This text fails for its empty instance, and still the copy is there: it is written even when
  // nothing opens.
  EXPECT_EQ(0, Open("<r><studys study_instance=''/></r>"));
  EXPECT_TRUE(std::filesystem::exists(root / "tmp/OpenStudy.xml"));
  // Removed so that the next check cannot pass on the copy left by the first call.
  std::filesystem::remove(root / "tmp/OpenStudy.xml");
  EXPECT_EQ(0, Open("<r><Study Type='4' LocalDir='" + root / "none" + "'/></r>"));
  EXPECT_TRUE(std::filesystem::exists(root / "tmp/OpenStudy.xml"));
}

// The same fixture under a second suite name, for texts with <studys> and a list of servers
// instead of <Study> with a Type.
class ServerFormTest : public StudyOpenerTest {};

// An empty instance gives 0 with neither a status window nor a message. A study that is already
// open is found by study_no, "A77" against the detail "A77|E1", and is shown instead of opened.
TEST_F(ServerFormTest, EmptyInstanceFailsSilentlyAndAKnownStudyIsShown) {
  EXPECT_EQ(0, Open("<r><studys study_instance='' study_no='A'/></r>"));
  EXPECT_EQ(0, opener.statusWindows);
  EXPECT_TRUE(opener.failures.empty());
  PutStudy(root / "local", ThreeImages());
  ASSERT_EQ(1, Open("<r><Study Type='4' StudyDetail='A77|E1' LocalDir='" + root / "local" + "'/></r>"));
  // Opening the local study made a status window, so the count starts again from here.
  opener.statusWindows = 0;
  EXPECT_EQ(1, Open("<r><studys study_no='A77' study_instance='x'><servers ip_addr='127.0.0.1' web_port='1'/>"
                    "</studys></r>"));
  EXPECT_EQ(std::vector<int>{0}, opener.shown);
  EXPECT_EQ(1, manager.GetStudyCount());
  EXPECT_EQ(0, opener.statusWindows) << "nothing is opened again";
}

// Both servers run but do not have the study, so HTTP and FTP fail on the missing folder and not
// on a dead port. The share comes last and succeeds.
TEST_F(ServerFormTest, ServersAreTriedOverHttpThenFtpThenTheShare) {
  suitetest::PythonFtpServer ftp;
  ASSERT_TRUE(ftp.Started());
  std::filesystem::create_directories(root / "served");
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  // Only the share holds the study.
  PutStudy(root / "shares/127.0.0.1/pacs/s9", ThreeImages());
  std::string xml =
      "<r><studys study_no='N9' study_instance='s9' StudyDetail='N9|E9' DisplayName='张三'>"
      "<servers ip_addr='127.0.0.1' share_name='pacs' svr_bref='主' web_port='" +
      std::to_string(apache.Port()) + "' ftp_port='" + std::to_string(ftp.Port()) +
      "' comm_id='tester' comm_pwd='secret-pw'/></studys></r>";
  ASSERT_EQ(1, Open(xml));
  const CStringArray& lines = opener.GetStatusLines();
  const int http = LineIndex(lines, "尝试HTTP打开"), ftpLine = LineIndex(lines, "尝试FTP打开");
  const int share = LineIndex(lines, "连接图像服务器[主]"), opened = LineIndex(lines, "打开成功");
  // LineIndex gives -1 for a missing line, which would break this chain at some point, so testing
  // the first index against 0 is enough to prove that the four lines exist.
  EXPECT_TRUE(http >= 0 && http < ftpLine && ftpLine < share && share < opened)
      << ::testing::PrintToString(Lines(lines));
  EXPECT_GE(LineIndex(lines, "HTTP打开失败:"), 0);
  ASSERT_EQ(1, manager.GetStudyCount());
  CStoreStudy* study = Study(0);
  EXPECT_EQ(3, study->GetImageCount());
  // The detail from the text reaches the study whichever way it was opened.
  EXPECT_EQ(CString("N9|E9"), study->GetStudyDetail());
  EXPECT_TRUE(opener.failures.empty());
}

TEST_F(ServerFormTest, FtpOpensWhenHttpFailsAndASecondServerIsNotTried) {
  suitetest::PythonFtpServer ftp;
  ASSERT_TRUE(ftp.Started());
  PutStudy(ftp.Root() + "/pacs/s5", ThreeImages());
  // The second server could deliver the study, so the missing line about it below proves that the
  // search stopped at the first success.
  PutStudy(root / "shares/127.0.0.2/pacs/s5", ThreeImages());
  // HTTP to a port where nothing listens, then FTP; the second server would have the share.
  std::string xml =
      "<r><studys study_instance='s5'>"
      "<servers ip_addr='127.0.0.1' share_name='pacs' web_port='1' ftp_port='" +
      std::to_string(ftp.Port()) + "' comm_id='tester' comm_pwd='secret-pw'/>" +
      "<servers ip_addr='127.0.0.2' share_name='pacs' svr_bref='二'/></studys></r>";
  ASSERT_EQ(1, Open(xml));
  const CStringArray& lines = opener.GetStatusLines();
  EXPECT_GE(LineIndex(lines, "HTTP打开失败:"), 0);
  EXPECT_GE(LineIndex(lines, "HTTP打开成功"), 0);
  // Below 0 means that no line begins this way, so the second server was not contacted.
  EXPECT_LT(LineIndex(lines, "连接图像服务器[二]"), 0) << ::testing::PrintToString(Lines(lines));
  CStoreStudy* study = Study(0);
  ASSERT_EQ(3, study->GetImageCount());
  // The images are listed first and fetched later; this checks that the FTP source also delivers
  // the files.
  EXPECT_TRUE(storetest::WaitForDownloads(study));
}

// Covers three ways to name files over HTTP: a description in the study folder, items in the text,
// and further items for a study that is already open.
TEST_F(ServerFormTest, HttpItemsAndFileListDescriptions) {
  PutStudy(root / "served/web/s1", ThreeImages());
  ASSERT_TRUE(storetest::Put(root / "served/web/s1/FileList.xml",
                             "<r><Dir><Series Number='1'><File Name='1_3_c.dcm'/></Series></Dir></r>"));
  ApacheServer apache(root / "served");
  ASSERT_TRUE(apache.Started());
  // The share and the web folder have different names here. The study lies under "web", so the
  // HTTP address must be built from web_share_name.
  const std::string server =
      "<servers ip_addr='127.0.0.1' share_name='none' web_share_name='web' web_port='" +
      std::to_string(apache.Port()) + "'/>";
  ASSERT_EQ(1, Open("<r><studys study_instance='s1' is_filelist='1'>" + server + "</studys></r>"));
  // The description names one file of the three in the folder, so 1 shows that is_filelist was
  // followed.
  EXPECT_EQ(1, Study(0)->GetImageCount());
  ASSERT_EQ(1, Open("<r><studys study_instance='s1'><Item>1_1_a.dcm</Item><Item>1_2_b.dcm</Item>" + server +
                    "</studys></r>"));
  CStoreStudy* items = Study(1);
  ASSERT_EQ(2, items->GetImageCount());
  ASSERT_NE(nullptr, items->GetVFileInfo());
  // In this form items leave records even though the study is not a book.
  EXPECT_EQ(2u, items->GetVFileInfo()->size());
  // More files for the open study, by its identity number.
  const CString identity = CStudyOpener::StudyIdentity(items);
  ASSERT_EQ(1, Open("<r><studys CStoreStudy='" + std::string(identity.GetString()) +
                    "' study_instance='s1'><Item>1_3_c.dcm</Item>" + server + "</studys></r>"));
  // No study was added: the two images of the open one became three, and so did its records.
  EXPECT_EQ(2, manager.GetStudyCount());
  EXPECT_EQ(3, items->GetImageCount());
  EXPECT_EQ(3u, items->GetVFileInfo()->size());
  // Without items, a live identity number has nothing to add; a dead one is ignored.
  EXPECT_EQ(1, Open("<r><studys CStoreStudy='" + std::string(identity.GetString()) +
                    "' study_instance='s1'/></r>"));
  // Emptied so that the size of 1 below counts the message of this attempt alone.
  opener.failures.clear();
  EXPECT_EQ(0, Open("<r><studys CStoreStudy='12345' study_instance='nothing'>" + server + "</studys></r>"));
  ASSERT_EQ(1u, opener.failures.size()) << "a server form that opened nothing shows its status";
  // Find returns -1 when the text is absent, so the message has to contain the failed HTTP attempt
  // somewhere.
  EXPECT_NE(-1, opener.failures[0].Find("HTTP打开失败:"));
}

// CloseBefore closes the open studies and ReDown empties the download folder first. Since the
// folder is named by the text, the emptying must be limited to the cache; a folder outside it is
// replaced by one inside and the study still opens.
TEST_F(ServerFormTest, CloseBeforeAndReDownStayInsideTheDownloadCache) {
  PutStudy(root / "shares/srv/pacs/s2", ThreeImages());
  PutStudy(root / "local", ThreeImages());
  ASSERT_EQ(1, Open("<r><Study Type='4' LocalDir='" + root / "local" + "'/></r>"));
  // A download folder outside the cache is never emptied nor written.
  ASSERT_TRUE(storetest::Put(root / "precious/keep.txt", "keep"));
  std::string xml = "<r><studys study_instance='s2' CloseBefore='1' ReDown='1' LocalDir='" +
                    root / "precious" + "'><servers ip_addr='srv' share_name='pacs'/></studys></r>";
  ASSERT_EQ(1, Open(xml));
  EXPECT_TRUE(std::filesystem::exists(root / "precious/keep.txt"));
  ASSERT_EQ(1, manager.GetStudyCount()) << "the open study was closed first";
  CStoreStudy* study = Study(0);
  EXPECT_TRUE(storetest::WaitForDownloads(study));
  // Find gives 0 when the path begins with the cache root, so the files did not go to the folder
  // that was asked for.
  EXPECT_EQ(0, study->GetImageAt(0)->GetLocalFilePath().Find(CStudyOpener::DownloadCacheRoot()));
  // Nor one that only reads as inside: a link in the cache to it, a GBK lead byte before a
  // separator, climbing parts.
  const CString cacheRoot = CStudyOpener::DownloadCacheRoot();
  // The folder has to exist before a link can be made in it.
  std::filesystem::create_directories(base::MapPath(cacheRoot));
  ASSERT_EQ(0, symlink((root / "precious").c_str(), base::MapPath(cacheRoot + "\\out").c_str()));
  // In GBK the byte 0xB6 takes the following backslash as its second half, so such a reading sees
  // one name part fewer than a reading by bytes does. The ".." then cancels a different part, and
  // both readings must not lead out.
  const std::string climb = std::string(cacheRoot.GetString()) + "\\\xb6\\..";
  for (const std::string& dir :
       {std::string(cacheRoot.GetString()) + "\\out", climb + "\\..\\..\\..\\precious",
        std::string(cacheRoot.GetString()) + "\\..\\..\\precious", climb}) {
    // Names the folder in a failure message, since the four rounds share the same checks.
    SCOPED_TRACE(dir);
    xml = "<r><studys study_instance='s2' CloseBefore='1' ReDown='1' LocalDir='" + dir +
          "'><servers ip_addr='srv' share_name='pacs'/></studys></r>";
    // CloseBefore drops the study of the round before, so Study(0) is the one just opened.
    ASSERT_EQ(1, Open(xml));
    EXPECT_TRUE(storetest::WaitForDownloads(Study(0)));
    // The old file must keep its content, and the next line checks that no image was written
    // beside it.
    EXPECT_EQ("keep", suitetest::ReadFile(root / "precious/keep.txt"));
    EXPECT_FALSE(std::filesystem::exists(root / "precious/1_1_a.dcm"));
    // Comparing the beginning of the path would not do here, because a path can start with the
    // cache root and still leave it through ".." or a link.
    EXPECT_TRUE(base::FileInsideFolder(cacheRoot, Study(0)->GetImageAt(0)->GetLocalFilePath()));
  }
  // One inside the cache is emptied first.
  const CString cache = CStudyOpener::DownloadCacheRoot() + "\\mine";
  ASSERT_TRUE(storetest::Put(base::MapPath(cache + "\\old.txt"), "old"));
  xml = "<r><studys study_instance='s2' CloseBefore='1' ReDown='1' LocalDir='" +
        std::string(cache.GetString()) + "'><servers ip_addr='srv' share_name='pacs'/></studys></r>";
  ASSERT_EQ(1, Open(xml));
  // The old file is gone, so ReDown cleared the folder before the new files came.
  EXPECT_FALSE(std::filesystem::exists(base::MapPath(cache + "\\old.txt")));
  EXPECT_TRUE(storetest::WaitForDownloads(Study(0)));
}

TEST_F(ServerFormTest, AnEmptyFirstShareIsPassedOverAndAnOfflineServerIsGivenUp) {
  // The folder exists but is empty, so the connection works and it is the missing content that
  // rules this server out.
  std::filesystem::create_directories(root / "shares/one/pacs/s3");
  PutStudy(root / "shares/two/pacs/s3", ThreeImages());
  // This share holds the images too. Nothing but on_line='0' keeps the server from being used.
  PutStudy(root / "shares/off/pacs/s3", ThreeImages());
  // The first server is taken only when its folder holds a file; later ones when they connect.
  std::string xml =
      "<r><studys study_instance='s3'><servers ip_addr='one' share_name='pacs'/>"
      "<servers ip_addr='off' share_name='pacs' on_line='0'/><servers ip_addr='two' share_name='pacs'/>"
      "</studys></r>";
  ASSERT_EQ(1, Open(xml));
  const CStringArray& lines = opener.GetStatusLines();
  // The first line belongs to the empty server "one" and the second to "off", so their order
  // follows the order of the servers in the text.
  const int empty = LineIndex(lines, "目录中没有文件"), givenUp = LineIndex(lines, "放弃连接");
  EXPECT_TRUE(empty >= 0 && empty < givenUp) << ::testing::PrintToString(Lines(lines));
  // "off" and "two" both hold three images, so the count shows that a study opened, and the line
  // about giving up shows which server was skipped.
  EXPECT_EQ(3, Study(0)->GetImageCount());
}

}  // namespace
