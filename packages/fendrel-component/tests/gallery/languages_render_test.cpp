// The "languages" view drawn headless matches its reference picture and
// names each of its 38 rows for assistive technology; and the gallery's
// --parse, as a user runs it, prints each sample's language and root kind,
// or one line and exit 1 with no window.
#include <set>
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

TEST(LanguagesView, MatchesItsReference) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  const GalleryView* view = shell.find_view("languages");
  ASSERT_NE(view, nullptr);
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *view, ShellRunOptions{});
  ASSERT_TRUE(drawn) << drawn.error().message;
  fendrel::testing::expect_matches_reference(drawn->pixels,
                                             {FENDREL_COMPONENT_REFERENCES, FENDREL_COMPONENT_RENDER_OUTPUT},
                                             "gallery-languages");
}

TEST(LanguagesView, EveryRowIsNamedWithItsFacts) {
  fendrel::testing::use_test_fonts();
  const GalleryShell shell = component_gallery_shell();
  ShellRunOptions options;
  options.a11y = true;
  const base::Result<HeadlessRunResult> drawn = run_shell_headless(shell, *shell.find_view("languages"), options);
  ASSERT_TRUE(drawn) << drawn.error().message;
  // A set, so two rows with the same label count once; the size check below therefore also
  // requires the labels to differ. A row without a label is left out and makes the count fall
  // short.
  std::set<std::string> rows;
  for (const auto& [id, node] : drawn->a11y->nodes)
    if (node.role == fendrel::A11yRole::Row && node.label)
      rows.insert(*node.label);
  EXPECT_EQ(rows.size(), highlighter::Language::k_count);
  EXPECT_TRUE(rows.contains("text: no grammar; highlights none, injections none, locals none"));
  EXPECT_TRUE(rows.contains("graphql: no grammar; highlights none, injections none, locals none"));
  // The byte count is taken from the registered configuration, so an edit to the highlight query
  // does not break the test. The string stops after "injections ", which leaves the rest of the
  // row unchecked.
  const std::string rust = "rust: grammar rust, ABI 15; highlights " +
                           std::to_string(highlighter::Language{highlighter::Language::Rust}.config().highlights.size()) +
                           " bytes, injections ";
  bool found = false;
  for (const std::string& row : rows)
    found = found || row.starts_with(rust);
  EXPECT_TRUE(found) << rust;
}

// Decodes a wait status: on Linux a raw 256 is a normal exit with code 1. A run ended by a signal
// gives -1, which matches neither of the codes expected below.
int parse_exit_code(const fendrel::testing::ToolRun& run) { return WIFEXITED(run.status) ? WEXITSTATUS(run.status) : -1; }

TEST(ComponentGalleryParse, PrintsTheLanguageAndRootKindOfEachSample) {
  const std::string fixtures = std::string(FENDREL_COMPONENT_FIXTURES) + "/languages/";
  // Each pair holds a language name and a sample file, split by one space, and the first two lines
  // expected in the output. Several names are short forms: "rs" has to be reported as "rust" and
  // "yml" as "yaml".
  const std::pair<std::string, std::string> cases[] = {
      {"rs rust.rs", "language: rust\nroot: source_file\n"},
      {"md markdown.md", "language: markdown\nroot: document\n"},
      {"py python.py", "language: python\nroot: module\n"},
      {"json json.json", "language: json\nroot: document\n"},
      {"ts typescript.ts", "language: typescript\nroot: program\n"},
      {"c c.c", "language: c\nroot: translation_unit\n"},
      {"yml yaml.yaml", "language: yaml\nroot: stream\n"},
      {"html html.html", "language: html\nroot: document\n"},
  };
  for (const auto& [arguments, head] : cases) {
    // Splits at the first space, so "rs rust.rs" becomes "rs" and "rust.rs"; the fixture directory
    // can then be put before the file name alone.
    const std::string language = arguments.substr(0, arguments.find(' '));
    const std::string file = arguments.substr(arguments.find(' ') + 1);
    // Both display variables are removed from the tool's environment, so a run that tried to open
    // a window would have no display named there to connect to.
    const fendrel::testing::ToolRun run =
        fendrel::testing::run_tool("env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY),
                                   "--parse " + language + " " + fixtures + file);
    EXPECT_EQ(parse_exit_code(run), 0) << run.output;
    EXPECT_TRUE(run.output.starts_with(head)) << run.output;
    // Only the presence of the node count is checked, not its value, which may change with the
    // grammar or the sample.
    EXPECT_NE(run.output.find("\nnodes: "), std::string::npos) << run.output;
    EXPECT_TRUE(run.output.ends_with("\nerrors: no\n")) << run.output;
  }
  // A file that does not parse cleanly says so.
  const fendrel::testing::ToolRun broken = fendrel::testing::run_tool(
      std::string(FENDREL_COMPONENT_GALLERY), "--parse json " + fixtures + "rust.rs");
  // Rust source read as JSON has syntax errors, but these are a result to print and not a failure
  // of the tool, so the exit code stays 0.
  EXPECT_EQ(parse_exit_code(broken), 0) << broken.output;
  EXPECT_TRUE(broken.output.ends_with("\nerrors: yes\n")) << broken.output;
}

TEST(ComponentGalleryParse, AnUnknownLanguageANoGrammarOrAnUnreadableFileIsOneLine) {
  const std::string sample = std::string(FENDREL_COMPONENT_FIXTURES) + "/languages/json.json";
  // The first three cases fail on the language although the sample is the same valid JSON file:
  // "nosuch" is unknown, while "text" and "proto" are registered without a grammar. The last two
  // name a language that has one and fail on the path, first a file that does not exist and then a
  // directory.
  const std::pair<std::string, std::string> cases[] = {
      {"nosuch " + sample, "fendrel-component-gallery: language \"nosuch\" is not registered\n"},
      {"text " + sample, "fendrel-component-gallery: language \"text\" has no grammar\n"},
      {"proto " + sample, "fendrel-component-gallery: language \"proto\" has no grammar\n"},
      {"json /nonexistent/file.json", "/nonexistent/file.json: open: No such file or directory\n"},
      {"json " + std::string(FENDREL_COMPONENT_FIXTURES), std::string(FENDREL_COMPONENT_FIXTURES) + ": not a regular file\n"},
  };
  for (const auto& [arguments, line] : cases) {
    const fendrel::testing::ToolRun run = fendrel::testing::run_tool(
        "env -u DISPLAY -u WAYLAND_DISPLAY " + std::string(FENDREL_COMPONENT_GALLERY), "--parse " + arguments);
    EXPECT_EQ(parse_exit_code(run), 1) << arguments;
    // Compares the whole output, so a second line or any extra text fails the case.
    EXPECT_EQ(run.output, line);
  }
  // The sample alone would parse, so the surplus word is what makes this run fail.
  const fendrel::testing::ToolRun extra =
      fendrel::testing::run_tool(std::string(FENDREL_COMPONENT_GALLERY), "--parse json " + sample + " more");
  EXPECT_EQ(parse_exit_code(extra), 1);
  // Only the beginning is compared, which leaves the rest of the message free.
  EXPECT_TRUE(extra.output.starts_with("fendrel-component-gallery: --parse takes one language and one file"))
      << extra.output;
}

}  // namespace
}  // namespace fendrel_component::gallery
