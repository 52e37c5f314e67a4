// The control module: its settings record, the class factories of the control and its property
// page, registration and the four exports.
#include "QuireApp.h"
#include "QuireCtrl.h"
#include "QuireIds.h"
#include "QuirePropPage.h"

#include <editor/ReportProgram.h>
#include <editor/DlgReport.h>
#include <report/ReportItemKinds.h>

#include <radix/CDicomImage.h>

#include <com/Server.h>
#include <ui/WindowApi.h>

#include <cstdlib>

namespace {
// In definition order: the factories know the library's file before the module starts.
COleObjectFactory g_factory(CLSID_QuireCtrl, &CQuireCtrl::Create, {QUIRE_PROGID, "Quire Control"});
COleObjectFactory g_pageFactory(CLSID_QuirePropPage, &CQuirePropPage::Create,
                                {QUIRE_PAGE_PROGID, "Quire Property Page", "1.0", false, false});

// The report's picture windows register the image codecs when they first decode; the lists live
// in the imaging libraries that came with this module and go before the program's end.
struct CodecRegistration {
  ~CodecRegistration() { CDicomImage::DoUnRegisterCodecs(); }
} g_codecs;

}  // namespace

// The module starts at the first call into the library (its exports), once everything of the
// library is constructed; it lives until the process ends.
CQuireApp& QuireApp() {
  static CQuireApp* app = [] {
    auto* made = new CQuireApp;
    made->InitInstance();
    return made;
  }();
  return *app;
}

CString QuireModulePath() { return g_factory.ModulePath().c_str(); }

BOOL CQuireApp::InitInstance() {
  AfxEnableControlContainer();
  m_cmdInfo.bExamNo = TRUE;
  m_cmdInfo.strExamNo = "0000000";
  m_crDialogBack = RGB(207, 223, 229);
  m_crDialogText = RGB(0, 0, 255);
  m_nSaveTruePDF = 1;
  m_strModuleFile = QuireModulePath();
  LoadPaths();
  m_nPatientLogLevel = atoi(GetIniValue("Quire", "PatientLogLevel", "5"));
  FillReportProgram();
  InstallReportItemKinds();
  // The report windows' questions are owned by the window that is active (the page's).
  UseReportMessageDialog([] { return CWnd::FromHandle(::GetActiveWindow()); });
  return TRUE;
}

void CQuireApp::FillReportProgram() {
  CReportSettings::FillReportProgram();
  GetReportProgram().extraInfo = [](CDlgReport* page, const CString& examNo, const CString& patientId) {
    if (CQuireCtrl* control = CQuireCtrl::OfReport(page)) control->OnExtraInfo(examNo, patientId);
  };
  // The panel pages of a control's report work on the control's own template database.
  GetReportProgram().getPageDatabase = [](CWnd* pParent) -> CPageDatabase* {
    CQuireCtrl* control = CQuireCtrl::OfReport(dynamic_cast<CDlgReport*>(pParent));
    return control ? control->GetPageDatabase() : nullptr;
  };
}

SUITE_CONTROL_LIBRARY_EXPORTS_STARTING(LIBID_QUIRELib, QuireApp())
