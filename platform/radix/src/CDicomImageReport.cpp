// Structured reports as HTML through DCMTK's SR module, which escapes the report's texts as
// markup (<, >, &, " become entities).
#include <radix/CDicomImage.h>

#include <sstream>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

CString CDicomImage::GetDicomSRHtml() {
  std::lock_guard<std::recursive_mutex> lock(m_mutex);
  DcmFileFormat* file = m_info.GetFileFormat();
  DcmFileFormat reread;
  if (!file) {
    if (m_strPath.IsEmpty() || reread.loadFile(m_strPath.GetString()).bad()) return "";
    file = &reread;
  }
  DSRDocument document;
  if (document.read(*file->getDataset()).bad() || !document.isValid()) return "";
  std::ostringstream html;
  if (document.renderHTML(html, DSRTypes::HF_omitGeneratorMetaElement).bad()) return "";
  return CString(html.str().c_str());
}
