// Jet's SQL read by SQLite: the statement rewriter, the functions with Jet's meaning and the
// literal helpers.
//
// [SECTION] scanning statements
// [SECTION] MapJetSql
// [SECTION] like and instr
// [SECTION] date functions
// [SECTION] literals for callers
#include <db/JetSql.h>

#include "Values.h"

#include <base/CodePage.h>
#include <base/Time.h>

#include <sqlite3.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>

namespace adodb {

namespace {

// ---------------------------------------------------------------------------------------------
// [SECTION] scanning statements
// ---------------------------------------------------------------------------------------------

bool IsWordByte(unsigned char c) { return std::isalnum(c) || c == '_' || c >= 0x80; }

// The end of the quoted run that starts at `i` (the index after its closing quote); a doubled
// quote stays inside. The text's end when it is not closed.
size_t QuotedEnd(std::string_view s, size_t i, char quote) {
  // A quote closes the run only when the next byte is not the same quote. In 'it''s' the pair at 3
  // and 4 is stepped over and the quote at 6 closes, so the result is 7.
  for (size_t j = i + 1; j < s.size(); ++j) {
    if (s[j] != quote) continue;
    if (j + 1 < s.size() && s[j + 1] == quote) {
      ++j;
      continue;
    }
    return j + 1;
  }
  return s.size();
}

// A bracketed name has no escape: it ends at the first "]", and an unclosed one takes in the rest
// of the text.
size_t BracketEnd(std::string_view s, size_t i) {
  size_t j = s.find(']', i + 1);
  return j == std::string_view::npos ? s.size() : j + 1;
}

// Only `word` is folded, so `keyword` must be given in lower case to match.
bool WordIs(std::string_view word, const char* keyword) {
  size_t n = strlen(keyword);
  if (word.size() != n) return false;
  for (size_t k = 0; k < n; ++k)
    if (std::tolower((unsigned char)word[k]) != keyword[k]) return false;
  return true;
}

// "#...#" as an ISO text, or false when it is not a date Jet would read.
bool JetDateText(std::string_view inner, std::string& iso) {
  std::string text(inner);
  int a = 0, b = 0, c = 0, h = 0, m = 0, sec = 0, used = 0;
  int year, month, day;
  if (sscanf(text.c_str(), "%d-%d-%d%n", &a, &b, &c, &used) == 3 ||
      sscanf(text.c_str(), "%d/%d/%d%n", &a, &b, &c, &used) == 3) {
    // A first number above 31 can be neither month nor day, so it is the year. Thus 2024-01-05 and
    // 1/5/2024 both end as '2024-01-05'.
    if (a > 31) {
      year = a, month = b, day = c;
    } else {  // Jet reads m/d/yyyy
      month = a, day = b, year = c;
    }
  } else {
    return false;
  }
  const char* rest = text.c_str() + used;
  while (*rest == ' ') ++rest;
  bool withTime = false;
  if (*rest) {
    int t = sscanf(rest, "%d:%d:%d", &h, &m, &sec);
    // A time needs at least hours and minutes; seconds left out stay 0, so 10:30 is written as
    // 10:30:00.
    if (t < 2) return false;
    withTime = true;
  }
  COleDateTime check;
  // sscanf accepts numbers outside the calendar, so a day such as February 30 is caught here.
  // `iso` is assigned only after every check and keeps its old value when the result is false.
  if (check.SetDateTime(year, month, day, h, m, sec) != 0) return false;
  char out[40];
  if (withTime)
    snprintf(out, sizeof out, "'%04d-%02d-%02d %02d:%02d:%02d'", year, month, day, h, m, sec);
  else
    snprintf(out, sizeof out, "'%04d-%02d-%02d'", year, month, day);
  iso = out;
  return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// [SECTION] MapJetSql
// ---------------------------------------------------------------------------------------------

std::string MapJetSql(std::string_view sql) {
  // One pass copies `sql` to `out`, rewriting on the way. Quoted texts, bracketed names and dates
  // are taken whole, so keywords and commas inside them are not acted on. LIMIT and COLLATE belong
  // behind text not yet read, so they wait on two stacks keyed by paren depth. Apart from blanks,
  // "select top 5 a from t order by b desc;" becomes "select a from t order by b COLLATE JETTEXT
  // desc LIMIT 5;".
  std::string out;
  out.reserve(sql.size() + 16);
  // TOP of selects still open: the paren depth of the select and its row count.
  struct PendingLimit {
    int depth;
    std::string count;
  };
  std::vector<PendingLimit> limits;
  int depth = 0;
  // The state after "select" (1) or "select distinct" (2) at `selectDepth`.
  int afterSelect = 0;
  // ORDER BY lists still open, by paren depth; each term gets Jet's order of texts.
  std::vector<int> orderBy;
  std::string_view previousWord;
  // Works backwards on `out`, where the term has just been written. Blanks and then a final ASC or
  // DESC are stepped over, because SQLite wants COLLATE before the direction.
  auto closeTerm = [&]() {
    size_t end = out.size();
    while (end > 0 && std::isspace((unsigned char)out[end - 1])) --end;
    auto wordBefore = [&](size_t at) {
      size_t begin = at;
      while (begin > 0 && IsWordByte((unsigned char)out[begin - 1])) --begin;
      return std::make_pair(begin, std::string_view(out).substr(begin, at - begin));
    };
    auto [begin, last] = wordBefore(end);
    size_t at = end;
    if (WordIs(last, "asc") || WordIs(last, "desc")) {
      at = begin;
      while (at > 0 && std::isspace((unsigned char)out[at - 1])) --at;
    }
    size_t nameEnd = wordBefore(at).first;
    while (nameEnd > 0 && std::isspace((unsigned char)out[nameEnd - 1])) --nameEnd;
    // A term that already names a collation keeps it: in "name collate nocase desc" the word
    // before nocase is collate, so nothing is inserted.
    if (WordIs(wordBefore(nameEnd).second, "collate")) return;
    out.insert(at, " COLLATE JETTEXT");
  };
  // Ends the lists at depth `downTo` and deeper, innermost first. It has to run before
  // closeLimits: closeTerm edits the end of `out`, and once LIMIT stood there the collation would
  // follow the count instead of the term.
  auto closeOrderBy = [&](int downTo) {
    while (!orderBy.empty() && orderBy.back() >= downTo) {
      closeTerm();
      orderBy.pop_back();
    }
  };
  auto closeLimits = [&](int downTo) {
    while (!limits.empty() && limits.back().depth >= downTo) {
      out += " LIMIT " + limits.back().count;
      limits.pop_back();
    }
  };
  size_t i = 0;
  while (i < sql.size()) {
    unsigned char c = sql[i];
    if (c == '\'') {
      size_t end = QuotedEnd(sql, i, '\'');
      out.append(sql.substr(i, end - i));
      i = end;
      afterSelect = 0;
    } else if (c == '"') {
      // A Jet text: its doubled double quotes become single, its single quotes doubled.
      size_t end = QuotedEnd(sql, i, '"');
      std::string_view inner = sql.substr(i + 1, (end > i + 1 ? end - 1 : end) - (i + 1));
      out += '\'';
      // A doubled double quote yields one, and a single quote is doubled to stay inside the new
      // literal: "it's ""ok""" becomes 'it''s "ok"'.
      for (size_t k = 0; k < inner.size(); ++k) {
        if (inner[k] == '"' && k + 1 < inner.size() && inner[k + 1] == '"') ++k;
        if (inner[k] == '\'') out += '\'';
        out += inner[k];
      }
      out += '\'';
      i = end;
      afterSelect = 0;
    } else if (c == '[') {
      size_t end = BracketEnd(sql, i);
      out.append(sql.substr(i, end - i));
      i = end;
      afterSelect = 0;
    } else if (c == '#') {
      size_t end = sql.find('#', i + 1);
      std::string iso;
      if (end != std::string_view::npos && JetDateText(sql.substr(i + 1, end - i - 1), iso)) {
        out += iso;
        i = end + 1;
      } else {
        // Not a readable date: only this "#" is copied, and the text behind it is scanned as
        // ordinary SQL.
        out += char(c);
        ++i;
      }
      afterSelect = 0;
    } else if (c == '&') {
      out += "||";
      ++i;
      afterSelect = 0;
    } else if (c == ',' && !orderBy.empty() && orderBy.back() == depth) {
      // Only a comma at the list's own depth ends a term. In "order by f(a, b), c" the first comma
      // is at depth 1 and the list at 0, so that comma is copied as it is.
      closeTerm();
      out += char(c);
      ++i;
    } else if (c == '(') {
      ++depth;
      out += char(c);
      ++i;
      afterSelect = 0;
    } else if (c == ')') {
      // Both calls need `depth` before it is lowered: it names the level ending here, so a
      // subquery gets its LIMIT inside its own parens while the outer selects stay pending.
      closeOrderBy(depth);
      closeLimits(depth);
      --depth;
      out += char(c);
      ++i;
      afterSelect = 0;
    } else if (c == ';') {
      closeOrderBy(0);
      closeLimits(0);
      out += char(c);
      ++i;
      afterSelect = 0;
    } else if (IsWordByte(c)) {
      size_t end = i;
      while (end < sql.size() && IsWordByte((unsigned char)sql[end])) ++end;
      std::string_view word = sql.substr(i, end - i);
      // `previousWord` ignores the blanks between words, so "order   by" counts too, while "group
      // by" opens no list.
      if (WordIs(word, "by") && WordIs(previousWord, "order") &&
          (orderBy.empty() || orderBy.back() != depth)) {
        orderBy.push_back(depth);
      } else if ((WordIs(word, "limit") || WordIs(word, "union")) && !orderBy.empty() &&
                 orderBy.back() == depth) {
        // Either word ends the sort list, so the last term gets its collation before the word is
        // copied to `out`.
        closeTerm();
        orderBy.pop_back();
      }
      previousWord = word;
      if (WordIs(word, "select")) {
        // TOP is looked for after SELECT and after its DISTINCT or ALL. Any other word clears the
        // state, so a later column named top is copied unchanged; blanks do not clear it.
        afterSelect = 1;
      } else if (afterSelect == 1 && (WordIs(word, "distinct") || WordIs(word, "all"))) {
        afterSelect = 2;
      } else if (afterSelect && WordIs(word, "top")) {
        // TOP n: the count must follow as a plain number; otherwise the text is left as it is.
        size_t k = end;
        while (k < sql.size() && std::isspace((unsigned char)sql[k])) ++k;
        size_t digitsEnd = k;
        while (digitsEnd < sql.size() && std::isdigit((unsigned char)sql[digitsEnd])) ++digitsEnd;
        if (digitsEnd > k && (digitsEnd == sql.size() || !IsWordByte((unsigned char)sql[digitsEnd]))) {
          // The count waits until the select at this depth ends. Jumping past the digits with
          // `continue` leaves both "top" and its number out of `out`.
          limits.push_back({depth, std::string(sql.substr(k, digitsEnd - k))});
          // Keep one blank where "top n" stood.
          i = digitsEnd;
          afterSelect = 0;
          continue;
        }
        afterSelect = 0;
      } else {
        afterSelect = 0;
      }
      out.append(word);
      i = end;
    } else {
      out += char(c);
      ++i;
    }
  }
  // A trailing ";" and blanks stay after the limit.
  size_t tail = out.size();
  while (tail > 0 && (std::isspace((unsigned char)out[tail - 1]) || out[tail - 1] == ';')) --tail;
  std::string end = out.substr(tail);
  out.resize(tail);
  // Surplus closing parens can take `depth` below zero; the far negative bound closes entries
  // pushed at such depths as well.
  closeOrderBy(-1000000);
  closeLimits(0);
  closeLimits(-1000000);
  return out + end;
}

// ---------------------------------------------------------------------------------------------
// [SECTION] like and instr
// ---------------------------------------------------------------------------------------------

namespace {

// Gives one element per character, so that "_" in a pattern and the positions of instr count
// characters, not bytes. Malformed input does not fail: a bad byte becomes U+FFFD and the scan
// moves on by one byte, and a sequence cut off by the end becomes a single U+FFFD.
std::u32string Decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = s[i];
    char32_t cp;
    size_t n;
    if (c < 0x80) {
      cp = c, n = 1;
    } else if ((c >> 5) == 6) {
      cp = c & 0x1F, n = 2;
    } else if ((c >> 4) == 14) {
      cp = c & 0x0F, n = 3;
    } else if ((c >> 3) == 30) {
      cp = c & 0x07, n = 4;
    } else {
      out += 0xFFFD;
      ++i;
      continue;
    }
    if (i + n > s.size()) {
      out += 0xFFFD;
      break;
    }
    bool ok = true;
    for (size_t k = 1; k < n; ++k) {
      unsigned char t = s[i + k];
      if ((t >> 6) != 2) ok = false;
      // Each following byte adds six bits. For E4 B8 AD, `cp` goes from 4 to 0x138 to 0x4E2D.
      cp = (cp << 6) | (t & 0x3F);
    }
    out += ok ? cp : char32_t(0xFFFD);
    i += ok ? n : 1;
  }
  return out;
}

// Folds ASCII letters alone, so both sides of a comparison have to pass through it; other
// characters, Chinese included, stay as they are.
char32_t Fold(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// A like pattern taken apart once: each token one character of the text, or any run.
struct LikeToken {
  enum Kind { Run, One, Char, Set } kind = Char;
  char32_t ch = 0;
  bool negated = false;
  std::vector<std::pair<char32_t, char32_t>> ranges;
  // CompileLike stores `ch` and the range ends folded. A Set tries the character both folded and
  // raw: [0-_] spans 48 to 95, which holds "A" as 65 but not as its folded 97. A Run gives false
  // here because MatchTokens handles runs before it asks.
  bool Matches(char32_t c) const {
    switch (kind) {
      case One:
        return true;
      case Char:
        return Fold(c) == ch;
      case Set: {
        bool in = false;
        for (auto& r : ranges)
          if ((Fold(c) >= r.first && Fold(c) <= r.second) || (c >= r.first && c <= r.second)) in = true;
        return in != negated;
      }
      case Run:
        break;
    }
    return false;
  }
};

std::vector<LikeToken> CompileLike(std::string_view patternUtf8) {
  std::u32string p = Decode(patternUtf8);
  std::vector<LikeToken> tokens;
  for (size_t i = 0; i < p.size(); ++i) {
    LikeToken t;
    t.kind = LikeToken::Char;
    if (p[i] == '%') {
      // Neighbouring runs are merged, as a second one adds nothing: "a%%b" compiles to three
      // tokens.
      if (!tokens.empty() && tokens.back().kind == LikeToken::Run) continue;
      t.kind = LikeToken::Run;
    } else if (p[i] == '_') {
      t.kind = LikeToken::One;
    } else if (p[i] == '[') {
      size_t close = p.find(']', i + 1);
      // "[]" and an unclosed "[" are the bracket itself.
      if (close == std::u32string::npos || close == i + 1) {
        t.ch = '[';
      } else {
        t.kind = LikeToken::Set;
        size_t k = i + 1;
        // "!" negates only when something follows it inside the brackets; "[!]" is a set holding
        // just "!".
        if (p[k] == '!' && close > k + 1) {
          t.negated = true;
          ++k;
        }
        // "-" makes a range only between two characters: [a-z] is one range, while [a-] holds "a"
        // and "-" singly.
        for (; k < close; ++k) {
          if (k + 2 < close && p[k + 1] == '-')
            t.ranges.push_back({Fold(p[k]), Fold(p[k + 2])}), k += 2;
          else
            t.ranges.push_back({Fold(p[k]), Fold(p[k])});
        }
        i = close;
      }
    } else {
      t.ch = Fold(p[i]);
    }
    tokens.push_back(std::move(t));
  }
  return tokens;
}

// Greedy match with backtracking to the last run: linear in most patterns, at most
// text x pattern steps.
bool MatchTokens(const std::vector<LikeToken>& tokens, const std::u32string& text) {
  // `runToken` and `runText` remember the last run and where the text after it was last tried.
  // With "%ab" on "aab", the "b" fails at index 1, the run grows to one character, and "ab" then
  // matches from index 1 to the end.
  size_t t = 0, s = 0;
  size_t runToken = std::string::npos, runText = 0;
  while (s < text.size()) {
    if (t < tokens.size() && tokens[t].kind == LikeToken::Run) {
      runToken = t++;
      runText = s;
    } else if (t < tokens.size() && tokens[t].Matches(text[s])) {
      ++t, ++s;
    } else if (runToken != std::string::npos) {
      // The last run takes in one more character and the tokens behind it start over. Earlier runs
      // need no retry, since the tokens after them already matched at the earliest possible place.
      t = runToken + 1;
      s = ++runText;
    } else {
      return false;
    }
  }
  while (t < tokens.size() && tokens[t].kind == LikeToken::Run) ++t;
  // The text is used up, so only runs, which may be empty, can be left over. An empty text
  // therefore matches "" and "%" but not "_".
  return t == tokens.size();
}

// The bytes are asked for after the text, since the conversion to text settles the length. The
// view points into SQLite's own memory and must not outlive the function call.
std::string_view ArgText(sqlite3_value* v) {
  const unsigned char* p = sqlite3_value_text(v);
  return p ? std::string_view((const char*)p, sqlite3_value_bytes(v)) : std::string_view();
}

void LikeFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  // SQLite calls like(pattern, text) for "text LIKE pattern", so argv[0] is the pattern. NULL on
  // either side gives NULL, which a WHERE clause does not accept as true.
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  // The pattern is mostly the same for every row: keep it compiled with the argument.
  auto* tokens = static_cast<std::vector<LikeToken>*>(sqlite3_get_auxdata(ctx, 0));
  if (!tokens) {
    tokens = new std::vector<LikeToken>(CompileLike(ArgText(argv[0])));
    // SQLite now owns the vector and frees it through this deleter, so it must not be deleted
    // here, and the old pointer must not be used before it has been fetched again.
    sqlite3_set_auxdata(ctx, 0, tokens, [](void* p) { delete static_cast<std::vector<LikeToken>*>(p); });
    // SQLite may drop it at once; take it again in that case.
    tokens = static_cast<std::vector<LikeToken>*>(sqlite3_get_auxdata(ctx, 0));
    if (!tokens) {
      std::vector<LikeToken> once = CompileLike(ArgText(argv[0]));
      sqlite3_result_int(ctx, MatchTokens(once, Decode(ArgText(argv[1]))));
      return;
    }
  }
  sqlite3_result_int(ctx, MatchTokens(*tokens, Decode(ArgText(argv[1]))));
}

void InstrFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
  // With three arguments the start comes first and moves both texts up by one. NULL in any
  // argument is answered before a value is read.
  int first = argc == 3 ? 1 : 0;
  for (int k = 0; k < argc; ++k)
    if (sqlite3_value_type(argv[k]) == SQLITE_NULL) {
      sqlite3_result_null(ctx);
      return;
    }
  long long start = argc == 3 ? sqlite3_value_int64(argv[0]) : 1;
  if (start < 1) {
    sqlite3_result_error(ctx, "Invalid procedure call: instr start below 1", -1);
    return;
  }
  std::u32string hay = Decode(ArgText(argv[first])), needle = Decode(ArgText(argv[first + 1]));
  for (auto& c : hay) c = Fold(c);
  for (auto& c : needle) c = Fold(c);
  // A start just past the last character is still allowed, as find accepts it; anything beyond is
  // simply not found.
  if ((size_t)start > hay.size() + 1) {
    sqlite3_result_int(ctx, 0);
    return;
  }
  // Positions are 1-based outside and 0-based here: instr(3, 'banana', 'an') searches from index
  // 2, hits index 3 and returns 4.
  size_t at = hay.find(needle, size_t(start - 1));
  sqlite3_result_int64(ctx, at == std::u32string::npos ? 0 : (long long)at + 1);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] date functions
// ---------------------------------------------------------------------------------------------

void ResultText(sqlite3_context* ctx, const CString& text) {
  // SQLITE_TRANSIENT makes SQLite copy the text, which is needed because callers pass a temporary
  // that is gone when they return.
  sqlite3_result_text(ctx, text.GetString(), text.GetLength(), SQLITE_TRANSIENT);
}

void NowFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  // The same layout as MapJetSql writes for a #date time# literal, so the two compare correctly as
  // plain texts.
  ResultText(ctx, COleDateTime::GetCurrentTime().Format("%Y-%m-%d %H:%M:%S"));
}
void DateFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  ResultText(ctx, COleDateTime::GetCurrentTime().Format("%Y-%m-%d"));
}
void TimeFunction(sqlite3_context* ctx, int, sqlite3_value**) {
  ResultText(ctx, COleDateTime::GetCurrentTime().Format("%H:%M:%S"));
}

// SQLite takes plain function pointers, so the wanted part is a template argument and each getter
// gets its own instance.
template <int (COleDateTime::*Part)() const>
void DatePartFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
  COleDateTime date;
  if (!ValueAsDate(argv[0], date)) {
    sqlite3_result_null(ctx);
    return;
  }
  sqlite3_result_int(ctx, (date.*Part)());
}

// Jet's order of texts: without ASCII case, and Chinese in the code page's order, which for the
// common characters is their pinyin.
int CompareJetText(void*, int lengthA, const void* a, int lengthB, const void* b) {
  // Both texts are turned from UTF-8 to GBK for every comparison, because the order wanted is that
  // of the GBK bytes.
  CString ga = base::Utf8ToAnsi(std::string_view((const char*)a, size_t(lengthA)));
  CString gb = base::Utf8ToAnsi(std::string_view((const char*)b, size_t(lengthB)));
  const unsigned char* pa = (const unsigned char*)ga.GetString();
  const unsigned char* pb = (const unsigned char*)gb.GetString();
  int na = ga.GetLength(), nb = gb.GetLength();
  int i = 0;
  while (i < na && i < nb) {
    // A double-byte character compares as its two bytes; its trail byte may look like a letter.
    if (pa[i] >= 0x81 || pb[i] >= 0x81) {
      if (pa[i] != pb[i]) return pa[i] - pb[i];
      // Trail bytes are compared unfolded: 0x41 and 0x61 after the same lead byte are different
      // characters, and folding would make them equal.
      if (i + 1 < na && i + 1 < nb && pa[i + 1] != pb[i + 1]) return pa[i + 1] - pb[i + 1];
      i += 2;
      continue;
    }
    int ca = std::tolower(pa[i]), cb = std::tolower(pb[i]);
    if (ca != cb) return ca - cb;
    ++i;
  }
  // With equal beginnings the shorter text comes first, "ab" before "abc"; equal lengths give 0.
  return na - nb;
}

}  // namespace

// Compiles the pattern on every call; only the SQL function keeps it between rows.
bool JetLikeMatch(std::string_view pattern, std::string_view text) {
  return MatchTokens(CompileLike(pattern), Decode(text));
}

void RegisterJetFunctions(sqlite3* db) {
  // Deterministic functions may be evaluated once for constant arguments. The clock functions
  // below are registered without that flag, as their result changes between calls.
  const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
  // Statements from MapJetSql name this collation in ORDER BY, so SQLite refuses to prepare them
  // on a connection where it is not registered.
  sqlite3_create_collation(db, "JETTEXT", SQLITE_UTF8, nullptr, CompareJetText);
  sqlite3_create_function(db, "like", 2, flags, nullptr, LikeFunction, nullptr, nullptr);
  sqlite3_create_function(db, "instr", 2, flags, nullptr, InstrFunction, nullptr, nullptr);
  sqlite3_create_function(db, "instr", 3, flags, nullptr, InstrFunction, nullptr, nullptr);
  sqlite3_create_function(db, "now", 0, SQLITE_UTF8, nullptr, NowFunction, nullptr, nullptr);
  // Registered for zero arguments only, so SQLite's own date and time with arguments stay
  // available.
  sqlite3_create_function(db, "date", 0, SQLITE_UTF8, nullptr, DateFunction, nullptr, nullptr);
  sqlite3_create_function(db, "time", 0, SQLITE_UTF8, nullptr, TimeFunction, nullptr, nullptr);
  sqlite3_create_function(db, "year", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetYear>, nullptr,
                          nullptr);
  sqlite3_create_function(db, "month", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetMonth>, nullptr,
                          nullptr);
  sqlite3_create_function(db, "day", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetDay>, nullptr,
                          nullptr);
  sqlite3_create_function(db, "hour", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetHour>, nullptr,
                          nullptr);
  sqlite3_create_function(db, "minute", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetMinute>,
                          nullptr, nullptr);
  sqlite3_create_function(db, "second", 1, flags, nullptr, DatePartFunction<&COleDateTime::GetSecond>,
                          nullptr, nullptr);
}

// ---------------------------------------------------------------------------------------------
// [SECTION] literals for callers
// ---------------------------------------------------------------------------------------------

CString LikeLiteral(const CString& text) {
  CString out;
  const unsigned char* p = (const unsigned char*)text.GetString();
  int n = text.GetLength();
  for (int i = 0; i < n; ++i) {
    // The pair is copied whole because a GBK trail byte may equal "[" or "_"; brackets put there
    // would split the character. A lone lead byte at the end is copied as it is.
    if (p[i] >= 0x81 && i + 1 < n) {
      out += char(p[i]);
      out += char(p[++i]);
    } else if (p[i] == '[' || p[i] == '%' || p[i] == '_') {
      // A set of one character matches just that character: "50%_a" becomes "50[%][_]a". A bare
      // "]" needs no brackets, as CompileLike treats it as an ordinary character.
      out += '[';
      out += char(p[i]);
      out += ']';
    } else {
      out += char(p[i]);
    }
  }
  return out;
}

CString QuoteLiteral(const CString& text) {
  CString inner = text;
  // Replacing by bytes cannot split a character, since the quote's code lies below the range of
  // GBK trail bytes.
  inner.Replace("'", "''");
  return "'" + inner + "'";
}

bool InlineParameters(const CString& sql, const std::vector<_variant_t>& parameters, CString& out) {
  // Scanned as UTF-8, where no byte of a double-byte character looks like a quote or bracket.
  std::string s = base::AnsiToUtf8(sql);
  // Values go straight into `result` and are not scanned again, so a "?" inside a value is not
  // taken for a placeholder. In "a = ? and b = '?'" only the first one takes a value.
  std::string result;
  size_t next = 0;
  size_t i = 0;
  while (i < s.size()) {
    char c = s[i];
    size_t end = i + 1;
    if (c == '\'' || c == '"')
      end = QuotedEnd(s, i, c);
    else if (c == '[')
      end = BracketEnd(s, i);
    else if (c == '?') {
      if (next >= parameters.size()) return false;
      result += base::AnsiToUtf8(JetLiteral(parameters[next++]));
      ++i;
      continue;
    }
    result.append(s, i, end - i);
    i = end;
  }
  // Too few values return false during the scan, too many only here; `out` is assigned after both
  // checks.
  if (next != parameters.size()) return false;
  out = base::Utf8ToAnsi(result);
  return true;
}

}  // namespace adodb
