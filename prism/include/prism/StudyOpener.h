// CStudyOpener, the study-open engine of the viewer hosts: reads an open parameter (XML) and
// opens the studies it describes into a study store. The direct form lists `Study` elements
// (share, HTTP/FTP description, remote file list, local folder or files); the server form
// (`studys`) names one study and the servers to try, each over HTTP, then FTP, then its share.
//
// The engine knows nothing of the window that hosts it beyond the one its status window stands
// over: the host supplies the message box, the log, the pipe start and the frame's "show study"
// through the virtual hooks.
// The open parameter is outside input: a download folder (`LocalDir`) is used only inside the
// store's own download cache, so nothing it names is written or emptied elsewhere.
#pragma once

#include <store/StoreManager.h>
#include <store/StoreStudy.h>

#include <base/CString.h>

#include <memory>

class CDlgStatusLog;
class CWnd;

namespace lumen {
class XML_PARSER;
}

class CStudyOpener {
 public:
  explicit CStudyOpener(CStoreManager& store);
  virtual ~CStudyOpener();
  CStudyOpener(const CStudyOpener&) = delete;
  CStudyOpener& operator=(const CStudyOpener&) = delete;

  // 1 when at least one study was opened (server form: or was already open), else 0.
  int OpenStudy(CString strParam);
  // The server form of a loaded parameter (the parser may stand anywhere in it).
  int OpenStudyServer(lumen::XML_PARSER& parser);
  // TRUE when an open study has the key (its detail's part before "|", or the study number of
  // its first mark when it has no detail); with bShow the host is asked to show it.
  BOOL FindOpenStudy(CString strKey, BOOL bShow);
  // The `Item` children of the current element: texts into `files`, one file-info record each
  // into the target's list (target given) or a new list; NULL without items.
  CStoreStudy::VFileInfo* ReadFileItems(lumen::XML_PARSER& parser, CStringArray& files, CStoreStudy* pTarget);
  // A local folder (an unpacked package) without subfolders; 1 when a study opened.
  int OpenLocalFolder(CString strFolder);

  // The decimal identity number of a study and the study a number names (NULL unless it is one
  // of the store's open studies).
  static CString StudyIdentity(const CStoreStudy* pStudy);
  CStoreStudy* StudyByIdentity(const CString& strIdentity) const;

  // Folder of "OpenStudy.xml" (saved while Shift is held).
  void SetTempDir(CString strFolder) { m_strTempDir = strFolder; }
  // The window the status window (CDlgStatusLog) stands over while a call works; without one
  // the lines are only kept.
  void SetStatusOwner(CWnd* pOwner) { m_statusOwner = pOwner; }
  // The status lines of the last call, in order.
  const CStringArray& GetStatusLines() const { return m_statusLines; }
  // The store's download cache (where `LocalDir` may point).
  static CString DownloadCacheRoot();
  CStoreManager& GetStore() { return m_store; }

 protected:
  // Hooks of the host. The status window: FALSE when it cannot be made (the call returns 0).
  virtual BOOL CreateStatusWindow();
  virtual void AddStatusLine(const CString& strLine);
  virtual void CloseStatusWindow();
  // The failure text of the server form (the host shows it in a message box).
  virtual void ShowFailure(const CString& strText);
  virtual void WriteLog(const CString&) {}
  virtual BOOL IsShiftDown();
  // A study of the store asks to be shown (index in the store).
  virtual void ShowStudy(int) {}
  // A study with a file server description opened: the host starts its pipe listener.
  virtual void OnFileServer() {}
  // After a direct-form call opened studies (the first one given).
  virtual void OnStudiesOpened(CStoreStudy*) {}

 private:
  struct StudyOptions;
  CStoreStudy* OpenOneStudy(lumen::XML_PARSER& parser, CStoreStudy::stStudyParam& record, bool& passRecord,
                            CStoreStudy::VFileInfo*& book);
  // `LocalDir` when it lies inside the download cache, else "" (the store's own folder).
  CString DownloadFolder(const CString& strLocalDir);
  void SaveParameter(lumen::XML_PARSER& parser);
  void Status(const CString& strLine) { AddStatusLine(strLine); }

  CStoreManager& m_store;
  CString m_strTempDir;
  CStringArray m_statusLines;
  CWnd* m_statusOwner = nullptr;
  std::unique_ptr<CDlgStatusLog> m_statusWindow;
};
