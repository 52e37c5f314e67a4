// The bridge inside the engine's web process: it gives frames of the allowed origins a
// window.external (and body.external) whose members ask the program and wait for its answer,
// so page script can use the answer in the same statement; and it runs the program's script
// calls and document questions in the page, also while the page itself waits inside a bridge
// call (the host cannot evaluate script in a page that is blocked in native code).
//
// Each page connects to the host, which answers with the page's origins and hands the socket to
// the program: from then on the page and the program talk directly.
#include "../src/BrowserWire.h"
#include <browser/PageOrigins.h>

#include <gio/gio.h>
#include <glib-unix.h>
#include <jsc/jsc.h>
#include <sys/un.h>
#include <webkit2/webkit-web-extension.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace browserwire;

namespace {

std::string g_hostSocket;

// A page of this process and its socket to the program.
struct Page {
  guint64 id = 0;
  WebKitWebPage* page = nullptr;
  int fd = -1;
  std::string buffer;
  std::vector<std::string> origins;
  unsigned nextCall = 1;
  guint source = 0;
  guint buffered = 0;  // serves what a wait for an answer read beyond it
  // The page's helpers of its current document (see kHelpers), and the context they live in.
  JSCContext* helperContext = nullptr;
  JSCValue* helpers = nullptr;
};
std::map<guint64, Page*> g_pages;

Page* PageOf(gpointer id) {
  auto it = g_pages.find((guint64)(guintptr)id);
  return it == g_pages.end() ? nullptr : it->second;
}

// Script of the program's calls into the page: a page function called with the arguments
// (texts come back with a lone surrogate replaced by "?", which the engine's UTF-8 would cut the
// text at), and the document questions (the element by id, "" for the body, then the operation).
// Elements the program searched for are kept by number (their handle) for this document only:
// a handle of an earlier document finds nothing.
const char* const kHelpers =
    "(function() {"
    "  var lone = /[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])[\\uDC00-\\uDFFF]/g;"
    "  function text(r) { return typeof r === 'string' ? r.replace(lone, '?') : r; }"
    "  var kept = [];"
    "  function keep(e) { kept.push(e); return kept.length - 1; }"
    "  function handed(h) { var e = h === '' ? null : kept[+h]; return e && e.ownerDocument === document ? e "
    ": null; }"
    // The first element of the tag whose inner (outer) HTML holds the text where no opening of
    // that tag comes before it (an outer search allows the element's own at the start): its
    // handle and the HTML before the text; -1 none, -7 no element list.
    "  function search(tag, what, outer) {"
    "    var list = null;"
    "    try { list = document.getElementsByTagName(tag); } catch (x) {}"
    "    if (!list) return -7;"
    "    var open = ('<' + tag).toLowerCase();"
    "    for (var i = 0; i < list.length; ++i) {"
    "      var html = outer ? list[i].outerHTML : list[i].innerHTML;"
    "      var p = typeof html === 'string' ? html.indexOf(what) : -1;"
    "      if (p < 0) continue;"
    "      var q = html.substring(0, p).toLowerCase().indexOf(open);"
    "      if (q < 0 || (outer && q == 0)) return keep(list[i]) + '\\n' + text(html.substring(0, p));"
    "    }"
    "    return -1;"
    "  }"
    // An input's value by its type, a list's chosen index, a text area's value; null otherwise.
    "  function elementValue(e) {"
    "    var tag = String(e.tagName).toUpperCase();"
    "    if (tag == 'INPUT') {"
    "      var type = String(e.type).toUpperCase();"
    "      if (type == 'TEXT' || type == 'HIDDEN') return text(String(e.value));"
    "      if (type == 'CHECKBOX' || type == 'RADIO') return e.checked ? '1' : '0';"
    "      return null;"
    "    }"
    "    if (tag == 'SELECT') return String(e.selectedIndex);"
    "    if (tag == 'TEXTAREA') return text(String(e.value));"
    "    return null;"
    "  }"
    "  return {"
    "    call: function(f, args) { return text(f.apply(window, args)); },"
    "    dom: function(op, id, name, value) {"
    "      if (op == 'exec') return document.execCommand(name, false, null);"
    "      if (op == 'title') return text(document.title);"
    "      if (op == 'findinner' || op == 'findouter') return search(name, value, op == 'findouter');"
    "      if (op == 'bodyfind') {"
    "        if (!document.body) return -8;"
    "        var html;"
    "        try { html = document.body.innerHTML; } catch (x) { return -7; }"
    "        var at = typeof html === 'string' ? html.indexOf(name) : -1;"
    "        return at < 0 ? -1 : text(html.substring(0, at));"
    "      }"
    "      if (op == 'byname') {"
    "        var found = document.all.namedItem(name);"
    "        if (found && !(found instanceof Element)) found = found[0] || null;"
    "        return found ? keep(found) : null;"
    "      }"
    "      if (op == 'evalue' || op == 'estyle' || op == 'setestyle') {"
    "        var h = handed(id);"
    "        if (!h) return null;"
    "        if (op == 'evalue') return elementValue(h);"
    "        if (op == 'estyle') return text(h.style.getPropertyValue(name));"
    "        h.style.setProperty(name, value);"
    "        return true;"
    "      }"
    "      var e = id ? document.getElementById(id) : document.body;"
    "      if (!e) return null;"
    "      switch (op) {"
    "        case 'attr': return text(e.getAttribute(name));"
    "        case 'setattr': e.setAttribute(name, value); return true;"
    "        case 'value': return e.value === undefined ? null : text(String(e.value));"
    "        case 'setvalue': e.value = value; return true;"
    "        case 'html': return text(e.innerHTML);"
    "        case 'text': return text(e.innerText);"
    "      }"
    "      return null;"
    "    }"
    "  };"
    "})()";

// Builds window.external and body.external from the two native calls: a member is there when
// the program's object has a method of that name (asked once per name and page), and calling
// it passes the way it was reached, its name and the arguments. Arguments other than numbers,
// booleans, texts, null and undefined go as their text (an array as "1,2"), and a lone
// surrogate of a text as "?".
const char* const kInstallFunction =
    "(function(call, has) {"
    "  var lone = /[\\uD800-\\uDBFF](?![\\uDC00-\\uDFFF])|(?<![\\uD800-\\uDBFF])[\\uDC00-\\uDFFF]/g;"
    "  function arg(v) {"
    "    var t = typeof v;"
    "    if (v === null || v === undefined || t === 'number' || t === 'boolean') return v;"
    "    try { return String(v).replace(lone, '?'); } catch (e) { return ''; }"
    "  }"
    "  function make(via) {"
    "    var known = Object.create(null), target = {};"
    "    function member(name) {"
    "      if (typeof name !== 'string') return false;"
    "      if (known[name]) return true;"
    "      if (!has(via, name)) return false;"  // not kept: the program may allow it later
    "      return known[name] = true;"
    "    }"
    "    return new Proxy(target, {"
    "      has: function(t, name) { return member(name) || name in t; },"
    "      get: function(t, name) {"
    "        if (!member(name)) return t[name];"
    "        return function() {"
    "          var a = [via, name];"
    "          for (var i = 0; i < arguments.length; ++i) a.push(arg(arguments[i]));"
    "          return call.apply(null, a);"
    "        };"
    "      }"
    "    });"
    "  }"
    "  var ext = make('window'), body = make('body');"
    "  Object.defineProperty(window, 'external', { value: ext, configurable: true });"
    "  Object.defineProperty(HTMLBodyElement.prototype, 'external',"
    "                        { get: function() { return body; }, configurable: true });"
    "})";

// A text of the engine (NUL bytes kept).
std::string Text(JSCValue* v) {
  GBytes* bytes = jsc_value_to_string_as_bytes(v);
  std::string out;
  if (bytes) {
    gsize n = 0;
    const char* data = (const char*)g_bytes_get_data(bytes, &n);
    out.assign(data ? data : "", n);
    g_bytes_unref(bytes);
  }
  return out;
}

// A script Date as its local time of day (an invalid date has none).
std::string DateField(JSCValue* date) {
  static const char* const kParts[] = {"getFullYear", "getMonth",   "getDate",
                                       "getHours",    "getMinutes", "getSeconds"};
  JSCContext* ctx = jsc_value_get_context(date);
  std::string out(1, kDate);
  for (int i = 0; i < 6; ++i) {
    JSCValue* part = jsc_value_object_invoke_method(date, kParts[i], G_TYPE_NONE);
    const double d = part && jsc_value_is_number(part) ? jsc_value_to_double(part) : NAN;
    if (part) g_object_unref(part);
    if (jsc_context_get_exception(ctx)) jsc_context_clear_exception(ctx);
    if (!std::isfinite(d)) return std::string(1, kEmpty);
    out += (i ? " " : "") + std::to_string((long long)d + (i == 1 ? 1 : 0));
  }
  return out;
}

std::string ValueField(JSCValue* v) {
  if (!v || jsc_value_is_undefined(v)) return std::string(1, kEmpty);
  if (jsc_value_is_null(v)) return std::string(1, kNull);
  if (jsc_value_is_boolean(v)) return std::string(1, kBool) + (jsc_value_to_boolean(v) ? "1" : "0");
  if (jsc_value_is_number(v)) {
    double d = jsc_value_to_double(v);
    char text[64];
    if (d == (double)(int32_t)d && !(d == 0 && std::signbit(d))) {
      snprintf(text, sizeof text, "%c%d", kInt, (int32_t)d);
    } else {
      snprintf(text, sizeof text, "%c%.17g", kDouble, d);
    }
    return text;
  }
  if (jsc_value_is_string(v)) return std::string(1, kText) + Text(v);
  if (jsc_value_is_object(v) && jsc_value_object_is_instance_of(v, "Date")) return DateField(v);
  return std::string(1, kEmpty);  // other objects and functions have no value here
}

JSCValue* FieldValue(JSCContext* ctx, const std::string& field) {
  std::string text = field.empty() ? std::string() : field.substr(1);
  switch (field.empty() ? kEmpty : field[0]) {
    case kNull:
      return jsc_value_new_null(ctx);
    case kBool:
      return jsc_value_new_boolean(ctx, atoi(text.c_str()) != 0);
    case kInt:
      return jsc_value_new_number(ctx, (double)atoi(text.c_str()));
    case kDouble:
      return jsc_value_new_number(ctx, g_ascii_strtod(text.c_str(), nullptr));
    case kText: {
      GBytes* bytes = g_bytes_new(text.data(), text.size());
      JSCValue* v = jsc_value_new_string_from_bytes(ctx, bytes);
      g_bytes_unref(bytes);
      return v;
    }
    default:
      return jsc_value_new_undefined(ctx);
  }
}

void DropHelpers(Page& p) {
  if (p.helpers) g_object_unref(p.helpers);
  if (p.helperContext) g_object_unref(p.helperContext);
  p.helpers = nullptr;
  p.helperContext = nullptr;
}

// The main frame's context (a reference the caller releases) and the page's helpers in it.
JSCContext* MainContext(Page& p, JSCValue** helpers) {
  // The page's main frame lives in this process (each view's pages run in processes of their
  // own), which is what the deprecation of this call is about.
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  WebKitFrame* frame = webkit_web_page_get_main_frame(p.page);
  G_GNUC_END_IGNORE_DEPRECATIONS
  JSCContext* ctx = frame ? webkit_frame_get_js_context(frame) : nullptr;
  if (!ctx) return nullptr;
  if (ctx != p.helperContext) {
    DropHelpers(p);
    p.helpers = jsc_context_evaluate(ctx, kHelpers, -1);
    if (jsc_context_get_exception(ctx)) jsc_context_clear_exception(ctx);
    p.helperContext = (JSCContext*)g_object_ref(ctx);
  }
  *helpers = p.helpers;
  return ctx;
}

// Calls helper `name` with the arguments (which it releases) and puts the outcome into the reply.
void CallHelper(JSCContext* ctx, JSCValue* helpers, const char* name, std::vector<JSCValue*>& args,
                Message& reply) {
  JSCValue* result = helpers && jsc_value_is_object(helpers)
                         ? jsc_value_object_invoke_methodv(helpers, name, (guint)args.size(), args.data())
                         : nullptr;
  if (jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
  } else if (result) {
    reply.fields[1] = kOk;
    reply.fields[2] = ValueField(result);
  }
  if (result) g_object_unref(result);
  for (JSCValue* a : args) g_object_unref(a);
}

void AnswerScriptCall(Page& p, const Message& m) {
  Message reply{kScriptResult, {m.Field(0), kFailed, std::string(1, kEmpty)}};
  JSCValue* helpers = nullptr;
  if (JSCContext* ctx = MainContext(p, &helpers)) {
    JSCValue* fn = jsc_context_get_value(ctx, m.Field(1).c_str());
    if (!fn || !jsc_value_is_function(fn)) {
      reply.fields[1] = kNoName;
    } else {
      GPtrArray* list = g_ptr_array_new_with_free_func(g_object_unref);
      for (size_t i = 2; i < m.fields.size(); ++i) g_ptr_array_add(list, FieldValue(ctx, m.fields[i]));
      JSCValue* array = jsc_value_new_array_from_garray(ctx, list);
      g_ptr_array_unref(list);
      std::vector<JSCValue*> args = {(JSCValue*)g_object_ref(fn), array};
      CallHelper(ctx, helpers, "call", args, reply);
    }
    if (fn) g_object_unref(fn);
    g_object_unref(ctx);
  }
  Send(p.fd, reply);
}

void AnswerDomQuery(Page& p, const Message& m) {
  Message reply{kScriptResult, {m.Field(0), kFailed, std::string(1, kEmpty)}};
  JSCValue* helpers = nullptr;
  if (JSCContext* ctx = MainContext(p, &helpers)) {
    std::vector<JSCValue*> args;
    for (int i = 0; i < 4; ++i) args.push_back(FieldValue(ctx, std::string(1, kText) + m.Field(1 + i)));
    CallHelper(ctx, helpers, "dom", args, reply);
    g_object_unref(ctx);
  }
  Send(p.fd, reply);
}

// Serves one request of the program; false for anything else.
bool ServeRequest(Page& p, const Message& m) {
  if (m.type == kScriptCall) {
    AnswerScriptCall(p, m);
    return true;
  }
  if (m.type == kDomQuery) {
    AnswerDomQuery(p, m);
    return true;
  }
  if (m.type == kPageOrigins) {
    // The documents put into the page from now on are judged by these.
    p.origins = SplitList(m.Field(0), '\n');
    return true;
  }
  return false;
}

void Disconnect(Page& p) {
  if (p.source) g_source_remove(p.source);
  p.source = 0;
  if (p.buffered) g_source_remove(p.buffered);
  p.buffered = 0;
  if (p.fd >= 0) close(p.fd);
  p.fd = -1;
}

// Serves the requests the buffer holds; false when it holds no message but garbage.
bool ServeBuffer(Page& p) {
  Message m;
  int got = 0;
  while (p.fd >= 0 && (got = Decode(p.buffer, &m)) > 0) ServeRequest(p, m);
  return got >= 0;
}

gboolean OnSocketReadable(gint, GIOCondition, gpointer id) {
  Page* p = PageOf(id);
  if (!p || p->fd < 0) return G_SOURCE_REMOVE;
  if (!ReadSome(p->fd, p->buffer) || (!ServeBuffer(*p) && p->fd >= 0)) {
    p->source = 0;
    Disconnect(*p);
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean OnBuffered(gpointer id) {
  Page* p = PageOf(id);
  if (!p) return G_SOURCE_REMOVE;
  p->buffered = 0;
  if (p->fd >= 0 && !ServeBuffer(*p) && p->fd >= 0) Disconnect(*p);
  return G_SOURCE_REMOVE;
}

// The socket no longer tells of what the buffer holds already: it is served once the page's
// script has returned.
void ServeBufferLater(Page& p) {
  if (!p.buffer.empty() && !p.buffered) p.buffered = g_idle_add(OnBuffered, (gpointer)(guintptr)p.id);
}

// Sends a question to the program and blocks until its answer, serving the program's own script
// calls into this page meanwhile. False when the program is gone.
bool Ask(Page& p, Message& question, Message* answer) {
  const std::string id = question.Field(0);
  if (p.fd < 0 || !Send(p.fd, question)) return false;
  Message m;
  while (p.fd >= 0 && ReadMessage(p.fd, p.buffer, &m)) {
    if (ServeRequest(p, m)) continue;
    if (m.type == kBridgeReply && m.Field(0) == id) {
      *answer = std::move(m);
      ServeBufferLater(p);  // a request that came with the answer
      return true;
    }
  }
  Disconnect(p);
  return false;
}

// The question's head: a new call id, the calling frame's address and the way in.
Message Question(Page& p, uint8_t type, JSCContext* ctx, GPtrArray* args) {
  JSCValue* location = jsc_context_evaluate(ctx, "location.href", -1);
  Message q{type, {std::to_string(p.nextCall++), location ? Text(location) : std::string()}};
  if (location) g_object_unref(location);
  for (guint i = 0; i < 2 && i < args->len; ++i)
    q.fields.push_back(Text((JSCValue*)g_ptr_array_index(args, i)));
  return q;
}

// window.external.<method>(...): the program's method of that name, its answer in the page.
JSCValue* OnExternalCall(GPtrArray* args, gpointer id) {
  JSCContext* ctx = jsc_context_get_current();
  Page* p = PageOf(id);
  Message reply;
  if (p && args->len >= 2) {
    Message call = Question(*p, kBridgeCall, ctx, args);
    for (guint i = 2; i < args->len; ++i)
      call.fields.push_back(ValueField((JSCValue*)g_ptr_array_index(args, i)));
    if (Ask(*p, call, &reply)) {
      if (reply.Field(1) == kOk) return FieldValue(ctx, reply.Field(2));
      const std::string& why = reply.Field(2);
      jsc_context_throw(ctx, why.size() > 1 ? why.c_str() + 1 : "window.external call failed");
      return jsc_value_new_undefined(ctx);
    }
  }
  jsc_context_throw(ctx, "window.external is not connected");
  return jsc_value_new_undefined(ctx);
}

// Whether the program's object has a member of that name for this frame.
JSCValue* OnExternalHas(GPtrArray* args, gpointer id) {
  JSCContext* ctx = jsc_context_get_current();
  Page* p = PageOf(id);
  Message reply;
  bool has = false;
  if (p && args->len >= 2) {
    Message question = Question(*p, kBridgeName, ctx, args);
    has = Ask(*p, question, &reply) && reply.Field(1) == kOk && reply.Field(2) == "b1";
  }
  return jsc_value_new_boolean(ctx, has);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage* webPage, WebKitFrame* frame, gpointer) {
  Page* p = PageOf((gpointer)(guintptr)webkit_web_page_get_id(webPage));
  if (!p) return;
  if (webkit_frame_is_main_frame(frame) && p->fd >= 0) Send(p->fd, Message{kActive, {}});
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !OriginAllowed(uri, p->origins)) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  gpointer id = (gpointer)(guintptr)p->id;
  JSCValue* call =
      jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(OnExternalCall), id, nullptr, JSC_TYPE_VALUE);
  JSCValue* has =
      jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(OnExternalHas), id, nullptr, JSC_TYPE_VALUE);
  JSCValue* install = jsc_context_evaluate(ctx, kInstallFunction, -1);
  JSCValue* args[2] = {call, has};
  JSCValue* done = install ? jsc_value_function_callv(install, 2, args) : nullptr;
  if (jsc_context_get_exception(ctx)) jsc_context_clear_exception(ctx);
  if (done) g_object_unref(done);
  if (install) g_object_unref(install);
  g_object_unref(has);
  g_object_unref(call);
  g_object_unref(ctx);
}

void OnPageGone(gpointer data, GObject*) {
  Page* p = static_cast<Page*>(data);
  Disconnect(*p);
  DropHelpers(*p);
  g_pages.erase(p->id);
  delete p;
}

// A new page: it connects to the host, says which page it is and takes its origins; the host
// hands the socket on to the program.
void OnPageCreated(WebKitWebExtension*, WebKitWebPage* webPage, gpointer) {
  auto* p = new Page;
  p->id = webkit_web_page_get_id(webPage);
  p->page = webPage;
  g_pages[p->id] = p;
  g_object_weak_ref(G_OBJECT(webPage), OnPageGone, p);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g_hostSocket.c_str());
  Message setup;
  if (fd < 0 || connect(fd, (sockaddr*)&addr, sizeof addr) != 0 ||
      !Send(fd, Message{kHello, {std::to_string(p->id), std::to_string(getpid())}}) ||
      !ReadMessage(fd, p->buffer, &setup, 10000) || setup.type != kSetup) {
    if (fd >= 0) close(fd);
    return;
  }
  p->origins = SplitList(setup.Field(0), '\n');
  p->fd = fd;
  p->source = g_unix_fd_add(fd, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnSocketReadable,
                            (gpointer)(guintptr)p->id);
  ServeBufferLater(*p);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                               const GVariant* data) {
  const char* path = nullptr;
  g_variant_get((GVariant*)data, "(&s)", &path);
  g_hostSocket = path ? path : "";
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared",
                   G_CALLBACK(OnWindowObjectCleared), nullptr);
}
