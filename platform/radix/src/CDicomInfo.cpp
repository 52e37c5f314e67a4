// [SECTION] opening and the public members
// [SECTION] lookups by tag, sequences, dump
#include <radix/CDicomInfo.h>

#include <radix/PixelCore.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include <sys/stat.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcvr.h>

#include "DicomText.h"

namespace {

// Files are parsed whole (values beyond this stay on disk), so larger ones are refused first.
constexpr uint64_t kMaxFileBytes = 4ull << 30;

// The text of an attribute of an item (its character set `charset`), trimmed.
CString Text(DcmItem& ds, const DcmTagKey& tag, const std::string& charset) {
  // The search stays among this item's own elements (OFFalse), so a tag that stands only inside a
  // nested sequence isn't taken for the item's own. A missing element and one whose text can't be
  // had both give an empty string.
  DcmElement* e = nullptr;
  CString s;
  if (ds.findAndGetElement(tag, e, OFFalse).bad() || !radix::ElementText(e, charset, s)) return CString();
  s.Trim();
  return s;
}
// Value number `pos`, counted from 0, of an attribute that may hold several. A missing value, one
// that doesn't read as a number, and an infinity or NaN all give `fallback`, so callers can
// calculate with the result unchecked.
double Number(DcmItem& ds, const DcmTagKey& tag, unsigned long pos = 0, double fallback = 0) {
  Float64 v = 0;
  return ds.findAndGetFloat64(tag, v, pos).good() && std::isfinite(v) ? v : fallback;
}

// Depth-first over the items of every sequence, after the item's own elements. `charset`
// comes in as the set in force above the item and leaves as the one where the element stands.
DcmElement* FindNested(DcmItem& item, const DcmTagKey& tag, int depth, std::string& charset) {
  const std::string here = radix::CharacterSetOf(item, charset);
  DcmElement* e = nullptr;
  // `charset` is written only when the element is found; a search that fails leaves the caller's
  // string as it came.
  if (item.findAndGetElement(tag, e, OFFalse).good() && e) return charset = here, e;
  // The check comes after the item's own elements. The data set is depth 0, so an item 17
  // sequences down is still searched itself, but its sequences aren't opened. This bounds the
  // recursion on deeply nested files.
  if (depth > 16) return nullptr;
  for (unsigned long i = 0; i < item.card(); ++i) {
    auto* seq = dynamic_cast<DcmSequenceOfItems*>(item.getElement(i));
    if (!seq) continue;
    for (unsigned long k = 0; k < seq->card(); ++k) {
      // Each item starts from the set in force here, not from what a sibling item declared.
      std::string inner = here;
      if (DcmElement* found = FindNested(*seq->getItem(k), tag, depth + 1, inner))
        return charset = inner, found;
    }
  }
  return nullptr;
}

// Takes "(0008,103E)" or "0008,103E": without the brackets, the comma must be at index 4 and the
// length 9, which leaves four characters on either side. The example gives group 0x0008 and
// element 0x103E. `out` is written only on success.
bool ParseTag(CString text, DcmTagKey& out) {
  text.Trim();
  text.Remove('(');
  text.Remove(')');
  const int comma = text.Find(',');
  if (comma != 4 || text.GetLength() != 9) return false;
  char* end = nullptr;
  const CString g = text.Left(4), e = text.Mid(5);
  const unsigned long group = std::strtoul(g.GetString(), &end, 16);
  // strtoul stops at the first character that isn't a hex digit, so "00G8" leaves `end` on the G
  // and is refused.
  if (*end) return false;
  const unsigned long element = std::strtoul(e.GetString(), &end, 16);
  if (*end) return false;
  out = DcmTagKey(Uint16(group), Uint16(element));
  return true;
}

}  // namespace

CDicomInfo::CDicomInfo() = default;
CDicomInfo::~CDicomInfo() = default;

// [SECTION] opening and the public members

bool CDicomInfo::Open(const CString& path, CString& error) {
  // The old data set goes first and the new path is kept even if the open fails. The header
  // members change only after a successful load, when ReadMembers runs.
  m_pFile.reset();
  m_strFilePath = path;
  struct stat st;
  if (stat(path.GetString(), &st) != 0 || !S_ISREG(st.st_mode)) return error = "file not found", false;
  if (uint64_t(st.st_size) > kMaxFileBytes) return error = "file too large", false;
  auto file = std::make_unique<DcmFileFormat>();
  // Values longer than 4096 bytes aren't read now but from the file when first used, so the file
  // must stay in place while the data set is in use. Auto-detection also accepts files without the
  // meta header.
  const OFCondition cond = file->loadFile(path.GetString(), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect);
  if (cond.bad()) {
    error.Format("not a readable DICOM file: %s", cond.text());
    return false;
  }
  m_pFile = std::move(file);
  ReadMembers();
  return true;
}

// Takes over a file object that the caller already has, without reading the disk; the path is kept
// for a later LoadDcmDataset. With a null `file`, ReadMembers returns at once and the header
// members keep their values.
void CDicomInfo::Adopt(std::unique_ptr<DcmFileFormat> file, const CString& path) {
  m_pFile = std::move(file);
  m_strFilePath = path;
  ReadMembers();
}

// Brings the data set back after ClearDcmDataset, from the path kept by Open or Adopt. ReadMembers
// isn't called, so the header members stay as they are.
BOOL CDicomInfo::LoadDcmDataset(int) {
  if (m_pFile) return TRUE;
  if (m_strFilePath.IsEmpty()) return FALSE;
  CString error;
  const CString path = m_strFilePath;
  auto file = std::make_unique<DcmFileFormat>();
  if (file->loadFile(path.GetString(), EXS_Unknown, EGL_noChange, 4096, ERM_autoDetect).bad()) return FALSE;
  m_pFile = std::move(file);
  return TRUE;
}

// Drops the parsed data set but keeps the path and the header members. Until it is loaded again,
// lookups by tag give empty strings and GetSequenceItems gives 0.
void CDicomInfo::ClearDcmDataset() { m_pFile.reset(); }

// Assigns each header member whether or not its attribute is there, so nothing of an earlier file
// shows through. The one choice carried over is m_nCurrentLUT, as long as the new file has that
// many tables.
void CDicomInfo::ReadMembers() {
  if (!m_pFile) return;
  DcmDataset& ds = *m_pFile->getDataset();
  // Every text in the system's code page, from the character set the data set declares.
  const std::string charset = radix::CharacterSetOf(ds, "");
  m_strPatientName = Text(ds, DCM_PatientName, charset);
  m_strPatientID = Text(ds, DCM_PatientID, charset);
  m_strPatientSex = Text(ds, DCM_PatientSex, charset);
  m_strPatientBirthDate = Text(ds, DCM_PatientBirthDate, charset);
  m_strStudyID = Text(ds, DCM_StudyID, charset);
  m_strStudyDate = Text(ds, DCM_StudyDate, charset);
  m_strStudyTime = Text(ds, DCM_StudyTime, charset);
  m_strModality = Text(ds, DCM_Modality, charset);
  m_strStudyInstanceUID = Text(ds, DCM_StudyInstanceUID, charset);
  m_strSeriesInstanceUID = Text(ds, DCM_SeriesInstanceUID, charset);
  m_strSOPInstanceUID = Text(ds, DCM_SOPInstanceUID, charset);
  m_strSOPClassUID = Text(ds, DCM_SOPClassUID, charset);
  m_strSeriesNumber = Text(ds, DCM_SeriesNumber, charset);
  m_strInstanceNumber = Text(ds, DCM_InstanceNumber, charset);
  m_nSeriesNumber = std::atoi(m_strSeriesNumber.GetString());
  m_nImageNumber = std::atoi(m_strInstanceNumber.GetString());
  m_strInstitutionName = Text(ds, DCM_InstitutionName, charset);
  m_strModelName = Text(ds, DCM_ManufacturerModelName, charset);
  m_strManufacturer = Text(ds, DCM_Manufacturer, charset);
  m_strViewPosition = Text(ds, DCM_ViewPosition, charset);
  m_strImageLaterality = Text(ds, DCM_ImageLaterality, charset);
  m_strImagePositionPatient = Text(ds, DCM_ImagePositionPatient, charset);
  m_strImageOrientationPatient = Text(ds, DCM_ImageOrientationPatient, charset);
  m_dSliceLocation = Number(ds, DCM_SliceLocation);
  m_dSliceThickness = Number(ds, DCM_SliceThickness);
  m_dPixelSpacing[0] = Number(ds, DCM_PixelSpacing, 0);
  // A lone first value serves for both directions: "0.5" gives 0.5 and 0.5.
  m_dPixelSpacing[1] = Number(ds, DCM_PixelSpacing, 1, m_dPixelSpacing[0]);
  m_dImagerPixelSpacing[0] = Number(ds, DCM_ImagerPixelSpacing, 0);
  m_dImagerPixelSpacing[1] = Number(ds, DCM_ImagerPixelSpacing, 1, m_dImagerPixelSpacing[0]);
  // The position along the normal of the image plane, so slices sort by it whatever their tilt.
  double pos[3], dir[6];
  // Both loops stop at the first missing value, so `pos` and `dir` are used only when all nine
  // numbers were read.
  bool geometry = true;
  for (int i = 0; i < 3 && geometry; ++i)
    geometry = ds.findAndGetFloat64(DCM_ImagePositionPatient, pos[i], i).good();
  for (int i = 0; i < 6 && geometry; ++i)
    geometry = ds.findAndGetFloat64(DCM_ImageOrientationPatient, dir[i], i).good();
  if (geometry) {
    // The cross product of the row direction (dir[0..2]) and the column direction (dir[3..5]). For
    // an axial slice, 1\0\0\0\1\0, it is (0, 0, 1), so a position of -120\-110\42.5 gives 42.5.
    const double n[3] = {dir[1] * dir[5] - dir[2] * dir[4], dir[2] * dir[3] - dir[0] * dir[5],
                         dir[0] * dir[4] - dir[1] * dir[3]};
    m_dSlicePosition = pos[0] * n[0] + pos[1] * n[1] + pos[2] * n[2];
  } else {
    m_dSlicePosition = m_dSliceLocation;
  }
  Uint16 v = 0;
  m_nBitsAllocated = ds.findAndGetUint16(DCM_BitsAllocated, v).good() ? v : 0;
  m_nBitsStored = ds.findAndGetUint16(DCM_BitsStored, v).good() ? v : m_nBitsAllocated;
  m_nRows = ds.findAndGetUint16(DCM_Rows, v).good() ? v : 0;
  m_nColumns = ds.findAndGetUint16(DCM_Columns, v).good() ? v : 0;
  m_nSamplesPerPixel = ds.findAndGetUint16(DCM_SamplesPerPixel, v).good() ? v : 1;
  m_strPhotometric = Text(ds, DCM_PhotometricInterpretation, charset);
  // The syntax the data set was read in, whatever representation it may be converted to later.
  const DcmXfer xfer(ds.getOriginalXfer());
  m_strTransferSyntax = xfer.getXferID() ? xfer.getXferID() : "";
  Sint32 frames = 1;
  // A missing count, zero or a negative one is taken as a single frame.
  m_nNumberOfFrames = ds.findAndGetSint32(DCM_NumberOfFrames, frames).good() && frames > 0 ? frames : 1;
  Sint32 temporal = 1;
  m_nTemporalCount =
      ds.findAndGetSint32(DCM_NumberOfTemporalPositions, temporal).good() && temporal > 0 ? temporal : 1;
  m_dRescaleIntercept = Number(ds, DCM_RescaleIntercept, 0, 0);
  m_dRescaleSlope = Number(ds, DCM_RescaleSlope, 0, 1);
  // A slope of 0 would turn every stored value into the intercept, so it is treated as no scaling.
  if (m_dRescaleSlope == 0) m_dRescaleSlope = 1;
  m_strRescaleType = Text(ds, DCM_RescaleType, charset);
  m_arrWindowCenter.clear();
  m_arrWindowWidth.clear();
  m_arrWindowName.RemoveAll();
  // Centres and widths pair up by index, and the list ends at the first index that lacks either:
  // centres 40\400 with the single width 80 give one window, 40/80. A missing explanation adds an
  // empty name, which keeps the three arrays the same length.
  for (unsigned long i = 0;; ++i) {
    Float64 c = 0, w = 0;
    if (ds.findAndGetFloat64(DCM_WindowCenter, c, i).bad() ||
        ds.findAndGetFloat64(DCM_WindowWidth, w, i).bad())
      break;
    m_arrWindowCenter.push_back(c);
    m_arrWindowWidth.push_back(w);
    OFString name;
    m_arrWindowName.Add(ds.findAndGetOFString(DCM_WindowCenterWidthExplanation, name, i).good()
                            ? radix::ToSystemText(std::string(name.c_str(), name.length()), charset, "\\")
                            : CString());
  }
  // Whole numbers from the first window, halves rounded away from zero (40.5 becomes 41); the
  // exact values stay in the arrays.
  m_nWindowCenter = m_arrWindowCenter.empty() ? 0 : int(std::lround(m_arrWindowCenter[0]));
  m_nWindowWidth = m_arrWindowWidth.empty() ? 0 : int(std::lround(m_arrWindowWidth[0]));
  DcmSequenceOfItems* voi = nullptr;
  m_nLUTCount = ds.findAndGetSequence(DCM_VOILUTSequence, voi).good() && voi ? int(voi->card()) : 0;
  // m_nCurrentLUT counts from 1, and 0 stands for none. After this line a value above 0 means the
  // sequence was found and has that item, which the use of `voi` below relies on.
  if (m_nCurrentLUT > m_nLUTCount) m_nCurrentLUT = 0;
  m_strLUTName.Empty();
  if (m_nCurrentLUT > 0) {
    DcmItem& item = *voi->getItem(m_nCurrentLUT - 1);
    m_strLUTName = Text(item, DCM_LUTExplanation, radix::CharacterSetOf(item, charset));
  }
  m_bHeaderValues = TRUE;
}

// [SECTION] lookups by tag, sequences, dump

BOOL CDicomInfo::HasPixelData() const {
  return m_pFile && m_pFile->getDataset()->tagExistsWithValue(DCM_PixelData) ? TRUE : FALSE;
}

CString CDicomInfo::GetDicomValue(CString strTag) {
  DcmTagKey tag;
  if (!ParseTag(strTag, tag)) return CString();
  return GetDicomValue(tag.getGroup(), tag.getElement(), 0);
}

// The range check comes before the narrowing to 16 bits, where 0x10010 would pass for 0x0010.
// Outside group 2 the first match of FindNested counts, so an element of the data set itself wins
// over one inside a sequence.
CString CDicomInfo::GetDicomValue(int nGroup, int nElement, int) {
  if (!m_pFile || nGroup < 0 || nGroup > 0xFFFF || nElement < 0 || nElement > 0xFFFF) return CString();
  const DcmTagKey tag{Uint16(nGroup), Uint16(nElement)};
  DcmElement* e = nullptr;
  std::string charset;
  // Meta information (group 2) lives beside the data set.
  if (nGroup == 2)
    m_pFile->getMetaInfo()->findAndGetElement(tag, e);
  else
    e = FindNested(*m_pFile->getDataset(), tag, 0, charset);
  CString out;
  radix::ElementText(e, charset, out);
  return out;
}

// Gives one entry per sequence item, with one value per name in `elements` and in the same order.
// A name that doesn't parse or isn't in the item adds an empty value, so positions still match.
// The result is 0 both for a missing sequence and for an empty one.
int CDicomInfo::GetSequenceItems(CString strSequenceTag, const std::vector<CString>& elements,
                                 std::vector<CDicomSequenceItem>& items) {
  items.clear();
  DcmTagKey tag;
  if (!m_pFile || !ParseTag(strSequenceTag, tag)) return 0;
  std::string charset;
  auto* seq = dynamic_cast<DcmSequenceOfItems*>(FindNested(*m_pFile->getDataset(), tag, 0, charset));
  if (!seq) return 0;
  for (unsigned long i = 0; i < seq->card(); ++i) {
    const std::string itemCharset = radix::CharacterSetOf(*seq->getItem(i), charset);
    CDicomSequenceItem item;
    for (const CString& name : elements) {
      DcmTagKey key;
      CString value;
      DcmElement* e = nullptr;
      if (ParseTag(name, key) && seq->getItem(i)->findAndGetElement(key, e, OFFalse).good())
        radix::ElementText(e, itemCharset, value);
      item.values.Add(value);
    }
    items.push_back(std::move(item));
  }
  return int(items.size());
}

void CDicomInfo::Dump(CStringList& list) {
  list.RemoveAll();
  if (!m_pFile) return;
  std::ostringstream out;
  m_pFile->getMetaInfo()->print(out, DCMTypes::PF_shortenLongTagValues);
  // Texts are shown in the system's code page: elements that hold them are printed from copies
  // converted from the data set's character set, the others (pixel data among them) as they are.
  DcmDataset& ds = *m_pFile->getDataset();
  const std::string charset = radix::CharacterSetOf(ds, "");
  for (unsigned long i = 0; i < ds.card(); ++i) {
    DcmElement* e = ds.getElement(i);
    // Sequences take the converting path too, as their items may hold text.
    const bool sequence = e->ident() == EVR_SQ;
    if (!sequence && !DcmVR(e->ident()).isAffectedBySpecificCharacterSet()) {
      e->print(out, DCMTypes::PF_shortenLongTagValues);
      continue;
    }
    // The copy is converted in an item of its own, so the data set stays unchanged. That item
    // needs the character set beside the element, because the copy has left the data set that
    // declared it. insert hands the clone to `holder`, which frees it.
    DcmItem holder;
    holder.putAndInsertString(DCM_SpecificCharacterSet, charset.c_str());
    holder.insert(static_cast<DcmElement*>(e->clone()));
    radix::ConvertToSystemText(holder, "");
    DcmElement* copy = nullptr;
    if (holder.findAndGetElement(e->getTag(), copy, OFFalse).good() && copy)
      copy->print(out, DCMTypes::PF_shortenLongTagValues);
  }
  // Split by printed line, not by element, so a sequence takes several entries of the list.
  std::istringstream lines(out.str());
  std::string line;
  while (std::getline(lines, line)) {
    // DCMTK's section headers and blank lines are no attributes.
    if (line.empty() || line[0] == '#') continue;
    list.AddTail(CString(line.c_str()));
  }
}
