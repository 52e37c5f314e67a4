// Loading and walking an examination-report document of a few MB, with Chinese text in GBK:
//   lumen::XML_PARSER (Load_XML_Document, then the cursor over elements and attributes)  vs
//   libxml2 itself (xmlReadFile, then a walk over the same tree).
// Both walks add up the lengths of every element name, attribute name and value and the text of
// the leaf elements; the program stops when the two walks did not see the same document.
// XML_BENCH_EXAMS sets the number of examinations (400, about 3.8 MB; 2000 makes about 19 MB).
// At the end the best time of each is printed with the ratio to libxml2's.
#include <xml/XML_PARSER.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>

#include <testing/Files.h>
#include <testing/TempFolder.h>

namespace fs = std::filesystem;

namespace {

int ExamCount() {
  const char* text = std::getenv("XML_BENCH_EXAMS");
  const int count = text ? std::atoi(text) : 0;
  return count > 0 ? count : 400;
}

const int kExamCount = ExamCount();
constexpr int kSeriesPerExam = 4;
constexpr int kImagesPerSeries = 16;

// What a walk saw.
struct Tally {
  long elements = 0;
  long attributes = 0;
  long bytes = 0;
};

// The texts are GBK bytes: this file is built with a GBK execution character set.
const char* const kBodyParts[] = {"胸部", "头颅", "腹部", "腰椎", "盆腔"};
const char* const kFindings[] = {
    "双肺纹理清晰，未见明显实质性病变。",
    "肝脏大小形态正常，密度均匀，未见异常强化灶。",
    "第四、五腰椎间盘向后突出，硬膜囊受压。",
    "脑实质内未见异常密度影，中线结构居中。",
};

struct ReportFile {
  suitetest::TempFolder folder{"xml-bench"};
  std::string path = folder / "report.xml";
  size_t size = 0;

  ReportFile() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n";
    xml += "<ExamReport Version=\"2.1\" Hospital=\"市第一人民医院\" Department=\"放射科\">\r\n";
    for (int e = 0; e < kExamCount; ++e) {
      std::string id = std::to_string(100000 + e);
      xml += "  <Exam Accession=\"A" + id + "\" Modality=\"CT\" BodyPart=\"" + kBodyParts[e % 5] +
             "\" Date=\"2026-12-16\" Doctor=\"李医生\" Status=\"已审核\">\r\n";
      xml += "    <Patient ID=\"P" + id + "\" Name=\"张" + std::to_string(e) + "\" Sex=\"" +
             (e % 2 ? "男" : "女") + "\" Age=\"" + std::to_string(20 + e % 60) + "\" Ward=\"住院部\"/>\r\n";
      for (int s = 0; s < kSeriesPerExam; ++s) {
        xml += "    <Series Number=\"" + std::to_string(s + 1) + "\" Description=\"" +
               (s % 2 ? "增强扫描" : "平扫") + "\" Thickness=\"5.0\">\r\n";
        for (int i = 0; i < kImagesPerSeries; ++i) {
          std::string n = std::to_string(i + 1);
          xml += "      <Image Uid=\"1.2.840.113619.2.55." + id + "." + std::to_string(s) + "." + n +
                 "\" Number=\"" + n + "\" Rows=\"512\" Columns=\"512\" Position=\"-125.0\\-125.0\\" +
                 std::to_string(i * 5) + ".0\" Window=\"40\\400\"/>\r\n";
        }
        xml += "    </Series>\r\n";
      }
      for (int f = 0; f < 3; ++f)
        xml += "    <Finding Item=\"" + std::to_string(f + 1) + "\">" + kFindings[(e + f) % 4] +
               "</Finding>\r\n";
      xml += "    <Conclusion>" + std::string(kFindings[e % 4]) + "建议随访复查。</Conclusion>\r\n";
      xml += "  </Exam>\r\n";
    }
    xml += "</ExamReport>\r\n";
    if (!suitetest::WriteFile(path, xml)) {
      fprintf(stderr, "cannot write %s\n", path.c_str());
      exit(1);
    }
    size = xml.size();
  }
};

const ReportFile& Report() {
  static ReportFile file;
  return file;
}

// ---- lumen::XML_PARSER ----

void Visit(lumen::XML_PARSER& cursor, Tally& tally, bool withText) {
  ++tally.elements;
  tally.bytes += cursor.Get_CurrentName().GetLength();
  for (int i = 0; i < cursor.GetAttribCount(); ++i) {
    ++tally.attributes;
    tally.bytes += cursor.GetAttribName(i).GetLength() + cursor.GetAttribValue(i).GetLength();
  }
  if (withText) tally.bytes += cursor.Get_TextValue().GetLength();
}

// Each child element of that name in turn, the cursor back on the parent afterwards.
template <class F>
void EachChild(lumen::XML_PARSER& cursor, const char* name, F visit) {
  if (!cursor.Go_to_Child(name, 0)) return;
  do visit();
  while (cursor.Go_to_Forward(name, 0));
  cursor.Go_to_Parent(nullptr, 0);
}

Tally WalkCursor(lumen::XML_PARSER& cursor) {
  Tally tally;
  cursor.Go_to_Root();
  Visit(cursor, tally, false);
  EachChild(cursor, "Exam", [&] {
    Visit(cursor, tally, false);
    EachChild(cursor, "Patient", [&] { Visit(cursor, tally, false); });
    EachChild(cursor, "Series", [&] {
      Visit(cursor, tally, false);
      EachChild(cursor, "Image", [&] { Visit(cursor, tally, false); });
    });
    EachChild(cursor, "Finding", [&] { Visit(cursor, tally, true); });
    EachChild(cursor, "Conclusion", [&] { Visit(cursor, tally, true); });
  });
  return tally;
}

// Loads the report and, with walk, walks it.
Tally LoadWithXmlParser(bool walk) {
  lumen::XML_PARSER parser;
  if (!parser.Load_XML_Document(Report().path.c_str())) {
    fprintf(stderr, "XML_PARSER could not load the report: %s\n", LPCTSTR(parser.Get_LastError()));
    exit(1);
  }
  return walk ? WalkCursor(parser) : Tally();
}

// ---- libxml2 ----

// Elements, their attributes and the text of elements that hold only text.
void WalkTree(xmlNodePtr node, Tally& tally) {
  for (; node; node = node->next) {
    if (node->type != XML_ELEMENT_NODE) continue;
    ++tally.elements;
    tally.bytes += xmlStrlen(node->name);
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
      ++tally.attributes;
      tally.bytes += xmlStrlen(a->name) + (a->children ? xmlStrlen(a->children->content) : 0);
    }
    if (node->children && node->children->type == XML_TEXT_NODE && !node->children->next) {
      xmlChar* text = xmlNodeGetContent(node);
      tally.bytes += xmlStrlen(text);
      xmlFree(text);
    }
    WalkTree(node->children, tally);
  }
}

Tally LoadWithLibxml2(bool walk) {
  xmlDocPtr doc = xmlReadFile(Report().path.c_str(), nullptr, XML_PARSE_NONET);
  if (!doc) {
    fprintf(stderr, "libxml2 could not load the report\n");
    exit(1);
  }
  Tally tally;
  if (walk) WalkTree(xmlDocGetRootElement(doc), tally);
  xmlFreeDoc(doc);
  return tally;
}

// Both walks must have seen every element and attribute; their text lengths differ only in the
// encoding (GBK against libxml2's UTF-8).
void CheckSameDocument() {
  static bool checked = false;
  if (checked) return;
  Tally ours = LoadWithXmlParser(true), theirs = LoadWithLibxml2(true);
  long expected = 1 + long(kExamCount) * (1 + 1 + kSeriesPerExam * (1 + kImagesPerSeries) + 3 + 1);
  if (ours.elements != expected || theirs.elements != expected || ours.attributes != theirs.attributes) {
    fprintf(stderr, "the walks differ: %ld/%ld elements, %ld/%ld attributes, %ld expected elements\n",
            ours.elements, theirs.elements, ours.attributes, theirs.attributes, expected);
    exit(1);
  }
  printf("report: %zu bytes, %ld elements, %ld attributes\n", Report().size, ours.elements, ours.attributes);
  checked = true;
}

// Best time of one load (with or without the walk) of each, in seconds: the least disturbed by
// whatever else the machine does.
std::map<std::string, double>& BestSeconds() {
  static std::map<std::string, double> best;
  return best;
}

template <class Load>
void Run(benchmark::State& state, const char* who, Load load) {
  CheckSameDocument();
  const bool walk = state.range(0) != 0;
  const std::string key = std::string(who) + (walk ? " load and walk" : " load");
  double& best = BestSeconds().emplace(key, 1e9).first->second;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(load(walk).bytes);
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Report().size));
}

// state.range(0): 1 loads and walks, 0 only loads.
void BM_XmlParser(benchmark::State& state) { Run(state, "XML_PARSER", LoadWithXmlParser); }

void BM_Libxml2(benchmark::State& state) { Run(state, "libxml2", LoadWithLibxml2); }

void PrintRatio(const char* what) {
  const auto& best = BestSeconds();
  const auto ours = best.find(std::string("XML_PARSER ") + what),
             theirs = best.find(std::string("libxml2 ") + what);
  if (ours == best.end() || theirs == best.end()) return;
  printf("%s, best of each: XML_PARSER %.1f ms, libxml2 %.1f ms, XML_PARSER takes %.2fx libxml2's time\n",
         what, ours->second * 1e3, theirs->second * 1e3, ours->second / theirs->second);
}

}  // namespace

BENCHMARK(BM_XmlParser)->ArgName("walk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_Libxml2)->ArgName("walk")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->MinTime(2.0);

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  PrintRatio("load");
  PrintRatio("load and walk");
  benchmark::Shutdown();
  return 0;
}
