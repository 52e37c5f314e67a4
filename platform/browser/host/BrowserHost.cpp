// browser-host: one HTML engine view of a program, run in a process of its own so that the
// engine's graphics start-up, its need of a display and its memory stay out of the program.
// The view renders offscreen; its pictures go to the program, and the program's commands and
// input come back, over the socket given as --fd. The bridge extension of the web process talks
// to this process over a local socket of its own, which this process relays to the program.
//
//   browser-host --fd N --extensions DIR [--origins "ORIGIN\nORIGIN..."] [--size WxH]
#include "../src/BrowserWire.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>

using namespace browserwire;

namespace {

struct Host {
  int program = -1;
  std::string programBuffer;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;
  int width = 800, height = 600;
  std::string origins;
  std::string socketDir, socketPath;
  int listener = -1;
  // Connections of the web process extensions: descriptor -> read buffer.
  std::map<int, std::string> pages;
  int currentPage = -1;
  std::map<std::string, int> pendingCalls;  // bridge call id -> connection waiting for it
  std::map<unsigned, WebKitPolicyDecision*> decisions;
  unsigned nextNavigation = 1;
  // A POST goes out as a built form: the page that holds it raises no events.
  bool formPage = false;
  bool dirty = true;
  bool awaitingAck = false;
  bool focused = false;
  // The context menu waiting for the program's choice: its id and the hit's link and image.
  unsigned menuId = 0;
  std::string menuLink, menuImage;
};

Host g;

void SendProgram(const Message& m) {
  if (g.program >= 0 && !Send(g.program, m)) gtk_main_quit();
}

void SendEvent(const char* kind, unsigned navigation, const std::string& url) {
  if (g.formPage) return;
  SendProgram(Message{kEvent, {kind, std::to_string(navigation), url}});
}

std::string CurrentUri() {
  const char* uri = webkit_web_view_get_uri(g.view);
  return uri ? uri : "";
}

// ---- the page's picture ----

gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer) {
  g.dirty = true;
  return FALSE;
}

gboolean SendFrameIfDue(gpointer) {
  if (!g.dirty || g.awaitingAck || g.program < 0) return G_SOURCE_CONTINUE;
  cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(g.window));
  if (!source) return G_SOURCE_CONTINUE;
  g.dirty = false;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, g.width, g.height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  int stride = cairo_image_surface_get_stride(image);
  std::string pixels((const char*)cairo_image_surface_get_data(image), (size_t)stride * g.height);
  cairo_surface_destroy(image);
  g.awaitingAck = true;
  SendProgram(Message{kFrame, {std::to_string(g.width), std::to_string(g.height), std::to_string(stride), pixels}});
  return G_SOURCE_CONTINUE;
}

// ---- navigation ----

std::string HtmlEscape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

std::string FormDecode(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '+') {
      out += ' ';
    } else if (text[i] == '%' && i + 2 < text.size() + 0 && isxdigit((unsigned char)text[i + 1]) &&
               isxdigit((unsigned char)text[i + 2])) {
      out += (char)strtol(text.substr(i + 1, 2).c_str(), nullptr, 16);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The engine's requests carry no body: a POST of form fields is a form of those fields,
// submitted from a page of its own.
void PostForm(const std::string& url, const std::string& body) {
  std::string html =
      "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body>"
      "<form method=\"post\" accept-charset=\"utf-8\" enctype=\"application/x-www-form-urlencoded\" action=\"" +
      HtmlEscape(url) + "\">";
  for (const std::string& pair : SplitList(body, '&')) {
    size_t eq = pair.find('=');
    std::string name = FormDecode(pair.substr(0, eq));
    std::string value = eq == std::string::npos ? "" : FormDecode(pair.substr(eq + 1));
    html += "<input type=\"hidden\" name=\"" + HtmlEscape(name) + "\" value=\"" + HtmlEscape(value) + "\">";
  }
  html += "</form></body></html>";
  g.formPage = true;
  webkit_web_view_load_html(g.view, html.c_str(), "about:blank");
}

std::string ToUri(const std::string& address) {
  if (address.find("://") != std::string::npos || address.rfind("about:", 0) == 0) return address;
  if (!address.empty() && address[0] == '/') {
    char* uri = g_filename_to_uri(address.c_str(), nullptr, nullptr);
    std::string out = uri ? uri : address;
    g_free(uri);
    return out;
  }
  return address;
}

void Navigate(const Message& m) {
  std::string uri = ToUri(m.Field(0));
  const std::string& headers = m.Field(1);
  const std::string& body = m.Field(2);
  if (!body.empty() && (uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0)) {
    PostForm(uri, body);
    return;
  }
  WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
  SoupMessageHeaders* soupHeaders = webkit_uri_request_get_http_headers(request);
  for (std::string line : SplitList(headers, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos || !soupHeaders) continue;
    std::string name = line.substr(0, colon), value = line.substr(colon + 1);
    while (!value.empty() && value[0] == ' ') value.erase(0, 1);
    soup_message_headers_replace(soupHeaders, name.c_str(), value.c_str());
  }
  webkit_web_view_load_request(g.view, request);
  g_object_unref(request);
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (g.formPage) {
    if (uri == "about:blank") {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    g.formPage = false;  // the form's own submission: from here on the events are the page's
  }
  unsigned id = g.nextNavigation++;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second engine window: the program decides where the page goes.
    webkit_policy_decision_ignore(decision);
    SendEvent(kNewWindow, id, uri);
    return TRUE;
  }
  g_object_ref(decision);
  g.decisions[id] = decision;
  SendEvent(kBeforeNavigate, id, uri);
  return TRUE;
}

void OnPolicyReply(const Message& m) {
  auto it = g.decisions.find((unsigned)strtoul(m.Field(0).c_str(), nullptr, 10));
  if (it == g.decisions.end()) return;
  if (m.Field(1) == "1") {
    webkit_policy_decision_use(it->second);
  } else {
    webkit_policy_decision_ignore(it->second);
  }
  g_object_unref(it->second);
  g.decisions.erase(it);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (g.formPage) {
    if (event == WEBKIT_LOAD_FINISHED)
      webkit_web_view_evaluate_javascript(g.view, "document.forms[0].submit()", -1, nullptr, nullptr, nullptr,
                                          nullptr, nullptr);
    return;
  }
  if (event == WEBKIT_LOAD_COMMITTED) SendEvent(kNavigateComplete, 0, CurrentUri());
  if (event == WEBKIT_LOAD_FINISHED) {
    g.dirty = true;
    SendEvent(kDownloadComplete, 0, CurrentUri());
    SendEvent(kDocumentComplete, 0, CurrentUri());
  }
}

// ---- input ----

void EnsureFocus() {
  if (g.focused) return;
  g.focused = true;
  gtk_widget_grab_focus(GTK_WIDGET(g.view));
}

void OnInput(const Message& m) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(g.view));
  if (!target) return;
  EnsureFocus();
  const std::string& kind = m.Field(0);
  if (kind == "text") {
    // Text an input method composed: inserted where the caret is, as the engine's own input
    // method commits it (one input event, the text whole, whatever its characters).
    webkit_web_view_execute_editing_command_with_argument(g.view, "InsertText", m.Field(6).c_str());
    return;
  }
  double x = atof(m.Field(1).c_str()), y = atof(m.Field(2).c_str());
  guint button = (guint)atoi(m.Field(3).c_str());
  guint state = (guint)atoi(m.Field(4).c_str());
  guint keyval = (guint)strtoul(m.Field(5).c_str(), nullptr, 10);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkEvent* ev = nullptr;
  if (kind == "down" || kind == "up" || kind == "double") {
    ev = gdk_event_new(kind == "up" ? GDK_BUTTON_RELEASE : kind == "down" ? GDK_BUTTON_PRESS : GDK_2BUTTON_PRESS);
    ev->button.window = GDK_WINDOW(g_object_ref(target));
    ev->button.send_event = TRUE;
    ev->button.time = GDK_CURRENT_TIME;
    ev->button.x = ev->button.x_root = x;
    ev->button.y = ev->button.y_root = y;
    ev->button.button = button;
    ev->button.state = state;
    gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
  } else if (kind == "move") {
    ev = gdk_event_new(GDK_MOTION_NOTIFY);
    ev->motion.window = GDK_WINDOW(g_object_ref(target));
    ev->motion.send_event = TRUE;
    ev->motion.time = GDK_CURRENT_TIME;
    ev->motion.x = ev->motion.x_root = x;
    ev->motion.y = ev->motion.y_root = y;
    ev->motion.state = state;
    gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
  } else if (kind == "wheel") {
    ev = gdk_event_new(GDK_SCROLL);
    ev->scroll.window = GDK_WINDOW(g_object_ref(target));
    ev->scroll.send_event = TRUE;
    ev->scroll.time = GDK_CURRENT_TIME;
    ev->scroll.x = ev->scroll.x_root = x;
    ev->scroll.y = ev->scroll.y_root = y;
    ev->scroll.direction = button == 4 ? GDK_SCROLL_UP : GDK_SCROLL_DOWN;
    ev->scroll.state = state;
    gdk_event_set_device(ev, gdk_seat_get_pointer(seat));
  } else if (kind == "key" || kind == "keyup") {
    ev = gdk_event_new(kind == "key" ? GDK_KEY_PRESS : GDK_KEY_RELEASE);
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(g.window)));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &keys,
                                          &count) &&
        count > 0) {
      ev->key.hardware_keycode = (guint16)keys[0].keycode;
    }
    g_free(keys);
    ev->key.string = g_strdup(m.Field(6).c_str());
    ev->key.length = (gint)m.Field(6).size();
    gdk_event_set_device(ev, gdk_seat_get_keyboard(seat));
  }
  if (!ev) return;
  // Straight to the view: the main loop's grab handling would ask the X server about the pointer
  // of an offscreen window, which it refuses.
  gtk_widget_event(kind == "key" || kind == "keyup" ? g.window : GTK_WIDGET(g.view), ev);
  gdk_event_free(ev);
}

// ---- printing ----

// One page print to a PDF file; it answers the program once, when the engine is done.
struct PagePrint {
  std::string request, path, error;
  bool failed = false;
};

void OnPrintFailed(WebKitPrintOperation*, GError* error, gpointer data) {
  PagePrint* job = static_cast<PagePrint*>(data);
  job->failed = true;
  job->error = error && error->message ? error->message : "print failed";
}

void OnPrintFinished(WebKitPrintOperation* operation, gpointer data) {
  PagePrint* job = static_cast<PagePrint*>(data);
  struct stat st;
  bool written = !job->failed && stat(job->path.c_str(), &st) == 0 && st.st_size > 0;
  SendProgram(Message{kScriptResult, {job->request, written ? kOk : kFailed,
                                      std::string(1, kText) + (written ? "" : job->error)}});
  delete job;
  g_object_unref(operation);
}

// The page as the engine prints it (its print style sheet, page breaks, text as text) into a PDF
// file, without a dialog, through GTK's file printer.
void PrintPage(const Message& m) {
  auto* job = new PagePrint{m.Field(0), m.Field(1), "print failed", false};
  double width = atof(m.Field(2).c_str()), height = atof(m.Field(3).c_str()), margin = atof(m.Field(4).c_str());
  char* uri = g_filename_to_uri(job->path.c_str(), nullptr, nullptr);
  if (!uri || width < 10 || height < 10 || margin < 0 || 2 * margin >= std::min(width, height)) {
    g_free(uri);
    SendProgram(Message{kScriptResult, {job->request, kFailed, std::string(1, kText) + "bad print settings"}});
    delete job;
    return;
  }
  GtkPrintSettings* settings = gtk_print_settings_new();
  gtk_print_settings_set_printer(settings, "Print to File");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
  gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
  g_free(uri);
  GtkPageSetup* setup = gtk_page_setup_new();
  GtkPaperSize* paper = gtk_paper_size_new_custom("page", "page", width, height, GTK_UNIT_MM);
  gtk_page_setup_set_paper_size(setup, paper);
  gtk_page_setup_set_orientation(setup, GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_page_setup_set_top_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_bottom_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_left_margin(setup, margin, GTK_UNIT_MM);
  gtk_page_setup_set_right_margin(setup, margin, GTK_UNIT_MM);
  WebKitPrintOperation* operation = webkit_print_operation_new(g.view);
  webkit_print_operation_set_print_settings(operation, settings);
  webkit_print_operation_set_page_setup(operation, setup);
  g_signal_connect(operation, "failed", G_CALLBACK(OnPrintFailed), job);
  g_signal_connect(operation, "finished", G_CALLBACK(OnPrintFinished), job);
  webkit_print_operation_print(operation);
  gtk_paper_size_free(paper);
  g_object_unref(setup);
  g_object_unref(settings);
}

// ---- the context menu ----

// The engine's menu items that the host can carry out, by the names the program knows them by.
struct MenuAction {
  WebKitContextMenuAction stock;
  const char* name;
};
const MenuAction kMenuActions[] = {
    {WEBKIT_CONTEXT_MENU_ACTION_GO_BACK, "back"},
    {WEBKIT_CONTEXT_MENU_ACTION_GO_FORWARD, "forward"},
    {WEBKIT_CONTEXT_MENU_ACTION_STOP, "stop"},
    {WEBKIT_CONTEXT_MENU_ACTION_RELOAD, "reload"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK, "openlink"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_LINK_IN_NEW_WINDOW, "openlinknew"},
    {WEBKIT_CONTEXT_MENU_ACTION_OPEN_IMAGE_IN_NEW_WINDOW, "openimagenew"},
    {WEBKIT_CONTEXT_MENU_ACTION_CUT, "cut"},
    {WEBKIT_CONTEXT_MENU_ACTION_COPY, "copy"},
    {WEBKIT_CONTEXT_MENU_ACTION_PASTE, "paste"},
    {WEBKIT_CONTEXT_MENU_ACTION_DELETE, "delete"},
    {WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL, "selectall"},
};

// The engine's popup would open on the helper's display, away from the program's window: the
// program shows the menu instead (its own, or these items) and sends back the choice. A page
// that handles the right-click itself (oncontextmenu cancelled) raises no menu at all.
gboolean OnContextMenu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent* event, WebKitHitTestResult* hit,
                       gpointer) {
  double x = 0, y = 0;
  if (event) gdk_event_get_coords(event, &x, &y);
  g.menuId++;
  const char* link = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const char* image = hit ? webkit_hit_test_result_get_image_uri(hit) : nullptr;
  g.menuLink = link ? link : "";
  g.menuImage = image ? image : "";
  Message m{kContextMenu, {std::to_string(g.menuId), std::to_string((int)x), std::to_string((int)y)}};
  bool lastWasSeparator = true;
  for (GList* l = webkit_context_menu_get_items(menu); l; l = l->next) {
    WebKitContextMenuItem* item = WEBKIT_CONTEXT_MENU_ITEM(l->data);
    if (webkit_context_menu_item_is_separator(item)) {
      if (!lastWasSeparator) m.fields.push_back("-");
      lastWasSeparator = true;
      continue;
    }
    WebKitContextMenuAction stock = webkit_context_menu_item_get_stock_action(item);
    for (const MenuAction& a : kMenuActions) {
      if (a.stock != stock) continue;
      GAction* action = webkit_context_menu_item_get_gaction(item);
      if (action && !g_action_get_enabled(action)) break;
      m.fields.push_back(a.name);
      lastWasSeparator = false;
      break;
    }
  }
  // As the system's browser does, every page's menu can select all and print.
  if (std::find(m.fields.begin() + 3, m.fields.end(), "selectall") == m.fields.end()) {
    if (!lastWasSeparator) m.fields.push_back("-");
    m.fields.push_back("selectall");
  }
  m.fields.push_back("-");
  m.fields.push_back("print");  // carried out by the program, on its printers
  SendProgram(m);
  return TRUE;
}

void OnMenuChoice(const Message& m) {
  if (strtoul(m.Field(0).c_str(), nullptr, 10) != g.menuId) return;  // an older menu's late answer
  const std::string& action = m.Field(1);
  if (action == "back") webkit_web_view_go_back(g.view);
  else if (action == "forward") webkit_web_view_go_forward(g.view);
  else if (action == "stop") webkit_web_view_stop_loading(g.view);
  else if (action == "reload") webkit_web_view_reload(g.view);
  else if (action == "openlink" && !g.menuLink.empty()) webkit_web_view_load_uri(g.view, g.menuLink.c_str());
  else if (action == "openlinknew" && !g.menuLink.empty()) SendEvent(kNewWindow, 0, g.menuLink);
  else if (action == "openimagenew" && !g.menuImage.empty()) SendEvent(kNewWindow, 0, g.menuImage);
  else if (action == "cut") webkit_web_view_execute_editing_command(g.view, WEBKIT_EDITING_COMMAND_CUT);
  else if (action == "copy") webkit_web_view_execute_editing_command(g.view, WEBKIT_EDITING_COMMAND_COPY);
  else if (action == "paste") webkit_web_view_execute_editing_command(g.view, WEBKIT_EDITING_COMMAND_PASTE);
  else if (action == "delete") webkit_web_view_execute_editing_command(g.view, "Delete");
  else if (action == "selectall") webkit_web_view_execute_editing_command(g.view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
}

// ---- drops ----

// A drop of files or text from the program's window, as the page sees a drop: dragenter,
// dragover and drop events at the point with the data, and, when the page lets the drop go on
// to an editable element, the text (or the paths) inserted there. Files come with their
// contents, read by the program.
const char* const kDropFunction =
    "var d = JSON.parse(drop), x = d.x, y = d.y, kind = d.kind, names = d.names, contents = d.contents,"
    "    uris = d.uris, text = d.text;"
    "var target = document.elementFromPoint(x, y) || document.body;"
    "if (!target) return false;"
    "var data = new DataTransfer();"
    "if (kind == 'files') {"
    "  for (var i = 0; i < names.length; ++i)"
    "    data.items.add(new File([Uint8Array.from(atob(contents[i]), function(c) { return c.charCodeAt(0); })],"
    "                            names[i]));"
    "  data.setData('text/uri-list', uris.join('\\r\\n'));"
    "} else {"
    "  data.setData('text/plain', text);"
    "}"
    "function fire(type) {"
    "  var e = new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: data });"
    "  return target.dispatchEvent(e);"
    "}"
    "fire('dragenter'); fire('dragover');"
    "if (!fire('drop')) return true;"
    "var editable = target.isContentEditable || ((target.tagName == 'INPUT' || target.tagName == 'TEXTAREA') &&"
    "               !target.readOnly && !target.disabled);"
    "if (!editable) return false;"
    "target.focus();"
    "document.execCommand('insertText', false, kind == 'files' ? names.join(' ') : text);"
    "return true;";

void OnDropDone(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    fprintf(stderr, "browser-host: the drop failed in the page: %s\n", error->message);
    g_error_free(error);
  }
  if (value) g_object_unref(value);
}

// A JSON string of UTF-8 text.
std::string JsonText(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += (char)c;
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      out += escaped;
    } else {
      out += (char)c;
    }
  }
  return out + "\"";
}

void OnDrop(const Message& m) {
  const std::string& kind = m.Field(2);
  std::string names, contents, uris;
  if (kind == "files") {
    // Fields after the kind: path, contents, path, contents, ...
    for (size_t i = 3; i + 1 < m.fields.size(); i += 2) {
      const std::string& path = m.fields[i];
      size_t slash = path.rfind('/');
      std::string sep = names.empty() ? "" : ",";
      names += sep + JsonText(path.substr(slash == std::string::npos ? 0 : slash + 1));
      gchar* encoded = g_base64_encode((const guchar*)m.fields[i + 1].data(), m.fields[i + 1].size());
      contents += sep + JsonText(encoded);
      g_free(encoded);
      gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
      uris += sep + JsonText(uri ? uri : "");
      g_free(uri);
    }
  }
  std::string drop = "{\"x\":" + std::to_string(atoi(m.Field(0).c_str())) +
                     ",\"y\":" + std::to_string(atoi(m.Field(1).c_str())) + ",\"kind\":" + JsonText(kind) +
                     ",\"names\":[" + names + "],\"contents\":[" + contents + "],\"uris\":[" + uris +
                     "],\"text\":" + JsonText(kind == "files" ? "" : m.Field(3)) + "}";
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "drop", g_variant_new_string(drop.c_str()));
  webkit_web_view_call_async_javascript_function(g.view, kDropFunction, -1, g_variant_builder_end(&args), nullptr,
                                                 nullptr, nullptr, OnDropDone, nullptr);
}

// ---- the sockets ----

void ForwardToPage(const Message& m) {
  if (g.currentPage < 0 || !Send(g.currentPage, m))
    SendProgram(Message{kScriptResult, {m.Field(0), kFailed, std::string(1, kEmpty)}});
}

void OnProgramMessage(const Message& m) {
  switch (m.type) {
    case kNavigate: Navigate(m); break;
    case kResize:
      g.width = std::max(1, atoi(m.Field(0).c_str()));
      g.height = std::max(1, atoi(m.Field(1).c_str()));
      gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
      gtk_window_resize(GTK_WINDOW(g.window), g.width, g.height);
      g.dirty = true;
      break;
    case kScriptCall:
    case kDomQuery: ForwardToPage(m); break;
    case kBridgeReply: {
      auto it = g.pendingCalls.find(m.Field(0));
      if (it != g.pendingCalls.end()) {
        Send(it->second, m);
        g.pendingCalls.erase(it);
      }
      break;
    }
    case kPolicyReply: OnPolicyReply(m); break;
    case kFrameAck: g.awaitingAck = false; break;
    case kInput: OnInput(m); break;
    case kPrint: PrintPage(m); break;
    case kMenuChoice: OnMenuChoice(m); break;
    case kDrop: OnDrop(m); break;
    case kQuit: gtk_main_quit(); break;
    default: break;
  }
}

gboolean OnProgramReadable(gint fd, GIOCondition, gpointer) {
  if (!ReadSome(fd, g.programBuffer)) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  Message m;
  int got;
  while ((got = Decode(g.programBuffer, &m)) > 0) OnProgramMessage(m);
  if (got < 0) {
    gtk_main_quit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

gboolean OnPageReadable(gint fd, GIOCondition, gpointer) {
  std::string& buffer = g.pages[fd];
  Message m;
  int got = 0;
  if (ReadSome(fd, buffer)) {
    while ((got = Decode(buffer, &m)) > 0) {
      if (m.type == kHello) g.currentPage = fd;
      if (m.type == kBridgeCall) g.pendingCalls[m.Field(0)] = fd;
      if (m.type == kBridgeCall || m.type == kScriptResult) SendProgram(m);
    }
    if (got == 0) return G_SOURCE_CONTINUE;
  }
  close(fd);
  g.pages.erase(fd);
  if (g.currentPage == fd) g.currentPage = -1;
  return G_SOURCE_REMOVE;
}

gboolean OnPageConnect(gint listener, GIOCondition, gpointer) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    g.pages[fd];
    g_unix_fd_add(fd, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnPageReadable, nullptr);
  }
  return G_SOURCE_CONTINUE;
}

bool ListenForPages() {
  char pattern[] = "/tmp/browser-host-XXXXXX";
  if (!mkdtemp(pattern)) return false;
  g.socketDir = pattern;
  g.socketPath = g.socketDir + "/bridge";
  g.listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  snprintf(addr.sun_path, sizeof addr.sun_path, "%s", g.socketPath.c_str());
  if (g.listener < 0 || bind(g.listener, (sockaddr*)&addr, sizeof addr) != 0 || listen(g.listener, 4) != 0)
    return false;
  g_unix_fd_add(g.listener, G_IO_IN, OnPageConnect, nullptr);
  return true;
}

void OnInitializeExtensions(WebKitWebContext* context, gpointer) {
  webkit_web_context_set_web_extensions_initialization_user_data(
      context, g_variant_new("(ss)", g.socketPath.c_str(), g.origins.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string extensions;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--fd") g.program = atoi(argv[i + 1]);
    if (key == "--extensions") extensions = argv[i + 1];
    if (key == "--origins") g.origins = argv[i + 1];
    if (key == "--size") sscanf(argv[i + 1], "%dx%d", &g.width, &g.height);
  }
  if (g.program < 0) {
    fprintf(stderr, "usage: browser-host --fd N --extensions DIR [--origins LIST] [--size WxH]\n");
    return 2;
  }
  // The offscreen view paints in software; the compositor's GL path has no window to draw in.
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  // Pages print to files only: no print server is asked for its printers.
  g_setenv("GTK_PRINT_BACKENDS", "file", TRUE);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "browser-host: no display\n");
    return 3;
  }
  if (!ListenForPages()) {
    fprintf(stderr, "browser-host: no bridge socket\n");
    return 4;
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  WebKitWebContext* context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_web_extensions_directory(context, extensions.c_str());
  g_signal_connect(context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions), nullptr);

  g.view = WEBKIT_WEB_VIEW(webkit_web_view_new_with_context(context));
  WebKitSettings* settings = webkit_web_view_get_settings(g.view);
  webkit_settings_set_javascript_can_access_clipboard(settings, TRUE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, TRUE);
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_default_charset(settings, "GBK");
  g_signal_connect(g.view, "decide-policy", G_CALLBACK(OnDecidePolicy), nullptr);
  g_signal_connect(g.view, "load-changed", G_CALLBACK(OnLoadChanged), nullptr);
  g_signal_connect(g.view, "context-menu", G_CALLBACK(OnContextMenu), nullptr);

  g.window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(g.window), g.width, g.height);
  gtk_widget_set_size_request(GTK_WIDGET(g.view), g.width, g.height);
  gtk_container_add(GTK_CONTAINER(g.window), GTK_WIDGET(g.view));
  g_signal_connect(g.window, "damage-event", G_CALLBACK(OnDamage), nullptr);
  gtk_widget_show_all(g.window);

  g_unix_fd_add(g.program, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnProgramReadable, nullptr);
  g_timeout_add(30, SendFrameIfDue, nullptr);
  SendProgram(Message{kReady, {}});
  gtk_main();

  for (auto& d : g.decisions) g_object_unref(d.second);
  unlink(g.socketPath.c_str());
  rmdir(g.socketDir.c_str());
  return 0;
}
