// A real FTP server (Debian's python3-pyftpdlib) on 127.0.0.1, started and
// stopped by the tests, serving a temporary folder.
#pragma once

#include <string>
#include <sys/types.h>

namespace ftptest
{

class PythonFtpServer
{
public:
   static const char* User() { return "tester"; }
   static const char* Password() { return "secret-pw"; }

   // Makes a fresh root folder and starts the server on a free port; waits
   // (at most 15 s) until it listens. Started() tells whether it did.
   PythonFtpServer();
   // Stops the server and removes the root folder.
   ~PythonFtpServer();
   PythonFtpServer(const PythonFtpServer&) = delete;
   PythonFtpServer& operator=(const PythonFtpServer&) = delete;

   bool Started() const { return m_nPort != 0; }
   unsigned short Port() const { return static_cast<unsigned short>(m_nPort); }
   const std::string& Root() const { return m_strRoot; }

private:
   pid_t m_pid = -1;
   int m_nPort = 0;
   std::string m_strRoot;
};

// Temporary local folder for one test, removed with everything in it.
class TempFolder
{
public:
   TempFolder();
   ~TempFolder();
   const std::string& Path() const { return m_strPath; }

private:
   std::string m_strPath;
};

// Whole-file helpers for checking transfers byte for byte.
std::string ReadFile(const std::string& strPath);
void WriteFile(const std::string& strPath, const std::string& strBytes);
// Deterministic bytes that differ from block to block.
std::string PatternBytes(size_t nSize, unsigned nSeed);
void RemoveTree(const std::string& strPath);

} // namespace ftptest
