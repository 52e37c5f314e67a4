// dialog-host: shows one of the desktop's own dialogs (GTK 3: file chooser, folder chooser,
// print, colour, font) for a program and hands back the answer, then ends. It runs in a process
// of its own so that GTK's main loop never runs in the program, where it would block the
// program's message loop and share its X connection.
//
//   dialog-host --fd N
//
// Descriptor N carries one request from the program and, once the user has answered, one answer
// (DialogWire.h). The dialog is modal and transient for the program's window named in the
// request, centred on it, and has the keyboard focus. The program closing its end ends the
// dialog unanswered. Exit status: 0 answered, 2 malformed request, 3 no display, 4 program gone.
#include "DialogWire.h"

#include <gdk/gdkx.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <gtk/gtkunixprint.h>
#include <pango/pangocairo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

using dialogwire::Message;

namespace {

// The state of the one dialog this process shows. The GTK callbacks get no user data and work on
// the single global g: main fills in the request, the functions that build the dialogs add their
// widgets, and the response handlers read both to make the answer.
struct Host {
  // -1 means no descriptor was given, which main refuses.
  int program = -1;
  Message request;
  std::string kind;
  // Null until Present has run, which is why Finish and the hangup handler test it.
  GtkWidget* dialog = nullptr;
  GdkWindow* owner = nullptr;  // the program's window, when it named one
  // Set by the first answer. It keeps a second one from being sent and decides the exit status; a
  // cancelled dialog counts as answered too.
  bool answered = false;
  // File dialogs.
  std::vector<GtkFileFilter*> filters;
  // Runs parallel to filters, so the two must grow together.
  std::vector<std::string> filterExtensions;  // each filter's first "*.ext", else empty
  // Used for a saved name without an extension; when empty, such names are left alone.
  std::string defaultExtension;
  // Font dialogs: the effects the program asked for.
  GtkWidget* underline = nullptr;
  // The three effect widgets exist together or not at all, so OnFontResponse tests underline
  // alone.
  GtkWidget* strike = nullptr;
  GtkWidget* fontColor = nullptr;
  // Print dialogs: the file printers offered on a tab of their own.
  std::vector<GtkWidget*> filePrinterButtons;
  // Same order as filePrinterButtons: the index of the active button picks the name.
  std::vector<std::string> filePrinters;
};

Host g;

// The names a request of each kind may carry; anything else is refused.
const std::map<std::string, std::set<std::string>>& AllowedFields() {
  // "owner" and "title" are missing here because CheckRequest accepts them for every kind. "kind"
  // is missing too, so a second one further on is refused as unknown.
  static const std::map<std::string, std::set<std::string>> allowed = {
      {"file",
       {"mode", "folder", "name", "select", "filter", "filter_index", "defext", "multiple", "overwrite"}},
      {"folder", {"prompt", "folder", "new_folder"}},
      {"color", {"color", "editor"}},
      {"font", {"face", "size", "weight", "italic", "underline", "strike", "effects", "color"}},
      {"print",
       {"printer", "file_printer", "copies", "collate", "range", "from", "to", "pages", "selection", "setup",
        "paper", "paper_width", "paper_height", "orientation"}},
  };
  return allowed;
}

// Checks the whole request before GTK is started. On failure it fills why and returns false; the
// comma in the return statements does both.
bool CheckRequest(const Message& m, std::string& why) {
  // The kind comes first because it selects the set of names the other fields are checked against.
  if (m.fields.empty() || m.fields[0].first != "kind")
    return why = "the request does not begin with its kind", false;
  auto it = AllowedFields().find(m.fields[0].second);
  if (it == AllowedFields().end()) return why = "unknown dialog kind", false;
  // Starts at 1, as field 0 is the kind itself.
  for (size_t i = 1; i < m.fields.size(); ++i) {
    const std::string& name = m.fields[i].first;
    if (name == "owner" || name == "title") continue;
    if (!it->second.count(name)) return why = "unknown field " + name, false;
  }
  // g_utf8_validate with -1 stops at the first null byte, so a null inside the text has to be
  // looked for separately; C strings handed to GTK would end there. Filter and printer names are
  // not covered here and are checked where they are shown. Paths need not be UTF-8.
  for (const char* text : {"title", "name", "prompt", "face"})
    if (!g_utf8_validate(m.Text(text).c_str(), -1, nullptr) || m.Text(text).find('\0') != std::string::npos)
      return why = std::string("the ") + text + " is not UTF-8 text", false;
  return true;
}

// Writes at most one answer: the flag is set before the write, so later calls do nothing.
void Send(const Message& answer) {
  if (g.answered) return;
  g.answered = true;
  if (!dialogwire::WriteAll(g.program, dialogwire::Encode(answer)))
    fprintf(stderr, "dialog-host: the program is gone\n");
}

// Ends the dialog: the keyboard focus goes back to the owner first (without a window manager
// nobody else would give it back).
void Finish(const Message& answer) {
  // Does nothing when an answer has already been sent; the steps below run either way.
  Send(answer);
  if (g.dialog) gtk_widget_hide(g.dialog);
  if (g.owner) gdk_window_focus(g.owner, GDK_CURRENT_TIME);
  // Pushes the hide and focus requests out to the X server now, since the main loop that would
  // normally do so is about to end.
  gdk_display_flush(gdk_display_get_default());
  // Returns control to main, which destroys the dialog and drops the remaining references.
  gtk_main_quit();
}

// Tells the program that the user declined, which differs from ending without a word. The response
// handlers come here for anything but the accepting response.
void Cancel() {
  Message m;
  m.Add("result", "cancel");
  Finish(m);
}

// ---- placing the dialog ----

void OnRealize(GtkWidget* widget, gpointer) {
  // At realize the dialog has a window that is not yet on screen, so the owner and the position
  // are in place before it appears. The owner belongs to another process and has no GtkWindow
  // here, so the link is made between the GDK windows.
  if (g.owner) gdk_window_set_transient_for(gtk_widget_get_window(widget), g.owner);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(widget), &width, &height);
  GdkRectangle area{};
  GdkDisplay* display = gtk_widget_get_display(widget);
  GdkMonitor* monitor = nullptr;
  if (g.owner) {
    // The frame extents include the title bar and borders, so the dialog is centred on the window
    // as the user sees it.
    gdk_window_get_frame_extents(g.owner, &area);
    monitor = gdk_display_get_monitor_at_window(display, g.owner);
  } else {
    // Without an owner the dialog is centred on the primary monitor, or on the first one when none
    // is marked primary.
    monitor = gdk_display_get_primary_monitor(display);
    if (!monitor) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_geometry(monitor, &area);
  }
  // With no monitor found, the area itself serves as the limit.
  GdkRectangle work = area;
  if (monitor) gdk_monitor_get_workarea(monitor, &work);
  // An owner 800 wide at x = 100 and a dialog 600 wide give 100 + (800 - 600) / 2 = 200.
  int x = area.x + (area.width - width) / 2, y = area.y + (area.height - height) / 2;
  // Keeps the dialog within the work area. The outer max decides when the dialog is larger than
  // that: with a work area from 0 to 1000 and a width of 1200, min gives at most -200 and max
  // brings it back to 0, so the left edge stays visible. The next line does the same for the top.
  x = std::max(work.x, std::min(x, work.x + work.width - width));
  y = std::max(work.y, std::min(y, work.y + work.height - height));
  gtk_window_move(GTK_WINDOW(widget), x, y);
}

gboolean OnMapped(GtkWidget* widget, GdkEvent*, gpointer) {
  // Waits for the map event because X refuses the focus to a window that is not viewable yet.
  gdk_window_focus(gtk_widget_get_window(widget), GDK_CURRENT_TIME);
  // FALSE lets GTK go on handling the event.
  return FALSE;
}

gboolean OnProgramHangup(gint, GIOCondition, gpointer) {
  // The program closed its end (its window went away, or it ended): nobody waits any more.
  if (g.dialog) gtk_widget_hide(g.dialog);
  // No answer is sent, so unless one went out before, answered stays false and main returns 4.
  gtk_main_quit();
  // A hangup does not go away, so a source left in place would fire again and again.
  return G_SOURCE_REMOVE;
}

gboolean OnDeleted(GtkWidget*, GdkEvent*, gpointer) {
  Cancel();
  // TRUE stops the default handling, which would go on to destroy the dialog; main does that
  // itself after the loop.
  return TRUE;
}

// Does what the dialogs have in common. The handlers are connected before gtk_window_present,
// since that call realizes and maps the window and they would miss it otherwise.
void Present(GtkWidget* dialog, const char* fallbackTitle) {
  g.dialog = dialog;
  const std::string title = g.request.Text("title");
  gtk_window_set_title(GTK_WINDOW(dialog), title.empty() ? fallbackTitle : title.c_str());
  gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
  gtk_window_set_type_hint(GTK_WINDOW(dialog), GDK_WINDOW_TYPE_HINT_DIALOG);
  gtk_window_set_skip_taskbar_hint(GTK_WINDOW(dialog), TRUE);
  g_signal_connect(dialog, "realize", G_CALLBACK(OnRealize), nullptr);
  g_signal_connect(dialog, "map-event", G_CALLBACK(OnMapped), nullptr);
  g_signal_connect(dialog, "delete-event", G_CALLBACK(OnDeleted), nullptr);
  gtk_window_present(GTK_WINDOW(dialog));
}

// ---- file and folder dialogs ----

// A button text in the user's language, from GTK's own translations.
const char* GtkText(const char* text) { return g_dgettext("gtk30", text); }

// A Windows pattern as GTK matches it: case ignored, "*.*" every name.
std::string GtkPattern(std::string pattern) {
  // To GTK "*.*" would demand a dot in the name, while Windows programs mean every file by it.
  if (pattern == "*.*") return "*";
  std::string out;
  // Turns "*.pdf" into "*.[pP][dD][fF]". ASCII letters are the ones doubled; wildcards, digits and
  // the bytes of other UTF-8 characters pass through unchanged.
  for (char c : pattern) {
    if (g_ascii_isalpha(c)) {
      out += '[';
      out += g_ascii_tolower(c);
      out += g_ascii_toupper(c);
      out += ']';
    } else {
      out += c;
    }
  }
  return out;
}

bool HasExtension(const std::string& path) {
  // Looks at the last path component alone, so "/data.old/report" has no extension. A dot anywhere
  // in the name counts, including a leading one.
  const size_t slash = path.rfind('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.find('.') != std::string::npos;
}

// The extension a typed name without one gets: the chosen filter's own ("*.pdf"), else the
// program's default extension.
std::string ExtensionToAdd(GtkFileChooser* chooser) {
  // Finds the chosen filter by its pointer in g.filters. A filter without a single extension, such
  // as "*.*", falls through to the default.
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  for (size_t i = 0; i < g.filters.size(); ++i)
    if (g.filters[i] == filter && !g.filterExtensions[i].empty()) return g.filterExtensions[i];
  return g.defaultExtension;
}

// "ext" for a pattern "*.ext" naming one extension; empty for anything else ("*.*", "a*.b?").
std::string PatternExtension(const std::string& pattern) {
  // Three characters are the least that "*.x" needs.
  if (pattern.size() < 3 || pattern.compare(0, 2, "*.") != 0) return std::string();
  const std::string ext = pattern.substr(2);
  // The dot is among the refused characters, so "*.tar.gz" gives nothing rather than "tar.gz".
  return ext.find_first_of("*?[]./\\") == std::string::npos ? ext : std::string();
}

// Runs from the main loop once the first response has unwound. The name in the chooser has a dot
// by then, so OnFileResponse does not take its renaming branch again and the exchange ends after
// one repeat.
gboolean RespondAgain(gpointer) {
  if (g.dialog) gtk_dialog_response(GTK_DIALOG(g.dialog), GTK_RESPONSE_ACCEPT);
  return G_SOURCE_REMOVE;
}

// Serves the file and folder dialogs. An accepted response ends in one of three ways: the name is
// completed and the response repeated, nothing is chosen and the dialog stays, or the answer is
// sent.
void OnFileResponse(GtkDialog* dialog, int response, gpointer) {
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  if (response != GTK_RESPONSE_ACCEPT) return Cancel();
  // A folder chooser has another action and skips this. Without a default extension a typed name
  // is left as it is, even when the chosen filter has one.
  if (gtk_file_chooser_get_action(chooser) == GTK_FILE_CHOOSER_ACTION_SAVE && !g.defaultExtension.empty()) {
    gchar* chosen = gtk_file_chooser_get_filename(chooser);
    std::string path = chosen ? chosen : "";
    g_free(chosen);
    // With the filter "*.pdf" chosen, "/home/u/report" becomes the folder "/home/u" and the name
    // "report.pdf".
    if (!path.empty() && !HasExtension(path)) {
      // The name as it will be saved, so that GTK's own overwrite question looks at that file.
      gchar* folder = g_path_get_dirname(path.c_str());
      gchar* base = g_path_get_basename(path.c_str());
      // The chooser takes the current name as UTF-8, while the path is in the file system's
      // encoding.
      gchar* shown = g_filename_display_name(base);
      gtk_file_chooser_set_current_folder(chooser, folder);
      gtk_file_chooser_set_current_name(chooser,
                                        (std::string(shown) + "." + ExtensionToAdd(chooser)).c_str());
      g_free(folder);
      g_free(base);
      g_free(shown);
      // Ends this response here, so that no later handler acts on the name without its extension.
      g_signal_stop_emission_by_name(dialog, "response");
      g_idle_add(RespondAgain, nullptr);
      return;
    }
  }
  Message m;
  m.Add("result", "ok");
  GSList* files = gtk_file_chooser_get_filenames(chooser);
  for (GSList* f = files; f; f = f->next) m.Add("path", std::string((const char*)f->data));
  // The list and its strings belong to the caller; the answer has taken copies.
  g_slist_free_full(files, g_free);
  if (!m.Has("path")) {
    // A folder chooser answers the folder it shows when nothing in it is selected.
    gchar* folder = gtk_file_chooser_get_current_folder(chooser);
    if (folder) m.Add("path", std::string(folder));
    g_free(folder);
  }
  if (!m.Has("path")) return;  // nothing chosen yet: the dialog stays
  GtkFileFilter* filter = gtk_file_chooser_get_filter(chooser);
  // The index counts from 1, as it does in the request. When the request brought no filters, the
  // field is left out.
  for (size_t i = 0; i < g.filters.size(); ++i)
    if (g.filters[i] == filter) m.Add("filter_index", (long)i + 1);
  Finish(m);
}

// Builds the open or save dialog from the request. A mode other than "save" means open.
GtkWidget* FileDialog() {
  const Message& r = g.request;
  const bool save = r.Text("mode") == "save";
  GtkWidget* dialog = gtk_file_chooser_dialog_new(
      nullptr, nullptr, save ? GTK_FILE_CHOOSER_ACTION_SAVE : GTK_FILE_CHOOSER_ACTION_OPEN,
      GtkText("_Cancel"), GTK_RESPONSE_CANCEL, GtkText(save ? "_Save" : "_Open"), GTK_RESPONSE_ACCEPT,
      nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // The answer consists of file names, which remote locations do not have.
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Several files can be chosen when opening; GTK does not allow it when saving.
  gtk_file_chooser_set_select_multiple(chooser, !save && r.Flag("multiple"));
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, save && r.Flag("overwrite"));
  g.defaultExtension = r.Text("defext");
  // A filter field is a name, a null byte and patterns split by ";". "Images", null, "*.png;
  // *.jpg" gives two patterns and the extension "png". Without the null byte the whole field is
  // the name and the pattern is "*".
  for (const std::string& f : r.All("filter")) {
    const size_t zero = f.find('\0');
    const std::string name = f.substr(0, zero),
                      patterns = zero == std::string::npos ? "*" : f.substr(zero + 1);
    GtkFileFilter* filter = gtk_file_filter_new();
    // CheckRequest does not look at filter names, and GTK needs UTF-8, so a name that is not gets
    // a "?" in its place.
    gtk_file_filter_set_name(filter, g_utf8_validate(name.c_str(), -1, nullptr) ? name.c_str() : "?");
    std::string extension;
    size_t start = 0;
    // Each round sets start one past the separator or the end. For "a;b" it takes the values 0, 2
    // and 4, and 4 exceeds the length of 3 and stops the loop.
    while (start <= patterns.size()) {
      size_t end = patterns.find(';', start);
      if (end == std::string::npos) end = patterns.size();
      std::string p = patterns.substr(start, end - start);
      while (!p.empty() && p.front() == ' ') p.erase(p.begin());
      while (!p.empty() && p.back() == ' ') p.pop_back();
      if (!p.empty()) gtk_file_filter_add_pattern(filter, GtkPattern(p).c_str());
      // The first pattern alone decides which extension is added to a typed name.
      if (start == 0) extension = PatternExtension(p);
      start = end + 1;
    }
    // A new filter has a floating reference. Taking it over keeps the pointers in g.filters valid
    // even after the dialog is destroyed; main releases them.
    g_object_ref_sink(filter);
    gtk_file_chooser_add_filter(chooser, filter);
    g.filters.push_back(filter);
    g.filterExtensions.push_back(extension);
  }
  const long index = r.Number("filter_index", 1, 0, 1 << 20);
  // Counts from 1. Zero or a number past the list leaves the chooser without a preset filter.
  if (index >= 1 && (size_t)index <= g.filters.size())
    gtk_file_chooser_set_filter(chooser, g.filters[index - 1]);
  if (r.Has("folder")) gtk_file_chooser_set_current_folder(chooser, r.Text("folder").c_str());
  // When saving, the name is just text for the entry and the file need not exist; when opening,
  // "select" is the path of a file to mark.
  if (save && r.Has("name")) gtk_file_chooser_set_current_name(chooser, r.Text("name").c_str());
  if (!save && r.Has("select")) gtk_file_chooser_select_filename(chooser, r.Text("select").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(OnFileResponse), nullptr);
  return dialog;
}

// Builds the folder chooser; its answer goes through the same handler as that of the file dialogs.
GtkWidget* FolderDialog() {
  const Message& r = g.request;
  GtkWidget* dialog =
      gtk_file_chooser_dialog_new(nullptr, nullptr, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, GtkText("_Cancel"),
                                  GTK_RESPONSE_CANCEL, GtkText("_Select"), GTK_RESPONSE_ACCEPT, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  gtk_file_chooser_set_create_folders(chooser, r.Flag("new_folder"));
  const std::string prompt = r.Text("prompt");
  if (!prompt.empty()) {
    // The program's instruction above the folders, as the system's folder browser shows it.
    GtkWidget* label = gtk_label_new(prompt.c_str());
    gtk_label_set_xalign(GTK_LABEL(label), 0);
    gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
    gtk_widget_set_margin_start(label, 6);
    gtk_widget_set_margin_top(label, 6);
    GtkWidget* content = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    gtk_box_pack_start(GTK_BOX(content), label, FALSE, FALSE, 0);
    // The label is packed behind the chooser, which is already there, and then moved to the top.
    gtk_box_reorder_child(GTK_BOX(content), label, 0);
    // Presenting the dialog does not show children added to it, so the label needs its own call.
    gtk_widget_show(label);
  }
  if (r.Has("folder")) gtk_file_chooser_set_current_folder(chooser, r.Text("folder").c_str());
  g_signal_connect(dialog, "response", G_CALLBACK(OnFileResponse), nullptr);
  return dialog;
}

// ---- colour ----

bool ParseColor(const std::string& hex, GdkRGBA& out) {
  // These locals hide the global g within this function.
  unsigned r, g, b;
  // On failure out is left untouched, so a caller can fill in its default beforehand, as
  // FontDialog does with black.
  if (!dialogwire::ParseColorHex(hex, r, g, b)) return false;
  out = GdkRGBA{r / 255.0, g / 255.0, b / 255.0, 1.0};
  return true;
}

std::string ColorText(const GdkRGBA& c) {
  // Clamps to 0 to 1 and rounds: 0.5 gives 127.5 and so 128. Rounding rather than cutting off
  // brings a channel that came from n / 255 back to the same n.
  auto channel = [](double v) { return (unsigned)std::lround(std::max(0.0, std::min(1.0, v)) * 255); };
  return dialogwire::ColorHex(channel(c.red), channel(c.green), channel(c.blue));
}

void OnColorResponse(GtkDialog* dialog, int response, gpointer) {
  if (response != GTK_RESPONSE_OK) return Cancel();
  GdkRGBA c;
  gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(dialog), &c);
  Message m;
  m.Add("result", "ok");
  m.Add("color", ColorText(c));
  Finish(m);
}

GtkWidget* ColorDialog() {
  GtkWidget* dialog = gtk_color_chooser_dialog_new(nullptr, nullptr);
  // The answer has three channels, so transparency is not offered.
  gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(dialog), FALSE);
  GdkRGBA initial;
  if (ParseColor(g.request.Text("color"), initial))
    gtk_color_chooser_set_rgba(GTK_COLOR_CHOOSER(dialog), &initial);
  // Opens the dialog on the editor for a custom colour instead of the palette.
  if (g.request.Flag("editor")) g_object_set(dialog, "show-editor", TRUE, nullptr);
  g_signal_connect(dialog, "response", G_CALLBACK(OnColorResponse), nullptr);
  return dialog;
}

// ---- font ----

// Whether the font the description gives writes Chinese (the program then asks for GB2312).
bool WritesChinese(const PangoFontDescription* desc) {
  // The default font map belongs to Pango and is not released here; the context, font and coverage
  // are.
  PangoFontMap* map = pango_cairo_font_map_get_default();
  PangoContext* context = pango_font_map_create_context(map);
  PangoFont* font = pango_font_map_load_font(map, context, desc);
  bool chinese = false;
  // When no font can be loaded, the answer is false.
  if (font) {
    // Asks the one loaded font for its coverage, so glyphs that Pango would borrow from other
    // fonts when drawing do not count.
    PangoCoverage* coverage = pango_font_get_coverage(font, pango_language_from_string("zh-cn"));
    // U+4E2D and U+6587 are the two characters of the word for the Chinese language, 中文; both must
    // have a glyph of their own.
    chinese = pango_coverage_get(coverage, 0x4E2D) == PANGO_COVERAGE_EXACT &&
              pango_coverage_get(coverage, 0x6587) == PANGO_COVERAGE_EXACT;
    pango_coverage_unref(coverage);
    g_object_unref(font);
  }
  g_object_unref(context);
  return chinese;
}

void OnFontResponse(GtkDialog* dialog, int response, gpointer) {
  if (response != GTK_RESPONSE_OK) return Cancel();
  PangoFontDescription* desc = gtk_font_chooser_get_font_desc(GTK_FONT_CHOOSER(dialog));
  // No font is selected, so there is nothing to answer and the dialog stays open.
  if (!desc) return;
  Message m;
  m.Add("result", "ok");
  const char* family = pango_font_description_get_family(desc);
  m.Add("face", std::string(family ? family : ""));
  // Tenths of a point.
  m.Add("size", (long)std::lround(pango_font_description_get_size(desc) * 10.0 / PANGO_SCALE));
  m.Add("weight", (long)pango_font_description_get_weight(desc));
  // An oblique style counts as italic too.
  m.Add("italic", pango_font_description_get_style(desc) != PANGO_STYLE_NORMAL ? "1" : "0");
  m.Add("cjk", WritesChinese(desc) ? "1" : "0");
  // The effect fields are answered when the request asked for them, since the widgets exist only
  // then.
  if (g.underline) {
    m.Add("underline", gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g.underline)) ? "1" : "0");
    m.Add("strike", gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g.strike)) ? "1" : "0");
    GdkRGBA c;
    gtk_color_chooser_get_rgba(GTK_COLOR_CHOOSER(g.fontColor), &c);
    m.Add("color", ColorText(c));
  }
  // The description was handed over to the caller, and family pointed into it, so it is freed
  // after its last use.
  pango_font_description_free(desc);
  Finish(m);
}

GtkWidget* FontDialog() {
  const Message& r = g.request;
  GtkWidget* dialog = gtk_font_chooser_dialog_new(nullptr, nullptr);
  PangoFontDescription* desc = pango_font_description_new();
  const std::string face = r.Text("face");
  pango_font_description_set_family(desc, face.empty() ? "Sans" : face.c_str());
  // 0 stands for no size given and becomes 120 tenths, that is 12 points.
  const long size = r.Number("size", 0, 10, 16380);
  // Pango counts in units of 1/1024 point: 120 * 1024 / 10 = 12288 units, which OnFontResponse
  // turns back into 120.
  pango_font_description_set_size(desc, (int)((size ? size : 120) * PANGO_SCALE / 10));
  // Pango's weights use the familiar scale on which 400 is normal and 700 bold, so the number
  // passes without a table.
  pango_font_description_set_weight(desc, (PangoWeight)r.Number("weight", 400, 100, 1000));
  pango_font_description_set_style(desc, r.Flag("italic") ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  gtk_font_chooser_set_font_desc(GTK_FONT_CHOOSER(dialog), desc);
  pango_font_description_free(desc);
  if (r.Flag("effects")) {
    // The effects GTK's chooser has not: underline, strike-out and colour, in a row below it.
    GtkWidget* row = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 12);
    gtk_widget_set_margin_start(row, 6);
    gtk_widget_set_margin_bottom(row, 6);
    g.strike = gtk_check_button_new_with_mnemonic("删除线(_K)");
    g.underline = gtk_check_button_new_with_mnemonic("下划线(_U)");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.strike), r.Flag("strike"));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(g.underline), r.Flag("underline"));
    // Black remains when the request has no readable colour.
    GdkRGBA initial{0, 0, 0, 1};
    ParseColor(r.Text("color"), initial);
    g.fontColor = gtk_color_button_new_with_rgba(&initial);
    gtk_color_chooser_set_use_alpha(GTK_COLOR_CHOOSER(g.fontColor), FALSE);
    GtkWidget* colorLabel = gtk_label_new_with_mnemonic("颜色(_C):");
    // Lets the label's access key, Alt+C, reach the colour button, which has no text of its own.
    gtk_label_set_mnemonic_widget(GTK_LABEL(colorLabel), g.fontColor);
    gtk_box_pack_start(GTK_BOX(row), g.strike, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), g.underline, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), colorLabel, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), g.fontColor, FALSE, FALSE, 0);
    // Packing from the end puts the row below the font chooser.
    gtk_box_pack_end(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(dialog))), row, FALSE, FALSE, 0);
    gtk_widget_show_all(row);
  }
  g_signal_connect(dialog, "response", G_CALLBACK(OnFontResponse), nullptr);
  return dialog;
}

// ---- print and print set-up ----

// PWG paper names of the program's numbered papers.
const struct {
  // GTK's name for the paper. It builds the preset paper in PrintDialog and recognises the chosen
  // one in OnPrintResponse, so an entry works in both directions.
  const char* pwg;
  const char* program;
} kPapers[] = {{"na_letter", "letter"}, {"na_legal", "legal"}, {"iso_a3", "a3"}, {"iso_a4", "a4"},
               {"iso_a5", "a5"},        {"iso_b4", "b4"},      {"iso_b5", "b5"}};

// Turns the dialog's choices into the answer. A printer picked on the file printer tab goes before
// the one on GTK's own page.
void OnPrintResponse(GtkDialog* dialog, int response, gpointer) {
  if (response != GTK_RESPONSE_OK) return Cancel();
  GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
  Message m;
  m.Add("result", "ok");
  std::string printer;
  // The buttons form one radio group with the "general" button, so at most one file printer is
  // active. With none active, printer stays empty and GTK's selection counts.
  for (size_t i = 0; i < g.filePrinterButtons.size(); ++i)
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(g.filePrinterButtons[i]))) printer = g.filePrinters[i];
  GtkPrinter* chosen = gtk_print_unix_dialog_get_selected_printer(print);
  // GTK's own file printer is no printer of the program: the program's default one answers.
  if (printer.empty() && chosen && !gtk_printer_is_virtual(chosen)) printer = gtk_printer_get_name(chosen);
  m.Add("printer", printer);
  // This call returns a new object that has to be released, unlike the printer above and the page
  // setup below, which still belong to the dialog.
  GtkPrintSettings* settings = gtk_print_unix_dialog_get_settings(print);
  m.Add("copies", (long)gtk_print_settings_get_n_copies(settings));
  m.Add("collate", gtk_print_settings_get_collate(settings) ? "1" : "0");
  switch (gtk_print_settings_get_print_pages(settings)) {
    case GTK_PRINT_PAGES_RANGES: {
      int count = 0;
      GtkPageRange* ranges = gtk_print_settings_get_page_ranges(settings, &count);
      // The answer holds one range, so several are merged into the span that covers them. Pages
      // 1-3 and 8-9 are 0-2 and 7-8 in GTK's count from zero; the span 0 to 8 is sent as 1 to 9,
      // pages 4 to 7 included.
      if (count > 0) {
        int from = ranges[0].start, to = ranges[0].end;
        for (int i = 1; i < count; ++i)
          from = std::min(from, ranges[i].start), to = std::max(to, ranges[i].end);
        m.Add("range", "pages");
        m.Add("from", (long)from + 1);
        m.Add("to", (long)to + 1);
      } else {
        // Ranges were chosen but none was entered, which is taken as the whole document.
        m.Add("range", "all");
      }
      g_free(ranges);
      break;
    }
    case GTK_PRINT_PAGES_SELECTION:
      m.Add("range", "selection");
      break;
    // Covers the choice of all pages and of the current page, which the answer does not tell
    // apart.
    default:
      m.Add("range", "all");
      break;
  }
  g_object_unref(settings);
  GtkPageSetup* setup = gtk_print_unix_dialog_get_page_setup(print);
  if (setup) {
    GtkPaperSize* paper = gtk_page_setup_get_paper_size(setup);
    // A paper found in kPapers is sent by name as well. The measures below are sent in either
    // case, so other sizes reach the program too: A4 gives 2100 by 2970.
    const char* name = gtk_paper_size_get_name(paper);
    for (const auto& p : kPapers)
      if (name && strcmp(name, p.pwg) == 0) m.Add("paper", p.program);
    // Tenths of a millimetre.
    m.Add("paper_width", (long)std::lround(gtk_paper_size_get_width(paper, GTK_UNIT_MM) * 10));
    m.Add("paper_height", (long)std::lround(gtk_paper_size_get_height(paper, GTK_UNIT_MM) * 10));
    // GTK has four orientations; the reversed ones are folded into plain landscape and portrait.
    const GtkPageOrientation o = gtk_page_setup_get_orientation(setup);
    m.Add("orientation", o == GTK_PAGE_ORIENTATION_LANDSCAPE || o == GTK_PAGE_ORIENTATION_REVERSE_LANDSCAPE
                             ? "landscape"
                             : "portrait");
  }
  Finish(m);
}

// Builds the print dialog. Settings and page setup are filled completely, handed to the dialog and
// then released here.
GtkWidget* PrintDialog() {
  const Message& r = g.request;
  GtkWidget* dialog = gtk_print_unix_dialog_new(nullptr, nullptr);
  GtkPrintUnixDialog* print = GTK_PRINT_UNIX_DIALOG(dialog);
  // Tells GTK that the program makes copies and collates by itself, so both are offered whatever
  // the printer can do.
  gtk_print_unix_dialog_set_manual_capabilities(
      print, (GtkPrintCapabilities)(GTK_PRINT_CAPABILITY_COPIES | GTK_PRINT_CAPABILITY_COLLATE));
  // Puts paper size and orientation into the dialog, from where OnPrintResponse reads them.
  gtk_print_unix_dialog_set_embed_page_setup(print, TRUE);
  const bool selection = r.Flag("selection");
  gtk_print_unix_dialog_set_support_selection(print, selection);
  gtk_print_unix_dialog_set_has_selection(print, selection);
  GtkPrintSettings* settings = gtk_print_settings_new();
  const std::string current = r.Text("printer");
  if (!current.empty()) gtk_print_settings_set_printer(settings, current.c_str());
  gtk_print_settings_set_n_copies(settings, (int)r.Number("copies", 1, 1, 9999));
  gtk_print_settings_set_collate(settings, r.Flag("collate"));
  const std::string range = r.Text("range");
  // A page range is preset only if the program also set "pages"; otherwise GTK's default remains.
  if (range == "pages" && r.Flag("pages")) {
    // The request counts pages from 1, GTK from 0: pages 2 to 5 become 1 to 4.
    GtkPageRange pages{(int)r.Number("from", 1, 1, 65535) - 1, (int)r.Number("to", 1, 1, 65535) - 1};
    // A last page before the first is raised to it: from 5 and to 2 give {4, 1}, then {4, 4},
    // which is page 5 alone.
    pages.end = std::max(pages.start, pages.end);
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_RANGES);
    gtk_print_settings_set_page_ranges(settings, &pages, 1);
  } else if (range == "selection" && selection) {
    gtk_print_settings_set_print_pages(settings, GTK_PRINT_PAGES_SELECTION);
  }
  gtk_print_unix_dialog_set_settings(print, settings);
  g_object_unref(settings);
  GtkPageSetup* setup = gtk_page_setup_new();
  const long width = r.Number("paper_width", 0, 100, 100000),
             height = r.Number("paper_height", 0, 100, 100000);
  GtkPaperSize* paper = nullptr;
  // A known name wins over the measures.
  for (const auto& p : kPapers)
    if (r.Text("paper") == p.program) paper = gtk_paper_size_new(p.pwg);
  // Both measures must be present for a paper of its own size. They are tenths of a millimetre, so
  // 2100 becomes 210.0. With neither name nor measures, GTK's default paper stays.
  if (!paper && width && height)
    paper = gtk_paper_size_new_custom("custom", "custom", width / 10.0, height / 10.0, GTK_UNIT_MM);
  if (paper) {
    gtk_page_setup_set_paper_size_and_default_margins(setup, paper);
    // The setup keeps its own copy of the paper, so this one can go.
    gtk_paper_size_free(paper);
  }
  gtk_page_setup_set_orientation(setup, r.Text("orientation") == "landscape" ? GTK_PAGE_ORIENTATION_LANDSCAPE
                                                                             : GTK_PAGE_ORIENTATION_PORTRAIT);
  gtk_print_unix_dialog_set_page_setup(print, setup);
  g_object_unref(setup);

  // The program's file printers: GTK lists only the printers of its own back ends.
  g.filePrinters = r.All("file_printer");
  if (!g.filePrinters.empty()) {
    GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(box), 12);
    GtkWidget* note = gtk_label_new("选中的文件打印机代替“常规”页中的打印机。");
    gtk_label_set_xalign(GTK_LABEL(note), 0);
    gtk_box_pack_start(GTK_BOX(box), note, FALSE, FALSE, 0);
    // First in its group and therefore active at the start, so GTK's own selection applies until
    // the user picks a file printer.
    GtkWidget* general = gtk_radio_button_new_with_label(nullptr, "使用“常规”页中选中的打印机");
    gtk_box_pack_start(GTK_BOX(box), general, FALSE, FALSE, 0);
    for (const std::string& name : g.filePrinters) {
      // The "?" replaces an unreadable name on the button alone; the answer takes the name from
      // g.filePrinters as the program sent it.
      GtkWidget* button = gtk_radio_button_new_with_label_from_widget(
          GTK_RADIO_BUTTON(general), g_utf8_validate(name.c_str(), -1, nullptr) ? name.c_str() : "?");
      gtk_box_pack_start(GTK_BOX(box), button, FALSE, FALSE, 0);
      g.filePrinterButtons.push_back(button);
    }
    gtk_widget_show_all(box);
    gtk_print_unix_dialog_add_custom_tab(print, box, gtk_label_new("文件打印机"));
  }
  g_signal_connect(dialog, "response", G_CALLBACK(OnPrintResponse), nullptr);
  return dialog;
}

}  // namespace

// Checks the request first, then starts GTK, builds and presents the one dialog and runs the loop
// until a handler ends it.
int main(int argc, char** argv) {
  // Arguments are read in pairs, so an option without a value is passed over; unknown options are
  // skipped and the last --fd counts.
  for (int i = 1; i + 1 < argc; i += 2)
    if (strcmp(argv[i], "--fd") == 0) g.program = atoi(argv[i + 1]);
  if (g.program < 0) {
    fprintf(stderr, "usage: dialog-host --fd N\n");
    return 2;
  }
  std::string why;
  const int got = dialogwire::ReadMessage(g.program, g.request, 10000);
  // 0 means that the program closed its end before sending a request; a negative result is a
  // malformed one, reported below.
  if (got == 0) return 4;
  char extra;
  // Looks for further bytes without waiting and without taking them. The program sends one request
  // and then stays silent, so anything behind it is refused.
  if (got > 0 && recv(g.program, &extra, 1, MSG_PEEK | MSG_DONTWAIT) > 0) {
    fprintf(stderr, "dialog-host: refused request: bytes after it\n");
    return 2;
  }
  if (got < 0 || !CheckRequest(g.request, why)) {
    fprintf(stderr, "dialog-host: refused request: %s\n", got < 0 ? "malformed" : why.c_str());
    return 2;
  }
  g.kind = g.request.Text("kind");
  // Only the program's printers and CUPS: no print back end that needs a session bus.
  g_setenv("GTK_PRINT_BACKENDS", "file,cups", FALSE);
  // Comes after the checks, so a bad request is reported as 2 even without a display. The back end
  // variable has to be set before GTK reads it, and a value already in the environment is kept.
  if (!gtk_init_check(&argc, &argv)) {
    fprintf(stderr, "dialog-host: no display\n");
    return 3;
  }
  GdkDisplay* display = gdk_display_get_default();
  // 0 stands for no owner; the dialog is then placed on a monitor by itself.
  const long owner = g.request.Number("owner", 0, 1, 0x7fffffffL);
  if (owner && GDK_IS_X11_DISPLAY(display)) {
    // The program's window may already be gone, and an X error outside a trap would end this
    // process. g.owner is then null, and the dialog is shown without an owner.
    gdk_x11_display_error_trap_push(display);
    g.owner = gdk_x11_window_foreign_new_for_display(display, (Window)owner);
    gdk_x11_display_error_trap_pop_ignored(display);
  }
  GtkWidget* dialog = nullptr;
  if (g.kind == "file") {
    dialog = FileDialog();
    Present(dialog, g.request.Text("mode") == "save" ? "另存为" : "打开");
  } else if (g.kind == "folder") {
    dialog = FolderDialog();
    Present(dialog, "浏览文件夹");
  } else if (g.kind == "color") {
    dialog = ColorDialog();
    Present(dialog, "颜色");
  } else if (g.kind == "font") {
    dialog = FontDialog();
    Present(dialog, "字体");
  } else {
    dialog = PrintDialog();
    Present(dialog, g.request.Flag("setup") ? "打印设置" : "打印");
  }
  // Watches for the program's end closing, not for data. A hangup that came before this line is
  // still seen, in the first round of the loop.
  g_unix_fd_add(g.program, (GIOCondition)(G_IO_HUP | G_IO_ERR), OnProgramHangup, nullptr);
  gtk_main();
  // Finish and the hangup handler merely hide the dialog; it is destroyed here, outside its own
  // signal handlers.
  if (g.dialog) gtk_widget_destroy(g.dialog);
  for (GtkFileFilter* f : g.filters) g_object_unref(f);
  // Releases the local wrapper; the program's window itself is not touched.
  if (g.owner) g_object_unref(g.owner);
  return g.answered ? 0 : 4;
}
