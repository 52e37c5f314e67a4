// The report library on the paths users wait on, each beside a reference in the same run:
//   1. a two-page report with long edit boxes, a line and a picture on each page: the PDF export
//      beside libharu alone writing the same texts, line and picture (with the font collection
//      loaded for each document as libharu's calls must, and with a built-in font as a floor);
//      page pictures (SaveToFile .png) and printing to the PNG file printer beside the PDF export;
//   2. growth: an edit box holding one unbroken run of ASCII text, and a report file of many
//      items loaded into the canvas, each at 1, 10 and 100 times a size, beside the smallest.
// Times are processor time of the program's thread (best of three runs under two seconds).
// Usage: report_bench [scale [part]]   scale multiplies the growth sizes (default 1); part is
// "pages", "text" or "load" to run one part only (for profiling). With REPORT_BENCH_KEEP set
// the written pictures and PDF stay in the temporary folder to be looked at.
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>

#include <gdi/Fonts.h>
#include <gdi/Printer.h>
#include <stratum/CDicomWnd.h>
#include <stratum/CxImage.h>
#include <ui/Ui.h>

#include <hpdf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <time.h>
#include <vector>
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

// The pages every export below writes: on each of two pages a title, an edit box of 35 lines of
// findings, a line under the title and a picture of the sample examination.
struct Pages {
  Stage stage;
  std::vector<std::vector<CString>> texts;  // per page: the title, then the lines of findings
  CRect line = CRect(50, 66, 716, 68);
  CRect picture = CRect(466, 900, 716, 1087);
  CxImage pixels;  // the picture at the size of its item, as the export draws it
  Pages() {
    stage.canvas->m_nPageCount = 2;
    for (int page = 1; page <= 2; ++page) {
      const CString title = page == 1 ? "检查报告 第一页" : "检查报告 第二页";
      stage.Add(page == 1 ? "Title1" : "Title2", itLabel, CRect(50, 30, 700, 60), title, page);
      stage.Add(page == 1 ? "Findings1" : "Findings2", itEdit, CRect(50, 80, 716, 890), Findings(35), page);
      stage.Add(page == 1 ? "Line1" : "Line2", itShape, line, "", page);
      CReportItem* image = stage.Add(page == 1 ? "img1" : "img2", itPicture, picture, "", page);
      auto* view = dynamic_cast<CDicomWnd*>(image->m_pWnd);
      if (!view || !view->SetImage(SAMPLES_DIR "/exam/ct_chest_key.png", 0)) Fail("no picture");
      std::vector<CString> pageTexts{title};
      const CString findings = Findings(35);
      for (int start = 0; start < findings.GetLength();) {
        int end = findings.Find("\r\n", start);
        if (end < 0) end = findings.GetLength();
        pageTexts.push_back(findings.Mid(start, end - start));
        start = end + 2;
      }
      texts.push_back(pageTexts);
    }
    CxImage source;
    if (!source.Load(SAMPLES_DIR "/exam/ct_chest_key.png") ||
        !source.Resample(picture.Width(), picture.Height(), 1, &pixels))
      Fail("cannot read the picture");
  }
};

// libharu alone writing what the PDF export writes for the same pages: per character its fill
// colour, text matrix and text, ASCII in the Latin font switched to and back as the export does;
// the line, the picture (from pixels already at its size), compression and the owner password.
// latinFile: the face's TrueType collection, loaded for each document as libharu's calls must;
// empty: ASCII in the built-in Helvetica, no font file read (a floor for the work per document).
void LibharuAlone(const Pages& pages, const std::string& latinFile, const std::string& path) {
  HPDF_Doc doc = HPDF_New(nullptr, nullptr);
  if (!doc) Fail("libharu gives no document");
  HPDF_SetCompressionMode(doc, HPDF_COMP_ALL);
  HPDF_UseCNSFonts(doc);
  HPDF_UseCNTFonts(doc);
  HPDF_UseCNTEncodings(doc);
  HPDF_UseCNSEncodings(doc);
  HPDF_Font chinese = HPDF_GetFont(doc, "SimSun", "GBK-EUC-H");
  const char* latinName =
      latinFile.empty() ? "Helvetica" : HPDF_LoadTTFontFromFile2(doc, latinFile.c_str(), 0, HPDF_FALSE);
  HPDF_Font latin = latinName ? HPDF_GetFont(doc, latinName, "WinAnsiEncoding") : nullptr;
  if (!chinese || !latin) Fail("libharu finds no font");
  const CxImage& px = pages.pixels;
  const DWORD w = px.GetWidth(), h = px.GetHeight();
  std::vector<HPDF_BYTE> rgb((size_t)w * h * 3);
  for (DWORD y = 0; y < h; ++y) {
    const BYTE* src = px.GetBits(h - 1 - y);
    for (DWORD x = 0; x < w; ++x) {
      rgb[((size_t)y * w + x) * 3] = src[x * 3 + 2];
      rgb[((size_t)y * w + x) * 3 + 1] = src[x * 3 + 1];
      rgb[((size_t)y * w + x) * 3 + 2] = src[x * 3];
    }
  }
  for (const std::vector<CString>& texts : pages.texts) {
    HPDF_Page page = HPDF_AddPage(doc);
    HPDF_Page_SetWidth(page, 766);
    HPDF_Page_SetHeight(page, 1123);
    const float height = HPDF_Page_GetHeight(page);
    for (size_t k = 0; k < texts.size(); ++k) {
      const float size = k == 0 ? 14.0f : 12.0f;
      HPDF_Page_SetRGBFill(page, 0, 0, 0);
      HPDF_Page_BeginText(page);
      HPDF_Page_SetFontAndSize(page, chinese, size);
      float x = 52;
      const float baseline = height - (k == 0 ? 45.0f : 95.0f + 22.0f * (float)(k - 1));
      const CString& text = texts[k];
      for (int i = 0; i < text.GetLength();) {
        const int bytes = (unsigned char)text[i] >= 0x81 && i + 1 < text.GetLength() ? 2 : 1;
        const CString ch = text.Mid(i, bytes);
        i += bytes;
        HPDF_Page_SetRGBFill(page, 0, 0, 0);
        HPDF_Page_SetTextMatrix(page, 1, 0, 0, 1, x, baseline);
        if (bytes == 1) HPDF_Page_SetFontAndSize(page, latin, size);
        HPDF_Page_ShowText(page, ch);
        if (bytes == 1) HPDF_Page_SetFontAndSize(page, chinese, size);
        x += size * (float)bytes / 2;
      }
      HPDF_Page_EndText(page);
      HPDF_Page_SetRGBFill(page, 0, 0, 0);
    }
    HPDF_Page_SetRGBStroke(page, 0, 0, 0);
    HPDF_Page_SetLineWidth(page, 1);
    HPDF_Page_MoveTo(page, (float)pages.line.left, height - (float)pages.line.top);
    HPDF_Page_LineTo(page, (float)pages.line.right, height - (float)pages.line.top);
    HPDF_Page_Stroke(page);
    HPDF_Image image = HPDF_LoadRawImageFromMem(doc, rgb.data(), w, h, HPDF_CS_DEVICE_RGB, 8);
    if (!image) Fail("libharu takes no picture");
    HPDF_Image_SetColorMask(image, 250, 255, 250, 255, 250, 255);
    HPDF_Page_DrawImage(page, image, (float)pages.picture.left, height - (float)pages.picture.bottom,
                        (float)w, (float)h);
  }
  HPDF_SetPassword(doc, "Qmbruz.7418", "");
  HPDF_SetPermission(doc, HPDF_ENABLE_PRINT | HPDF_ENABLE_COPY);
  if (HPDF_SaveToFile(doc, path.c_str()) != HPDF_OK) Fail("libharu cannot write the file");
  HPDF_Free(doc);
}

void PageExports(const fs::path& dir) {
  Pages pages;
  const std::string latinFile = gdi::FindFontFile("宋体");
  const std::string pdf = (dir / "report.pdf").string();
  const std::string png = (dir / "report.png").string();
  const std::string alone = (dir / "libharu.pdf").string();
  const std::string floor = (dir / "libharu-builtin.pdf").string();
  // The first export of the process parses the font file, as the first export of a session does;
  // the later ones take it parsed.
  const auto exportPdf = [&] {
    if (!pages.stage.canvas->SaveToPDF(pdf.c_str(), 1.0f)) Fail("PDF export failed");
  };
  const double tFirst = Seconds(exportPdf);
  const double tPdf = Best(exportPdf);
  const double tAlone = Best([&] { LibharuAlone(pages, latinFile, alone); });
  const double tFloor = Best([&] { LibharuAlone(pages, std::string(), floor); });
  const double tPictures = Best([&] {
    if (!pages.stage.canvas->SaveToFile(png.c_str(), 1.0f, 1)) Fail("picture export failed");
  });
  const double tPrint = Best([&] {
    if (pages.stage.canvas->PrintDoc(0, "Bench PNG", "Report") != 1) Fail("printing failed");
  });
  printf("Two pages, each with a title, 35 lines of findings, a line and a picture\n");
  printf("  %-52s %8.1f ms   (reference)\n", "libharu alone, the same texts, line and picture", tAlone * 1e3);
  printf("  %-52s %8.1f ms   %6.2f x libharu alone\n", "  the same, ASCII in a built-in font (no font file)",
         tFloor * 1e3, tFloor / tAlone);
  printf("  %-52s %8.1f ms   %6.2f x libharu alone, %.2f x its built-in font form\n",
         "PDF export (SaveToPDF)", tPdf * 1e3, tPdf / tAlone, tPdf / tFloor);
  printf("  %-52s %8.1f ms   %6.2f x libharu alone\n", "  the first export of the process (font file parsed)",
         tFirst * 1e3, tFirst / tAlone);
  printf("  %-52s %8.1f ms   %6.2f x the PDF export\n", "page pictures (SaveToFile .png)", tPictures * 1e3,
         tPictures / tPdf);
  printf("  %-52s %8.1f ms   %6.2f x the PDF export\n", "printing to the PNG printer", tPrint * 1e3,
         tPrint / tPdf);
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
  if (part.empty() || part == "pages") PageExports(dir);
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
