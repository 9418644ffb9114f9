// Parser throughput: a generated ~100 MB UTF-8 document (paragraphs of
// English text with attributes, nested inline elements, character and entity
// references) read bit by bit, and, in the same run, `xmllint --stream
// --noout` on the same file for comparison (skipped when xmllint is absent).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <sys/stat.h>

#include "xmldoc/parser/xmlparser.h"

namespace {

// These are written into the document unescaped, so no entry may hold & or <. The accented ones
// are two-byte UTF-8 sequences, which puts non-ASCII input into the running text.
const char *const Words[] = {"the", "annotation", "of", "documents", "is", "a", "careful", "process", "which",
                             "requires", "patience", "and", "tools", "for", "tokens", "sentences", "caf\xc3\xa9",
                             "na\xc3\xafve", "r\xc3\xa9sum\xc3\xa9", "in", "every", "paragraph", "we", "find",
                             "names", "numbers", "like", "1998", "or", "3.14", "with", "punctuation"};

std::string DocumentPath() {
    const char *env = std::getenv("QX_BENCH_XML");
    return env ? env : "/tmp/qx_bench_xmlparser.xml";
}

// The -1 for a file that cannot be examined is below any target, so Generate treats a missing file
// like one that is too short.
long FileSize(const std::string &path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long)st.st_size : -1;
}

void Generate(const std::string &path, long target) {
    // A file that is already long enough is reused, including one named by QX_BENCH_XML; a shorter
    // one is overwritten.
    if (FileSize(path) >= target) return;
    std::ofstream out(path, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<!DOCTYPE article [\n<!ENTITY qx \"QX tools\">\n<!ENTITY co \"the company &amp; partners\">\n]>\n"
           "<article lang=\"en\">\n";
    // The fixed seed, with plain remainders instead of library distributions, gives the same
    // document on each machine, so results can be compared.
    std::mt19937 rng(42);
    long written = 0;
    int n = sizeof Words / sizeof *Words;
    std::string para;
    // Only paragraph bytes are counted, so the finished file exceeds the target by at least its
    // prologue and closing tag and passes the size test on the next run.
    for (long id = 0; written < target; id++) {
        para.clear();
        para += "<p id=\"p" + std::to_string(id) + "\" class=\"body text\">";
        int sentences = 3 + rng() % 5;
        for (int s = 0; s < sentences; s++) {
            int len = 8 + rng() % 15;
            for (int w = 0; w < len; w++) {
                if (w) para += ' ';
                // Values 0 to 4 each pick one kind of markup, about one word in 40 apiece; the
                // other 35 values give a plain word. The entity qx used for 2 must stay declared
                // in the DOCTYPE above.
                unsigned r = rng() % 40;
                if (r == 0)
                    para += "<em>" + std::string(Words[rng() % n]) + "</em>";
                else if (r == 1)
                    para += "<b class=\"k\"><i>" + std::string(Words[rng() % n]) + "</i></b>";
                else if (r == 2)
                    para += "&qx;";
                else if (r == 3)
                    para += "&amp;";
                else if (r == 4)
                    para += "&#233;t&#xe9;";
                else
                    para += Words[rng() % n];
            }
            para += ". ";
        }
        para += "</p>\n";
        out << para;
        written += (long)para.size();
    }
    out << "</article>\n";
}

void Prepare() {
    // Both benchmarks call this before their timed loops, so either can run alone and generation
    // is never measured.
    static bool done = false;
    if (!done) Generate(DocumentPath(), 100L * 1000 * 1000);
    done = true;
}

void BM_ReadBits(benchmark::State &state) {
    Prepare();
    std::string path = DocumentPath();
    long bytes = FileSize(path);
    long bits = 0;
    for (auto _ : state) {
        Parser p = NewParser();
        ParserSetFlag(p, JoinCharacterData, 1);
        ParserSetFlag(p, DeliverComments, 0);
        Entity e = NewExternalEntity(nullptr, nullptr, path.c_str(), nullptr, nullptr);
        InputSource s = EntityOpen(e);
        if (!s || ParserPush(p, s) < 0) {
            state.SkipWithError("cannot open the document");
            break;
        }
        for (;;) {
            XBit b = ReadXBit(p);
            bits++;
            if (b->type == XBIT_error) {
                state.SkipWithError(b->error_message);
                break;
            }
            if (b->type == XBIT_eof) break;
        }
        // The DTD is freed separately from the parser, and its pointer has to be fetched while p
        // still exists.
        Dtd dtd = p->dtd;
        FreeParser(p);
        FreeDtd(dtd);
        FreeEntity(e);
    }
    state.SetBytesProcessed((int64_t)bytes * state.iterations());
    // The total over all iterations is divided back to give the bits of one reading of the
    // document.
    state.counters["bits"] = benchmark::Counter((double)bits / state.iterations());
}
BENCHMARK(BM_ReadBits)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_XmllintStream(benchmark::State &state) {
    Prepare();
    std::string path = DocumentPath();
    if (std::system("command -v xmllint > /dev/null 2>&1") != 0) {
        state.SkipWithError("xmllint not installed");
        return;
    }
    std::string command = "xmllint --stream --noout '" + path + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("xmllint failed");
    state.SetBytesProcessed((int64_t)FileSize(path) * state.iterations());
}
// Wall time is needed because xmllint works in a child process, whose CPU time is not charged to
// this one. BM_ReadBits uses it too, so the two figures compare.
BENCHMARK(BM_XmllintStream)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
