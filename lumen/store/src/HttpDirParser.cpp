/*
 * Turns the HTML index page of a web server into a list of file and folder names. ParseHtmDir
 * converts the text, lets IsIISPage and then IsApachePage recognise the layout, and passes the
 * offset where that check stopped to Walk, which cuts the rest into one piece per link and hands
 * each to the item parser of that layout. Searches run on an upper-case copy while the pieces are
 * cut from the original, so names keep their case. Nothing is kept between calls.
 */
#include <store/HttpDirParser.h>
#include <store/VqNetServer.h>

#include <cstdlib>
#include <vector>

// Needs upper to be the upper-case form of text with identical offsets, as positions found in one
// cut the other. Returns the length of piece, tags included, or -1 with next left at start. An
// empty close takes everything to the end of the text.
int CHttpDirParser::FindBetween(const CString& text, const CString& upper, int start, CString open, CString close,
                                CString& piece, CString& inner, int& openPos, int& next) {
  open.MakeUpper();
  close.MakeUpper();
  next = start;
  int at = upper.Find(open, start);
  if (at < 0) return -1;
  openPos = at;
  if (close.IsEmpty()) {
    piece = text.Mid(at);
    next = text.GetLength() - 1;
  } else {
    int end = upper.Find(close, at + open.GetLength());
    if (end < 0) return -1;
    piece = text.Mid(at, end + close.GetLength() - at);
    next = end + close.GetLength();
  }
  inner = piece.Mid(open.GetLength(), piece.GetLength() - open.GetLength() - close.GetLength());
  return piece.GetLength();
}

// Returns the size of the whole list, so names it held before the call count too.
int CHttpDirParser::ParseHtmDir(CString page, CStringArray* list, int mode) {
  if (!list || page.IsEmpty()) return 0;
  std::vector<char> buffer(size_t(page.GetLength()) * 2 + 2, '\0');
  if (CVqNetServer::UTF82GBK(page.GetString(), buffer.data(), int(buffer.size())) > 0) page = buffer.data();
  // Made after the conversion, which can shift byte offsets.
  CString upper = page;
  upper.MakeUpper();
  int next = 0;
  int iis = IsIISPage(page, upper, next);
  if (iis == 1 || iis == 2) {
    ParseIISPage(page, upper, next, list, mode);
    return int(list->GetSize());
  }
  if (IsApachePage(page, upper, next) == 1) {
    ParseApachePage(page, upper, next, list, mode);
    return int(list->GetSize());
  }
  return 0;
}

// -1 without a "<pre>" block holding a link, 0 when its first link is not the parent folder's,
// else 1 or 2 by language. On a match next lies behind that link, so the walk never lists it.
int CHttpDirParser::IsIISPage(const CString& page, const CString& upper, int& next) {
  CString piece, inner;
  int openPos = 0;
  if (FindBetween(page, upper, 0, "<pre>", "</A>", piece, inner, openPos, next) < 0) return -1;
  if (piece.Find("[To Parent Directory]") >= 0) return 1;
  if (piece.Find("[转到父目录]") >= 0) return 2;
  return 0;
}

int CHttpDirParser::IsApachePage(const CString& page, const CString& upper, int& next) {
  CString piece, inner;
  int openPos = 0;
  if (FindBetween(page, upper, 0, "<H1>", "</H1>", piece, inner, openPos, next) < 0) return -1;
  return piece.Find("Index of") >= 0 ? 1 : 0;
}

void CHttpDirParser::ParseIISPage(const CString& page, const CString& upper, int start, CStringArray* list,
                                  int mode) {
  Walk(page, upper, start, "<br", true, list, mode);
}

void CHttpDirParser::ParseApachePage(const CString& page, const CString& upper, int start, CStringArray* list,
                                     int mode) {
  Walk(page, upper, start, "href=", false, list, mode);
}

// Mode 0 lists folders, 1 files, 2 both.
void CHttpDirParser::Walk(const CString& page, const CString& upper, int start, const char* tag, bool iis,
                          CStringArray* list, int mode) {
  CString upperTag = tag;
  upperTag.MakeUpper();
  int position = start;
  for (;;) {
    CString piece, inner;
    int openPos = 0, next = 0;
    if (FindBetween(page, upper, position, tag, "</A>", piece, inner, openPos, next) < 0) return;
    position = next;
    CString upperPiece = piece;
    upperPiece.MakeUpper();
    // A tag may occur twice before the link closes: "<br><br>date..." is cut at the second "<br",
    // so the entry starts next to its own data.
    int again = upperPiece.Find(upperTag, upperTag.GetLength());
    CString entry = again >= 0 ? piece.Mid(again) : piece;
    CString name;
    int kind = -1;
    int ok = iis ? ParseIISItem(entry, name, kind) : ParseApacheItem(entry, name, kind);
    if (!ok) continue;
    if (kind == 0) name += "/";
    if ((kind == 0 && (mode == 0 || mode == 2)) || (kind == 1 && (mode == 1 || mode == 2))) list->Add(name);
  }
}

int CHttpDirParser::ParseIISItem(const CString& line, CString& name, int& kind) {
  CString upper = line;
  upper.MakeUpper();
  CString piece, inner;
  int linkPos = 0, next = 0;
  if (FindBetween(line, upper, 0, "<A HREF=", "</A>", piece, inner, linkPos, next) < 0) return 0;
  int gt = inner.Find('>');
  if (gt < 0) return 0;
  name = inner.Mid(gt + 1);
  kind = -1;
  CString datePart;
  int lt = line.Find("&lt;");
  if (lt >= 1) {
    datePart = line.Left(lt);
    if (line.Find("&gt;", lt) > lt) kind = 0;
  } else {
    // Without "&lt;" the last word before the link must be a size: "<br> 1/2/2020 3:04 PM 512"
    // gives size "512", kind 1 and the rest as datePart.
    CString before = line.Left(linkPos);
    before.TrimRight();
    int blank = before.ReverseFind(' ');
    if (blank >= 1) {
      CString size = before.Mid(blank + 1);
      datePart = before.Left(blank);
      if (atoi(size) > 0 || size == "0") kind = 1;
    }
  }
  if (kind < 0) return 0;
  datePart.Trim();
  // The line starts with its "<br>" tag; the date follows it.
  if (datePart.Find('>') < 1) return 0;
  return 1;
}

int CHttpDirParser::ParseApacheItem(const CString& entry, CString& name, int& kind) {
  // Sorting links of the header carry a query.
  if (entry.Find('?') >= 1 && entry.Find('=') >= 1) return 0;
  CString upper = entry;
  upper.MakeUpper();
  CString piece, text;
  int openPos = 0, next = 0;
  if (FindBetween(entry, upper, 0, ">", "</A>", piece, text, openPos, next) < 0) return 0;
  CString upperText = text;
  upperText.MakeUpper();
  if (upperText.Find("PARENT") >= 0 && upperText.Find("DIRECTORY") >= 1) return 0;
  name = text;
  // The server shortened the displayed name, so the link target supplies it:
  // href="longname.txt">longn..&gt; gives "longname.txt".
  if (text.Right(6) == "..&gt;") {
    CString target, targetPiece;
    if (FindBetween(entry, upper, 0, "HREF=\"", "\"", targetPiece, target, openPos, next) >= 0) name = target;
  }
  name.Remove('\r');
  name.Remove('\n');
  name.Trim();
  kind = 1;
  if (name.Right(1) == "/") {
    kind = 0;
    // Walk appends "/" to each folder, so the slash is taken off here to avoid doubling it.
    name.TrimRight('/');
  }
  return 1;
}
