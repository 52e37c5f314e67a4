/*
 * Asks a remote DICOM node to send the objects that match a set of keys to a destination AE, and
 * reports how that went. Reset and AddField prepare the request; RunTask then opens the
 * association, sends one C-MOVE and turns the last answer into a log line or a failure. While
 * answers come in, Client keeps m_nMoveCount current and looks at m_bCancel and m_nCancelAfter, so
 * a cancel during the move takes effect when the next answer arrives. The objects themselves don't
 * travel over this association.
 */
#include <radix/CMoveSCU.h>

#include <dcmtk/config/osconfig.h>
#include <dcmtk/dcmdata/dcdeftag.h>
#include <dcmtk/dcmdata/dcuid.h>
#include <dcmtk/dcmnet/diutil.h>
#include <dcmtk/dcmnet/scu.h>

#include <memory>

// DcmSCU with the answers of the move seen one by one: the counter follows them and the
// C-CANCEL goes out when asked for.
class CMoveSCU::Client : public DcmSCU {
 public:
  explicit Client(CMoveSCU& owner) : m_owner(owner) {}
  bool CancelSent() const { return m_cancelSent; }

  OFCondition handleMOVEResponse(const T_ASC_PresentationContextID presID, RetrieveResponse* response,
                                 OFBool& waitForNextResponse) override {
    // The base class goes first, as it sets waitForNextResponse, which the cancel test below
    // needs.
    const OFCondition c = DcmSCU::handleMOVEResponse(presID, response, waitForNextResponse);
    if (!response) return c;
    const int completed = response->m_numberOfCompletedSubops;
    m_owner.m_nMoveCount = completed;
    const int after = m_owner.m_nCancelAfter;
    // A cancel goes out once at most, and only while more answers are due. Counts may jump: with
    // m_nCancelAfter at 10, answers of 9 and then 12 cancel at 12. Zero turns the limit off.
    if (waitForNextResponse && !m_cancelSent && (m_owner.m_bCancel || (after > 0 && completed >= after))) {
      m_cancelSent = true;
      CString text;
      text.Format("move cancelled after %d completed sub-operations", completed);
      m_owner.Log(2, text);
      // After a cancel the wait goes on until the peer's final answer; if the request can't be
      // sent, it ends here.
      if (sendCANCELRequest(presID).bad()) waitForNextResponse = OFFalse;
    }
    return c;
  }

 private:
  CMoveSCU& m_owner;
  bool m_cancelSent = false;
};

CMoveSCU::CMoveSCU() { m_strOurAE = "MOVESCU"; }

CMoveSCU::~CMoveSCU() { JoinTask(true); }

void CMoveSCU::Reset() {
  ResetTask();
  m_fields.clear();
  m_strDestination.Empty();
  m_strMode = "S";
  m_nMoveCount = 0;
  m_nCancelAfter = 0;
}

// A tag given twice keeps its place and takes the newer value, so each key is sent once.
BOOL CMoveSCU::AddField(CString strTag, CString strValue) {
  Field field;
  if (!ReadTag("move", strTag, field.group, field.element)) return FALSE;
  field.value = strValue.GetString();
  for (Field& f : m_fields)
    if (f.group == field.group && f.element == field.element) {
      f.value = field.value;
      return TRUE;
    }
  m_fields.push_back(field);
  return TRUE;
}

void CMoveSCU::RunTask() {
  if (m_bCancel) return;
  const CString where = Where();
  if (m_strOurAE.IsEmpty() || m_host.strCalledAE.IsEmpty() || m_strDestination.IsEmpty()) {
    Fail("move from " + where + " not tried: an AE title is empty");
    return;
  }
  const char* model = m_strMode == "P" ? UID_MOVEPatientRootQueryRetrieveInformationModel
                                       : UID_MOVEStudyRootQueryRetrieveInformationModel;
  Client scu(*this);
  scu.setAETitle(m_strOurAE.GetString());
  scu.setPeerHostName(m_host.strHost.GetString());
  scu.setPeerAETitle(m_host.strCalledAE.GetString());
  scu.setPeerPort(Uint16(m_host.nPort));
  scu.setConnectionTimeout(m_nTimeout);
  scu.setACSETimeout(Uint32(m_nTimeout));
  scu.setDIMSETimeout(Uint32(m_nTimeout));
  // With blocking mode the DIMSE timeout set above would have no effect.
  scu.setDIMSEBlockingMode(DIMSE_NONBLOCKING);
  OFList<OFString> syntaxes;
  syntaxes.push_back(UID_LittleEndianExplicitTransferSyntax);
  syntaxes.push_back(UID_LittleEndianImplicitTransferSyntax);
  scu.addPresentationContext(model, syntaxes);
  OFCondition c = scu.initNetwork();
  if (c.good()) c = scu.negotiateAssociation();
  if (c.bad()) {
    CString text;
    text.Format("association with %s refused or failed: %s", where.GetString(), c.text());
    Fail(text);
    return;
  }
  Log(2, "association with " + where + " accepted");
  // The id is 0 when the peer accepted the association but not this model.
  const T_ASC_PresentationContextID id = scu.findPresentationContextID(model, "");
  DcmDataset keys;
  for (const Field& f : m_fields) keys.putAndInsertString(DcmTagKey(f.group, f.element), f.value.c_str());
  OFList<RetrieveResponse*> responses;
  c = id == 0 ? OFCondition(EC_IllegalCall)
              : scu.sendMOVERequest(id, m_strDestination.GetString(), &keys, &responses);
  // Not a success code, so a move without answers can't pass for one.
  Uint16 status = 0xFFFF;
  int failed = 0;
  if (!responses.empty()) {
    status = responses.back()->m_status;
    failed = responses.back()->m_numberOfFailedSubops;
    // A final answer may come without counts, which read as 0. After a running count of 7, a
    // cancelled move therefore keeps 7, while success with 0 means that nothing matched.
    if (responses.back()->m_numberOfCompletedSubops > 0 || status == STATUS_Success)
      m_nMoveCount = responses.back()->m_numberOfCompletedSubops;
  }
  // The answers in the list belong to the caller.
  for (RetrieveResponse* r : responses) delete r;
  CString text;
  if (c.bad()) {
    text.Format("move from %s to %s failed: %s", where.GetString(), m_strDestination.GetString(), c.text());
    Fail(text);
  } else if (status == STATUS_MOVE_Cancel_SubOperationsTerminatedDueToCancelIndication || scu.CancelSent()) {
    // A move that finished before our cancel reached the peer is reported here too.
    text.Format("move from %s cancelled after %d objects", where.GetString(), int(m_nMoveCount));
    Log(2, text);
  } else if (status != STATUS_Success) {
    text.Format("move from %s to %s ended with status 0x%04X, %d sub-operations failed", where.GetString(),
                m_strDestination.GetString(), unsigned(status), failed);
    Fail(text);
  } else {
    text.Format("moved %d objects from %s to %s", int(m_nMoveCount), where.GetString(),
                m_strDestination.GetString());
    Log(2, text);
  }
  if (scu.isConnected()) {
    if (c.good())
      scu.releaseAssociation();
    else
      scu.abortAssociation();
  }
}
