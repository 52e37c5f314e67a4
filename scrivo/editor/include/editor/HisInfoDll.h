// CHisInfoDll: the optional hospital-information plug-in library ("HisInfo.dll" by default). It
// adds items to the report dialog's popup menu (GetMenuList: an XML list of item elements with
// id and name) and is handed the patient record when one of them is chosen (ShowHisInfo), which
// answers a word the report dialog may act on. The library is loaded on first use from the
// program's folder (a name with a folder: that folder below the program's; absolute names and
// steps up are refused), never through the system's search, and freed with the object.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

class CMenu;
class CPatientInfo;

const int kHisInfoCommandBase = 4000;

class CHisInfoDll {
 public:
  explicit CHisInfoDll(const CString& strFile = CString());
  virtual ~CHisInfoDll();
  CHisInfoDll(const CHisInfoDll&) = delete;
  CHisInfoDll& operator=(const CHisInfoDll&) = delete;

  // Appends the plug-in's items to the menu (command base + id; id 0 a separator); 1 always.
  int GetMenuList(CMenu& menu, int nCommandBase = kHisInfoCommandBase);
  // The plug-in's answer for the item; an error text when the library or its export is missing.
  int ShowHisInfo(int nItemId, CPatientInfo& info, CString& strAnswer);
  int ShowHisInfo(int nItemId, const CString& strPatientXml, CString& strAnswer);
  // The file the library is loaded from; empty for a name outside the program folder.
  CString GetLibraryPath() const;

 private:
  HMODULE Load();
  HMODULE m_hModule = nullptr;
  CString m_strFile;
};
