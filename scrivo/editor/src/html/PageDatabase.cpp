/*
 * Forwards record-set calls to the m_db that each of the two classes wraps. The host class leaves
 * its trailing index argument unused, so calls made with different indexes all reach the same
 * result, while the template class narrows the index to int and hands it on with each record call.
 * A query has to be run before values are read or the position is moved.
 */
#include <editor/html/PageDatabase.h>

#include <shell/AdoDatabase.h>
#include <shell/DBWnd.h>

int CHostPageDatabase::RunSQL(const CString& strSQL, long) { return m_db.RunSQL(strSQL, -1, nullptr, 5000); }
CString CHostPageDatabase::GetValue(const CString& strField, long) { return m_db.GetValue(strField); }
int CHostPageDatabase::MoveNext(long) { return m_db.MoveNext(); }
int CHostPageDatabase::GetIsEof(long) { return m_db.GetIsEof(); }
int CHostPageDatabase::MoveFirst(long) { return m_db.MoveFirst(); }

int CTemplatePageDatabase::RunSQL(const CString& strSQL, long nIndex) {
  return m_db.RunSQL(strSQL, int(nIndex));
}
CString CTemplatePageDatabase::GetValue(const CString& strField, long nIndex) {
  return m_db.GetValueString(strField, int(nIndex));
}
int CTemplatePageDatabase::MoveNext(long nIndex) { return m_db.MoveNext(int(nIndex)); }
int CTemplatePageDatabase::GetIsEof(long nIndex) { return m_db.GetIsEof(int(nIndex)); }
int CTemplatePageDatabase::MoveFirst(long nIndex) { return m_db.MoveFirst(int(nIndex)); }
int CTemplatePageDatabase::GetRecordCount(long nIndex) { return m_db.GetRecordCount(int(nIndex)); }
int CTemplatePageDatabase::SetValue(const CString& strField, const CString& strValue, long nIndex) {
  return m_db.SetValue(strField, strValue, int(nIndex));
}
int CTemplatePageDatabase::Addnew(long nIndex) { return m_db.Addnew(int(nIndex)); }
int CTemplatePageDatabase::Update(long nIndex) { return m_db.Update(int(nIndex)); }
// The two error calls take no index, so a caller working with several indexes cannot tell from
// them which one failed.
int CTemplatePageDatabase::GetLastErrorCode() { return m_db.GetLastErrorCode(); }
CString CTemplatePageDatabase::GetLastErrorDesc() { return m_db.GetLastErrorDesc(); }
