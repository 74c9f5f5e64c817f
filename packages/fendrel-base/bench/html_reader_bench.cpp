// How fast the HTML reader takes an agent's reply: 1 MB of agent-style HTML
// (headings, nested lists, tables, inline marks, links and code) through
// `html::parse`, against one plain gumbo parse and free of the same bytes.
// The reader parses twice and minifies once between, so some 2–3× the
// baseline is expected. Beside it, a 2,000-row table written as markdown
// against concatenating its cells' texts.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <gumbo.h>

#include "bench_ratio.h"
#include "fendrel_base/text/document.h"
#include "fendrel_base/text/format/html.h"

namespace {

using namespace fendrel_base::text;

// A lower bound, 1,048,576 bytes: `html` stops at the first section that reaches it, so the parsed
// text runs slightly past this size.
constexpr std::size_t k_html_bytes = 1 << 20;
// Body rows only; `big_table` puts a header row on top, giving 2,001 rows of 4 cells.
constexpr std::size_t k_table_rows = 2'000;

// One reply section: what agents write when they explain a change.
std::string section(std::size_t n) {
  // Doubled braces are fmt's escape for literal ones. With n = 3 the code block reads "int f3() {
  // return 3; }" and the beta row holds 6.
  return fmt::format(
      "<h2>Step {0}</h2>\n"
      "<p>The <strong>parser</strong> now reads <em>item {0}</em> with <code>read_{0}()</code>; see "
      "<a href=\"https://example.com/docs/{0}\" title=\"Docs {0}\">the docs</a> and <del>old notes</del>.</p>\n"
      "<ul><li>First point with <b>bold <i>and italic</i></b> text</li>"
      "<li>Second point<ol><li>nested <code>a</code></li><li>nested <a href=\"#x{0}\">link</a></li></ol></li></ul>\n"
      "<table><thead><tr><th>Name</th><th>Value</th><th>Note</th></tr></thead><tbody>"
      "<tr><td>alpha</td><td>{0}</td><td><i>fine</i></td></tr>"
      "<tr><td>beta</td><td>{1}</td><td>needs <b>care</b></td></tr></tbody></table>\n"
      "<pre><code class=\"language-cpp\">int f{0}() {{ return {0}; }}</code></pre>\n",
      n, n * 2);
}

const std::string& html() {
  // Built once, on the first call. Both parse benchmarks call `html` ahead of their loops, so
  // building the text is never timed and the two read identical bytes.
  static const std::string text = [] {
    std::string out = "<!doctype html><html><body>\n";
    // The size is tested between sections, so the last one is whole and its tags are balanced
    // before the closing body and html tags.
    for (std::size_t n = 0; out.size() < k_html_bytes; ++n)
      out += section(n);
    out += "</body></html>\n";
    return out;
  }();
  return text;
}

void parse_ours(benchmark::State& state) {
  const std::string& text = html();
  for (auto _ : state) {
    // Declared inside the loop, so destroying the document is timed too, as the baseline times its
    // free.
    auto parsed = format::html::parse(text);
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void parse_baseline(benchmark::State& state) {
  const std::string& text = html();
  for (auto _ : state) {
    // Gumbo's tree points into `text` instead of copying it, so the buffer has to outlive the
    // output. Freeing takes the same options, since they carry the allocator.
    GumboOutput* output = gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size());
    benchmark::DoNotOptimize(output);
    gumbo_destroy_output(&kGumboDefaultOptions, output);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

Table big_table() {
  Table table;
  // `<=` makes room for the header: row 0 is the header, rows 1 to 2,000 the body.
  for (std::size_t r = 0; r <= k_table_rows; ++r) {
    TableRow row;
    for (std::size_t c = 0; c < 4; ++c) {
      TableCell cell;
      // Column 2 gives "Column 2" in row 0 and "cell 2 of row 7" in row 7.
      cell.content.push_str(r == 0 ? fmt::format("Column {}", c) : fmt::format("cell {} of row {}", c, r));
      row.cells.push_back(std::move(cell));
    }
    table.rows.push_back(std::move(row));
  }
  return table;
}

void table_markdown(benchmark::State& state) {
  const Table table = big_table();
  for (auto _ : state) {
    std::string markdown = table.to_markdown();
    benchmark::DoNotOptimize(markdown);
  }
  // The header row is left out of the count here and in `table_concat`, so the ratio between them
  // is unaffected.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_table_rows));
}

void table_concat(benchmark::State& state) {
  const Table table = big_table();
  for (auto _ : state) {
    // A fresh string with nothing reserved, so its growth is part of the baseline's time.
    std::string out;
    for (const TableRow& row : table.rows) {
      for (const TableCell& cell : row.cells)
        out += cell.content.text();
      out += '\n';
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * k_table_rows));
}

}  // namespace

int main(int argc, char** argv) {
  // The reporter's `ratio` calls below pair benchmarks by these names, so a rename has to be made
  // in both places.
  benchmark::RegisterBenchmark("html_1mb/ours", parse_ours)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("html_1mb/baseline", parse_baseline)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("table_2000_rows/ours", table_markdown)->Unit(benchmark::kMillisecond)->UseRealTime();
  benchmark::RegisterBenchmark("table_2000_rows/baseline", table_concat)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.times(benchmark::kMillisecond, bench::Per::Iteration, "milliseconds per pass")
      .ratio("1 MB of HTML read into a document against one gumbo parse and free", "html_1mb/ours",
             "html_1mb/baseline")
      .ratio("a 2,000-row table as markdown against concatenating its cells", "table_2000_rows/ours",
             "table_2000_rows/baseline")
      .pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
