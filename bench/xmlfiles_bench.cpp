// Streaming a document through GetNextQueryItem: a generated UTF-8 document
// of tokenised paragraphs (<p><s><w pos='..'>word</w> ...</s></p>) is read
// with a query that selects the small <w> elements, each of which is printed
// back in its place, and with a query that selects nothing (everything is
// copied); output goes to /dev/null.  Throughput counts input bytes.
//
//   bench_xmlfiles                      Google Benchmark run on a 20 MB file
//   bench_xmlfiles --generate FILE MB   writes the document
//   bench_xmlfiles --stream FILE QUERY  one streaming run; prints MB/s and
//                                       peak memory (used by
//                                       bench/xmlfiles_vs_xmllint.sh)
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <chrono>
#include <random>
#include <string>

#include "xmldoc/api/sgmlfiles.h"
#include "xmldoc/api/sgmloutput.h"

namespace {

// Entries go into the document unescaped, so they must not contain markup characters such as the
// ampersand or the less-than sign. After a hex escape the next letter must not be a hex digit, or
// it would be read as part of the escape.
const char *const kWords[] = {"the",   "annotation", "of",      "documents", "is",
                              "a",     "careful",    "process", "caf\xc3\xa9", "na\xc3\xafve",
                              "1998",  "3.14",       "tokens",  "sentences", "with",
                              "names", "r\xc3\xa9sum\xc3\xa9", "and", "tools", "."};
const char *const kTags[] = {"DT", "NN", "IN", "NNS", "VBZ", "CD", "JJ", "."};

// A failed stat gives -1, which is below any target of zero or more, so Generate then writes the
// file.
long FileSize(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

bool Generate(const std::string &path, long megabytes) {
  long target = megabytes * 1000000L;
  // Only the size is compared. After a change to the words, the seed or the layout, an old file
  // that is large enough is still reused until it is deleted.
  if (FileSize(path) >= target) return true;
  FILE *out = fopen(path.c_str(), "wb");
  if (!out) return false;
  fputs("<?xml version='1.0' encoding='UTF-8'?>\n<corpus>\n", out);
  // The fixed seed gives the same document for the same size on each run.
  std::mt19937 rng(7);
  // Counts paragraph bytes only. The finished file is therefore larger than target by at least the
  // header and the closing tag, and passes the size test next time.
  long written = 0;
  std::string para;
  for (long id = 0; written < target; id++) {
    para = "<p id='p" + std::to_string(id) + "'>";
    // Gives 2 to 5 sentences, each with 6 to 19 words.
    int sentences = 2 + int(rng() % 4);
    for (int s = 0; s < sentences; s++) {
      para += "<s>";
      int words = 6 + int(rng() % 14);
      for (int w = 0; w < words; w++) {
        if (w) para += ' ';
        para += "<w pos='";
        para += kTags[rng() % (sizeof kTags / sizeof *kTags)];
        para += "'>";
        para += kWords[rng() % (sizeof kWords / sizeof *kWords)];
        para += "</w>";
      }
      para += "</s>";
    }
    para += "</p>\n";
    if (fwrite(para.data(), 1, para.size(), out) != para.size()) {
      fclose(out);
      return false;
    }
    written += long(para.size());
  }
  fputs("</corpus>\n", out);
  // fclose writes out what is still buffered, so a full disk may show up only here.
  return fclose(out) == 0;
}

// One run: returns the number of selected items, -1 on failure.
long Stream(const std::string &path, const char *query_text) {
  VYL_File in = SFopen(path.c_str(), nullptr, VYL_read);
  if (!in) return -1;
  VYL_Doctype_I *doctype = DoctypeFromFile(in);
  FILE *null = fopen("/dev/null", "w");
  VYL_File out = OpenStream(null, doctype, VYL_write, CE_unknown, "/dev/null");
  VYL_Query query = ParseQuery(doctype, query_text);
  long items = 0;
  // The library copies what the query does not select to out by itself; a selected item is handed
  // over and has to be printed here to keep its place. With a query that matches nothing the body
  // never runs and the result is 0.
  while (VYL_Item *item = GetNextQueryItem(in, query, out)) {
    if (item->type == VYL_bad) {
      items = -1;
      FreeItem(item);
      break;
    }
    PrintItem(out, item);
    FreeItem(item);
    items++;
  }
  // The loop also ends on a null item, so an input error has to be asked for separately.
  if (VYLFileError(in)) items = -1;
  FreeQuery(query);
  SFclose(in);
  if (SFclose(out) != 0) items = -1;
  fclose(null);
  // Freed last, because the query and the output stream were made with it.
  FreeDoctype(doctype);
  return items;
}

// The path is settled and the file generated on the first call, before either timing loop starts.
// The environment variable replaces the default path.
const std::string &BenchFile() {
  static const std::string path = [] {
    const char *env = getenv("QX_BENCH_XMLFILES");
    std::string p = env ? env : "/tmp/qx_bench_xmlfiles_20mb.xml";
    Generate(p, 20);
    return p;
  }();
  return path;
}

void BM_StreamSelectingWords(benchmark::State &state) {
  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  const std::string &path = BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(Stream(path, ".*/w"));
  // Multiplies the input size by the number of runs; the bytes written to the output are not
  // counted.
  state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}
BENCHMARK(BM_StreamSelectingWords)->Unit(benchmark::kMillisecond);

// Differs from the benchmark above only in the query, so the gap between the two shows the cost of
// building, printing and freeing items.
void BM_StreamSelectingNothing(benchmark::State &state) {
  VYLInit(100);
  VYLInitNames(VYL_use_strings);
  const std::string &path = BenchFile();
  for (auto _ : state) benchmark::DoNotOptimize(Stream(path, "nothing"));
  state.SetBytesProcessed(int64_t(state.iterations()) * FileSize(path));
}
BENCHMARK(BM_StreamSelectingNothing)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "--generate") == 0)
    return Generate(argv[2], atol(argv[3])) ? 0 : 1;
  // Each mode needs exactly three arguments; any other command line goes on to Google Benchmark.
  if (argc == 4 && strcmp(argv[1], "--stream") == 0) {
    VYLInit(100);
    VYLInitNames(VYL_use_strings);
    auto start = std::chrono::steady_clock::now();
    long items = Stream(argv[2], argv[3]);
    // Covers opening, streaming and closing, but not the library initialisation above.
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    double mb = double(FileSize(argv[2])) / 1e6;
    // Sizes are in units of 1,000,000 bytes, while ru_maxrss is in kilobytes on Linux, hence the
    // division by 1024. The peak is that of the whole process.
    printf("query %-10s items %10ld  %8.1f MB in %6.2f s  %7.1f MB/s  peak %6.1f MB\n", argv[3],
           items, mb, seconds, mb / seconds, double(usage.ru_maxrss) / 1024.0);
    return items < 0 ? 1 : 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
