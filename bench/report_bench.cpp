// The report library on the paths users wait on, each beside a reference in the same run:
//   1. a two-page report with long edit boxes: page pictures (SaveToFile .png) and printing to
//      the PNG file printer, beside the PDF export of the same report;
//   2. growth: an edit box holding one unbroken run of ASCII text, and a report file of many
//      items loaded into the canvas, each at 1, 10 and 100 times a size, beside the smallest.
// Times are processor time of the program's thread (best of three runs under two seconds).
// Usage: report_bench [scale [part]]   scale multiplies the growth sizes (default 1); part is
// "pages", "text" or "load" to run one part only (for profiling). With REPORT_BENCH_KEEP set
// the written pictures and PDF stay in the temporary folder to be looked at.
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <gdi/Printer.h>
#include <ui/Ui.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <time.h>
#include <unistd.h>

#include <testing/ReportItems.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

class BenchCanvas : public CReportCtrl {
 public:
  using CReportCtrl::m_nPageCount;
};

// Processor time of this thread: the figures stay comparable on a machine busy with other work.
double ThreadSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + t.tv_nsec * 1e-9;
}

double Seconds(const std::function<void()>& work) {
  const double start = ThreadSeconds();
  work();
  return ThreadSeconds() - start;
}

// The best of a few runs; one run when it is slow already.
double Best(const std::function<void()>& work, int runs = 3) {
  double best = Seconds(work);
  for (int i = 1; i < runs && best < 2.0; ++i) best = std::min(best, Seconds(work));
  return best;
}

void Fail(const char* what) {
  fprintf(stderr, "report_bench: %s\n", what);
  exit(1);
}

// A host window with a canvas in it.
struct Stage {
  CWnd host;
  std::unique_ptr<BenchCanvas> canvas;
  Stage() {
    if (!host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 700), nullptr, 0))
      Fail("no host window");
    canvas = std::make_unique<BenchCanvas>();
    if (!canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 700), &host, 100))
      Fail("no canvas");
  }
  ~Stage() {
    if (canvas->m_hWnd) canvas->DestroyWindow();
    canvas.reset();
    if (host.m_hWnd) host.DestroyWindow();
  }
  CReportItem* Add(const char* name, ItemType type, CRect rc, const CString& text, int page) {
    CReportItem* item = suitetest::NewReportItem(name, type, rc, page, text);
    if (!canvas->AddItem(item, 1).IsEmpty()) Fail("item refused");
    return item;
  }
};

// Lines of findings as a radiologist writes them (GBK: this file is built with a GBK character set).
CString Findings(int lines) {
  static const char* const kLines[] = {
      "双肺纹理清晰，未见明显实质性病变，纵隔居中。",
      "肝脏大小形态正常，密度均匀，未见异常强化灶 CT 值 55 HU。",
      "第四、五腰椎间盘向后突出，硬膜囊受压 L4/5。",
      "脑实质内未见异常密度影，中线结构居中。",
  };
  CString text;
  for (int i = 0; i < lines; ++i) {
    if (i) text += "\r\n";
    CString line;
    line.Format("%d. %s", i + 1, kLines[i % 4]);
    text += line;
  }
  return text;
}

void PagePictures(const fs::path& dir) {
  Stage stage;
  stage.canvas->m_nPageCount = 2;
  stage.Add("Title1", itLabel, CRect(50, 30, 700, 60), "检查报告 第一页", 1);
  stage.Add("Findings1", itEdit, CRect(50, 80, 716, 1060), Findings(35), 1);
  stage.Add("Title2", itLabel, CRect(50, 30, 700, 60), "检查报告 第二页", 2);
  stage.Add("Findings2", itEdit, CRect(50, 80, 716, 1060), Findings(35), 2);

  const std::string pdf = (dir / "report.pdf").string();
  const std::string png = (dir / "report.png").string();
  const double tPdf = Best([&] {
    if (!stage.canvas->SaveToPDF(pdf.c_str(), 1.0f)) Fail("PDF export failed");
  });
  const double tPictures = Best([&] {
    if (!stage.canvas->SaveToFile(png.c_str(), 1.0f, 1)) Fail("picture export failed");
  });
  const double tPrint = Best([&] {
    if (stage.canvas->PrintDoc(0, "Bench PNG", "Report") != 1) Fail("printing failed");
  });
  printf("Two pages, 35 lines of findings each\n");
  printf("  %-34s %10.1f ms   (reference)\n", "PDF export (SaveToPDF)", tPdf * 1e3);
  printf("  %-34s %10.1f ms   %6.2f x PDF\n", "page pictures (SaveToFile .png)", tPictures * 1e3,
         tPictures / tPdf);
  printf("  %-34s %10.1f ms   %6.2f x PDF\n", "printing to the PNG printer", tPrint * 1e3, tPrint / tPdf);
}

// One row of a growth table: the time at sizes base, 10 base and 100 base, and each over the first.
void GrowthRow(const char* what, const char* unit, long base, const std::function<double(long)>& measure) {
  double first = 0;
  printf("  %s\n", what);
  for (long factor : {1L, 10L, 100L}) {
    const long size = base * factor;
    const double t = measure(size);
    if (factor == 1) first = t;
    printf("    %8ld %-6s %10.1f ms   %7.1f x the smallest (size x %ld)\n", size, unit, t * 1e3,
           first > 0 ? t / first : 0.0, factor);
    fflush(stdout);
  }
}

double UnbrokenTextLayout(long bytes) {
  Stage stage;
  const CString text(std::string(static_cast<size_t>(bytes), 'x').c_str());
  return Best([&] {
    CReportItem* item = stage.Add("Run", itEdit, CRect(50, 80, 716, 1060), text, 1);
    stage.canvas->RemoveItem(item->m_nCtrlID);
  });
}

double ReportLoad(const fs::path& dir, long items) {
  const std::string path = (dir / ("items" + std::to_string(items) + ".xml")).string();
  {
    Stage maker;
    for (long i = 0; i < items; ++i) {
      CString name;
      name.Format("Item%ld", i);
      const int row = static_cast<int>(i % 30);
      const CRect rc(50 + (int)(i / 30 % 3) * 220, 40 + row * 34, 260 + (int)(i / 30 % 3) * 220,
                     70 + row * 34);
      CReportItem* item = suitetest::NewReportItem(name, i % 3 == 0 ? itLabel : itEdit, rc, 1,
                                                   i % 3 == 0 ? "项目" : "所见正常");
      if (!maker.canvas->AddItem(item, 0).IsEmpty()) Fail("item refused");
    }
    if (!maker.canvas->SaveReport(path.c_str(), nullptr)) Fail("cannot write the report file");
  }
  Stage stage;
  return Best([&] {
    if (!stage.canvas->LoadReport(path.c_str(), 0)) Fail("report load failed");
  });
}

}  // namespace

int main(int argc, char** argv) {
  const long scale = argc > 1 ? std::max(1L, atol(argv[1])) : 1;
  InstallReportItemKinds();
  suitetest::TempFolder folder("report-bench");
  const fs::path dir = folder.path();
  gdi::PrinterConfig png;
  png.name = "Bench PNG";
  png.kind = gdi::PrinterKind::Png;
  png.folder = (dir / "png").string();
  png.dpi = 96;
  gdi::SetPrinters({png}, "Bench PNG");

  const std::string part = argc > 2 ? argv[2] : "";
  if (part.empty() || part == "pages") PagePictures(dir);
  if (part.empty() || part != "pages")
    printf("\nGrowth: each size beside the smallest (linear growth reads 10 x and 100 x)\n");
  if (part.empty() || part == "text")
    GrowthRow("edit box with one unbroken run of ASCII text (item window made and laid out)", "bytes",
              10000 * scale, UnbrokenTextLayout);
  if (part.empty() || part == "load")
    GrowthRow("report file loaded into the canvas (LoadReport, labels and edit boxes)", "items", 500 * scale,
              [&](long n) { return ReportLoad(dir, n); });
  if (getenv("REPORT_BENCH_KEEP")) {
    folder.Keep();
    printf("\nfiles kept in %s\n", dir.c_str());
  }
  return 0;
}
