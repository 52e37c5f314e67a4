// Printing to the queues of a print server of the test's own (cupsd on 127.0.0.1).
#include <gdi/Gdi.h>
#include <gtest/gtest.h>

#include <base/CodePage.h>
#include <base/Error.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <testing/CupsServer.h>
#include <testing/Files.h>
#include <testing/LoopbackServer.h>
#include <testing/PdfText.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

const char kWard[] = "Ward-Laser";
const char kChineseQueue[] = "放射科打印机";  // GBK here, UTF-8 on the server

std::string Utf8(const char* gbk) { return base::AnsiToUtf8(CString(gbk)); }

// Prints pages of text on a printer DC and ends the document; EndDoc's result (the job id of
// StartDoc when that failed).
int PrintPages(HDC dc, const char* doc, const std::vector<std::string>& pages, bool end = true) {
  DOCINFO di{};
  di.cbSize = sizeof di;
  di.lpszDocName = doc;
  int job = StartDoc(dc, &di);
  if (job <= 0) return job;
  HFONT f = CreateFont(-GetDeviceCaps(dc, LOGPIXELSY) / 6, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0,
                       0, 0, "Arial");
  HGDIOBJ old = SelectObject(dc, f);
  for (const std::string& text : pages) {
    EXPECT_GT(StartPage(dc), 0);
    TextOut(dc, 100, 100, text.c_str(), static_cast<int>(text.size()));
    EXPECT_GT(EndPage(dc), 0);
  }
  SelectObject(dc, old);
  DeleteObject(f);
  return end ? EndDoc(dc) : job;
}

std::vector<std::string> Names(DWORD flags, DWORD level) {
  DWORD needed = 0, count = 0;
  EnumPrinters(flags, nullptr, level, nullptr, 0, &needed, &count);
  std::vector<unsigned char> buf(needed);
  std::vector<std::string> names;
  if (!EnumPrinters(flags, nullptr, level, buf.data(), needed, &needed, &count)) return names;
  for (DWORD i = 0; i < count; ++i) {
    if (level == 1) names.push_back(reinterpret_cast<PRINTER_INFO_1*>(buf.data())[i].pName);
    if (level == 2) names.push_back(reinterpret_cast<PRINTER_INFO_2*>(buf.data())[i].pPrinterName);
    if (level == 4) names.push_back(reinterpret_cast<PRINTER_INFO_4*>(buf.data())[i].pPrinterName);
  }
  return names;
}

class CupsPrinting : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!suitetest::CupsServer::Unavailable().empty()) GTEST_SKIP() << suitetest::CupsServer::Unavailable();
    gdi::PrinterConfig pdf;
    pdf.name = "Office PDF";
    pdf.folder = (dir / "pdf").string();
    gdi::PrinterConfig film;
    film.name = "Film";
    film.kind = gdi::PrinterKind::Png;
    film.folder = (dir / "png").string();
    gdi::SetPrinters({pdf, film}, "Office PDF");
    // The jobs' private files go into the test's folder, where leftovers show.
    fs::create_directories(spool);
    const char* tmp = std::getenv("TMPDIR");
    oldTmp = tmp ? tmp : "";
    setenv("TMPDIR", spool.c_str(), 1);
    ASSERT_TRUE(cups.Start()) << cups.Error();
    ASSERT_TRUE(cups.AddFileQueue(kWard, wardOut)) << cups.Error();
    ASSERT_TRUE(cups.AddFileQueue(Utf8(kChineseQueue), chineseOut)) << cups.Error();
    ASSERT_TRUE(cups.AddFileQueue("Film", filmOut)) << cups.Error();
    setenv("CUPS_SERVER", cups.ServerAddress().c_str(), 1);
  }

  void TearDown() override {
    if (oldTmp.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", oldTmp.c_str(), 1);
    unsetenv("CUPS_SERVER");
    gdi::RefreshPrinters();
    if (HasFailure()) std::fprintf(stderr, "cupsd log:\n%s\n", cups.Log().c_str());
  }

  bool SpoolIsEmpty() const { return fs::is_empty(spool); }

  suitetest::TempFolder folder{"gdi-cups"};
  fs::path dir = folder.path();
  std::string spool = (dir / "spool").string();
  std::string wardOut = (dir / "ward.pdf").string();
  std::string chineseOut = (dir / "chinese.pdf").string();
  std::string filmOut = (dir / "film.pdf").string();
  std::string oldTmp;
  suitetest::CupsServer cups;
};

}  // namespace

TEST_F(CupsPrinting, QueuesAreListedAfterTheFilePrintersAndTheDefaultFollowsTheRules) {
  // Every level lists the file printers, then the queues; a queue named like a file printer is
  // told apart.
  const std::vector<std::string> expected{"Office PDF", "Film", "Film (CUPS)", kWard, kChineseQueue};
  for (DWORD level : {1u, 2u, 4u}) {
    std::vector<std::string> names = Names(PRINTER_ENUM_LOCAL, level);
    std::sort(names.begin() + 2, names.end());
    std::vector<std::string> sorted = expected;
    std::sort(sorted.begin() + 2, sorted.end());
    EXPECT_EQ(names, sorted) << "level " << level;
  }
  std::vector<gdi::PrinterConfig> all = gdi::Printers();
  const gdi::PrinterConfig* chinese = nullptr;
  for (const gdi::PrinterConfig& p : all)
    if (p.name == kChineseQueue) chinese = &p;
  ASSERT_NE(chinese, nullptr);
  EXPECT_EQ(chinese->kind, gdi::PrinterKind::Cups);
  EXPECT_EQ(chinese->queue, Utf8(kChineseQueue));
  EXPECT_EQ(chinese->paper, DMPAPER_A4);  // the queue's media-default

  // Level 2 of a queue through its GBK name: its address, model and settings.
  HANDLE h = nullptr;
  ASSERT_TRUE(OpenPrinter(kChineseQueue, &h, nullptr));
  std::vector<unsigned char> buf(32768);
  DWORD needed = 0;
  ASSERT_TRUE(GetPrinter(h, 2, buf.data(), static_cast<DWORD>(buf.size()), &needed));
  auto* info = reinterpret_cast<PRINTER_INFO_2*>(buf.data());
  EXPECT_STREQ(info->pPrinterName, kChineseQueue);
  EXPECT_NE(std::string(info->pPortName).find("/printers/"), std::string::npos) << info->pPortName;
  EXPECT_STREQ(info->pDriverName, "File PDF");
  ASSERT_NE(info->pDevMode, nullptr);
  EXPECT_EQ(info->pDevMode->dmPaperSize, DMPAPER_A4);
  EXPECT_STREQ(reinterpret_cast<char*>(info->pDevMode->dmDeviceName), kChineseQueue);
  EXPECT_FALSE(info->Attributes & PRINTER_ATTRIBUTE_DEFAULT);
  DEVMODE dm{};
  EXPECT_EQ(DocumentProperties(nullptr, h, kChineseQueue, &dm, nullptr, DM_OUT_BUFFER), IDOK);
  EXPECT_EQ(dm.dmPaperWidth, 2100);
  EXPECT_TRUE(ClosePrinter(h));

  // The setting names the default: it stays, whatever the server says.
  ASSERT_TRUE(cups.SetDefaultQueue(kWard)) << cups.Error();
  gdi::RefreshPrinters();
  EXPECT_EQ(gdi::DefaultPrinterName(), "Office PDF");
  EXPECT_EQ(Names(PRINTER_ENUM_DEFAULT, 4), std::vector<std::string>{"Office PDF"});
  // No setting names one: the server's default.
  std::vector<gdi::PrinterConfig> files(all.begin(), all.begin() + 2);
  gdi::SetPrinters(files, "");
  char name[256];
  DWORD size = sizeof name;
  ASSERT_TRUE(GetDefaultPrinter(name, &size));
  EXPECT_STREQ(name, kWard);
  EXPECT_EQ(Names(PRINTER_ENUM_DEFAULT, 2), std::vector<std::string>{kWard});
  // A queue added a moment ago is found by name before the list would be asked again.
  ASSERT_TRUE(cups.AddFileQueue("Late", (dir / "late.pdf").string())) << cups.Error();
  HDC late = CreateDC("WINSPOOL", "Late", nullptr, nullptr);
  EXPECT_NE(late, nullptr);
  DeleteDC(late);
}

TEST_F(CupsPrinting, ADocumentArrivesAsOnePdfJobWithItsTitleCopiesPaperAndOrientation) {
  // Two copies of an A5 landscape document at 150 dpi, named in Chinese.
  DEVMODE dm{};
  dm.dmSize = sizeof dm;
  dm.dmFields = DM_COPIES | DM_PAPERSIZE | DM_ORIENTATION | DM_PRINTQUALITY;
  dm.dmCopies = 2;
  dm.dmPaperSize = DMPAPER_A5;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPrintQuality = 150;
  HDC dc = CreateDC("WINSPOOL", kWard, nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 150);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 1240);  // 210 mm across at 150 dpi
  EXPECT_GT(PrintPages(dc, "检查报告 7", {"First page of the ward", "Second page 检查结果"}), 0);
  DeleteDC(dc);
  EXPECT_TRUE(gdi::LastPrintedFiles().empty());  // nothing stays on this machine
  EXPECT_TRUE(SpoolIsEmpty());
  ASSERT_TRUE(cups.WaitIdle(kWard)) << cups.Error();
  ASSERT_EQ(suitetest::PdfPages(wardOut), 2);
  EXPECT_NE(suitetest::RunCommand("pdfinfo '" + wardOut + "'").find("595.276 x 419.528"), std::string::npos);
  EXPECT_NE(std::string(suitetest::PdfText(wardOut, 1)).find("First page of the ward"), std::string::npos);
  EXPECT_NE(std::string(suitetest::PdfText(wardOut, 2)).find("检查结果"), std::string::npos);
  std::vector<suitetest::CupsServer::Job> jobs = cups.Jobs(kWard);
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, Utf8("检查报告 7"));
  EXPECT_EQ(jobs[0].copies, 2);
  EXPECT_EQ(jobs[0].media, "iso_a5_148x210mm");
  EXPECT_EQ(jobs[0].orientation, "landscape");
  EXPECT_EQ(jobs[0].format, "application/pdf");
  EXPECT_EQ(jobs[0].state, "completed");
  // The callers draw only the pages of a range, so the job never carries one to cut again.
  EXPECT_EQ(jobs[0].pageRanges, "");

  // Without a DEVMODE: the queue's own paper (A4), one copy, portrait; the GBK name works.
  dc = CreateDC(nullptr, kChineseQueue, nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  EXPECT_GT(PrintPages(dc, "第二份", {"Only page"}), 0);
  DeleteDC(dc);
  ASSERT_TRUE(cups.WaitIdle(Utf8(kChineseQueue))) << cups.Error();
  EXPECT_NE(suitetest::RunCommand("pdfinfo '" + chineseOut + "'").find("595.276 x 841.89"),
            std::string::npos);
  jobs = cups.Jobs(Utf8(kChineseQueue));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, Utf8("第二份"));
  EXPECT_EQ(jobs[0].copies, 1);
  EXPECT_EQ(jobs[0].media, "iso_a4_210x297mm");
  EXPECT_EQ(jobs[0].orientation, "portrait");

  // A document the caller sends to a file of its own does not go to the queue; an aborted one
  // sends nothing.
  dc = CreateDC("WINSPOOL", kWard, nullptr, nullptr);
  const std::string own = (dir / "own.pdf").string();
  DOCINFO di{sizeof(DOCINFO), "to file", own.c_str(), nullptr, 0};
  ASSERT_GT(StartDoc(dc, &di), 0);
  StartPage(dc);
  TextOut(dc, 10, 10, "own file", 8);
  EndPage(dc);
  EXPECT_GT(EndDoc(dc), 0);
  EXPECT_NE(std::string(suitetest::PdfText(own)).find("own file"), std::string::npos);
  EXPECT_GT(PrintPages(dc, "aborted", {"never sent"}, false), 0);
  EXPECT_GT(AbortDoc(dc), 0);
  DeleteDC(dc);
  EXPECT_TRUE(SpoolIsEmpty());
  EXPECT_EQ(cups.Jobs(kWard).size(), 1u);
}

TEST_F(CupsPrinting, AJobThatCannotBeSentFailsEndDocAndKeepsThePdf) {
  struct Case {
    const char* what;
    std::function<bool()> breakIt;
    DWORD error;
    const char* kept;
  };
  const Case cases[] = {
      {"the queue was deleted", [&] { return cups.RemoveQueue(kWard); }, ERROR_PRINTER_DELETED,
       "Ward report.pdf"},
      {"the queue refuses jobs", [&] { return cups.AddFileQueue(kWard, wardOut) && cups.RejectJobs(kWard); },
       ERROR_PRINT_CANCELLED, "Ward report (2).pdf"},
      {"the server stopped",
       [&] {
         cups.Stop();
         return true;
       },
       RPC_S_SERVER_UNAVAILABLE, "Ward report (3).pdf"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HDC dc = CreateDC("WINSPOOL", kWard, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    int job = PrintPages(dc, "Ward report", {std::string("Kept because ") + c.what}, false);
    EXPECT_GT(job, 0);  // StartDoc's job id
    ASSERT_TRUE(c.breakIt()) << cups.Error();
    SetLastError(0);
    EXPECT_EQ(EndDoc(dc), SP_ERROR);
    EXPECT_EQ(GetLastError(), c.error);
    DeleteDC(dc);
    // The document is kept beside the PDF printer's output, under its name, and said so.
    const std::string kept = (dir / "pdf" / c.kept).string();
    EXPECT_EQ(gdi::LastPrintedFiles(), std::vector<std::string>{kept});
    EXPECT_NE(std::string(suitetest::PdfText(kept)).find(c.what), std::string::npos);
    EXPECT_TRUE(SpoolIsEmpty());
  }
  EXPECT_FALSE(fs::exists(wardOut));
}

TEST_F(CupsPrinting, APdfMadeElsewhereGoesToTheQueueUnchanged) {
  HDC dc = CreateDC("WINSPOOL", "Office PDF", nullptr, nullptr);
  ASSERT_EQ(PrintPages(dc, "made", {"Page from the engine"}), 1);
  DeleteDC(dc);
  const std::string made = gdi::LastPrintedFiles().at(0);
  ASSERT_TRUE(gdi::PrintPdfFile(kChineseQueue, "网页报告", made));
  EXPECT_TRUE(gdi::LastPrintedFiles().empty());
  ASSERT_TRUE(cups.WaitIdle(Utf8(kChineseQueue))) << cups.Error();
  EXPECT_EQ(suitetest::ReadFile(chineseOut), suitetest::ReadFile(made));
  std::vector<suitetest::CupsServer::Job> jobs = cups.Jobs(Utf8(kChineseQueue));
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, Utf8("网页报告"));
  EXPECT_EQ(jobs[0].format, "application/pdf");
  // A failed job keeps a copy and leaves the caller's file alone.
  ASSERT_TRUE(cups.RemoveQueue(Utf8(kChineseQueue))) << cups.Error();
  EXPECT_FALSE(gdi::PrintPdfFile(kChineseQueue, "网页报告", made));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PRINTER_DELETED));
  ASSERT_EQ(gdi::LastPrintedFiles().size(), 1u);
  EXPECT_EQ(suitetest::ReadFile(gdi::LastPrintedFiles()[0]), suitetest::ReadFile(made));
  EXPECT_TRUE(fs::exists(made));
  // What is no PDF is not sent.
  EXPECT_FALSE(gdi::PrintPdfFile(kWard, "text", folder.Write("note.txt", "plain text")));
}

namespace {

// A server that takes connections and never answers, counting them.
class SilentServer {
 public:
  SilentServer() {
    m_fd = socket(AF_INET, SOCK_STREAM, 0);
    m_port = suitetest::BindLoopback(m_fd);
    listen(m_fd, 8);
    m_thread = std::thread([this] {
      std::vector<int> open;
      while (!m_stop) {
        pollfd p{m_fd, POLLIN, 0};
        if (poll(&p, 1, 50) > 0) {
          int c = accept(m_fd, nullptr, nullptr);
          if (c >= 0) open.push_back(c), ++m_connections;
        }
      }
      for (int c : open) close(c);
    });
  }
  ~SilentServer() {
    m_stop = true;
    m_thread.join();
    close(m_fd);
  }
  std::string Address() const { return "127.0.0.1:" + std::to_string(m_port); }
  int Connections() const { return m_connections; }

 private:
  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

}  // namespace

TEST_F(CupsPrinting, WithoutAnAnsweringServerTheFilePrintersComeAloneAndQuickly) {
  ASSERT_EQ(Names(PRINTER_ENUM_LOCAL, 4).size(), 5u);
  // A server that stopped: the next list (asked again as a print dialog does) has the file
  // printers only, and the default is the file printer again.
  cups.Stop();
  gdi::RefreshPrinters();
  gdi::SetPrinters({gdi::Printers()[0], gdi::Printers()[1]}, "");
  EXPECT_EQ(Names(PRINTER_ENUM_LOCAL, 2), (std::vector<std::string>{"Office PDF", "Film"}));
  EXPECT_EQ(gdi::DefaultPrinterName(), "Office PDF");
  EXPECT_EQ(CreateDC("WINSPOOL", kWard, nullptr, nullptr), nullptr);

  // A server that takes the connection and never answers costs one bounded wait, not one per
  // query.
  SilentServer silent;
  setenv("CUPS_SERVER", silent.Address().c_str(), 1);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Names(PRINTER_ENUM_LOCAL, 1), (std::vector<std::string>{"Office PDF", "Film"}));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
  EXPECT_EQ(silent.Connections(), 1);
  char name[64];
  DWORD size = sizeof name;
  EXPECT_TRUE(GetDefaultPrinter(name, &size));
  EXPECT_EQ(CreateDC(nullptr, "Unknown", nullptr, nullptr), nullptr);
  EXPECT_EQ(Names(PRINTER_ENUM_LOCAL, 4).size(), 2u);
  EXPECT_EQ(silent.Connections(), 1);
}
