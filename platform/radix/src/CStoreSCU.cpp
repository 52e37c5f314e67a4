#include <radix/CStoreSCU.h>

#include <radix/PixelCore.h>

#include <atomic>
#include <map>
#include <set>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcfilefo.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmdata/dcxfer.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>

namespace {

std::atomic<int> g_decode{0};

// At most this many presentation contexts fit one association (odd ids 1..255).
constexpr size_t kMaxContexts = 128;

const char* const kUncompressed[] = {UID_LittleEndianExplicitTransferSyntax,
                                     UID_LittleEndianImplicitTransferSyntax};

bool IsUncompressed(const OFString& xfer) {
  return xfer == UID_LittleEndianExplicitTransferSyntax || xfer == UID_LittleEndianImplicitTransferSyntax ||
         xfer == UID_BigEndianExplicitTransferSyntax;
}

bool IsJpeg2000(const OFString& xfer) {
  return xfer == UID_JPEG2000LosslessOnlyTransferSyntax || xfer == UID_JPEG2000TransferSyntax;
}

}  // namespace

// ---- CStoreSCU ----

struct CStoreSCU::File {
  CString path;
  OFString sopClass, sopInstance, xfer;
  bool readable = false;
};

CStoreSCU::CStoreSCU() { m_strOurAE = "STORESCU"; }
CStoreSCU::~CStoreSCU() {
  JoinTask(true);
  SetEnd();
}

BOOL CStoreSCU::GetIsEof() const { return m_nNext >= m_files.size(); }
int CStoreSCU::GetFileCount() const { return int(m_files.size()); }

void CStoreSCU::SetDecode(int nDecode) { g_decode = nDecode; }
int CStoreSCU::GetDecode() { return g_decode; }

void CStoreSCU::AddFileNameStore(CString strPath) {
  File f;
  f.path = strPath;
  m_files.push_back(f);
}

BOOL CStoreSCU::AddModifyItem(CString strTag, CString strValue) {
  Change change;
  if (!ReadTag("modify", strTag, change.group, change.element)) return FALSE;
  change.value = strValue.GetString();
  m_changes.push_back(change);
  return TRUE;
}

// ---- the task form ----

void CStoreSCU::Reset() {
  ResetTask();
  SetEnd();
  m_files.clear();
  m_changes.clear();
  m_nNext = 0;
  m_nErrors = 0;
}

void CStoreSCU::RunTask() {
  if (m_bCancel) {
    Fail("cancelled before the association was opened");
  } else if (SetInit()) {
    while (!GetIsEof() && !m_bCancel) SendNext();
    SetEnd();
  } else {
    m_nErrors = int(m_files.size());
  }
}

BOOL CStoreSCU::SetInit() {
  SetEnd();
  m_nNext = 0;
  m_nErrors = 0;
  ClearError();
  radix::RegisterCodecs();
  // What the files are and how they are encoded, from their meta information.
  std::map<OFString, std::set<OFString>> syntaxes;
  for (File& f : m_files) {
    DcmFileFormat ff;
    const bool metaRead =
        ff.loadFile(f.path.GetString(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly).good();
    DcmMetaInfo* meta = ff.getMetaInfo();
    if (!metaRead || meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, f.sopClass).bad() ||
        f.sopClass.empty() || meta->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, f.sopInstance).bad() ||
        meta->findAndGetOFString(DCM_TransferSyntaxUID, f.xfer).bad() || f.xfer.empty()) {
      // A data set without preamble and meta information: what it is comes from the data set.
      DcmFileFormat plain;
      if (plain.loadFile(f.path.GetString()).bad()) continue;
      DcmDataset* ds = plain.getDataset();
      if (ds->findAndGetOFString(DCM_SOPClassUID, f.sopClass).bad() || f.sopClass.empty() ||
          ds->findAndGetOFString(DCM_SOPInstanceUID, f.sopInstance).bad() || f.sopInstance.empty())
        continue;
      f.xfer = DcmXfer(ds->getOriginalXfer()).getXferID();
      if (f.xfer.empty()) continue;
    }
    f.readable = true;
    syntaxes[f.sopClass].insert(f.xfer);
  }
  if (syntaxes.empty()) {
    Fail("no DICOM file to send");
    return FALSE;
  }
  const CString where = Where();
  // DCMTK would try (and leak on) a request without titles: it is refused here.
  if (m_strOurAE.IsEmpty() || m_host.strCalledAE.IsEmpty()) {
    Fail("association with " + where + " not tried: an AE title is empty");
    return FALSE;
  }
  auto scu = std::make_unique<DcmSCU>();
  scu->setAETitle(m_strOurAE.GetString());
  scu->setPeerHostName(m_host.strHost.GetString());
  scu->setPeerAETitle(m_host.strCalledAE.GetString());
  scu->setPeerPort(Uint16(m_host.nPort));
  scu->setConnectionTimeout(m_nTimeout);
  scu->setACSETimeout(Uint32(m_nTimeout));
  scu->setDIMSETimeout(Uint32(m_nTimeout));
  scu->setDIMSEBlockingMode(DIMSE_NONBLOCKING);
  scu->setDatasetConversionMode(OFTrue);
  size_t contexts = 0;
  for (const auto& s : syntaxes) {
    OFList<OFString> plain;
    for (const char* x : kUncompressed) plain.push_back(x);
    if (contexts < kMaxContexts && scu->addPresentationContext(s.first, plain).good()) ++contexts;
    for (const OFString& x : s.second) {
      if (IsUncompressed(x) && x != UID_BigEndianExplicitTransferSyntax) continue;
      OFList<OFString> one;
      one.push_back(x);
      if (contexts < kMaxContexts && scu->addPresentationContext(s.first, one).good()) ++contexts;
    }
  }
  OFCondition c = scu->initNetwork();
  if (c.good()) c = scu->negotiateAssociation();
  if (c.bad()) {
    CString text;
    text.Format("association with %s refused or failed: %s", where.GetString(), c.text());
    Fail(text);
    return FALSE;
  }
  CString text;
  text.Format("association with %s accepted, %d presentation contexts proposed", where.GetString(),
              int(contexts));
  Log(2, text);
  m_scu = std::move(scu);
  m_bConnected = true;
  return TRUE;
}

BOOL CStoreSCU::SendNext() {
  if (GetIsEof()) return FALSE;
  const BOOL stored = SendFile(m_files[m_nNext]);
  // The index moves once the file is done, so a status read meanwhile counts only finished files.
  if (!stored) ++m_nErrors;
  ++m_nNext;
  return stored;
}

BOOL CStoreSCU::SendFile(File& f) {
  CString text;
  if (!m_bConnected || !m_scu) {
    text.Format("not sent %s: no association", f.path.GetString());
    Fail(text);
    return FALSE;
  }
  if (!f.readable) {
    text.Format("not sent %s: not a DICOM file", f.path.GetString());
    Fail(text);
    return FALSE;
  }
  // Its own syntax when accepted; otherwise an uncompressed one, for a compressed file only
  // with the decode switch.
  T_ASC_PresentationContextID id = m_scu->findPresentationContextID(f.sopClass, f.xfer);
  const bool plain = IsUncompressed(f.xfer);
  bool decode = false;
  if (id == 0 && (plain || g_decode)) {
    for (const char* x : kUncompressed)
      if ((id = m_scu->findPresentationContextID(f.sopClass, x)) != 0) break;
    decode = id != 0 && !plain;
  }
  if (id == 0) {
    text.Format("not sent %s: the peer does not accept %s in %s", f.path.GetString(), f.sopClass.c_str(),
                f.xfer.c_str());
    Fail(text);
    return FALSE;
  }
  DcmFileFormat ff;
  if (ff.loadFile(f.path.GetString()).bad()) {
    text.Format("not sent %s: cannot be read", f.path.GetString());
    Fail(text);
    return FALSE;
  }
  // The task's changes go into this copy only.
  for (const Change& change : m_changes) {
    const DcmTagKey key(change.group, change.element);
    if (ff.getDataset()->putAndInsertString(key, change.value.c_str()).bad()) {
      text.Format("modify: (%04X,%04X) not changed in %s", unsigned(change.group), unsigned(change.element),
                  f.path.GetString());
      Fail(text);
      continue;
    }
    // The new values are often the patient's: only in the log of every file.
    text.Format("modified (%04X,%04X) of %s to \"%s\"", unsigned(change.group), unsigned(change.element),
                f.path.GetString(), change.value.c_str());
    Log(3, text);
  }
  // DCMTK converts the syntaxes it has codecs for; JPEG 2000 goes through the core's decoder.
  std::string why;
  if (decode && IsJpeg2000(f.xfer) && !radix::DecompressToNative(*ff.getDataset(), why)) {
    text.Format("not sent %s: not decompressed: %s", f.path.GetString(), why.c_str());
    Fail(text);
    return FALSE;
  }
  Uint16 status = 0xFFFF;
  const OFCondition c = m_scu->sendSTORERequest(id, OFFilename(), ff.getDataset(), status);
  if (c.bad()) {
    // A request that failed below the status (peer gone, stream broken) leaves the association
    // unusable: the other files are not tried on it.
    m_bConnected = false;
    text.Format("not sent %s: %s (association lost)", f.path.GetString(), c.text());
    Fail(text);
    return FALSE;
  }
  // Success, and the warnings (coercion, elements discarded, not checked), count as stored.
  if (status != 0x0000 && status != 0xB000 && status != 0xB006 && status != 0xB007) {
    text.Format("not stored %s: status 0x%04X", f.path.GetString(), unsigned(status));
    Fail(text);
    return FALSE;
  }
  text.Format("sent %s (%s)", f.path.GetString(), f.sopInstance.c_str());
  Log(3, text);
  return TRUE;
}

void CStoreSCU::SetEnd() {
  if (!m_scu) return;
  if (m_bConnected && m_scu->isConnected())
    m_scu->releaseAssociation();
  else if (m_scu->isConnected())
    m_scu->abortAssociation();
  m_scu.reset();
  m_bConnected = false;
  Log(2, "association released");
}
