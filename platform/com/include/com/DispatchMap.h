// Automation for our own classes: CDispatchTarget implements IUnknown and IDispatch from a
// dispatch map that a class declares the MFC way:
//
//   class CProbe : public CDispatchTarget {
//     DECLARE_DISPATCH_MAP()
//     long Open(LPCTSTR path);
//     CString GetVersion();  void SetVersion(LPCTSTR v);
//   };
//   BEGIN_DISPATCH_MAP(CProbe, CDispatchTarget)
//     DISP_FUNCTION_ID(CProbe, "Open", 5, Open, VT_I4, VTS_BSTR)
//     DISP_PROPERTY_EX_ID(CProbe, "Version", 1, GetVersion, SetVersion, VT_BSTR)
//   END_DISPATCH_MAP()
//
// The VTS_ list and the result kind say how arguments and the result are converted (as
// VariantChangeType converts); the member's C++ signature says what it receives. Parameter kinds:
// the integers, float, double and DATE, BOOL (TRUE/FALSE from VT_BOOL), LPCTSTR / CString (GBK
// text of a VTS_BSTR), BSTR (the caller's text, not to be freed), CY, const VARIANT& / VARIANT*,
// IDispatch* / IUnknown*, and pointers for [out] arguments passed VT_BYREF: LONG* (VTS_PI4; the
// 32-bit LONG, not C++ long), SHORT* (VTS_PI2, or VTS_PBOOL for a VARIANT_BOOL), DOUBLE* (VTS_PR8),
// BSTR* (VTS_PBSTR; the member frees the old text before storing a new one), VARIANT* (VTS_PVARIANT).
// Integer parameters and results of C++ type long carry VT_I4 values. Results: those values, void, BSTR
// (handed over), CString (GBK), VARIANT / COleVariant. A property's setter takes the property's parameters
// then the new value. A member that throws COleDispatchException (AfxThrowOleDispatchException) fails the
// call with DISP_E_EXCEPTION and the EXCEPINFO; no exception leaves Invoke.
//
// Such members cannot hand an HRESULT back. A dual interface's members do
// (CDualDispatchTarget, DISP_DUAL_FUNCTION_ID): each returns its HRESULT and gives its result
// through a last [out, retval] pointer, and Invoke answers that HRESULT, S_FALSE included.
#pragma once

#include <com/ComError.h>
#include <com/Dispatch.h>
#include <com/OleVariant.h>

#include <atomic>
#include <tuple>
#include <type_traits>
#include <utility>

// VTS_ lists: one byte per parameter, the VARTYPE, with 0x40 for VT_BYREF.
#define VTS_NONE ""
#define VTS_I1 "\x10"
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_INT "\x16"
#define VTS_UI1 "\x11"
#define VTS_UI2 "\x12"
#define VTS_UI4 "\x13"
#define VTS_UINT "\x17"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_CY "\x06"
#define VTS_DATE "\x07"
#define VTS_BSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR8 "\x45"
#define VTS_PBSTR "\x48"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"

class CDispatchTarget;

namespace com {

struct DispatchEntry;
typedef HRESULT (*DispatchInvoker)(CDispatchTarget* self, const DispatchEntry& entry, WORD flags,
                                   DISPPARAMS* params, VARIANT* result, UINT* argErr);
struct DispatchEntry {
  const char* name;
  DISPID dispid;
  VARTYPE vt;              // the result of a method, the type of a property
  const char* paramTypes;  // VTS_ list
  DispatchInvoker method;  // methods
  DispatchInvoker get;     // properties
  DispatchInvoker put;
};
struct DispatchMap {
  const DispatchMap* (*base)();
  const DispatchEntry* entries;  // ends with a null name
};

// The VARTYPE of parameter index of a VTS_ list (VT_BYREF restored); VT_EMPTY past its end.
VARTYPE ParamType(const char* paramTypes, size_t index);

namespace detail {

// Converts one argument for a parameter of C++ type T.
template <class T, class = void>
struct Arg;

template <class T>
struct Arg<T, std::enable_if_t<std::is_arithmetic_v<T>>> {
  T value{};
  HRESULT Set(VARIANT* v, VARTYPE vt) {
    COleVariant c;
    if (vt == VT_EMPTY) vt = std::is_floating_point_v<T> ? VT_R8 : VT_I8;
    HRESULT hr = VariantChangeType(&c, v, 0, vt);
    if (FAILED(hr)) return hr;
    if (vt == VT_BOOL) {
      value = (T)(V_BOOL(&c) ? 1 : 0);
    } else if (vt == VT_R4) {
      value = (T)V_R4(&c);
    } else if (vt == VT_R8 || vt == VT_DATE) {
      value = (T)V_R8(&c);
    } else {
      hr = VariantChangeType(&c, &c, 0, std::is_floating_point_v<T> ? VT_R8 : VT_I8);
      if (FAILED(hr)) return hr;
      value = std::is_floating_point_v<T> ? (T)V_R8(&c) : (T)V_I8(&c);
    }
    return S_OK;
  }
  T Get() { return value; }
};

template <>
struct Arg<const char*> {
  CString text;
  HRESULT Set(VARIANT* v, VARTYPE) {
    COleVariant c;
    HRESULT hr = VariantChangeType(&c, v, 0, VT_BSTR);
    if (SUCCEEDED(hr)) text = BstrToAnsi(V_BSTR(&c));
    return hr;
  }
  const char* Get() { return text; }
};
template <>
struct Arg<CString> : Arg<const char*> {
  CString Get() { return text; }
};
template <>
struct Arg<const CString&> : Arg<const char*> {
  const CString& Get() { return text; }
};

template <>
struct Arg<BSTR> {
  COleVariant held;
  HRESULT Set(VARIANT* v, VARTYPE) { return VariantChangeType(&held, v, 0, VT_BSTR); }
  BSTR Get() { return V_BSTR(&held); }
};

template <>
struct Arg<CY> {
  COleVariant held;
  HRESULT Set(VARIANT* v, VARTYPE) { return VariantChangeType(&held, v, 0, VT_CY); }
  CY Get() { return V_CY(&held); }
};

template <>
struct Arg<const VARIANT&> {
  COleVariant held;
  HRESULT Set(VARIANT* v, VARTYPE) { return VariantCopyInd(&held, v); }
  const VARIANT& Get() { return held; }
};
template <>
struct Arg<VARIANT> : Arg<const VARIANT&> {
  VARIANT Get() { return held.Detach(); }
};
template <>
struct Arg<const VARIANT*> : Arg<const VARIANT&> {
  const VARIANT* Get() { return &held; }
};

template <>
struct Arg<IDispatch*> {
  COleVariant held;
  HRESULT Set(VARIANT* v, VARTYPE) { return VariantChangeType(&held, v, 0, VT_DISPATCH); }
  IDispatch* Get() { return V_DISPATCH(&held); }
};
template <>
struct Arg<IUnknown*> {
  COleVariant held;
  HRESULT Set(VARIANT* v, VARTYPE) { return VariantChangeType(&held, v, 0, VT_UNKNOWN); }
  IUnknown* Get() { return V_UNKNOWN(&held); }
};

// [out] arguments: the caller's VT_BYREF pointer, also when it sits in a VT_BYREF VT_VARIANT.
// The VTS_P* kind decides what the pointer must point at (VTS_PBOOL and VTS_PI2 share SHORT*).
template <class P, VARTYPE Kind>
struct OutArg {
  P* ptr = nullptr;
  HRESULT Set(VARIANT* v, VARTYPE vt) {
    if (V_VT(v) == (VT_BYREF | VT_VARIANT) && v->pvarVal) v = v->pvarVal;
    if (Kind == VT_VARIANT) {
      ptr = (P*)v;
      return S_OK;
    }
    const VARTYPE expected = (vt & VT_BYREF) ? vt : (VARTYPE)(VT_BYREF | Kind);
    if (V_VT(v) != expected || !V_BYREF(v)) return DISP_E_TYPEMISMATCH;
    ptr = (P*)V_BYREF(v);
    return S_OK;
  }
  P* Get() { return ptr; }
};
template <>
struct Arg<LONG*> : OutArg<LONG, VT_I4> {};
template <>
struct Arg<SHORT*> : OutArg<SHORT, VT_I2> {};
template <>
struct Arg<DOUBLE*> : OutArg<DOUBLE, VT_R8> {};
template <>
struct Arg<BSTR*> : OutArg<BSTR, VT_BSTR> {};
template <>
struct Arg<VARIANT*> : OutArg<VARIANT, VT_VARIANT> {};

// Stores a member's result of C++ type R as kind vt (VT_EMPTY: R's natural kind).
template <class R>
HRESULT StoreResult(R&& value, VARTYPE vt, VARIANT* out) {
  using T = std::decay_t<R>;
  COleVariant v;
  if constexpr (std::is_same_v<T, bool>) {
    v = COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL);
  } else if constexpr (std::is_floating_point_v<T>) {
    v = COleVariant((double)value);
    if (vt == VT_DATE) V_VT(&v) = VT_DATE;
  } else if constexpr (std::is_arithmetic_v<T>) {
    if (vt == VT_BOOL) {
      v = COleVariant((short)(value ? VARIANT_TRUE : VARIANT_FALSE), VT_BOOL);
    } else {
      V_VT(&v) = VT_I8;
      V_I8(&v) = (LONGLONG)value;
    }
  } else if constexpr (std::is_same_v<T, BSTR>) {
    V_VT(&v) = VT_BSTR;
    V_BSTR(&v) = value;  // handed over by the member
  } else if constexpr (std::is_same_v<T, CString>) {
    v = COleVariant((LPCTSTR)value);
  } else if constexpr (std::is_same_v<T, CY>) {
    V_VT(&v) = VT_CY;
    V_CY(&v) = value;
  } else if constexpr (std::is_same_v<T, IDispatch*>) {
    V_VT(&v) = VT_DISPATCH;
    V_DISPATCH(&v) = value;  // AddRef'd by the member
  } else if constexpr (std::is_same_v<T, COleVariant> || std::is_same_v<T, _variant_t>) {
    VARIANT raw = value.Detach();
    v.Attach(raw);
  } else {
    static_assert(std::is_same_v<T, VARIANT>, "unsupported dispatch result type");
    VARIANT raw = value;  // the member's VARIANT is handed over
    v.Attach(raw);
  }
  if (vt != VT_EMPTY && vt != VT_VARIANT && V_VT(&v) != vt) {
    HRESULT hr = VariantChangeType(&v, &v, 0, vt);
    if (FAILED(hr)) return hr;
  }
  if (out) *out = v.Detach();  // Invoke's result is the caller's empty variant
  return S_OK;
}

template <class F>
struct MemberTraits;
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  using Args = std::tuple<A...>;
};
template <class C, class R, class... A>
struct MemberTraits<R (C::*)(A...) const> : MemberTraits<R (C::*)(A...)> {};

// Arguments in C++ order from DISPPARAMS (last first), with a property put's value last.
// DISP_E_BADPARAMCOUNT / DISP_E_NONAMEDARGS when they do not fit `count` parameters.
HRESULT OrderArguments(WORD flags, DISPPARAMS* params, size_t count, VARIANT** ordered, UINT* rgIndex);
// Runs call, turning a thrown COleDispatchException into DISP_E_EXCEPTION with the texts kept
// for the caller's EXCEPINFO (CDispatchTarget::Invoke fills it).
HRESULT Guarded(CDispatchTarget* self, void (*call)(void*), void* context);

// Converts the caller's arguments into `args` (one Arg per parameter, in C++ order), a property
// put's new value taking the property's type vt.
template <class ArgTuple, size_t... I>
HRESULT ConvertArguments(ArgTuple& args, VARTYPE vt, const char* paramTypes, WORD flags, DISPPARAMS* params,
                         UINT* argErr, std::index_sequence<I...>) {
  constexpr size_t N = sizeof...(I);
  VARIANT* ordered[N + 1] = {};
  UINT rgIndex[N + 1] = {};
  HRESULT hr = OrderArguments(flags, params, N, ordered, rgIndex);
  if (FAILED(hr)) return hr;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  auto convert = [&](auto& arg, size_t i) {
    if (FAILED(hr)) return;
    const HRESULT r = arg.Set(ordered[i], put && i + 1 == N ? vt : ParamType(paramTypes, i));
    if (FAILED(r)) {
      hr = r == DISP_E_OVERFLOW ? r : DISP_E_TYPEMISMATCH;
      if (argErr) *argErr = rgIndex[i];
    }
  };
  (convert(std::get<I>(args), I), ...);
  (void)convert;
  return hr;
}

template <auto Fn>
struct Method {
  using Traits = MemberTraits<decltype(Fn)>;
  using C = typename Traits::Class;
  using R = typename Traits::Result;
  static constexpr size_t N = std::tuple_size_v<typename Traits::Args>;

  template <size_t... I>
  static HRESULT Run(C* object, CDispatchTarget* guard, VARTYPE vt, const char* paramTypes, WORD flags,
                     DISPPARAMS* params, VARIANT* result, UINT* argErr, std::index_sequence<I...>) {
    std::tuple<Arg<std::tuple_element_t<I, typename Traits::Args>>...> args;
    HRESULT hr = ConvertArguments(args, vt, paramTypes, flags, params, argErr, std::index_sequence<I...>());
    if (FAILED(hr)) return hr;
    using ArgTuple = decltype(args);
    struct Context {
      C* object;
      ArgTuple* args;
      VARIANT* result;
      VARTYPE vt;
      HRESULT hr;
    } context{object, &args, result, vt, S_OK};
    HRESULT called = Guarded(
        guard,
        [](void* p) {
          auto* c = static_cast<Context*>(p);
          if constexpr (std::is_void_v<R>) {
            (c->object->*Fn)(std::get<I>(*c->args).Get()...);
            if (c->result) VariantInit(c->result);
          } else {
            c->hr = StoreResult((c->object->*Fn)(std::get<I>(*c->args).Get()...), c->vt, c->result);
          }
        },
        &context);
    return FAILED(called) ? called : context.hr;
  }

  // A member of a dispatch map.
  static HRESULT Invoke(CDispatchTarget* self, const DispatchEntry& e, WORD flags, DISPPARAMS* params,
                        VARIANT* result, UINT* argErr) {
    return Run(static_cast<C*>(self), self, e.vt, e.paramTypes, flags, params, result, argErr,
               std::make_index_sequence<N>());
  }
  // A handler of an event sink map (its result, if any, is dropped).
  template <class Container>
  static HRESULT Event(Container* container, const char* paramTypes, DISPPARAMS* params) {
    return Run(static_cast<C*>(container), nullptr, VT_EMPTY, paramTypes, DISPATCH_METHOD, params, nullptr,
               nullptr, std::make_index_sequence<N>());
  }
};

// Records a failure a dual member returned, for Invoke's EXCEPINFO; DISP_E_EXCEPTION.
HRESULT RecordFailure(CDispatchTarget* self, HRESULT hr);

// The value type of a dual member's [out, retval], the pointer its last parameter takes.
template <class Args, bool HasResult>
struct RetvalOf {
  using type = int;  // none
};
template <class Args>
struct RetvalOf<Args, true> {
  using type = std::remove_pointer_t<std::tuple_element_t<std::tuple_size_v<Args> - 1, Args>>;
};

// A member of a dual interface: HRESULT (C::*)(params..., T* retval), or HRESULT (C::*)(params...)
// without a result. Its HRESULT becomes Invoke's: a success code (S_FALSE too) as it is, with the
// result; a failure DISP_E_EXCEPTION, with the code in the EXCEPINFO's scode.
template <auto Fn, bool HasResult>
struct DualMethod {
  using Traits = MemberTraits<decltype(Fn)>;
  using C = typename Traits::Class;
  using Args = typename Traits::Args;
  static_assert(std::is_same_v<typename Traits::Result, HRESULT>, "a dual member returns its HRESULT");
  static constexpr size_t N = std::tuple_size_v<Args> - (HasResult ? 1 : 0);
  using Out = typename RetvalOf<Args, HasResult>::type;

  template <size_t... I>
  static HRESULT Run(C* object, const DispatchEntry& e, WORD flags, DISPPARAMS* params, VARIANT* result,
                     UINT* argErr, std::index_sequence<I...>) {
    using ArgTuple = std::tuple<Arg<std::tuple_element_t<I, Args>>...>;
    ArgTuple args;
    HRESULT hr =
        ConvertArguments(args, e.vt, e.paramTypes, flags, params, argErr, std::index_sequence<I...>());
    if (FAILED(hr)) return hr;
    struct Context {
      C* object;
      ArgTuple* args;
      Out out;
      HRESULT hr;
    } context{object, &args, Out{}, S_OK};
    const HRESULT called = Guarded(
        object,
        [](void* p) {
          auto* c = static_cast<Context*>(p);
          if constexpr (HasResult)
            c->hr = (c->object->*Fn)(std::get<I>(*c->args).Get()..., &c->out);
          else
            c->hr = (c->object->*Fn)(std::get<I>(*c->args).Get()...);
        },
        &context);
    if (FAILED(called)) return called;
    if (FAILED(context.hr)) {
      if constexpr (std::is_same_v<Out, BSTR>) SysFreeString(context.out);
      return RecordFailure(object, context.hr);
    }
    if constexpr (HasResult) {
      const HRESULT stored = StoreResult(std::move(context.out), e.vt, result);
      if (FAILED(stored)) return stored;
    } else if (result) {
      VariantInit(result);
    }
    return context.hr;
  }

  static HRESULT Invoke(CDispatchTarget* self, const DispatchEntry& e, WORD flags, DISPPARAMS* params,
                        VARIANT* result, UINT* argErr) {
    return Run(static_cast<C*>(self), e, flags, params, result, argErr, std::make_index_sequence<N>());
  }
};

}  // namespace detail
}  // namespace com

// The base of every automation object of ours. It starts with one reference, its creator's;
// the last Release calls OnFinalRelease, which deletes the object.
class CDispatchTarget : public IDispatch {
 public:
  CDispatchTarget() = default;
  virtual ~CDispatchTarget() = default;
  CDispatchTarget(const CDispatchTarget&) = delete;
  CDispatchTarget& operator=(const CDispatchTarget&) = delete;

  // Dispatch is always available; kept for the callers' form.
  void EnableAutomation() {}
  // The object's IDispatch, AddRef'd when addRef is TRUE.
  LPDISPATCH GetIDispatch(BOOL addRef);
  ULONG ExternalAddRef() { return AddRef(); }
  ULONG ExternalRelease() { return Release(); }
  LONG RefCount() const { return m_dwRef.load(); }

  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT GetTypeInfoCount(UINT* count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override;

  // The failure a member threw during the current Invoke (detail::Guarded keeps it here).
  struct PendingException {
    bool set = false;
    CString source, description;
    WORD code = 0;
    SCODE scode = 0;
  };
  PendingException m_pendingException;

 protected:
  // Deletes the object; a derived class may first undo what it holds (windows, sinks).
  virtual void OnFinalRelease() { delete this; }
  // An interface beyond IUnknown and IDispatch (not AddRef'd), or NULL.
  virtual void* GetInterface(REFIID iid);
  // The source named in EXCEPINFO when a member throws (a ProgID).
  virtual CString GetDispatchSource() const { return CString(); }
  static const com::DispatchMap* GetThisDispatchMap();
  virtual const com::DispatchMap* GetDispatchMap() const { return GetThisDispatchMap(); }

 private:
  const com::DispatchEntry* FindEntry(DISPID id) const;
  std::atomic<LONG> m_dwRef{1};
};

// The base of an object with a dual interface I (derived from IDispatch, its members virtual
// functions that return an HRESULT): I's IUnknown and IDispatch members are the object's own, so
// a caller may use either the IDispatch pointer or I's. The class answers QueryInterface for I's
// id in GetInterface, and lists I's members in its dispatch map with DISP_DUAL_FUNCTION_ID.
template <class I>
class CDualDispatchTarget : public CDispatchTarget, public I {
 public:
  HRESULT QueryInterface(REFIID iid, void** out) override {
    return CDispatchTarget::QueryInterface(iid, out);
  }
  ULONG AddRef() override { return CDispatchTarget::AddRef(); }
  ULONG Release() override { return CDispatchTarget::Release(); }
  HRESULT GetTypeInfoCount(UINT* count) override { return CDispatchTarget::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override {
    return CDispatchTarget::GetTypeInfo(index, lcid, info);
  }
  HRESULT GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override {
    return CDispatchTarget::GetIDsOfNames(iid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                 EXCEPINFO* excepInfo, UINT* argErr) override {
    return CDispatchTarget::Invoke(id, iid, lcid, flags, params, result, excepInfo, argErr);
  }
};

#define DECLARE_DISPATCH_MAP()                             \
 protected:                                                \
  static const com::DispatchMap* GetThisDispatchMap();     \
  const com::DispatchMap* GetDispatchMap() const override; \
                                                           \
 public:

#define BEGIN_DISPATCH_MAP(theClass, baseClass)                                             \
  const com::DispatchMap* theClass::GetDispatchMap() const { return GetThisDispatchMap(); } \
  const com::DispatchMap* theClass::GetThisDispatchMap() {                                  \
    typedef baseClass TheDispatchBase;                                                      \
    static const com::DispatchEntry entries[] = {
#define DISP_FUNCTION_ID(theClass, name, dispid, pfn, vtRet, vtsParams) \
  {name, dispid, (VARTYPE)(vtRet), vtsParams, &com::detail::Method<&theClass::pfn>::Invoke, nullptr, nullptr},
#define DISP_PROPERTY_EX_ID(theClass, name, dispid, getFn, setFn, vtProp) \
  {name,                                                                  \
   dispid,                                                                \
   (VARTYPE)(vtProp),                                                     \
   VTS_NONE,                                                              \
   nullptr,                                                               \
   &com::detail::Method<&theClass::getFn>::Invoke,                        \
   &com::detail::Method<&theClass::setFn>::Invoke},
// A property with parameters: getFn(params...), setFn(params..., value).
#define DISP_PROPERTY_PARAM_ID(theClass, name, dispid, getFn, setFn, vtProp, vtsParams) \
  {name,                                                                                \
   dispid,                                                                              \
   (VARTYPE)(vtProp),                                                                   \
   vtsParams,                                                                           \
   nullptr,                                                                             \
   &com::detail::Method<&theClass::getFn>::Invoke,                                      \
   &com::detail::Method<&theClass::setFn>::Invoke},
// A member of a dual interface (com::detail::DualMethod); vtRet is the kind of its [out, retval]
// parameter, VT_EMPTY when it has none. Called as a method or as a property read.
#define DISP_DUAL_FUNCTION_ID(theClass, name, dispid, pfn, vtRet, vtsParams) \
  {name,                                                                     \
   dispid,                                                                   \
   (VARTYPE)(vtRet),                                                         \
   vtsParams,                                                                \
   &com::detail::DualMethod<&theClass::pfn, (vtRet) != VT_EMPTY>::Invoke,    \
   nullptr,                                                                  \
   nullptr},
#define END_DISPATCH_MAP()                                                             \
  { nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr }                                \
  }                                                                                    \
  ;                                                                                    \
  static const com::DispatchMap map = {&TheDispatchBase::GetThisDispatchMap, entries}; \
  return &map;                                                                         \
  }
