/*
 * Gives the report control's tests a private setup and the tools to read what comes out of it. A
 * scratch folder holds the linked library, its settings and its registry file; the library is
 * registered once per process. Child runs of comhost return text that the parser turns into
 * records, and libxml2 makes examination XML comparable. The window helpers find the control's
 * buttons and pump messages until a condition holds. LoadAndRegister must come before anything
 * that relies on the scratch environment, because it sets variables that later child processes
 * inherit.
 */
#include "QuireTestSupport.h"

#include <com/Server.h>

#include <base/CodePage.h>
#include <base/Library.h>

#include <testing/Command.h>
#include <testing/Files.h>
#include <testing/TempFolder.h>

#include <libxml/c14n.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

namespace quiretest {

namespace {
// Inside single quotes the shell takes all characters literally except the quote itself, so each
// one closes the text, adds an escaped quote and reopens: it's becomes 'it'\''s'.
std::string ShellQuoted(const std::string& text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

const std::string& Scratch() {
  static suitetest::TempFolder folder("quire-test");  // removed when the test program ends
  return folder.path();
}

std::string LibraryDir() { return Scratch() + "/bin"; }
std::string LibraryPath() { return LibraryDir() + "/libQuire.so"; }

std::string MakeLibraryFolder(const std::string& folder, const std::string& ini, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  const std::string library = folder + "/libQuire.so";
  // create_symlink fails on an existing path, so the link of an earlier call goes first. Removing
  // a missing file is no error.
  fs::remove(library, ec);
  fs::create_symlink(QUIRE_LIBRARY, library, ec);
  // The comma expression sets error and returns the empty path that callers take as failure.
  if (ec) return error = "cannot link the library: " + ec.message(), std::string();
  // Overwriting brings the sample database back when a folder is used again.
  fs::copy_file(SAMPLE_TEMPLATE_DB, folder + "/LemLib.Dll", fs::copy_options::overwrite_existing, ec);
  if (ec) return error = "cannot copy the template database: " + ec.message(), std::string();
  fs::copy(std::string(SAMPLES_DIR) + "/report-mode/CT", folder + "/CT",
           fs::copy_options::recursive | fs::copy_options::overwrite_existing, ec);
  if (ec) return error = "cannot copy the report mode: " + ec.message(), std::string();
  std::ofstream(folder + "/Scrivo.ini") << ini;
  return library;
}

bool LoadAndRegister(std::string& error) {
  // Both results are kept for the whole process: a later call repeats the first outcome and its
  // reason instead of trying again. An empty failure means success.
  static bool done = false;
  static std::string failure;
  if (done) return error = failure, failure.empty();
  done = true;
  namespace fs = std::filesystem;
  fs::create_directories(Scratch() + "/tmp");
  // An earlier "Quire" folder of the temporary folder, open to others, is made this user's alone.
  fs::create_directories(Scratch() + "/tmp/Quire");
  chmod((Scratch() + "/tmp/Quire").c_str(), 0755);
  // The variables are set before the library is loaded, so its loading and registration already
  // run with the scratch paths.
  setenv("SUITE_REGISTRY_FILE", (Scratch() + "/registry.reg").c_str(), 1);
  setenv("TMPDIR", (Scratch() + "/tmp").c_str(), 1);
  setenv("SUITE_WINDOWS_DIR", (Scratch() + "/windows").c_str(), 1);
  if (MakeLibraryFolder(
          LibraryDir(),
          "[Config]\r\nLogLevel=1\r\n[Template]\r\nDB=LemLib.Dll\r\n[Print]\r\nLimitPrint=3\r\n", failure)
          .empty())
    return error = failure, false;
  HMODULE library = LoadLibrary(LibraryPath().c_str());
  if (!library) {
    // The second attempt goes straight to dlopen to get the loader's own reason from dlerror; "?"
    // stands for the case that this attempt succeeds.
    void* again = dlopen(LibraryPath().c_str(), RTLD_NOW);
    return error = failure = std::string("cannot load the library: ") + (again ? "?" : dlerror()), false;
  }
  auto reg = (DllRegisterServerFn)GetProcAddress(library, "DllRegisterServer");
  if (!reg) return error = failure = "no DllRegisterServer", false;
  const HRESULT hr = reg();
  // Success codes other than S_OK, such as S_FALSE, count as failure too.
  if (hr != S_OK) return error = failure = "DllRegisterServer failed", false;
  return true;
}

// Builds one shell line, such as env 'A=1' timeout 120 'comhost' 'arg' 2>&1. The variables are
// added to the inherited environment, and error output is mixed into the returned text.
std::string RunComhost(const std::vector<std::string>& args, const std::vector<std::string>& env, int* status,
                       int timeoutSeconds) {
  std::string command = "env";
  for (const std::string& e : env) command += " " + ShellQuoted(e);
  command += " timeout " + std::to_string(timeoutSeconds) + " " + ShellQuoted(COMHOST_PATH);
  for (const std::string& a : args) command += " " + ShellQuoted(a);
  command += " 2>&1";
  return suitetest::CommandOutput(command, status);
}

// ---- comhost's output ----

namespace {
// A quoted text at out[i] (on the opening quote); i ends after the closing quote.
std::string QuotedAt(const std::string& out, size_t& i) {
  std::string text;
  for (++i; i < out.size() && out[i] != '"'; ++i) {
    // A backslash is dropped and the character after it taken as it is, so an escaped quote does
    // not end the text.
    if (out[i] == '\\' && i + 1 < out.size()) ++i;
    text += out[i];
  }
  ++i;
  return text;
}
}  // namespace

// Walks by position instead of splitting into lines, since a quoted text may itself contain line
// breaks. Each branch leaves i on the line break after its record. For example, event 5(1, "a")
// gives id 5 and the arguments 1 and a.
std::vector<ComhostLine> ParseComhost(const std::string& out) {
  std::vector<ComhostLine> lines;
  size_t i = 0;
  while (i < out.size()) {
    const size_t eol = out.find('\n', i);
    const std::string head = out.substr(i, eol == std::string::npos ? std::string::npos : eol - i);
    ComhostLine line;
    if (head.rfind("event ", 0) == 0) {
      line.what = "event";
      line.id = atoi(head.c_str() + 6);
      i = out.find('(', i) + 1;
      while (i < out.size() && out[i] != ')') {
        if (out[i] == '"') {
          line.args.push_back(QuotedAt(out, i));
        } else {
          const size_t end = out.find_first_of(",)", i);
          line.args.push_back(out.substr(i, end - i));
          i = end;
        }
        if (out.compare(i, 2, ", ") == 0) i += 2;
      }
      // The search starts behind the arguments, so line breaks inside quoted ones are already
      // passed.
      i = out.find('\n', i);
    } else if (head.rfind("= ", 0) == 0) {
      line.what = "=";
      // For = BOOL -1 the space is at 6: the kind is the four characters from 2, and the value
      // starts at 7.
      const size_t space = head.find(' ', 2);
      line.kind = head.substr(2, space - 2);
      i += space + 1;
      if (i < out.size() && out[i] == '"') {
        line.args.push_back(QuotedAt(out, i));
        i = out.find('\n', i);
      } else {
        line.args.push_back(head.substr(space + 1));
        i = eol;
      }
    } else {
      // Lines of no known form keep an empty what and are dropped below.
      line.what = head.rfind("error ", 0) == 0 ? "error" : "";
      line.args.push_back(head);
      i = eol;
    }
    if (!line.what.empty()) lines.push_back(line);
    // The last record had no line break. Without this stop, ++i would wrap npos to 0 and parse the
    // output again from the start.
    if (i == std::string::npos) break;
    ++i;
  }
  return lines;
}

std::vector<ComhostLine> EventsOf(const std::vector<ComhostLine>& lines, int id) {
  std::vector<ComhostLine> events;
  for (const ComhostLine& l : lines)
    if (l.what == "event" && l.id == id) events.push_back(l);
  return events;
}

std::vector<std::string> Results(const std::vector<ComhostLine>& lines) {
  std::vector<std::string> results;
  for (const ComhostLine& l : lines)
    if (l.what == "=") results.push_back(l.args.empty() ? std::string() : l.args[0]);
  return results;
}

// The inverse of QuotedAt; RunComhost adds the shell's quoting on top.
std::string Quoted(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// ---- examinations ----

std::string SampleExam(const std::string& infoAttributes, const std::string& elements) {
  std::string exam = base::AnsiToUtf8(
      CString(suitetest::ReadFile(std::string(SAMPLES_DIR) + "/exam/ct_chest_exam.xml").c_str()));
  // Cuts whatever precedes the root, so no declaration there can name an encoding other than the
  // UTF-8 made above.
  exam = exam.substr(exam.find("<exam>"));
  std::string oneLine;
  for (char c : exam) oneLine += c == '\n' || c == '\r' ? ' ' : c;
  const size_t info = oneLine.find("<info ");
  // "<info " is six characters long, so the new attributes go in front of the existing ones. An
  // attribute the sample already has would appear twice, which XML does not allow.
  oneLine.insert(info + 6, "RPTModeDir=\"CT\" " + infoAttributes + (infoAttributes.empty() ? "" : " "));
  oneLine.insert(oneLine.rfind("</exam>"), elements);
  return oneLine;
}

namespace {
// Owns the parsed tree, so nodes from Root() are valid only while the Doc lives. Text that does
// not parse gives a null root. Blank nodes are dropped so that indentation does not count as
// content.
struct Doc {
  xmlDocPtr doc = nullptr;
  explicit Doc(const std::string& xml) {
    doc = xmlReadMemory(xml.data(), (int)xml.size(), nullptr, "UTF-8", XML_PARSE_NONET | XML_PARSE_NOBLANKS);
  }
  ~Doc() {
    if (doc) xmlFreeDoc(doc);
  }
  xmlNodePtr Root() const { return doc ? xmlDocGetRootElement(doc) : nullptr; }
};

// Adds an element before descending into its children, which gives document order. A missing
// attribute still adds "(none)", keeping one entry per element.
void Collect(xmlNodePtr node, const std::string& element, const std::string& attribute,
             std::vector<std::string>& out) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    if (element == (const char*)node->name) {
      xmlChar* value = xmlGetProp(node, (const xmlChar*)attribute.c_str());
      out.push_back(value ? (const char*)value : "(none)");
      if (value) xmlFree(value);
    }
    Collect(node->children, element, attribute, out);
  }
}
}  // namespace

std::string Canonical(const std::string& xml, const std::vector<std::string>& removedRootChildren) {
  Doc d(xml);
  xmlNodePtr root = d.Root();
  if (!root) return std::string();
  for (xmlNodePtr c = root->children; c;) {
    // Taken first, because c may be freed below; the break after freeing likewise keeps the name
    // loop from reading it again.
    xmlNodePtr next = c->next;
    for (const std::string& name : removedRootChildren)
      if (c->type == XML_ELEMENT_NODE && name == (const char*)c->name) {
        xmlUnlinkNode(c);
        xmlFreeNode(c);
        break;
      }
    c = next;
  }
  xmlChar* text = nullptr;
  // Canonical form sorts attributes and writes empty elements with an end tag: <a y="1" x="2"/>
  // becomes <a x="2" y="1"></a>. A null node set means the whole document, and the 0 leaves
  // comments out.
  const int length = xmlC14NDocDumpMemory(d.doc, nullptr, XML_C14N_1_0, nullptr, 0, &text);
  std::string out = length > 0 ? std::string((const char*)text, (size_t)length) : std::string();
  if (text) xmlFree(text);
  return out;
}

std::vector<std::string> RootChildren(const std::string& xml) {
  Doc d(xml);
  std::vector<std::string> names;
  for (xmlNodePtr c = d.Root() ? d.Root()->children : nullptr; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) names.push_back((const char*)c->name);
  return names;
}

std::vector<std::string> AttributesOf(const std::string& xml, const std::string& element,
                                      const std::string& attribute) {
  Doc d(xml);
  std::vector<std::string> values;
  Collect(d.Root(), element, attribute, values);
  return values;
}

std::string AttributeOf(const std::string& xml, const std::string& element, const std::string& attribute) {
  const std::vector<std::string> values = AttributesOf(xml, element, attribute);
  // "(none)" stands for a missing element as well as a missing attribute.
  return values.empty() ? "(none)" : values[0];
}

std::string ClassOf(HWND hWnd) {
  char name[64] = "";
  ::GetClassName(hWnd, name, sizeof name);
  return name;
}

HWND FindDescendant(HWND root, const std::function<bool(HWND)>& test) {
  // The root itself is not tested, and a child is tested before its own descendants.
  for (HWND c = ::GetWindow(root, GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT)) {
    if (test(c)) return c;
    if (HWND below = FindDescendant(c, test)) return below;
  }
  return nullptr;
}

namespace {
bool UsableButton(HWND h) {
  return ClassOf(h) == "Button" && ::IsWindowVisible(h) && ::IsWindowEnabled(h) &&
         (::GetWindowLong(h, GWL_STYLE) & WS_TABSTOP);
}
}  // namespace

std::vector<HWND> BarButtons(HWND control) {
  std::vector<HWND> buttons;
  HWND first = FindDescendant(control, UsableButton);
  if (!first) return buttons;
  // The parent of the first usable button is taken as the bar, and only its direct children are
  // listed, in sibling order.
  for (HWND c = ::GetWindow(::GetParent(first), GW_CHILD); c; c = ::GetWindow(c, GW_HWNDNEXT))
    if (UsableButton(c)) buttons.push_back(c);
  return buttons;
}

void HostLoop::Run() {
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    // A hook can take a message by setting its id to 0; PeekMessage still returns it, so it is
    // counted here.
    if (msg.message == 0) ++emptied;
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
}

bool HostLoop::RunUntil(const std::function<bool()>& done, int ms) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    Run();
    // Tested before the clock, so done() runs at least once even with ms 0. A condition that is
    // never true simply pumps messages for the given time.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace quiretest
