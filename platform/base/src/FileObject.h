// The kernel object behind file and pipe handles.
#pragma once

#include "KernelObject.h"

namespace base {

class FileObject : public KernelObject {
 public:
  explicit FileObject(int fd, bool stream = false) : m_fd(fd), m_stream(stream) {}
  ~FileObject() override;
  bool IsSignaled() override { return true; }
  bool Take() override { return true; }
  // The descriptor reads and writes use; -1 while a pipe's server end has no client.
  virtual int Descriptor() { return m_fd; }
  // Pipe ends: offsets do not apply, and the end of the stream means the other side is gone.
  bool IsStream() const { return m_stream; }

 protected:
  int m_fd;
  const bool m_stream;
};

// True for "\\.\pipe\name" (either separator); name receives the part after "pipe\".
bool ParsePipeName(const char* text, std::string& name);
// Connects to the pipe served under name; -1 when no server listens.
int ConnectPipe(const std::string& name);

}  // namespace base
