// CQuireApp: the report control's module object, one per process. In a control library the
// host owns the application object, so the module is a report settings record of its own,
// loaded when the library loads: the control's library folder is its program folder, with
// "Scrivo.ini" and the local template database "LemLib.Dll" beside the library, and the report
// windows are treated as those of a report program started by a host with an examination number.
#pragma once

#include <ReportSettings.h>

class CQuireApp : public CReportSettings {
 public:
  // The module start: hosted, the dialog colours, [Print] SaveTruePDF 1 unless the settings
  // file says otherwise, the settings loader on the library's folder, the report dialogs' hooks.
  BOOL InitInstance();
  // The settings record's report program, with the patient-information command going to the
  // control of the page.
  void FillReportProgram() override;
  // The template database of that name beside the current one ("%s\\%s.%s": its folder, the
  // name, its extension), copied from the current one unless a file of that name exists; the
  // name and path are kept in memory only.
  void SetTemplateDBName(const CString& strName);

  CString m_strTemplateDBName;  // empty: the default database
  // [Quire] PatientLogLevel: the LogLevel from which log lines carry patient texts.
  int m_nPatientLogLevel = 5;
};

CQuireApp& QuireApp();
// The file of the control's library.
CString QuireModulePath();
