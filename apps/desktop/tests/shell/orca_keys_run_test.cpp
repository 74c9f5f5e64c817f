// Debian's Orca against the real program on an agent tab, driven by real
// keys (XTest) as a blind user drives it: Orca's own commands stay Orca's
// and never reach the composer or send the draft, the keypad reaches Orca
// with its keypad keys, a reply that settles is spoken, the conversation
// reads message by message from the keyboard, and the thread list's rows
// and their menu are read and used by keys alone. The agent is
// the engine tests' fake Claude Code, which records every prompt it gets.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "desktop_testing/desktop_run.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "desktop_testing/wait_for.h"
#include "fendrel/testing/atspi/atspi_session.h"
#include "fendrel/testing/child_process.h"
#include "fendrel/testing/tool_run.h"
#include "../ai/agent_run.h"
#include "orca_run.h"
#include "reader_program.h"

namespace desktop {
namespace {

using testing::joined;

class OrcaKeysRun : public ::testing::Test {
 protected:
  // What the data folder holds before the program starts, beside its one
  // agent tab.
  virtual void seed() {}

  void SetUp() override {
    base::Result<fendrel::testing::AtspiSession> started = fendrel::testing::AtspiSession::start(/*enabled=*/true);
    ASSERT_TRUE(started) << started.error().message;
    stack.emplace(std::move(*started));
    const std::filesystem::path project = state.root() / "project";
    std::filesystem::create_directories(project);
    testing::write_bytes(state.data() / "projects.json",
                         "{\"tabs\": [{\"path\": \"" + project.string() +
                             "\", \"mode\": \"Ai\", \"sidebar_open\": true}], \"active\": 0, \"recent\": []}");
    testing::write_bytes(
        state.data() / "settings.json",
        R"({"theme": "tavrolith", "dark": false, "onboarding": {"step": "done", "outcome": "completed"}})");
    testing::write_bytes(state.data() / "ai-preferences.json", R"({"provider": "claude"})");
    ASSERT_NO_FATAL_FAILURE(seed());
    base::Result<testing::ReaderProgram> program = testing::start_reader_program(
        TAVROLITH_PROGRAM, *stack,
        {{"TAVROLITH_CLAUDE", TAVROLITH_FAKE_CLAUDE},
         {"TAVROLITH_FAKE_CLAUDE_PROMPTS", prompts.string()},
         {"SHELL", shell}},
        "project · Tavrolith");
    ASSERT_TRUE(program) << program.error().message;
    run.emplace(std::move(program->run));
    window = program->window;
    x = run->client().value();
    base::Result<std::unique_ptr<testing::OrcaRun>> reader = testing::OrcaRun::start(
        {run->display_name(), stack->session_address(), stack->accessibility_address(), state.root()});
    ASSERT_TRUE(reader) << reader.error().message;
    orca = std::move(*reader);
    x->focus(window);
    // The composer has the keyboard from the start; once Orca names it,
    // what is typed next goes there.
    ASSERT_TRUE(testing::wait_for([&] { return orca->said("Message entry"); }, std::chrono::seconds(60)))
        << joined(orca->spoken());
  }

  void TearDown() override {
    if (run && run->pid() > 0) {
      x->request_close(window);
      EXPECT_EQ(run->wait(std::chrono::seconds(60)).status, 0) << run->err_so_far();
    }
  }

  void key(std::string_view name) {
    ASSERT_TRUE(x->key(name, true));
    ASSERT_TRUE(x->key(name, false));
  }
  // `command` pressed while `modifier` (Orca's, or Control) is held.
  void orca_key(std::string_view modifier, std::string_view command) {
    ASSERT_TRUE(x->key(modifier, true));
    key(command);
    ASSERT_TRUE(x->key(modifier, false));
  }
  void type(std::string_view text) { testing::type_text(*x, text); }
  // Sends "hi"; the fake agent streams "Hel" and "lo", then settles on
  // "Hello", which Orca speaks.
  void send_and_hear_the_reply() {
    type("hi");
    key("Return");
    ASSERT_TRUE(testing::wait_for([&] { return orca->said("Hello"); }, std::chrono::seconds(60)))
        << "the settled reply was never spoken:\n"
        << joined(orca->spoken());
  }
  // Tab until Orca names the conversation.
  void tab_to_the_conversation() {
    std::string heard;
    for (int i = 0; i < 40 && !heard.starts_with("Conversation"); ++i)
      heard = press_and_hear("Tab");
    ASSERT_TRUE(heard.starts_with("Conversation")) << joined(orca->spoken());
  }
  // One key, then what Orca says of what took the focus (see
  // `OrcaRun::hear_after`); a key's echo is its name in lower case.
  std::string press_and_hear(std::string_view name) {
    std::string echo;
    for (char c : name)
      echo += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return orca->hear_after(echo + " ", [&] { key(name); });
  }
  // A key Orca does not echo (an arrow), then the first thing it says.
  std::string unechoed_and_hear(std::string_view name) {
    const std::size_t from = orca->spoken().size();
    key(name);
    std::string heard;
    testing::wait_for(
        [&] {
          const std::vector<std::string> now = orca->spoken();
          if (now.size() <= from)
            return false;
          heard = now[from];
          return true;
        },
        std::chrono::seconds(30));
    return heard;
  }
  // Whether Orca says something holding `text` past its first `from`
  // utterances, within `limit`.
  bool said_since(std::size_t from, std::string_view text,
                  std::chrono::seconds limit = std::chrono::seconds(30)) const {
    return testing::wait_for(
        [&] {
          const std::vector<std::string> now = orca->spoken();
          for (std::size_t i = from; i < now.size(); ++i)
            if (now[i].find(text) != std::string::npos)
              return true;
          return false;
        },
        limit);
  }
  // Control with `away` ("2" for Files, "comma" for the settings page),
  // once Orca heard it, then back to the agent page by Ctrl+1 or Escape;
  // how many utterances Orca had made before the way back.
  std::size_t away_and_back(std::string_view away) {
    const std::size_t before = orca->spoken().size();
    orca_key("Control_L", away);
    EXPECT_TRUE(testing::wait_for([&] { return orca->spoken().size() > before; }, std::chrono::seconds(30)))
        << "Ctrl+" << away << " was not heard:\n" << joined(orca->spoken());
    const std::size_t back = orca->spoken().size();
    if (away == "2")
      orca_key("Control_L", "1");
    else
      key("Escape");
    return back;
  }
  // Orca's debug log from `from` on holds a key event for `keysym`.
  bool orca_got_key(std::size_t from, std::string_view keysym) const {
    const std::string log = orca->log();
    const std::string mark = "keyval_name=(" + std::string(keysym) + ")";
    return log.find(mark, std::min(from, log.size())) != std::string::npos;
  }

  testing::TempState state;
  // The terminals' shell; `seed` may choose another.
  std::string shell = "/bin/bash";
  std::filesystem::path prompts = state.root() / "prompts.jsonl";
  std::optional<fendrel::testing::AtspiSession> stack;
  std::optional<testing::DesktopRun> run;
  unsigned long window = 0;
  fendrel::testing::XClient* x = nullptr;
  std::unique_ptr<testing::OrcaRun> orca;
};

// Orca's commands between the letters of a draft: Insert+T (the time),
// Insert+H (learn mode, left with Escape) and KP_Enter (where am I) reach
// Orca and nothing else, so the draft sent with Return at the end is the
// typed text alone and the only prompt the agent got. Orca hears the
// keypad's keys by their keypad names.
TEST_F(OrcaKeysRun, OrcasCommandsStayOrcas) {
  type("say");
  const std::size_t before_time = orca->spoken().size();
  orca_key("Insert", "t");
  // The time, as Orca says it in the C locale: "14:05:09".
  const std::regex time(R"(\d\d:\d\d:\d\d)");
  ASSERT_TRUE(testing::wait_for(
      [&] {
        const std::vector<std::string> now = orca->spoken();
        for (std::size_t i = before_time; i < now.size(); ++i)
          if (std::regex_search(now[i], time))
            return true;
        return false;
      },
      std::chrono::seconds(30)))
      << "Orca never said the time:\n"
      << joined(orca->spoken());
  orca_key("Insert", "h");
  ASSERT_TRUE(testing::wait_for([&] { return orca->said("Entering learn mode"); }, std::chrono::seconds(30)))
      << joined(orca->spoken());
  key("Escape");
  ASSERT_TRUE(testing::wait_for([&] { return orca->said("Exiting learn mode"); }, std::chrono::seconds(30)))
      << joined(orca->spoken());
  type(" h");
  const std::size_t before_keypad = orca->log().size();
  key("KP_Enter");
  ASSERT_TRUE(testing::wait_for([&] { return orca_got_key(before_keypad, "KP_Enter"); }, std::chrono::seconds(30)))
      << "KP_Enter never reached Orca";
  type("i");
  key("Return");
  ASSERT_TRUE(
      testing::wait_for([&] { return !testing::received_prompts(prompts).empty(); }, std::chrono::seconds(60)))
      << "nothing reached the agent\n"
      << joined(orca->spoken());
  EXPECT_EQ(testing::received_prompts(prompts), std::vector<std::string>{"say hi"}) << joined(orca->spoken());
}

// A reply is spoken once it settles, and the conversation is a Tab stop
// that takes the keys on its latest message, the reply, which Orca reads
// as it takes the focus; Up reaches the prompt before it.
TEST_F(OrcaKeysRun, ASettledReplyIsSpokenAndTheConversationReadsByKeys) {
  ASSERT_NO_FATAL_FAILURE(send_and_hear_the_reply());
  const std::size_t before_tab = orca->spoken().size();
  ASSERT_NO_FATAL_FAILURE(tab_to_the_conversation());
  const auto said_starting = [&](std::size_t from, std::string_view text) {
    return testing::wait_for(
        [&] {
          const std::vector<std::string> now = orca->spoken();
          return std::any_of(now.begin() + static_cast<std::ptrdiff_t>(std::min(from, now.size())), now.end(),
                             [&](const std::string& line) { return line.starts_with(text); });
        },
        std::chrono::seconds(30));
  };
  EXPECT_TRUE(said_starting(before_tab, "Hello")) << "Tab into the conversation did not read the reply:\n"
                                                   << joined(orca->spoken());
  const std::size_t before_up = orca->spoken().size();
  key("Up");
  EXPECT_TRUE(said_starting(before_up, "hi")) << "Up in the conversation did not read the prompt:\n"
                                              << joined(orca->spoken());
}

// Up and Down in a draft of two lines speak the line they reach, which
// Orca reads through the text's attribute runs.
TEST_F(OrcaKeysRun, UpAndDownInADraftSpeakTheLineReached) {
  type("alpha line");
  ASSERT_TRUE(x->key("Shift_L", true));
  key("Return");
  ASSERT_TRUE(x->key("Shift_L", false));
  type("beta line");
  const std::size_t before_up = orca->spoken().size();
  key("Up");
  EXPECT_TRUE(said_since(before_up, "alpha line")) << "Up was not read:\n" << joined(orca->spoken());
  const std::size_t before_down = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(before_down, "beta line")) << "Down was not read:\n" << joined(orca->spoken());
  EXPECT_TRUE(testing::received_prompts(prompts).empty()) << "the draft was sent";
}

// A reply is spoken once, as it settles: the agent page coming back after
// Files and after the settings page does not speak it again.
TEST_F(OrcaKeysRun, ASettledReplyIsSpokenOnceThroughPageSwitches) {
  ASSERT_NO_FATAL_FAILURE(send_and_hear_the_reply());
  const auto replies = [&] {
    const std::vector<std::string> now = orca->spoken();
    return std::count_if(now.begin(), now.end(), [](const std::string& line) { return line.find("Hello") != std::string::npos; });
  };
  const auto spoken_once = replies();
  for (std::string_view away : {"2", "comma"}) {
    const std::size_t back = away_and_back(away);
    // The composer Orca held has the keys again; its "where am I" says so.
    key("KP_Enter");
    ASSERT_TRUE(said_since(back, "Message")) << "the composer did not come back:\n" << joined(orca->spoken());
  }
  // A key Orca echoes: what it says of the switches is said by then.
  const std::size_t before_echo = orca->spoken().size();
  type("z");
  ASSERT_TRUE(said_since(before_echo, "z")) << joined(orca->spoken());
  EXPECT_EQ(replies(), spoken_once) << "the reply was spoken again:\n" << joined(orca->spoken());
}

// Back on the agent page by Ctrl+1, or by Escape from the settings page,
// the keys are in the composer and so is Orca's place: nothing it says up
// to the echo of a typed key names the rail's page tab, and its "where am
// I" (KP_Enter) names the composer.
TEST_F(OrcaKeysRun, BackOnTheAgentPageOrcasPlaceIsTheComposer) {
  for (std::string_view away : {"2", "comma"}) {
    const std::size_t back = away_and_back(away);
    // A key Orca echoes: what it says of the switch is said by then.
    type("z");
    ASSERT_TRUE(said_since(back, "z")) << joined(orca->spoken());
    const std::size_t before_where = orca->spoken().size();
    key("KP_Enter");
    ASSERT_TRUE(said_since(before_where, "Message")) << "where am I did not name the composer:\n"
                                                      << joined(orca->spoken());
    const std::vector<std::string> now = orca->spoken();
    for (std::size_t i = back; i < now.size(); ++i)
      EXPECT_EQ(now[i].find("page tab"), std::string::npos) << "after the switch Orca moved to the rail:\n"
                                                            << joined(now);
    key("BackSpace");
  }
}

// A page key moves Orca's place to the page it shows: Ctrl+2, Ctrl+4 and
// Ctrl+5 each name their page's panel, Orca's "where am I" (KP_Enter) then
// names that page and not the composer it left, and Ctrl+1 back names the
// composer again as it takes the keys.
TEST_F(OrcaKeysRun, APageKeyNamesThePageShownAndCtrl1TheComposer) {
  const std::pair<std::string_view, std::string_view> pages[] = {{"2", "Files"}, {"4", "Git"}, {"5", "AI settings"}};
  for (const auto& [digit, page] : pages) {
    const std::string panel = std::string(page) + " panel";
    const std::size_t before = orca->spoken().size();
    orca_key("Control_L", digit);
    EXPECT_TRUE(said_since(before, panel)) << "Ctrl+" << digit << " did not name its page:\n" << joined(orca->spoken());
    const std::size_t before_where = orca->spoken().size();
    key("KP_Enter");
    EXPECT_TRUE(said_since(before_where, panel)) << "where am I did not name " << page << ":\n"
                                                 << joined(orca->spoken());
    // Where-am-I is said by the time Ctrl+1 is; it never named the composer.
    const std::size_t back = orca->spoken().size();
    orca_key("Control_L", "1");
    EXPECT_TRUE(said_since(back, "Message entry")) << "Ctrl+1 from " << page << " did not name the composer:\n"
                                                   << joined(orca->spoken());
    const std::vector<std::string> now = orca->spoken();
    for (std::size_t i = before_where; i < back; ++i)
      EXPECT_EQ(now[i].find("Message entry"), std::string::npos)
          << "where am I on " << page << " named the composer:\n" << joined(now);
  }
}

// "Copy message", pressed from the keys on the reply, says that it copied.
TEST_F(OrcaKeysRun, CopyMessageSaysItCopied) {
  ASSERT_NO_FATAL_FAILURE(send_and_hear_the_reply());
  ASSERT_NO_FATAL_FAILURE(tab_to_the_conversation());
  key("Up");
  // Tab goes on to the reply's buttons, "Copy message" first.
  const std::size_t from = orca->spoken().size();
  key("Tab");
  ASSERT_TRUE(said_since(from, "Copy message")) << joined(orca->spoken());
  const std::size_t before = orca->spoken().size();
  key("Return");
  EXPECT_TRUE(said_since(before, "Copied")) << "the copy said nothing:\n" << joined(orca->spoken());
}

// A project with one folder holding a binary file and a source file,
// beside a file at the top.
class OrcaFilesRun : public OrcaKeysRun {
 protected:
  void seed() override {
    std::filesystem::create_directories(state.root() / "project/src");
    testing::write_bytes(state.root() / "project/src/data.bin", std::string("\x7f" "ELF\0\0\x01\x02", 8));
    testing::write_bytes(state.root() / "project/src/main.cpp", "int main() {}\n");
    testing::write_bytes(state.root() / "project/README.md", "# project\n");
  }
  // How many utterances past the first `from` hold `text`.
  std::size_t count_since(std::size_t from, std::string_view text) const {
    const std::vector<std::string> now = orca->spoken();
    std::size_t count = 0;
    for (std::size_t i = from; i < now.size(); ++i)
      count += now[i].find(text) != std::string::npos ? 1 : 0;
    return count;
  }
};

// The Files tree as Orca speaks GTK's tree views: a folder opened by Right
// says how many rows it holds, its files one level down say their level,
// and Enter on a file, which leaves the keys in the tree, says once that it
// is open in the editor, or why it could not be shown.
TEST_F(OrcaFilesRun, AnOpenFolderSaysItsSizeItsFilesTheirLevelAndEnterWhetherAFileOpened) {
  orca_key("Control_L", "2");
  std::size_t at = 0;
  bool reached = false;
  for (int i = 0; i < 40 && !reached; ++i) {
    at = orca->spoken().size();
    const std::string heard = press_and_hear("Tab");
    reached = (heard.starts_with("Files") || heard.starts_with("src")) && said_since(at, "src");
  }
  ASSERT_TRUE(reached) << "no Tab reached the Files tree\n" << joined(orca->spoken());
  at = orca->spoken().size();
  key("Right");
  EXPECT_TRUE(said_since(at, "2 items")) << "the opened folder did not say its size\n" << joined(orca->spoken());
  at = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(at, "data.bin")) << joined(orca->spoken());
  EXPECT_TRUE(said_since(at, "tree level 2")) << "the folder's file did not say its level\n"
                                              << joined(orca->spoken());
  at = orca->spoken().size();
  key("Return");
  EXPECT_TRUE(said_since(at, "Binary file. Text preview is unavailable.")) << "Enter on the binary file said nothing\n"
                                                                            << joined(orca->spoken());
  at = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(at, "main.cpp")) << joined(orca->spoken());
  at = orca->spoken().size();
  key("Return");
  EXPECT_TRUE(said_since(at, "Open in the editor")) << "Enter on the file said nothing of it\n"
                                                    << joined(orca->spoken());
  // The keys are still the tree's: Up reaches the binary file's row, which
  // no longer says why it is not shown. What Enter brought is said by
  // then, and it was said once.
  const std::size_t before_up = orca->spoken().size();
  key("Up");
  EXPECT_TRUE(said_since(before_up, "data.bin")) << "Up after Enter did not reach the row above\n"
                                                 << joined(orca->spoken());
  EXPECT_EQ(count_since(at, "Open in the editor"), 1u) << joined(orca->spoken());
  EXPECT_EQ(count_since(before_up, "Binary file"), 0u) << joined(orca->spoken());
}

// The file palette as Orca speaks it: the result the keys are on is heard
// as the query finds it and as Down moves to the next, not the typed keys
// alone; Enter opens it in the editor and Orca says so, with no row of the
// Files tree on the way.
TEST_F(OrcaFilesRun, TheFilePaletteSpeaksTheHighlightedResult) {
  orca_key("Control_L", "p");
  std::size_t at = orca->spoken().size();
  type("main");
  EXPECT_TRUE(said_since(at, "src/main.cpp")) << "the result found was not spoken\n" << joined(orca->spoken());
  at = orca->spoken().size();
  for (int i = 0; i < 4; ++i)
    key("BackSpace");
  type("d");
  EXPECT_TRUE(said_since(at, "data.bin") || said_since(at, "README.md"))
      << "the first result of the new query was not spoken\n" << joined(orca->spoken());
  at = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(at, "README.md") || said_since(at, "data.bin")) << "Down was not spoken\n"
                                                                          << joined(orca->spoken());
  // Back to the one file of "main", and Enter opens it in the editor, which
  // Orca reads, with no row of the Files tree said first. Each key starts
  // a search and empties the results until it ends, so Enter waits for the
  // palette opened again on that query, which runs one search alone.
  key("BackSpace");
  type("main");
  ASSERT_TRUE(said_since(at, "src/main.cpp")) << joined(orca->spoken());
  key("Escape");
  at = orca->spoken().size();
  orca_key("Control_L", "p");
  ASSERT_TRUE(said_since(at, "src/main.cpp")) << "the palette opened again without its result\n"
                                              << joined(orca->spoken());
  at = orca->spoken().size();
  key("Return");
  EXPECT_TRUE(said_since(at, "int main")) << "the opened file was not read\n" << joined(orca->spoken());
  const std::vector<std::string> now = orca->spoken();
  for (std::size_t i = at; i < now.size() && now[i].find("int main") == std::string::npos; ++i)
    EXPECT_TRUE(now[i].find("tree") == std::string::npos && now[i].find("README.md") == std::string::npos)
        << "Enter spoke a row of the Files tree:\n" << joined(now);
}

// Bash, as a terminal opens it, with the system's prompt alone (no file
// of the user's), which ends in the project's folder ("…/project# "),
// taking a moment to start, as a shell with a slow start-up file does.
class OrcaTerminalRun : public OrcaKeysRun {
 protected:
  void seed() override {
    const std::filesystem::path slow = state.root() / "slow-bash";
    testing::write_bytes(slow, "#!/bin/sh\nsleep 1\nexec /bin/bash \"$@\"\n");
    std::filesystem::permissions(slow, std::filesystem::perms::owner_all);
    shell = slow.string();
  }
};

// The first Ctrl+3, which opens the project's first terminal, speaks the
// shell's prompt once: Orca reads it from the terminal taking the focus,
// and not again as the text that arrived. What Orca says of the switch is
// said by the time it speaks what a command typed after it prints.
TEST_F(OrcaTerminalRun, TheFirstTerminalSpeaksItsPromptOnce) {
  constexpr std::string_view k_prompt_end = "/project";
  const std::size_t before = orca->spoken().size();
  orca_key("Control_L", "3");
  ASSERT_TRUE(said_since(before, k_prompt_end)) << "the prompt was never spoken:\n" << joined(orca->spoken());
  // Orca echoes the typed keys one by one; "41" is only the output's.
  type("seq 41 42");
  key("Return");
  ASSERT_TRUE(said_since(before, "41")) << "the command's output was never spoken:\n" << joined(orca->spoken());
  const std::vector<std::string> now = orca->spoken();
  std::size_t prompts = 0;
  for (std::size_t i = before; i < now.size() && now[i].find("41") == std::string::npos; ++i)
    prompts += now[i].find(k_prompt_end) != std::string::npos ? 1 : 0;
  EXPECT_EQ(prompts, 1u) << "the prompt was spoken " << prompts << " times:\n" << joined(now);
}

// Three saved threads, "Alpha plan" current.
class OrcaThreadKeysRun : public OrcaKeysRun {
 protected:
  void seed() override { ASSERT_TRUE(testing::save_three_threads(conversations, state.root() / "project")); }
  std::filesystem::path conversations = state.data() / "conversations.sqlite3";
};

// The thread list from the keys alone, as Orca speaks it: Tab reaches it
// on the current thread's row, Down moves to the next row, Shift+F10 opens
// that row's menu on its first entry, Up goes through its entries (menu
// items, not toggles), and Enter on "Pin to top" pins the thread, which the
// saved conversations then hold.
TEST_F(OrcaThreadKeysRun, TheThreadMenuOpensAndPicksByKeys) {
  // Orca names the list, then its size, then the row that has the focus.
  std::string heard;
  std::size_t at = 0;
  for (int i = 0; i < 40 && !heard.starts_with("Threads"); ++i) {
    at = orca->spoken().size();
    heard = press_and_hear("Tab");
  }
  ASSERT_TRUE(heard.starts_with("Threads")) << "no Tab reached the thread list\n" << joined(orca->spoken());
  EXPECT_TRUE(said_since(at, "Alpha plan")) << joined(orca->spoken());
  at = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(at, "Beta notes")) << joined(orca->spoken());
  // The menu takes the focus under its name; from its end, Up goes
  // Delete…, Archive, Move to group…, Pin to top.
  at = orca->spoken().size();
  ASSERT_TRUE(x->key("Shift_L", true));
  key("F10");
  ASSERT_TRUE(x->key("Shift_L", false));
  ASSERT_TRUE(said_since(at, "Thread actions")) << "Shift+F10 opened no menu Orca spoke\n" << joined(orca->spoken());
  // Opened from the keys, its first entry has them at once and is spoken.
  EXPECT_TRUE(said_since(at, "Copy working folder")) << "no entry was spoken on opening\n" << joined(orca->spoken());
  std::vector<std::string> entries;
  for (int i = 0; i < 7 && (entries.empty() || !entries.back().starts_with("Pin to top")); ++i)
    entries.push_back(unechoed_and_hear("Up"));
  ASSERT_FALSE(entries.empty());
  // Up from the first entry goes round to the last. Each is a command, never
  // a toggle that is pressed or not.
  EXPECT_TRUE(entries.front().starts_with("Delete")) << joined(entries);
  for (const std::string& entry : entries)
    EXPECT_EQ(entry.find("toggle button"), std::string::npos) << joined(entries);
  ASSERT_TRUE(entries.back().starts_with("Pin to top")) << joined(entries) << "\n" << joined(orca->spoken());
  key("Return");
  EXPECT_TRUE(testing::wait_for(
      [&] {
        const std::optional<ai::storage::SavedThread> beta = testing::stored_thread(conversations, 2);
        return beta && beta->pinned;
      },
      std::chrono::seconds(30)))
      << "Enter on the spoken entry did not pin the thread\n"
      << joined(orca->spoken());
}

// The thread search as Orca speaks it: Ctrl+K says the result the keys are
// on (the newest thread) in a list named by its status line, Down the next
// one, and a query the thread it finds; not the typed keys alone.
TEST_F(OrcaThreadKeysRun, TheThreadSearchSpeaksTheHighlightedResult) {
  std::size_t at = orca->spoken().size();
  orca_key("Control_L", "k");
  EXPECT_TRUE(said_since(at, "Alpha plan")) << "Ctrl+K did not speak its first result\n" << joined(orca->spoken());
  EXPECT_TRUE(said_since(at, "Recent threads")) << "Ctrl+K did not say what it lists\n" << joined(orca->spoken());
  at = orca->spoken().size();
  key("Down");
  EXPECT_TRUE(said_since(at, "Beta notes")) << "Down did not speak the next result\n" << joined(orca->spoken());
  at = orca->spoken().size();
  type("gam");
  EXPECT_TRUE(said_since(at, "Gamma fix")) << "the result found was not spoken\n" << joined(orca->spoken());
}

// A window that gets the keys back from another names the control that has
// them: after the user's switch away and back, Orca says the composer
// again, not the window's frame alone. (A switch nobody made, such as a
// window opening on its own, leaves Orca's state as it was, and it then
// says nothing on the way back.)
TEST_F(OrcaKeysRun, TheWindowGettingTheKeysBackNamesTheFocusedControl) {
  const std::vector<std::string> display{"DISPLAY=" + run->display_name()};
  const std::vector<std::string> wayland{"WAYLAND_DISPLAY"};
  const char* const xterm[] = {"/usr/bin/xterm"};
  const int sink = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(sink, 0);
  base::Result<pid_t> other = fendrel::testing::start_server(
      {"xterm", "-geometry", "40x10+0+0", "-title", "Another window"}, xterm, sink, display, wayland);
  ::close(sink);
  ASSERT_TRUE(other) << other.error().message;
  const std::string environment = "env -u WAYLAND_DISPLAY DISPLAY=" + run->display_name();
  const fendrel::testing::ToolRun found =
      fendrel::testing::run_tool(environment, "xdotool search --sync --name 'Another window'");
  const std::string other_window = found.output.substr(0, found.output.find('\n'));
  // The window manager activates a window as a user's switch does, right
  // after a key: Orca takes a switch within a second of a key it heard as
  // the user's, and it hears the keys this window gets.
  const auto switch_to = [&](const std::string& target) {
    key("Alt_L");
    const fendrel::testing::ToolRun activated =
        fendrel::testing::run_tool(environment, "xdotool windowactivate --sync " + target);
    EXPECT_EQ(activated.status, 0) << activated.output;
  };
  const auto deactivations = [&] {
    const std::string log = orca->log();
    std::size_t count = 0;
    for (std::size_t at = log.find("OBJECT EVENT: window:deactivate"); at != std::string::npos;
         at = log.find("OBJECT EVENT: window:deactivate", at + 1))
      ++count;
    return count;
  };
  // The other window takes the keys as it opens; back here, then away by
  // the user's switch and back again.
  bool away = found.status == 0 && !other_window.empty() &&
              testing::wait_for([&] { return deactivations() >= 1; }, std::chrono::seconds(30));
  if (away) {
    switch_to(std::to_string(window));
    const std::size_t before = deactivations();
    switch_to(other_window);
    away = testing::wait_for([&] { return deactivations() > before; }, std::chrono::seconds(30));
  }
  const std::size_t back = orca->spoken().size();
  switch_to(std::to_string(window));
  const bool named = said_since(back, "Message entry");
  fendrel::testing::terminate_and_reap(*other);
  ASSERT_TRUE(away) << "the keys never went to the other window:\n" << found.output << joined(orca->spoken());
  EXPECT_TRUE(named) << "the window got the keys back without its composer named:\n" << joined(orca->spoken());
}

}  // namespace
}  // namespace desktop
