/*
 * Deletes files older than a set number of days below one folder, on a worker thread, and removes
 * the folders that end up empty. The age limit and log settings must be in place, for instance
 * through ReadConfig, before DoStart, which checks the folder and starts the worker. ThreadProcess
 * then walks the tree through DoDelDir and DelDir. Two flags link the threads: m_bStop asks the
 * worker to end, and m_bRunning tells DoStop and the destructor when it has.
 */
#include <store/VqDelFiles.h>

#include <base/Clock.h>
#include <base/FileSystem.h>
#include <base/Path.h>
#include <base/Profile.h>

#include <ui/WindowApi.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdlib>
#include <ctime>
#include <vector>

namespace {

constexpr int kPathLimit = 260;
// Folders nested deeper than this are left as they are, which bounds the recursion of DelDir.
constexpr int kMaxDepth = 64;

CString FormatTime(time_t t) {
  char text[32] = {0};
  struct tm local;
  localtime_r(&t, &local);
  strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

std::string Normal(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// `inner` is `outer` or lies inside it.
bool Within(const std::string& inner, const std::string& outer) {
  if (outer == "/") return true;
  // The character after the common start must be "/", so "/home/a" lies in "/home" but "/homes"
  // does not.
  return inner == outer || (inner.size() > outer.size() && inner.compare(0, outer.size(), outer) == 0 &&
                            inner[outer.size()] == '/');
}

std::string Resolved(const std::string& path) {
  char buffer[PATH_MAX];
  // A path that cannot be resolved, such as one that does not exist, is compared as it is written.
  return realpath(path.c_str(), buffer) ? Normal(buffer) : Normal(path);
}

}  // namespace

CVqDelFiles::~CVqDelFiles() {
  // The worker reads this object: it must be gone first.
  m_bStop = 1;
  while (m_bRunning) ::Sleep(10);
  // Closed only after the wait, as the worker writes to this log.
  if (m_fpLog) fclose(m_fpLog);
}

void CVqDelFiles::ReadConfig(CString iniPath) {
  // The profile functions look for a bare file name in the Windows folder, so a path is required.
  if (iniPath.Find('\\') < 0) return;
  CString text;
  // Without an entry the value is -1, which makes DoStart do nothing. Each setting is written back
  // so that the file shows the keys in effect.
  m_nDateToDel = int(GetPrivateProfileInt("VqDel", "DateToDel", -1, iniPath));
  text.Format("%d", m_nDateToDel);
  WritePrivateProfileString("VqDel", "DateToDel", text, iniPath);
  char buffer[kPathLimit + 1] = {0};
  GetPrivateProfileString("VqDel", "LogFile", "VqDel.log", buffer, kPathLimit, iniPath);
  m_strLogFile = buffer;
  WritePrivateProfileString("VqDel", "LogFile", m_strLogFile, iniPath);
  m_nLogLevel = int(GetPrivateProfileInt("VqDel", "LogLevel", 1, iniPath));
  text.Format("%d", m_nLogLevel);
  WritePrivateProfileString("VqDel", "LogLevel", text, iniPath);
}

// True for a guarded folder and for any folder that contains one. A folder below a guarded one is
// allowed: "/tmp/x" may pass while "/tmp" may not.
bool CVqDelFiles::IsProtectedFolder(const CString& folder) {
  CString trimmed = folder;
  trimmed.TrimRight("\\/");
  if (trimmed.GetLength() <= 2) return true;  // "C:", "\", ""
  // Links are resolved first, so a link to "/etc" is judged as "/etc".
  const std::string target = Resolved(base::MapPath(folder));
  if (target == "/" || target.empty()) return true;
  std::vector<std::string> guarded = {"/bin",   "/boot", "/dev",   "/etc", "/home", "/lib",  "/lib32",
                                      "/lib64", "/mnt",  "/media", "/opt", "/proc", "/root", "/run",
                                      "/sbin",  "/srv",  "/sys",   "/tmp", "/usr",  "/var"};
  char temp[MAX_PATH] = {0};
  GetTempPath(MAX_PATH, temp);
  guarded.push_back(base::MapPath(temp));
  guarded.push_back(base::CacheFolder());
  guarded.push_back(base::WindowsFolder());
  guarded.push_back(base::SystemFolder());
  if (const char* home = getenv("HOME")) guarded.push_back(home);
  for (const std::string& g : guarded) {
    if (g.empty()) continue;
    // The folder itself, or one that holds it.
    const std::string protectedFolder = Resolved(g);
    // The guarded path is tested both resolved and as written, because a folder like "/bin" may
    // itself be a link to another place.
    if (Within(protectedFolder, target) || Within(Normal(g), target)) return true;
  }
  return false;
}

// Returns 0 in every case; the log and m_bRunning show whether a worker was started.
int CVqDelFiles::DoStart() {
  if (m_nDateToDel < 0) return 0;
  if (!m_fpLog && !m_strLogFile.IsEmpty()) m_fpLog = fopen(base::MapPath(m_strLogFile).c_str(), "a+");
  if (m_strDirToDel.IsEmpty()) {
    LogPrint("DirToDel is empty!\r\n");
    return 0;
  }
  if (m_strDirToDel.GetLength() <= 3 || IsProtectedFolder(m_strDirToDel)) {
    LogPrint("Can't delete all files from root dir[%s]!\r\n", m_strDirToDel.GetString());
    return 0;
  }
  if (m_bRunning) return 0;
  if (m_nLogLevel >= 1) LogPrint("DoStart()\r\n");
  // Set before the thread runs, so that a DoStop that comes first waits for it.
  m_bRunning = 1;
  m_pThread = AfxBeginThread(&CVqDelFiles::ThreadProcess, this);
  // Without a thread nobody would clear the flag, and DoStop and the destructor would wait
  // forever.
  if (!m_pThread) m_bRunning = 0;
  return 0;
}

// Messages are still handled during the wait, so the calling thread's windows keep responding.
int CVqDelFiles::DoStop() {
  if (m_nLogLevel >= 1) LogPrint("DoStop(Begin)\r\n");
  int running = m_bRunning;
  m_bStop = 1;
  bool quit = false;
  WPARAM quitCode = 0;
  if (running) {
    while (m_bRunning) {
      ::Sleep(50);
      MSG msg;
      while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // The host's loop must still end; the worker must still finish first.
          quit = true;
          quitCode = msg.wParam;
          continue;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    }
  }
  m_pThread = nullptr;
  if (quit) {
    PostQuitMessage(int(quitCode));
    return 0;
  }
  if (m_nLogLevel >= 1) LogPrint("DoStop(End)\r\n");
  return 0;
}

UINT CVqDelFiles::ThreadProcess(LPVOID cleaner) {
  if (!cleaner) return 0;
  CVqDelFiles* self = static_cast<CVqDelFiles*>(cleaner);
  self->m_bRunning = 1;
  self->DoDelDir(self->m_strDirToDel);
  // Must be the worker's last use of the object, as the destructor may go on once it reads 0.
  self->m_bRunning = 0;
  return 0;
}

int CVqDelFiles::DoDelDir(CString folder) {
  if (folder.IsEmpty() || m_bStop) return 0;
  return DelDir(folder, base::MapPath(folder), 0);
}

// Carries two spellings of the same folder: folder for the log and the length limit, mapped for
// the system calls. Returns the number of files deleted in the whole subtree.
int CVqDelFiles::DelDir(const CString& folder, const std::string& mapped, int depth) {
  if (folder.IsEmpty() || m_bStop) return 0;
  const long long limit = (long long)m_nDateToDel * 86400;
  const time_t now = time(nullptr);
  if (m_nLogLevel >= 1) LogPrint("DoDelDir(Begin):%s\r\n", folder.GetString());
  int count = 0;
  std::vector<std::string> names;
  // All names are collected before anything is deleted, so removals do not disturb the directory
  // listing.
  if (DIR* dir = opendir(mapped.c_str())) {
    while (struct dirent* entry = readdir(dir)) names.push_back(entry->d_name);
    closedir(dir);
  }
  for (const std::string& name : names) {
    if (m_bStop) break;
    if (name == "." || name == "..") continue;
    CString path;
    path.Format("%s\\%s", folder.GetString(), name.c_str());
    if (path.GetLength() >= kPathLimit) continue;
    const std::string child = mapped + "/" + name;
    struct stat st;
    // lstat looks at the link itself, so links are neither followed nor deleted, and the walk
    // stays inside the tree.
    if (lstat(child.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      if (depth < kMaxDepth) count += DelDir(path, child, depth + 1);
      continue;
    }
    if (!S_ISREG(st.st_mode)) continue;
    long long age = (long long)now - (long long)st.st_mtime;
    // With 30 days the limit is 2592000 seconds, and a file of exactly that age is kept. A
    // modification time in the future gives a negative age, so that file stays too.
    if (age > limit) {
      if (unlink(child.c_str()) == 0) {
        ++count;
        if (m_nLogLevel >= 2)
          LogPrint("Del(%d):%s LastWriteTime:%s CurrentTime:%s\r\n", int(age / 86400), path.GetString(),
                   FormatTime(st.st_mtime).GetString(), FormatTime(now).GetString());
      } else if (m_nLogLevel >= 1) {
        LogPrint("DoDelDir(DeleteFile Error:%s):%s\r\n", path.GetString(), folder.GetString());
      }
    } else if (m_nLogLevel >= 2) {
      LogPrint("Not(%d):%s LastWriteTime:%s CurrentTime:%s\r\n", int(age / 86400), path.GetString(),
               FormatTime(st.st_mtime).GetString(), FormatTime(now).GetString());
    }
  }
  DWORD attributes = GetFileAttributes(folder);
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
    SetFileAttributes(folder, FILE_ATTRIBUTE_ARCHIVE);
  // rmdir removes only an empty folder, so one that still holds a kept file or a link remains. The
  // start folder goes as well once it is empty.
  bool removed = rmdir(mapped.c_str()) == 0;
  if (m_nLogLevel >= 1) {
    if (removed)
      LogPrint("DoDelDir(End,Del Count:%d):%s\r\n", count, folder.GetString());
    else
      LogPrint("DoDelDir(RemoveDirectory Failed,Del Count:%d):%s\r\n", count, folder.GetString());
  }
  return count;
}

int CVqDelFiles::LogPrint(const char* format, ...) {
  if (!m_fpLog) return 0;
  char message[4096];
  va_list args;
  va_start(args, format);
  int n = vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (n < 0) return 0;
  fprintf(m_fpLog, "%s %s", FormatTime(time(nullptr)).GetString(), message);
  // Flushed after each message, so the log is current even if the process ends abruptly.
  fflush(m_fpLog);
  // vsnprintf returns the length it wanted to write: a message of 5000 characters is cut, and 4095
  // is returned.
  return n < int(sizeof message) ? n : int(sizeof message) - 1;
}
