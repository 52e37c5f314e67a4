// Structured report documents for the tests, made with DCMTK's SR module.
#include <testing/SyntheticStudies.h>

#include <sstream>
#include <stdexcept>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmsr/dsrdoc.h>

namespace radix_test {

// Builds an Enhanced SR document whose root container holds three items side by side: a text
// finding, a coded diagnosis and a measured diameter. The patient data is fixed, while title,
// finding, code meaning and measurement come from the spec. Failures are thrown as runtime_error.
void WriteStructuredReport(const std::string& path, const ReportSpec& spec) {
  DSRDocument doc(DSRTypes::DT_EnhancedSR);
  doc.setPatientName("Test^Patient");
  doc.setPatientID("P-0001");
  doc.setStudyDescription("Report study");
  DSRDocumentTree& tree = doc.getTree();
  // Adding an item also makes it the current one, so each getCurrentContentItem below refers to
  // the item added just before.
  tree.addContentItem(DSRTypes::RT_isRoot, DSRTypes::VT_Container);
  tree.getCurrentContentItem().setConceptName(DSRCodedEntryValue("T-001", "99SUITE", spec.title.c_str()));
  // AM_belowCurrent makes the text a child of the root. The later items use the default mode and
  // follow as its siblings.
  tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Text, DSRTypes::AM_belowCurrent);
  tree.getCurrentContentItem().setConceptName(DSRCodedEntryValue("T-002", "99SUITE", "Finding"));
  tree.getCurrentContentItem().setStringValue(spec.finding.c_str());
  tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Code);
  tree.getCurrentContentItem().setConceptName(DSRCodedEntryValue("T-003", "99SUITE", "Diagnosis"));
  tree.getCurrentContentItem().setCodeValue(DSRCodedEntryValue("D-100", "99SUITE", spec.codeMeaning.c_str()));
  tree.addContentItem(DSRTypes::RT_contains, DSRTypes::VT_Num);
  tree.getCurrentContentItem().setConceptName(DSRCodedEntryValue("T-004", "99SUITE", "Diameter"));
  std::ostringstream value;
  // DICOM stores a numeric measurement as decimal text, so the value is formatted first.
  value << spec.measurement;
  tree.getCurrentContentItem().setNumericValue(
      DSRNumericMeasurementValue(value.str().c_str(), DSRCodedEntryValue("mm", "UCUM", "mm")));
  if (!tree.isValid()) throw std::runtime_error("the report's content tree is not valid");
  DcmFileFormat file;
  // The dataset has to be filled before the file is saved; when the first step fails, the second
  // is not tried and no file is written.
  if (doc.write(*file.getDataset()).bad() || file.saveFile(path.c_str(), EXS_LittleEndianExplicit).bad())
    throw std::runtime_error("cannot write the report " + path);
}

}  // namespace radix_test
