// The DICOM store and move tasks of the object: the task element read, the busy rule, the
// files collected, the logs opened inside the log folder, the clients started, cancel with its
// wait, and the status element.
#include "AlembicDicom.h"

#include "AlembicPaths.h"

#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Registry.h>
#include <radix/CMoveSCU.h>
#include <radix/CStoreSCU.h>
#include <xml/XML_PARSER.h>

#include <chrono>
#include <functional>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <thread>
#include <unistd.h>

using lumen::XML_PARSER;

namespace {

// Also how far a wait can overrun: with a WaitTime of 120 the checks come at about 0, 50, 100 and
// 150 ms, and the time-out is answered at 150.
constexpr int kCancelPollMs = 50;
constexpr int kLongestWaitMs = 3600000;
// Folders deeper than this below ImageDir are not searched (a bound on links and odd trees).
constexpr int kDeepestFolder = 64;

// A value put between double quotes of the status element.
CString AttributeText(const CString& value) {
  // One pass over the source, so the "&" of an escape just written is not escaped again. Working
  // byte by byte is sound for GBK, because the second byte of a double-byte character is 0x40 or
  // higher and the characters handled here all lie below that. Line ends and tabs become character
  // references because an XML reader turns raw ones in an attribute into spaces.
  CString out;
  for (const char* p = value.GetString(); *p; ++p) {
    switch (*p) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\n':
        out += "&#10;";
        break;
      case '\t':
        out += "&#9;";
        break;
      default:
        out += *p;
    }
  }
  return out;
}

// Only the value is escaped; the name goes in as it is, so it must be a literal that is a valid
// attribute name.
void AddAttribute(CString& element, const char* name, const CString& value) {
  element += " ";
  element += name;
  element += "=\"";
  element += AttributeText(value);
  element += "\"";
}

void AddAttribute(CString& element, const char* name, long value) {
  CString text;
  text.Format("%ld", value);
  AddAttribute(element, name, text);
}

// The folder of the task logs: HKEY_CURRENT_USER\Software\Alembic "LogFolder", by default
// "%TEMP%\Alembic\Log"; "%TEMP%" stands for the user's temporary folder.
CString LogFolder() {
  CString folder = "%TEMP%\\Alembic\\Log";
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Alembic", 0, KEY_READ, &key) == ERROR_SUCCESS) {
    char data[1024] = {};
    // One byte is held back so that the zeroed buffer still ends the text if the registry value
    // was stored without a terminator. A value longer than 1023 bytes makes the query fail, and
    // the default folder stays.
    DWORD type = 0, size = sizeof data - 1;
    if (RegQueryValueEx(key, "LogFolder", nullptr, &type, reinterpret_cast<BYTE*>(data), &size) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && data[0])
      folder = data;
    RegCloseKey(key);
  }
  // Only a leading "%TEMP%" is replaced, in any letter case; Mid(6) keeps the rest, so the default
  // becomes the temporary folder plus "\Alembic\Log". Other variables are left as written, even in
  // a REG_EXPAND_SZ value.
  if (folder.Left(6).CompareNoCase("%TEMP%") == 0)
    folder = CString(base::TempFolder().c_str()) + folder.Mid(6);
  return folder;
}

// The log file of a name given by the task: a plain name inside the log folder, made for this
// user alone. Empty when the name holds a folder part or the file cannot be made.
CString LogFilePath(const CString& name) {
  // The colon is refused along with the separators, since it would allow a drive name.
  if (name.IsEmpty() || name.FindOneOf("\\/:") != -1 || name == "." || name == "..") return CString();
  const CString folder = LogFolder();
  base::MakeFolders(base::MapPath(folder), 0700);
  const std::string path = base::JoinInside(folder, name);
  if (path.empty() || !base::FileInsideFolder(folder, path.c_str())) return CString();
  // Opened and closed again just to create the file with mode 0600 and to prove that it can be
  // written. There is no O_TRUNC, so the text of earlier tasks is kept.
  const int fd = base::OpenOwnFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
  if (fd < 0) return CString();
  ::close(fd);
  return CString(path.c_str());
}

// Every file of folder (a system path) in the order the file system lists them, those of its
// subfolders too when `deep`; each as "%s\%s" of the folder and the name.
void ListFiles(const CString& folder, bool deep, int depth, std::vector<CString>& files) {
  // The error_code forms keep an unreadable folder from throwing: its listing just ends, and the
  // files collected so far remain.
  std::error_code error;
  std::filesystem::directory_iterator it(base::MapPath(folder), error), end;
  for (; !error && it != end; it.increment(error)) {
    const CString name = base::NameFromDisk(it->path().filename().string());
    if (name == "." || name == "..") continue;
    const CString path = folder + "\\" + name;
    std::error_code kind;
    // symlink_status does not follow links, so a link to a folder is not taken for a folder and
    // cannot lead the search in a circle. The status call further down does follow them, so a link
    // to a regular file is listed.
    const auto status = it->symlink_status(kind);
    if (kind) continue;
    if (std::filesystem::is_directory(status)) {
      // StoreRequest starts at depth 0, so files 64 levels below ImageDir are still found and
      // deeper ones are not.
      if (deep && depth < kDeepestFolder) ListFiles(path, deep, depth + 1, files);
    } else if (std::filesystem::is_regular_file(it->status(kind))) {
      files.push_back(path);
    }
  }
}

// Sleeps out the cancel wait: false when `waitMs` passed with a client still started.
bool WaitForStop(const std::function<bool()>& started, int waitMs) {
  // The steady clock keeps the wait right when the system time is changed meanwhile. The condition
  // is tested before the time, so a client that has already stopped gives true at once.
  const auto start = std::chrono::steady_clock::now();
  while (started()) {
    const auto elapsed =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
            .count();
    if (elapsed > waitMs) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(kCancelPollMs));
  }
  return true;
}

}  // namespace

// What the task element gives to every command.
struct CAlembicDicom::TaskRequest {
  CString taskId, callingAe, calledAe, calledIp, logFile, logErrorFile;
  int calledPort = 0, useThread = 0, logLevel = 1;
};

namespace {

// The remote node of a request (its fourth member left as it is).
DicomHost Host(const CAlembicDicom::TaskRequest& r) {
  DicomHost host;
  host.strCalledAE = r.calledAe;
  host.strHost = r.calledIp;
  host.nPort = r.calledPort;
  return host;
}

}  // namespace

HRESULT CAlembicDicom::get_DicomSCU(BSTR szXml, BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CString answer;
  // A C++ exception must not cross the COM boundary, so whatever is thrown ends here as a text and
  // the call still answers S_OK.
  try {
    answer = RunTaskRequest(com::BstrToAnsi(szXml));
  } catch (...) {
    answer = "DicomSCU failed: out of memory";
  }
  *pVal = com::AnsiToBstr(answer);
  return S_OK;
}

HRESULT CAlembicDicom::get_DicomSCUStatus(BSTR* pVal) {
  if (!pVal) return E_POINTER;
  *pVal = nullptr;
  CString answer;
  try {
    answer = TaskStatus();
  } catch (...) {
    answer = "NoTask";
  }
  *pVal = com::AnsiToBstr(answer);
  return S_OK;
}

// Either flag alone makes the client busy; a client not yet created is not.
bool CAlembicDicom::StoreBusy() const {
  return m_pStoreSCU && (m_pStoreSCU->GetIsHandling() || m_pStoreSCU->GetHasStarted());
}

bool CAlembicDicom::MoveBusy() const {
  return m_pMoveSCU && (m_pMoveSCU->GetIsHandling() || m_pMoveSCU->GetHasStarted());
}

// Both clients are checked for either command because they share the task id, the command name and
// the two logs: a store begun during a move would change these under the running move.
CString CAlembicDicom::BusyAnswer() const {
  if (StoreBusy()) return "StoreSCU is running!";
  if (MoveBusy()) return "MoveSCU is running!";
  return CString();
}

CString CAlembicDicom::RunTaskRequest(const CString& strXml) {
  XML_PARSER xml;
  if (!xml.Load_XML(strXml)) return "Load Xml Error:" + strXml;
  xml.Go_to_Root();
  // The task element may be the root itself or a child of the root. The parser has to stand on it
  // from here on, since the command handlers read their attributes from the current element.
  if (xml.Get_CurrentName().CompareNoCase("DicomSCU") != 0) xml.Go_to_Child("DicomSCU", 1);
  if (xml.Get_CurrentName().CompareNoCase("DicomSCU") != 0) return "Xml can't find DicomSCU Node";
  const CString cmd = xml.GetAttributeValue("Cmd", CString(), 1);
  if (cmd.IsEmpty()) return "Xml can't find Cmd Attribute";
  if (cmd.CompareNoCase("Store") == 0) return StoreRequest(xml);
  if (cmd.CompareNoCase("Move") == 0) return MoveRequest(xml);
  if (cmd.CompareNoCase("Cancel") == 0) return CancelRequest(xml);
  CString answer;
  answer.Format("Not support Cmd %s", cmd.GetString());
  return answer;
}

// Must run while the parser stands on the task element, so the handlers call it before they walk
// the children.
CAlembicDicom::TaskRequest CAlembicDicom::ReadTaskRequest(XML_PARSER& xml) {
  TaskRequest r;
  r.taskId = xml.GetAttributeValue("TaskID", CString(), 1);
  r.callingAe = xml.GetAttributeValue("CallingAeTitle", CString(), 1);
  r.calledAe = xml.GetAttributeValue("CalledAeTitle", CString(), 1);
  r.calledIp = xml.GetAttributeValue("CalledIPAddr", CString(), 1);
  r.calledPort = xml.GetAttributeValue("CalledPort", 0, 1);
  r.useThread = xml.GetAttributeValue("UseThread", 0, 1);
  r.logFile = xml.GetAttributeValue("LogFile", CString(), 1);
  r.logErrorFile = xml.GetAttributeValue("LogErrorFile", CString(), 1);
  r.logLevel = xml.GetAttributeValue("LogLevel", 1, 1);
  return r;
}

// A client keeps the raw pointers it is given here, so each Debug object is made once and then
// reused, not replaced. Call this only after BusyAnswer has come back empty, as it redirects logs
// that a running client would still be writing to.
void CAlembicDicom::OpenTaskLogs(const TaskRequest& r, Debug*& pLog, Debug*& pErrLog) {
  pLog = pErrLog = nullptr;
  auto open = [](std::unique_ptr<Debug>& log, const CString& name) -> Debug* {
    if (name.IsEmpty()) return nullptr;
    const CString path = LogFilePath(name);
    if (path.IsEmpty()) return nullptr;
    if (!log) log = std::make_unique<Debug>();
    log->m_strEnable = "1";
    return log->On(path) ? log.get() : nullptr;
  };
  pLog = open(m_pLog, r.logFile);
  pErrLog = open(m_pErrLog, r.logErrorFile);
}

// Everything after the busy check changes state that a running task uses, so that check comes
// first. The request is then read, the files are collected, and only when there is something to do
// are the logs opened and the client set up and started.
CString CAlembicDicom::StoreRequest(XML_PARSER& xml) {
  const CString busy = BusyAnswer();
  if (!busy.IsEmpty()) return busy;
  const TaskRequest r = ReadTaskRequest(xml);
  m_strTaskID = r.taskId;
  m_strCmd = "Store";
  // Kept between tasks, so the status of a finished store can still be asked for.
  if (!m_pStoreSCU) m_pStoreSCU = std::make_unique<CStoreSCU>();
  const int decode = xml.GetAttributeValue("Decode", 0, 1);
  CString imageDir = WindowsSeparators(xml.GetAttributeValue("ImageDir", CString(), 1));
  while (!imageDir.IsEmpty() && imageDir.Right(1) == "\\") imageDir = imageDir.Left(imageDir.GetLength() - 1);
  const int searchSubDir = xml.GetAttributeValue("SearchSubDir", 0, 1);

  std::vector<CString> files;
  std::vector<std::pair<CString, CString>> changes;
  bool hasItem = false;
  if (xml.Go_to_Child(nullptr, 0)) {
    do {
      const CString name = xml.Get_CurrentName();
      if (name.CompareNoCase("Item") == 0) {
        // One Item is enough to switch off the folder search below; ImageDir then serves only as
        // the prefix for relative names.
        hasItem = true;
        CString file = WindowsSeparators(xml.GetAttributeValue("FileName", CString(), 1));
        // With ImageDir "D:\img", "a\b.dcm" becomes "D:\img\a\b.dcm", while "E:\x.dcm" and
        // "\\srv\x.dcm" are complete already and stay as they are.
        if (file.Find(':') == -1 && file.Left(2) != "\\\\" && !imageDir.IsEmpty())
          file = imageDir + "\\" + file;
        files.push_back(file);
      } else if (name.CompareNoCase("Modify") == 0) {
        changes.emplace_back(xml.GetAttributeValue("Tag", CString(), 1),
                             xml.GetAttributeValue("Val", CString(), 1));
      }
    } while (xml.Go_to_Forward(nullptr, 0));
    // Back to the task element, undoing the step down to the children.
    xml.Go_to_Parent(nullptr, 0);
  }
  // An empty folder ends the request before the client is touched. With neither an Item nor an
  // ImageDir this is skipped, and the task starts without files.
  if (!imageDir.IsEmpty() && !hasItem) {
    ListFiles(imageDir, searchSubDir != 0, 0, files);
    if (files.empty()) {
      CString answer;
      answer.Format("Not file in Dir %s", imageDir.GetString());
      return answer;
    }
  }

  Debug* log = nullptr;
  Debug* errLog = nullptr;
  OpenTaskLogs(r, log, errLog);
  CStoreSCU& scu = *m_pStoreSCU;
  // Reset goes ahead of the setters, so that it clears the previous task and not the values of
  // this one.
  scu.Reset();
  // A static member: the setting belongs to the class and so is shared by all store clients in the
  // process, not just this object's.
  CStoreSCU::SetDecode(decode);
  // The client gets the task id as a number: "12" gives 12, but "A12" gives 0. The status element
  // still shows the full text from m_strTaskID.
  scu.SetDebug(log, errLog, std::atoi(m_strTaskID.GetString()), r.logLevel);
  for (const auto& change : changes) scu.AddModifyItem(change.first, change.second);
  // Up to here the names are in the caller's backslash form; they are mapped to disk names only as
  // they are handed over.
  for (const CString& file : files) scu.AddFileNameStore(DiskPath(file));
  scu.SetOurAeTitle(r.callingAe);
  scu.SetRemoteHost(Host(r));
  if (r.useThread)
    scu.Start();
  else
    scu.SetStart();
  return TaskStatus();
}

// Follows the order of StoreRequest: busy check, attributes, children, logs, Reset, setters,
// start. The differences are the Query keys in place of files and the move destination.
CString CAlembicDicom::MoveRequest(XML_PARSER& xml) {
  const CString busy = BusyAnswer();
  if (!busy.IsEmpty()) return busy;
  const TaskRequest r = ReadTaskRequest(xml);
  m_strTaskID = r.taskId;
  m_strCmd = "Move";
  if (!m_pMoveSCU) m_pMoveSCU = std::make_unique<CMoveSCU>();
  const CString destination = xml.GetAttributeValue("DestinationAeTitle", CString(), 1);
  CString level = xml.GetAttributeValue("QueryLevel", CString(), 1);
  // Compared exactly, unlike the command names: "study" in small letters or a level such as
  // "PATIENT" falls back to "STUDY".
  if (level != "STUDY" && level != "SERIES" && level != "IMAGE") level = "STUDY";
  const CString moveCount = xml.GetAttributeValue("MoveCount", CString(), 1);
  std::vector<std::pair<CString, CString>> keys;
  if (xml.Go_to_Child(nullptr, 0)) {
    do {
      if (xml.Get_CurrentName().CompareNoCase("Query") == 0)
        keys.emplace_back(xml.GetAttributeValue("Tag", CString(), 1),
                          xml.GetAttributeValue("Val", CString(), 1));
    } while (xml.Go_to_Forward(nullptr, 0));
    xml.Go_to_Parent(nullptr, 0);
  }

  Debug* log = nullptr;
  Debug* errLog = nullptr;
  OpenTaskLogs(r, log, errLog);
  CMoveSCU& scu = *m_pMoveSCU;
  scu.Reset();
  scu.SetDebug(log, errLog, std::atoi(m_strTaskID.GetString()), r.logLevel);
  for (const auto& key : keys) scu.AddField(key.first, key.second);
  // (0008,0052) is the DICOM Query/Retrieve Level. It is added after the caller's own keys, with
  // the value checked above.
  scu.AddField("(0x0008, 0x0052)", level);
  scu.SetOurAeTitle(r.callingAe);
  scu.SetRemoteHost(Host(r));
  scu.SetMoveDestination(destination);
  scu.SetQueryMode("S");
  // Called only when the attribute has a value, so "0" still reaches the client while a missing
  // MoveCount does not. It has to follow Reset like the other settings.
  if (!moveCount.IsEmpty()) scu.CancelMove(std::atoi(moveCount.GetString()));
  if (r.useThread)
    scu.Start();
  else
    scu.SetStart();
  return TaskStatus();
}

// Cancels whichever clients are busy, and its names are collected before the wait because a
// stopped client no longer counts as busy. With a WaitTime of 0 the answer comes at once, and its
// status may still show the task running.
CString CAlembicDicom::CancelRequest(XML_PARSER& xml) {
  int waitMs = xml.GetAttributeValue("WaitTime", 0, 1);
  if (waitMs < 0) waitMs = kLongestWaitMs;
  CString names;
  if (StoreBusy()) {
    m_pStoreSCU->CancelStore();
    names = "StoreSCU";
  }
  if (MoveBusy()) {
    m_pMoveSCU->CancelMove();
    names += names.IsEmpty() ? "MoveSCU" : " and MoveSCU";
  }
  if (names.IsEmpty()) return "NoTask";
  if (waitMs > 0) {
    // One wait covers both clients, and both must have stopped for it to succeed. Either pointer
    // may be null, as a client is created by its first request.
    const bool stopped = WaitForStop(
        [this] {
          return (m_pStoreSCU && m_pStoreSCU->GetHasStarted()) || (m_pMoveSCU && m_pMoveSCU->GetHasStarted());
        },
        waitMs);
    // Only the waiting ends here; the cancel already sent is not taken back.
    if (!stopped) return "Cancel Timeout!";
  }
  CString answer;
  answer.Format("%s is Cancel:%s", names.GetString(), TaskStatus().GetString());
  return answer;
}

// Leaves the element open, so TaskStatus can append the attributes of its command and then " />".
// Running is 1 while the client is handling and otherwise its started flag, so it matches the busy
// rule.
CString CAlembicDicom::StatusHead(const CScuTask& scu) const {
  CString element = "<DicomSCU";
  AddAttribute(element, "TaskID", m_strTaskID);
  AddAttribute(element, "Cmd", m_strCmd);
  AddAttribute(element, "Running", scu.GetIsHandling() ? 1L : long(scu.GetHasStarted()));
  AddAttribute(element, "UserStop", long(scu.IsCancel()));
  return element;
}

// Follows m_strCmd, which only store and move requests set. A cancel leaves it alone, so the
// status after a cancel still describes the task that was stopped. The figures are read from the
// client at the moment of the call.
CString CAlembicDicom::TaskStatus() const {
  if (m_strCmd == "Store" && m_pStoreSCU) {
    const CStoreSCU& scu = *m_pStoreSCU;
    CString element = StatusHead(scu);
    AddAttribute(element, "AllCount", long(scu.GetFileCount()));
    AddAttribute(element, "SendCount", long(scu.GetCurIndex()));
    AddAttribute(element, "ErrorCount", long(scu.GetErrorCount()));
    AddAttribute(element, "LastError", scu.GetLastError());
    return element + " />";
  }
  if (m_strCmd == "Move" && m_pMoveSCU) {
    const CMoveSCU& scu = *m_pMoveSCU;
    CString element = StatusHead(scu);
    AddAttribute(element, "MoveCount", long(scu.GetMoveCount()));
    AddAttribute(element, "LastError", scu.GetLastError());
    return element + " />";
  }
  return "NoTask";
}
