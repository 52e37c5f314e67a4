// The Jet dialect of SQL as the report program writes it, read by SQLite.
#pragma once

#include <base/CString.h>
#include <com/OleVariant.h>

#include <string>
#include <string_view>
#include <vector>

struct sqlite3;

namespace adodb {

// The statement (UTF-8) rewritten where Jet and SQLite read the same text differently, outside
// literals and bracketed names:
//   SELECT [DISTINCT] TOP n ...        -> SELECT [DISTINCT] ... LIMIT n (at the end of that select)
//   "text" (a text in Jet)            -> 'text'
//   #2024-01-05 10:30# / #1/5/2024#    -> '2024-01-05 10:30:00' / '2024-01-05'
//   a & b (joins texts in Jet)         -> a || b
//   ORDER BY a, b DESC                 -> ORDER BY a COLLATE JETTEXT, b COLLATE JETTEXT DESC
// Everything else is passed on unchanged.
std::string MapJetSql(std::string_view sql);

// Registers Jet's meaning of these functions on a connection: like (the LIKE operator: % any
// characters, _ one character, [abc], [a-z] and [!abc] one of / none of them; letters without
// ASCII case), instr(s1, s2) and instr(start, s1, s2) (1-based character position of s2 in s1
// without ASCII case, 0 when absent), now() and date() / time() without arguments (local time),
// year, month, day, hour, minute, second (of a date text or Julian day number; NULL for
// anything else); and the collation JETTEXT, Jet's order of texts: without ASCII case, Chinese in
// GBK order (pinyin for the common characters). Indexes keep their own collations.
void RegisterJetFunctions(sqlite3* db);

// True when `text` matches the Jet like pattern (both UTF-8), as the like function above.
bool JetLikeMatch(std::string_view pattern, std::string_view text);

// `text` (GBK) as part of a like pattern that matches exactly it: "[", "%" and "_" are put in
// brackets. Trail bytes of double-byte characters are left alone.
CString LikeLiteral(const CString& text);

// `text` (GBK) as a Jet text literal: in single quotes, each single quote doubled.
CString QuoteLiteral(const CString& text);

// The statement (GBK) with each "?" outside literals replaced by its value as a Jet literal
// (texts quoted, numbers as numbers, NULL as NULL, dates as #...#), for a peer that takes SQL
// text alone. False (and `out` untouched) when the count of "?" and values differ.
bool InlineParameters(const CString& sql, const std::vector<_variant_t>& parameters, CString& out);

}  // namespace adodb
