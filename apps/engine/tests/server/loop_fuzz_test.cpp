// Whatever a client sends, the command loop survives it: mutated command lines
// through the real input reader, loop, registry, jobs and writer.
#include <fcntl.h>

#include <fstream>
#include <random>

#include <gtest/gtest.h>

#include "base/system.h"
#include "engine/base_names.h"
#include "engine/runtime/runtime.h"
#include "engine/server/loop.h"
#include "support/temp_folder.h"

namespace engine::server {
namespace {

// Commands that name folders name "@FOLDER@", which each run replaces by a
// folder of its own: a turn started here snapshots its folder, and the
// machine's shared temporary folder is no project of ours.
const std::vector<std::string>& seeds() {
  // Built on the first call and never deleted, so no destructor runs for it at exit. Each entry is
  // one whole command line without its newline.
  static const auto* list = new std::vector<std::string>{
      R"({"type":"reconnect"})",
      R"({"type":"send","chat":{"page":1,"thread":2},"turn":1,"provider":"codex","cwd":"@FOLDER@","text":"hi","attachments":[],"options":{"model":null,"effort":null,"permission":"standard","mode":"agent","tier":null,"account":null},"resume":null,"fork":null})",
      R"({"type":"send","chat":{"page":1,"thread":3},"turn":2,"provider":"claude","cwd":"@FOLDER@/","text":"x","resume":"abc"})",
      R"({"type":"steer","chat":{"page":1,"thread":2},"turn":1,"request":3,"text":"more"})",
      R"({"type":"respond","chat":{"page":1,"thread":2},"turn":1,"request_id":"r","allow":true,"answers":{"q":["a"]}})",
      R"({"type":"stop","chat":{"page":1,"thread":2}})",
      R"({"type":"rewind","chat":{"page":1,"thread":2},"provider":"claude","cwd":"@FOLDER@","session":"s","before":"m"})",
      R"({"type":"check_providers","page":1,"check":4,"cwd":"@FOLDER@","accounts":[["codex","@FOLDER@/a"]]})",
      R"({"type":"check_capabilities","page":2,"check":5,"provider":"pi","cwd":"@FOLDER@"})",
      R"({"type":"list_sessions","page":1,"check":6,"provider":"codex","cwd":"@FOLDER@","known":["a"]})",
      R"({"type":"provider_action","page":1,"provider":"antigravity","action":"install"})",
      R"({"type":"account_sign_in","page":1,"provider":"codex","dir":"@FOLDER@/acct"})",
      R"({"type":"account_code","page":1,"code":" 12345 "})",
      R"({"type":"account_cancel","page":1})",
      R"({"type":"close_chat","chat":{"page":1,"thread":3}})",
      R"({"type":"close_page","page":2})",
  };
  return *list;
}

// Makes zero, one or two edits, so about a third of the lines stay as they were and get past the
// parser into the loop.
std::string mutate(std::string text, std::mt19937& random) {
  // The last two bytes form one UTF-8 character but are drawn singly, so a single edit can leave a
  // line that is not UTF-8. There is no newline here, so a seed stays one line.
  static constexpr std::string_view k_alphabet = "{}[]\",:\\0123456789-. aet\x01\xC3\xA9";
  int edits = static_cast<int>(random() % 3);
  for (int i = 0; i < edits; ++i) {
    // The extra position is the end of the text, and it keeps the modulus above zero once the text
    // is empty. With "abc", 3 lets an insert append, while the erase and overwrite cases skip it.
    std::size_t at = random() % (text.size() + 1);
    char c = k_alphabet[random() % k_alphabet.size()];
    switch (random() % 3) {
      case 0: text.insert(at, 1, c); break;
      case 1: if (at < text.size()) text.erase(at, 1 + random() % 4); break;
      default: if (at < text.size()) text[at] = c;
    }
  }
  return text;
}

// The fixed seed repeats the same sequence of draws in each run, though where an edit lands also
// depends on the length of the folder's path.
TEST(LoopFuzzTest, MutatedCommandsNeverCrashTheLoop) {
  test::TempFolder folder;
  const std::filesystem::path project = folder.path() / "project";
  MUST(system::create_directories(project));
  std::mt19937 random(4242);
  system::Fd sink = MUST(system::open("/dev/null", O_WRONLY));
  UnsupportedJobs jobs;
  runtime::Runtime runtime;
  for (int round = 0; round < 30; ++round) {
    std::string path = (folder.path() / ("input-" + std::to_string(round))).string();
    {
      // This scope closes the stream, which flushes the lines to disk before the loop opens the
      // file.
      std::ofstream input(path, std::ios::binary);
      for (int line = 0; line < 150; ++line) {
        std::string seed = seeds()[random() % seeds().size()];
        // Done before mutating, so that an edit cannot break a placeholder before it is replaced.
        // A seed may hold several; 8 is the placeholder's length.
        for (std::size_t at = seed.find("@FOLDER@"); at != std::string::npos; at = seed.find("@FOLDER@", at))
          seed.replace(at, 8, project.native());
        input << mutate(std::move(seed), random) << '\n';
      }
    }
    system::Fd input = MUST(system::open(path, O_RDONLY));
    LoopOptions options;
    // The options carry bare descriptor numbers; input and sink own them and outlive the run.
    options.input_fd = input.get();
    options.diagnostics_fd = sink.get();
    options.writer.output_fd = sink.get();
    options.writer.diagnostics_fd = sink.get();
    Result<void> ended = runtime.block_on(run(jobs, options));
    // Only input that is not UTF-8 may end the loop with an error.
    if (!ended) {
      // Such a line ends its round early, leaving later lines unhandled; the next round starts
      // afresh with its own file.
      EXPECT_EQ(ended.error().message, "stream did not contain valid UTF-8");
    }
  }
}

}  // namespace
}  // namespace engine::server
