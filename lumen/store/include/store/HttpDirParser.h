// CHttpDirParser: the entries of a web server's folder index page, in the two forms servers write:
// the IIS directory listing ("<pre>" with a parent link "[To Parent Directory]" or
// "[转到父目录]", then one "<br>" line per entry) and the Apache index page ("<h1>Index of ...",
// then one link per entry). Folders come with a trailing "/".
//
// The page is UTF-8 and the names come out in the ANSI code page; a page that is not valid UTF-8
// is taken as ANSI already. The names are the page's texts as they stand: callers treat them as
// outside input.
#pragma once

#include <base/Array.h>
#include <base/CString.h>

class CHttpDirParser {
 public:
  CHttpDirParser() = default;
  virtual ~CHttpDirParser() = default;

  // mode 0 folders, 1 files, 2 both; appends to list in page order and returns its size, 0 for a
  // page of neither form (list unchanged).
  int ParseHtmDir(CString page, CStringArray* list, int mode);

 protected:
  // The piece of text from `open` through `close` found from start, tags matched in `upper`;
  // inner without the tags, next just after close. The piece's length, -1 when not found.
  static int FindBetween(const CString& text, const CString& upper, int start, CString open, CString close,
                         CString& piece, CString& inner, int& openPos, int& next);
  int IsIISPage(const CString& page, const CString& upper, int& next);
  void ParseIISPage(const CString& page, const CString& upper, int start, CStringArray* list, int mode);
  int ParseIISItem(const CString& line, CString& name, int& kind);
  int IsApachePage(const CString& page, const CString& upper, int& next);
  void ParseApachePage(const CString& page, const CString& upper, int start, CStringArray* list, int mode);
  int ParseApacheItem(const CString& entry, CString& name, int& kind);

 private:
  void Walk(const CString& page, const CString& upper, int start, const char* tag, bool iis, CStringArray* list,
            int mode);
};
