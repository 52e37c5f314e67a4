// CAdoDatabase: the template panel's one cursor over the report templates, in a local template
// database file (SQLite through platform/db) or behind the web database service (HTTP).
//
// Results go into numbered slots: 0..99, and the default slot for any negative index; 100 and above
// is refused, each operation then giving its nothing value (0, the empty text, -1, or 1 for
// GetIsEof). Failures leave a text for GetLastErrorDesc.
//
// Values from users (search words, classes, owners) go in as parameters of the RunSQL overload
// that takes them: bound in the database file; in web mode, where the service takes SQL text
// alone, written into the text as Jet literals with their quotes doubled.
//
// The database password is kept in the connection string but not applied: SQLite as Debian ships
// it has no encryption (platform/db). The web service's parameter key is a setting (Scrivo.ini
// [Template] WebDBKey, default kDefaultWebDBKey), agreed with the service.
//
// One thread: the one that made the object. Web calls wait for the service up to the web time-out.
#pragma once

#include <base/Array.h>
#include <base/CString.h>
#include <shell/CodexLoader.h>
#include <xml/XML_PARSER.h>

#include <cstdio>
#include <memory>
#include <vector>

namespace adodb {
class Connection;
class Recordset;
}  // namespace adodb
struct tagVARIANT;
class CRawHttpClient;

// The answer of one web query: the service's XML and the walk over its rows.
class CWebDBResult : public folio::XML_PARSER {
 public:
  ~CWebDBResult() override;

  CStringArray m_arrColumns;  // the "N" of each "F" in "Column"
  int m_nRowCount = -1;       // "RowCount" of "Ret"; -1 until known
  int m_nState = 0;           // 0 readable, -1 ended
};

class CAdoDatabase {
 public:
  static constexpr int kSlotCount = 100;
  // The 14-character key of the parameters when no setting gives one.
  static const char kDefaultWebDBKey[];

  explicit CAdoDatabase(const CString& strWebDBKey = kDefaultWebDBKey);
  virtual ~CAdoDatabase();
  CAdoDatabase(const CAdoDatabase&) = delete;
  CAdoDatabase& operator=(const CAdoDatabase&) = delete;

  // COM for the thread and the connection object; 1 when ready. Uninit releases everything once.
  BOOL Init();
  void Uninit();

  // Opens the template database file (closing first); 1, or 0 with the error text.
  BOOL OpenAccess(CString strFile, CString strPassword);
  // Enters web mode at the service's address when it answers its time; 1, or 0. The posts go
  // through CRawHttpClient.
  BOOL OpenWebDB(CString strServiceUrl, CString strUserName, CString strPassword);
  void CloseDB();
  BOOL IsOpen();

  // Runs an SQL text into a slot; 1, or 0 ("SQL clause is empty" for blanks).
  BOOL RunSQL(CString strSQL, int nIndex);
  // The same with each "?" of the text standing for one value of arrParams, in order.
  BOOL RunSQL(CString strSQL, const std::vector<CString>& arrParams, int nIndex);
  // Nonzero at the end of the rows (-1 after the last row of a file's record set, 1 in web mode).
  int GetIsEof(int nIndex);
  BOOL MoveNext(int nIndex);
  // The value of the field of that name (any case) in the current row, as text.
  CString GetValueString(CString strFieldName, int nIndex);
  int GetFieldCount(int nIndex);
  CString GetFieldName(int nField, int nIndex);
  CString GetLastErrorDesc() { return m_strLastError; }
  // The interface number of the last error that set it (HRESULT less 0x80040200 for
  // 0x80040200..0x8004FFFF, else 0).
  int GetLastErrorCode() { return m_wLastErrorCode; }

  // ---- writing records (the slots RunSQL opened; index as above) ----
  // The rows of the slot (a pending added one included); -1 when not open, for index 100 and
  // above, an empty slot, and after a failure.
  int GetRecordCount(int nIndex);
  // Back to the first row. Local: 1, or 0 when not open, index 100 and above, an empty slot or a
  // failure. Web mode answers the end-of-rows test instead: 1 without a row, 0 on the first one
  // (the opposite sense; pages of the web service rely on it), 0 when not open or no result.
  int MoveFirst(int nIndex);
  // Converts strValue by the ADO type of the field strFieldName of the current row and puts it
  // there (pending until Update); 1, or 0 in web mode, when not open, for index 100 and above, an
  // empty slot, a field type without a conversion (adDecimal among them) and after a failure
  // (an unknown field is one; its text ends with "FieldName:<name>").
  int SetValue(CString strFieldName, CString strValue, int nIndex);
  // A new empty row, current and pending until Update; 1, or 0 as SetValue.
  int Addnew(int nIndex);
  // Saves the pending row; 1, or 0 as SetValue (the file unchanged after a failure).
  int Update(int nIndex);
  // The value SetValue stores for strValue in a field of ADO type nAdoType; false for the types
  // without a conversion.
  static bool TextToFieldValue(int nAdoType, const CString& strValue, tagVARIANT& value);

  // ---- web mode ----
  // Posts "Fun=...&Param=..." (form encoded) to the service; the answer, empty on failure.
  CString CallWebService(CString strFunction, CString strParam);
  CString WebGetServerTime();
  CString WebGetDBData(CString strParam);
  BOOL WebRunSQL(CString strSQL, int nIndex);
  int WebGetIsEof(int nIndex);
  BOOL WebMoveNext(int nIndex);
  CString WebGetValueString(CString strFieldName, int nIndex);
  int WebGetFieldCount(int nIndex);
  CString WebGetFieldName(int nField, int nIndex);
  // The longest wait for the service to connect and for each part of its answer (default 30 s).
  void SetWebTimeout(int nMilliseconds);

  // A value as the templates' text: the rules of the value kinds; "Unknown Type!" in
  // strError (and the empty text) for kinds without one.
  static CString ValueToString(const tagVARIANT& value, CString& strError);

  // Optional: RunSQL failures are appended here when the owner sets it (the owner closes it).
  FILE* m_pLogStream = nullptr;

 private:
  std::unique_ptr<adodb::Recordset>& RecordsetSlot(int nIndex);
  CWebDBResult* WebSlot(int nIndex, bool bMake);
  // The slot's web result for reading; null without an open service or a result.
  CWebDBResult* ReadableWebSlot(int nIndex);
  template <class T, class Read>
  T ReadSlot(int nIndex, const char* pszOperation, T nothing, Read&& read,
             const CString& strTail = CString());
  BOOL RunBound(const CString& strSQL, const std::vector<CString>* pParams, int nIndex);
  void SetComError(const char* pszOperation, const void* pError, const CString& strTail = CString());
  bool InWebMode() const { return !m_strServiceURL.IsEmpty(); }

  int m_nNotInit = 1;
  BOOL m_bInit = FALSE;
  BOOL m_bOpen = FALSE;
  std::unique_ptr<adodb::Connection> m_pConnection;
  std::unique_ptr<adodb::Recordset> m_pRecordsets[kSlotCount];
  std::unique_ptr<adodb::Recordset> m_pDefaultRecordset;
  CString m_strLastError;
  WORD m_wLastErrorCode = 0;
  CString m_strConnection;
  std::unique_ptr<CRawHttpClient> m_pWebClient;
  CCodexLoader m_codexLoader;
  CString m_strServiceURL;
  CString m_strWebDBKey;
  std::unique_ptr<CWebDBResult> m_pWebResults[kSlotCount];
  std::unique_ptr<CWebDBResult> m_pDefaultWebResult;
  bool m_bComInitialized = false;
};
