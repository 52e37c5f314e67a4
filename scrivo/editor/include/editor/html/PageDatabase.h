// The database behind the page word DBFun of CMyHtmlView: the host's database window in the
// report program (CHostPageDatabase), the template database or web database service in the
// report control (CTemplatePageDatabase). The index names the record set slot (-1 the default
// one); a database with one result ignores it.
#pragma once

#include <base/CString.h>

class CAdoDatabase;
class CDBWnd;

class CPageDatabase {
 public:
  virtual ~CPageDatabase() = default;
  virtual int RunSQL(const CString& strSQL, long nIndex) = 0;
  virtual CString GetValue(const CString& strField, long nIndex) = 0;
  virtual int MoveNext(long nIndex) = 0;
  virtual int GetIsEof(long nIndex) = 0;
  virtual int MoveFirst(long nIndex) = 0;
  // The record words (GetRecordCount, SetValue, Addnew, Update, GetLastErrorCode,
  // GetLastErrorDesc); false: the page gets "" for them.
  virtual bool HasRecordWords() const { return false; }
  virtual int GetRecordCount(long) { return -1; }
  virtual int SetValue(const CString&, const CString&, long) { return 0; }
  virtual int Addnew(long) { return 0; }
  virtual int Update(long) { return 0; }
  virtual int GetLastErrorCode() { return 0; }
  virtual CString GetLastErrorDesc() { return CString(); }
};

// The host's database window: one result at a time, queries wait up to 5 s for the host.
class CHostPageDatabase : public CPageDatabase {
 public:
  explicit CHostPageDatabase(CDBWnd& db) : m_db(db) {}
  int RunSQL(const CString& strSQL, long) override;
  CString GetValue(const CString& strField, long) override;
  int MoveNext(long) override;
  int GetIsEof(long) override;
  int MoveFirst(long) override;

 private:
  CDBWnd& m_db;
};

// CAdoDatabase's slots, with the record words.
class CTemplatePageDatabase : public CPageDatabase {
 public:
  explicit CTemplatePageDatabase(CAdoDatabase& db) : m_db(db) {}
  int RunSQL(const CString& strSQL, long nIndex) override;
  CString GetValue(const CString& strField, long nIndex) override;
  int MoveNext(long nIndex) override;
  int GetIsEof(long nIndex) override;
  int MoveFirst(long nIndex) override;
  bool HasRecordWords() const override { return true; }
  int GetRecordCount(long nIndex) override;
  int SetValue(const CString& strField, const CString& strValue, long nIndex) override;
  int Addnew(long nIndex) override;
  int Update(long nIndex) override;
  int GetLastErrorCode() override;
  CString GetLastErrorDesc() override;

 private:
  CAdoDatabase& m_db;
};
