// The pre-processing of an examination before it is shown: the report-mode folder that applies to
// it is found on the web server, brought up to date in the local mode cache (temp\Quire) and the
// examination's info RPTModeDir is rewritten to the local folder.
//
// Folder descent on the server (URL folder M, local folder L): the top folder's ReportMode.ini
// (else ReportMode.xml) lists departments (WhiteDept/BlackDept) and classes (WhiteClass/BlackClass)
// as "|name|" sequences or "*"; a name that Black holds (or Black "*") gets a sub-folder of its
// own, one that White holds (or White "*") stays, any other descends. Emergency examinations try
// class + "_EM_L" / "_EM_S" / "_EM_F" first. Style files are downloaded only when missing or when
// the top or the final folder's Version changed.
//
// Every name that becomes a file or folder of the cache (department, class, sub-class and
// structured-report folder of the examination, the mode text of info, the files a mode
// description lists) must be a relative path without ".." parts, drive or leading separator: an
// examination with such a name is refused with "报告模式目录名无效(%s)"; a listed file with
// such a name is not downloaded.
#pragma once

#include <base/CString.h>
#include <base/WinTypes.h>

#include <memory>

namespace scrivo {
class CVqNetServer;
}
using scrivo::CVqNetServer;

// The program's network access as the pre-processing uses it.
class IReportModeFetch {
 public:
  virtual ~IReportModeFetch() = default;
  // Downloads url to the local path, creating its folders. 1 when the file was written; 0
  // otherwise, leaving no file behind.
  virtual int GetHttpFile(const CString& url, const CString& localPath) = 0;
};

// The program's network access (CVqNetServer), one server object per fetch object.
class CVqNetModeFetch : public IReportModeFetch {
 public:
  CVqNetModeFetch();
  ~CVqNetModeFetch() override;
  int GetHttpFile(const CString& url, const CString& localPath) override;
  CVqNetServer& Server() { return *m_server; }

 private:
  std::unique_ptr<CVqNetServer> m_server;
};

struct PreProcessContext {
  // Null: the default of SetDefaultReportModeFetch, else a CVqNetModeFetch for the call.
  IReportModeFetch* pFetch = nullptr;
  CString strTempFolder;    // the cache root; empty: GetQuireTempFolder()
  BOOL bDebugCopy = FALSE;  // write the loaded document to "<cache root>\OpenReport.xml"
};

// urlDir: the examination's info URLDir; xml: the document's text, or the path of a file holding
// it. TRUE when the document is ready (changed or not): the text case gets the new text in xml,
// the file case has its file rewritten. FALSE with error "读取XmlDoc错误", "读取XmlFile错误",
// "读取exam_master失败", "读取info失败", "下载文件失败(%s)" (the URL of the last attempt) or
// "报告模式目录名无效(%s)"; xml and the file are then unchanged.
BOOL PreProcessXml(const CString& urlDir, CString& xml, CString& error, const PreProcessContext& context);
// The same with the default network access, the program's temporary folder and the Shift key.
BOOL PreProcessXml(const CString& urlDir, CString& xml, CString& error);

// The network access used when a context names none (not owned; null: a CVqNetModeFetch for
// each call).
void SetDefaultReportModeFetch(IReportModeFetch* pFetch);

// TRUE when name, joined to folder, names a path below it as the file functions open it
// (base::JoinInside: relative, no drive, no climbing part, no link out), without control
// characters or parts that are only dots and blanks.
BOOL IsSafeCacheName(const CString& folder, const CString& name);
