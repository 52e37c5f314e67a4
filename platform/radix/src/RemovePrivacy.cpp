// De-identification of a DICOM file by the basic application-level confidentiality profile.
#include <radix/CDicomInfo.h>

#include <base/AtomicFile.h>
#include <base/Path.h>
#include <radix/Confidentiality.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcmetinf.h>
#include <dcmtk/dcmdata/dcsequen.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcvrui.h>

namespace radix {

namespace {
const ConfidentialityRule kRules[] = {
#include "ConfidentialityTable.inc"
};
}  // namespace

const ConfidentialityRule* ConfidentialityRules(size_t& count) {
  count = sizeof kRules / sizeof kRules[0];
  return kRules;
}

}  // namespace radix

namespace {

struct UidMap {
  std::mutex mutex;
  std::map<std::string, std::string> uids;
};
UidMap& Uids() {
  static UidMap m;
  return m;
}

std::string NewUid(const std::string& old) {
  if (old.empty()) return old;
  UidMap& m = Uids();
  std::lock_guard<std::mutex> lock(m.mutex);
  auto it = m.uids.find(old);
  if (it != m.uids.end()) return it->second;
  char uid[100];
  dcmGenerateUniqueIdentifier(uid, SITE_INSTANCE_UID_ROOT);
  return m.uids[old] = uid;
}

char ActionFor(const DcmTagKey& tag) {
  static const std::map<uint32_t, char> rules = [] {
    std::map<uint32_t, char> r;
    size_t n = 0;
    const radix::ConfidentialityRule* table = radix::ConfidentialityRules(n);
    for (size_t i = 0; i < n; ++i) r[uint32_t(table[i].group) << 16 | table[i].element] = table[i].action;
    return r;
  }();
  const uint16_t g = tag.getGroup(), e = tag.getElement();
  // Curves and overlay data and comments of the repeating groups go too.
  if ((g & 0xFF00) == 0x5000 && g % 2 == 0) return 'X';
  if ((g & 0xFF00) == 0x6000 && g % 2 == 0 && (e == 0x3000 || e == 0x4000)) return 'X';
  auto it = rules.find(uint32_t(g) << 16 | e);
  return it == rules.end() ? 'K' : it->second;
}

// A dummy value of the attribute's type, which carries nothing of the old one.
void Dummy(DcmElement* e) {
  const DcmEVR vr = e->ident();
  switch (vr) {
    case EVR_SQ:
      // A sequence without items: its items are what identifies.
      static_cast<DcmSequenceOfItems*>(e)->clear();
      return;
    case EVR_UI: {
      // A UID of our own; the same one for the same old value, so references still meet.
      OFString old;
      e->getOFString(old, 0);
      e->putString(NewUid(old.empty() ? "dummy" : old.c_str()).c_str());
      return;
    }
    case EVR_OB:
    case EVR_OW:
    case EVR_OF:
    case EVR_OD:
    case EVR_OL:
    case EVR_OV:
    case EVR_UN: {
      // Binary values: zero bytes, as many as the smallest value of the type has.
      const Uint8 zeros[8] = {};
      const int size = vr == EVR_OD || vr == EVR_OV ? 8 : vr == EVR_OF || vr == EVR_OL ? 4 : 2;
      e->putUint8Array(zeros, size);
      return;
    }
    case EVR_AT:
      e->putTagVal(DcmTagKey(0, 0));
      return;
    default:
      break;
  }
  const char* value = "ANONYMIZED";
  if (vr == EVR_DA)
    value = "19000101";
  else if (vr == EVR_TM)
    value = "000000";
  else if (vr == EVR_DT)
    value = "19000101000000";
  else if (vr == EVR_IS || vr == EVR_DS || vr == EVR_US || vr == EVR_SS || vr == EVR_UL || vr == EVR_SL ||
           vr == EVR_FL || vr == EVR_FD || vr == EVR_SV || vr == EVR_UV)
    value = "0";
  else if (vr == EVR_AS)
    value = "000Y";
  e->putString(value);
}

// Applies the table to an item and, below it, to every sequence item.
void Apply(DcmItem& item) {
  for (unsigned long i = item.card(); i-- > 0;) {
    DcmElement* e = item.getElement(i);
    const DcmTagKey tag = e->getTag();
    // Private attributes, their creators included.
    if (tag.getGroup() % 2 == 1) {
      delete item.remove(e);
      continue;
    }
    switch (ActionFor(tag)) {
      case 'X':
        delete item.remove(e);
        continue;
      case 'Z':
        if (e->ident() == EVR_SQ)
          static_cast<DcmSequenceOfItems*>(e)->clear();
        else
          e->clear();
        continue;
      case 'D':
        Dummy(e);
        continue;
      case 'U': {
        // A sequence keeps its items, de-identified in turn (their UIDs are in the table).
        if (e->ident() == EVR_SQ) break;
        if (e->ident() != EVR_UI) {
          // Read as UN (implicit VR, an attribute the dictionary does not know): its bytes are
          // the UID's text.
          Uint8* bytes = nullptr;
          std::string text;
          if (e->getUint8Array(bytes).good() && bytes)
            text.assign(reinterpret_cast<const char*>(bytes), e->getLength());
          while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.pop_back();
          std::string uid = NewUid(text.empty() ? "dummy" : text);
          if (uid.size() % 2) uid += '\0';
          e->putUint8Array(reinterpret_cast<const Uint8*>(uid.data()), Uint32(uid.size()));
          continue;
        }
        // Each value of a multi-valued UID list is mapped on its own.
        OFString all;
        e->getOFStringArray(all);
        const std::string text = all.c_str();
        std::string out;
        for (size_t begin = 0;;) {
          const size_t end = text.find('\\', begin);
          std::string one = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
          while (!one.empty() && (one.back() == ' ' || one.back() == '\0')) one.pop_back();
          if (begin) out += '\\';
          out += NewUid(one);
          if (end == std::string::npos) break;
          begin = end + 1;
        }
        e->putString(out.c_str());
        continue;
      }
      default:
        break;
    }
    if (e->ident() == EVR_SQ) {
      auto* seq = static_cast<DcmSequenceOfItems*>(e);
      for (unsigned long k = 0; k < seq->card(); ++k) Apply(*seq->getItem(k));
    }
  }
}

}  // namespace

void CDicomInfo::ResetPrivacyUids() {
  UidMap& m = Uids();
  std::lock_guard<std::mutex> lock(m.mutex);
  m.uids.clear();
}

namespace {

// The profile applied to a whole file: the table, the identity-removed marks and the meta
// information written again for the new instance.
void Deidentify(DcmFileFormat& file) {
  DcmDataset* ds = file.getDataset();
  Apply(*ds);
  ds->putAndInsertString(DCM_PatientIdentityRemoved, "YES");
  // The method text goes after any the file already had, as the attribute is multi-valued.
  OFString before;
  std::string method = radix::kDeidentificationMethod;
  if (ds->findAndGetOFStringArray(DCM_DeidentificationMethod, before).good() && !before.empty())
    method = std::string(before.c_str()) + "\\" + method;
  ds->putAndInsertString(DCM_DeidentificationMethod, method.c_str());
  DcmItem* code = nullptr;
  if (ds->findOrCreateSequenceItem(DCM_DeidentificationMethodCodeSequence, code, -2).good() && code) {
    code->putAndInsertString(DCM_CodeValue, "113100");
    code->putAndInsertString(DCM_CodingSchemeDesignator, "DCM");
    code->putAndInsertString(DCM_CodeMeaning, "Basic Application Confidentiality Profile");
  }
  // The meta information is written again from the data set (new instance UID, our
  // implementation) rather than copied.
  DcmMetaInfo* meta = file.getMetaInfo();
  meta->findAndDeleteElement(DCM_MediaStorageSOPInstanceUID);
  meta->findAndDeleteElement(DCM_SourceApplicationEntityTitle);
  for (unsigned long i = meta->card(); i-- > 0;) {
    DcmElement* e = meta->getElement(i);
    if (e->getTag() == DCM_PrivateInformationCreatorUID || e->getTag() == DCM_PrivateInformation)
      delete meta->remove(e);
  }
  // The meta information names the new instance.
  OFString sop;
  if (ds->findAndGetOFStringArray(DCM_SOPInstanceUID, sop).good() && !sop.empty())
    meta->putAndInsertString(DCM_MediaStorageSOPInstanceUID, sop.c_str());
}

bool SaveAs(DcmFileFormat& file, const std::string& target) {
  const E_TransferSyntax xfer = file.getDataset()->getOriginalXfer();
  // Written beside the target and renamed over it: a copy cut short never takes the target's
  // name, and a target that is the source itself is read whole before it is replaced.
  const std::string temp = base::CreateFileBeside(target);
  if (temp.empty()) return false;
  const OFCondition saved =
      file.saveFile(temp.c_str(), xfer == EXS_Unknown ? EXS_LittleEndianExplicit : xfer, EET_ExplicitLength,
                    EGL_recalcGL, EPD_noChange, 0, 0, EWM_updateMeta);
  if (saved.good() && std::rename(temp.c_str(), base::MapPath(target.c_str()).c_str()) == 0) return true;
  std::remove(temp.c_str());
  return false;
}

}  // namespace

int CDicomInfo::RemovePrivacy(CString strSource, CString strTarget) {
  if (strSource.IsEmpty() || strTarget.IsEmpty()) return 0;
  DcmFileFormat file;
  if (file.loadFile(strSource.GetString()).bad()) return 0;
  Deidentify(file);
  return SaveAs(file, strTarget.GetString()) ? 1 : 0;
}

int CDicomInfo::ModifyPatLocalIdInFile(CString strPatientName, CString strPatientID, CString strTarget,
                                       CString strAccessionNumber, BOOL bDeidentify) {
  if (m_strFilePath.IsEmpty() || strTarget.IsEmpty()) return 0;
  DcmFileFormat file;
  if (file.loadFile(m_strFilePath.GetString()).bad()) return 0;
  if (bDeidentify) Deidentify(file);
  DcmDataset* ds = file.getDataset();
  // The texts are the system's (GBK), as files that declare no character set are read.
  ds->putAndInsertString(DCM_PatientName, strPatientName.GetString());
  ds->putAndInsertString(DCM_PatientID, strPatientID.GetString());
  ds->putAndInsertString(DCM_AccessionNumber, strAccessionNumber.GetString());
  const std::string target = base::MapPath(strTarget);
  // The copy never overwrites the file it was made from.
  if (target == m_strFilePath.GetString()) return 0;
  return SaveAs(file, target) ? 1 : 0;
}
