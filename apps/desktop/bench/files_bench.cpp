// The project file index and text search on a generated tree of 200,000
// files (about 80 MB of source-like text, nested .gitignore files), against
// ripgrep on the same tree with the same ignore settings and thread count;
// and one keystroke's name search over 200,000 names against a plain
// substring scan of the same lower-cased texts.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench_ratio.h"
#include "bench_rg.h"
#include "desktop/files/fs/index.h"
#include "desktop/files/fs/search.h"

namespace {

namespace stdfs = std::filesystem;
using namespace desktop::files;

constexpr int k_folders = 200;
constexpr int k_subfolders = 10;
constexpr int k_files = 100;  // Per subfolder: 200,000 in all.

const char* const k_lines[] = {
    "#include <vector>\n",
    "static int compute_total(const std::vector<int>& values) {\n",
    "  int total = 0;\n",
    "  for (int value : values) total += value * 3;\n",
    "  return total;  // The sum of the weighted values.\n",
    "}\n",
    "export function renderPanel(props) { return props.children ?? null; }\n",
    "def handle_request(self, request, *args, **kwargs):\n",
    "    logger.debug(\"request %s took %d ms\", request.path, elapsed)\n",
    "\n",
};

struct Tree {
  stdfs::path root;
  std::size_t bytes = 0;
};

// Opening relative to a folder's descriptor saves resolving the whole path again for each file.
// With AT_FDCWD the name is an ordinary path. A failed or short write aborts, since a partial tree
// would falsify the comparisons.
void write_whole(int folder, const std::string& name, const std::string& text) {
  const int fd = ::openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) std::abort();
  if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) std::abort();
  ::close(fd);
}

const Tree& tree() {
  static Tree made = [] {
    Tree tree;
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp ? temp : "/tmp") + "/tavrolith-files-bench-XXXXXX";
    // mkdtemp writes the chosen name into the pattern itself, so from here on the string is the
    // real path.
    if (!::mkdtemp(pattern.data())) std::abort();
    tree.root = pattern;
    // ripgrep applies .gitignore files only inside a repository, and this otherwise empty folder
    // makes the root look like one.
    stdfs::create_directories(tree.root / ".git/objects");
    write_whole(AT_FDCWD, (tree.root / ".gitignore").string(), "*.log\nbuild/\n");
    for (int f = 0; f < k_folders; ++f) {
      const stdfs::path folder = tree.root / ("module" + std::to_string(f));
      for (int s = 0; s < k_subfolders; ++s) {
        const stdfs::path sub = folder / ("part" + std::to_string(s));
        stdfs::create_directories(sub);
        const int fd = ::open(sub.c_str(), O_RDONLY | O_DIRECTORY);
        // Only the first part of each module has these extra rules. Together with the root's file
        // they hide 20,000 .log files everywhere and 2,000 .tmp files here, which leaves 178,000
        // of the 200,000 generated files.
        if (s == 0) write_whole(fd, ".gitignore", "*.tmp\n!keep.tmp\n");
        for (int i = 0; i < k_files; ++i) {
          // A running number over the whole tree, from 0 to 199,999: module 1, part 2, file 3
          // gives (10 + 2) × 100 + 3 = 1,203.
          const int n = (f * k_subfolders + s) * k_files + i;
          std::string text;
          // Steps of 7 modulo 10 visit all ten lines before repeating, and the eleventh equals the
          // first. For n = 0 the order is 0, 7, 4, 1, 8, 5, 2, 9, 6, 3, 0.
          for (int line = 0; line < 11; ++line) text += k_lines[(n + line * 7) % 10];
          // A rare marker for the searches: a few hundred hits in all.
          if (n % 997 == 0) text += "  const auto zqxjk_marker = lookup(\"ZqxJK_Marker\");\n";
          // The last digit decides first, then divisibility by 3: 1,203 becomes .log, 1,204 .cpp,
          // 1,205 .tmp and 1,206 .ts.
          const char* ext = n % 10 == 3 ? ".log" : n % 10 == 5 ? ".tmp" : n % 3 ? ".cpp" : ".ts";
          write_whole(fd, "file" + std::to_string(i) + ext, text);
          tree.bytes += text.size();
        }
        ::close(fd);
      }
    }
    std::atexit([] { stdfs::remove_all(made.root); });
    return tree;
  }();
  return made;
}

// The same number goes to ripgrep and to our search, so neither gets more threads. It stays
// between 2 and 8: one processor gives 2, sixteen give 8, and an unknown count, reported as 0,
// gives 2.
std::size_t threads() {
  const unsigned processors = std::thread::hardware_concurrency();
  return processors == 0 ? 2 : std::clamp<std::size_t>(processors, 2, 8);
}

// Runs ripgrep and reads all of its output (as our functions build theirs).
std::size_t run_rg(const std::string& arguments) {
  return desktop::bench::rg_lines(tree().root, "-j " + std::to_string(threads()) + " " + arguments);
}

// Built once and shared by the text searches. They fetch it before their loops, so its cost is not
// part of their times.
const fs::Index& the_index() {
  static fs::Index index = fs::index(tree().root, std::make_shared<std::atomic<bool>>(false));
  return index;
}

void BM_Index(benchmark::State& state) {
  std::size_t files = 0;
  for (auto _ : state) {
    fs::Index index = fs::index(tree().root, std::make_shared<std::atomic<bool>>(false));
    files = index.files->size();
    benchmark::DoNotOptimize(files);
  }
  state.counters["files"] = static_cast<double>(files);
}

// Every iteration runs the program anew, so its start is part of the measured time.
void BM_IndexRg(benchmark::State& state) {
  std::size_t files = 0;
  for (auto _ : state) files = run_rg("--files");
  state.counters["files"] = static_cast<double>(files);
}

// Entry i here and entry i of k_rg_flags must ask for the same search, since one template argument
// indexes both arrays. The first flag goes with -s when true and -i when false, and the last one
// marks a regular expression.
const fs::TextQuery k_queries[] = {
    {"zqxjk_marker", true, false, false},
    {"ZQXJK_MARKER", false, false, false},
    {"zqx[a-z]+_mark\\w+", true, false, true},
};
const char* const k_rg_flags[] = {"-s -F -e 'zqxjk_marker'", "-i -F -e 'ZQXJK_MARKER'", "-s -e 'zqx[a-z]+_mark\\w+'"};

template <int which>
void BM_Text(benchmark::State& state) {
  const fs::TextQuery& query = k_queries[which];
  const auto& files = *the_index().files;
  std::atomic<bool> cancel{false};
  std::size_t hits = 0;
  for (auto _ : state) {
    auto results = fs::search_text(tree().root, files, query, cancel, threads());
    // A failed search stops the program, as it would otherwise count as a very fast one.
    if (!results) std::abort();
    hits = results->hits;
  }
  state.counters["lines"] = static_cast<double>(hits);
}

template <int which>
void BM_TextRg(benchmark::State& state) {
  std::size_t lines = 0;
  // These options put each matching line on an output line of its own, without separate lines for
  // file names, so the count can be set beside our hits.
  for (auto _ : state) lines = run_rg(std::string("--no-heading --line-number ") + k_rg_flags[which]);
  state.counters["lines"] = static_cast<double>(lines);
}

// These paths exist only in memory. Their capital letters make the lower-cased text differ from
// the name.
std::vector<fs::SearchFile> names() {
  std::vector<fs::SearchFile> files;
  files.reserve(200'000);
  for (int f = 0; f < k_folders; ++f)
    for (int s = 0; s < k_subfolders; ++s)
      for (int i = 0; i < k_files; ++i)
        files.push_back(fs::SearchFile::make("packages/module" + std::to_string(f) + "/src/part" + std::to_string(s) +
                                             "/Widget_File" + std::to_string(i) + ".cpp"));
  std::sort(files.begin(), files.end(), fs::index_order);
  return files;
}

void BM_NameSearch(benchmark::State& state) {
  static const std::vector<fs::SearchFile> files = names();
  std::atomic<bool> cancel{false};
  for (auto _ : state) {
    // No name contains this query in one piece: in \"widget_file12\" other letters stand between
    // the w and \"file12\". A plain substring test would not find it.
    auto found = fs::search(files, "wfile12", cancel);
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.size()));
}

void BM_NameScan(benchmark::State& state) {
  static const std::vector<fs::SearchFile> files = names();
  for (auto _ : state) {
    std::size_t found = 0;
    // Only file 12 of each part matches, 2,000 of the 200,000 names, and each name is scanned
    // whether or not earlier ones matched.
    for (const fs::SearchFile& file : files) found += file.lower.find("file12") != std::string::npos;
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(files.size()));
}

}  // namespace

// Three fixed rounds for the benchmarks that work on the whole tree; the name searches below leave
// the number to the library.
BENCHMARK(BM_Index)->Name("index/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IndexRg)->Name("index/rg")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Text<0>)->Name("literal/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TextRg<0>)->Name("literal/rg")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Text<1>)->Name("ignore-case/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TextRg<1>)->Name("ignore-case/rg")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_Text<2>)->Name("regex/ours")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_TextRg<2>)->Name("regex/rg")->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_NameSearch)->Name("name-search/ours")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_NameScan)->Name("name-search/substring")->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The first use of tree() writes all the files, so this line also keeps their creation out of
  // the first benchmark.
  std::printf("tree: %zu bytes of text in %d files; %zu threads\n", tree().bytes, k_folders * k_subfolders * k_files,
              threads());
  bench::RatioReporter reporter;
  reporter.ratio("index: ours / rg --files", "index/ours", "index/rg")
      .ratio("literal: ours / rg", "literal/ours", "literal/rg")
      .ratio("ignore case: ours / rg", "ignore-case/ours", "ignore-case/rg")
      .ratio("regex: ours / rg", "regex/ours", "regex/rg")
      .ratio("name search: ours / substring scan", "name-search/ours", "name-search/substring");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
