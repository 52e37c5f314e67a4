#include <lemcalcu/LemCalcu.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

struct Case {
  std::string expression;
  double value;
  int flag;
};

std::string Repeat(const std::string& part, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += part;
  return out;
}

// The flag starts at a value the calculator never writes, so a flag left unwritten shows.
void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("expression \"") + c.expression + "\"");
    CLemCalcu calc;
    int flag = 7;
    const double value = calc.CalcuExpression(c.expression.c_str(), &flag);
    EXPECT_EQ(flag, c.flag);
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << value;
    } else if (std::isinf(c.value)) {
      EXPECT_EQ(value, c.value);
    } else {
      EXPECT_DOUBLE_EQ(value, c.value);
    }
  }
}

TEST(LemCalcu, PrecedenceAndLeftAssociativity) {
  ExpectCases({
      {"1+2*3", 7, 0},
      {"(1+2)*3", 9, 0},
      {"8/2/2", 2, 0},
      {"10-2-3", 5, 0},
      {"2^3^2", 64, 0},
      {"2*3^2", 18, 0},
      {"2^3*2", 16, 0},
      {"1+2^2*3-4/2", 11, 0},
      {"(1+2)*(3+4)", 21, 0},
      {"2*(3+(4-1)*2)", 18, 0},
      {"(((7)))", 7, 0},
      {"100/(2*5)^2", 1, 0},
  });
}

TEST(LemCalcu, SignWhereAnOperandIsExpected) {
  ExpectCases({
      {"-5", -5, 0},
      {"+5", 5, 0},
      {"2*-3", -6, 0},
      {"2--3", 5, 0},
      {"2+-3", -1, 0},
      {"(-3)*2", -6, 0},
      {"2^-1", 0.5, 0},
      // The sign belongs to the number, so the power sees -2.
      {"-2^2", 4, 0},
      // A run that is only a sign is worth 0.
      {"--3", -3, 0},
      {"-(2)", 2, 0},
      {"- 3", 0, 0},
      {"-", 0, 0},
  });
}

TEST(LemCalcu, NumberRunsReadAsDecimalNumbers) {
  ExpectCases({
      {"1.5*2", 3, 0},
      {".5+.5", 1, 0},
      {"5.", 5, 0},
      {"0.125", 0.125, 0},
      {"2 + 3", 5, 0},
      {" \t4 * 2 ", 8, 0},
      {"1e3", 1000, 0},
      {"1E2+1", 101, 0},
      {"1.5e1", 15, 0},
      // The exponent sign is an operator: 1e, minus, 3.
      {"1e-3", -2, 0},
      {"1e+2", 3, 0},
      {"1e999", kInf, 0},
      {"2a", 2, 0},
      {"a2", 0, 0},
      {"3 4", 3, 0},
      {"   ", 0, 0},
      // Only decimal numbers: hexadecimal and the special words are not read.
      {"0x10", 0, 0},
      {"inf", 0, 0},
      {"nan+1", 1, 0},
      // Double-byte text is part of a run, worth 0.
      {"１２+1", 1, 0},
  });
}

TEST(LemCalcu, EndMarkAndSideBySideOperands) {
  ExpectCases({
      {"", 0, 0},
      {"#", 0, 0},
      {"2#5", 2, 0},
      {"2+3#4", 5, 0},
      {"2+3#)", 5, 0},
      {"(2)(3)", 3, 0},
      {"2(3)", 3, 0},
      {"(2)3", 3, 0},
  });
}

TEST(LemCalcu, ArithmeticFaultsSetTheFlag) {
  ExpectCases({
      {"1/0", kInf, 1},
      {"-1/0", -kInf, 1},
      {"0/0", kNaN, 1},
      {"1/(2-2)", kInf, 1},
      // The evaluation stops at the division: going on would give inf*0, not a number.
      {"1/0*0", kInf, 1},
      {"5+1/0", kInf, 1},
      // A negative number to a fractional power is not a number, but no fault.
      {"(-1)^0.5", kNaN, 0},
      {"((-1)^0.5)/2", kNaN, 0},
      {"2/((-1)^0.5)", kNaN, 1},
  });
}

TEST(LemCalcu, MalformedExpressionsSetTheFlag) {
  ExpectCases({
      // Operators without their operands give 0.
      {"3+", 0, 1},
      {"*3", 0, 1},
      {"*", 0, 1},
      {"(/)", 0, 1},
      {"2*(3+)", 0, 1},
      // Unbalanced parentheses give the last value read.
      {"(2", 2, 1},
      {"2)", 2, 1},
      {"((2)", 2, 1},
      {"(2))", 2, 1},
      {"2+(3", 3, 1},
      {"(", 0, 1},
      {")", 0, 1},
      {")(", 0, 1},
  });
}

TEST(LemCalcu, NumberRunsUpToNineteenCharacters) {
  ExpectCases({
      {"1234567890123456789", 1234567890123456789.0, 0},
      {"-123456789012345678", -123456789012345678.0, 0},
      {"1+" + Repeat(" ", 11) + "12345678", 12345679, 0},
      {"0.00000000000000001*1e17", 1, 0},
      // One character more is refused whatever the run holds.
      {"12345678901234567890", 0, 1},
      {"-1234567890123456789", 0, 1},
      {"1+2*12345678901234567890", 0, 1},
      {"abcdefghijklmnopqrst", 0, 1},
      {"3+" + Repeat(" ", 20), 0, 1},
      {"3+" + Repeat(" ", 19), 3, 0},
      {"3*(" + Repeat(" ", 18) + "2)", 6, 0},
  });
}

TEST(LemCalcu, ExpressionsUpToTheBufferLimit) {
  CLemCalcu calc;
  int flag = 7;
  // "1" and 4094 times "+1" is 8189 characters; a blank makes 8190, the most the buffer holds.
  const std::string longest = "1" + Repeat("+1", 4094) + " ";
  ASSERT_EQ(longest.size(), 8190u);
  EXPECT_DOUBLE_EQ(calc.CalcuExpression(longest.c_str(), &flag), 4095);
  EXPECT_EQ(flag, 0);

  flag = 7;
  EXPECT_DOUBLE_EQ(calc.CalcuExpression((longest + " ").c_str(), &flag), 0);
  EXPECT_EQ(flag, 1);

  flag = 7;
  EXPECT_DOUBLE_EQ(calc.CalcuExpression(Repeat("1+", 20000).c_str(), &flag), 0);
  EXPECT_EQ(flag, 1);

  // Nesting costs no recursion: 4000 levels fit.
  flag = 7;
  const std::string nested = Repeat("(", 4000) + "-2.5" + Repeat(")", 4000);
  EXPECT_DOUBLE_EQ(calc.CalcuExpression(nested.c_str(), &flag), -2.5);
  EXPECT_EQ(flag, 0);
}

TEST(LemCalcu, TextEndsAtTheFirstZeroByte) {
  CLemCalcu calc;
  int flag = 7;
  const char bytes[] = "2+3\0*100";
  EXPECT_DOUBLE_EQ(calc.CalcuExpression(CString(bytes, (int)sizeof(bytes) - 1), &flag), 5);
  EXPECT_EQ(flag, 0);
}

TEST(LemCalcu, NullFlagPointerIsAccepted) {
  CLemCalcu calc;
  EXPECT_DOUBLE_EQ(calc.CalcuExpression("6/4", nullptr), 1.5);
  EXPECT_EQ(calc.CalcuExpression("1/0", nullptr), kInf);
  EXPECT_DOUBLE_EQ(calc.CalcuExpression("3+", nullptr), 0);
  EXPECT_DOUBLE_EQ(calc.CalcuExpression(std::string(9000, '1').c_str(), nullptr), 0);
}

TEST(LemCalcu, EvaluateExpressionAppendsTheEndMarkInPlace) {
  CLemCalcu calc;
  char text[16] = "4*(1+1)";
  int flag = 7;
  EXPECT_DOUBLE_EQ(calc.EvaluateExpression(text, &flag), 8);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(text, "4*(1+1)#");

  // A copied calculator works as well.
  CLemCalcu copy(calc);
  char faulty[16] = "4/(1-1)";
  EXPECT_EQ(copy.EvaluateExpression(faulty, &flag), kInf);
  EXPECT_EQ(flag, 1);
}

TEST(LemCalcu, OperateAppliesOneOperator) {
  CLemCalcu calc;
  int flag = 0;
  EXPECT_DOUBLE_EQ(calc.Operate(7, '+', 2, &flag), 9);
  EXPECT_DOUBLE_EQ(calc.Operate(7, '-', 2, &flag), 5);
  EXPECT_DOUBLE_EQ(calc.Operate(7, '*', 2, &flag), 14);
  EXPECT_DOUBLE_EQ(calc.Operate(7, '/', 2, &flag), 3.5);
  EXPECT_DOUBLE_EQ(calc.Operate(9, '^', 0.5, &flag), 3);
  EXPECT_DOUBLE_EQ(calc.Operate(7, '(', 2, &flag), 0);
  EXPECT_DOUBLE_EQ(calc.Operate(7, '%', 2, &flag), 0);
  EXPECT_EQ(flag, 0);

  EXPECT_TRUE(std::isnan(calc.Operate(7, '/', kNaN, &flag)));
  EXPECT_EQ(flag, 1);
  flag = 0;
  EXPECT_EQ(calc.Operate(-7, '/', 0, &flag), -kInf);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(calc.Operate(7, '/', 0, nullptr), kInf);
}

TEST(LemCalcu, OperatorLookupCoversOnlyTheEightOperators) {
  CLemCalcu calc;
  int index = -1;
  EXPECT_EQ(calc.In('^', CLemCalcu::OPSET, &index), 1);
  EXPECT_EQ(index, 7);
  EXPECT_EQ(calc.In('+', CLemCalcu::OPSET, &index), 1);
  EXPECT_EQ(index, 0);
  index = -1;
  EXPECT_EQ(calc.In('%', CLemCalcu::OPSET, &index), 0);
  // The terminating zero of the set is not an operator.
  EXPECT_EQ(calc.In('\0', CLemCalcu::OPSET, &index), 0);
  EXPECT_EQ(index, -1);
  EXPECT_EQ(calc.In('#', CLemCalcu::OPSET, nullptr), 1);

  EXPECT_EQ(calc.ReturnOpOrd('#', CLemCalcu::OPSET), 6);
  EXPECT_EQ(calc.ReturnOpOrd('x', CLemCalcu::OPSET), 0);

  EXPECT_EQ(calc.precede('(', ')'), '=');
  EXPECT_EQ(calc.precede('#', '#'), '=');
  EXPECT_EQ(calc.precede('(', '#'), ' ');
  EXPECT_EQ(calc.precede('#', ')'), ' ');
  EXPECT_EQ(calc.precede('^', '^'), '>');
  EXPECT_EQ(calc.precede('*', '^'), '<');
}

TEST(LemCalcu, StacksPushPopAndClear) {
  CLemCalcu calc;
  CLemCalcu::StackFloat* numbers = nullptr;
  numbers = calc.Push(numbers, 1.0);
  numbers = calc.Push(numbers, 2.0);
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->f, 2.0);
  numbers = calc.Pop(numbers);
  ASSERT_NE(numbers, nullptr);
  EXPECT_EQ(numbers->f, 1.0);
  numbers = calc.Pop(numbers);
  EXPECT_EQ(numbers, nullptr);
  EXPECT_EQ(calc.Pop(numbers), nullptr);

  CLemCalcu::StackChar* operators = calc.Push(static_cast<CLemCalcu::StackChar*>(nullptr), '#');
  operators = calc.Push(operators, '(');
  ASSERT_NE(operators, nullptr);
  EXPECT_EQ(operators->c, '(');
  ASSERT_NE(operators->next, nullptr);
  EXPECT_EQ(operators->next->c, '#');
  // Freed node by node; the leak checker of the sanitised build sees any node left behind.
  calc.ClearS(operators);
  calc.ClearS(calc.Push(calc.Push(static_cast<CLemCalcu::StackFloat*>(nullptr), 3.0), 4.0));
}

}  // namespace
