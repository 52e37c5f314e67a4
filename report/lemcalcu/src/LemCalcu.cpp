/*
 * Reads the text once from left to right with two linked stacks, one of pending operators and one
 * of values, so nesting uses heap nodes, not recursion. CalcuExpression copies the text into a
 * zeroed buffer for EvaluateExpression, which turns number runs into values through ReadNumberRun
 * and asks precede whether to stack an operator or apply the stacked one with Operate. A step that
 * sets the error flag ends the loop, and both stacks are freed on the way out.
 */
#include <lemcalcu/LemCalcu.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <locale.h>

namespace {

const int kBufferSize = 8192;
// Room for the end mark and the terminating zero.
const int kMaxExpressionLength = kBufferSize - 2;
// A number run is collected in a 20-byte buffer with its terminating zero.
const int kMaxNumberRun = 19;

bool IsCBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// atof of a decimal number run, independent of the process locale; the hexadecimal, "inf" and
// "nan" forms of glibc's atof are not numbers here, as they are not for the system's runtime.
double ReadNumberRun(const char* run, int len) {
  int i = 0;
  while (i < len && IsCBlank(run[i])) ++i;
  const int start = i;
  if (i < len && (run[i] == '+' || run[i] == '-')) ++i;
  int digits = 0;
  while (i < len && IsDigit(run[i])) ++i, ++digits;
  if (i < len && run[i] == '.') {
    ++i;
    while (i < len && IsDigit(run[i])) ++i, ++digits;
  }
  // Covers a lone sign, a lone point and words such as "inf", so none of them reaches strtod.
  if (digits == 0) return 0;
  if (i < len && (run[i] == 'e' || run[i] == 'E')) {
    // Looks ahead with j and moves i only when a digit follows, so "2e" stays 2.
    int j = i + 1;
    if (j < len && (run[j] == '+' || run[j] == '-')) ++j;
    if (j < len && IsDigit(run[j])) {
      while (j < len && IsDigit(run[j])) ++j;
      i = j;
    }
  }
  char number[kMaxNumberRun + 1];
  // Copies just the accepted prefix: "0x10" passes on "0", which keeps strtod from seeing a
  // hexadecimal form. It fits because the caller refuses runs over kMaxNumberRun first.
  const int n = i - start;
  memcpy(number, run + start, (size_t)n);
  number[n] = '\0';
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
  return cLocale ? strtod_l(number, nullptr, cLocale) : strtod(number, nullptr);
}

// The two stacks differ only in the type of their value.
template <class Node, class Value>
Node* PushNode(Node* s, Value Node::*field, Value value) {
  Node* node = static_cast<Node*>(malloc(sizeof(Node)));
  // Callers detect a failed allocation by comparing the returned pointer with the one they passed
  // in.
  if (!node) return s;
  node->*field = value;
  node->next = s;
  return node;
}

template <class Node>
Node* PopNode(Node* s) {
  if (!s) return nullptr;
  Node* below = s->next;
  free(s);
  return below;
}

}  // namespace

const char CLemCalcu::OPSET[9] = "+-*/()#^";

// Rows and columns follow the order of OPSET, so a change there must be made in both directions
// here. '>' between equal operators is what makes them group from the left.
const char CLemCalcu::Prior[8][8] = {
    //  +    -    *    /    (    )    #    ^
    {'>', '>', '<', '<', '<', '>', '>', '<'},  // +
    {'>', '>', '<', '<', '<', '>', '>', '<'},  // -
    {'>', '>', '>', '>', '<', '>', '>', '<'},  // *
    {'>', '>', '>', '>', '<', '>', '>', '<'},  // /
    {'<', '<', '<', '<', '<', '=', ' ', '<'},  // (
    {'>', '>', '>', '>', ' ', '>', '>', '>'},  // )
    {'<', '<', '<', '<', '<', ' ', '=', '<'},  // #
    {'>', '>', '>', '>', '<', '>', '>', '>'},  // ^
};

double CLemCalcu::CalcuExpression(CString expression, int* error) {
  char* buffer = static_cast<char*>(calloc(kBufferSize, 1));
  if (!buffer) return 0;
  const char* text = expression.GetString();
  const size_t length = strlen(text);
  double result = 0;
  if (length > (size_t)kMaxExpressionLength) {
    if (error) *error = 1;
  } else {
    // The zeroed buffer supplies the terminator that strcat looks for; 8190 characters, "#" and
    // the terminator fill it exactly.
    memcpy(buffer, text, length);
    result = EvaluateExpression(buffer, error);
  }
  free(buffer);
  return result;
}

double CLemCalcu::EvaluateExpression(char* expression, int* error) {
  strcat(expression, "#");
  StackChar* optr = Push(static_cast<StackChar*>(nullptr), '#');
  StackFloat* opnd = nullptr;
  int err = optr ? 0 : 1;
  bool resultIsZero = false;
  bool operandExpected = true;
  const char* p = expression;
  // The reading position never passes a "#": no entry of its column moves past it.
  while (!err) {
    const char c = *p;
    // Must come before the table lookup: its '=' entry for this pair would pop the last operator
    // node, and the next round would read through null.
    if (c == '#' && optr->c == '#') break;
    if (!In(c, OPSET, nullptr) || ((c == '+' || c == '-') && operandExpected)) {
      // Steps over the first character unchecked, because a sign is itself in OPSET and would end
      // the run at once.
      const char* run = p++;
      while (*p != '\0' && !In(*p, OPSET, nullptr)) ++p;
      const int runLength = (int)(p - run);
      if (runLength > kMaxNumberRun) {
        err = 1;
        resultIsZero = true;
        break;
      }
      StackFloat* pushed = Push(opnd, ReadNumberRun(run, runLength));
      if (pushed == opnd) err = 1;
      opnd = pushed;
      operandExpected = false;
      continue;
    }
    switch (precede(optr->c, c)) {
      case '<': {
        StackChar* pushed = Push(optr, c);
        if (pushed == optr) err = 1;
        optr = pushed;
        ++p;
        operandExpected = true;
        break;
      }
      case '=':
        optr = Pop(optr);
        ++p;
        operandExpected = false;
        break;
      // Leaves p in place, so the same character meets the next stacked operator: in "1+2*3" the
      // end mark applies '*', then '+', then meets the bottom "#".
      case '>': {
        if (!opnd || !opnd->next) {
          err = 1;
          resultIsZero = true;
          break;
        }
        const char theta = optr->c;
        optr = Pop(optr);
        // The right operand was pushed last and comes off first: "8/2" gives b = 2, a = 8.
        const double b = opnd->f;
        opnd = Pop(opnd);
        const double a = opnd->f;
        opnd = Pop(opnd);
        StackFloat* pushed = Push(opnd, Operate(a, (unsigned char)theta, b, &err));
        if (pushed == opnd) err = 1;
        opnd = pushed;
        operandExpected = false;
        break;
      }
      default:
        err = 1;
        break;
    }
  }
  // Read before the stacks are freed. Faults that leave resultIsZero unset keep the top value, as
  // "(2" gives 2.
  const double result = (resultIsZero || !opnd) ? 0 : opnd->f;
  ClearS(optr);
  ClearS(opnd);
  if (error) *error = err;
  return result;
}

double CLemCalcu::Operate(double a, unsigned char theta, double b, int* error) {
  switch (theta) {
    case '+':
      return a + b;
    case '-':
      return a - b;
    case '*':
      return a * b;
    case '/':
      // Not-a-number needs its own test since it compares unequal to 0; a not-a-number dividend
      // sets no flag.
      if ((b == 0 || std::isnan(b)) && error) *error = 1;
      return a / b;
    case '^':
      return std::pow(a, b);
    default:
      return 0;
  }
}

char CLemCalcu::precede(char top, char read) {
  // An unknown character would count as '+' (index 0), so EvaluateExpression passes only
  // characters that In accepted.
  return Prior[ReturnOpOrd(top, OPSET)][ReturnOpOrd(read, OPSET)];
}

int CLemCalcu::In(char c, const char* opSet, int* index) {
  for (int i = 0; i < 8; ++i) {
    if (opSet[i] == c) {
      if (index) *index = i;
      return 1;
    }
  }
  return 0;
}

int CLemCalcu::ReturnOpOrd(char c, const char* opSet) {
  int index = 0;
  return In(c, opSet, &index) ? index : 0;
}

CLemCalcu::StackChar* CLemCalcu::Push(StackChar* s, char c) { return PushNode(s, &StackChar::c, c); }

CLemCalcu::StackFloat* CLemCalcu::Push(StackFloat* s, double f) { return PushNode(s, &StackFloat::f, f); }

CLemCalcu::StackChar* CLemCalcu::Pop(StackChar* s) { return PopNode(s); }

CLemCalcu::StackFloat* CLemCalcu::Pop(StackFloat* s) { return PopNode(s); }

void CLemCalcu::ClearS(StackChar* s) {
  while (s) s = PopNode(s);
}

void CLemCalcu::ClearS(StackFloat* s) {
  while (s) s = PopNode(s);
}
