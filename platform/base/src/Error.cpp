/*
 * Keeps the Win32 last-error value, turns error codes into English text and translates errno into
 * Win32 codes. A wrapper around a POSIX call that failed calls FailFromErrno, which stores the
 * translated code; the caller can then read it with GetLastError and pass it to FormatMessage. The
 * value belongs to the calling thread and stays until something sets it again, so success does not
 * clear it.
 */
#include <base/Error.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {
// One value per thread, so a failure in one thread does not overwrite the code another is about to
// read.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

namespace {

// Looks the code up first as a plain Win32 error, then as an HRESULT, and last as a Win32 error
// wrapped in an HRESULT. 0x80070005 matches neither switch, so its low half 5 is looked up again
// and gives "Access is denied." That second lookup cannot recurse further, as its upper half is 0.
// The strings are literals and must not be freed.
const char* SystemText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS:
      return "The operation completed successfully.";
    case ERROR_INVALID_FUNCTION:
      return "Incorrect function.";
    case ERROR_FILE_NOT_FOUND:
      return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND:
      return "The system cannot find the path specified.";
    case ERROR_TOO_MANY_OPEN_FILES:
      return "The system cannot open the file.";
    case ERROR_ACCESS_DENIED:
      return "Access is denied.";
    case ERROR_INVALID_HANDLE:
      return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY:
      return "Not enough memory resources are available to process this command.";
    case ERROR_OUTOFMEMORY:
      return "Not enough memory resources are available to complete this operation.";
    case ERROR_NO_MORE_FILES:
      return "There are no more files.";
    case ERROR_WRITE_FAULT:
      return "The system cannot write to the specified device.";
    case ERROR_READ_FAULT:
      return "The system cannot read from the specified device.";
    case ERROR_SHARING_VIOLATION:
      return "The process cannot access the file because it is being used by another process.";
    case ERROR_HANDLE_EOF:
      return "Reached the end of the file.";
    case ERROR_NOT_SUPPORTED:
      return "The request is not supported.";
    case ERROR_FILE_EXISTS:
      return "The file exists.";
    case ERROR_INVALID_PARAMETER:
      return "The parameter is incorrect.";
    case ERROR_BROKEN_PIPE:
      return "The pipe has been ended.";
    case ERROR_DISK_FULL:
      return "There is not enough space on the disk.";
    case ERROR_INSUFFICIENT_BUFFER:
      return "The data area passed to a system call is too small.";
    case ERROR_INVALID_NAME:
      return "The filename, directory name, or volume label syntax is incorrect.";
    case ERROR_MOD_NOT_FOUND:
      return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND:
      return "The specified procedure could not be found.";
    case ERROR_DIR_NOT_EMPTY:
      return "The directory is not empty.";
    case ERROR_BAD_PATHNAME:
      return "The specified path is invalid.";
    case ERROR_ALREADY_EXISTS:
      return "Cannot create a file when that file already exists.";
    case ERROR_FILENAME_EXCED_RANGE:
      return "The filename or extension is too long.";
    case ERROR_TOO_MANY_POSTS:
      return "Too many posts were made to a semaphore.";
    case ERROR_NO_UNICODE_TRANSLATION:
      return "No mapping for the Unicode character exists in the target multi-byte code page.";
    case ERROR_TIMEOUT:
      return "This operation returned because the timeout period expired.";
    default:
      break;
  }
  // The cast gives the switch the signed type of the HRESULT constants, whose failure values are
  // negative.
  switch ((HRESULT)code) {
    case E_UNEXPECTED:
      return "Catastrophic failure";
    case E_NOTIMPL:
      return "Not implemented";
    case E_NOINTERFACE:
      return "No such interface supported";
    case E_POINTER:
      return "Invalid pointer";
    case E_ABORT:
      return "Operation aborted";
    case E_FAIL:
      return "Unspecified error";
    case DISP_E_UNKNOWNINTERFACE:
      return "Unknown interface.";
    case DISP_E_MEMBERNOTFOUND:
      return "Member not found.";
    case DISP_E_PARAMNOTFOUND:
      return "Parameter not found.";
    case DISP_E_TYPEMISMATCH:
      return "Type mismatch.";
    case DISP_E_UNKNOWNNAME:
      return "Unknown name.";
    case DISP_E_NONAMEDARGS:
      return "No named arguments.";
    case DISP_E_BADVARTYPE:
      return "Bad variable type.";
    case DISP_E_EXCEPTION:
      return "Exception occurred.";
    case DISP_E_OVERFLOW:
      return "Out of present range.";
    case DISP_E_BADPARAMCOUNT:
      return "Invalid number of parameters.";
    case DISP_E_PARAMNOTOPTIONAL:
      return "Parameter not optional.";
    case CLASS_E_NOAGGREGATION:
      return "Class does not support aggregation (or class object is remote)";
    case CLASS_E_CLASSNOTAVAILABLE:
      return "ClassFactory cannot supply requested class";
    case REGDB_E_CLASSNOTREG:
      return "Class not registered";
    case CO_E_NOTINITIALIZED:
      return "CoInitialize has not been called.";
    case CO_E_CLASSSTRING:
      return "Invalid class string";
    case CO_E_DLLNOTFOUND:
      return "DLL for class not found";
    case RPC_E_WRONG_THREAD:
      return "The application called an interface that was marshalled for a different thread.";
    default:
      break;
  }
  // A Win32 error carried as an HRESULT has the text of its code.
  if ((code & 0xFFFF0000u) == 0x80070000u && (code & 0xFFFFu) != 0) return SystemText(code & 0xFFFFu);
  // Null tells FormatMessage that there is no text for this code.
  return nullptr;
}

}  // namespace

// Handles only the built-in system texts: without FORMAT_MESSAGE_FROM_SYSTEM no message is found.
// Source, language and arguments are ignored, so nothing is inserted into the text. The result is
// the length without the terminator, or 0 on failure.
DWORD FormatMessage(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPSTR buf, DWORD size,
                    va_list* args) {
  (void)source, (void)languageId, (void)args;
  const char* text = (flags & FORMAT_MESSAGE_FROM_SYSTEM) ? SystemText(messageId) : nullptr;
  if (!text || !buf) {
    // A known text with no buffer is a parameter error; an unknown code is a missing message,
    // whether or not there is a buffer.
    SetLastError(text ? ERROR_INVALID_PARAMETER : 317 /* ERROR_MR_MID_NOT_FOUND */);
    return 0;
  }
  // The line end is part of the message and of the returned length: "Access is denied." has 17
  // characters and returns 19.
  const std::string message = std::string(text) + "\r\n";
  // In this mode buf is really the address of a pointer, which receives the new block; size is not
  // looked at. The caller owns the block and releases it with LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    char* copy = static_cast<char*>(malloc(message.size() + 1));
    if (!copy) return 0;
    memcpy(copy, message.c_str(), message.size() + 1);
    *reinterpret_cast<LPSTR*>(buf) = copy;
    return (DWORD)message.size();
  }
  // The terminator needs a place too, so a message of 19 characters requires a size of at least
  // 20.
  if (size <= message.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(buf, message.c_str(), message.size() + 1);
  return (DWORD)message.size();
}

HLOCAL LocalFree(HLOCAL mem) {
  // Must stay paired with the malloc in FormatMessage. A null pointer does nothing, and the null
  // result means success.
  free(mem);
  return nullptr;
}

namespace base {

// Several errno values share one Win32 code, so the original cannot be recovered from the result.
// Values without a case of their own become ERROR_INVALID_FUNCTION, so an unlisted failure is
// still not reported as success.
DWORD ErrnoToWin32(int err) {
  switch (err) {
    case 0:
      return ERROR_SUCCESS;
    case ENOENT:
      // ENOENT also covers a missing folder on the way to the file; errno does not tell the two
      // apart, so ERROR_PATH_NOT_FOUND comes only from ENOTDIR.
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
      // Creating something that exists gives ERROR_ALREADY_EXISTS here; a caller that wants
      // ERROR_FILE_EXISTS has to set it itself, as GetTempFileName does when it runs out of
      // numbers.
      return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY:
      return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE:
      return ERROR_TOO_MANY_OPEN_FILES;
    case ENOSPC:
      return ERROR_DISK_FULL;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EBADF:
      return ERROR_INVALID_HANDLE;
    case EINVAL:
      return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case EBUSY:
    case ETXTBSY:
      return ERROR_SHARING_VIOLATION;
    case EPIPE:
      return ERROR_BROKEN_PIPE;
    case ETIMEDOUT:
      return ERROR_TIMEOUT;
    default:
      return ERROR_INVALID_FUNCTION;
  }
}

// Call it straight after the failing call, before anything else can change errno. FALSE is 0, so
// functions that return a count or a length can pass the result on as their own failure value.
BOOL FailFromErrno() {
  SetLastError(ErrnoToWin32(errno));
  return FALSE;
}

}  // namespace base
