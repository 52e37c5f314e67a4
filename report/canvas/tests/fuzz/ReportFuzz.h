// One canvas with every real item kind, made once per fuzzing process, for the report file targets.
#pragma once

#include <report/ReportCtrl.h>
#include <report/ReportItemKinds.h>
#include <ui/Ui.h>
#include <ui/UiTest.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace reportfuzz {

inline CReportCtrl& Canvas() {
  // Both stay for the life of the process (kept in statics, so not reported as leaks).
  static CWnd* host = new CWnd;
  static CReportCtrl* canvas = [] {
    InstallReportItemKinds();
    const CRect rc(0, 0, 800, 600);
    host->CreateEx(0, nullptr, "Folio", WS_POPUP, rc, nullptr, 0);
    auto* made = new CReportCtrl;
    made->Create(nullptr, "ReportCtrl", WS_CHILD | WS_VISIBLE, rc, host, 100);
    // The template check would refuse nearly every input before its items are read.
    made->SetCheckFormat(0);
    return made;
  }();
  return *canvas;
}

// The input as a report text: only texts that begin with "<", since anything else is a path.
inline bool ReportText(const uint8_t* data, size_t size, CString& text) {
  if (size == 0 || data[0] != '<') return false;
  text = CString(std::string(reinterpret_cast<const char*>(data), size).c_str());
  return true;
}

// Saving in both forms walks every item read.
inline void SaveBoth(CReportCtrl& canvas) {
  CString out;
  canvas.SaveReport(CString(), &out);
  canvas.SaveReportXMS(CString(), &out);
  ui::test::ResetModal();
}

}  // namespace reportfuzz
