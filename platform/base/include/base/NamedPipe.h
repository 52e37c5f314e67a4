// Local named pipes "\\.\pipe\name" as Unix domain sockets in the runtime folder
// (base::RuntimeFolder). A server makes instances with CreateNamedPipe and waits for a client on
// each with ConnectNamedPipe; a client opens the name with CreateFile. Both ends then use
// ReadFile, WriteFile, PeekNamedPipe and CloseHandle. Byte mode only; pipes of other machines
// ("\\host\pipe\x") cannot be opened. Clients of another user are refused by their socket
// credentials.
#pragma once

#include <base/FileHandle.h>

#define PIPE_ACCESS_INBOUND 0x00000001
#define PIPE_ACCESS_OUTBOUND 0x00000002
#define PIPE_ACCESS_DUPLEX 0x00000003
#define PIPE_TYPE_BYTE 0x00000000
#define PIPE_READMODE_BYTE 0x00000000
#define PIPE_WAIT 0x00000000
#define PIPE_UNLIMITED_INSTANCES 255
#define NMPWAIT_USE_DEFAULT_WAIT 0x00000000
#define NMPWAIT_WAIT_FOREVER 0xffffffff
#define ERROR_PIPE_BUSY 231L
#define ERROR_NO_DATA 232L
#define ERROR_PIPE_NOT_CONNECTED 233L
#define ERROR_PIPE_CONNECTED 535L
#define ERROR_PIPE_LISTENING 536L
#define ERROR_IO_INCOMPLETE 996L
#define ERROR_IO_PENDING 997L

// An instance of the pipe (the first one of a name in this process starts listening).
// INVALID_HANDLE_VALUE when the name is not a local pipe name or another process serves it.
HANDLE CreateNamedPipe(LPCTSTR name, DWORD openMode, DWORD pipeMode, DWORD maxInstances, DWORD outBufferSize,
                       DWORD inBufferSize, DWORD defaultTimeout, LPSECURITY_ATTRIBUTES sa);
// Waits for a client. With an OVERLAPPED it returns at once: FALSE with ERROR_IO_PENDING (its
// event, reset first, is set on connection) or FALSE with ERROR_PIPE_CONNECTED when a client was
// already waiting. Without one it blocks, returning TRUE (or FALSE with ERROR_PIPE_CONNECTED).
BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped);
// Drops the client; the instance may then wait for another.
BOOL DisconnectNamedPipe(HANDLE pipe);
// Bytes waiting to be read (and a copy of up to size of them); FALSE with ERROR_BROKEN_PIPE once
// the other end is closed and nothing is left.
BOOL PeekNamedPipe(HANDLE pipe, LPVOID buf, DWORD size, LPDWORD read, LPDWORD available,
                   LPDWORD leftThisMessage);
// TRUE when a server of the name exists (within timeout ms).
BOOL WaitNamedPipe(LPCTSTR name, DWORD timeout);
// The state of an overlapped connect: TRUE once done, else FALSE with ERROR_IO_INCOMPLETE
// (wait TRUE blocks until done).
BOOL GetOverlappedResult(HANDLE h, LPOVERLAPPED overlapped, LPDWORD transferred, BOOL wait);
