#include <radix/CStoreSCU.h>

#include <radix/PixelCore.h>

#include <atomic>
#include <cctype>
#include <ctime>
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

// One number of a tag text: up to four hex digits, "0x" before them allowed.
bool ParseTagPart(std::string text, unsigned short& value) {
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
  if (text.empty() || text.size() > 4) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  value = static_cast<unsigned short>(v);
  return true;
}

// "(0x0008, 0x0052)", "(0008,0052)" or "0008,0052".
bool ParseTag(const CString& text, unsigned short& group, unsigned short& element) {
  std::string plain;
  for (const char* p = text.GetString(); *p; ++p)
    if (*p != ' ' && *p != '\t') plain += *p;
  if (plain.size() >= 2 && plain.front() == '(' && plain.back() == ')')
    plain = plain.substr(1, plain.size() - 2);
  const size_t comma = plain.find(',');
  if (comma == std::string::npos) return false;
  return ParseTagPart(plain.substr(0, comma), group) && ParseTagPart(plain.substr(comma + 1), element);
}

}  // namespace

// ---- Debug ----

Debug::~Debug() { Off(); }

BOOL Debug::On(CString strPath) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = std::fopen(strPath.GetString(), "ab");
  return m_pFile ? TRUE : FALSE;
}

void Debug::Off() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_pFile) std::fclose(m_pFile);
  m_pFile = nullptr;
}

void Debug::Write(int nProcessId, const CString& strText) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_pFile || m_strEnable != "1") return;
  char when[32];
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
  std::fprintf(m_pFile, "%s [%d] %s\r\n", when, nProcessId, strText.GetString());
  std::fflush(m_pFile);
}

// ---- CStoreSCU ----

struct CStoreSCU::File {
  CString path;
  OFString sopClass, sopInstance, xfer;
  bool readable = false;
};

CStoreSCU::CStoreSCU() = default;
CStoreSCU::~CStoreSCU() {
  JoinTask(true);
  SetEnd();
}

BOOL CStoreSCU::GetIsEof() const { return m_nNext >= m_files.size(); }
int CStoreSCU::GetFileCount() const { return int(m_files.size()); }

void CStoreSCU::SetDecode(int nDecode) { g_decode = nDecode; }
int CStoreSCU::GetDecode() { return g_decode; }

void CStoreSCU::SetDebug(Debug* pLog, Debug* pErrorLog, int nProcessId, int nLevel) {
  m_pLog = pLog;
  m_pErrorLog = pErrorLog;
  m_nProcessId = nProcessId;
  m_nLevel = nLevel;
}

void CStoreSCU::Log(int nLevel, const CString& strText) {
  if (m_pLog && nLevel <= m_nLevel) m_pLog->Write(m_nProcessId, strText);
}

CString CStoreSCU::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  return m_strError;
}

void CStoreSCU::Fail(const CString& strText) {
  {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_strError = strText;
  }
  if (m_nLevel >= 1) {
    if (m_pErrorLog) m_pErrorLog->Write(m_nProcessId, strText);
    if (m_pLog && m_pLog != m_pErrorLog) m_pLog->Write(m_nProcessId, strText);
  }
}

void CStoreSCU::AddFileNameStore(CString strPath) {
  File f;
  f.path = strPath;
  m_files.push_back(f);
}

BOOL CStoreSCU::AddModifyItem(CString strTag, CString strValue) {
  Change change;
  if (!ParseTag(strTag, change.group, change.element)) {
    CString text;
    text.Format("modify: tag %s not readable, left out", strTag.GetString());
    Fail(text);
    return FALSE;
  }
  change.value = strValue.GetString();
  m_changes.push_back(change);
  return TRUE;
}

// ---- the task form ----

void CStoreSCU::JoinTask(bool bCancel) {
  if (!m_thread.joinable()) return;
  if (bCancel) m_bCancel = true;
  m_thread.join();
}

void CStoreSCU::Reset() {
  JoinTask(true);
  SetEnd();
  m_files.clear();
  m_changes.clear();
  m_nNext = 0;
  m_nErrors = 0;
  m_bCancel = false;
  std::lock_guard<std::mutex> lock(m_errorMutex);
  m_strError.Empty();
}

void CStoreSCU::RunTask() {
  m_bHandling = true;
  if (m_bCancel) {
    // Cancelled before it began: nothing is tried.
  } else if (SetInit()) {
    while (!GetIsEof() && !m_bCancel) SendNext();
    SetEnd();
  } else {
    m_nErrors = int(m_files.size());
  }
  m_bHandling = false;
  m_bStarted = false;
}

BOOL CStoreSCU::Start() {
  if (m_bStarted) return FALSE;
  JoinTask(false);
  m_bStarted = true;
  try {
    m_thread = std::thread([this] { RunTask(); });
  } catch (const std::exception& e) {
    m_bStarted = false;
    Fail(CString("store task not started: ") + e.what());
    return FALSE;
  }
  return TRUE;
}

BOOL CStoreSCU::SetStart() {
  if (m_bStarted) return FALSE;
  JoinTask(false);
  m_bStarted = true;
  RunTask();
  return TRUE;
}

BOOL CStoreSCU::SetInit() {
  SetEnd();
  m_nNext = 0;
  m_nErrors = 0;
  {
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_strError.Empty();
  }
  radix::RegisterCodecs();
  // What the files are and how they are encoded, from their meta information.
  std::map<OFString, std::set<OFString>> syntaxes;
  for (File& f : m_files) {
    DcmFileFormat ff;
    if (ff.loadFile(f.path.GetString(), EXS_Unknown, EGL_noChange, DCM_MaxReadLength, ERM_metaOnly).bad())
      continue;
    DcmMetaInfo* meta = ff.getMetaInfo();
    if (meta->findAndGetOFString(DCM_MediaStorageSOPClassUID, f.sopClass).bad() || f.sopClass.empty() ||
        meta->findAndGetOFString(DCM_MediaStorageSOPInstanceUID, f.sopInstance).bad() ||
        meta->findAndGetOFString(DCM_TransferSyntaxUID, f.xfer).bad() || f.xfer.empty())
      continue;
    f.readable = true;
    syntaxes[f.sopClass].insert(f.xfer);
  }
  if (syntaxes.empty()) {
    Fail("no DICOM file to send");
    return FALSE;
  }
  CString where;
  where.Format("%s:%d (%s)", m_host.strHost.GetString(), m_host.nPort, m_host.strCalledAE.GetString());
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
