#include <editor/HisInfoDll.h>

#include <shell/PatientInfo.h>

#include <base/Library.h>
#include <base/Path.h>
#include <ui/CMenu.h>
#include <xml/XML_PARSER.h>

#include <cstring>

namespace {

typedef int (*HisGetMenuList)(char* buffer);
typedef int (*HisShowHisInfo)(int id, const char* patientXml, char* buffer);
const int kBufferSize = 4096;

}  // namespace

CHisInfoDll::CHisInfoDll(const CString& strFile)
    : m_strFile(strFile.IsEmpty() ? CString("HisInfo.dll") : strFile) {}

CHisInfoDll::~CHisInfoDll() {
  if (m_hModule) FreeLibrary(m_hModule);
}

CString CHisInfoDll::GetLibraryPath() const {
  CString strFile = m_strFile;
  strFile.Replace('\\', '/');
  // Only a library below the program folder: no absolute or drive name, no step up, no folder
  // link out of it (the library's own entry may be a link the installer made).
  if (strFile.IsEmpty() || strFile[0] == '/' || strFile.Find(':') >= 0) return CString();
  const CString folder = base::ProgramFolder().c_str();
  const CString path = folder + "/" + strFile;
  return base::FileInsideFolder(folder, path) ? path : CString();
}

HMODULE CHisInfoDll::Load() {
  const CString strPath = GetLibraryPath();
  if (!m_hModule && !strPath.IsEmpty()) m_hModule = LoadLibrary(strPath);
  return m_hModule;
}

int CHisInfoDll::GetMenuList(CMenu& menu, int nCommandBase) {
  HMODULE hModule = Load();
  auto fn = hModule ? reinterpret_cast<HisGetMenuList>(GetProcAddress(hModule, "GetMenuList")) : nullptr;
  if (!fn) return 1;
  char buffer[kBufferSize] = {0};
  if (!fn(buffer)) return 1;
  buffer[kBufferSize - 1] = 0;
  folio::XML_PARSER xml;
  if (!xml.Load_XML(buffer)) return 1;
  xml.Go_to_Root();
  if (!xml.Go_to_Child("item", 1)) return 1;
  do {
    int nId = xml.GetAttributeValue("id", 0, 1);
    CString strName = xml.GetAttributeValue("name", CString(), 1);
    // Ids outside 1..999 would reach other commands of the dialog (the special characters).
    if (nId < 0 || nId > 999) continue;
    if (!menu.GetSafeHmenu() && !menu.CreatePopupMenu()) return 1;
    if (nId == 0) {
      menu.AppendMenu(MF_SEPARATOR);
    } else {
      menu.AppendMenu(MF_STRING, (UINT_PTR)(nCommandBase + nId), strName);
    }
  } while (xml.Go_to_Forward("item", 1));
  return 1;
}

int CHisInfoDll::ShowHisInfo(int nItemId, CPatientInfo& info, CString& strAnswer) {
  return ShowHisInfo(nItemId, info.GetXml(true), strAnswer);
}

int CHisInfoDll::ShowHisInfo(int nItemId, const CString& strPatientXml, CString& strAnswer) {
  strAnswer.Empty();
  HMODULE hModule = Load();
  if (!hModule) {
    strAnswer = "调用HisInfoDLL失败，请与开发商联系!";
    return 1;
  }
  auto fn = reinterpret_cast<HisShowHisInfo>(GetProcAddress(hModule, "ShowHisInfo"));
  if (!fn) {
    strAnswer = "HisInfoDLL中无法定位函数，请与开发商联系!";
    return 1;
  }
  char buffer[kBufferSize] = {0};
  if (fn(nItemId, strPatientXml, buffer)) {
    buffer[kBufferSize - 1] = 0;  // an answer that fills the buffer is cut at 4095 bytes
    strAnswer = buffer;
  }
  return 1;
}
