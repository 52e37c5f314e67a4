/* The reference of browser_bench: the engine used directly, as a program embedding it would,
 * with the same settings as the browser layer's helper (offscreen views, software painting, one
 * ephemeral context). It does the bench's calls through the engine's own script message handler.
 *
 * Usage: browser_bench_bare PAGE_URI CALLS SPACED_CALLS VIEWS
 * Prints, one a line:
 *   "call_us X"    a page's call to the program (postMessage with a reply, awaited), per call,
 *                  CALLS in a row
 *   "spaced_us X"  the same, SPACED_CALLS calls 5 ms apart
 *   "script_us X"  a program's call to a page function (evaluate_javascript), per call
 *   "views N"      after the N-th view has loaded its page; then waits for a line on stdin (the
 *                  bench measures the memory meanwhile) before the next view. */
#include <gtk/gtk.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

static WebKitWebContext* g_context;
static WebKitSettings* g_settings;
static WebKitUserContentManager* g_content;
static int g_loaded;
static int g_pending;
static double g_number;

static gboolean OnEcho(WebKitUserContentManager* manager, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer data) {
  (void)manager, (void)data;
  char* text = jsc_value_to_string(value);
  JSCValue* answer = jsc_value_new_string(jsc_value_get_context(value), text);
  webkit_script_message_reply_return_value(reply, answer);
  g_object_unref(answer);
  g_free(text);
  return TRUE;
}

static void OnLoadChanged(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  (void)view, (void)data;
  if (event == WEBKIT_LOAD_FINISHED) g_loaded = 1;
}

static WebKitWebView* NewView(const char* uri) {
  WebKitWebView* view =
      WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", g_context, "settings", g_settings,
                                   "user-content-manager", g_content, NULL));
  g_signal_connect(view, "load-changed", G_CALLBACK(OnLoadChanged), NULL);
  GtkWidget* window = gtk_offscreen_window_new();
  gtk_window_set_default_size(GTK_WINDOW(window), 640, 480);
  gtk_widget_set_size_request(GTK_WIDGET(view), 640, 480);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  gtk_widget_show_all(window);
  g_loaded = 0;
  webkit_web_view_load_uri(view, uri);
  while (!g_loaded) g_main_context_iteration(NULL, TRUE);
  return view;
}

/* The number a script gave, or the end of the run. */
static void TakeNumber(JSCValue* value, GError* error) {
  if (!value) {
    fprintf(stderr, "browser_bench_bare: %s\n", error ? error->message : "no result");
    exit(1);
  }
  g_number = jsc_value_to_double(value);
  g_object_unref(value);
  g_pending = 0;
}

static void OnResult(GObject* object, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  TakeNumber(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(object), result, &error), error);
}

static void OnAsyncResult(GObject* object, GAsyncResult* result, gpointer data) {
  (void)data;
  GError* error = NULL;
  TakeNumber(webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(object), result, &error),
             error);
}

static double Best(double a, double b, double c) {
  double best = a < b ? a : b;
  return best < c ? best : c;
}

static void Wait(void) {
  while (g_pending) g_main_context_iteration(NULL, TRUE);
}

/* The page's own loop of calls to the program (function: "bareCalls" or "bareSpaced"); its answer
 * is the time per call in µs. */
static double PageCalls(WebKitWebView* view, const char* function, int calls) {
  char script[64];
  snprintf(script, sizeof script, "return await %s(%d);", function, calls);
  g_pending = 1;
  webkit_web_view_call_async_javascript_function(view, script, -1, NULL, NULL, NULL, NULL, OnAsyncResult,
                                                 NULL);
  Wait();
  return g_number;
}

static double ScriptCalls(WebKitWebView* view, int calls) {
  gint64 start = g_get_monotonic_time();
  for (int i = 0; i < calls; ++i) {
    g_pending = 1;
    webkit_web_view_evaluate_javascript(view, "add(1, 2)", -1, NULL, NULL, NULL, OnResult, NULL);
    Wait();
    if (g_number != 3) {
      fprintf(stderr, "browser_bench_bare: add gave %g\n", g_number);
      exit(1);
    }
  }
  return (double)(g_get_monotonic_time() - start) / calls;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: browser_bench_bare PAGE_URI CALLS SPACED_CALLS VIEWS\n");
    return 2;
  }
  const char* uri = argv[1];
  const int calls = atoi(argv[2]), spaced = atoi(argv[3]), views = atoi(argv[4]);
  g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "browser_bench_bare: no display\n");
    return 3;
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new_ephemeral();
  g_context = WEBKIT_WEB_CONTEXT(g_object_new(WEBKIT_TYPE_WEB_CONTEXT, "website-data-manager", data, NULL));
  webkit_web_context_set_cache_model(g_context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  g_settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(g_settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  webkit_settings_set_default_charset(g_settings, "GBK");
  g_content = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler_with_reply(g_content, "echo", NULL);
  g_signal_connect(g_content, "script-message-with-reply-received::echo", G_CALLBACK(OnEcho), NULL);

  WebKitWebView* first = NewView(uri);
  PageCalls(first, "bareCalls", calls / 10 + 1); /* warm up */
  ScriptCalls(first, calls / 10 + 1);
  printf("call_us %.1f\n", Best(PageCalls(first, "bareCalls", calls), PageCalls(first, "bareCalls", calls),
                                PageCalls(first, "bareCalls", calls)));
  printf("spaced_us %.1f\n",
         Best(PageCalls(first, "bareSpaced", spaced), PageCalls(first, "bareSpaced", spaced),
              PageCalls(first, "bareSpaced", spaced)));
  printf("script_us %.1f\n",
         Best(ScriptCalls(first, calls), ScriptCalls(first, calls), ScriptCalls(first, calls)));
  fflush(stdout);
  char line[16];
  for (int n = 1; n <= views; ++n) {
    if (n > 1) NewView(uri);
    /* Two seconds for the pictures and the engine's work after loading, as the bench gives its views. */
    const gint64 until = g_get_monotonic_time() + 2 * G_USEC_PER_SEC;
    while (g_get_monotonic_time() < until) {
      g_main_context_iteration(NULL, FALSE);
      g_usleep(2000);
    }
    printf("views %d\n", n);
    fflush(stdout);
    /* The bench measures while this process waits; the engine's processes run on. */
    if (!fgets(line, sizeof line, stdin)) break;
  }
  return 0;
}
