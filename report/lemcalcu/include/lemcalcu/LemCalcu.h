// CLemCalcu: evaluates an arithmetic expression text to a double with an error flag.
//
// Grammar: decimal numbers, the infix operators + - * / and ^, parentheses. "^" binds tighter
// than "*" and "/", which bind tighter than "+" and "-"; every operator is left-associative
// (2^3^2 is 64). A "+" or "-" where an operand is expected (at the start, after an operator,
// after "(") is the sign of the number that follows (-2^2 is 4). Every character that is not one
// of "+-*/()#^" belongs to a number run, read as the C library's atof reads a decimal number in
// the "C" locale: leading blanks skipped, digits with an optional point and exponent, 0 when the
// run does not start with a number ("2a" is 2, "a2" is 0). "#" ends the expression.
//
// The error flag is 1 for a division by zero (the result is then the infinite or not-a-number
// quotient), an operator without its operands (result 0), an unbalanced parenthesis (result the
// last value read), a number run longer than 19 characters or an expression longer than 8190
// characters (result 0); otherwise 0. Nothing is thrown or shown.
//
// The object holds no state: make one on the stack per evaluation; any number may run at once.
#pragma once

#include <base/CString.h>

class CLemCalcu {
 public:
  // Operator stack node.
  struct StackChar {
    char c;
    StackChar* next;
  };
  // Number stack node.
  struct StackFloat {
    double f;
    StackFloat* next;
  };

  // The operator characters; a character's position is its index into Prior.
  static const char OPSET[9];
  // Precedence of the operator on top of the stack (row) against the one just read (column):
  // '<' push the new one, '>' apply the stacked one first, '=' a matching pair, ' ' never valid.
  static const char Prior[8][8];

  CLemCalcu() {}
  CLemCalcu(const CLemCalcu&) {}
  CLemCalcu& operator=(const CLemCalcu&) { return *this; }
  virtual ~CLemCalcu() {}

  // Evaluates `expression` (up to its first NUL byte) in a buffer of 8192 bytes. *error (when
  // not null) receives 0 or 1. Returns 0 and leaves *error untouched when the buffer cannot be
  // allocated.
  double CalcuExpression(CString expression, int* error);
  // Evaluates `expression` in place: appends the end mark "#", so the caller's buffer needs room
  // for one more character. *error (when not null) receives 0 or 1.
  double EvaluateExpression(char* expression, int* error);
  // a theta b for theta one of "+-*/^" ("^" is pow), 0 for any other character. A division by
  // zero or by not-a-number sets *error (when not null) to 1 and still returns the quotient.
  double Operate(double a, unsigned char theta, double b, int* error);
  // Prior's entry for the stacked operator `top` against the operator just read `read`.
  char precede(char top, char read);
  // 1 when c is one of the first eight characters of opSet (its position goes to *index when
  // not null), else 0.
  int In(char c, const char* opSet, int* index);
  // Position of c among the first eight characters of opSet, 0 when absent.
  int ReturnOpOrd(char c, const char* opSet);

  // Push returns the new top, or the unchanged stack when no node can be allocated. Pop frees the
  // top node and returns the one below (null stays null). ClearS frees a whole stack.
  StackChar* Push(StackChar* s, char c);
  StackFloat* Push(StackFloat* s, double f);
  StackChar* Pop(StackChar* s);
  StackFloat* Pop(StackFloat* s);
  void ClearS(StackChar* s);
  void ClearS(StackFloat* s);
};
