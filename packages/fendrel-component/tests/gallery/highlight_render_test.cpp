// The "highlight" view drawn headless matches its reference picture and
// names a sample per language with a grammar; and the gallery's
// --highlight, as a user runs it, prints the fixtures' expected segments,
// or one line and exit 1.
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include "fendrel/testing/expect_reference.h"
#include "fendrel/testing/test_fonts.h"
#include "fendrel/testing/tool_run.h"
#include "fendrel_component/highlighter/languages.h"
#include "gallery_views.h"

namespace fendrel_component::gallery {
namespace {

using fendrel_base::gallery::HeadlessRunResult;
using fendrel_base::gallery::ShellRunOptions;

TEST(HighlightView, MatchesItsReference) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  // The lookup gives a pointer that is null for an unknown name. ASSERT_NE leaves the test at that
  // point, so the dereference in the run below is reached only with a view.
  const GalleryView* view = shell.find_view("highlight");
  ASSERT_NE(view, nullptr);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-highlight");
}

TEST(HighlightView, EveryLanguageWithAGrammarHasANamedSample) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  ShellRunOptions options;
  // The sample names are read from the accessibility nodes, not from the pixels, so the run has to
  // be asked for them.
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("highlight"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  // Sets make the comparison independent of node order; two groups with the same label count once.
  std::set<std::string> samples;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.role == fendrel::A11yRole::Group && node.label && node.label->ends_with(" sample"))
      samples.insert(*node.label);
  std::set<std::string> expected;
  // The expected names come from the language registry, so a newly registered language with a
  // grammar fails this test until the view has a sample for it. A sample whose language has no
  // grammar fails it too, since the sets must be equal.
  for (const highlighter::Language language : highlighter::Language::all())
    if (language.entry_point())
      expected.insert(std::string(language.name()) + " sample");
  EXPECT_EQ(samples, expected);
}

// WEXITSTATUS means something only after a normal exit. A run ended by a signal gives -1, which
// matches neither the 0 nor the 1 expected below.
int highlight_exit_code(const fendrel::testing::ToolRun& run) {
  return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1;
}

// Binary mode keeps the bytes as stored for an exact comparison. A file that cannot be opened
// reads as an empty string.
std::string highlight_read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ComponentGalleryHighlight, PrintsTheSegmentsOfEachFixture) {
  const std::string fixtures = std::string(FENDREL_COMPONENT_FIXTURES) + "/highlight/";
  const std::pair<const char*, const char*> cases[] = {
      {"rs", "sample.rs"},
      {"diff", "sample.diff"},
      // A byte that is not UTF-8 reads as U+FFFD; the key stays one segment.
      {"json", "not-utf8.json"},
  };
  for (const auto& [language, file] : cases) {
    // Both display variables are removed from the environment, so these runs must succeed without
    // a display server.
    const fendrel::testing::ToolRun run =
        fendrel::testing::run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
                                   std::string("--highlight ") + language + " " + fixtures + file);
    EXPECT_EQ(highlight_exit_code(run), 0) << run.output;
    // The expected output sits beside its input with ".jsonl" appended: sample.rs is compared with
    // sample.rs.jsonl.
    EXPECT_EQ(run.output, highlight_read(fixtures + file + ".jsonl")) << file;
  }
  const std::string sample = fixtures + "sample.rs";
  // Each case has one thing wrong: the first two name a readable file with an unusable language,
  // the third a usable language with a missing file.
  const std::pair<std::string, std::string> failures[] = {
      {"nosuch " + sample, "fendrel-component-gallery: language \"nosuch\" is not registered\n"},
      {"proto " + sample, "fendrel-component-gallery: language \"proto\" has no grammar\n"},
      {"rust /nonexistent/file.rs", "/nonexistent/file.rs: open: No such file or directory\n"},
  };
  for (const auto& [arguments, line] : failures) {
    const fendrel::testing::ToolRun run =
        fendrel::testing::run_tool(std::string(FENDREL_COMPONENT_GALLERY), "--highlight " + arguments);
    EXPECT_EQ(highlight_exit_code(run), 1) << arguments;
    // The whole output is compared, so a second line would fail.
    EXPECT_EQ(run.output, line);
  }
  const fendrel::testing::ToolRun extra =
      fendrel::testing::run_tool(std::string(FENDREL_COMPONENT_GALLERY), "--highlight rust " + sample + " more");
  EXPECT_EQ(highlight_exit_code(extra), 1);
  // Only the beginning is fixed; the text after it may change freely.
  EXPECT_TRUE(extra.output.starts_with("fendrel-component-gallery: --highlight takes one language and one file"))
      << extra.output;
}

}  // namespace
}  // namespace fendrel_component::gallery
