// The print server's queues and print jobs through libcups, with bounded waits and a short-lived
// list so that a missing server costs one short wait.
#include "Printing.h"

#include <base/CodePage.h>
#include <base/Error.h>
#include <gdi/Printer.h>

#include <cups/cups.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace gdi {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kConnectMs = 2000;
constexpr double kAnswerSeconds = 5;
constexpr double kJobAnswerSeconds = 30;  // a large document takes a while to spool
constexpr auto kListLife = std::chrono::seconds(5);
constexpr auto kNoServerLife = std::chrono::seconds(30);

struct Server {
  std::string host;  // a name, an address or a socket path
  int port = 0;
  std::string Key() const { return host + ":" + std::to_string(port); }
};

// The server CUPS_SERVER names now ("host", "host:port", a socket path), else the one libcups
// reads from client.conf. libcups keeps its server per thread and compares a connection with it
// (a connection to another server is taken for one to a printer itself), so the thread's server
// is set to the one asked.
Server CurrentServer() {
  static thread_local bool setHere = false;
  const char* env = std::getenv("CUPS_SERVER");
  if (env && *env) {
    cupsSetServer(env);
    setHere = true;
  } else if (setHere) {
    cupsSetServer(nullptr);  // back to the configuration's
    setHere = false;
  }
  Server server;
  server.host = cupsServer();
  server.port = ippPort();
  return server;
}

struct HttpCloser {
  void operator()(http_t* http) const { httpClose(http); }
};
using Http = std::unique_ptr<http_t, HttpCloser>;

Http Connect(const Server& server, double answerSeconds) {
  if (server.host.empty()) return nullptr;
  Http http(httpConnect2(server.host.c_str(), server.port, nullptr, AF_UNSPEC, cupsEncryption(), 1,
                         kConnectMs, nullptr));
  // No callback: an answer that does not come within the time is an error.
  if (http) httpSetTimeout(http.get(), answerSeconds, nullptr, nullptr);
  return http;
}

int PaperFromMedia(const char* media, int& width, int& length) {
  width = 2100, length = 2970;
  pwg_media_t* pwg = media ? pwgMediaForPWG(media) : nullptr;
  if (!pwg && media) pwg = pwgMediaForLegacy(media);
  if (!pwg || pwg->width <= 0 || pwg->length <= 0) return DMPAPER_A4;
  width = (pwg->width + 5) / 10;  // hundredths to tenths of a millimetre
  length = (pwg->length + 5) / 10;
  for (int paper :
       {DMPAPER_A4, DMPAPER_LETTER, DMPAPER_LEGAL, DMPAPER_A3, DMPAPER_A5, DMPAPER_B4, DMPAPER_B5}) {
    int w = 0, l = 0;
    if (PaperSize(paper, w, l) && std::abs(w - width) <= 10 && std::abs(l - length) <= 10) {
      width = w, length = l;
      return paper;
    }
  }
  return DMPAPER_USER;
}

// media-default of every queue, in one request (the destinations do not carry it). It is asked
// first: false when the server does not answer it, so that a silent server costs one wait and not
// one per request of the destination list.
bool MediaDefaults(http_t* http, std::map<std::string, std::string>& media) {
  ipp_t* request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
  static const char* const wanted[] = {"printer-name", "media-default"};
  ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", 2, nullptr, wanted);
  ipp_t* response = cupsDoRequest(http, request, "/");
  if (!response) return false;
  std::string name, value;
  auto flush = [&] {
    if (!name.empty() && !value.empty()) media[name] = value;
    name.clear(), value.clear();
  };
  for (ipp_attribute_t* a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
    if (!ippGetName(a)) {  // the separator between two printers
      flush();
      continue;
    }
    if (ippGetGroupTag(a) != IPP_TAG_PRINTER) continue;
    const char* text = ippGetString(a, 0, nullptr);
    if (!text) continue;
    if (std::strcmp(ippGetName(a), "printer-name") == 0) name = text;
    if (std::strcmp(ippGetName(a), "media-default") == 0) value = text;
  }
  flush();
  ippDelete(response);
  return true;
}

PrinterConfig ConfigOf(const cups_dest_t& dest, const std::map<std::string, std::string>& media) {
  PrinterConfig p;
  p.kind = PrinterKind::Cups;
  p.queue = dest.name;
  if (dest.instance) p.instance = dest.instance;
  std::string shown = p.queue + (p.instance.empty() ? "" : "/" + p.instance);
  p.name = base::Utf8ToAnsi(shown).GetString();
  auto option = [&](const char* key) {
    const char* v = cupsGetOption(key, dest.num_options, dest.options);
    return std::string(v ? v : "");
  };
  p.uri = option("printer-uri-supported");
  p.model = base::Utf8ToAnsi(option("printer-make-and-model")).GetString();
  p.info = base::Utf8ToAnsi(option("printer-info")).GetString();
  p.location = base::Utf8ToAnsi(option("printer-location")).GetString();
  std::string type = option("printer-type");
  p.color = type.empty() || (std::strtoul(type.c_str(), nullptr, 10) & CUPS_PRINTER_COLOR) != 0;
  // The user's own choice (lpoptions) first, then the queue's.
  std::string paper = option("media");
  if (paper.empty()) {
    auto it = media.find(p.queue);
    if (it != media.end()) paper = it->second;
  }
  p.paper = PaperFromMedia(paper.empty() ? nullptr : paper.c_str(), p.paperWidth, p.paperLength);
  return p;
}

CupsList Query(const Server& server, bool& reached) {
  CupsList list;
  Http http = Connect(server, kAnswerSeconds);
  std::map<std::string, std::string> media;
  reached = http && MediaDefaults(http.get(), media);
  if (!reached) return list;
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(http.get(), &dests);
  for (int i = 0; i < count; ++i) {
    list.printers.push_back(ConfigOf(dests[i], media));
    if (dests[i].is_default) list.defaultName = list.printers.back().name;
  }
  cupsFreeDests(count, dests);
  return list;
}

struct Cache {
  std::mutex lock;
  bool valid = false;
  bool reached = false;
  std::string server;
  Clock::time_point at;
  CupsList list;
};

Cache& TheCache() {
  static Cache* c = new Cache;
  return *c;
}

void SetError(DWORD code, std::string& why, const std::string& text) {
  SetLastError(code);
  why = text;
}

// The last error for a request that failed: the queue is gone, no server answered, or the server
// refused the job.
void Failed(http_t* http, const char* step, std::string& why) {
  ipp_status_t status = cupsLastError();
  std::string text = std::string(step) + ": " + cupsLastErrorString();
  if (status == IPP_STATUS_ERROR_NOT_FOUND)
    SetError(ERROR_PRINTER_DELETED, why, text);
  else if (status == IPP_STATUS_ERROR_SERVICE_UNAVAILABLE ||
           (status == IPP_STATUS_ERROR_INTERNAL && httpError(http)))
    SetError(RPC_S_SERVER_UNAVAILABLE, why, text);
  else
    SetError(ERROR_PRINT_CANCELLED, why, text);
}

// Server and printer state the destination carries, which is no job setting.
bool IsJobOption(const char* name) {
  return std::strncmp(name, "printer-", 8) != 0 && std::strncmp(name, "marker-", 7) != 0 &&
         std::strcmp(name, "device-uri") != 0 && std::strcmp(name, "auth-info-required") != 0;
}

}  // namespace

CupsList CupsPrinters(bool recheck) {
  Server server = CurrentServer();
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.lock);
  Clock::time_point now = Clock::now();
  bool fresh = c.valid && c.server == server.Key() && now - c.at < (c.reached ? kListLife : kNoServerLife);
  if (fresh && recheck && c.reached) fresh = false;
  if (!fresh) {
    bool reached = false;
    c.list = Query(server, reached);
    c.reached = reached;
    c.server = server.Key();
    c.at = Clock::now();
    c.valid = true;
  }
  return c.list;
}

void ForgetCupsPrinters() {
  Cache& c = TheCache();
  std::lock_guard<std::mutex> g(c.lock);
  c.valid = false;
}

bool SendPdfToCups(const PrinterConfig& queue, const std::string& pdf, const CupsJobOptions& options,
                   std::string& why) {
  Server server = CurrentServer();
  Http http = Connect(server, kAnswerSeconds);
  if (!http) {
    SetError(RPC_S_SERVER_UNAVAILABLE, why, "no print server answers at " + server.Key());
    return false;
  }
  cups_dest_t* dest = cupsGetNamedDest(http.get(), queue.queue.c_str(),
                                       queue.instance.empty() ? nullptr : queue.instance.c_str());
  if (!dest) {
    if (cupsLastError() <= IPP_STATUS_OK_CONFLICTING)
      SetError(ERROR_PRINTER_DELETED, why, "the queue " + queue.queue + " does not exist");
    else
      Failed(http.get(), "looking up the queue", why);
    return false;
  }
  cups_option_t* opts = nullptr;
  int n = 0;
  n = cupsAddIntegerOption("copies", std::max(1, options.copies), n, &opts);
  if (options.paperWidth > 0 && options.paperLength > 0) {
    pwg_media_t* media = pwgMediaForSize(options.paperWidth * 10, options.paperLength * 10);
    if (media && media->pwg) n = cupsAddOption("media", media->pwg, n, &opts);
  }
  if (options.orientationGiven)
    n = cupsAddIntegerOption("orientation-requested", options.landscape ? 4 : 3, n, &opts);
  // What the user set for this queue or instance (lpoptions) goes along, as lp sends it.
  for (int i = 0; i < dest->num_options; ++i)
    if (IsJobOption(dest->options[i].name) && !cupsGetOption(dest->options[i].name, n, opts))
      n = cupsAddOption(dest->options[i].name, dest->options[i].value, n, &opts);

  cups_dinfo_t* info = cupsCopyDestInfo(http.get(), dest);
  httpSetTimeout(http.get(), kJobAnswerSeconds, nullptr,
                 nullptr);  // the server answered: a large document may take long
  int jobId = 0;
  bool ok = false;
  const char* title = options.title.empty() ? "Document" : options.title.c_str();
  if (cupsCreateDestJob(http.get(), dest, info, &jobId, title, n, opts) > IPP_STATUS_OK_CONFLICTING ||
      jobId <= 0) {
    Failed(http.get(), "creating the job", why);
  } else if (cupsStartDestDocument(http.get(), dest, info, jobId, title, CUPS_FORMAT_PDF, 0, nullptr, 1) !=
             HTTP_STATUS_CONTINUE) {
    Failed(http.get(), "starting the document", why);
  } else {
    FILE* in = std::fopen(pdf.c_str(), "rb");
    bool written = in != nullptr;
    char chunk[65536];
    size_t got;
    while (written && (got = std::fread(chunk, 1, sizeof chunk, in)) > 0)
      written = cupsWriteRequestData(http.get(), chunk, got) == HTTP_STATUS_CONTINUE;
    written = written && !std::ferror(in);
    if (in) std::fclose(in);
    ipp_status_t finished = cupsFinishDestDocument(http.get(), dest, info);
    if (!written && finished <= IPP_STATUS_OK_CONFLICTING)
      SetError(ERROR_PRINT_CANCELLED, why, "the document could not be read or sent");
    else if (finished > IPP_STATUS_OK_CONFLICTING)
      Failed(http.get(), "sending the document", why);
    else
      ok = true;
  }
  if (!ok && jobId > 0) {
    DWORD error = GetLastError();
    cupsCancelDestJob(http.get(), dest, jobId);  // no half job left held on the queue
    SetLastError(error);
  }
  cupsFreeDestInfo(info);
  cupsFreeOptions(n, opts);
  cupsFreeDests(1, dest);
  return ok;
}

}  // namespace gdi
