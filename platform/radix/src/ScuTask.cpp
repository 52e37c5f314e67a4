/*
 * Runs a task's RunTask either on a thread of its own (Start) or on the caller's (SetStart), and
 * keeps its log and last error text. Both entries refuse while m_bStarted is set, join the thread
 * of an earlier run and go through RunAndEnd, which clears the flag. Fail stores the error under
 * m_errorMutex and passes it to the Debug logs, which lock their file separately. The tag parser
 * turns typed text into numbers, and ReadTag reports what it rejects.
 */
#include <radix/ScuTask.h>

#include <cctype>
#include <ctime>
#include <exception>
#include <string>

// ---- Debug ----

Debug::~Debug() { Off(); }

// Opens for appending, so earlier lines stay. If the open fails, m_pFile is null and Write drops
// its text.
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
  // Flushed after each line, so that what was logged is still in the file if the process dies.
  std::fflush(m_pFile);
}

// ---- tag texts ----

namespace {

// One number of a tag text: up to four hex digits, "0x" before them allowed.
bool ParseTagPart(std::string text, unsigned short& value) {
  // The length test leaves a bare "0x" whole; it then fails at the 'x'.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = text.substr(2);
  // Four hex digits are at most 0xFFFF, so the cast below loses nothing.
  if (text.empty() || text.size() > 4) return false;
  unsigned v = 0;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    v = v * 16 + unsigned(std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10);
  }
  value = static_cast<unsigned short>(v);
  return true;
}

}  // namespace

// "(0x0010, 0020)" loses its blanks and brackets and gives group 0x10, element 0x20. Use the
// outputs only on true: group is already written when the element part fails.
bool ParseDicomTagText(const CString& text, unsigned short& group, unsigned short& element) {
  std::string plain;
  for (const char* p = text.GetString(); *p; ++p)
    if (*p != ' ' && *p != '\t') plain += *p;
  if (plain.size() >= 2 && plain.front() == '(' && plain.back() == ')')
    plain = plain.substr(1, plain.size() - 2);
  const size_t comma = plain.find(',');
  if (comma == std::string::npos) return false;
  return ParseTagPart(plain.substr(0, comma), group) && ParseTagPart(plain.substr(comma + 1), element);
}

// ---- CScuTask ----

void CScuTask::SetDebug(Debug* pLog, Debug* pErrorLog, int nProcessId, int nLevel) {
  m_pLog = pLog;
  m_pErrorLog = pErrorLog;
  m_nProcessId = nProcessId;
  m_nLevel = nLevel;
}

CString CScuTask::GetLastError() const {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  return m_strError;
}

void CScuTask::ClearError() {
  std::lock_guard<std::mutex> lock(m_errorMutex);
  m_strError.Empty();
}

void CScuTask::Log(int nLevel, const CString& strText) {
  if (m_pLog && nLevel <= m_nLevel) m_pLog->Write(m_nProcessId, strText);
}

void CScuTask::Fail(const CString& strText) {
  {
    // The lock ends with this block, so readers of the error don't wait for the log files.
    std::lock_guard<std::mutex> lock(m_errorMutex);
    m_strError = strText;
  }
  if (m_nLevel >= 1) {
    if (m_pErrorLog) m_pErrorLog->Write(m_nProcessId, strText);
    // One Debug serving as both logs gets the line once.
    if (m_pLog && m_pLog != m_pErrorLog) m_pLog->Write(m_nProcessId, strText);
  }
}

bool CScuTask::ReadTag(const char* what, const CString& text, unsigned short& group,
                       unsigned short& element) {
  if (ParseDicomTagText(text, group, element)) return true;
  CString failure;
  failure.Format("%s: tag %s not readable, left out", what, text.GetString());
  Fail(failure);
  return false;
}

CString CScuTask::Where() const {
  CString where;
  where.Format("%s:%d (%s)", m_host.strHost.GetString(), m_host.nPort, m_host.strCalledAE.GetString());
  return where;
}

void CScuTask::JoinTask(bool bCancel) {
  if (!m_thread.joinable()) return;
  if (bCancel) m_bCancel = true;
  m_thread.join();
}

void CScuTask::ResetTask() {
  // The flag may be cleared only after the join, or a running task could miss the cancel.
  JoinTask(true);
  m_bCancel = false;
  ClearError();
}

void CScuTask::RunAndEnd() {
  m_bHandling = true;
  RunTask();
  m_bHandling = false;
  m_bStarted = false;
}

BOOL CScuTask::Start() {
  if (m_bStarted) return FALSE;
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread
  // terminates the program.
  JoinTask(false);
  m_bStarted = true;
  try {
    m_thread = std::thread([this] { RunAndEnd(); });
  } catch (const std::exception& e) {
    // RunAndEnd did not run, so the flag must be cleared here or later starts would be refused.
    m_bStarted = false;
    Fail(CString("task not started: ") + e.what());
    return FALSE;
  }
  return TRUE;
}

BOOL CScuTask::SetStart() {
  if (m_bStarted) return FALSE;
  JoinTask(false);
  m_bStarted = true;
  RunAndEnd();
  return TRUE;
}
