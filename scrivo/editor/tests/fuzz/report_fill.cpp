// Fuzz target: an examination document from the host filling the sample report mode, with items
// of every binding form added (keys into embedded documents, display-only, expressions, check-box
// groups, image positions), collected back into the document and written out. The filled canvas
// is painted.
#include <editor/ReportFill.h>

#include <base/Clock.h>
#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>
#include <testing/Files.h>
#include <testing/ReportItems.h>
#include <testing/TempFolder.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>
#include <xml/XML_PARSER.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>

namespace {

// The sample report mode in a folder of its own: the canvas writes the template's settings
// file beside it.
struct Canvas {
  CWnd host;
  suitetest::TempFolder mode{"report-fill-fuzz"};
  std::string modeFile;
  Canvas() {
    for (const char* name : {"ct_chest_0.xml", "ct_chest.png"})
      mode.Write(name, suitetest::ReadFile(std::string(SAMPLES_DIR "/report-mode/CT/") + name));
    modeFile = mode / "ct_chest_0.xml";
    base::TestClock::Install(100000);
    InstallReportItemKinds();
    if (!host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 900, 1200), nullptr, 0))
      std::abort();
  }
};

const char kTable[] =
    "<B><T Rows=\"1\" Cols=\"2\" FixRows=\"0\" FixCols=\"0\">"
    "<R><C Name=\"size\"/><C Name=\"shape\" Text=\"圆形\"/></R></T></B>";

// An item below the mode's own, in row `row`.
CReportItem* Item(const char* name, ItemType type, int row, const char* text = "") {
  return suitetest::NewReportItem(name, type, CRect(20, 600 + 30 * row, 420, 625 + 30 * row), 1, text);
}

CReportItem* Table(const char* name, const char* bindField, int row) {
  CReportItem* table = Item(name, itTable, row);
  table->m_strGridData = kTable;
  table->m_strBindField = bindField;
  return table;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Canvas host;
  folio::XML_PARSER doc;
  if (!doc.Load_XML(std::string(reinterpret_cast<const char*>(data), size).c_str())) return 0;
  auto canvas = std::make_unique<CReportCtrl>();
  if (!canvas->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, CRect(0, 0, 900, 1200), &host.host, 100))
    std::abort();
  if (!canvas->LoadReport(host.modeFile.c_str(), 0)) std::abort();
  int row = 0;
  for (const char* name : {"exam_master.name", "exam_master.patient_id|", "exam_master.[sex=男?先生:女士]",
                           "exam_master.date_of_birth", "exam_items.exam_part", "exam_items.exam_item",
                           "exam_report.description>main", "exam_report.measure>size", "exam_extra.note"})
    canvas->AddItem(Item(name, itEdit, row++), 1);
  canvas->AddItem(Item("exam_report.is_positive", itButton, row++, "阳性"), 1);
  canvas->AddItem(Item("exam_report.is_positive", itButton, row++, "阴性"), 1);
  canvas->AddItem(Item("exam_master.body_picture", itImagePos, row++), 1);
  canvas->AddItem(Table("表格", "exam_report.measure", row++), 1);
  canvas->AddItem(Table("表格2", "exam_report.description>table", row++), 1);

  ReportFillSettings settings;
  CString items, error;
  if (FillReportFromExam(*canvas, doc, settings, FALSE, items, error)) {
    canvas->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ReportCollectOptions options;
    CollectReportToExam(*canvas, doc, options);
    doc.Get_XML();
  }
  canvas->DestroyWindow();
  ui::test::PumpMessages();
  return 0;
}
