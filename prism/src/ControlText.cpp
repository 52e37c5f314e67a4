/*
 * Text helpers for a control's interface: they split function lists, cut page addresses and pipe
 * messages, and convert Base64 text. The functions keep no state and do not depend on an order of
 * calls. PanelCommandText and DecodePanelCommandText are a pair that must agree on one format,
 * Base64 followed by a decimal byte count.
 */
#include <prism/ControlText.h>

#include <store/TextHelpers.h>
#include <report/TextConversions.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace prism {

namespace {
constexpr int kPipeTail = 1024;
}

// Splits "id,params;id,params". Only the first comma separates, so "12,a,b;;7" gives id 12 with
// "a,b" and id 7 without params; empty items are skipped.
std::vector<FunctionItem> SplitFunctions(const CString& strFuns) {
  std::vector<FunctionItem> items;
  // The added ";" closes the last item, so the loop needs no special case for it.
  const CString text = strFuns + ";";
  int start = 0;
  for (int semi = text.Find(';'); semi >= 0; semi = text.Find(';', start)) {
    CString item = text.Mid(start, semi - start);
    start = semi + 1;
    if (item.IsEmpty()) continue;
    FunctionItem f;
    f.item = item;
    const int comma = item.Find(',');
    if (comma > 0) {
      f.id = atoi(item.Left(comma));
      f.params = item.Mid(comma + 1);
    } else {
      f.id = atoi(item);
      if (comma == 0) f.params = item.Mid(1);
    }
    items.push_back(f);
  }
  return items;
}

CString PageBaseOf(CString strUrl) {
  strUrl.Replace('\\', '/');
  const int query = strUrl.ReverseFind('?');
  if (query > 0) strUrl = strUrl.Left(query);
  const int slash = strUrl.ReverseFind('/');
  return slash >= 0 ? strUrl.Left(slash) : CString();
}

CString PictureOfPipeMessage(const char* pData, int nLength) {
  // Only the last 1024 bytes are searched, and a shorter message gives an empty text.
  if (!pData || nLength < kPipeTail) return CString();
  // The text of the tail ends at its first zero byte.
  const std::string tail(pData + nLength - kPipeTail, size_t(kPipeTail));
  CString text = tail.c_str();
  text.Replace("\r\n", "\n");
  const int at = text.Find("picFile=");
  if (at < 0) return CString();
  CString value = text.Mid(at + 8);
  const int lf = value.Find('\n');
  if (lf > 0) value = value.Left(lf);
  return value;
}

namespace {
// Standard Base64: groups of four from the alphabet, "=" only as the last one or two.
bool IsBase64(const CString& text) {
  const int n = text.GetLength();
  if (n == 0 || n % 4 != 0) return false;
  for (int i = 0; i < n; ++i) {
    const char c = text.GetAt(i);
    const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
    if (letter) continue;
    // "=" may stand last, or second to last when another "=" follows: "QQ==" passes, "Q===" does
    // not.
    if (c != '=' || i < n - 2 || (i == n - 2 && text.GetAt(n - 1) != '=')) return false;
  }
  return true;
}

}  // namespace

// Text that is not Base64, or does not decode, comes back unchanged, so callers can pass plain
// text as well.
CString DecodeBase64Text(const CString& strText) {
  if (!IsBase64(strText)) return strText;
  std::vector<BYTE> decoded(size_t(strText.GetLength()) * 3 / 4 + 4, 0);
  UINT length = UINT(decoded.size() - 1);
  CString coded = strText;
  if (!Base64Decode(decoded.data(), &length, coded) || length == 0 || length >= decoded.size()) return strText;
  return CString((const char*)decoded.data(), int(length));
}

CString PanelCommandText(const unsigned char* data, int length) {
  CString text;
  if (data && length > 0) Base64Encode(text, data, length);
  CString count;
  count.Format("%.4d", length > 0 ? length : 0);  // at least four digits, leading zeros
  return text + count;
}

// Returns the byte count, or -1 for a malformed text. "QUJD0003" gives the 3 bytes "ABC", and
// "0000" gives 0.
int DecodePanelCommandText(const CString& text, unsigned char* out, int outSize) {
  const int n = text.GetLength();
  if (n <= 3 || !out) return -1;
  // The count is the last four characters, all digits.
  const CString digits = text.Right(4);
  for (int i = 0; i < digits.GetLength(); ++i)
    if (!isdigit((unsigned char)digits.GetAt(i))) return -1;
  const int count = atoi(digits);
  CString coded = text.Left(n - 4);
  if (!coded.IsEmpty() && !IsBase64(coded)) return -1;
  // Bounded before decoding: the decoder writes three quarters of the text length.
  const int room = coded.GetLength() / 4 * 3;
  if (room > outSize) return -1;
  UINT decoded = 0;
  if (room > 0 && !Base64Decode(out, &decoded, coded)) return -1;
  // A count beyond what the text holds is no command.
  if (count > int(decoded)) return -1;
  return count;
}

}  // namespace prism
