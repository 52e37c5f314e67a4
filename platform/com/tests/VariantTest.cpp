/*
 * Checks the layer's BSTR, VARIANT, GUID and error text helpers by running fixed inputs through
 * them and comparing results and HRESULTs exactly. Make builds raw VARIANT inputs and Text turns
 * results into strings, so the conversion table can hold plain text. Each test builds its own
 * values, so their order does not matter. Raw BSTRs are freed by hand, while the COleVariant,
 * _variant_t and _bstr_t objects free what they hold when they go out of scope.
 */
#include <com/OleVariant.h>
#include <com/Unknown.h>

#include <gtest/gtest.h>

#include <string>

namespace {

// The value is written through the 64-bit llVal, and narrower members read its low bytes: -7 ends
// in FFF9, which iVal reads as -7 again. It suits plain values only, since the result has no owner
// to free a pointer.
VARIANT Make(VARTYPE vt, LONGLONG bits) {
  VARIANT v;
  VariantInit(&v);
  v.vt = vt;
  v.llVal = bits;
  return v;
}

// The text is copied into the std::string before the temporary from VariantText ends with the full
// expression.
std::string Text(const VARIANT& v) { return std::string((LPCTSTR)com::VariantText(v)); }

TEST(Bstr, LengthPrefixedUtf16WithGbkAtTheEdges) {
  // The explicit length keeps the null in the middle: 3 units, 6 bytes. A terminator still follows
  // at index 3, outside the counted length.
  BSTR b = SysAllocStringLen(u"a\0b", 3);
  EXPECT_EQ(SysStringLen(b), 3u);
  EXPECT_EQ(SysStringByteLen(b), 6u);
  EXPECT_EQ(b[3], 0);
  SysFreeString(b);
  // A null BSTR counts as an empty string, so measuring or freeing it is allowed.
  EXPECT_EQ(SysStringLen(nullptr), 0u);
  SysFreeString(nullptr);
  BSTR gbk = com::AnsiToBstr("影像科");
  ASSERT_EQ(SysStringLen(gbk), 3u);
  EXPECT_EQ(gbk[0], u'影');
  EXPECT_EQ(std::string((LPCTSTR)com::BstrToAnsi(gbk)), "影像科");
  EXPECT_EQ(com::BstrToUtf8(gbk), u8"影像科");
  SysFreeString(gbk);
  _bstr_t t("报告");
  // Appending to the copy must leave t unchanged, which the last comparison of this test confirms.
  _bstr_t copy = t;
  copy += _bstr_t("单");
  EXPECT_EQ(copy.length(), 3u);
  EXPECT_STREQ((const char*)copy, "报告单");
  EXPECT_TRUE(t == _bstr_t(u"报告"));
}

// One row of the table; text is compared only when hr is S_OK, so failing rows leave it empty.
struct Conversion {
  VARIANT from;
  VARTYPE to;
  HRESULT hr;
  std::string text;  // of the result
};

TEST(Variant, ChangeTypeTable) {
  // Values out of range fail instead of being cut: 70000 is over 32767, 300 over 255 and 200 over
  // 127, and -1 has no unsigned form. VARIANT_TRUE is -1, so a BOOL reads as -1 and a nonzero 5
  // becomes -1. VT_EMPTY converts as zero, but VT_NULL is a type mismatch.
  const Conversion cases[] = {
      {Make(VT_I4, 42), VT_BSTR, S_OK, "42"},
      {Make(VT_I2, -7), VT_I4, S_OK, "-7"},
      {Make(VT_I4, 70000), VT_I2, DISP_E_OVERFLOW, ""},
      {Make(VT_I4, -1), VT_UI4, DISP_E_OVERFLOW, ""},
      {Make(VT_I4, 300), VT_UI1, DISP_E_OVERFLOW, ""},
      {Make(VT_BOOL, VARIANT_TRUE), VT_I4, S_OK, "-1"},
      {Make(VT_I4, 5), VT_BOOL, S_OK, "-1"},
      {Make(VT_EMPTY, 0), VT_I4, S_OK, "0"},
      {Make(VT_NULL, 0), VT_I4, DISP_E_TYPEMISMATCH, ""},
      {Make(VT_UI1, 200), VT_I1, DISP_E_OVERFLOW, ""},
      {Make(VT_UI2, 65535), VT_INT, S_OK, "65535"},
      {Make(VT_UINT, 9), VT_UI2, S_OK, "9"},
  };
  for (const Conversion& c : cases) {
    COleVariant out;
    VARIANT in = c.from;
    EXPECT_EQ(VariantChangeType(&out, &in, 0, c.to), c.hr)
        << com::VarTypeName(in.vt) << " to " << com::VarTypeName(c.to);
    if (c.hr == S_OK) {
      // The type is checked apart from the text, because 42 reads the same from several integer
      // types.
      EXPECT_EQ(out.vt, c.to);
      EXPECT_EQ(Text(out), c.text) << com::VarTypeName(in.vt);
    }
  }
}

TEST(Variant, RealsRoundHalfToEvenAndTextReadsBack) {
  // Both ties are needed to pin the rule: rounding half up would give 3 and 4, and truncation 2
  // and 3; only half to even gives 2 and 4.
  COleVariant r(2.5), out;
  ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 2);
  r = COleVariant(3.5);
  ASSERT_EQ(VariantChangeType(&out, &r, 0, VT_I4), S_OK);
  EXPECT_EQ(out.lVal, 4);
  COleVariant text(" 1.25 ");
  ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_R8), S_OK);
  EXPECT_DOUBLE_EQ(out.dblVal, 1.25);
  ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_CY), S_OK);
  // VT_CY is a 64-bit integer in units of 1/10000, so 1.25 is stored as 12500.
  EXPECT_EQ(out.cyVal.int64, 12500);
  EXPECT_EQ(Text(out), "1.25");
  ASSERT_EQ(VariantChangeType(&out, &text, 0, VT_DECIMAL), S_OK);
  // A DECIMAL overlays the whole VARIANT, including vt, so the type has to survive the writing of
  // the value. The value itself is 125 with scale 2, that is 125/100.
  EXPECT_EQ(out.vt, VT_DECIMAL);
  EXPECT_EQ(out.decVal.scale, 2);
  EXPECT_EQ(out.decVal.Lo64, 125u);
  EXPECT_EQ(Text(out), "1.25");
  // Trailing letters fail the whole conversion; the leading 12 is not taken.
  COleVariant bad("12abc");
  EXPECT_EQ(VariantChangeType(&out, &bad, 0, VT_I4), DISP_E_TYPEMISMATCH);
  COleVariant yes("True");
  ASSERT_EQ(VariantChangeType(&out, &yes, 0, VT_BOOL), S_OK);
  EXPECT_EQ(out.boolVal, VARIANT_TRUE);
  COleVariant b((short)1, VT_BOOL);
  // VARIANT_ALPHABOOL asks for the word; without it a true BOOL becomes "-1".
  ASSERT_EQ(VariantChangeType(&out, &b, VARIANT_ALPHABOOL, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out), "True");
  // 0.1f widened to double is about 0.10000000149, so the text has to be made at float precision
  // to read 0.1.
  COleVariant f(0.1f);
  ASSERT_EQ(VariantChangeType(&out, &f, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out), "0.1");
}

TEST(Variant, DatesAsTextBothWays) {
  COleVariant d(COleDateTime(2024, 3, 5, 14, 30, 0)), out;
  ASSERT_EQ(VariantChangeType(&out, &d, 0, VT_BSTR), S_OK);
  const std::string text = Text(out);
  // Comparing with Format() instead of a literal leaves the date layout to one place.
  EXPECT_EQ(text, std::string((LPCTSTR)COleDateTime(2024, 3, 5, 14, 30, 0).Format()));
  COleVariant back;
  ASSERT_EQ(VariantChangeType(&back, &out, 0, VT_DATE), S_OK);
  EXPECT_DOUBLE_EQ(back.date, d.date);
}

TEST(Variant, ByRefIsReadThroughAndCopyOwnsItsText) {
  LONG n = 17;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &n;
  COleVariant out;
  ASSERT_EQ(VariantChangeType(&out, &ref, 0, VT_BSTR), S_OK);
  EXPECT_EQ(Text(out), "17");
  COleVariant copy;
  ASSERT_EQ(VariantCopy(&copy, &out), S_OK);
  // Each variant frees its own string, so a shared pointer would be freed twice.
  EXPECT_NE(copy.bstrVal, out.bstrVal);
  EXPECT_EQ(VariantClear(&ref), S_OK);  // nothing behind a reference is freed
  VARIANT bad = Make((VARTYPE)0x7F, 0);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantCopy(&copy, &bad), DISP_E_BADVARTYPE);
}

// Counts its references, to see that variants AddRef and Release them.
struct Counted : IUnknown {
  // Starts at 1 for the local variable itself. Release never deletes, so the object can live on
  // the stack and its count can be read after the variants are gone.
  LONG refs = 1;
  HRESULT QueryInterface(REFIID iid, void** out) override {
    // IDispatch is refused here, which is why the conversion to VT_DISPATCH below is a type
    // mismatch.
    if (iid != IID_IUnknown) return *out = nullptr, E_NOINTERFACE;
    *out = this;
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

TEST(Variant, InterfacesAreCountedByCopiesAndClears) {
  Counted object;
  {
    _variant_t v(static_cast<IUnknown*>(&object));
    EXPECT_EQ(object.refs, 2);
    _variant_t copy(v);
    EXPECT_EQ(object.refs, 3);
    COleVariant text;
    EXPECT_EQ(VariantChangeType(&text, &v, 0, VT_BSTR), DISP_E_TYPEMISMATCH);
    EXPECT_EQ(VariantChangeType(&text, &v, 0, VT_DISPATCH), DISP_E_TYPEMISMATCH);  // no IDispatch
  }
  // Both variants have left the inner scope, taking the count from 3 back to 1.
  EXPECT_EQ(object.refs, 1);
}

TEST(Variant, ClassesConvertAndThrow) {
  _variant_t v("12");
  EXPECT_EQ((long)v, 12);
  EXPECT_DOUBLE_EQ((double)v, 12.0);
  EXPECT_TRUE((bool)v);
  _variant_t word("word");
  EXPECT_THROW((void)(long)word, _com_error);
  try {
    (void)(long)word;
  } catch (const _com_error& e) {
    EXPECT_EQ(e.Error(), DISP_E_TYPEMISMATCH);
    EXPECT_STREQ(e.ErrorMessage(), "Type mismatch.");
  }
  COleVariant c("x");
  // The two wrappers report the same failure through different exception types: _variant_t throws
  // _com_error, COleVariant throws COleException.
  EXPECT_THROW(c.ChangeType(VT_I4), COleException);
  // From 0x80040200 to 0x8004FFFF the number shown is the low word less 0x200: 0x0205 gives 5 and
  // 0xFFFF gives 65535 - 512 = 65023.
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText((HRESULT)0x80040205u)), "IDispatch error #5");
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText((HRESULT)0x80040200u)), "IDispatch error #0");
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText((HRESULT)0x8004FFFFu)), "IDispatch error #65023");
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText((HRESULT)0x8123ABCDu)), "Unknown error 0x8123ABCD");
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText(DISP_E_UNKNOWNNAME)), "Unknown name.");
  EXPECT_EQ(std::string((LPCTSTR)com::HResultText(E_INVALIDARG)), "The parameter is incorrect.");
}

TEST(Guid, TextFormsBothWays) {
  const GUID g = com::MakeGuid("{9df90d3c-5D0E-41DA-8B3A-3A1E82C82776}");
  EXPECT_EQ(std::string((LPCTSTR)com::GuidToString(g)), "{9DF90D3C-5D0E-41DA-8B3A-3A1E82C82776}");
  // The text form has 38 characters, braces included, plus the terminator; StringFromGUID2 counts
  // the terminator in its return value.
  OLECHAR buf[39];
  ASSERT_EQ(StringFromGUID2(g, buf, 39), 39);
  CLSID back;
  ASSERT_EQ(CLSIDFromString(buf, &back), S_OK);
  EXPECT_TRUE(back == g);
  // One digit too few here, and a character that is no hex digit in the next case.
  EXPECT_EQ(CLSIDFromString(u"{9DF90D3C-5D0E-41DA-8B3A-3A1E82C8277}", &back), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"{9DF90D3C-5D0E-41DA-8B3A-3A1E82C8277X}", &back), CO_E_CLASSSTRING);
  EXPECT_EQ(CLSIDFromString(u"", &back), CO_E_CLASSSTRING);
}

}  // namespace
