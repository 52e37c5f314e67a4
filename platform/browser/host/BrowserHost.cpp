// browser-host: the HTML engine views of one program, run in a process of their own so that the
// engine's graphics start-up, its need of a display and its memory stay out of the program. All
// the program's views live here and share one engine context (one network process, one
// cookie store); each view's pages run in web processes of their own, so that one that dies
// fails only its view. The views render offscreen; their pictures go to the program, and the
// program's commands and input come back, over the socket given as --fd. The bridge extension
// of each page connects to this process, takes the page's origins and is handed on to the
// program, with which it then talks directly.
//
//   browser-host --fd N --extensions DIR
#include "../src/BrowserWire.h"

#include <curl/curl.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <webkit2/webkit2.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <thread>

using namespace browserwire;

namespace {

// How long a page may take to answer before a navigation away from it gives up on its web
// process (a page that loops, or a web process that hangs) and goes on in a new one.
const guint kPageAnswerMs = 1500;

struct View {
  unsigned id = 0;
  WebKitWebView* view = nullptr;
  GtkWidget* window = nullptr;
  int width = 800, height = 600;
  std::string origins;
  bool dirty = true;
  bool awaitingAck = false;
  bool focused = false;
  bool loaded = false;     // a load was started: the view has a web process to ask
  bool committed = false;  // a page is shown in a web process that is still there
  // The load asked for last, until its page is committed: a web process that ends before that
  // may have taken the request with it, and the load is asked for once more.
  std::string loadUri, loadHeaders;
  bool loadRetried = false;
  unsigned navigations = 0;  // the program's navigations of the view so far
  std::map<unsigned, WebKitPolicyDecision*> decisions;
  // A navigation whose before-event waits for the program: the POST the host carries out.
  struct Post {
    std::string url, headers, body;
  };
  std::map<unsigned, Post> posts;
  // The page of a POST is loaded from its bytes at its address: the engine's own navigation for
  // it raises no events of its own (the program had the POST's).
  std::string bytesLoad;
  // The context menu waiting for the program's choice: its id and the hit's link and image.
  unsigned menuId = 0;
  std::string menuLink, menuImage;
  // Page dialogs the program is showing, by id.
  std::map<unsigned, WebKitScriptDialog*> dialogs;
  unsigned nextDialog = 1;
  // The load that waits for the page to answer first, and the question's number.
  std::function<void(View&)> pendingLoad;
  unsigned pingToken = 0;
  guint pingTimer = 0;
};

struct Host {
  int program = -1;
  std::string programBuffer;
  WebKitWebContext* context = nullptr;
  WebKitSettings* settings = nullptr;
  std::map<unsigned, View*> views;
  std::string socketDir, socketPath;
  int listener = -1;
  std::map<int, std::string> connecting;  // page sockets before their hello: descriptor -> buffer
  unsigned nextNavigation = 1;
  unsigned nextPing = 1;
};

Host g;

View* FindView(unsigned id) {
  auto it = g.views.find(id);
  return it == g.views.end() ? nullptr : it->second;
}

View* ViewOf(const Message& m) { return FindView((unsigned)strtoul(m.Field(0).c_str(), nullptr, 10)); }

void SendProgram(const Message& m, int fd = -1) {
  if (g.program >= 0 && !Send(g.program, m, fd)) gtk_main_quit();
}

void SendEvent(View& v, const char* kind, unsigned navigation, const std::string& url) {
  SendProgram(Message{kEvent, {std::to_string(v.id), kind, std::to_string(navigation), url}});
}

std::string CurrentUri(View& v) {
  const char* uri = webkit_web_view_get_uri(v.view);
  return uri ? uri : "";
}

// ---- the page's picture ----

gboolean OnDamage(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<View*>(data)->dirty = true;
  return FALSE;
}

void SendFrame(View& v) {
  cairo_surface_t* source = gtk_offscreen_window_get_surface(GTK_OFFSCREEN_WINDOW(v.window));
  if (!source) return;
  v.dirty = false;
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, v.width, v.height);
  cairo_t* cr = cairo_create(image);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, source, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_flush(image);
  int stride = cairo_image_surface_get_stride(image);
  std::string pixels((const char*)cairo_image_surface_get_data(image), (size_t)stride * v.height);
  cairo_surface_destroy(image);
  v.awaitingAck = true;
  SendProgram(Message{kFrame,
                      {std::to_string(v.id), std::to_string(v.width), std::to_string(v.height),
                       std::to_string(stride), pixels}});
}

gboolean SendFramesIfDue(gpointer) {
  for (auto& entry : g.views) {
    View& v = *entry.second;
    if (v.dirty && !v.awaitingAck && g.program >= 0) SendFrame(v);
  }
  return G_SOURCE_CONTINUE;
}

// ---- page dialogs: shown by the program, the page waiting for the answer ----

gboolean OnScriptDialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  View& v = *static_cast<View*>(data);
  const char* kind = kAlert;
  std::string suggested;
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      kind = kAlert;
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      kind = kConfirm;
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT: {
      kind = kPrompt;
      const char* text = webkit_script_dialog_prompt_get_default_text(dialog);
      suggested = text ? text : "";
      break;
    }
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      kind = kLeave;
      break;
  }
  const unsigned id = v.nextDialog++;
  v.dialogs[id] = webkit_script_dialog_ref(dialog);
  const char* message = webkit_script_dialog_get_message(dialog);
  SendProgram(
      Message{kDialog, {std::to_string(v.id), std::to_string(id), kind, message ? message : "", suggested}});
  return TRUE;  // answered later, when the program's answer comes
}

void AnswerDialog(View& v, unsigned id, bool ok, const std::string& text) {
  auto it = v.dialogs.find(id);
  if (it == v.dialogs.end()) return;  // closed already (the page went away)
  WebKitScriptDialog* dialog = it->second;
  v.dialogs.erase(it);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, ok);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      if (ok) webkit_script_dialog_prompt_set_text(dialog, text.c_str());  // else the page gets null
      break;
    default:
      break;
  }
  webkit_script_dialog_close(dialog);
  webkit_script_dialog_unref(dialog);
}

// The page is left or closed: its dialogs end as cancelled.
void CloseDialogs(View& v) {
  while (!v.dialogs.empty()) AnswerDialog(v, v.dialogs.begin()->first, false, std::string());
}

// ---- navigation ----

void CancelPing(View& v) {
  if (v.pingTimer) g_source_remove(v.pingTimer);
  v.pingTimer = 0;
  v.pingToken = 0;
  v.pendingLoad = nullptr;
}

void RunPendingLoad(View& v) {
  std::function<void(View&)> load = std::move(v.pendingLoad);
  CancelPing(v);
  if (load) load(v);
}

// A page that does not answer is given up: its web process ends (the engine starts another for
// the next load) and no error is reported for it.
void EndWebProcess(View& v) {
  CloseDialogs(v);
  v.committed = false;
  webkit_web_view_terminate_web_process(v.view);
}

struct PingRef {
  unsigned view, token;
};

void OnPingAnswer(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<PingRef> ref(static_cast<PingRef*>(data));
  View* v = FindView(ref->view);
  GError* error = nullptr;
  if (v) {
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(v->view, result, &error);
    if (value) g_object_unref(value);
  }
  if (error) g_error_free(error);
  if (v && v->pingToken == ref->token) RunPendingLoad(*v);
}

gboolean OnPingTimeout(gpointer data) {
  PingRef* ref = static_cast<PingRef*>(data);
  View* v = FindView(ref->view);
  if (v && v->pingToken == ref->token) {
    // Ending the web process answers the question (with an error) at once: the load is taken
    // first, so it starts in the new web process and not in the one being ended.
    v->pingTimer = 0;
    std::function<void(View&)> load = std::move(v->pendingLoad);
    CancelPing(*v);
    EndWebProcess(*v);
    if (load) load(*v);
  }
  return G_SOURCE_REMOVE;
}

// Loads once the current page answers (a question to its web process); a page that does not
// answer within kPageAnswerMs, or that the program found not answering, loses its web process
// first. A page that waits inside a call to the program is left alone: it answers once the
// program returns.
void LoadWhenAnswering(View& v, const std::string& pageState, std::function<void(View&)> load) {
  CancelPing(v);
  CloseDialogs(v);
  const bool had = v.loaded;
  v.loaded = true;
  if (pageState == "waits" || !had) {
    load(v);
    return;
  }
  if (pageState == "stale" || !webkit_web_view_get_is_web_process_responsive(v.view)) {
    EndWebProcess(v);
    load(v);
    return;
  }
  v.pendingLoad = std::move(load);
  v.pingToken = g.nextPing++;
  webkit_web_view_evaluate_javascript(v.view, "0", -1, nullptr, nullptr, nullptr, OnPingAnswer,
                                      new PingRef{v.id, v.pingToken});
  v.pingTimer =
      g_timeout_add_full(G_PRIORITY_DEFAULT, kPageAnswerMs, OnPingTimeout, new PingRef{v.id, v.pingToken},
                         [](gpointer p) { delete static_cast<PingRef*>(p); });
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

// "Name: value" lines, as the program gave them.
std::vector<std::pair<std::string, std::string>> HeaderLines(const std::string& headers) {
  std::vector<std::pair<std::string, std::string>> out;
  for (std::string line : SplitList(headers, '\n')) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    size_t colon = line.find(':');
    if (colon == std::string::npos || colon == 0) continue;
    std::string value = line.substr(colon + 1);
    while (!value.empty() && (value[0] == ' ' || value[0] == '\t')) value.erase(0, 1);
    out.emplace_back(line.substr(0, colon), value);
  }
  return out;
}

// ---- POST: carried out here, since the engine's requests carry no body ----
// The request goes out with the body and headers byte for byte as the program gave them, the
// engine's cookies and user agent; its answer (after redirects) is loaded into the view from
// its bytes at its address, and the cookies it set go back to the engine.

struct PostJob {
  unsigned view = 0;
  std::string url, headers, body, userAgent;
  std::vector<std::string> cookiesIn;  // the engine's cookies, in the cookie file form
  std::vector<SoupCookie*> cookiesBefore;
  // The answer.
  CURLcode result = CURLE_OK;
  std::string error, finalUrl, contentType, page;
  std::vector<std::string> cookiesOut;
  int pendingCookieCalls = 0;
  ~PostJob() {
    for (SoupCookie* c : cookiesBefore) soup_cookie_free(c);
  }
};

size_t CollectBody(char* data, size_t size, size_t count, void* job) {
  static_cast<PostJob*>(job)->page.append(data, size * count);
  return size * count;
}

std::string CookieLine(SoupCookie* c) {
  const char* domain = soup_cookie_get_domain(c);
  GDateTime* expires = soup_cookie_get_expires(c);
  std::string d = domain ? domain : "";
  return std::string(soup_cookie_get_http_only(c) ? "#HttpOnly_" : "") + d + "\t" +
         (!d.empty() && d[0] == '.' ? "TRUE" : "FALSE") + "\t" +
         (soup_cookie_get_path(c) ? soup_cookie_get_path(c) : "/") + "\t" +
         (soup_cookie_get_secure(c) ? "TRUE" : "FALSE") + "\t" +
         std::to_string(expires ? (long long)g_date_time_to_unix(expires) : 0) + "\t" +
         soup_cookie_get_name(c) + "\t" + soup_cookie_get_value(c);
}

SoupCookie* CookieOfLine(const std::string& line) {
  std::string text = line;
  bool httpOnly = text.rfind("#HttpOnly_", 0) == 0;
  if (httpOnly) text = text.substr(10);
  std::vector<std::string> f;
  size_t start = 0;
  for (;;) {
    size_t tab = text.find('\t', start);
    f.push_back(text.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) break;
    start = tab + 1;
  }
  if (f.size() < 7) return nullptr;
  SoupCookie* c = soup_cookie_new(f[5].c_str(), f[6].c_str(), f[0].c_str(), f[2].c_str(), -1);
  long long expires = atoll(f[4].c_str());
  if (expires > 0) {
    GDateTime* when = g_date_time_new_from_unix_utc(expires);
    soup_cookie_set_expires(c, when);
    g_date_time_unref(when);
  }
  soup_cookie_set_secure(c, f[3] == "TRUE");
  soup_cookie_set_http_only(c, httpOnly);
  return c;
}

bool SameCookie(SoupCookie* a, SoupCookie* b) {
  auto same = [](const char* x, const char* y) { return g_strcmp0(x, y) == 0; };
  return same(soup_cookie_get_name(a), soup_cookie_get_name(b)) &&
         same(soup_cookie_get_domain(a), soup_cookie_get_domain(b)) &&
         same(soup_cookie_get_path(a), soup_cookie_get_path(b));
}

void RunPost(PostJob* job) {
  CURL* curl = curl_easy_init();
  char error[CURL_ERROR_SIZE] = {0};
  curl_slist* headers = nullptr;
  bool typed = false;
  for (const auto& h : HeaderLines(job->headers)) {
    headers = curl_slist_append(headers, (h.first + ": " + h.second).c_str());
    if (g_ascii_strcasecmp(h.first.c_str(), "Content-Type") == 0) typed = true;
  }
  // A form post, as the engine would send one, unless the program said what the body is.
  if (!typed) headers = curl_slist_append(headers, "Content-Type: application/x-www-form-urlencoded");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, job->url.c_str());
  curl_easy_setopt(curl, CURLOPT_POST, 1L);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, job->body.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, (curl_off_t)job->body.size());
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, job->userAgent.c_str());
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 20L);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, error);
  if (const char* ca = getenv("SUITE_CA_FILE")) curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
  curl_easy_setopt(curl, CURLOPT_COOKIEFILE, "");  // the cookie engine, filled with the engine's
  for (const std::string& line : job->cookiesIn) curl_easy_setopt(curl, CURLOPT_COOKIELIST, line.c_str());
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, job);
  job->result = curl_easy_perform(curl);
  job->error = error[0] ? error : curl_easy_strerror(job->result);
  char* url = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) job->finalUrl = url;
  char* type = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) job->contentType = type;
  curl_slist* cookies = nullptr;
  if (curl_easy_getinfo(curl, CURLINFO_COOKIELIST, &cookies) == CURLE_OK)
    for (curl_slist* c = cookies; c; c = c->next) job->cookiesOut.push_back(c->data);
  curl_slist_free_all(cookies);
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}

void LoadPostPage(PostJob* job) {
  std::unique_ptr<PostJob> owned(job);
  View* v = FindView(job->view);
  if (!v) return;
  const std::string at = job->finalUrl.empty() ? job->url : job->finalUrl;
  v->bytesLoad = at;
  if (job->result != CURLE_OK) {
    gchar* error = g_markup_escape_text(job->error.c_str(), -1);  // it may quote the address
    std::string html =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head><body><p>无法显示该网页</p><p>" +
        std::string(error) + "</p></body></html>";
    g_free(error);
    webkit_web_view_load_alternate_html(v->view, html.c_str(), at.c_str(), at.c_str());
    return;
  }
  // "text/html; charset=gbk": the type, and the charset when the answer names one.
  std::string mime = job->contentType.substr(0, job->contentType.find(';')), charset;
  std::string lower = job->contentType;
  for (char& c : lower) c = g_ascii_tolower(c);
  const size_t cs = lower.find("charset=");
  if (cs != std::string::npos) {
    charset = job->contentType.substr(cs + 8);
    charset = charset.substr(0, charset.find_first_of("; "));
    if (!charset.empty() && charset[0] == '"') charset = charset.substr(1, charset.find('"', 1) - 1);
  }
  while (!mime.empty() && mime.back() == ' ') mime.pop_back();
  GBytes* bytes = g_bytes_new(job->page.data(), job->page.size());
  webkit_web_view_load_bytes(v->view, bytes, mime.empty() ? "text/html" : mime.c_str(),
                             charset.empty() ? nullptr : charset.c_str(), at.c_str());
  g_bytes_unref(bytes);
}

void OnCookieChanged(GObject*, GAsyncResult*, gpointer data) {
  PostJob* job = static_cast<PostJob*>(data);
  if (--job->pendingCookieCalls == 0) LoadPostPage(job);
}

// Back on the main loop with the answer: the cookies first, then the page.
gboolean OnPostDone(gpointer data) {
  PostJob* job = static_cast<PostJob*>(data);
  WebKitCookieManager* manager =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(g.context));
  std::vector<SoupCookie*> after;
  for (const std::string& line : job->cookiesOut)
    if (SoupCookie* c = CookieOfLine(line)) after.push_back(c);
  job->pendingCookieCalls = 1;
  for (SoupCookie* c : after) {
    ++job->pendingCookieCalls;
    webkit_cookie_manager_add_cookie(manager, c, nullptr, OnCookieChanged, job);
  }
  for (SoupCookie* c : job->cookiesBefore) {
    bool kept = std::any_of(after.begin(), after.end(), [&](SoupCookie* a) { return SameCookie(a, c); });
    if (kept) continue;
    ++job->pendingCookieCalls;
    webkit_cookie_manager_delete_cookie(manager, c, nullptr, OnCookieChanged, job);
  }
  for (SoupCookie* c : after) soup_cookie_free(c);
  OnCookieChanged(nullptr, nullptr, job);
  return G_SOURCE_REMOVE;
}

void OnCookiesForPost(GObject* manager, GAsyncResult* result, gpointer data) {
  PostJob* job = static_cast<PostJob*>(data);
  GList* cookies =
      webkit_cookie_manager_get_all_cookies_finish(WEBKIT_COOKIE_MANAGER(manager), result, nullptr);
  for (GList* l = cookies; l; l = l->next) {
    SoupCookie* c = static_cast<SoupCookie*>(l->data);
    job->cookiesIn.push_back(CookieLine(c));
    job->cookiesBefore.push_back(c);
  }
  g_list_free(cookies);
  std::thread([job] {
    RunPost(job);
    g_idle_add(OnPostDone, job);
  }).detach();
}

void StartPost(View& v, const View::Post& post) {
  auto* job = new PostJob;
  job->view = v.id;
  job->url = post.url;
  job->headers = post.headers;
  job->body = post.body;
  const char* agent = webkit_settings_get_user_agent(g.settings);
  job->userAgent = agent ? agent : "";
  WebKitCookieManager* manager =
      webkit_website_data_manager_get_cookie_manager(webkit_web_context_get_website_data_manager(g.context));
  webkit_cookie_manager_get_all_cookies(manager, nullptr, OnCookiesForPost, job);
}

// The program's Navigate flags.
const unsigned kNoHistory = 0x2;

void LoadRequest(View& view, const std::string& uri, const std::string& headers) {
  WebKitURIRequest* request = webkit_uri_request_new(uri.c_str());
  SoupMessageHeaders* soupHeaders = webkit_uri_request_get_http_headers(request);
  for (const auto& h : HeaderLines(headers))
    if (soupHeaders) soup_message_headers_replace(soupHeaders, h.first.c_str(), h.second.c_str());
  view.bytesLoad.clear();
  view.loadUri = uri;
  view.loadHeaders = headers;
  webkit_web_view_load_request(view.view, request);
  g_object_unref(request);
}

// A JSON string of UTF-8 text (a script's string literal too).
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

struct ReplaceRef {
  unsigned view;
  std::string uri;
};

void OnReplaceAnswer(GObject*, GAsyncResult* result, gpointer data) {
  std::unique_ptr<ReplaceRef> ref(static_cast<ReplaceRef*>(data));
  View* v = FindView(ref->view);
  if (!v) return;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_evaluate_javascript_finish(v->view, result, &error);
  if (value) g_object_unref(value);
  if (!error) return;
  g_error_free(error);
  LoadRequest(*v, ref->uri, std::string());  // the page could not go: an ordinary load
}

// A navigation that adds no entry to the view's history: the page shown replaces itself by the
// address (location.replace, run in a script world of its own that the page cannot change).
// False when the view shows no page that can.
bool ReplaceCurrentEntry(View& v, const std::string& uri) {
  if (!v.committed || (uri.rfind("http://", 0) != 0 && uri.rfind("https://", 0) != 0)) return false;
  v.bytesLoad.clear();
  v.loadUri = uri;
  v.loadHeaders.clear();
  const std::string script = "location.replace(" + JsonText(uri) + ")";
  webkit_web_view_evaluate_javascript(v.view, script.c_str(), -1, "suite-navigation", nullptr, nullptr,
                                      OnReplaceAnswer, new ReplaceRef{v.id, uri});
  return true;
}

void Navigate(View& v, const Message& m) {
  ++v.navigations;
  std::string uri = ToUri(m.Field(1));
  const std::string& headers = m.Field(2);
  const std::string& body = m.Field(3);
  const std::string& pageState = m.Field(4);
  const unsigned flags = (unsigned)strtoul(m.Field(5).c_str(), nullptr, 10);
  if (!body.empty() && (uri.rfind("http://", 0) == 0 || uri.rfind("https://", 0) == 0)) {
    // The program hears of the navigation first, and may cancel it.
    LoadWhenAnswering(v, pageState, [uri, headers, body](View& view) {
      const unsigned id = g.nextNavigation++;
      view.posts[id] = View::Post{uri, headers, body};
      SendEvent(view, kBeforeNavigate, id, uri);
    });
    return;
  }
  LoadWhenAnswering(v, pageState, [uri, headers, flags](View& view) {
    view.loadRetried = false;
    if ((flags & kNoHistory) && headers.empty() && ReplaceCurrentEntry(view, uri)) return;
    LoadRequest(view, uri, headers);
  });
}

gboolean OnDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                        gpointer data) {
  View& v = *static_cast<View*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  std::string uri = webkit_uri_request_get_uri(request);
  if (!v.bytesLoad.empty() && uri == v.bytesLoad && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_OTHER) {
    v.bytesLoad.clear();  // the page of a POST the program heard of already
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  unsigned id = g.nextNavigation++;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    // No second engine window: the program decides where the page goes.
    webkit_policy_decision_ignore(decision);
    SendEvent(v, kNewWindow, id, uri);
    return TRUE;
  }
  g_object_ref(decision);
  v.decisions[id] = decision;
  SendEvent(v, kBeforeNavigate, id, uri);
  return TRUE;
}

// A page's window.open comes here rather than as a policy decision: the program decides where it
// goes, as for a link to a new window, and the page gets no window of the engine's (null).
GtkWidget* OnCreateWindow(WebKitWebView*, WebKitNavigationAction* action, gpointer data) {
  View& v = *static_cast<View*>(data);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = request ? webkit_uri_request_get_uri(request) : nullptr;
  if (uri && *uri) SendEvent(v, kNewWindow, g.nextNavigation++, uri);
  return nullptr;
}

void OnPolicyReply(View& v, const Message& m) {
  const unsigned id = (unsigned)strtoul(m.Field(1).c_str(), nullptr, 10);
  const bool go = m.Field(2) == "1";
  auto post = v.posts.find(id);
  if (post != v.posts.end()) {
    View::Post p = post->second;
    v.posts.erase(post);
    if (go) StartPost(v, p);
    return;
  }
  auto it = v.decisions.find(id);
  if (it == v.decisions.end()) return;
  if (go) {
    webkit_policy_decision_use(it->second);
  } else {
    webkit_policy_decision_ignore(it->second);
  }
  g_object_unref(it->second);
  v.decisions.erase(it);
}

void OnLoadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  View& v = *static_cast<View*>(data);
  if (event == WEBKIT_LOAD_STARTED) SendEvent(v, kLoadStarted, 0, CurrentUri(v));
  if (event == WEBKIT_LOAD_COMMITTED) {
    v.committed = true;
    v.loadUri.clear();
    v.loadRetried = false;
    SendEvent(v, kNavigateComplete, 0, CurrentUri(v));
  }
  if (event == WEBKIT_LOAD_FINISHED) {
    v.dirty = true;
    SendEvent(v, kDownloadComplete, 0, CurrentUri(v));
    const char* title = webkit_web_view_get_title(v.view);
    SendProgram(
        Message{kEvent, {std::to_string(v.id), kDocumentComplete, "0", CurrentUri(v), title ? title : ""}});
  }
}

// A web process that crashed fails its view's page; one this process ended is no failure.
void OnWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
  View& v = *static_cast<View*>(data);
  CloseDialogs(v);
  v.committed = false;
  if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API) return;
  // The program asked for another page after this one's process had ended and before the engine
  // knew it: the new page is what the view shows now. A load that waited for the page to answer
  // starts now; one that had started went with the process and is asked for again.
  if (v.pendingLoad) {
    RunPendingLoad(v);
    return;
  }
  if (!v.loadUri.empty() && !v.loadRetried) {
    v.loadRetried = true;
    const std::string uri = v.loadUri, headers = v.loadHeaders;
    LoadRequest(v, uri, headers);
    return;
  }
  SendProgram(Message{kPageEnded, {std::to_string(v.id), std::to_string(v.navigations)}});
}

// ---- input ----

void EnsureFocus(View& v) {
  if (v.focused) return;
  v.focused = true;
  gtk_widget_grab_focus(GTK_WIDGET(v.view));
}

void OnInput(View& v, const Message& m) {
  GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(v.view));
  if (!target) return;
  EnsureFocus(v);
  const std::string& kind = m.Field(1);
  if (kind == "text") {
    // Text an input method composed: inserted where the caret is, as the engine's own input
    // method commits it (one input event, the text whole, whatever its characters).
    webkit_web_view_execute_editing_command_with_argument(v.view, "InsertText", m.Field(7).c_str());
    return;
  }
  double x = atof(m.Field(2).c_str()), y = atof(m.Field(3).c_str());
  guint button = (guint)atoi(m.Field(4).c_str());
  guint state = (guint)atoi(m.Field(5).c_str());
  guint keyval = (guint)strtoul(m.Field(6).c_str(), nullptr, 10);
  GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default());
  GdkEvent* ev = nullptr;
  if (kind == "down" || kind == "up" || kind == "double") {
    ev = gdk_event_new(kind == "up"     ? GDK_BUTTON_RELEASE
                       : kind == "down" ? GDK_BUTTON_PRESS
                                        : GDK_2BUTTON_PRESS);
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
    ev->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(v.window)));
    ev->key.send_event = TRUE;
    ev->key.time = GDK_CURRENT_TIME;
    ev->key.keyval = keyval;
    ev->key.state = state;
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval,
                                          &keys, &count) &&
        count > 0) {
      ev->key.hardware_keycode = (guint16)keys[0].keycode;
    }
    g_free(keys);
    ev->key.string = g_strdup(m.Field(7).c_str());
    ev->key.length = (gint)m.Field(7).size();
    gdk_event_set_device(ev, gdk_seat_get_keyboard(seat));
  }
  if (!ev) return;
  // Straight to the view: the main loop's grab handling would ask the X server about the pointer
  // of an offscreen window, which it refuses.
  gtk_widget_event(kind == "key" || kind == "keyup" ? v.window : GTK_WIDGET(v.view), ev);
  gdk_event_free(ev);
}

// ---- printing ----

// One page print to a PDF file; it answers the program once, when the engine is done.
struct PagePrint {
  std::string view, request, path, error;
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
  SendProgram(Message{kPrintResult,
                      {job->view, job->request, written ? kOk : kFailed,
                       std::string(1, kText) + (written ? "" : job->error)}});
  delete job;
  g_object_unref(operation);
}

// The page as the engine prints it (its print style sheet, page breaks, text as text) into a PDF
// file, without a dialog, through GTK's file printer.
void PrintPage(View& v, const Message& m) {
  auto* job = new PagePrint{m.Field(0), m.Field(1), m.Field(2), "print failed", false};
  double width = atof(m.Field(3).c_str()), height = atof(m.Field(4).c_str()),
         margin = atof(m.Field(5).c_str());
  char* uri = g_filename_to_uri(job->path.c_str(), nullptr, nullptr);
  if (!uri || width < 10 || height < 10 || margin < 0 || 2 * margin >= std::min(width, height)) {
    g_free(uri);
    SendProgram(Message{kPrintResult,
                        {job->view, job->request, kFailed, std::string(1, kText) + "bad print settings"}});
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
  WebKitPrintOperation* operation = webkit_print_operation_new(v.view);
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
                       gpointer data) {
  View& v = *static_cast<View*>(data);
  double x = 0, y = 0;
  if (event) gdk_event_get_coords(event, &x, &y);
  v.menuId++;
  const char* link = hit ? webkit_hit_test_result_get_link_uri(hit) : nullptr;
  const char* image = hit ? webkit_hit_test_result_get_image_uri(hit) : nullptr;
  v.menuLink = link ? link : "";
  v.menuImage = image ? image : "";
  Message m{kContextMenu,
            {std::to_string(v.id), std::to_string(v.menuId), std::to_string((int)x), std::to_string((int)y)}};
  const size_t itemsStart = m.fields.size();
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
  if (std::find(m.fields.begin() + itemsStart, m.fields.end(), "selectall") == m.fields.end()) {
    if (!lastWasSeparator) m.fields.push_back("-");
    m.fields.push_back("selectall");
  }
  m.fields.push_back("-");
  m.fields.push_back("print");  // carried out by the program, on its printers
  SendProgram(m);
  return TRUE;
}

void OnMenuChoice(View& v, const Message& m) {
  if (strtoul(m.Field(1).c_str(), nullptr, 10) != v.menuId) return;  // an older menu's late answer
  const std::string& action = m.Field(2);
  auto load = [&v](std::function<void(View&)> what) { LoadWhenAnswering(v, "", std::move(what)); };
  if (action == "back")
    load([](View& w) { webkit_web_view_go_back(w.view); });
  else if (action == "forward")
    load([](View& w) { webkit_web_view_go_forward(w.view); });
  else if (action == "stop")
    webkit_web_view_stop_loading(v.view);
  else if (action == "reload")
    load([](View& w) { webkit_web_view_reload(w.view); });
  else if (action == "openlink" && !v.menuLink.empty()) {
    const std::string link = v.menuLink;
    load([link](View& w) { webkit_web_view_load_uri(w.view, link.c_str()); });
  } else if (action == "openlinknew" && !v.menuLink.empty())
    SendEvent(v, kNewWindow, 0, v.menuLink);
  else if (action == "openimagenew" && !v.menuImage.empty())
    SendEvent(v, kNewWindow, 0, v.menuImage);
  else if (action == "cut")
    webkit_web_view_execute_editing_command(v.view, WEBKIT_EDITING_COMMAND_CUT);
  else if (action == "copy")
    webkit_web_view_execute_editing_command(v.view, WEBKIT_EDITING_COMMAND_COPY);
  else if (action == "paste")
    webkit_web_view_execute_editing_command(v.view, WEBKIT_EDITING_COMMAND_PASTE);
  else if (action == "delete")
    webkit_web_view_execute_editing_command(v.view, "Delete");
  else if (action == "selectall")
    webkit_web_view_execute_editing_command(v.view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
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
    "    data.items.add(new File([Uint8Array.from(atob(contents[i]), function(c) { return c.charCodeAt(0); "
    "})],"
    "                            names[i]));"
    "  data.setData('text/uri-list', uris.join('\\r\\n'));"
    "} else {"
    "  data.setData('text/plain', text);"
    "}"
    "function fire(type) {"
    "  var e = new DragEvent(type, { bubbles: true, cancelable: true, clientX: x, clientY: y, dataTransfer: "
    "data });"
    "  return target.dispatchEvent(e);"
    "}"
    "fire('dragenter'); fire('dragover');"
    "if (!fire('drop')) return true;"
    "var editable = target.isContentEditable || ((target.tagName == 'INPUT' || target.tagName == 'TEXTAREA') "
    "&&"
    "               !target.readOnly && !target.disabled);"
    "if (!editable) return false;"
    "target.focus();"
    "document.execCommand('insertText', false, kind == 'files' ? names.join(' ') : text);"
    "return true;";

void OnDropDone(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (error) {
    fprintf(stderr, "browser-host: the drop failed in the page: %s\n", error->message);
    g_error_free(error);
  }
  if (value) g_object_unref(value);
}

void OnDrop(View& v, const Message& m) {
  const std::string& kind = m.Field(3);
  std::string names, contents, uris;
  if (kind == "files") {
    // Fields after the kind: path, contents, path, contents, ...
    for (size_t i = 4; i + 1 < m.fields.size(); i += 2) {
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
  std::string drop = "{\"x\":" + std::to_string(atoi(m.Field(1).c_str())) +
                     ",\"y\":" + std::to_string(atoi(m.Field(2).c_str())) + ",\"kind\":" + JsonText(kind) +
                     ",\"names\":[" + names + "],\"contents\":[" + contents + "],\"uris\":[" + uris +
                     "],\"text\":" + JsonText(kind == "files" ? "" : m.Field(4)) + "}";
  GVariantBuilder args;
  g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&args, "{sv}", "drop", g_variant_new_string(drop.c_str()));
  webkit_web_view_call_async_javascript_function(v.view, kDropFunction, -1, g_variant_builder_end(&args),
                                                 nullptr, nullptr, nullptr, OnDropDone, nullptr);
}

// ---- views ----

void CreateView(const Message& m) {
  const unsigned id = (unsigned)strtoul(m.Field(0).c_str(), nullptr, 10);
  if (!id || FindView(id)) return;
  auto* v = new View;
  v->id = id;
  v->width = std::max(1, atoi(m.Field(1).c_str()));
  v->height = std::max(1, atoi(m.Field(2).c_str()));
  v->origins = m.Field(3);
  g.views[id] = v;
  v->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g.context, "settings", g.settings, nullptr));
  g_signal_connect(v->view, "decide-policy", G_CALLBACK(OnDecidePolicy), v);
  g_signal_connect(v->view, "create", G_CALLBACK(OnCreateWindow), v);
  g_signal_connect(v->view, "load-changed", G_CALLBACK(OnLoadChanged), v);
  g_signal_connect(v->view, "context-menu", G_CALLBACK(OnContextMenu), v);
  g_signal_connect(v->view, "script-dialog", G_CALLBACK(OnScriptDialog), v);
  g_signal_connect(v->view, "web-process-terminated", G_CALLBACK(OnWebProcessTerminated), v);
  v->window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(v->window), v->width, v->height);
  gtk_widget_set_size_request(GTK_WIDGET(v->view), v->width, v->height);
  gtk_container_add(GTK_CONTAINER(v->window), GTK_WIDGET(v->view));
  g_signal_connect(v->window, "damage-event", G_CALLBACK(OnDamage), v);
  gtk_widget_show_all(v->window);
}

void CloseView(View* v) {
  CancelPing(*v);
  CloseDialogs(*v);
  for (auto& d : v->decisions) {
    webkit_policy_decision_ignore(d.second);
    g_object_unref(d.second);
  }
  g.views.erase(v->id);
  g_signal_handlers_disconnect_by_data(v->view, v);
  g_signal_handlers_disconnect_by_data(v->window, v);
  // Its web process goes with it at once, also when its page loops.
  if (v->loaded) webkit_web_view_terminate_web_process(v->view);
  gtk_widget_destroy(v->window);
  delete v;
}

// ---- the sockets ----

void OnProgramMessage(const Message& m) {
  if (m.type == kQuit) {
    gtk_main_quit();
    return;
  }
  if (m.type == kCreateView) {
    CreateView(m);
    return;
  }
  View* v = ViewOf(m);
  if (!v) return;
  switch (m.type) {
    case kCloseView:
      CloseView(v);
      break;
    case kNavigate:
      Navigate(*v, m);
      break;
    case kSetOrigins:
      v->origins = m.Field(1);
      break;
    case kResize:
      v->width = std::max(1, atoi(m.Field(1).c_str()));
      v->height = std::max(1, atoi(m.Field(2).c_str()));
      gtk_widget_set_size_request(GTK_WIDGET(v->view), v->width, v->height);
      gtk_window_resize(GTK_WINDOW(v->window), v->width, v->height);
      v->dirty = true;
      break;
    case kPolicyReply:
      OnPolicyReply(*v, m);
      break;
    case kFrameAck:
      v->awaitingAck = false;
      break;
    case kInput:
      OnInput(*v, m);
      break;
    case kPrint:
      PrintPage(*v, m);
      break;
    case kMenuChoice:
      OnMenuChoice(*v, m);
      break;
    case kDrop:
      OnDrop(*v, m);
      break;
    case kDialogReply:
      AnswerDialog(*v, (unsigned)strtoul(m.Field(1).c_str(), nullptr, 10), m.Field(2) == "1", m.Field(3));
      break;
    default:
      break;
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

// A page says which it is: it gets its view's origins, and its socket goes to the program.
gboolean OnPageReadable(gint fd, GIOCondition, gpointer) {
  std::string& buffer = g.connecting[fd];
  Message hello;
  int got = 0;
  if (ReadSome(fd, buffer) && (got = Decode(buffer, &hello)) == 0) return G_SOURCE_CONTINUE;
  g.connecting.erase(fd);
  View* v = nullptr;
  if (got > 0 && hello.type == kHello) {
    const guint64 page = g_ascii_strtoull(hello.Field(0).c_str(), nullptr, 10);
    for (auto& entry : g.views)
      if (webkit_web_view_get_page_id(entry.second->view) == page) v = entry.second;
  }
  if (v && Send(fd, Message{kSetup, {v->origins}}))
    SendProgram(Message{kPageConnected, {std::to_string(v->id), hello.Field(1)}}, fd);
  close(fd);
  return G_SOURCE_REMOVE;
}

gboolean OnPageConnect(gint listener, GIOCondition, gpointer) {
  int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
  if (fd >= 0) {
    g.connecting[fd];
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
  if (g.listener < 0 || bind(g.listener, (sockaddr*)&addr, sizeof addr) != 0 || listen(g.listener, 16) != 0)
    return false;
  g_unix_fd_add(g.listener, G_IO_IN, OnPageConnect, nullptr);
  return true;
}

void OnInitializeExtensions(WebKitWebContext* context, gpointer) {
  webkit_web_context_set_web_extensions_initialization_user_data(context,
                                                                 g_variant_new("(s)", g.socketPath.c_str()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string extensions;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string key = argv[i];
    if (key == "--fd") g.program = atoi(argv[i + 1]);
    if (key == "--extensions") extensions = argv[i + 1];
  }
  if (g.program < 0) {
    fprintf(stderr, "usage: browser-host --fd N --extensions DIR\n");
    return 2;
  }
  // The offscreen views paint in software; the compositor's GL path has no window to draw in.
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
  curl_global_init(CURL_GLOBAL_DEFAULT);
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  g.context =
      WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, nullptr));
  webkit_web_context_set_cache_model(g.context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  webkit_web_context_set_web_extensions_directory(g.context, extensions.c_str());
  g_signal_connect(g.context, "initialize-web-extensions", G_CALLBACK(OnInitializeExtensions), nullptr);

  g.settings = webkit_settings_new();
  webkit_settings_set_javascript_can_access_clipboard(g.settings, TRUE);
  // A local page reads no other file: each file is an origin of its own.
  webkit_settings_set_allow_file_access_from_file_urls(g.settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(g.settings, FALSE);
  webkit_settings_set_hardware_acceleration_policy(g.settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_default_charset(g.settings, "GBK");

  g_unix_fd_add(g.program, (GIOCondition)(G_IO_IN | G_IO_HUP | G_IO_ERR), OnProgramReadable, nullptr);
  g_timeout_add(30, SendFramesIfDue, nullptr);
  SendProgram(Message{kReady, {g.socketDir}});  // the program removes it should this process be killed
  gtk_main();

  while (!g.views.empty()) CloseView(g.views.begin()->second);
  unlink(g.socketPath.c_str());
  rmdir(g.socketDir.c_str());
  return 0;
}
