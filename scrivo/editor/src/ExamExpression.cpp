#include <editor/ExamExpression.h>

#include <shell/ShellUtil.h>
#include <xml/XML_PARSER.h>

#include <json/json.h>

#include <memory>
#include <set>
#include <sstream>

using folio::XML_PARSER;

namespace {

// Nesting of placeholder evaluations; each level works on a strictly shorter text, so this only
// guards the stack against pathological inputs.
const int kMaxDepth = 32;
// Distinct placeholders substituted in one text, and the text size beyond which no more
// substitutions are made: a value that brings back its own placeholder cannot loop.
const int kMaxSubstitutions = 256;
const int kMaxTextBytes = 1 << 20;
// The work of one whole evaluation: placeholders that lead back to each other branch at every
// level, so depth and per-text limits alone still allow an exponential number of steps. Real
// bindings need a few dozen evaluations and a few kilobytes of text.
const int kMaxSteps = 20000;
const long long kMaxWorkBytes = 16ll << 20;

// What one evaluation may still do; once spent, every step gives up.
struct Budget {
  int steps = kMaxSteps;
  long long bytes = kMaxWorkBytes;
  bool Spent() const { return steps < 0 || bytes < 0; }
  // One look at (or rewrite of) a text of this length.
  bool Take(int length) {
    bytes -= length;
    return !Spent();
  }
};

BOOL Evaluate(XML_PARSER* pDoc, const CString& expr, CString& out, int depth, Budget& budget);

// The value of a condition part: its evaluation, or the part itself when it does not evaluate.
CString PartValue(XML_PARSER* pDoc, const CString& part, int depth, Budget& budget) {
  CString value;
  if (!Evaluate(pDoc, part, value, depth + 1, budget)) return part;
  return value;
}

// The bracket placeholders of a, each with an optional condition (step 2).
BOOL EvaluateConditions(XML_PARSER* pDoc, const CString& a, const CStringArray& placeholders, CString& out,
                        int depth, Budget& budget) {
  CString text = a;
  int done = 0;
  for (int i = 0; i < placeholders.GetSize() && done < kMaxSubstitutions && !budget.Spent(); i++, done++) {
    const CString& p = placeholders[i];
    CStringArray parts;
    CString value;
    if (SplitKeyValueQuery(p, parts) >= 3) {
      CString left = PartValue(pDoc, parts[0], depth, budget);
      CString right = PartValue(pDoc, parts[1], depth, budget);
      CString yes = parts[2].IsEmpty() ? CString() : PartValue(pDoc, parts[2], depth, budget);
      CString no =
          parts.GetSize() < 4 || parts[3].IsEmpty() ? CString() : PartValue(pDoc, parts[3], depth, budget);
      value = left == right ? yes : no;
    } else if (!Evaluate(pDoc, p, value, depth + 1, budget)) {
      value.Empty();
    }
    if (text.GetLength() <= kMaxTextBytes && budget.Take(text.GetLength() + value.GetLength()))
      text.Replace("[" + p + "]", value);
  }
  out = text;
  return TRUE;
}

// A text with "[key]" and "{key?default}" placeholders (step 5).
BOOL EvaluatePlaceholders(XML_PARSER* pDoc, const CString& expr, CString& out, int depth, Budget& budget) {
  CString text = expr;
  BOOL found = FALSE;
  std::set<std::string> done;
  while ((int)done.size() < kMaxSubstitutions && text.GetLength() <= kMaxTextBytes &&
         budget.Take(text.GetLength())) {
    char open = '[', close = ']';
    int start = text.Find('[');
    if (start < 0) {
      start = text.Find('{');
      open = '{';
      close = '}';
    }
    if (start < 0) break;
    int end = text.Find(close, start);
    if (end < 0 || end == start + 1) break;
    CString inner = text.Mid(start + 1, end - start - 1);
    // A placeholder met again came back with a value: substituting it once more could go on
    // for ever.
    if (!done.insert(std::string(1, open) + inner.GetString()).second) break;
    found = TRUE;
    CString key = inner, defaultValue;
    BOOL hasDefault = FALSE;
    int question = inner.Find('?');
    if (question >= 1) {
      key = inner.Left(question);
      defaultValue = inner.Mid(question + 1);
      hasDefault = TRUE;
    }
    CString value;
    if (!Evaluate(pDoc, key, value, depth + 1, budget)) value.Empty();
    if (!budget.Take(text.GetLength() + value.GetLength())) break;
    if (open == '{') {
      if (value.IsEmpty()) {
        if (!hasDefault) {
          text.Empty();
          break;
        }
        value = defaultValue;
      }
      text.Replace("{" + inner + "}", value);
    } else {
      text.Replace("[" + inner + "]", value);
    }
  }
  out = text == expr ? CString() : text;
  return found;
}

BOOL Evaluate(XML_PARSER* pDoc, const CString& expr, CString& out, int depth, Budget& budget) {
  if (!pDoc || depth > kMaxDepth || --budget.steps < 0 || !budget.Take(expr.GetLength())) return FALSE;
  // 1. element, attribute part and key
  CString n, a, k;
  int dot = expr.Find('.');
  if (expr.Left(1) == "[" || dot < 1) {
    a = expr;
  } else {
    int second = expr.Find('.', dot + 1);
    if (expr.Find('[') < 0 && second >= 0) {
      n = expr.Left(dot);
      a = expr.Mid(dot + 1, second - dot - 1);
      k = expr.Mid(second + 1);
    } else {
      n = expr.Left(dot);
      a = expr.Mid(dot + 1);
    }
  }

  // 2. bracket placeholders, possibly conditional
  CStringArray placeholders;
  if (ParseBracketPlaceholders(a, placeholders) > 0)
    return EvaluateConditions(pDoc, a, placeholders, out, depth, budget);

  // 3. the element named by the expression
  CString cur = pDoc->Get_CurrentName();
  BOOL moved = FALSE;
  if (!n.IsEmpty() && n.CompareNoCase(cur) != 0) {
    pDoc->Go_to_Root();
    moved = TRUE;
    if (!pDoc->Go_to_Child(n, 1)) {
      pDoc->Go_to_Root();
      pDoc->Go_to_Child(cur, 1);
      return FALSE;
    }
  }

  BOOL result;
  if (pDoc->Is_Having_Attribute(a, 1)) {
    // 4. a plain attribute, with a key into its embedded document
    out = pDoc->Get_Attribute_Value();
    CString embedded;
    // Reading the value, and parsing it for a key, is work on its whole length.
    if (!k.IsEmpty() && budget.Take(out.GetLength()) && GetEmbeddedValue(out, k, embedded)) out = embedded;
    result = budget.Take(out.GetLength());
  } else {
    // 5. a text with placeholders; with an element part the element name is no part of the text
    result = EvaluatePlaceholders(pDoc, n.IsEmpty() ? expr : a, out, depth, budget);
  }

  // 6. back to where the caller stood
  if (moved) {
    pDoc->Go_to_Root();
    pDoc->Go_to_Child(cur, 1);
  }
  return result;
}

}  // namespace

BOOL EvalExamExpression(XML_PARSER* pDoc, const CString& expr, CString& out) {
  if (!pDoc) return FALSE;
  Budget budget;
  const BOOL result = Evaluate(pDoc, expr, out, 0, budget);
  // An expression beyond the work of one evaluation has no value: a part of it would be wrong.
  if (budget.Spent()) {
    out.Empty();
    return FALSE;
  }
  return result;
}

BOOL SplitItemName(CString name, CString& element, CString& attribute, CString& key, BOOL& bDisplayOnly) {
  element.Empty();
  attribute.Empty();
  key.Empty();
  bDisplayOnly = FALSE;
  if (name.Find('[') < 0) {
    name.Trim();
    name.MakeLower();
  }
  if (name.Right(1) == "|") {
    bDisplayOnly = TRUE;
    name = name.Left(name.GetLength() - 1);
  }
  int dot = name.Find('.');
  if (dot < 0) return FALSE;
  element = name.Left(dot);
  attribute = name.Mid(dot + 1);
  int arrow = attribute.Find('>');
  if (arrow >= 1) {
    key = attribute.Mid(arrow + 1);
    attribute = attribute.Left(arrow);
  }
  return TRUE;
}

BOOL GetEmbeddedValue(const CString& embedded, const CString& key, CString& out) {
  if (embedded.IsEmpty() || key.IsEmpty()) return FALSE;
  XML_PARSER doc;
  if (!doc.Load_XML(embedded)) return FALSE;
  doc.Go_to_Root();
  doc.Go_to_Child("F", 0);
  if (!doc.Is_Having_Attribute(key, 1)) return FALSE;
  out = doc.Get_Attribute_Value();
  return TRUE;
}

CString GetJsonMemberText(const Json::Value& object, const CString& member) {
  if (!object.isObject()) return CString();
  const Json::Value* value = object.find(member.GetString(), member.GetString() + member.GetLength());
  if (!value) return CString();
  CString text;
  if (value->isString()) {
    return CString(value->asString());
  } else if (value->isBool()) {
    text.Format("%d", value->asBool() ? 1 : 0);
  } else if (value->isInt()) {
    text.Format("%d", value->asInt());
  } else if (value->isInt64()) {
    text.Format("%lld", (long long)value->asInt64());
  } else if (value->isIntegral()) {
    text.Format("%f", value->asDouble());
  }
  return text;
}

int SetJsonMemberText(Json::Value& object, const CString& member, const CString& text) {
  object[member.ToStdString()] = Json::Value(text.ToStdString());
  return 1;
}

CString JsonToText(const Json::Value& value) {
  Json::StreamWriterBuilder builder;
  builder["indentation"] = "";
  // Texts are GBK: escaping them as UTF-8 sequences would garble them.
  builder["emitUTF8"] = true;
  return CString(Json::writeString(builder, value));
}

BOOL ParseJsonText(const CString& text, Json::Value& value) {
  Json::CharReaderBuilder builder;
  builder["allowComments"] = true;
  builder["collectComments"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  std::string errors;
  const char* begin = text.GetString();
  return reader->parse(begin, begin + text.GetLength(), &value, &errors) ? TRUE : FALSE;
}
