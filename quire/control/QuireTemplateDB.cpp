// The local template database of the control: the version check and download
// (CheckTemplateDB) and the choice of a database by name (SetTemplateDB).
#include "QuireApp.h"
#include "QuireCtrl.h"

#include <editor/ReportProgram.h>
#include <shell/AdoDatabase.h>
#include <shell/ShellUtil.h>
#include <shell/TemplateQuery.h>
#include <shell/VqNetServer.h>

#include <base/FileSystem.h>

#include <algorithm>

namespace {

// Whether a file opens as a template database: the database opens and its templates can be
// queried.
BOOL OpensAsTemplateDatabase(const CString& strPath, const CString& strPassword) {
  CAdoDatabase db;
  const BOOL ok = db.OpenAccess(strPath, strPassword) && db.RunSQL(TemplateQuery::ExamClasses().strSQL, -1);
  db.CloseDB();
  return ok;
}

}  // namespace

long CQuireCtrl::CheckTemplateDB(LPCTSTR pszURL) {
  if (!m_templateHolder.GetSafeHwnd()) return 0;
  CQuireApp& app = QuireApp();
  CString key = "DBVersion";
  if (!app.m_strTemplateDBName.IsEmpty()) key.Format("DBVersion_%s", (LPCTSTR)app.m_strTemplateDBName);
  CString version = app.GetIniValue("Config", key, "0");
  if (!FileExists(app.m_strTemplateDB)) version = "-1";

  CString url = pszURL ? pszURL : "";
  url.Replace("[V]", version);
  url.Replace("[U]", app.m_strTemplateDBName);
  if (url.Find("://") < 0 && !m_strBaseURL.IsEmpty()) url = m_strBaseURL + "/" + url;
  url.Replace('\\', '/');

  scrivo::CVqNetServer net;
  CString answer = net.GetHttpText(url, 40960);
  answer.Trim();
  app.WriteLogF("CQuireCtrl::CheckTemplateDB(%s) Ret=%s", (LPCTSTR)url, (LPCTSTR)answer);
  if (answer.IsEmpty()) return 0;
  CString newVersion, file = answer;
  const int comma = answer.Find(',');
  if (comma > 0) {
    newVersion = answer.Left(comma);
    file = answer.Mid(comma + 1);
  }
  if (file.Find('.') < 0) return 0;
  if (file.Find("://") < 0) file = url.Left(url.ReverseFind('/')) + "/" + file;

  // The old database stays until the new one is whole and opens as a template database.
  const CString database = app.m_strTemplateDB, download = database + ".tmp";
  ::DeleteFile(download);
  if (!net.GetHttpFile(file, download)) {
    app.WriteLogF("CQuireCtrl::CheckTemplateDB download failed: %s", (LPCTSTR)file);
    return 0;
  }
  if (!OpensAsTemplateDatabase(download, app.m_strTemplateDBPassword)) {
    app.WriteLogF("CQuireCtrl::CheckTemplateDB not a template database: %s", (LPCTSTR)file);
    ::DeleteFile(download);
    return 0;
  }
  m_templateHolder.Get().CloseDatabase();
  const BOOL moved = ::MoveFileEx(download, database, MOVEFILE_REPLACE_EXISTING);
  if (!moved) ::DeleteFile(download);
  ReloadTemplateDatabase();
  if (!moved) return 0;
  if (!newVersion.IsEmpty()) app.SetIniValue("Config", key, newVersion);
  return 1;
}

void CQuireCtrl::SetTemplateDB(LPCTSTR pszName) {
  const CString name = pszName ? pszName : "";
  // The name becomes a file beside the current database: a plain name only.
  if (!IsPlainFileName(name)) {
    m_strErrorText.Format("模板库名称无效(%s)", (LPCTSTR)name);
    QuireApp().WriteLogF("CQuireCtrl::SetTemplateDB refused: %s", (LPCTSTR)name);
    return;
  }
  QuireApp().SetTemplateDBName(name);
  ReloadTemplateDatabase();
}

void CQuireApp::SetTemplateDBName(const CString& strName) {
  const int slash = std::max(m_strTemplateDB.ReverseFind('\\'), m_strTemplateDB.ReverseFind('/'));
  const CString folder = slash >= 0 ? m_strTemplateDB.Left(slash) : CString();
  const CString fileName = m_strTemplateDB.Mid(slash + 1);
  const int dot = fileName.ReverseFind('.');
  const CString ext = dot >= 0 ? fileName.Mid(dot + 1) : CString();
  CString path;
  path.Format("%s\\%s.%s", (LPCTSTR)folder, (LPCTSTR)strName, (LPCTSTR)ext);
  if (!FileExists(path)) ::CopyFile(m_strTemplateDB, path, TRUE);
  m_strTemplateDBName = strName;
  m_strTemplateDB = path;
  GetReportProgram().strTemplateDB = path;
}
