// Structured reports as HTML through DCMTK's SR module, which escapes the report's texts as
// markup (<, >, &, " become entities). The texts are those of a copy of the data set converted
// to the system's code page, so the page is GBK and says so.
#include <radix/CDicomImage.h>

#include <sstream>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

#include "DicomText.h"

CString CDicomImage::GetDicomSRHtml() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  DcmFileFormat* file = m_info.GetFileFormat();
  DcmFileFormat reread;
  if (!file) {
    if (m_strPath.IsEmpty() || reread.loadFile(m_strPath.GetString()).bad()) return "";
    file = &reread;
  }
  OFString sopClass;
  file->getDataset()->findAndGetOFString(DCM_SOPClassUID, sopClass);
  if (DSRTypes::sopClassUIDToDocumentType(sopClass) == DSRTypes::DT_invalid) return "";
  DcmDataset copy(*file->getDataset());
  radix::ConvertToSystemText(copy, "");
  copy.putAndInsertString(DCM_SpecificCharacterSet, "GBK");
  DSRDocument document;
  if (document.read(copy).bad() || !document.isValid()) return "";
  std::ostringstream html;
  if (document.renderHTML(html, DSRTypes::HF_omitGeneratorMetaElement).bad()) return "";
  return CString(html.str().c_str());
}
