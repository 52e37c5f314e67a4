// The upload package (unzipped again with minizip) and the report book: pictures from files with
// their small copies, the book study and its records, the changes for the page and its answer.
#include <prism/UploadPackage.h>
#include <prism/VqCmd.h>

#include <gtest/gtest.h>

#include <store/StoreImage.h>
#include <store/StoreManager.h>
#include <store/StoreSeries.h>
#include <store/StoreStudy.h>
#include <stratum/CxImage.h>
#include <xml/XML_PARSER.h>

#include <testing/Files.h>
#include <testing/Jpeg.h>
#include <testing/TempFolder.h>

#include "../../lumen/store/tests/StoreTestSupport.h"

#include <unzip.h>

#include <filesystem>
#include <map>
#include <string>

namespace {

// Reads each entry whole into memory, keyed by its name as stored, backslashes included. A zip
// that cannot be opened gives an empty map, and two entries of one name would show up as one.
std::map<std::string, std::string> Unzip(const std::string& path) {
  std::map<std::string, std::string> entries;
  unzFile zip = unzOpen64(path.c_str());
  if (!zip) return entries;
  // The loop ends at the end of the list and also on an error, so a damaged zip shows as missing
  // entries.
  for (int more = unzGoToFirstFile(zip); more == UNZ_OK; more = unzGoToNextFile(zip)) {
    char name[512] = {0};
    unz_file_info64 info{};
    unzGetCurrentFileInfo64(zip, &info, name, sizeof name, nullptr, 0, nullptr, 0);
    std::string bytes(info.uncompressed_size, '\0');
    unzOpenCurrentFile(zip);
    // An empty entry has no first byte to read into and is stored as an empty string.
    if (!bytes.empty()) unzReadCurrentFile(zip, &bytes[0], (unsigned)bytes.size());
    unzCloseCurrentFile(zip);
    entries[name] = bytes;
  }
  unzClose(zip);
  return entries;
}

// A picture extension or ".dcm" stays as written, in either case. Other names get ".dcm" added,
// not exchanged, so "x.001" becomes "x.001.dcm" and even "x.dicom" becomes "x.dicom.dcm".
TEST(UploadPackageTest, PackedNames) {
  const std::pair<const char*, const char*> table[] = {
      {"C:\\a\\CT001.000", "CT001.000.dcm"}, {"C:\\a\\x.jpg", "x.jpg"},       {"C:\\a\\x.tiff", "x.tiff"},
      {"C:\\a\\x.TIFF", "x.TIFF"},           {"C:\\a\\noext", "noext.dcm"},   {"C:\\a\\x.001", "x.001.dcm"},
      {"C:\\a\\x.dcm", "x.dcm"},             {"C:\\a\\.abc", ".abc.dcm"},     {"C:\\a\\x.dicom", "x.dicom.dcm"},
  };
  for (const auto& row : table) EXPECT_STREQ(prism::PackedFileName(row.first), row.second) << row.first;
}

TEST(UploadPackageTest, TwoStudiesInOneZipWithTheirDescription) {
  suitetest::TempFolder folder("prism-upload");
  std::filesystem::create_directories(folder / "one");
  storetest::WriteStudy(folder / "one", {{"a.dcm", 3, 1, "S1"}, {"b.dcm", 3, 2, "S1"}});
  std::filesystem::create_directories(folder / "two");
  storetest::WriteStudy(folder / "two", {{"c.001", 5, 1, "S2"}});
  CStoreManager store;
  prism::UploadEntries entries;
  CString info;
  // An empty store gives 0, which sets it apart from the file count that a successful call
  // returns.
  EXPECT_EQ(0, prism::BuildUploadInfo(store, "", "", folder.path().c_str(), 7, entries, info)) << "no study";
  ASSERT_NE(nullptr, store.OpenLocalDir((folder / "one").c_str(), 0, "", nullptr));
  ASSERT_NE(nullptr, store.OpenLocalDir((folder / "two").c_str(), 0, "", nullptr));
  ASSERT_EQ(3, prism::BuildUploadInfo(store, "", "", folder.path().c_str(), 7, entries, info));
  EXPECT_STREQ(info, (folder.path() + "\\7.xml").c_str());
  ASSERT_EQ(3u, entries.size());
  // The entries follow the order of the store, two files of the first study and then this one,
  // although the XML lists the last study first.
  EXPECT_STREQ(entries[2].second, "Image_2\\c.001.dcm");

  int calls = 0;
  // The callback runs once per image and goes on while it returns true; the description is not
  // counted in its total.
  ASSERT_TRUE(prism::ZipUploadPackage(entries, info, [&calls](int done, int total) {
    ++calls;
    EXPECT_EQ(3, total);
    return done <= total;
  }));
  EXPECT_EQ(3, calls);
  // info goes in as the path of the description and comes out as the path of the zip. On failure
  // it keeps its old value, as the cancelled run below checks.
  EXPECT_STREQ(info, (folder.path() + "\\7.zip").c_str());
  EXPECT_FALSE(std::filesystem::exists(folder / "7.xml")) << "the description is packed, then removed";
  auto zip = Unzip(folder / "7.zip");
  // Three images and Info.xml.
  ASSERT_EQ(4u, zip.size());
  EXPECT_EQ(zip["Image_1\\a.dcm"], suitetest::ReadFile(folder / "one/a.dcm"));
  EXPECT_EQ(zip["Image_2\\c.001.dcm"], suitetest::ReadFile(folder / "two/c.001"));
  lumen::XML_PARSER xml;
  ASSERT_TRUE(xml.Load_XML(zip["Info.xml"].c_str()));
  xml.Go_to_Root();
  ASSERT_TRUE(xml.Go_to_Child("UploadInfo", 0));
  EXPECT_STREQ(xml.GetAttributeValue("FilePath", CString(), 0), store.GetStudyAt(0)->GetPatID()) << "the patient id";
  ASSERT_TRUE(xml.Go_to_Child("Study", 0));
  // The last study of the store comes first.
  EXPECT_STREQ(xml.GetAttributeValue("StudyNo", CString(), 0), "2");
  EXPECT_STREQ(xml.GetAttributeValue("ImageDir", CString(), 0), "Image_2");
  // The literal is split before "3" because a hex escape takes in every hex digit that follows it.
  EXPECT_STREQ(xml.GetAttributeValue("MainWindowMode", CString(), 0), "2\xC3\x97" "3") << "as the file carries it";
  ASSERT_TRUE(xml.Go_to_Child("Item", 0));
  EXPECT_STREQ(xml.GetAttributeValue("FileName", CString(), 0), "c.001.dcm");
  CString series;
  series.Format("%d", store.GetStudyAt(1)->GetSeriesAt(0)->GetSeriesNumber());
  EXPECT_STREQ(xml.GetAttributeValue("SeriesNumber", CString(), 0), series);

  // Cancelled after the first file: no package, the ".tmp" and the description stay.
  CString again;
  ASSERT_EQ(3, prism::BuildUploadInfo(store, "P", "F", folder.path().c_str(), 8, entries, again));
  // Copied first, because ZipUploadPackage may rewrite the argument that it gets.
  const CString description = again;
  EXPECT_FALSE(prism::ZipUploadPackage(entries, again, [](int, int) { return false; }));
  EXPECT_STREQ(again, description);
  EXPECT_TRUE(std::filesystem::exists(folder / "8.zip.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder / "8.xml"));
  EXPECT_FALSE(std::filesystem::exists(folder / "8.zip"));
  // An image that is not there stops the packing.
  entries.emplace_back((folder.path() + "/none.dcm").c_str(), "Image_9\\none.dcm");
  // Without a callback nothing can cancel, so the failure has to come from the missing file.
  EXPECT_FALSE(prism::ZipUploadPackage(entries, again, nullptr));
}

// Writes an evenly grey picture, three bytes per pixel, and returns the path so that the call can
// stand where the path is needed. The cast on width makes the whole product size_t.
std::string WriteJpeg(const std::string& path, int width, int height) {
  std::vector<uint8_t> rgb((size_t)width * height * 3, 128);
  suitetest::WriteFile(path, suitetest::EncodeJpeg(width, height, rgb, 90));
  return path;
}

// Follows a picture through the whole chain: BookFromFile copies it, AddToBook records it,
// GetBookChanges describes the unsaved records and ApplySaveImageResult marks them as saved. Each
// step uses what the one before left behind, so the order matters.
TEST(ReportBookTest, FilePicturesIntoANewBookThenItsChangesAndTheSavedAnswer) {
  suitetest::TempFolder folder("prism-book");
  std::filesystem::create_directories(folder / "study");
  storetest::WriteStudy(folder / "study", {{"a.dcm", 3, 1, "S1"}});
  CStoreManager store;
  CStoreStudy* source = store.OpenLocalDir((folder / "study").c_str(), 0, "", nullptr);
  ASSERT_NE(nullptr, source);
  // The book key is the part before the bar, here "ABC", which then appears in the file name and
  // the folder.
  source->SetStudyDetail("ABC|123");
  source->SetFileSvrInfo("<Server IPAddr='127.0.0.1'/>");
  CVqCmd handler;
  handler.m_imageDir = (folder.path() + "/book").c_str();

  const std::string wide = WriteJpeg(folder / "wide.jpg", 800, 600);
  const std::string narrow = WriteJpeg(folder / "narrow.jpg", 150, 40);
  CString name, path, small;
  // Fails on the empty key although the picture exists; the next call has a key but no picture.
  EXPECT_FALSE(handler.BookFromFile(wide.c_str(), "", &name, &path, &small, 200));
  EXPECT_FALSE(handler.BookFromFile((folder / "none.jpg").c_str(), "ABC", &name, &path, &small, 200));
  ASSERT_TRUE(handler.BookFromFile(wide.c_str(), CVqCmd::BookKey(source->GetStudyDetail()), &name, &path, &small, 200));
  EXPECT_EQ(0, std::string(name).rfind("Book_ABC_", 0)) << name.GetString();
  EXPECT_STREQ(path, (folder.path() + "/book\\ABC\\" + std::string(name)).c_str());
  CxImage picture;
  ASSERT_TRUE(picture.Load(small));
  // 800 x 600 is brought to the width limit of 200 with its proportions kept: 600 * 200 / 800 =
  // 150.
  EXPECT_EQ(200u, picture.GetWidth());
  EXPECT_EQ(150u, picture.GetHeight());

  // Starts as null, so the first AddToBook has to supply the book study. The second call passes
  // that study back and adds to it.
  CStoreStudy* book = nullptr;
  ASSERT_TRUE(handler.AddToBook(&store, name, path, small, source, &book));
  ASSERT_NE(nullptr, book);
  EXPECT_STREQ(book->GetModality(), "BOOK");
  EXPECT_STREQ(book->GetStudyDetail(), "ABC|123");
  EXPECT_STREQ(book->GetFileSvrInfo(), source->GetFileSvrInfo());
  CString name2, path2, small2;
  ASSERT_TRUE(handler.BookFromFile(narrow.c_str(), "ABC", &name2, &path2, &small2, 200));
  // With 150 pixels the picture is already within the limit of 200, so the small copy has the same
  // bytes.
  EXPECT_EQ(suitetest::ReadFile(small2.GetString()), suitetest::ReadFile(path2.GetString())) << "narrow: a copy";
  ASSERT_TRUE(handler.AddToBook(&store, name2, path2, small2, source, &book));
  ASSERT_EQ(2u, book->GetVFileInfo()->size());
  // The index is counted from 1, so the second record carries "2".
  EXPECT_STREQ(book->GetVFileInfo()->back()->strImgRptIndex, "2");

  CString xml;
  EXPECT_EQ(-1, handler.GetBookChanges(nullptr, &xml));
  // The source is no book study and gets -2; a null study gets -1. For a book the result is the
  // number of unsaved records.
  EXPECT_EQ(-2, handler.GetBookChanges(source, &xml));
  ASSERT_EQ(2, handler.GetBookChanges(book, &xml));
  lumen::XML_PARSER changes;
  ASSERT_TRUE(changes.Load_XML(xml));
  changes.Go_to_Root();
  ASSERT_TRUE(changes.Go_to_Child("study", 0));
  // The Pointer attribute names the open study, so the answer can be matched to it again. An
  // answer with a Pointer of "1" fits no study and gets -4 below.
  EXPECT_STREQ(changes.GetAttributeValue("Pointer", CString(), 0), CVqCmd::IdentityOf(book));
  EXPECT_STREQ(changes.GetAttributeValue("studymodal", CString(), 0), "BOOK");

  EXPECT_EQ(-1, handler.ApplySaveImageResult(nullptr, xml));
  EXPECT_EQ(-2, handler.ApplySaveImageResult(&store, "not xml"));
  EXPECT_EQ(-3, handler.ApplySaveImageResult(&store, "<info/>"));
  EXPECT_EQ(-4, handler.ApplySaveImageResult(&store, "<info><study Pointer='1'/></info>"));
  // The text of the changes doubles as the answer here, and both records are taken as saved.
  EXPECT_EQ(2, handler.ApplySaveImageResult(&store, xml));
  EXPECT_EQ(0, handler.GetBookChanges(book, &xml)) << "saved records no longer count";

  // A key from the page never leads out of the book folder.
  ASSERT_TRUE(handler.BookFromFile(narrow.c_str(), "..\\..\\x", &name, &path, &small, 0));
  EXPECT_EQ(std::string::npos, std::string(path).find("..")) << path.GetString();
  // small still held the path from the earlier call, so this shows that a limit of 0 makes no
  // small copy and also clears the argument.
  EXPECT_TRUE(small.IsEmpty());
}

}  // namespace
