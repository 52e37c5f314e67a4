// CReportCtrl: the report file, attribute form, and its template check.
#include <report/ReportCtrl.h>

#include "ReportFile.h"

// Loading gathers everything into a FileLoad and calls CommitLoad only once the header files and
// the items have been read with success; any earlier failure returns 0 before that commit. Saving
// collects the check input while the document is built and puts the text derived from it into the
// root's CheckFormat, which a later load hands to ReadItems.
int CReportCtrl::LoadItemsXMS(SiblingWalk& walk, const CString& strFolder, int& nFontBase,
                              const CString& strCheck, int& bSuccess, int bHeader, int nPage,
                              FileLoad& load) {
  CString checkInput;
  return ReadItems(walk, strFolder, nFontBase, bHeader, nPage, TRUE, &checkInput, &bSuccess, strCheck, load);
}

int CReportCtrl::LoadReportXMS(CString strPathOrXml) {
  m_bCheckRefused = 0;
  XML_PARSER xml;
  const BOOL text = IsXmlText(strPathOrXml);
  if (!(text ? xml.Load_XML(strPathOrXml) : xml.Load_XML_Document(strPathOrXml))) return 0;
  xml.Go_to_Root();
  const CString version = xml.GetAttributeValue("VERSION", CString(), 0);
  // Outside design mode a root without VERSION goes to LoadReport with the unchanged argument;
  // design mode carries on here with an empty version.
  if (version.IsEmpty() && !m_bDesign) return LoadReport(strPathOrXml, 0);

  FileLoad load;
  InitFileLoad(load, strPathOrXml, text, xml);
  load.strVersion = version;
  const CString folder = text ? CString() : ReportFolder(strPathOrXml);
  xml.Go_to_Root();
  const CString check = xml.GetAttributeValue("CheckFormat", CString(), 0);
  SiblingWalk walk(xml);
  ReadPaper(walk, load);
  int fontBase = 0;
  if (!ReadHeaderFiles(folder, fontBase, TRUE, load)) return 0;
  int success = 0;
  LoadItemsXMS(walk, folder, fontBase, check, success, 0, 0, load);
  if (!success) return 0;
  CommitLoad(load, TRUE);
  return 1;
}

int CReportCtrl::SaveReportXMS(CString strPath, CString* pText) {
  RefreshItems(-1, 1);
  m_arrDefaultFonts.RemoveAll();
  XML_PARSER xml;
  CString checkInput;
  BuildDocument(xml, TRUE, &checkInput);
  if (m_bXMSLoaded || m_bDesign) {
    xml.Go_to_Root();
    xml.Set_Attribute("CheckFormat", CheckFormatText(checkInput));
  }
  return HandBack(xml, strPath, pText);
}
