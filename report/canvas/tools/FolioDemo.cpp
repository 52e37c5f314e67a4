// folio-demo TEMPLATE OUTDIR: fills in a report on a template as the report writer does and
// writes what it shows: one PNG per page, the report in both file forms, as PDF and as HTML.
#include <ui/Ui.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "HiddenCanvas.h"

namespace {

// The edit boxes the demonstration fills in, by item name.
const struct {
  const char* name;
  const char* text;
} kValues[] = {
    {"Exam>Finding",
     "双肺纹理清晰，走行自然。右肺上叶见一约8mm磨玻璃结节，边界清楚。纵隔居中，未见肿大淋巴结。"},
    {"Exam>Diagnosis", "右肺上叶磨玻璃结节，建议三个月后复查。"},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: folio-demo TEMPLATE OUTDIR\n");
    return 2;
  }
  const std::string outDir = argv[2];
  // One page band (paper and its borders, beside the vertical scroll bar) fits the window, so
  // each page is one picture.
  CHiddenCanvas window(806, 1132, FALSE);
  CReportCtrl& canvas = window.Canvas();
  // Picture names are joined to the template's folder when the items are read and again when
  // their windows open them, which only a rooted template path survives.
  char full[PATH_MAX];
  if (!realpath(argv[1], full) || !window.IsReady() || !canvas.LoadReport(full, 1)) {
    std::fprintf(stderr, "folio-demo: cannot open the template %s\n", argv[1]);
    return 1;
  }
  for (const auto& value : kValues) {
    CReportItem* item = nullptr;
    if (!canvas.GetItem(CString(value.name), item)) {
      std::fprintf(stderr, "folio-demo: the template has no item %s\n", value.name);
      return 1;
    }
    item->m_strText = value.text;
    item->Updatedata(0);
  }

  int pageCount = 1;
  for (int i = 0; i < canvas.GetItemCount(); ++i) {
    CReportItem* item = nullptr;
    if (canvas.GetItemByIndex(i, item) && item->m_nPageIndex > pageCount) pageCount = item->m_nPageIndex;
  }
  // The window layer paints only visible windows; without a display, showing the host only lets
  // its pictures be drawn.
  window.Host().ShowWindow(SW_SHOW);
  for (int page = 1; page <= pageCount; ++page) {
    const int top = (page - 1) * canvas.GetPageBandHeight();
    canvas.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, top), 0);
    ui::UpdateWindowTree(canvas.m_hWnd);
    const std::string png = outDir + "/page" + std::to_string(page) + ".png";
    if (!ui::WriteWindowPng(canvas.m_hWnd, png.c_str())) {
      std::fprintf(stderr, "folio-demo: cannot write %s\n", png.c_str());
      return 1;
    }
    std::printf("page %d: %s\n", page, png.c_str());
  }

  const std::string element = outDir + "/report.xml";
  const std::string attribute = outDir + "/report.xms";
  if (!canvas.SaveReport(element.c_str(), nullptr) || !canvas.SaveReportXMS(attribute.c_str(), nullptr)) {
    std::fprintf(stderr, "folio-demo: cannot write the report into %s\n", outDir.c_str());
    return 1;
  }
  std::printf("report, element form: %s\nreport, attribute form: %s\n", element.c_str(), attribute.c_str());

  const std::string pdf = outDir + "/report.pdf";
  const std::string html = outDir + "/report.html";
  if (!canvas.SaveToPDF(pdf.c_str(), 1.0f)) {
    std::fprintf(stderr, "folio-demo: cannot write %s\n%s", pdf.c_str(), canvas.GetPdfError().GetString());
    return 1;
  }
  if (!canvas.SaveToFile(html.c_str(), 1.0f, FALSE)) {
    std::fprintf(stderr, "folio-demo: cannot write %s\n", html.c_str());
    return 1;
  }
  std::printf("report as PDF: %s\nreport as HTML: %s\n", pdf.c_str(), html.c_str());
  return 0;
}
