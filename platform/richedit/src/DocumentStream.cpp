#include <richedit/DocumentStream.h>

#include <richedit/RtfReader.h>
#include <richedit/RtfWriter.h>

#include <algorithm>

namespace richedit {

LONG DocumentStream::Load(TextDocument& doc, int format, const std::string& data) {
  const bool selection = (format & SFF_SELECTION) != 0;
  RtfContent content;
  const bool rtf = (format & 0xFF) == SF_RTF;
  if (rtf && !RtfReader::Read(data, doc.Formats(), doc.DefaultCharFormat(), content)) {
    // Data without the RTF header is taken as plain text, as the control has always done.
    return Load(doc, SF_TEXT | (format & SFF_SELECTION), data);
  }
  if ((format & 0xFF) == SF_TEXT) {
    if (selection) {
      LONG before = doc.GetTextLength();
      CHARRANGE r = doc.GetSel();
      doc.ReplaceSel(data, true);
      return doc.GetTextLength() - before + (r.cpMax - r.cpMin);
    }
    doc.SetText(data);
    return doc.GetTextLength();
  }
  if (!rtf) return 0;
  // Object characters refer to the document's own ids from here on.
  for (TextChar& c : content.chars)
    if (c.obj) c.obj = doc.AddObject(content.objects[c.obj - 1]);
  LONG count = static_cast<LONG>(content.chars.size());
  if (selection) {
    CHARRANGE r = doc.GetSel();
    doc.ReplaceRange(r.cpMin, r.cpMax, content.chars, true);
    return count;
  }
  TextChar end = doc.EndMark();
  if (content.endsWithBreak) {
    // The last paragraph mark of the stream is the document's own end mark.
    end.cf = content.chars.back().cf;
    end.pf = content.chars.back().pf;
    content.chars.pop_back();
  } else {
    end.cf = content.lastCharFormat;
    end.pf = content.lastParaFormat;
  }
  doc.ReplaceRange(0, doc.GetTextLength(), content.chars, false, &end);
  doc.EmptyUndo();
  doc.SetSel(0, 0);
  doc.SetModify(false);
  return static_cast<LONG>(content.chars.size());
}

std::string DocumentStream::Save(const TextDocument& doc, int format) {
  const bool selection = (format & SFF_SELECTION) != 0;
  CHARRANGE r = selection ? doc.GetSel() : CHARRANGE{0, doc.GetTextLength()};
  if ((format & 0xFF) == SF_RTF) return RtfWriter::Write(doc, r.cpMin, r.cpMax, !selection);
  return doc.GetTextRange(r.cpMin, r.cpMax, true);
}

LONG DocumentStream::StreamIn(TextDocument& doc, int format, EDITSTREAM& es) {
  es.dwError = 0;
  if (!es.pfnCallback) return 0;
  std::string data;
  BYTE buffer[4096];
  while (data.size() < kMaxStreamBytes) {
    LONG got = 0;
    DWORD rc = es.pfnCallback(es.dwCookie, buffer, static_cast<LONG>(sizeof buffer), &got);
    if (rc != 0) {
      es.dwError = rc;
      break;
    }
    if (got <= 0) break;
    data.append(reinterpret_cast<const char*>(buffer),
                std::min<size_t>(static_cast<size_t>(got), sizeof buffer));
  }
  // A stream that failed before handing out anything leaves the document as it was.
  if (es.dwError != 0 && data.empty()) return 0;
  return Load(doc, format, data);
}

LONG DocumentStream::StreamOut(const TextDocument& doc, int format, EDITSTREAM& es) {
  es.dwError = 0;
  if (!es.pfnCallback) return 0;
  std::string data = Save(doc, format);
  size_t done = 0;
  while (done < data.size()) {
    BYTE buffer[4096];
    LONG chunk = static_cast<LONG>(std::min(sizeof buffer, data.size() - done));
    memcpy(buffer, data.data() + done, static_cast<size_t>(chunk));
    LONG taken = 0;
    DWORD rc = es.pfnCallback(es.dwCookie, buffer, chunk, &taken);
    if (rc != 0) {
      es.dwError = rc;
      break;
    }
    if (taken <= 0) break;  // a callback that takes nothing would never finish
    done += static_cast<size_t>(std::min(taken, chunk));
  }
  return static_cast<LONG>(done);
}

}  // namespace richedit
