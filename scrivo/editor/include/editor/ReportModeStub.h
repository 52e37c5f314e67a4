// stReportMode: one report mode with the report surfaces made for it. A stand-in with the fields
// the report dialog's frame uses, until the report modes proper take its place.
#pragma once

#include <base/CString.h>

class CReportCtrl;
class CDialog;

const int kMaxReportStyles = 20;

struct stReportMode {
  CString strLocalDir;
  CString strModeName;
  CString strXMLName;
  CString strXMLNameEn;
  CString strExt;
  int nMaxImgCount = 0;
  int nCurImgCount = 0;
  CString strXMLDir;
  CString strImgPosFile;
  CString strImgPosDict;
  CString strXMLEdit;
  CString strXMLImage;
  CString strButtons;
  int nButtonWidth = 0;
  CReportCtrl* pCanvas[kMaxReportStyles] = {};
  CReportCtrl* pCanvasEn[kMaxReportStyles] = {};
  CDialog* pHtmlPage = nullptr;
};
