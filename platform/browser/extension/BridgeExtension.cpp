// The bridge inside the engine's web process: it gives pages of the allowed origins a
// window.external (and body.external) whose methods ask the program and wait for its answer, so
// page script can use the answer in the same statement; and it runs the program's script calls
// and document questions in the page, also while the page itself waits inside a bridge call
// (the host cannot evaluate script in a page that is blocked in native code).
#include "../src/BrowserWire.h"

#include <gio/gio.h>
#include <glib-unix.h>
#include <jsc/jsc.h>
#include <sys/un.h>
#include <webkit2/webkit-web-extension.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

using namespace browserwire;

namespace {

int g_socket = -1;
std::string g_buffer;
std::vector<std::string> g_origins;
WebKitWebPage* g_page = nullptr;
unsigned g_nextCall = 1;

// Answers a document question: the element by id ("" for the body), then the operation.
const char* const kDomFunction =
    "(function(op, id, name, value) {"
    "  if (op == 'exec') return document.execCommand(name, false, null);"
    "  if (op == 'title') return document.title;"
    "  var e = id ? document.getElementById(id) : document.body;"
    "  if (!e) return null;"
    "  switch (op) {"
    "    case 'attr': return e.getAttribute(name);"
    "    case 'setattr': e.setAttribute(name, value); return true;"
    "    case 'value': return e.value === undefined ? null : String(e.value);"
    "    case 'setvalue': e.value = value; return true;"
    "    case 'html': return e.innerHTML;"
    "    case 'text': return e.innerText;"
    "  }"
    "  return null;"
    "})";

// Builds window.external and body.external from the one native call: every property is a
// method that passes the way it was reached and its own name first.
const char* const kInstallFunction =
    "(function(call) {"
    "  function make(via) {"
    "    return new Proxy({}, { get: function(target, name) {"
    "      if (typeof name !== 'string' || name === 'then') return undefined;"
    "      return function() {"
    "        return call.apply(null, [via, name].concat(Array.prototype.slice.call(arguments)));"
    "      };"
    "    }});"
    "  }"
    "  var ext = make('window'), body = make('body');"
    "  Object.defineProperty(window, 'external', { value: ext, configurable: true });"
    "  Object.defineProperty(HTMLBodyElement.prototype, 'external',"
    "                        { get: function() { return body; }, configurable: true });"
    "})";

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
  if (jsc_value_is_string(v)) {
    char* s = jsc_value_to_string(v);
    std::string out = std::string(1, kText) + (s ? s : "");
    g_free(s);
    return out;
  }
  return std::string(1, kEmpty);  // objects and functions have no text form
}

JSCValue* FieldValue(JSCContext* ctx, const std::string& field) {
  std::string text = field.empty() ? std::string() : field.substr(1);
  switch (field.empty() ? kEmpty : field[0]) {
    case kNull: return jsc_value_new_null(ctx);
    case kBool: return jsc_value_new_boolean(ctx, atoi(text.c_str()) != 0);
    case kInt: return jsc_value_new_number(ctx, (double)atoi(text.c_str()));
    case kDouble: return jsc_value_new_number(ctx, g_ascii_strtod(text.c_str(), nullptr));
    case kText: return jsc_value_new_string(ctx, text.c_str());
    default: return jsc_value_new_undefined(ctx);
  }
}

JSCContext* MainContext() {
  if (!g_page) return nullptr;
  WebKitFrame* frame = webkit_web_page_get_main_frame(g_page);
  return frame ? webkit_frame_get_js_context(frame) : nullptr;  // transfer full
}

// Calls fn with the arguments (which it releases) and puts the outcome into the reply.
void CallInto(JSCContext* ctx, JSCValue* fn, std::vector<JSCValue*>& args, Message& reply) {
  JSCValue* result = jsc_value_function_callv(fn, (guint)args.size(), args.data());
  if (jsc_context_get_exception(ctx)) {
    jsc_context_clear_exception(ctx);
  } else {
    reply.fields[1] = kOk;
    reply.fields[2] = ValueField(result);
  }
  if (result) g_object_unref(result);
  for (JSCValue* a : args) g_object_unref(a);
}

void AnswerScriptCall(const Message& m) {
  Message reply{kScriptResult, {m.Field(0), kFailed, std::string(1, kEmpty)}};
  if (JSCContext* ctx = MainContext()) {
    JSCValue* fn = jsc_context_get_value(ctx, m.Field(1).c_str());
    if (!fn || !jsc_value_is_function(fn)) {
      reply.fields[1] = kNoName;
    } else {
      std::vector<JSCValue*> args;
      for (size_t i = 2; i < m.fields.size(); ++i) args.push_back(FieldValue(ctx, m.fields[i]));
      CallInto(ctx, fn, args, reply);
    }
    if (fn) g_object_unref(fn);
    g_object_unref(ctx);
  }
  Send(g_socket, reply);
}

void AnswerDomQuery(const Message& m) {
  Message reply{kScriptResult, {m.Field(0), kFailed, std::string(1, kEmpty)}};
  if (JSCContext* ctx = MainContext()) {
    if (JSCValue* fn = jsc_context_evaluate(ctx, kDomFunction, -1)) {
      std::vector<JSCValue*> args;
      for (int i = 0; i < 4; ++i) args.push_back(jsc_value_new_string(ctx, m.Field(1 + i).c_str()));
      CallInto(ctx, fn, args, reply);
      g_object_unref(fn);
    }
    g_object_unref(ctx);
  }
  Send(g_socket, reply);
}

// Serves one request of the program; false for anything else.
bool ServeRequest(const Message& m) {
  if (m.type == kScriptCall) {
    AnswerScriptCall(m);
    return true;
  }
  if (m.type == kDomQuery) {
    AnswerDomQuery(m);
    return true;
  }
  return false;
}

void Disconnect() {
  if (g_socket >= 0) close(g_socket);
  g_socket = -1;
}

gboolean OnSocketReadable(gint, GIOCondition, gpointer) {
  if (g_socket < 0) return G_SOURCE_REMOVE;
  if (!ReadSome(g_socket, g_buffer)) {
    Disconnect();
    return G_SOURCE_REMOVE;
  }
  Message m;
  int got;
  while ((got = Decode(g_buffer, &m)) > 0) ServeRequest(m);
  if (got < 0) {
    Disconnect();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// window.external.<method>(...): asks the program and blocks until it answers, serving the
// program's own script calls into this page meanwhile.
JSCValue* OnExternalCall(GPtrArray* args, gpointer) {
  JSCContext* ctx = jsc_context_get_current();
  if (g_socket < 0 || args->len < 2) {
    jsc_context_throw(ctx, "window.external is not connected");
    return jsc_value_new_undefined(ctx);
  }
  unsigned id = g_nextCall++;
  JSCValue* location = jsc_context_evaluate(ctx, "location.href", -1);
  Message call{kBridgeCall, {std::to_string(id), ValueField(location).substr(1)}};
  g_object_unref(location);
  for (guint i = 0; i < 2; ++i) {
    char* text = jsc_value_to_string((JSCValue*)g_ptr_array_index(args, i));  // the way in, the method
    call.fields.push_back(text ? text : "");
    g_free(text);
  }
  for (guint i = 2; i < args->len; ++i) call.fields.push_back(ValueField((JSCValue*)g_ptr_array_index(args, i)));
  if (!Send(g_socket, call)) {
    Disconnect();
    jsc_context_throw(ctx, "window.external is not connected");
    return jsc_value_new_undefined(ctx);
  }
  Message m;
  while (ReadMessage(g_socket, g_buffer, &m)) {
    if (ServeRequest(m)) continue;
    if (m.type == kBridgeReply && m.Field(0) == std::to_string(id)) {
      if (m.Field(1) != kOk) {
        jsc_context_throw(ctx, m.Field(2).empty() ? "window.external call failed" : m.Field(2).c_str() + 1);
        return jsc_value_new_undefined(ctx);
      }
      return FieldValue(ctx, m.Field(2));
    }
  }
  Disconnect();
  jsc_context_throw(ctx, "window.external is not connected");
  return jsc_value_new_undefined(ctx);
}

void OnWindowObjectCleared(WebKitScriptWorld* world, WebKitWebPage*, WebKitFrame* frame, gpointer) {
  const char* uri = webkit_frame_get_uri(frame);
  if (!uri || !OriginAllowed(uri, g_origins)) return;
  JSCContext* ctx = webkit_frame_get_js_context_for_script_world(frame, world);
  JSCValue* call = jsc_value_new_function_variadic(ctx, nullptr, G_CALLBACK(OnExternalCall), nullptr, nullptr,
                                                   JSC_TYPE_VALUE);
  JSCValue* install = jsc_context_evaluate(ctx, kInstallFunction, -1);
  JSCValue* args[1] = {call};
  JSCValue* done = install ? jsc_value_function_callv(install, 1, args) : nullptr;
  if (jsc_context_get_exception(ctx)) jsc_context_clear_exception(ctx);
  if (done) g_object_unref(done);
  if (install) g_object_unref(install);
  g_object_unref(call);
  g_object_unref(ctx);
}

void OnPageCreated(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_page = page;
  if (g_socket >= 0) Send(g_socket, Message{kHello, {std::to_string(webkit_web_page_get_id(page))}});
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                             const GVariant* data) {
  const char* path = nullptr;
  const char* origins = nullptr;
  g_variant_get((GVariant*)data, "(&s&s)", &path, &origins);
  g_origins = SplitList(origins ? origins : "", '\n');
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path ? path : "");
  if (fd >= 0 && connect(fd, (sockaddr*)&addr, sizeof addr) == 0) {
    g_socket = fd;
    g_unix_fd_add(fd, G_IO_IN, OnSocketReadable, nullptr);
  } else if (fd >= 0) {
    close(fd);
  }
  g_signal_connect(extension, "page-created", G_CALLBACK(OnPageCreated), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(OnWindowObjectCleared),
                   nullptr);
}
