// Fuzz target: the calculator on an outside expression text (formulas come from report files).
#include <lemcalcu/LemCalcu.h>

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  int error = 0;
  CLemCalcu calc;
  calc.CalcuExpression(CString(text.c_str()), &error);
  return 0;
}
