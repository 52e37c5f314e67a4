// CAdoDatabase and CWebDBResult.
//
// [SECTION] life cycle and opening
// [SECTION] queries and reading, database file
// [SECTION] writing records
// [SECTION] value texts
// [SECTION] web mode
#include <shell/AdoDatabase.h>
#include <shell/RawHttpClient.h>

#include <base/CodePage.h>
#include <base/Path.h>
#include <com/ComError.h>
#include <com/Server.h>
#include <db/Ado.h>
#include <db/JetSql.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

// Used by this class as a key name only; WebRunSQL scrambles with whatever key the constructor was
// given.
const char CAdoDatabase::kDefaultWebDBKey[] = "TemplateWebKey";

CWebDBResult::~CWebDBResult() = default;

// ---------------------------------------------------------------------------------------------
// [SECTION] life cycle and opening
// ---------------------------------------------------------------------------------------------

namespace {

// A connection string value, quoted when it would otherwise end early or lose blanks.
CString ConnectionValue(const CString& value) {
  // A blank at either end also asks for quotes, because an unquoted value would lose it. A value
  // such as a;b becomes "a;b", while one that holds a double quote is wrapped in single quotes.
  bool plain = value.FindOneOf(";\"'") < 0 && value == CString(value).Trim();
  if (plain) return value;
  if (value.Find('"') < 0) return "\"" + value + "\"";
  return "'" + value + "'";
}

}  // namespace

// Opens no database. If Init fails, the object still exists and the failure shows later, when
// OpenAccess returns 0. OpenWebDB does not look at m_bInit, so web mode can still be tried without
// an ADO connection object.
CAdoDatabase::CAdoDatabase(const CString& strWebDBKey)
    : m_pWebClient(std::make_unique<CRawHttpClient>()), m_strWebDBKey(strWebDBKey) {
  m_bInit = Init();
}

CAdoDatabase::~CAdoDatabase() { Uninit(); }

BOOL CAdoDatabase::Init() {
  if (m_bInit) return 1;
  m_nNotInit = 0;
  // S_FALSE, for a thread where COM already runs, counts as success and needs its own
  // CoUninitialize. A refused call must not be balanced by one, so the outcome is kept for Uninit.
  m_bComInitialized = SUCCEEDED(CoInitialize(nullptr));
  try {
    m_pConnection = std::make_unique<adodb::Connection>();
  } catch (...) {
    m_strLastError = "Failed to Initial DB Connection!";
    return 0;
  }
  return 1;
}

void CAdoDatabase::Uninit() {
  // Keeps a second call, such as an explicit Uninit followed by the destructor, from running
  // CoUninitialize twice. Init sets the mark back to 0.
  if (m_nNotInit) return;
  CloseDB();
  m_bInit = FALSE;
  // Record sets go before the connection they were opened on, and all of these COM objects must be
  // gone before CoUninitialize below.
  m_pDefaultRecordset.reset();
  for (auto& slot : m_pRecordsets) slot.reset();
  m_pConnection.reset();
  for (auto& slot : m_pWebResults) slot.reset();
  m_pDefaultWebResult.reset();
  if (m_bComInitialized) CoUninitialize();
  m_bComInitialized = false;
  m_nNotInit = 1;
}

// The pointer must be the address of a _com_error, since the cast checks nothing. The previous
// error text is replaced, so a caller that wants to keep it has to save it first.
void CAdoDatabase::SetComError(const char* pszOperation, const void* pError, const CString& strTail) {
  const _com_error& e = *static_cast<const _com_error*>(pError);
  m_strLastError.Format("%s()\nErrorMessage:%s\nDescription:%s", pszOperation, e.ErrorMessage(),
                        e.Description().GetString());
  // Appended rather than formatted, so a percent sign in a SQL clause or field name is plain text
  // here.
  m_strLastError += strTail;
  m_wLastErrorCode = e.WCode();
}

BOOL CAdoDatabase::OpenAccess(CString strFile, CString strPassword) {
  if (!m_bInit || !m_pConnection) return 0;
  CloseDB();
  // CloseDB leaves m_bOpen set when the old connection refuses to close. Opening on top of it is
  // refused, and the text from CloseDB stays as the last error.
  if (m_bOpen) return 0;
  m_strConnection.Format(
      "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Jet OLEDB:Database Password=%s;Persist Security "
      "Info=False",
      ConnectionValue(strFile).GetString(), ConnectionValue(strPassword).GetString());
  try {
    m_pConnection->PutConnectionString(m_strConnection);
    m_pConnection->Open("", "", "", adodb::adOptionUnspecified);
  } catch (const _com_error& e) {
    SetComError("OpenAccess", &e);
    return 0;
  }
  m_bOpen = TRUE;
  return 1;
}

// Tests the service with one request instead of holding a connection. The address must be stored
// before that request, because CallWebService posts to m_strServiceURL, and it is emptied again if
// no answer comes.
BOOL CAdoDatabase::OpenWebDB(CString strServiceUrl, CString strUserName, CString strPassword) {
  CloseDB();
  m_pWebClient->SetServer(strServiceUrl, strUserName, strPassword);
  m_strServiceURL = strServiceUrl;
  // Any non-empty answer counts as success; the time itself is not read.
  if (!WebGetServerTime().IsEmpty()) {
    m_bOpen = TRUE;
    return 1;
  }
  m_strServiceURL.Empty();
  return 0;
}

// If closing throws, the method returns early with m_bOpen still set, which is how OpenAccess
// notices. The slots keep their objects, but ReadSlot and ReadableWebSlot give nothing while
// m_bOpen is false.
void CAdoDatabase::CloseDB() {
  if (m_bOpen && m_pConnection && m_pConnection->GetState() == adodb::adStateOpen) {
    try {
      m_pConnection->Close();
    } catch (const _com_error& e) {
      SetComError("CloseDB", &e);
      return;
    }
  }
  m_bOpen = FALSE;
  m_strServiceURL.Empty();
  m_pWebClient->Close();
}

// In file mode the connection itself is asked as well, so a connection that has closed since
// OpenAccess is reported as not open even though m_bOpen is still set.
BOOL CAdoDatabase::IsOpen() {
  if (!m_bOpen) return FALSE;
  if (InWebMode()) return TRUE;
  return m_pConnection && m_pConnection->GetState() > 0;
}

void CAdoDatabase::SetWebTimeout(int nMilliseconds) { m_pWebClient->SetTimeout(nMilliseconds); }

// ---------------------------------------------------------------------------------------------
// [SECTION] queries and reading, database file
// ---------------------------------------------------------------------------------------------

std::unique_ptr<adodb::Recordset>& CAdoDatabase::RecordsetSlot(int nIndex) {
  // Any negative index means the default slot. The upper end is not tested here, so callers must
  // compare nIndex with kSlotCount first.
  return nIndex < 0 ? m_pDefaultRecordset : m_pRecordsets[nIndex];
}

// The null pointer means that the clause has no parameter list at all. In web mode such a clause
// is sent as it stands, while an empty list still goes through InlineParameters.
BOOL CAdoDatabase::RunSQL(CString strSQL, int nIndex) { return RunBound(strSQL, nullptr, nIndex); }

BOOL CAdoDatabase::RunSQL(CString strSQL, const std::vector<CString>& arrParams, int nIndex) {
  return RunBound(strSQL, &arrParams, nIndex);
}

// Common path of both RunSQL forms. File mode hands the values to ADO beside the clause; web mode
// has to write them into the clause, because the request carries SQL text only. Returns 1 on
// success and 0 otherwise, with the slot holding the new result for the reading methods.
BOOL CAdoDatabase::RunBound(const CString& strSQL, const std::vector<CString>* pParams, int nIndex) {
  std::vector<_variant_t> values;
  if (pParams)
    for (const CString& p : *pParams) values.emplace_back(p.GetString());
  if (InWebMode()) {
    if (!pParams) return WebRunSQL(strSQL, nIndex);
    CString text;
    if (!m_bOpen || nIndex >= kSlotCount) return 0;
    if (!adodb::InlineParameters(strSQL, values, text)) {
      m_strLastError = "SQL parameters do not match the clause";
      return 0;
    }
    return WebRunSQL(text, nIndex);
  }
  if (!m_bOpen || nIndex >= kSlotCount) return 0;
  // Tested on a trimmed copy; ADO gets the clause with its blanks as written.
  if (CString(strSQL).Trim().IsEmpty()) {
    m_strLastError = "SQL clause is empty";
    return 0;
  }
  std::unique_ptr<adodb::Recordset>& slot = RecordsetSlot(nIndex);
  // ADO would refuse to close a record set with a pending row; the row is dropped and the
  // page told so.
  CString strCancelled;
  if (slot && slot->GetState() == adodb::adStateOpen && slot->GetEditMode() != adodb::adEditNone) {
    slot->CancelUpdate();
    strCancelled = "RunSQL()\nThe pending record of the slot was cancelled.";
    m_strLastError = strCancelled;
  }
  // The old record set goes before the new query is tried. After a failed query the slot is
  // therefore empty, and readers get their "nothing" value instead of rows of the earlier clause.
  slot.reset();
  auto rs = std::make_unique<adodb::Recordset>();
  try {
    // Must be set before Open. With a client cursor ADO fetches the rows to this side, so
    // GetRecordCount can give a real count; ADO then supplies a static cursor in place of the
    // keyset asked for below.
    rs->PutCursorLocation(adodb::adUseClient);
    rs->Open(strSQL, m_pConnection.get(), adodb::adOpenKeyset, adodb::adLockOptimistic, adodb::adCmdText,
             values);
  } catch (const _com_error& e) {
    SetComError("RunSQL", &e, "\n" + strSQL);
    // SetComError has just overwritten the note about the dropped row, so it is put back in front
    // of the new message.
    if (!strCancelled.IsEmpty()) m_strLastError = strCancelled + "\n" + m_strLastError;
    if (m_pLogStream) {
      char when[32];
      time_t now = time(nullptr);
      strftime(when, sizeof when, "%y-%m-%d %H:%M:%S", localtime(&now));
      fprintf(m_pLogStream, "[%s]\n%s\n---------------------------\n", when, m_strLastError.GetString());
      // Flushed per entry, so the message is not left in the buffer if the program ends abruptly.
      fflush(m_pLogStream);
    }
    return 0;
  }
  // The slot takes the record set only after Open succeeded, so a filled slot was opened without
  // an error.
  slot = std::move(rs);
  return 1;
}

// Reads from a slot's record set: `nothing` without an open database or a record set, and after
// a failure, which leaves the operation's text.
template <class T, class Read>
T CAdoDatabase::ReadSlot(int nIndex, const char* pszOperation, T nothing, Read&& read,
                         const CString& strTail) {
  // The order of the tests matters: the index is compared with kSlotCount before RecordsetSlot
  // uses it on the array. Callers have already turned web mode away.
  if (!m_bOpen || nIndex >= kSlotCount || !RecordsetSlot(nIndex)) return nothing;
  try {
    return read(*RecordsetSlot(nIndex));
  } catch (const _com_error& e) {
    SetComError(pszOperation, &e, strTail);
    return nothing;
  }
}

// The fallback is 1, so a loop that runs until the end stops at once when there is no record set
// or the read fails.
int CAdoDatabase::GetIsEof(int nIndex) {
  if (InWebMode()) return WebGetIsEof(nIndex);
  return ReadSlot(nIndex, "GetIsEof", 1, [](adodb::Recordset& rs) { return int(rs.GetadoEOF()); });
}

// In file mode the step from the last row to the end also returns 1, so GetIsEof must be asked
// before reading. In web mode the same step returns 0.
BOOL CAdoDatabase::MoveNext(int nIndex) {
  if (InWebMode()) return WebMoveNext(nIndex);
  return ReadSlot(nIndex, "MoveNext", BOOL(0), [](adodb::Recordset& rs) {
    rs.MoveNext();
    return BOOL(1);
  });
}

CString CAdoDatabase::GetValueString(CString strFieldName, int nIndex) {
  if (InWebMode()) return WebGetValueString(strFieldName, nIndex);
  return ReadSlot(
      nIndex, "GetValueString", CString(),
      [&](adodb::Recordset& rs) {
        // The variant holds text, so the collection looks the field up by name. An unknown name
        // throws, which ReadSlot turns into an empty string and an error that ends with the field
        // name.
        _variant_t value = rs.GetFields().GetItem(_variant_t(strFieldName.GetString())).GetValue();
        CString error;
        CString text = ValueToString(value, error);
        // Copied only when set, so a successful read does not wipe an earlier message.
        if (!error.IsEmpty()) m_strLastError = error;
        return text;
      },
      "\nFieldName:" + strFieldName);
}

// -1 stands for no readable result, which keeps it apart from a result with 0 fields.
int CAdoDatabase::GetFieldCount(int nIndex) {
  if (InWebMode()) return WebGetFieldCount(nIndex);
  return ReadSlot(nIndex, "GetFieldCount", -1,
                  [](adodb::Recordset& rs) { return int(rs.GetFields().GetCount()); });
}

CString CAdoDatabase::GetFieldName(int nField, int nIndex) {
  if (InWebMode()) return WebGetFieldName(nField, nIndex);
  return ReadSlot(nIndex, "GetFieldName", CString(), [&](adodb::Recordset& rs) {
    // The number is wrapped as a long so that the collection takes it as a position, counted from
    // 0, and not as a name.
    return rs.GetFields().GetItem(_variant_t(long(nField))).GetName();
  });
}

// ---------------------------------------------------------------------------------------------
// [SECTION] writing records
// ---------------------------------------------------------------------------------------------

int CAdoDatabase::GetRecordCount(int nIndex) {
  if (InWebMode()) {
    CWebDBResult* result = ReadableWebSlot(nIndex);
    // The count is the one the service stated in its answer, not a count of the rows received; -1
    // also appears when the answer stated none.
    return result ? result->m_nRowCount : -1;
  }
  // These two leave the last error code as it was.
  WORD wCode = m_wLastErrorCode;
  int n =
      ReadSlot(nIndex, "GetRecordCount", -1, [](adodb::Recordset& rs) { return int(rs.GetRecordCount()); });
  m_wLastErrorCode = wCode;
  return n;
}

int CAdoDatabase::MoveFirst(int nIndex) {
  if (InWebMode()) {
    CWebDBResult* result = ReadableWebSlot(nIndex);
    if (!result) return 0;
    // Rewinding means going back to the Ret node and undoing the -1 that WebMoveNext leaves at the
    // end. WebGetIsEof then steps from Ret into the first Item, so the first row can be read at
    // once.
    result->Go_to_Root();
    result->Go_to_Child("Ret", 1);
    result->m_nState = result->m_nRowCount < 0 ? -1 : 0;
    return WebGetIsEof(nIndex);
  }
  WORD wCode = m_wLastErrorCode;
  int n = ReadSlot(nIndex, "MoveFirst", 0, [](adodb::Recordset& rs) {
    rs.MoveFirst();
    return 1;
  });
  m_wLastErrorCode = wCode;
  return n;
}

// Changes only the current row's buffer; Update sends it to the database. For a new row the order
// is Addnew, SetValue for its fields, then Update. Web results cannot be edited, so the writing
// methods return 0 there.
int CAdoDatabase::SetValue(CString strFieldName, CString strValue, int nIndex) {
  if (InWebMode()) return 0;
  return ReadSlot(
      nIndex, "SetValue", 0,
      [&](adodb::Recordset& rs) {
        adodb::Field field = rs.GetFields().GetItem(_variant_t(strFieldName.GetString()));
        _variant_t value;
        // A column type without a conversion, or a decimal with too many places, returns 0 with
        // the field untouched. No error text is set in this case, so an older one may still be in
        // m_strLastError.
        if (!TextToFieldValue(field.GetType(), strValue, value)) return 0;
        field.PutValue(value);
        return 1;
      },
      "\nFieldName:" + strFieldName);
}

// The new row stays pending until Update. A RunSQL on the same slot before that drops it.
int CAdoDatabase::Addnew(int nIndex) {
  if (InWebMode()) return 0;
  return ReadSlot(nIndex, "Addnew", 0, [](adodb::Recordset& rs) {
    rs.AddNew();
    return 1;
  });
}

// The record set was opened with optimistic locking, so the row is locked only while this call
// writes it. A conflict with another user therefore shows up here and not in SetValue.
int CAdoDatabase::Update(int nIndex) {
  if (InWebMode()) return 0;
  return ReadSlot(nIndex, "Update", 0, [](adodb::Recordset& rs) {
    rs.Update();
    return 1;
  });
}

namespace {

// A whole decimal integer that fits 64 bits.
bool IntegerText(const CString& text, LONGLONG& value) {
  const char* p = text.GetString();
  if (*p == '-' || *p == '+') ++p;
  // Refuses an empty text and a lone sign, which strtoll would read as 0.
  if (!*p) return false;
  for (const char* q = p; *q; ++q)
    if (*q < '0' || *q > '9') return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old value would be
  // taken for a failure. 9223372036854775808, one above the largest 64-bit value, sets it and is
  // refused.
  errno = 0;
  char* end = nullptr;
  value = strtoll(text.GetString(), &end, 10);
  return errno == 0 && end && !*end;
}

}  // namespace

// Fills a VARIANT of the column's own type from text. The caller must pass an initialised one,
// because its old content is released first. False means an unsupported type or more than 28
// decimals; text that is no number or date is mostly stored as 0 and still returns true.
bool CAdoDatabase::TextToFieldValue(int nAdoType, const CString& strValue, tagVARIANT& value) {
  VariantClear(&value);
  const char* text = strValue.GetString();
  switch (nAdoType) {
    case adodb::adSmallInt:
      value.vt = VT_I2;
      value.iVal = SHORT(atoi(text));
      return true;
    case adodb::adInteger:
      value.vt = VT_I4;
      value.lVal = LONG(atoi(text));
      return true;
    case adodb::adSingle:
      value.vt = VT_R4;
      value.fltVal = float(atof(text));
      return true;
    case adodb::adDouble:
      value.vt = VT_R8;
      value.dblVal = atof(text);
      return true;
    case adodb::adCurrency: {
      // Four decimals, cut or padded, then the digits without the point: units of 1/10000.
      CString digits = strValue;
      int point = digits.Find('.');
      if (point < 0) {
        digits += "0000";
      } else {
        CString decimals = digits.Mid(point + 1).Left(4);
        while (decimals.GetLength() < 4) decimals += "0";
        // "-1.5" becomes "-1" and "5000", so -15000 units. "2.34567" becomes 23456 units: further
        // decimals are cut, not rounded.
        digits = digits.Left(point) + decimals;
      }
      value.vt = VT_CY;
      value.cyVal.int64 = strtoll(digits.GetString(), nullptr, 10);
      return true;
    }
    case adodb::adDate:
    case adodb::adDBDate:
    case adodb::adDBTime:
    case adodb::adDBTimeStamp: {
      COleDateTime date;
      value.vt = VT_DATE;
      // Unreadable text is stored as date 0, which ValueToString shows as an empty text.
      value.date = date.ParseDateTime(text) ? date.m_dt : 0;
      return true;
    }
    case adodb::adBSTR:
    case adodb::adGUID:
    case adodb::adChar:
    case adodb::adWChar:
    case adodb::adVarChar:
    case adodb::adLongVarChar:
    case adodb::adVarWChar:
    case adodb::adLongVarWChar:
    case adodb::adBinary:
    case adodb::adVarBinary:
    case adodb::adLongVarBinary:
      // Binary columns take the bytes of the text's wide string, which is what the BSTR holds.
      value.vt = VT_BSTR;
      // The variant owns this string; SetValue's _variant_t frees it when it goes out of scope.
      value.bstrVal = com::AnsiToBstr(strValue);
      return true;
    case adodb::adBoolean:
      value.vt = VT_BOOL;
      value.boolVal = VARIANT_BOOL(atoi(text) != 0 ? 1 : 0);
      return true;
    case adodb::adUnsignedTinyInt:
      value.vt = VT_UI1;
      // Only the low byte is kept, so 300 is stored as 44.
      value.bVal = BYTE(atoi(text) & 0xFF);
      return true;
    case adodb::adBigInt: {
      // Whole numbers exactly: a double would lose the digits past 2^53.
      LONGLONG whole = 0;
      // Text with a decimal point, or a number beyond 64 bits, fails the test and goes on as a
      // double.
      if (IntegerText(strValue, whole)) {
        value.vt = VT_I8;
        value.llVal = whole;
      } else {
        value.vt = VT_R8;
        value.dblVal = atof(text);
      }
      return true;
    }
    case adodb::adNumeric: {
      CString digits = strValue;
      bool negative = digits.Left(1) == "-";
      if (negative) digits = digits.Mid(1);
      int point = digits.Find('.');
      // The scale is the number of digits after the point. "-12.50" gives scale 2, the negative
      // sign and the digits 1250.
      int scale = point < 0 ? 0 : digits.GetLength() - point - 1;
      if (scale > 28) return false;  // no DECIMAL has that many decimals
      if (point >= 0) digits = digits.Left(point) + digits.Mid(point + 1);
      // A DECIMAL covers the whole VARIANT, including the two bytes of vt. The type must therefore
      // be set after this clearing and after the other fields, or it would be lost.
      memset(&value.decVal, 0, sizeof value.decVal);
      value.decVal.scale = BYTE(scale);
      value.decVal.sign = negative ? DECIMAL_NEG : 0;
      // The leading digits only: a second sign must not turn into a huge magnitude.
      ULONGLONG magnitude = 0;
      // The limit leaves room for one more digit of up to 9 without wrapping. A larger number
      // sticks at the highest 64-bit value, and further digits keep it there. Only the low 64 bits
      // are filled; the upper 32 stay 0.
      for (const char* p = digits.GetString(); *p >= '0' && *p <= '9'; ++p)
        magnitude = magnitude > (~0ULL - 9) / 10 ? ~0ULL : magnitude * 10 + ULONGLONG(*p - '0');
      value.decVal.Lo64 = magnitude;
      value.vt = VT_DECIMAL;
      return true;
    }
    default:
      return false;
  }
}

// ---------------------------------------------------------------------------------------------
// [SECTION] value texts
// ---------------------------------------------------------------------------------------------

namespace {

// The digits of a magnitude below 10^29.
CString Digits(unsigned __int128 value) {
  char buf[48];
  int i = sizeof buf - 1;
  buf[i] = 0;
  // Written from the end of the buffer backwards. The test comes last so that 0 gives "0" and not
  // an empty text.
  do {
    buf[--i] = char('0' + int(value % 10));
    value /= 10;
  } while (value);
  return CString(buf + i);
}

}  // namespace

// Gives the text that the page sees for a field. strError is set only for a type without a branch,
// and a database null is one of these: its text is empty and the error is set. In the other cases
// strError is left as it came.
CString CAdoDatabase::ValueToString(const tagVARIANT& value, CString& strError) {
  CString text;
  switch (value.vt) {
    case VT_I2:
    case VT_BOOL:
    case VT_I1:
    case VT_UI1:
    case VT_UI2:
    case VT_UI4:
    case VT_INT:
    case VT_UINT: {
      // Each as a 32-bit signed number: a true boolean is -1.
      int number = value.vt == VT_I2     ? int(value.iVal)
                   : value.vt == VT_BOOL ? int(value.boolVal)
                   : value.vt == VT_I1   ? int(value.cVal)
                   : value.vt == VT_UI1  ? int(value.bVal)
                   : value.vt == VT_UI2  ? int(value.uiVal)
                   : value.vt == VT_UI4  ? int(value.ulVal)
                   : value.vt == VT_INT  ? value.intVal
                                         : int(value.uintVal);
      text.Format("%d", number);
      break;
    }
    case VT_I4:
      text.Format("%ld", long(value.lVal));
      break;
    case VT_I8:  // a BIGINT written by SetValue
      text.Format("%lld", (long long)value.llVal);
      break;
    case VT_R4:
      // Six decimals in each case, so 0.5 reads "0.500000".
      text.Format("%f", double(value.fltVal));
      break;
    case VT_R8:
      text.Format("%lf", value.dblVal);
      break;
    case VT_CY: {
      // The sign in front of the whole value, so that -1.5 is not "-1.-5000".
      LONGLONG units = value.cyVal.int64;
      // Negated as an unsigned number, because the smallest 64-bit value has no positive
      // counterpart in the signed type. -15000 units give 15000 and then "-1.5000".
      unsigned long long magnitude = units < 0 ? 0ULL - (unsigned long long)units : (unsigned long long)units;
      text.Format("%s%llu.%04llu", units < 0 ? "-" : "", magnitude / 10000, magnitude % 10000);
      break;
    }
    case VT_DECIMAL: {
      const DECIMAL& d = value.decVal;
      // The magnitude has 96 bits, more than a 64-bit type holds, and the power of ten below can
      // reach 10^28.
      unsigned __int128 magnitude = ((unsigned __int128)d.Hi32 << 64) | d.Lo64;
      unsigned __int128 scale = 1;
      for (int i = 0; i < d.scale; ++i) scale *= 10;
      // The remainder loses its leading zeros, which the loop puts back. For 1.05 the magnitude is
      // 105 with scale 2, the remainder gives "5" and is padded to "05".
      CString low = Digits(magnitude % scale);
      if (d.scale == 0)
        low.Empty();
      else
        while (low.GetLength() < d.scale) low = "0" + low;
      text = (d.sign & DECIMAL_NEG ? "-" : "") + Digits(magnitude / scale) + "." + low;
      // With scale 0 there are no decimals, so "12." is cut to "12".
      if (text.Right(1) == ".") text = text.Left(text.GetLength() - 1);
      break;
    }
    case VT_DATE: {
      // Date 0 counts as no date, matching what TextToFieldValue stores for unreadable text.
      if (value.date == 0) break;
      COleDateTime date(value.date);
      text.Format("%04d-%02d-%02d %02d:%02d:%02d", date.GetYear(), date.GetMonth(), date.GetDay(),
                  date.GetHour(), date.GetMinute(), date.GetSecond());
      break;
    }
    case VT_BSTR:
      text = com::BstrToAnsi(value.bstrVal);
      break;
    default:
      strError = "Unknown Type!";
      break;
  }
  return text;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] web mode
// ---------------------------------------------------------------------------------------------

CWebDBResult* CAdoDatabase::WebSlot(int nIndex, bool bMake) {
  // As with RecordsetSlot, a negative index is the default and the upper end must be checked by
  // the caller. Without bMake an unused slot gives null, which readers take as no result.
  std::unique_ptr<CWebDBResult>& slot = nIndex < 0 ? m_pDefaultWebResult : m_pWebResults[nIndex];
  if (!slot && bMake) slot = std::make_unique<CWebDBResult>();
  return slot.get();
}

CString CAdoDatabase::CallWebService(CString strFunction, CString strParam) {
  // Base64's "+", "/" and "=" would change on the way without the form's encoding.
  CString body =
      "Fun=" + CRawHttpClient::FormEncode(strFunction) + "&Param=" + CRawHttpClient::FormEncode(strParam);
  return m_pWebClient->Post(m_strServiceURL, body);
}

CString CAdoDatabase::WebGetServerTime() { return CallWebService("VqGetServerTime", ""); }

CString CAdoDatabase::WebGetDBData(CString strParam) { return CallWebService("VqGetDBData", strParam); }

// Sends the clause as a small scrambled XML text and loads the XML that comes back into the slot.
// The result is read with a cursor, which this method leaves on the Ret node, just before the
// first row.
BOOL CAdoDatabase::WebRunSQL(CString strSQL, int nIndex) {
  if (!m_bOpen || nIndex >= kSlotCount) return 0;
  strSQL.Trim();
  if (strSQL.IsEmpty()) {
    m_strLastError = "SQL clause is empty";
    return 0;
  }
  folio::XML_PARSER param;
  param.Reset_XML_Document();
  param.Add_LastChildNode("Param");
  // Key becomes a child of Param, while SQL and SQLType follow it as siblings. Each Set_Text fills
  // the node added just before it, so the calls cannot be reordered.
  param.Add_LastChildNode("Key");
  param.Set_Text("0");
  param.Add_NodeAfter("SQL");
  param.Set_Text(strSQL);
  CString head = strSQL;
  head.MakeLower();
  head.TrimLeft();
  // The lower-case copy serves this test only. The clause sent keeps its case, which matters for
  // text values inside it.
  if (head.Left(7) != "select ") {
    param.Add_NodeAfter("SQLType");
    param.Set_Text("1");
  }
  CString strParam = param.Get_XML();
  strParam.TrimRight();

  CString strScrambled;
  if (!m_codexLoader.XEncrypt(strParam, m_strWebDBKey, strScrambled)) {
    m_strLastError = "XEncrypt Param Error" + m_codexLoader.GetLastError();
    return 0;
  }
  CString answer = WebGetDBData(strScrambled);
  if (answer.IsEmpty()) {
    m_strLastError = "VqGetDBData Error";
    return 0;
  }
  // Up to here a failure leaves the slot's earlier result readable. From here on that result is
  // wiped, even if the new answer then cannot be loaded.
  CWebDBResult& result = *WebSlot(nIndex, true);
  result.m_arrColumns.RemoveAll();
  result.m_nRowCount = -1;
  result.m_nState = 0;
  result.Reset_XML_Document();
  if (!result.Load_XML(answer)) {
    m_strLastError = "VqGetDBData Return:" + answer;
    // The answer kept for whoever looks into a failed exchange.
    if (FILE* f = fopen(base::MapPath("c:\\adodb.log").c_str(), "w")) {
      // The file is opened for overwriting, so it holds the latest unreadable answer only.
      fputs(answer.GetString(), f);
      fclose(f);
    }
    return 0;
  }
  result.Go_to_Root();
  result.Go_to_Child("Ret", 1);
  if (result.Is_Having_Attribute("RowCount", 1)) result.m_nRowCount = atoi(result.Get_Attribute_Value());
  // An answer without a RowCount is treated as having no rows: the state -1 makes WebGetIsEof
  // report the end whatever nodes follow.
  if (result.m_nRowCount < 0) result.m_nState = -1;
  if (result.Go_to_Child("Column", 0)) {
    if (result.Go_to_Child("F", 0)) {
      do {
        CString name = result.GetAttributeValue("N", CString(), 1);
        if (!name.IsEmpty()) result.m_arrColumns.Add(name);
      } while (result.Go_to_Forward("F", 0));
      // One step up from F to Column here, and one from Column to Ret below. The cursor has to end
      // on Ret, because WebGetIsEof enters the first row from there.
      result.Go_to_Parent(nullptr, 0);
    }
    result.Go_to_Parent(nullptr, 0);
  }
  return 1;
}

CWebDBResult* CAdoDatabase::ReadableWebSlot(int nIndex) {
  // The index is tested before WebSlot uses it, and nothing is created, so reading a slot that
  // never ran a query gives null.
  return (!m_bOpen || nIndex >= kSlotCount) ? nullptr : WebSlot(nIndex, false);
}

int CAdoDatabase::WebGetIsEof(int nIndex) {
  CWebDBResult* result = ReadableWebSlot(nIndex);
  if (!result || result->m_nState == -1) return 1;
  // The first call after a query moves the cursor from Ret into the first Item. It must therefore
  // come before the first WebGetValueString, which reads whatever node the cursor is on. Later
  // calls find the cursor on an Item and do not move it.
  if (result->Get_CurrentName().CompareNoCase("Ret") == 0) result->Go_to_Child("Item", 1);
  return result->Get_CurrentName().CompareNoCase("Item") == 0 ? 0 : 1;
}

BOOL CAdoDatabase::WebMoveNext(int nIndex) {
  CWebDBResult* result = ReadableWebSlot(nIndex);
  if (!result) return 0;
  if (result->Go_to_Forward("Item", 1)) return 1;
  // Marks the end explicitly, since WebGetIsEof would otherwise judge by the name of the current
  // node alone.
  result->m_nState = -1;
  return 0;
}

CString CAdoDatabase::WebGetValueString(CString strFieldName, int nIndex) {
  CWebDBResult* result = ReadableWebSlot(nIndex);
  if (!result) return CString();
  // A row keeps its fields as attributes of its Item node. A missing field gives an empty text
  // and, unlike in file mode, sets no error.
  return result->GetAttributeValue(strFieldName, CString(), 1);
}

int CAdoDatabase::WebGetFieldCount(int nIndex) {
  CWebDBResult* result = ReadableWebSlot(nIndex);
  return result ? int(result->m_arrColumns.GetSize()) : -1;
}

CString CAdoDatabase::WebGetFieldName(int nField, int nIndex) {
  CWebDBResult* result = ReadableWebSlot(nIndex);
  // Both ends are tested because nField goes straight into the array; an unknown position gives an
  // empty name.
  if (!result || nField < 0 || nField >= result->m_arrColumns.GetSize()) return CString();
  return result->m_arrColumns[nField];
}
