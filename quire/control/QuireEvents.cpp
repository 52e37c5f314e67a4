// CQuireCtrl's events: the report frame's host hooks (save, sign, print) and the patient
// information command, each fired to the page on the control's thread.
#include "QuireApp.h"
#include "QuireCtrl.h"

#include <editor/ExamDocument.h>

#include <base/FileSystem.h>
#include <base/Path.h>

#include <fcntl.h>
#include <unistd.h>

#include <vector>

namespace {

enum {
  kEventSaveExam = 1,
  kEventExtraInfo = 2,
  kEventSaveSign = 3,
  kEventPrintExam = 4,
  kEventSaveImage = 5,
};

// Removes every child of the root of that name.
void RemoveRootChildren(folio::XML_PARSER& doc, LPCTSTR name) {
  doc.Go_to_Root();
  while (doc.Go_to_Child(name, 1)) doc.Remove();
}

// Keeps only the first report_image of the root whose file_path is path.
void KeepOnlyImage(folio::XML_PARSER& doc, const CString& path) {
  doc.Go_to_Root();
  BOOL kept = FALSE;
  for (BOOL found = doc.Go_to_Child("report_image", 1); found;) {
    if (!kept && doc.GetAttributeValue("file_path", CString(), 1) == path) {
      kept = TRUE;
      found = doc.Go_to_Forward("report_image", 1);
      continue;
    }
    doc.Remove();  // the root is current again: start over behind the one kept
    found = doc.Go_to_Child("report_image", 1);
    if (found && kept && doc.GetAttributeValue("file_path", CString(), 1) == path)
      found = doc.Go_to_Forward("report_image", 1);
  }
}

}  // namespace

void CQuireCtrl::OnExtraInfo(const CString& strExamNo, const CString& strPatientId) {
  QuireApp().WriteLogF("CQuireCtrl::FireExtraInfo %s %s", (LPCTSTR)ForLog(strExamNo),
                       (LPCTSTR)ForLog(strPatientId));
  FireEvent(kEventExtraInfo, EVENT_PARAM(VTS_BSTR VTS_BSTR), (LPCTSTR)strExamNo, (LPCTSTR)strPatientId);
}

LRESULT CQuireCtrl::OnSaveExamToHost(const CString& strXml, int nOpenMode) {
  return SplitSaveExamImages(strXml, nOpenMode);
}

BOOL CQuireCtrl::SplitSaveExamImages(const CString& strXml, int nType) {
  // Shift held when the save starts: each text is also written to the temporary folder.
  const BOOL dump = IsShiftHeld();
  auto fire = [&](DISPID event, const CString& text, long type, int index) {
    if (dump) {
      CString path;
      path.Format("%s\\TTOnSaveExam%d.xml", (LPCTSTR)m_strTempFolder, index);
      const std::string mapped = base::MapPath(path);
      const int fd = base::OpenOwnFile(mapped, O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd >= 0) {
        const ssize_t written = write(fd, (LPCTSTR)text, (size_t)text.GetLength());
        (void)written;
        close(fd);
      }
    }
    FireEvent(event, EVENT_PARAM(VTS_BSTR VTS_I4), (LPCTSTR)text, type);
  };
  if (nType != 1) {
    fire(kEventSaveExam, strXml, nType, 0);
    if (!m_strTransientExamFile.IsEmpty() && m_strExamFile == m_strTransientExamFile)
      ::DeleteFile(m_strExamFile);
    return TRUE;
  }
  folio::XML_PARSER doc;
  // Nothing fired: the frame keeps its cache copy of the report.
  if (!doc.Load_XML(strXml)) {
    QuireApp().WriteLog("CQuireCtrl::SplitSaveExamImages the report is no XML: nothing fired");
    return FALSE;
  }
  std::vector<CString> paths;
  doc.Go_to_Root();
  while (doc.Go_to_Child("report_image", 1)) {
    const CString path = doc.GetAttributeValue("file_path", CString(), 1);
    if (!path.IsEmpty()) paths.push_back(path);
    doc.Remove();
  }
  fire(kEventSaveExam, doc.Get_XML(), 1, 0);
  for (size_t i = 0; i < paths.size(); ++i) {
    folio::XML_PARSER image;
    if (!image.Load_XML(strXml)) break;
    for (LPCTSTR name : {"exam_pat_mi", "exam_report", "config", "exam_items"})
      RemoveRootChildren(image, name);
    KeepOnlyImage(image, paths[i]);
    fire(kEventSaveImage, image.Get_XML(), 1, (int)i + 1);
  }
  return TRUE;
}

LRESULT CQuireCtrl::OnSaveSignToHost(const CString& strXml, int nType) {
  FireEvent(kEventSaveSign, EVENT_PARAM(VTS_BSTR VTS_I4), (LPCTSTR)strXml, (long)nType);
  return TRUE;
}

LRESULT CQuireCtrl::OnPrintedToHost(const CString&, int, const CString& strExamXml) {
  // The page gets the examination's XML in place of its number, and the count 1.
  FireEvent(kEventPrintExam, EVENT_PARAM(VTS_BSTR VTS_I4), (LPCTSTR)strExamXml, 1L);
  return TRUE;
}
