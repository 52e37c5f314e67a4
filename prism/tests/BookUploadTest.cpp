// Report book pictures to the study's file server: server texts, remote folders and paths, and
// the worker against a real FTP server: a good batch, a batch whose second file the server
// refuses, a wrong password, two queued tasks, and the progress text.
#include <prism/BookUpload.h>

#include <gtest/gtest.h>

#include <testing/Files.h>
#include <testing/FtpServer.h>
#include <testing/TempFolder.h>

#include <sys/stat.h>

#include <memory>
#include <string>

namespace {

TEST(BookUploadTest, ServerTextsAndRemoteFolders) {
  CBookUploader uploader;
  stUploadTask task;
  // The attribute name matches in another case, the text after the element is ignored, and port 0
  // becomes the FTP default 21.
  EXPECT_TRUE(uploader.ParseUploadServer(
      "<Server ipaddr=\"10.0.0.5\" FtpPort=\"0\" User=\"u\" Pwd=\"p\" ShareName=\"/s\" FilePath=\"Web/a.pdf\"/>xx", &task));
  EXPECT_STREQ(task.strHost, "10.0.0.5");
  EXPECT_EQ(task.ushPort, 21);
  EXPECT_STREQ(task.strUser, "u");
  EXPECT_STREQ(task.strPassword, "p");
  EXPECT_STREQ(task.strStartDir, "/s");
  EXPECT_STREQ(task.strFilePath, "Web/a.pdf");
  // The Server element may also lie below a root element, and a port other than 0 is taken as
  // given.
  EXPECT_TRUE(uploader.ParseUploadServer("<Root><Server IPAddr=\"h\" FtpPort=\"2121\"/></Root>", &task));
  EXPECT_EQ(task.ushPort, 2121);
  EXPECT_FALSE(uploader.ParseUploadServer("<Root><Other/></Root>", &task));
  EXPECT_FALSE(uploader.ParseUploadServer("", &task));
  // Plain text that is not encoded: no decoder here, and a decoder that yields no XML.
  EXPECT_FALSE(uploader.ParseUploadServer("just words", &task));
  // This decoder reports success, so the refusal has to come from its output, which is still no
  // XML.
  CBookUploader decoding([](const CString&, CString& out) {
    out = "no xml";
    return true;
  });
  EXPECT_FALSE(decoding.ParseUploadServer("just words", &task));

  // A last part with an extension is a file and gives way to BOOK. Without one the path is already
  // the folder; backslashes turn into slashes and a trailing one is dropped. The leading dot of
  // ".hidden" does not start an extension.
  EXPECT_STREQ(CBookUploader::RemoteFolder("Web/2024/001/report.pdf"), "Web/2024/001/BOOK");
  EXPECT_STREQ(CBookUploader::RemoteFolder("Web\\2024\\001\\"), "Web/2024/001");
  EXPECT_STREQ(CBookUploader::RemoteFolder("Web/2024/001"), "Web/2024/001");
  EXPECT_STREQ(CBookUploader::RemoteFolder("Web/.hidden"), "Web/.hidden");

  std::unique_ptr<stUploadTask> made;
  // The first call makes the task from the server text. A big and a small picture give two files
  // with the same name, the small one in the folder Small.
  ASSERT_EQ(uploader.AddBookUpload("Book_E1_S2_I3_99.jpg", "/l/big.jpg", "/l/small.jpg",
                                   "<Server IPAddr=\"h\" FilePath=\"Web/2024/001/report.pdf\"/>", &made),
            1);
  ASSERT_EQ(made->files.size(), 2u);
  EXPECT_STREQ(made->files[0].strRemotePath, "Web/2024/001/BOOK/Book_E1_S2_I3_99.jpg");
  EXPECT_STREQ(made->files[1].strRemotePath, "Web/2024/001/BOOK/Small/Book_E1_S2_I3_99.jpg");
  // The task exists now, so its server stays and the text is not parsed. An empty small path adds
  // one file, making three.
  EXPECT_EQ(uploader.AddBookUpload("n.jpg", "/l/n.jpg", "", "ignored once the task exists", &made), 1);
  EXPECT_EQ(made->files.size(), 3u);
  std::unique_ptr<stUploadTask> failed;
  // The server text cannot be parsed, so the call returns 0, yet the task object has been made.
  EXPECT_EQ(uploader.AddBookUpload("n.jpg", "/l/n.jpg", "", "plain", &failed), 0);
  EXPECT_NE(failed, nullptr);  // the caller releases it
  EXPECT_EQ(uploader.AddBookUpload("", "/l/n.jpg", "", "<Server/>", &failed), 0);
}

TEST(BookUploadTest, ProgressText) {
  // Done and total give the percentage: 3 of 4 is 75.00%. A speed of -1 leaves the speed out, a
  // total of 0 gives 0.00% without dividing, and 9 of 4 is capped at 100.00%.
  EXPECT_STREQ(CBookUploader::ProgressText(3, 4, -1), "75.00%");
  EXPECT_STREQ(CBookUploader::ProgressText(0, 0, -1), "0.00%");
  EXPECT_STREQ(CBookUploader::ProgressText(9, 4, -1), "100.00%");
  // 3 MB in 500 ms.
  EXPECT_STREQ(CBookUploader::ProgressText(1, 2, 3.0 * 1048576 * 1000 / 500), "50.00%(6.00MB/s)");
  // Units step at 1024: 2048 bytes per second are 2.00KB/s, and 10 stay in bytes.
  EXPECT_STREQ(CBookUploader::ProgressText(1, 2, 2048), "50.00%(2.00KB/s)");
  EXPECT_STREQ(CBookUploader::ProgressText(1, 2, 10), "50.00%(10.00B/s)");
}

// Runs the uploader against a local FTP server whose root is a folder on disk, so results can be
// read as plain files. Members are destroyed in reverse order, so the uploader goes before the
// server and the folder it uses.
class BookUploadServerTest : public ::testing::Test {
 protected:
  // Without a password the server's own is used, so the logon works. The FilePath names a file, so
  // uploads land in Web/2024/001/BOOK.
  std::string ServerText(const char* password = nullptr) const {
    return "<Server IPAddr=\"127.0.0.1\" FtpPort=\"" + std::to_string(m_ftp.Port()) + "\" User=\"" +
           m_ftp.User() + "\" Pwd=\"" + (password ? password : m_ftp.Password()) +
           "\" ShareName=\"/\" FilePath=\"Web/2024/001/report.pdf\"/>";
  }
  // Makes a task of two files: 200000 patterned bytes first, then a five-byte small copy. Tests
  // rely on this order when the second file is refused.
  std::unique_ptr<stUploadTask> Task(const std::string& name, const char* password = nullptr) {
    std::unique_ptr<stUploadTask> task;
    const std::string big = m_local.Write(name, suitetest::PatternBytes(200000, 1));
    const std::string small = m_local.Write("small-" + name, "small");
    EXPECT_EQ(m_uploader.AddBookUpload(name.c_str(), big.c_str(), small.c_str(), ServerText(password).c_str(), &task),
              1);
    return task;
  }
  // The place on disk where the server stores an uploaded file, relative to the BOOK folder.
  std::string Remote(const std::string& path) const { return m_ftp.Root() + "/Web/2024/001/BOOK/" + path; }

  suitetest::PythonFtpServer m_ftp;
  suitetest::TempFolder m_local{"book-upload"};
  CBookUploader m_uploader;
};

TEST_F(BookUploadServerTest, TwoTasksUploadedOldestFirst) {
  ASSERT_TRUE(m_ftp.Started());
  m_uploader.UploadFiles(Task("a.jpg"));
  // Queued without waiting for the first task, so the uploader has to keep both and take them in
  // order.
  m_uploader.UploadFiles(Task("b.jpg"));
  ASSERT_TRUE(m_uploader.WaitIdle(60000));
  EXPECT_STREQ(m_uploader.GetUploadStatus(), "100%");
  EXPECT_EQ(suitetest::ReadFile(Remote("Small/a.jpg")), "small");
  EXPECT_EQ(suitetest::ReadFile(Remote("Small/b.jpg")), "small");
  EXPECT_TRUE(suitetest::ReadFile(Remote("b.jpg")) == suitetest::PatternBytes(200000, 1));
  struct stat a {}, b {};
  ASSERT_EQ(stat(Remote("a.jpg").c_str(), &a), 0);
  ASSERT_EQ(stat(Remote("b.jpg").c_str(), &b), 0);
  // Compared in whole seconds, and both files may arrive within the same one, so equal times pass.
  EXPECT_LE(a.st_mtim.tv_sec, b.st_mtim.tv_sec);
  // Going idle does not end the worker; this call does, and the next line checks it.
  m_uploader.WaitCloseThread();
  EXPECT_FALSE(m_uploader.IsWorkerRunning());
}

TEST_F(BookUploadServerTest, RefusedSecondFileIsRetriedFiveTimes) {
  ASSERT_TRUE(m_ftp.Started());
  // A file where the small copies' folder must go: the server refuses the second file.
  ASSERT_EQ(system(("mkdir -p '" + Remote("") + "'").c_str()), 0);
  // With a file of this name the server cannot hold a folder Small, so the big picture goes
  // through and the small copy fails on each attempt.
  suitetest::WriteFile(Remote("Small"), "in the way");
  m_uploader.UploadFiles(Task("c.jpg"));
  ASSERT_TRUE(m_uploader.WaitIdle(120000));
  // Each attempt's progress replaces the status; the last attempt's failure and the server's
  // last reply stay after it.
  const std::string status(m_uploader.GetUploadStatus());
  // Attempts count from 0, so the fifth and last is number 4. Reply 550 is FTP's refusal of a file
  // action.
  const std::string last = "4:DoUpload Error();550 ";
  ASSERT_NE(status.find(last), std::string::npos) << status;
  EXPECT_EQ(status.find("5:DoUpload"), std::string::npos) << status;
  // Nothing but the progress stands before the last failure, so the texts of earlier attempts are
  // gone.
  EXPECT_EQ(status.substr(0, status.find(last)), "100.00%") << status;
  // The big picture was not refused and must be complete despite the failed task.
  EXPECT_TRUE(suitetest::ReadFile(Remote("c.jpg")) == suitetest::PatternBytes(200000, 1));
}

// A failed logon sends no file, so no progress text replaces the status and the five failures
// gather in it, numbered 0 to 4.
TEST_F(BookUploadServerTest, WrongPasswordGivesFiveLogonFailures) {
  ASSERT_TRUE(m_ftp.Started());
  m_uploader.UploadFiles(Task("d.jpg", "wrong"));
  ASSERT_TRUE(m_uploader.WaitIdle(120000));
  const std::string status(m_uploader.GetUploadStatus());
  size_t at = 0;
  for (int i = 0; i < 5; ++i) {
    const std::string entry = std::to_string(i) + ":NotLogin(";
    at = status.find(entry, at);
    ASSERT_NE(at, std::string::npos) << status;
    // Moves past the entry just found, so the next number has to come later in the text.
    ++at;
  }
  EXPECT_EQ(status.find("5:NotLogin("), std::string::npos);
  // FTP answers a refused logon with 530.
  EXPECT_NE(status.find(";530"), std::string::npos) << status;
}

}  // namespace
