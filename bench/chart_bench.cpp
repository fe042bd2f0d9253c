// ewma-chart on 10 million individual observations from a file (about 100 MB
// of text, made once by the benchmark from the project's normal deviates),
// charted and written as CSV to a stream that discards it: as individuals
// and in subgroups of 5. The time is the whole program's after its start:
// reading, parsing, charting and formatting.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "chart/program.h"
#include "rng/randn.h"
#include "testsupport/fakeclock.h"

namespace {

constexpr std::int32_t COUNT = 10'000'000;

// A stream that takes every byte and keeps none, as /dev/null would.
class Discard : public std::streambuf {
 protected:
  std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

// The data file, made on first use: a header and values of mean 10, sigma 2
// with 6 significant digits, as a measuring device would write them.
const std::string& datafile() {
  static const std::string path = [] {
    const std::string p =
        (std::filesystem::temp_directory_path() / "ewma-chart-bench.csv").string();
    std::ofstream f(p, std::ios::binary);
    f << "x\n";
    ewma::Randn gen(ewma::noclock);
    std::int32_t seed1 = 1802, seed2 = 9373;
    std::vector<double> z(100000);
    std::string text;
    for (std::int32_t done = 0; done < COUNT; done += static_cast<std::int32_t>(z.size())) {
      gen.randn(z.data(), static_cast<std::int32_t>(z.size()), seed1, seed2);
      text.clear();
      for (const double v : z) {
        char b[32];
        const auto r = std::to_chars(b, b + sizeof b, 10.0 + 2.0 * v, std::chars_format::fixed, 6);
        text.append(b, r.ptr);
        text += '\n';
      }
      f << text;
    }
    return p;
  }();
  return path;
}

void chart(benchmark::State& state, std::vector<std::string> extra) {
  std::vector<std::string> args = {"--lambda", "0.1", "--L", "2.814", "--phase1", "50", "--csv"};
  args.insert(args.end(), extra.begin(), extra.end());
  args.push_back(datafile());
  for (auto _ : state) {
    Discard sink;
    std::ostream out(&sink);
    std::istringstream in;
    std::ostringstream err;
    const int status = ewma::chart::chartmain(args, in, out, err);
    if (status == ewma::chart::UNUSABLE) state.SkipWithError(err.str().c_str());
  }
  state.SetItemsProcessed(state.iterations() * COUNT);
  state.SetBytesProcessed(state.iterations() *
                          static_cast<std::int64_t>(std::filesystem::file_size(datafile())));
}

void BM_ChartIndividuals(benchmark::State& state) { chart(state, {}); }
void BM_ChartSubgroupsOf5(benchmark::State& state) { chart(state, {"--subgroup", "5"}); }

BENCHMARK(BM_ChartIndividuals)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ChartSubgroupsOf5)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
