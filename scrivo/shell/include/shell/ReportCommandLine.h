// CReportCommandLineInfo: the report program's command line, read by the program and handed to
// the report dialog as it is.
#pragma once

#include <base/CString.h>
#include <ui/CWinApp.h>

#include <vector>

// The command line record: each field with its "given" flag.
class CReportCommandLineInfo : public CCommandLineInfo {
 public:
  void ParseParam(const char* pszParam, BOOL bFlag, BOOL bLast) override;

  BOOL bExamNo = FALSE;
  CString strExamNo;
  BOOL bRpt = FALSE;
  CString strRpt;
  BOOL bRps = FALSE;
  CString strRps;
  int bShowTemplate = TRUE;
  BOOL bExamClass = FALSE;
  CString strExamClass;
  BOOL bExamClassArray = FALSE;
  CString strExamClassArray;
  BOOL bExamSubClass = FALSE;
  CString strExamSubClass;
  BOOL bRPTModeDir = FALSE;
  CString strRPTModeDir;
  int nRPTImageWidth = 512;
  BOOL bUid = FALSE;
  CString strUid;
  int bAllowPrint = FALSE;
  int nGrantMode = -1;
  BOOL bAppName = FALSE;
  CString strAppName;
  int nCertType = 0;
  int nEMReport = 0;
  BOOL bXml = FALSE;
  CString strXml;

  // Keys given without their value yet, in the fixed fill order (one set per parser).
  std::vector<int> m_arrPending;
};
