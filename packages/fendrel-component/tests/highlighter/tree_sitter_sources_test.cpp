// The set-up's check of the unpacked tree-sitter sources, run as scripts/setup
// runs it: on the real manifest it passes, and on a copy of the packages with
// a grammar's parser.c removed, or with a parser.c of an ABI the runtime
// refuses, it fails with a line naming the package.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace fendrel_component {
namespace {

namespace fs = std::filesystem;

// A status of -1 means there is no exit code: popen failed, or the script did not end by an
// ordinary exit. A real exit code lies in 0 to 255, so the two can't be confused.
struct SourcesRun {
  int status = -1;
  std::string output;
};

SourcesRun sources_check(const fs::path& manifest, const fs::path& sources) {
  const fs::path script = fs::path(FENDREL_COMPONENT_SOURCE_DIR) / "third_party/tree-sitter/check-sources";
  // The single quotes keep a path with spaces in one piece through the shell, and 2>&1 puts error
  // messages into the same output the tests compare.
  const std::string command = "'" + script.string() + "' '" + manifest.string() + "' '" + sources.string() + "' 2>&1";
  SourcesRun run;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe)
    return run;
  char buffer[512];
  // A line longer than 511 characters comes in pieces, which the appending joins again. Reading
  // goes on to the end of the pipe before pclose waits for the script.
  while (std::fgets(buffer, sizeof buffer, pipe))
    run.output += buffer;
  const int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// An existing file is overwritten, which the cases below use to spoil a package. The stream is a
// temporary, so the text is flushed and closed before the script can run.
void sources_write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

// A manifest of the runtime and two small grammars, and their packages.
struct SourcesFixture {
  // The process id keeps test processes running side by side apart. Two fixtures of one process
  // share the directory, so they must live one after the other. `root` stays declared first,
  // because the next two members are built from it.
  fs::path root = fs::temp_directory_path() / ("tree-sitter-sources-" + std::to_string(::getpid()));
  fs::path manifest = root / "manifest.txt";
  fs::path sources = root / "sources";

  SourcesFixture() {
    fs::remove_all(root);
    sources_write(manifest,
                  "# A comment.\n"
                  "tree-sitter 0.25.1 lib - MIT - -\n"
                  "tree-sitter-alpha 1.0.0 . tree_sitter_alpha MIT 14 no\n"
                  "@scope/tree-sitter-beta 2.0.0 beta tree_sitter_beta MIT 15 yes\n");
    sources_write(sources / "tree-sitter/package.json", "{\"version\": \"0.25.1\"}\n");
    sources_write(sources / "tree-sitter/lib/src/lib.c", "\n");
    // These two numbers set the accepted ABI range, 13 to 15; the grammars below, at 14 and 15,
    // lie inside it.
    sources_write(sources / "tree-sitter/lib/include/tree_sitter/api.h",
                  "#define TREE_SITTER_LANGUAGE_VERSION 15\n#define TREE_SITTER_MIN_COMPATIBLE_LANGUAGE_VERSION 13\n");
    sources_write(sources / "tree-sitter-alpha/package.json", "{\"version\": \"1.0.0\"}\n");
    sources_write(sources / "tree-sitter-alpha/src/parser.c",
                  "#define LANGUAGE_VERSION 14\nTS_PUBLIC const TSLanguage *tree_sitter_alpha(void) { return 0; }\n");
    // The manifest names this package with its scope, but its directory goes without:
    // @scope/tree-sitter-beta lies in tree-sitter-beta.
    sources_write(sources / "tree-sitter-beta/package.json", "{\"version\": \"2.0.0\"}\n");
    sources_write(sources / "tree-sitter-beta/beta/src/parser.c",
                  "#define LANGUAGE_VERSION 15\nconst TSLanguage *tree_sitter_beta(void) { return 0; }\n");
    // Only beta gets a scanner, matching the "yes" that ends its manifest line; alpha's line ends
    // in "no".
    sources_write(sources / "tree-sitter-beta/beta/src/scanner.c", "\n");
  }
  ~SourcesFixture() { fs::remove_all(root); }
};

TEST(TreeSitterSources, TheRealManifestAndItsPackagesPass) {
  const fs::path here(FENDREL_COMPONENT_SOURCE_DIR);
  const SourcesRun run =
      sources_check(here / "third_party/tree-sitter/manifest.txt", here / "../../.deps/tree-sitter");
  EXPECT_EQ(run.status, 0) << run.output;
  EXPECT_EQ(run.output, "");
}

TEST(TreeSitterSources, AMissOrABadAbiFailsNamingThePackage) {
  {
    // The unspoiled fixture has to pass first, or the failures below would prove nothing. The
    // block ends its life before the loop builds others in the same directory.
    SourcesFixture fixture;
    const SourcesRun run = sources_check(fixture.manifest, fixture.sources);
    EXPECT_EQ(run.status, 0) << run.output;
  }
  struct Case {
    const char* what;
    void (*spoil)(const SourcesFixture&);
    const char* line;
  };
  const Case cases[] = {
      {"parser.c removed", [](const SourcesFixture& f) { fs::remove(f.sources / "tree-sitter-alpha/src/parser.c"); },
       "setup: tree-sitter package tree-sitter-alpha@1.0.0: no ./src/parser.c\n"},
      {"an old ABI",
       [](const SourcesFixture& f) {
         // ABI 9 misses both the pinned 15 and the runtime's range, and the one line expected is
         // about the pin.
         sources_write(f.sources / "tree-sitter-beta/beta/src/parser.c",
                       "#define LANGUAGE_VERSION 9\nconst TSLanguage *tree_sitter_beta(void) { return 0; }\n");
       },
       "setup: tree-sitter package @scope/tree-sitter-beta@2.0.0: beta/src/parser.c has ABI 9, the manifest pins 15\n"},
      {"an old ABI as pinned",
       [](const SourcesFixture& f) {
         // The pin moves to 12 along with the parser, so the two agree and just the runtime's
         // lower bound of 13 is left to refuse it.
         sources_write(f.manifest,
                       "tree-sitter 0.25.1 lib - MIT - -\n"
                       "tree-sitter-alpha 1.0.0 . tree_sitter_alpha MIT 12 no\n");
         sources_write(f.sources / "tree-sitter-alpha/src/parser.c",
                       "#define LANGUAGE_VERSION 12\nconst TSLanguage *tree_sitter_alpha(void) { return 0; }\n");
       },
       "setup: tree-sitter package tree-sitter-alpha@1.0.0: ./src/parser.c has ABI 12, the runtime accepts 13 to 15\n"},
      {"scanner.c removed", [](const SourcesFixture& f) { fs::remove(f.sources / "tree-sitter-beta/beta/src/scanner.c"); },
       "setup: tree-sitter package @scope/tree-sitter-beta@2.0.0: no beta/src/scanner.c\n"},
      {"no entry point",
       [](const SourcesFixture& f) {
         // The ABI line stays at the pinned 14, so the missing function is the sole difference.
         sources_write(f.sources / "tree-sitter-alpha/src/parser.c", "#define LANGUAGE_VERSION 14\n");
       },
       "setup: tree-sitter package tree-sitter-alpha@1.0.0: ./src/parser.c does not define tree_sitter_alpha\n"},
      {"another version unpacked",
       [](const SourcesFixture& f) { sources_write(f.sources / "tree-sitter-alpha/package.json", "{\"version\": \"0.9.0\"}\n"); },
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourcesFixture fixture;
    c.spoil(fixture);
    const SourcesRun run = sources_check(fixture.manifest, fixture.sources);
    EXPECT_EQ(run.status, 1);
    // With a `line` the whole output must match, so a second complaint fails the case; a null
    // `line` asks just for the part that names the package.
    if (c.line)
      EXPECT_EQ(run.output, c.line);
    else
      EXPECT_NE(run.output.find("tree-sitter-alpha@1.0.0: not unpacked"), std::string::npos) << run.output;
  }
}

}  // namespace
}  // namespace fendrel_component
