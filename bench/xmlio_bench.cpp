// Throughput of reading a 100 MB document through an input source one
// character at a time with get(), as the parser does: with newline line
// ends, with CRLF line ends, and with one very long line.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include <unistd.h>

#include "xmldoc/parser/input.h"

namespace {

constexpr long kSize = 100L * 1024 * 1024;

// Writes a temporary file of about kSize bytes of XML-like lines.
std::string make_file(const char *line_end, bool one_line) {
    char path[] = "/tmp/qx_bench_xmlio_XXXXXX";
    int fd = mkstemp(path);
    FILE *f = fdopen(fd, "wb");
    std::string line = "<w pos='NN' lemma='caf\xC3\xA9'>Caf\xC3\xA9s</w> <w pos='VB'>are</w> <w>open</w>";
    line += one_line ? " " : line_end;
    for (long written = 0; written < kSize; written += long(line.size()))
        std::fwrite(line.data(), 1, line.size(), f);
    std::fclose(f);
    return path;
}

void read_through_source(benchmark::State &state, const char *line_end, bool one_line) {
    std::string path = make_file(line_end, one_line);
    long bytes = 0;
    for (auto _ : state) {
        FILE *f = std::fopen(path.c_str(), "rb");
        InputSource s = SourceFromStream(path.c_str(), f);
        unsigned long sum = 0;
        long n = 0;
        for (int c; (c = get(s)) != XEOE; n++)
            sum += unsigned(c);
        benchmark::DoNotOptimize(sum);
        bytes += SourceTell(s);
        SourceClose(s);
        std::fclose(f);
    }
    state.SetBytesProcessed(bytes);
    unlink(path.c_str());
}

void BM_SourceGetNewlines(benchmark::State &state) { read_through_source(state, "\n", false); }
void BM_SourceGetCrlf(benchmark::State &state) { read_through_source(state, "\r\n", false); }
void BM_SourceGetOneLine(benchmark::State &state) { read_through_source(state, "\n", true); }

}  // namespace

BENCHMARK(BM_SourceGetNewlines)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SourceGetCrlf)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SourceGetOneLine)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
