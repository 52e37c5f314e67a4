/*
 * Runs an FTP server as a child process on a temporary folder and supplies the file helpers that
 * tests use around transfers. The constructor makes the folder, forks Python with the server
 * script and reads the child's standard output through a pipe until a full line with the port
 * arrives. The port stays 0 when a step fails, and callers test for that. The destructor ends and
 * reaps the child before it deletes the folder, so the server is not still using it.
 */
#include "PythonFtpServer.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#ifndef FTP_TEST_SERVER_SCRIPT
#error "FTP_TEST_SERVER_SCRIPT must name ftp_test_server.py"
#endif

namespace ftptest
{
namespace
{

std::string MakeTempFolder(const char* pszPrefix)
{
   // mkdtemp overwrites the six X characters in place, so it needs a writable string. An empty
   // result means failure, and RemoveTree ignores it.
   std::string strTemplate = (std::filesystem::temp_directory_path() / (std::string(pszPrefix) + "XXXXXX")).string();
   if (mkdtemp(strTemplate.data()) == nullptr)
      return std::string();
   return strTemplate;
}

} // namespace

PythonFtpServer::PythonFtpServer() : m_strRoot(MakeTempFolder("skiff-root-"))
{
   int aPipe[2];
   if (m_strRoot.empty() || pipe(aPipe) != 0)
      return;
   m_pid = fork();
   if (m_pid == 0)
   {
      dup2(aPipe[1], STDOUT_FILENO);
      close(aPipe[0]);
      close(aPipe[1]);
      execl("/usr/bin/python3", "python3", FTP_TEST_SERVER_SCRIPT, m_strRoot.c_str(), User(), Password(),
            static_cast<char*>(nullptr));
      // Reached only if execl fails. _exit skips the exit handlers and stdio buffers copied from
      // the parent, which exit would run and flush a second time.
      _exit(127);
   }
   // While the parent held the write end open, a child that died early would never show as end of
   // file, and the loop would run to its deadline.
   close(aPipe[1]);
   std::string strOutput;
   const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
   while (m_pid > 0 && strOutput.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline)
   {
      pollfd pfd{aPipe[0], POLLIN, 0};
      if (poll(&pfd, 1, 200) <= 0)
         continue;
      char szBuffer[256];
      const ssize_t nRead = read(aPipe[0], szBuffer, sizeof(szBuffer));
      if (nRead <= 0)
         break;
      strOutput.append(szBuffer, static_cast<size_t>(nRead));
   }
   close(aPipe[0]);
   // Without a match sscanf leaves m_nPort at 0; "PORT 40211" sets it to 40211.
   std::sscanf(strOutput.c_str(), "PORT %d", &m_nPort);
}

PythonFtpServer::~PythonFtpServer()
{
   if (m_pid > 0)
   {
      kill(m_pid, SIGTERM);
      int nStatus = 0;
      // Waits up to 50 times 100 ms, about 5 s. Once the child is reaped, the next waitpid gives
      // -1 and not 0, so SIGKILL is skipped.
      for (int i = 0; i < 50 && waitpid(m_pid, &nStatus, WNOHANG) == 0; ++i)
         std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (waitpid(m_pid, &nStatus, WNOHANG) == 0)
      {
         kill(m_pid, SIGKILL);
         waitpid(m_pid, &nStatus, 0);
      }
   }
   RemoveTree(m_strRoot);
}

TempFolder::TempFolder() : m_strPath(MakeTempFolder("skiff-local-"))
{
}

TempFolder::~TempFolder()
{
   RemoveTree(m_strPath);
}

std::string ReadFile(const std::string& strPath)
{
   std::ifstream in(strPath, std::ios::binary);
   std::ostringstream out;
   out << in.rdbuf();
   return out.str();
}

void WriteFile(const std::string& strPath, const std::string& strBytes)
{
   std::ofstream out(strPath, std::ios::binary | std::ios::trunc);
   out.write(strBytes.data(), static_cast<std::streamsize>(strBytes.size()));
}

std::string PatternBytes(size_t nSize, unsigned nSeed)
{
   std::string strBytes(nSize, '\0');
   unsigned nState = nSeed * 2654435761u + 1;
   for (size_t i = 0; i < nSize; ++i)
   {
      // Unsigned arithmetic wraps, so a seed gives the same bytes on each run. Bits 16 to 23 are
      // taken because the low bits of such a generator repeat quickly.
      nState = nState * 1103515245u + 12345u;
      strBytes[i] = static_cast<char>(nState >> 16);
   }
   return strBytes;
}

void RemoveTree(const std::string& strPath)
{
   if (strPath.empty())
      return;
   std::error_code error;
   // Read-only folders made by tests must not stop the clean-up.
   for (auto it = std::filesystem::recursive_directory_iterator(strPath, error);
        !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error))
      std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                   error);
   std::filesystem::remove_all(strPath, error);
}

} // namespace ftptest
