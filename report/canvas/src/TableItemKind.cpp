// The item kind of tables (CMyGridCtrl): how the canvas makes a table window from its record,
// reads its GridData back, and prints and exports it. The table gets the canvas services it
// needs (name rule, message pump, colour texts, Base64) when the kind is installed.
#include <report/ReportItemKinds.h>

#include <grid/MyGridCtrl.h>
#include <report/ReportCtrl.h>
#include <report/TextConversions.h>

#include "TemplateFiles.h"

namespace {

CMyGridCtrl* Table(CWnd* pWnd) { return dynamic_cast<CMyGridCtrl*>(pWnd); }

class CTableKind : public CItemWindowKind {
 public:
  CWnd* CreateWnd(ItemWindowRequest& req) override {
    if (!req.pCanvas || !req.pItem) return nullptr;
    const CReportItem& item = *req.pItem;
    DWORD style = WS_CHILD | WS_VISIBLE;
    if (item.m_bTabStop) style |= WS_TABSTOP;
    if (item.m_nBorderStyle > 0) style |= WS_BORDER;
    auto* table = new CMyGridCtrl;
    if (!table->Create(item.m_rcPos, req.pCanvas, item.m_nCtrlID, style)) {
      delete table;
      return nullptr;
    }
    table->SetDesign(req.bDesign);
    // Cells are selected only while the report is designed.
    table->EnableSelection(req.bDesign);
    table->SetSelectedRange(-1, -1, -1, -1);
    table->SetGridData(item.m_strGridData);
    table->EnableScrollBarCtrl(SB_BOTH, FALSE);
    table->SetStyleDir(ReportFolder(req.pCanvas->GetXMLPath()));
    table->SetBindField(item.m_strBindField);
    return table;
  }
  void SetDesign(CWnd* pWnd, bool bDesign) override {
    if (CMyGridCtrl* table = Table(pWnd))
      table->SetDesign(bDesign);
    else
      CItemWindowKind::SetDesign(pWnd, bDesign);
  }
  void EndDrag(CWnd* pWnd) override {
    if (CMyGridCtrl* table = Table(pWnd)) table->m_nMoveX = table->m_nMoveY = -1;
  }
  // The record keeps the table as the window holds it.
  void ReadBack(CWnd* pWnd, CReportItem& item) override {
    if (CMyGridCtrl* table = Table(pWnd)) item.m_strGridData = table->GetGridData();
  }
  void PrintReport(CWnd* pWnd, CDC* pDC, CPrintInfo* pInfo, CRect rc, int&, bool) override {
    CMyGridCtrl* table = Table(pWnd);
    if (!table) return;
    if (auto* canvas = dynamic_cast<CReportCtrl*>(table->GetParent()))
      table->SetPrintCharSize(canvas->GetPrintCharSize());
    table->PrintReport(pDC, pInfo, rc);
  }
  void PrintPDF(CWnd* pWnd, CPdfDC* pdf, CRect rc, float fScale, int&, bool) override {
    if (CMyGridCtrl* table = Table(pWnd)) table->PrintPDF(pdf, rc, fScale);
  }
};

}  // namespace

void InstallTableItemKind() {
  static CTableKind table;
  static bool installed = false;
  if (installed) return;
  installed = true;
  CMyGridHost host;
  host.pfnCheckItemName = &CReportCtrl::CheckItemName;
  host.pfnCheckMessageQueue = &CReportCtrl::CheckMessageQueue;
  host.pfnParseColor = &ParseColor;
  host.pfnBase64Encode = &Base64Encode;
  host.pfnBase64Decode = &Base64Decode;
  CMyGridCtrl::SetHost(host);
  SetItemWindowKind(itTable, &table);
}
