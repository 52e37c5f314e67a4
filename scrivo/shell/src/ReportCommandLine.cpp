/*
 * Turns command-line switches and values into report settings, one parameter per call of
 * ParseParam. A switch that takes a value only marks its key as pending, and a later plain
 * parameter fills the pending key that comes first in the enum. The list of pending keys is the
 * state carried between calls.
 */
#include <shell/ReportCommandLine.h>

#include <cstdlib>

namespace {

// The keys of the command line, in the fixed order in which a value fills a pending key.
enum Key {
  kExamNo,
  kRpt,
  kRps,
  kExamClass,
  kExamSubClass,
  kRPTModeDir,
  kRPTImageWidth,
  kExamClassArray,
  kUid,
  kGrantMode,
  kAppName,
  kCertType,
  kEMReport,
  kXml,
  kKeyCount
};

// Indexed by Key, so the names must stay in the order of the enum.
const char* const kValueKeys[kKeyCount] = {
    "ExamNo",         "rpt", "rps",       "ExamClass", "ExamSubClass", "RPTModeDir", "RPTImageWidth",
    "ExamClassArray", "uid", "GrantMode", "AppName",   "CertType",     "EMReport",   "Xml"};

void StoreValue(CReportCommandLineInfo& info, int key, const CString& value) {
  switch (key) {
    case kExamNo:
      info.bExamNo = TRUE, info.strExamNo = value;
      break;
    case kRpt:
      info.bRpt = TRUE, info.strRpt = value;
      break;
    case kRps:
      info.bRps = TRUE, info.strRps = value;
      break;
    case kExamClass:
      info.bExamClass = TRUE, info.strExamClass = value;
      break;
    case kExamSubClass:
      info.bExamSubClass = TRUE, info.strExamSubClass = value;
      break;
    case kRPTModeDir:
      info.bRPTModeDir = TRUE, info.strRPTModeDir = value;
      break;
    case kRPTImageWidth:
      // The numeric settings have no flag of their own, and atoi makes a value that is not a
      // number 0.
      info.nRPTImageWidth = atoi(value);
      break;
    case kExamClassArray:
      info.bExamClassArray = TRUE, info.strExamClassArray = value;
      break;
    case kUid:
      info.bUid = TRUE, info.strUid = value;
      break;
    case kGrantMode:
      info.nGrantMode = atoi(value);
      break;
    case kAppName:
      info.bAppName = TRUE, info.strAppName = value;
      break;
    case kCertType:
      info.nCertType = atoi(value);
      break;
    case kEMReport:
      info.nEMReport = atoi(value);
      break;
    case kXml:
      info.bXml = TRUE, info.strXml = value;
      break;
  }
}

}  // namespace

void CReportCommandLineInfo::ParseParam(const char* pszParam, BOOL bFlag, BOOL) {
  CString text = pszParam ? pszParam : "";
  if (bFlag) {
    // These two switches take no value and act at once, so they never become pending.
    if (text.CompareNoCase("HideTemplate") == 0) {
      bShowTemplate = FALSE;
    } else if (text.CompareNoCase("AllowPrint") == 0) {
      bAllowPrint = TRUE;
    } else {
      for (int k = 0; k < kKeyCount; ++k)
        if (text.CompareNoCase(kValueKeys[k]) == 0) {
          bool pending = false;
          // A key repeated while it still waits is listed once and so takes one value. A switch
          // that matches no key is ignored.
          for (int p : m_arrPending) pending = pending || p == k;
          if (!pending) m_arrPending.push_back(k);
          break;
        }
    }
    return;
  }
  // A value fills the first pending key in the fixed order, whatever order the keys came in.
  int first = -1;
  for (int p : m_arrPending)
    if (first < 0 || p < first) first = p;
  // A value with no key waiting for it is dropped.
  if (first < 0) return;
  for (size_t i = 0; i < m_arrPending.size(); ++i)
    if (m_arrPending[i] == first) {
      // Removing the key lets the next value go on to the next one: the switches Xml and ExamNo
      // followed by the values a and b give ExamNo a and Xml b.
      m_arrPending.erase(m_arrPending.begin() + (long)i);
      break;
    }
  StoreValue(*this, first, text);
}
