// The desktop gallery's options and its view "shell": the window's record
// built as a window beside another is, then given the chosen state.
#include "desktop_gallery.h"

#include <algorithm>
#include <cstdio>
#include <charconv>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <system_error>

#include <fmt/format.h>

#include "base/json/codec.h"
#include "desktop/ai/ai.h"
#include "desktop/app_windows/app_windows.h"
#include "desktop/commands/shortcuts.h"
#include "desktop/git/git.h"
#include "desktop/github/readings.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/look.h"
#include "desktop/terminal/session.h"
#include "desktop/terminal/view.h"
#include "engine/protocol/envelope.h"
#include "fendrel/app/app.h"
#include "fendrel/platform/keystroke.h"
#include "fendrel/elements/div.h"
#include "fendrel/view/view.h"
#include "fendrel/window/window.h"
#include "fendrel_base/root/root.h"
#include "fendrel_component/init.h"
#include "tavrolith_ui/assets/assets.h"
#include "tavrolith_ui/theme/palette.h"
#include "files_view.h"
#include "panel_core.h"
#include "accounts_view.h"
#include "agent_settings_view.h"
#include "limits_view.h"
#include "agent_view.h"
#include "search_views.h"
#include "notices_view.h"
#include "background_view.h"
#include "persistence_view.h"
#include "composer_view.h"
#include "options_view.h"
#include "transcript_view.h"
#include "find_views.h"
#include "details_view.h"
#include "queue_view.h"
#include "requests_views.h"
#include "setup_view.h"
#include "sidebar_view.h"
#include "terminals_view.h"
#include "git_view.h"
#include "title_bar_view.h"

namespace desktop::gallery {

using namespace fendrel;

namespace {

// The text is written by hand and not derived from the options, so a state, option or default
// changed in desktop_gallery_shell() has to be changed here as well.
constexpr const char* k_usage =
    "usage: tavrolith-desktop-gallery [--view NAME] [--size WxH] [--scale S] [--state NAME] [--data DIR]\n"
    "       [--headless [--png OUT.png] [--a11y OUT.json] [--script STEPS] | --list]\n"
    "--state picks the window's state: in the view \"shell\", \"empty\" (no projects, the default) or\n"
    "\"tabs\" (three tabs, the second active); in the view \"desktop\", \"empty\", \"ai\", \"files\",\n"
    "\"terminal\", \"git\", \"ai-settings\" (one tab in that mode), \"settings\" (the settings page),\n"
    "\"narrow\" (690 wide) or \"compact\" (430 high); for the view \"requests\" the card shown:\n"
    "\"approval\" (the default), \"approval-rules\", \"rule-review\", \"question\", \"questions-step-2\",\n"
    "\"sending\" or \"error\"; for the view \"queue\":\n"
    "\"queued\" (the default), \"paused\", \"steering\", \"editing\", \"stash\", \"retry\" or \"continue-dialog\";\n"
    "for the view \"composer\": \"idle\" (the default), \"busy-queue\", \"error\", \"slash\",\n"
    "\"editing-queued\" or \"tasks\"; the view \"attachments\" shows a draft's attachment chips and image tiles,\n"
    "with --viewer the image viewer over them; the view \"mentions\" the mention picker over a small tree;\n"
    "the view \"options\" the options picker on the page --page NAME picks; the view \"branch-menu\" the branch\n"
    "menu over --branches N names, with --creating its new-branch form;\n"
    "--live runs the view \"requests\" over the real engine, whose agent (--provider NAME, \"claude\" by\n"
    "default) works in a temporary folder and is sent --send TEXT, so its real requests show as cards; the view\n"
    "\"queue\" likewise sends --send TEXT first and queues each --queue TEXT behind it;\n"
    "--theme NAME and --dark choose the look of the views \"desktop\", \"settings\", \"background-block\" and\n"
    "\"wallpaper\" (\"tavrolith\", light, otherwise; the glass preset for \"wallpaper\"), and --theme that of the\n"
    "views \"terminal\" and \"terminal-screen\"; --blur P frosts the\n"
    "picture of the view \"wallpaper\" at P percent; --section picks the settings page's \"appearance\" or \"shortcuts\", --state there\n"
    "\"recording\" (a refused keystroke), \"override\" (one changed shortcut) or \"file-error\", and --width\n"
    "its window's width;\n"
    "--data reads the window's state (projects.json, settings.json) from a state folder instead; nothing\n"
    "is written there.\n"
    "--shell PATH runs that program as the login shell of the view \"terminal\" (SHELL's otherwise);\n"
    "--type TEXT types TEXT into it once the shell is ready (\\n and \\r are a new line and a carriage return);\n"
    "--feed FILE gives the view \"terminal-screen\" that file's bytes instead of its built-in screen;\n"
    "--cursor SHAPE sets its cursor: \"block\", \"underline\", \"bar\" or \"hidden\";\n"
    "--compose TEXT shows TEXT as the input method's composition at its cursor;\n"
    "--unfocused draws either terminal view without the keyboard focus; --light draws it (or the views\n"
    "\"requests\", \"run-states\" and \"work-steps\") in the light mode.\n"
    "--envelopes FILE feeds the view \"panel-core\" the engine's envelopes recorded in FILE, one JSON object a line.\n"
    "--threads N gives the view \"sidebar\" N generated threads instead of its six; --group NAME groups them\n"
    "(\"date\", \"custom\", \"inbox\" or \"provider\"); --fold KEY folds a section; --archived shows them as the\n"
    "archived list; --drag holds a row dragged onto the first header below it; --dark draws the sidebar in\n"
    "the dark mode. The views \"thread-menu\" (--page \"main\", \"rename\", \"group\", \"snooze\" or \"delete\";\n"
    "--many for three selected threads) and \"arrange-menu\" take the same options.\n"
    "In the view \"title-bar\", --state picks \"empty\", \"three-tabs\", \"many-tabs\", \"narrow\", \"working\",\n"
    "\"menu-open\", \"menu-error\" or \"tab-menu\", and --dark draws it in the dark mode.\n"
    "The view \"persistence\" shows the agent panel's storage states (--state \"loading\", the default,\n"
    "\"load-failed\", \"save-failed\" or \"earlier-messages\"; --dark for the dark mode), or with --data DIR\n"
    "a copy of DIR's conversations.sqlite3, of which it shows the first project.\n"
    "The view \"setup\" shows the first-run setup at --step NAME (\"welcome\", the default, \"agents\",\n"
    "\"signin\", \"look\", \"project\", \"import\" or \"done\"), --reopened as opened from the settings page,\n"
    "over --wallpaper FILE as the window's background; --busy for the sign-in step waiting for Claude\n"
    "Code's first sign-in, the projects step scanning or the import step copying; --dark for the dark\n"
    "mode.\n"
    "The view \"accounts-card\" shows Claude Code's accounts card over a sample registry (--state\n"
    "\"three-accounts\", the default, \"cli-only\", \"signing-in\", \"needs-code\", \"removing\" or \"error\";\n"
    "--dark for the dark mode).\n"
    "The view \"agent-settings\" shows the agent settings page over sample data (--state \"usage\", the\n"
    "default, \"usage-empty\", \"commands-search\", \"codex-ready\", \"claude-attention\",\n"
    "\"antigravity-installing\" or \"antigravity-signed-in\"; --dark for the dark mode); --section ID shows\n"
    "that section (\"usage\", \"skills\", \"commands\", \"instructions\", \"mcp\", \"agents\", \"codex\",\n"
    "\"claude\", …), --history FILE draws the Usage section from a history written as JSON ({\"days\":\n"
    "[{\"date\": \"2026-03-14\", \"tokens\": {\"input\": N, \"output\": N, \"cache_read\": N, \"cache_write\": N}}],\n"
    "\"models\" and \"projects\": [{\"name\": …, \"tokens\": …}], \"total\": tokens}) and --statuses FILE\n"
    "gives the provider sections the engine's ProviderStatus records in a JSON array.\n"
    "The view \"limit-tiles\" shows plan-limit tiles in each state, limit rows, rings and batteries (--dark\n"
    "for the dark mode); the view \"limit-chips\" the footer's plan-limit chip and context meter with both\n"
    "popovers open (--dark likewise).\n"
    "The view \"notices\" shows a window's own notices and close prompts (--state \"crash\", the default,\n"
    "\"hang\", \"attention\", \"close-prompt-chat\" or \"close-prompt-files\"; --dark for the dark mode).\n"
    "--tabs N opens N terminals in the view \"terminals\" (1 by default), --split N splits the last one into N\n"
    "panes, --exit CODE ends the first one's shell with CODE, --empty opens none and --error takes the shell\n"
    "away once they are open, so that the next one cannot start; --light draws it in the light mode.\n"
    "The view \"files\" shows the files page over a sample project, or with --data DIR over that project\n"
    "folder, in the state --state names: \"tree\" (the default), \"documents\" (two tabs, one edited),\n"
    "\"ignored\" (hover its muted folder for the tooltip), \"unreadable\", \"binary\", \"save-error\",\n"
    "\"palette-files\", \"palette-text\", \"palette-error\" or \"truncated\" (the index at its limit);\n"
    "--dark draws it in the dark mode.\n"
    "The view \"git\" makes a repository in a temporary folder (or in --data DIR, kept there) in the --state\n"
    "\"reading\", \"not-repository\", \"clean\", \"changes\" (the default), \"merge\", \"ahead\",\n"
    "\"branch-menu\", \"create-branch-error\", \"history\", \"several-repositories\", \"commit-empty\",\n"
    "\"commit-filled\", \"commit-writing\", \"last-commit\", \"pr-form\", \"pr-form-draft\", \"change-diff\",\n"
    "\"commit-diff\", \"binary\", \"canvas-empty\" or \"canvas-error\"; --dark for the dark mode.\n"
    "The view \"palette\" shows the search palette open on --query TEXT (\"parser\" by default; \"#\" first for\n"
    "the issue picker); the view \"past-chats\" an empty thread's past-chats card, with --copying the card\n"
    "while the chosen chats are copied, with --dialog the outside-sessions dialog; --dark for the dark mode.\n";

// A folder of its own for the gallery's shell, removed with the options.
struct ScratchFolder {
  // Empty when the folder could not be made; the destructor then has nothing to remove.
  std::filesystem::path path;
  ScratchFolder() {
    // mkdtemp() replaces the six X's in place with characters that make the name unused, so it
    // needs a writable string and not a literal. The folder it makes is open to its owner alone.
    std::string pattern = (std::filesystem::temp_directory_path() / "tavrolith-gallery-terminal-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr)
      path = pattern;
  }
  // Not copyable, because the copy that ended first would remove the folder under the other.
  // Choice shares it through a shared_ptr instead.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  ~ScratchFolder() {
    // With an error code the removal does not throw, which in a destructor would end the program;
    // what cannot be removed is left.
    std::error_code ignored;
    if (!path.empty())
      std::filesystem::remove_all(path, ignored);
  }
};

// The built-in screen: every colour kind, each text style and underline
// kind, wide and combining characters, and a prompt for the cursor.
constexpr std::string_view k_screen =
    "\x1b[H\x1b[2J"
    "colours \x1b[30mblack\x1b[m \x1b[31mred\x1b[m \x1b[32mgreen\x1b[m \x1b[33myellow\x1b[m \x1b[34mblue\x1b[m "
    "\x1b[35mmagenta\x1b[m \x1b[36mcyan\x1b[m \x1b[37mwhite\x1b[m\r\n"
    "bright  \x1b[90mblack\x1b[m \x1b[91mred\x1b[m \x1b[92mgreen\x1b[m \x1b[93myellow\x1b[m \x1b[94mblue\x1b[m "
    "\x1b[95mmagenta\x1b[m \x1b[96mcyan\x1b[m \x1b[97mwhite\x1b[m\r\n"
    "behind  \x1b[41m red \x1b[42m green \x1b[43m yellow \x1b[44m blue \x1b[45m magenta \x1b[46m cyan \x1b[m "
    "\x1b[30;47m white \x1b[m\r\n"
    "256     \x1b[38;5;196m196\x1b[m \x1b[38;5;46m046\x1b[m \x1b[38;5;21m021\x1b[m \x1b[38;5;208m208\x1b[m "
    "\x1b[48;5;236m236 \x1b[48;5;240m240 \x1b[48;5;244m244 \x1b[48;5;248m248 \x1b[48;5;252m252 \x1b[m\r\n"
    "true    \x1b[38;2;255;136;0morange\x1b[m \x1b[38;2;0;170;255msky\x1b[m \x1b[48;2;40;70;140m\x1b[38;2;255;230;120m"
    " gold on navy \x1b[m\r\n"
    "styles  \x1b[1mbold\x1b[m \x1b[1;31mbold red\x1b[m \x1b[2mdim\x1b[m \x1b[3mitalic\x1b[m \x1b[7minverse\x1b[m "
    "\x1b[9mstrike\x1b[m \x1b[8mhidden\x1b[28m shown\r\n"
    "under   \x1b[4msingle\x1b[m \x1b[4:2mdouble\x1b[m \x1b[4:3mcurly\x1b[m \x1b[31;4mred line\x1b[m\r\n"
    "wide    \xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e|\xef\xbd\x97\xef\xbd\x89\xef\xbd\x84\xef\xbd\x85|\r\n"
    "marks   cafe\xcc\x81" " na\xcc\x88" "ive man\xcc\x83" "ana\r\n"
    "select  these words are selected\r\n"
    "\r\n"
    "~/work $ ";

// The selection the built-in screen shows: "words are" on its line.
constexpr std::int32_t k_selected_line = 9;
// Columns count from zero. "select" and two spaces take 0 to 7, "these" and a space 8 to 13, so
// "words" starts at 14.
constexpr std::uint32_t k_selected_from = 14;
// The last column belongs to the selection: "words" is 14 to 18, the space 19 and "are" 20 to 22.
// A change to that line of the screen, or to the number of lines above it, needs these constants
// counted again.
constexpr std::uint32_t k_selected_to = 22;

// Turns the two characters \n into a line feed and \r into a carriage return, so that a shell's
// command line can carry them: ls\n becomes "ls" and a line feed, three characters from four. Any
// other backslash stays as it is, so \t remains two characters.
std::string unescape_typed(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The test on i + 1 comes before the next character is read, so a backslash at the very end is
    // copied as it is.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == 'r')) {
      out += text[i + 1] == 'n' ? '\n' : '\r';
      // Steps over the letter, which would otherwise be added after the character it stood for.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// What the command line chose. Plain value.
struct Choice {
  // "empty" is a state of some views and also the sign that no --state was given. Views without
  // such a state put their own default in its place in make_root.
  std::string state = "empty";
  // Left unset when no --theme was given, because the default differs: the glass preset for
  // "wallpaper", the plain one for "desktop", "settings" and "background-block", the built-in
  // look's for the terminals.
  std::optional<tavrolith_ui::theme::ThemeChoice> theme;
  // There are two flags, not one, because the views start from different modes: some are light
  // unless --dark is given, others keep their look unless --light is. A view reads one of the two.
  bool dark = false;
  // A folder that exists by the time a view reads it, as check_options refuses any other.
  std::optional<std::filesystem::path> data;
  // An absolute path once check_options has passed.
  std::optional<std::filesystem::path> shell;
  // Kept as it was typed on the command line; make_terminal() turns its \n and \r into real
  // characters.
  std::optional<std::string> type;
  // Checked to be a file by check_options, but read only when the view is made, in screen_bytes().
  std::optional<std::filesystem::path> feed;
  std::string cursor = "block";
  std::optional<std::string> compose;
  bool unfocused = false;
  bool light = false;
  // The views "find" and "diagram": the find query and the diagram source.
  std::string query = "parser";
  // Without one the diagram view is given no source and uses its own.
  std::optional<std::filesystem::path> source;
  // The view "attachments": the image viewer over the draft.
  bool viewer = false;
  // The view "past-chats": the outside-sessions dialog instead of the card,
  // or the card while the chosen chats are being copied.
  bool dialog = false;
  // Gives way to `dialog` when both are set.
  bool copying = false;
  // The views "options" and "branch-menu": the picker's page, the number
  // of branches listed and whether the new-branch form is shown.
  std::string options_page = "overview";
  // From 1 to 100000, as parse_option checks.
  std::size_t branches = 12;
  bool creating = false;
  // The path alone; check_options reads the file into `script`, which is what the view plays.
  std::optional<std::filesystem::path> envelopes;
  // The view "agent-settings": its section and fixture files.
  AgentSettingsFiles agent_settings;
  // This and `statuses` are paths too, read by check_options into `agent_settings`.
  std::optional<std::filesystem::path> history;
  std::optional<std::filesystem::path> statuses;
  bool live = false;
  // Left unset when no --provider was given, so that check_options can tell a provider named
  // without --live from the default, which is Claude.
  std::optional<engine::protocol::Provider> provider;
  std::optional<std::string> send;
  // Stays empty without --envelopes, and the panel then has nothing to play.
  std::vector<engine::protocol::Envelope> script;
  // Made in check_options, so it is null until that has run; most views read its path without a
  // test. The folder is removed when the last holder of the choice is gone.
  std::shared_ptr<ScratchFolder> folder;
  // The view "queue" live: the messages queued behind --send's.
  std::vector<std::string> queue;
  // The view "details": its view and whether the first file is expanded.
  std::string details_view = "changes";
  // Read by the view "details" alone; "line-note" ignores it.
  bool expanded = false;
  SidebarSample sidebar;
  // The sample without its folder, which make_root fills into a copy.
  TerminalsSample terminals;
  // The wish alone. check_options turns it into the sample's failing shell, which needs the
  // gallery's folder to exist first.
  bool terminals_error = false;
  // The view "settings": its section and the window's width.
  std::string section = "appearance";
  // Unset leaves the window at the size its view is registered with.
  std::optional<float> width;
  // The view "wallpaper": the picture's blur.
  std::uint8_t blur = 25;
  // The view "setup": its step, whether it was opened again and the
  // window's background.
  SetupChoice setup;
};

// The bytes for the chosen cursor: a shape sequence, or the cursor hidden.
std::string_view cursor_bytes(std::string_view shape) {
  // These are the terminal's own cursor-shape sequences, in which 2, 4 and 6 are the steady block,
  // underline and bar. A steady cursor keeps pictures alike, as a blinking one could be caught in
  // either half.
  if (shape == "underline")
    return "\x1b[4 q";
  if (shape == "bar")
    return "\x1b[6 q";
  // Hides the cursor by switching off its visible mode; no shape is sent with it.
  if (shape == "hidden")
    return "\x1b[?25l";
  // "block", and any name not matched above; parse_option lets no other name through.
  return "\x1b[2 q";
}

// Gives the built-in screen without --feed. A failure to open the file comes back as an error,
// whose message make_terminal_screen() writes on the screen in place of the bytes.
base::Result<std::string> screen_bytes(const Choice& choice) {
  if (!choice.feed)
    return std::string(k_screen);
  // Read as binary, so that escape sequences and line ends reach the terminal unchanged.
  std::ifstream file(*choice.feed, std::ios::binary);
  if (!file)
    return base::failure(fmt::format("--feed cannot read {}", choice.feed->string()));
  std::ostringstream out;
  // Copies the whole file at once. An empty file gives an empty string and so a blank screen.
  out << file.rdbuf();
  return out.str();
}

using terminal::view::TerminalView;

// The terminal on the canvas it is drawn on in a page.
struct TerminalFrame {
  // A handle to the view made by make_terminal() or make_terminal_screen().
  AnyView terminal;
  // The frame may be drawn many times, so the handle is copied into the child and not moved out.
  Div render(Window&, Context<TerminalFrame>& cx) {
    // The palette is looked up at every drawing, so a look applied later shows at the next one.
    const tavrolith_ui::theme::Palette& palette = cx.app().global<tavrolith_ui::theme::Palette>();
    return div()
        .size(Size<Length>{Length(relative(1)), Length(relative(1))})
        .display(Display::Flex)
        .background(Fill(palette.center))
        .child(terminal);
  }
};

// The view "terminal": the login shell (or --shell's program) in a folder
// of the gallery's own.
AnyView make_terminal(const Choice& choice, Window& window, App& app) {
  const terminal::session::Size size{24, 80, 8, 17};
  // Falls back to the system's temporary folder when the choice has none of its own.
  const std::filesystem::path folder = choice.folder ? choice.folder->path : std::filesystem::temp_directory_path();
  // A program given by --shell is started with -l, as a login shell, and named by the last part of
  // its path: /usr/bin/fish is called "fish". Without --shell the session picks the shell itself.
  base::Result<terminal::session::Spawned> spawned =
      choice.shell ? terminal::session::Session::spawn_shell(
                         terminal::session::Shell{choice.shell->filename().string(), choice.shell->string(), {"-l"}},
                         folder, size)
                   : terminal::session::Session::spawn(folder, size);
  // There is nothing to show without a shell, so the program stops with the name of what was
  // started and the reason.
  if (!spawned)
    base::panic(fmt::format("Could not start {}: {}", choice.shell ? choice.shell->string() : terminal::session::shell().name,
                            spawned.error().message));
  Entity<TerminalView> view = TerminalView::create(app, 1, folder, std::move(*spawned));
  // The text is handed to the view, which holds it until the shell is ready; sent at once, it
  // could arrive before the prompt.
  if (choice.type) {
    std::string typed = unescape_typed(*choice.type);
    view.update(app, [&](TerminalView& terminal, Context<TerminalView>& cx) { terminal.type_when_ready(std::move(typed), cx); });
  }
  // Done after the view exists, as the focus handle is its own. --unfocused skips this, which
  // shows how the terminal looks without the keyboard.
  if (!choice.unfocused)
    window.focus(view.read(app).focus_handle());
  return AnyView(std::move(view));
}

// The view "terminal-screen": no program, the core fed a fixed screen.
AnyView make_terminal_screen(const Choice& choice, Window& window, App& app) {
  // The size the element gives the default window, so nothing reflows.
  Entity<TerminalView> view =
      TerminalView::create(app, 2, "/", terminal::session::Session::unattached(terminal::session::Size{22, 88, 8, 17}));
  // May hold an error, which is looked at where the bytes are fed.
  const base::Result<std::string> bytes = screen_bytes(choice);
  view.update(app, [&](TerminalView& terminal, Context<TerminalView>& cx) {
    terminal::core::Term& term = terminal.session().term();
    // The terminal's lock is held over both feeds and the selection, so no drawing sees the screen
    // half written. It is locked and unlocked by hand: a return added in between would leave it
    // held.
    term.lock().lock();
    // A file that could not be read shows as its error message on the screen, so a headless
    // picture says what went wrong.
    term.feed(bytes ? std::string_view(*bytes) : std::string_view(bytes.error().message));
    // Comes after the screen's bytes, so that --cursor wins over a shape the fed file sets.
    term.feed(cursor_bytes(choice.cursor));
    // The selection's line and columns are counted on the built-in screen, so a fed file gets
    // none.
    if (!choice.feed)
      term.set_selection(terminal::core::Selection{terminal::core::SelectionKind::Simple,
                                                   {{k_selected_line, k_selected_from}, terminal::core::Side::Left},
                                                   {{k_selected_line, k_selected_to}, terminal::core::Side::Right}});
    term.lock().unlock();
    // Stands after the unlock, so the view's method runs without this lock being held.
    if (choice.compose)
      terminal.replace_and_mark_text(*choice.compose, cx);
  });
  if (!choice.unfocused)
    window.focus(view.read(app).focus_handle());
  return AnyView(std::move(view));
}

// A fixed set of projects for the view "shell". The folders need not exist on the computer.
projects::Projects tabs_state() {
  projects::Projects projects;
  projects.tabs = {{"/home/ann/web", projects::Mode::Ai, true},
                   {"/home/ann/api-server", projects::Mode::Files, true},
                   {"/srv/docs", projects::Mode::Git, false}};
  // Counts from zero, so this is the second tab, the one in files mode.
  projects.active = 1;
  // Copied once the tabs are complete; set earlier, the recent list would miss some.
  projects.recent = projects.tabs;
  return projects;
}

// The states of the view "desktop".
constexpr std::string_view k_desktop_states[] = {"empty", "ai",       "files",  "terminal", "git",
                                                 "ai-settings", "settings", "narrow", "compact"};

// The states of the view "settings" besides the plain page.
constexpr std::string_view k_settings_states[] = {"recording", "override", "file-error"};

// The plain page has no name here: it is what make_settings() shows for any state that is not one
// of these three.
bool is_settings_state(std::string_view name) {
  return std::find(std::begin(k_settings_states), std::end(k_settings_states), name) != std::end(k_settings_states);
}

// Serves --state alone; the view itself passes its state to desktop_state() without this test.
bool is_desktop_state(std::string_view name) {
  return std::find(std::begin(k_desktop_states), std::end(k_desktop_states), name) != std::end(k_desktop_states);
}

// One tab in the state's mode.
projects::Projects desktop_state(std::string_view state) {
  // Starts with no tab, which is the whole answer for "empty".
  projects::Projects projects;
  if (state == "empty")
    return projects;
  // The mode for "ai", and also for "settings" and for every name the chain below does not know,
  // such as another view's state.
  projects::Mode mode = projects::Mode::Ai;
  // The narrow and compact windows show the files page, whose sidebar
  // follows the window's width.
  if (state == "files" || state == "narrow" || state == "compact")
    mode = projects::Mode::Files;
  else if (state == "terminal")
    mode = projects::Mode::Terminal;
  else if (state == "git")
    mode = projects::Mode::Git;
  else if (state == "ai-settings")
    mode = projects::Mode::AiSettings;
  // Mode and tab go together: the callers copy the tab's mode into the window, so the window opens
  // on the page its tab names.
  projects.tabs = {{"/home/ann/api-server", mode, true}};
  projects.active = 0;
  // Follows the tabs, from which it is copied.
  projects.recent = projects.tabs;
  return projects;
}

// Compares the name with the id of each preset. No match gives nullopt, which --theme reports as
// an error.
std::optional<tavrolith_ui::theme::ThemeChoice> theme_named(std::string_view name) {
  // Walks the enumeration by number, which needs its values to run from 0 to k_theme_choices - 1
  // without a gap.
  for (std::size_t i = 0; i < tavrolith_ui::theme::k_theme_choices; ++i) {
    const auto choice = static_cast<tavrolith_ui::theme::ThemeChoice>(i);
    if (tavrolith_ui::theme::id(choice) == name)
      return choice;
  }
  return std::nullopt;
}

// What the view table holds for "shell": the root maker builds the real
// view, which needs its window; this stands in where no window is at hand.
struct Unbuilt {
  // Draws nothing; it only has to be a view.
  Div render(Window&, Context<Unbuilt>&) { return div(); }
};

// Serves as the maker for every entry of the view table, and as the view "git" when its repository
// could not be prepared.
AnyView make_placeholder(App& app) {
  return AnyView(app.new_entity<Unbuilt>([](Context<Unbuilt>&) { return Unbuilt{}; }));
}

// The view "settings": a window with one tab showing its settings page in
// the chosen section, look and state.
AnyView make_settings(const Choice& choice, Window& window, App& app) {
  // The look is applied to the app before the desktop is made, and its theme and mode are copied
  // into the desktop's settings below, so that the page's controls match the colours around them.
  settings::Settings look = shell::built_in_look();
  look.theme = choice.theme.value_or(settings::ThemeChoice::Tavrolith);
  look.dark = choice.dark;
  shell::apply_look(look, app);
  // Only the width is chosen; 860 is the height the view is registered with.
  if (choice.width)
    window.platform_window().resize({Pixels(*choice.width), Pixels(860)});
  // A section other than "shortcuts" means the appearance section, the default.
  const bool shortcuts = choice.section == "shortcuts";
  // The changed shortcut has to be in two places: bound in the app here, so that the key works,
  // and in the desktop's settings below, so that the page shows it. Both must name the same keys.
  if (choice.state == "override") {
    commands::shortcuts::Overrides overrides{{"open-project", "ctrl-alt-o"}};
    commands::shortcuts::bind(overrides, app);
  }
  Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
    shell::Desktop made = shell::Desktop::with_state(std::nullopt, window, cx);
    // A data folder, so that the page offers the gallery's pictures; the
    // view writes nothing there.
    made.projects_path = std::filesystem::path("/home/ann/.local/share/tavrolith/projects.json");
    // One tab in files mode, whatever --state says, since the states of this view change the page
    // and not the project behind it.
    made.projects = desktop_state("files");
    // Equal to the projects just set, so the record holds no difference between what is open and
    // what is saved.
    made.saved_projects = made.projects;
    made.mode = projects::Mode::Files;
    made.settings.theme = look.theme;
    made.settings.dark = look.dark;
    made.settings_open = true;
    made.shortcuts_section = shortcuts;
    if (choice.state == "override")
      made.settings.shortcuts = {{"open-project", "ctrl-alt-o"}};
    if (choice.state == "file-error")
      made.settings_error = std::string(settings::k_read_error);
    // The settings were filled in after with_state() had run without a path, so nothing of them
    // comes from a file.
    return made;
  });
  if (choice.state == "recording") {
    // Recording the first command, refused the keys of "Close file".
    desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& cx) {
      // The order counts: the first call starts the recording, and the key passed by the second is
      // then taken for the new shortcut and refused because "Close file" has it.
      d.record_shortcut("open-project", window, cx);
      // The parse result is used without a test, so the keystroke must stay one that parse()
      // accepts.
      d.take_key(*Keystroke::parse("ctrl-w"), window, cx);
    });
  }
  AnyView view(std::move(desktop));
  // The desktop goes into a window root, as it does in make_root for "shell" and "desktop".
  return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
    return fendrel_base::root::Root(std::move(view), window, cx);
  }));
}

}  // namespace

// Describes the program to the gallery shell: its start, its options and its views. The options
// land in one shared Choice: parse_option fills it, check_options completes it, and make_root
// reads it, so they must run in that order.
GalleryShell desktop_gallery_shell() {
  GalleryShell shell;
  shell.program = "tavrolith-desktop-gallery";
  // Must be the name of a view added below.
  shell.default_view = "shell";
  shell.usage = k_usage;
  // Shared, because the lambdas below outlive this function and must all see one choice. It is
  // made anew at every call, so two shells do not mix their options.
  auto choice = std::make_shared<Choice>();
  // What the view made waits for before a headless picture (set by the
  // views that read folders).
  auto settling = std::make_shared<std::function<bool(App&)>>();
  // True means that the picture has to wait. The view's own condition is asked first; many views
  // set none, and the empty function is tested before it is called.
  shell.settling = [settling](App& app) {
    if (*settling && (*settling)(app))
      return true;
    // A pull-request reading still fetching in the background holds a task
    // that the picture must not leave behind at exit.
    if (app.has_global<desktop::github::Branches>())
      for (const auto& folder : app.global<desktop::github::Branches>().folders)
        for (const auto& [branch, reading] : folder.branches)
          if (!reading.loaded)
            return true;
    // Nothing is left to wait for.
    return false;
  };
  // Runs before a view is made. The look applied here is the one a view keeps when it applies none
  // of its own, as the views with --light do without that option.
  shell.start = [](App& app) {
    app.set_asset_source(std::make_shared<tavrolith_ui::assets::Assets>());
    fendrel_component::init(app);
    shell::load_fonts(app);
    shell::apply_look(shell::built_in_look(), app);
  };
  // Picks the maker by the view's name. Each matching branch applies its look first and then
  // builds the view, so that the view is made under its final colours. "shell" and "desktop" match
  // no branch and are built at the end.
  shell.make_root = [choice, settling](const fendrel_base::gallery::GalleryView& chosen, Window& window, App& app) {
    if (chosen.name == "requests" || chosen.name == "run-states" || chosen.name == "work-steps") {
      // Without --light nothing is applied and the look set in `start` stays.
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // The state, the provider and the text to send concern "requests" alone. Its state turns
      // "empty", the default, and "tabs" into "approval", neither being a card.
      AnyView view = chosen.name == "run-states" ? make_run_states_view(window, app)
                     : chosen.name == "work-steps"
                         ? make_work_steps_view(window, app)
                         : make_requests_view(
                               RequestsChoice{choice->state == "empty" || choice->state == "tabs" ? "approval" : choice->state,
                                              choice->live, choice->provider.value_or(engine::protocol::Provider::Claude),
                                              choice->send.value_or(""), choice->folder ? choice->folder->path : std::filesystem::path()},
                               window, app);
      // These three makers return plain views, so the window root is put around them here, as it
      // is for "panel-core" further down.
      return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
        return fendrel_base::root::Root(std::move(view), window, cx);
      }));
    }
    if (chosen.name == "find" || chosen.name == "diagram" || chosen.name == "link-chips") {
      // Dark with --dark, light otherwise.
      settings::Settings look = shell::built_in_look();
      // Set outright and not only switched on, so the mode is light without --dark whatever the
      // built-in look says.
      look.dark = choice->dark;
      shell::apply_look(look, app);
      if (chosen.name == "find")
        return make_find_view(choice->query, window, app);
      if (chosen.name == "link-chips")
        return make_link_chips_view(window, app);
      // Stays empty without --source, which leaves the diagram to the maker.
      std::optional<std::string> source;
      if (choice->source) {
        // The whole file is read as it stands; check_options has already made sure that the path
        // is a file.
        std::ifstream in(*choice->source, std::ios::binary);
        source = std::string(std::istreambuf_iterator<char>(in), {});
      }
      return make_diagram_view(std::move(source), window, app);
    }
    if (chosen.name == "transcript") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // The state is passed on as it is, since "empty" is one of the transcript's own states.
      return make_transcript(choice->state, window, app);
    }
    if (chosen.name == "handoff-dialog") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      return make_handoff_dialog(window, app);
    }
    if (chosen.name == "options" || chosen.name == "branch-menu") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // The two views share the look above and nothing else: --page belongs to this one,
      // --branches and --creating to the other.
      if (chosen.name == "options")
        return make_options(choice->options_page, window, app);
      return make_branch_menu(choice->branches, choice->creating, window, app);
    }
    if (chosen.name == "composer") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // make_composer() takes the default "empty" for "idle".
      return make_composer(choice->state, window, app);
    }
    if (chosen.name == "attachments" || chosen.name == "mentions") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      if (chosen.name == "mentions") {
        // The folder exists here because check_options made it; the sample tree is written into
        // it.
        MentionsHost host = make_mentions(choice->folder->path, window, app);
        // The picture waits for the footer's "No Git found", which the
        // reading of the made folder's branch answers in the background.
        *settling = [shown = host.panel.downgrade()](App& app) {
          // The panel is held weakly, so that waiting does not keep it alive. If it has gone, the
          // answer is false and the picture no longer waits.
          const auto panel = shown.upgrade();
          return panel && !panel->read(app).project_branch_read;
        };
        return std::move(host.view);
      }
      // The two sample pictures are written into the same kind of scratch folder, so they vanish
      // with it.
      return make_attachments(choice->viewer, choice->folder->path, window, app);
    }
    if (chosen.name == "details" || chosen.name == "line-note") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // "line-note" is the details panel with a note open. It always shows the changes, unexpanded
      // by this flag, whatever --view and --expanded say.
      const bool note = chosen.name == "line-note";
      return make_details(DetailsChoice{note ? "changes" : choice->details_view, choice->expanded && !note, note},
                          window, app);
    }
    if (chosen.name == "queue") {
      if (choice->light) {
        settings::Settings look = shell::built_in_look();
        look.dark = false;
        shell::apply_look(look, app);
      }
      // With --live the state plays no part: the queue is made by sending --send's text and then
      // each --queue text to a real provider.
      if (choice->live)
        return make_queue_live(QueueLive{choice->provider.value_or(engine::protocol::Provider::Claude),
                                         choice->send.value_or(""), choice->queue},
                               choice->folder->path, window, app);
      return make_queue(choice->state, window, app);
    }
    if (chosen.name == "terminal" || chosen.name == "terminal-screen") {
      // Either option is enough to replace the look from `start`; with neither, that one stays.
      if (choice->light || choice->theme) {
        settings::Settings look = shell::built_in_look();
        // The mode follows --light alone, so --theme without --light gives the dark mode of that
        // theme.
        look.dark = !choice->light;
        look.theme = choice->theme.value_or(look.theme);
        shell::apply_look(look, app);
      }
      // Both makers give a bare terminal, which the frame below puts on the page's canvas.
      AnyView terminal = chosen.name == "terminal" ? make_terminal(*choice, window, app)
                                                   : make_terminal_screen(*choice, window, app);
      return AnyView(app.new_entity<TerminalFrame>(
          [&](Context<TerminalFrame>&) { return TerminalFrame{std::move(terminal)}; }));
    }
    if (chosen.name == "terminals") {
      settings::Settings look = shell::built_in_look();
      // This page is dark unless --light is given.
      look.dark = !choice->light;
      shell::apply_look(look, app);
      // A copy, since the folder is filled in for this view and the choice should stay as the
      // options left it.
      TerminalsSample sample = choice->terminals;
      sample.folder = choice->folder->path;
      return make_terminals_view(sample, window, app).view;
    }
    if (chosen.name == "files") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      FilesSample sample;
      // A state of another view, or the default "empty", leaves the sample's own default, because
      // --state takes the names of every view.
      if (std::find(std::begin(k_files_states), std::end(k_files_states), choice->state) != std::end(k_files_states))
        sample.state = choice->state;
      sample.data = choice->data;
      sample.scratch = choice->folder->path;
      // The host brings the view and the question whether it is still working; the second becomes
      // the settling condition, the first is returned.
      FilesHost host = make_files_view(sample, window, app);
      // A headless picture is taken once the view has reached its state and
      // the page's work (the file it opens, the search it runs) has ended.
      *settling = std::move(host.working);
      return std::move(host.view);
    }
    if (chosen.name == "git") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // A name that is no state of this view, the default "empty" among them, becomes "changes".
      const std::string state = is_git_state(choice->state) ? choice->state : std::string("changes");
      // With --data the repository is made in that very folder and stays there. Otherwise it goes
      // into a folder named after the state, such as "git-merge", which is removed with the
      // scratch folder.
      const std::filesystem::path folder = choice->data ? *choice->data : choice->folder->path / ("git-" + state);
      // The repository must be ready before the page reads it. If it cannot be made, the reason
      // goes to the error output and the view stays blank.
      if (base::Result<void> made = prepare_git_sample(state, folder); !made) {
        std::fprintf(stderr, "%s\n", made.error().message.c_str());
        return make_placeholder(app);
      }
      return make_git_view(state, folder, window, app);
    }
    if (chosen.name == "sidebar" || chosen.name == "thread-menu" || chosen.name == "arrange-menu") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // A copy, as the lines below fit the sample to one of the three views that share it.
      SidebarSample sample = choice->sidebar;
      if (chosen.name == "thread-menu" && !sample.menu)
        sample.menu = "main";
      // Set from the name both ways, so the arrange menu is open in its own view and in no other.
      sample.arrange = chosen.name == "arrange-menu";
      // A held row would lie under an open menu, so --drag counts for the plain sidebar only.
      if (chosen.name != "sidebar")
        sample.drag = false;
      return make_sidebar_view(sample, window, app).view;
    }
    if (chosen.name == "title-bar") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // The width belongs to the state. The window is resized only when it differs, and keeps its
      // height.
      const float width = title_bar_view_width(choice->state);
      if (width != window.viewport_size().width.value())
        window.platform_window().resize({Pixels(width), window.viewport_size().height});
      return make_title_bar_view(choice->state, window, app);
    }
    if (chosen.name == "accounts-card") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // A state this view does not know gives its first one, which covers the default "empty".
      // "agent-settings" and "notices" do the same.
      return make_accounts_card_view(
          is_accounts_card_state(choice->state) ? std::string_view(choice->state) : k_accounts_card_states[0], window, app);
    }
    if (chosen.name == "agent-settings") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // The section and the data read from --history and --statuses come along in agent_settings,
      // filled before any view is made.
      return make_agent_settings_view(
          is_agent_settings_state(choice->state) ? std::string_view(choice->state) : k_agent_settings_states[0],
          choice->agent_settings, window, app);
    }
    if (chosen.name == "limit-tiles") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      return make_limit_tiles_view(window, app);
    }
    if (chosen.name == "limit-chips") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      return make_limit_chips_view(window, app);
    }
    if (chosen.name == "notices") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      return make_notices_view(is_notices_state(choice->state) ? std::string_view(choice->state) : k_notices_states[0], window, app);
    }
    if (chosen.name == "persistence") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      PersistenceSample sample;
      // "empty" is the option's default and not a state of this view, so the sample keeps its own.
      if (choice->state != "empty")
        sample.state = choice->state;
      sample.data = choice->data;
      sample.scratch = choice->folder->path;
      return make_persistence_view(sample, window, app);
    }
    if (chosen.name == "palette" || chosen.name == "past-chats") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // When both are given, --dialog wins over --copying; with neither the card is shown.
      if (chosen.name == "past-chats")
        return make_past_chats_view(choice->dialog ? "dialog" : choice->copying ? "copying" : "card", window, app);
      // The host gives the view and the panel behind it. The panel is watched weakly below, so the
      // view decides how long it lives.
      SearchHost host = make_palette_view(choice->query, choice->folder->path, window, app);
      // The picture waits for the saved-message search's answer.
      *settling = [shown = host.panel.downgrade()](App& app) {
        const auto panel = shown.upgrade();
        // Waits while the search runs; a panel that is gone counts as done.
        return panel && panel->read(app).history_search.searching;
      };
      return std::move(host.view);
    }
    if (chosen.name == "agent") {
      settings::Settings look = shell::built_in_look();
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // The default "empty" becomes "threads", the first state of this view. Any other name goes
      // on unchanged.
      return make_agent_view(choice->state == "empty" ? std::string_view("threads") : std::string_view(choice->state),
                             choice->folder->path, window, app);
    }
    if (chosen.name == "panel-core") {
      // Plays the envelopes that check_options read from the file.
      AnyView panel = make_panel_core(choice->script, window, app);
      return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
        return fendrel_base::root::Root(std::move(panel), window, cx);
      }));
    }
    if (chosen.name == "settings")
      return make_settings(*choice, window, app);
    if (chosen.name == "setup") {
      // --dark is one option for all views, so it is copied here into the setup's own choice.
      SetupChoice setup = choice->setup;
      setup.dark = choice->dark;
      return make_setup_view(setup, window, app);
    }
    // The default "empty" becomes "none", the block's name for a window without a background.
    if (chosen.name == "background-block")
      return make_background_block(choice->state == "empty" ? std::string_view("none") : std::string_view(choice->state),
                                   choice->theme.value_or(settings::ThemeChoice::Tavrolith), choice->dark, window, app);
    // The glass preset is the default here, because the view is there to show the picture through
    // the window.
    if (chosen.name == "wallpaper")
      return make_wallpaper_view(choice->theme.value_or(settings::ThemeChoice::TavrolithGlass), choice->dark,
                                 choice->blur, window, app);
    // From here on the view is "shell" or "desktop", which share the window's record. A view added
    // to the table without a branch above would end here too.
    const bool desktop_view = chosen.name == "desktop";
    if (desktop_view) {
      settings::Settings look = shell::built_in_look();
      look.theme = choice->theme.value_or(settings::ThemeChoice::Tavrolith);
      look.dark = choice->dark;
      shell::apply_look(look, app);
      // One side is changed and the other keeps the registered size: 690 by 860, or 1360 by 430.
      // The resize comes before the desktop is built, so its layout starts from the final size.
      if (choice->state == "narrow")
        window.platform_window().resize({Pixels(690), Pixels(860)});
      else if (choice->state == "compact")
        window.platform_window().resize({Pixels(1360), Pixels(430)});
    }
    Entity<shell::Desktop> desktop = app.new_entity<shell::Desktop>([&](Context<shell::Desktop>& cx) {
      // Stays empty without --data, and with_state() is then given nothing to load.
      std::optional<std::filesystem::path> path;
      if (choice->data)
        path = *choice->data / "projects.json";
      shell::Desktop made = shell::Desktop::with_state(path, window, cx);
      // A gallery only shows: it never writes the state it was given, nor
      // opens its conversations.
      made.projects_path.reset();
      made.settings_path.reset();
      made.database_path.reset();
      // The sample tabs are for "shell" alone and give way to --data, so that a real state is not
      // replaced by them.
      if (!choice->data && choice->state == "tabs" && !desktop_view) {
        made.projects = tabs_state();
        made.saved_projects = made.projects;
        // The active tab is read without a test, which tabs_state() allows: it has three tabs and
        // the second is active.
        made.mode = made.projects.active_tab()->mode;
        made.sidebar = made.projects.active_tab()->sidebar_open;
      }
      // "desktop" takes its sample from --state; with --data the folder's own projects are kept
      // and the state names no sample.
      if (!choice->data && desktop_view) {
        made.projects = desktop_state(choice->state);
        made.saved_projects = made.projects;
        // There is no active tab in the state "empty", and the window then keeps the mode
        // with_state() gave it.
        if (const projects::Project* tab = made.projects.active_tab())
          made.mode = tab->mode;
        // "settings" is a page over the window and not a mode of its tab, so it is switched on
        // apart from the tab, which is in agent mode.
        made.settings_open = choice->state == "settings";
        made.settings.theme = choice->theme.value_or(settings::ThemeChoice::Tavrolith);
        made.settings.dark = choice->dark;
      }
      return made;
    });
    // The agent settings page reads no logs of this computer: its Usage
    // section says there were none.
    if (!choice->data && desktop_view && choice->state == "ai-settings")
      desktop.update(app, [&](shell::Desktop& d, Context<shell::Desktop>& dcx) {
        // Asks the desktop for its agent panel, which it may not have; the folders of logs are
        // emptied only when there is one.
        if (std::optional<Entity<ai::Ai>> panel = d.ai(window, dcx))
          panel->update(app, [](ai::Ai& ai, ai::Ai::Cx&) { ai.usage_roots = {}; });
      });
    // The files pages' index footers name a fixed time, as the files view's
    // do. The watch holds the desktop weakly: it may outlive the window.
    const std::shared_ptr<const std::vector<EntityId>> held = hold_index_times(
        [shown = desktop.downgrade()](App& app) {
          // The list is gathered anew each time it is asked for, so a files page opened later is
          // found too. A desktop that is gone gives an empty list.
          std::vector<Entity<files::Files>> pages;
          if (const auto desktop = shown.upgrade())
            for (const auto& [folder, page] : desktop->read(app).files)
              pages.push_back(page);
          return pages;
        },
        app);
    // A headless picture is taken once the pages' folder reads have shown:
    // every files page's footer with its fixed time, every repository read
    // and every git reading or operation of its page ended, every reading of
    // the agents' usage logs.
    *settling = [held, shown = desktop.downgrade()](App& app) {
      // Without a desktop nothing can finish any more, so the answer must be false, or the picture
      // would wait for good.
      const auto desktop = shown.upgrade();
      if (!desktop)
        return false;
      // A page whose id is not yet among the held ones still shows a time of its own, so the
      // picture waits for it.
      for (const auto& [folder, page] : desktop->read(app).files)
        if (std::find(held->begin(), held->end(), page.entity_id()) == held->end())
          return true;
      // One page still reading is enough to wait.
      for (const auto& [folder, page] : desktop->read(app).gits)
        if (!page.read(app).at_rest())
          return true;
      // The agent settings page's usage section says "Scanning" until its
      // reading of the logs has ended.
      for (const auto& [folder, panel] : desktop->read(app).ais)
        if (panel.read(app).usage_task)
          return true;
      // Every page of files, git and agents has ended its work.
      return false;
    };
    // A terminal the desktop opened is drawn once its shell has printed.
    for (const auto& [folder, page] : desktop.read(app).terminals)
      static_cast<void>(settle_terminals(page.read(app), app));
    // The desktop is moved into the view last, after the weak handles were taken from it and its
    // terminals were looked at.
    AnyView view(std::move(desktop));
    return AnyView(app.new_entity<fendrel_base::root::Root>([&](Context<fendrel_base::root::Root>& cx) {
      return fendrel_base::root::Root(std::move(view), window, cx);
    }));
  };
  // Answers true when the argument was taken, false when it is not known here, and a failure when
  // its value is wrong. value() fetches the argument after it, so an option calls it once if it
  // takes a value and not at all otherwise.
  shell.parse_option = [choice](std::string_view argument,
                                const std::function<base::Result<std::string_view>()>& value) -> base::Result<bool> {
    if (argument == "--state") {
      // TRY leaves the function with value()'s failure, for example when the option stands last
      // and has no value.
      const std::string_view name = TRY(value());
      // The view is not known here, so a name passes if any view has it. A state of another view
      // is therefore no error: "--view composer --state merge" shows the idle composer. A new
      // view's states have to be added to this test and to the message.
      if (name != "tabs" && !is_desktop_state(name) && !is_settings_state(name) && !is_title_bar_state(name) &&
          !is_notices_state(name) && !is_accounts_card_state(name) && !is_agent_settings_state(name) &&
          std::find(std::begin(k_request_states), std::end(k_request_states), name) == std::end(k_request_states) &&
          std::find(std::begin(k_queue_states), std::end(k_queue_states), name) == std::end(k_queue_states) &&
          std::find(std::begin(k_composer_states), std::end(k_composer_states), name) == std::end(k_composer_states) &&
          std::find(std::begin(k_transcript_states), std::end(k_transcript_states), name) ==
              std::end(k_transcript_states) &&
          std::find(std::begin(k_persistence_states), std::end(k_persistence_states), name) ==
              std::end(k_persistence_states) &&
          std::find(std::begin(k_files_states), std::end(k_files_states), name) == std::end(k_files_states) &&
          std::find(std::begin(k_agent_states), std::end(k_agent_states), name) == std::end(k_agent_states) &&
          !is_background_state(name) &&
          !is_git_state(name))
        return base::failure(fmt::format(
            "--state takes \"empty\" or \"tabs\" (\"shell\"), or \"crash\", \"hang\", \"attention\", "
            "\"close-prompt-chat\" or \"close-prompt-files\" (\"notices\"), or \"loading\", \"load-failed\", \"save-failed\" or "
            "\"earlier-messages\" (\"persistence\"), or \"ai\", \"files\", \"terminal\", \"git\", "
            "\"ai-settings\", \"settings\", \"narrow\" or \"compact\" (\"desktop\"), or \"recording\", "
            "\"override\" or \"file-error\" (\"settings\"), or \"tree\", \"documents\", \"ignored\", \"unreadable\", "
            "\"binary\", \"save-error\", \"palette-files\", \"palette-text\", \"palette-error\" or \"truncated\" "
            "(\"files\"), or \"three-tabs\", \"many-tabs\", \"working\", \"menu-open\", \"menu-error\" or "
            "\"tab-menu\" (\"title-bar\"), or \"threads\", \"archived\", \"worktree-card\", \"sign-in\", "
            "\"past-chats\", \"engine-lost\", \"image-viewer\" or \"outline\" (\"agent\"), or \"approval\", "
            "\"approval-rules\", \"rule-review\", \"question\", \"questions-step-2\", \"sending\" or \"error\" "
            "(\"requests\"), or \"queued\", \"paused\", \"steering\", \"editing\", \"stash\", \"retry\" or "
            "\"continue-dialog\" (\"queue\"), or \"idle\", \"busy-queue\", \"error\", \"slash\", "
            "\"editing-queued\" or \"tasks\" (\"composer\"), or \"streaming\", \"long\", \"folded\", \"work-groups\", "
            "\"rewind-confirm\", \"empty\", \"skeleton\" or \"forked\" (\"transcript\"), or \"none\", \"picture\", \"loading\", \"error\", "
            "\"video-declined\" or \"video\" (\"background-block\"), or \"reading\", \"not-repository\", \"clean\", "
            "\"changes\", \"merge\", \"ahead\", \"branch-menu\", \"create-branch-error\", \"history\", "
            "\"several-repositories\", \"commit-empty\", \"commit-filled\", \"commit-writing\", \"last-commit\", "
            "\"pr-form\", \"pr-form-draft\", \"change-diff\", \"commit-diff\", \"binary\", \"canvas-empty\" or "
            "\"canvas-error\" (\"git\"), or \"three-accounts\", \"cli-only\", \"signing-in\", "
            "\"needs-code\", \"removing\" or \"error\" (\"accounts-card\"), or \"usage\", \"usage-empty\", "
            "\"commands-search\", \"codex-ready\", \"claude-attention\", \"antigravity-installing\" or "
            "\"antigravity-signed-in\" (\"agent-settings\"), not {}",
            name));
      // Copied into a string, as the name is only a view of the argument's text.
      choice->state = std::string(name);
      return true;
    }
    if (argument == "--theme") {
      const std::string_view name = TRY(value());
      // A name that is not found leaves the theme empty, which the next line reports.
      choice->theme = theme_named(name);
      if (!choice->theme)
        return base::failure(fmt::format("--theme names no preset: {}", name));
      return true;
    }
    if (argument == "--section") {
      const std::string_view name = TRY(value());
      // The agent settings page's sections are tried first and kept in a field of their own, so
      // --section can serve both pages without the one changing the other's.
      if (is_agent_settings_section(name)) {
        choice->agent_settings.section = std::string(name);
        return true;
      }
      if (name != "appearance" && name != "shortcuts")
        return base::failure(fmt::format(
            "--section takes \"appearance\" or \"shortcuts\", or a section of the agent settings page (\"usage\", "
            "\"skills\", \"codex\", …), not {}",
            name));
      // Reached for the settings page's two names only.
      choice->section = std::string(name);
      return true;
    }
    if (argument == "--width") {
      const std::string_view text = TRY(value());
      unsigned width = 0;
      // from_chars() stops at the first character that is no digit and reports where. For "800px"
      // it reads 800 and stops at the "p", so the test on the end refuses it. A number too large
      // for the type comes back as an error.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), width);
      if (error != std::errc() || end != text.data() + text.size() || width < 1 || width > 10000)
        return base::failure(fmt::format("--width takes a width of 1 to 10000 pixels, not {}", text));
      choice->width = static_cast<float>(width);
      return true;
    }
    if (argument == "--blur") {
      const std::string_view text = TRY(value());
      unsigned blur = 0;
      // Empty text and a minus sign are refused by from_chars() itself, since the type is
      // unsigned; the upper limit is tested below.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), blur);
      if (error != std::errc() || end != text.data() + text.size() || blur > 100)
        return base::failure(fmt::format("--blur takes a percentage of 0 to 100, not {}", text));
      // No value is lost, as it is 100 at most.
      choice->blur = static_cast<std::uint8_t>(blur);
      return true;
    }
    if (argument == "--dark") {
      choice->dark = true;
      return true;
    }
    if (argument == "--step") {
      const std::string_view name = TRY(value());
      // The names are those of the settings' own setup steps, so a step added there is accepted
      // here without a change.
      const std::optional<settings::SetupStep> step = settings::setup_step_from_id(name);
      if (!step)
        return base::failure(fmt::format("--step names no setup step: {}", name));
      choice->setup.step = *step;
      return true;
    }
    if (argument == "--reopened") {
      choice->setup.reopened = true;
      return true;
    }
    if (argument == "--busy") {
      choice->setup.busy = true;
      return true;
    }
    if (argument == "--wallpaper") {
      // The path is not looked at here, and check_options does not test it either; it goes to the
      // setup view as given.
      choice->setup.wallpaper = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--shell") {
      // Whether it is absolute is tested in check_options, with the other paths.
      choice->shell = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--type") {
      choice->type = std::string(TRY(value()));
      return true;
    }
    if (argument == "--feed") {
      choice->feed = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--cursor") {
      const std::string_view shape = TRY(value());
      // The same four names that cursor_bytes() knows; a shape added in one place has to be added
      // in the other.
      if (shape != "block" && shape != "underline" && shape != "bar" && shape != "hidden")
        return base::failure(
            fmt::format("--cursor takes \"block\", \"underline\", \"bar\" or \"hidden\", not {}", shape));
      choice->cursor = std::string(shape);
      return true;
    }
    if (argument == "--compose") {
      choice->compose = std::string(TRY(value()));
      return true;
    }
    if (argument == "--light") {
      choice->light = true;
      return true;
    }
    if (argument == "--query") {
      choice->query = std::string(TRY(value()));
      return true;
    }
    if (argument == "--source") {
      choice->source = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--viewer") {
      choice->viewer = true;
      return true;
    }
    if (argument == "--dialog") {
      choice->dialog = true;
      return true;
    }
    if (argument == "--copying") {
      choice->copying = true;
      return true;
    }
    // The options picker's pages and the thread menu's share the option;
    // their names differ.
    if (argument == "--page") {
      const std::string_view name = TRY(value());
      // A name of the options picker, such as "model", sets options_page; one of the thread menu,
      // such as "rename", sets the sidebar's menu. Each leaves the other field alone.
      if (std::find(std::begin(k_options_pages), std::end(k_options_pages), name) != std::end(k_options_pages)) {
        choice->options_page = std::string(name);
        return true;
      }
      // Setting the menu here has an effect on "thread-menu" beyond its default page, "main".
      for (const std::string_view known : {"main", "rename", "group", "snooze", "delete"}) {
        if (known == name) {
          choice->sidebar.menu = std::string(name);
          return true;
        }
      }
      return base::failure(fmt::format(
          "--page takes \"overview\", \"model\", \"effort\", \"mode\", \"permission\", \"recent\" or \"account\" "
          "(\"options\"), or \"main\", \"rename\", \"group\", \"snooze\" or \"delete\" (\"thread-menu\"), not {}",
          name));
    }
    if (argument == "--branches") {
      const std::string_view text = TRY(value());
      std::size_t count = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
      // Zero is refused along with text that is no number, so the menu has at least one branch to
      // list.
      if (error != std::errc() || end != text.data() + text.size() || count == 0 || count > 100000)
        return base::failure(fmt::format("--branches takes a count from 1 to 100000, not {}", text));
      choice->branches = count;
      return true;
    }
    if (argument == "--creating") {
      choice->creating = true;
      return true;
    }
    if (argument == "--view") {
      const std::string_view name = TRY(value());
      // Fills details_view, which the view "details" reads; "line-note" shows the changes
      // regardless.
      if (name != "work" && name != "changes")
        return base::failure(fmt::format("--view takes \"work\" or \"changes\", not {}", name));
      choice->details_view = std::string(name);
      return true;
    }
    if (argument == "--expanded") {
      choice->expanded = true;
      return true;
    }
    if (argument == "--unfocused") {
      choice->unfocused = true;
      return true;
    }
    if (argument == "--history") {
      // The path is only noted. check_options reads the file once all the options are in, so their
      // order on the command line does not matter.
      choice->history = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--statuses") {
      choice->statuses = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--envelopes") {
      // Read in check_options like the two files above.
      choice->envelopes = std::filesystem::path(TRY(value()));
      return true;
    }
    if (argument == "--live") {
      // May stand before or after --provider, --send and --queue, as the check that they belong
      // together comes at the end.
      choice->live = true;
      return true;
    }
    if (argument == "--provider") {
      const std::string_view name = TRY(value());
      // The name is put in quotes and decoded as JSON, so the accepted names are exactly those the
      // engine's protocol writes.
      base::Result<engine::protocol::Provider> provider =
          base::json::decode<engine::protocol::Provider>(fmt::format("\"{}\"", name));
      if (!provider || name.find_first_of("\"\\") != std::string_view::npos)
        return base::failure(fmt::format(
            "--provider takes \"codex\", \"claude\", \"cursor\", \"grok\", \"antigravity\", \"pi\", \"omp\", "
            "\"opencode\" or \"muse\", not {}",
            name));
      choice->provider = *provider;
      return true;
    }
    if (argument == "--send") {
      choice->send = std::string(TRY(value()));
      return true;
    }
    if (argument == "--queue") {
      // The option may be repeated; the messages are queued in the order they were given.
      choice->queue.emplace_back(TRY(value()));
      return true;
    }
    if (argument == "--threads") {
      const std::string_view text = TRY(value());
      std::size_t count = 0;
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
      // Zero is allowed here, unlike for --branches.
      if (error != std::errc() || end != text.data() + text.size() || count > 1'000'000)
        return base::failure(fmt::format("--threads takes a count of 0 to 1000000, not {}", text));
      choice->sidebar.threads = count;
      return true;
    }
    if (argument == "--group") {
      const std::string_view name = TRY(value());
      using ai::thread_view::GroupBy;
      // Pairs each word with its grouping. The message below lists the words again and has to
      // follow a change.
      const std::pair<std::string_view, GroupBy> groups[] = {
          {"none", GroupBy::None}, {"date", GroupBy::Date}, {"custom", GroupBy::Custom},
          {"inbox", GroupBy::Inbox}, {"provider", GroupBy::Provider}};
      for (const auto& [word, group] : groups) {
        if (word == name) {
          choice->sidebar.group = group;
          return true;
        }
      }
      return base::failure(
          fmt::format("--group takes \"date\", \"custom\", \"inbox\", \"provider\" or \"none\", not {}", name));
    }
    if (argument == "--fold") {
      // Adds to a list, so several sections can be folded by repeating the option.
      choice->sidebar.folded.emplace_back(TRY(value()));
      return true;
    }
    if (argument == "--archived") {
      choice->sidebar.archived = true;
      return true;
    }
    if (argument == "--many") {
      choice->sidebar.many = true;
      return true;
    }
    if (argument == "--drag") {
      choice->sidebar.drag = true;
      return true;
    }
    // Three options share one reading of a number and differ in their limits: --tabs takes 0 to
    // 100, --split 1 to 100 and --exit 0 to 255, the range of a program's exit code.
    if (argument == "--tabs" || argument == "--split" || argument == "--exit") {
      const std::string_view text = TRY(value());
      int count = 0;
      // The type is signed, so "-1" is read as a number; the lower limit refuses it.
      const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
      const int least = argument == "--split" ? 1 : 0;
      const int most = argument == "--exit" ? 255 : 100;
      // Tests in one go that there was a number, that nothing follows it and that it lies within
      // the option's limits.
      if (error != std::errc() || end != text.data() + text.size() || count < least || count > most)
        return base::failure(fmt::format("{} takes a number of {} to {}, not {}", argument, least, most, text));
      if (argument == "--tabs")
        choice->terminals.tabs = static_cast<std::size_t>(count);
      else if (argument == "--split")
        choice->terminals.split = static_cast<std::size_t>(count);
      else
        choice->terminals.exit_code = count;
      return true;
    }
    if (argument == "--empty") {
      // The same as --tabs 0. Both set one field, so the later of the two on the command line
      // wins.
      choice->terminals.tabs = 0;
      return true;
    }
    if (argument == "--error") {
      choice->terminals_error = true;
      return true;
    }
    if (argument == "--data") {
      const std::string_view folder = TRY(value());
      // Several views read it, each in its own way: as a state folder, a project, a repository's
      // place or a conversations folder.
      choice->data = std::filesystem::path(folder);
      return true;
    }
    // Not an option of these views; the caller decides whether that is an error.
    return false;
  };
  // Runs after the last option and before any view is made. It tests what one option alone cannot
  // tell, reads the files named, and makes the scratch folder the views rely on. The first failure
  // ends it.
  shell.check_options = [choice]() -> base::Result<void> {
    if (choice->data && !std::filesystem::is_directory(*choice->data))
      return base::failure(fmt::format("--data names no folder: {}", choice->data->string()));
    // The shell is started in the gallery's own folder, where a relative path would mean another
    // file than the one the user named.
    if (choice->shell && !choice->shell->is_absolute())
      return base::failure(fmt::format("--shell takes an absolute path, not {}", choice->shell->string()));
    // Tested before the window opens, so a wrong path ends in a message and not in an empty
    // diagram.
    if (choice->source && !std::filesystem::is_regular_file(*choice->source))
      return base::failure(fmt::format("--source names no file: {}", choice->source->string()));
    if (choice->feed && !std::filesystem::is_regular_file(*choice->feed))
      return base::failure(fmt::format("--feed names no file: {}", choice->feed->string()));
    // Only the real engine reads the two, so without --live they would be dropped in silence.
    if ((choice->provider || choice->send) && !choice->live)
      return base::failure("--provider and --send need --live");
    if (!choice->queue.empty() && !choice->live)
      return base::failure("--queue needs --live");
    // Reads the envelopes once, here; a file that cannot be read or parsed ends the check with its
    // error.
    if (choice->envelopes)
      choice->script = TRY(read_envelope_script(*choice->envelopes));
    if (choice->history)
      choice->agent_settings.history = TRY(read_history_file(*choice->history));
    if (choice->statuses)
      choice->agent_settings.statuses = TRY(read_statuses_file(*choice->statuses));
    // Made after the tests above, so a wrong option leaves no folder behind to clean up. A folder
    // that is already there is kept, so a second check does not pull it away from a view.
    if (!choice->folder)
      choice->folder = std::make_shared<ScratchFolder>();
    // Needs the folder made just above, as the shell that is to fail is prepared inside it.
    if (choice->terminals_error && !choice->terminals.failing_shell)
      choice->terminals.failing_shell = TRY(prepare_failing_shell(choice->folder->path));
    return {};
  };
  // Each entry below has a name, a description, a window size and a maker. The name must be the
  // one make_root compares with, as the real view is built there; the maker in the table draws
  // nothing.
  shell.add_view({"shell",
                  "the window's root view over the built-in look: no project, or three tabs with the second's "
                  "files page",
                  {Pixels(1360), Pixels(860)},
                  &make_placeholder});
  // The states "narrow" and "compact" start from this size and change one side of it.
  shell.add_view({"desktop",
                  "the window's root view in one state (--state): each mode's empty state with a tab or none, "
                  "the settings page, a narrow and a compact window",
                  {Pixels(1360), Pixels(860)},
                  &make_placeholder});
  // --width replaces the first number. make_settings() repeats the height, so the two have to be
  // kept alike.
  shell.add_view({"settings",
                  "the settings page in one section (--section appearance or shortcuts) and state (--state "
                  "recording, override or file-error), --width pixels wide",
                  {Pixels(1360), Pixels(860)},
                  &make_placeholder});
  shell.add_view({"setup",
                  "the first-run setup at --step NAME (welcome by default), --reopened from the settings page, "
                  "over --wallpaper FILE, --busy, light or --dark",
                  {Pixels(1360), Pixels(860)},
                  &make_placeholder});
  shell.add_view({"background-block",
                  "the settings page's Background block in one state (--state none, picture, loading, error, "
                  "video-declined or video) over the gallery's thumbnails",
                  {Pixels(900), Pixels(620)},
                  &make_placeholder});
  shell.add_view({"wallpaper",
                  "an empty window in front of a gallery picture frosted at --blur (25 by default), in --theme "
                  "(the glass preset by default)",
                  {Pixels(1100), Pixels(700)},
                  &make_placeholder});
  shell.add_view({"terminal", "one terminal over a real login shell in a temporary folder",
                  {Pixels(720), Pixels(420)}, &make_placeholder});
  // The screen's 22 lines of 88 columns in make_terminal_screen() were chosen for this window
  // size; another size here would reflow the text and shift the selection.
  shell.add_view({"terminal-screen",
                  "one terminal with no shell showing a fixed screen: colours, styles, underlines, wide and "
                  "combining characters, a selection and the cursor",
                  {Pixels(720), Pixels(400)}, &make_placeholder});
  shell.add_view({"terminals",
                  "a terminals page over real login shells in a temporary folder: its sidebar, a tab's panes side "
                  "by side, or its empty state",
                  {Pixels(960), Pixels(560)}, &make_placeholder});
  shell.add_view({"files",
                  "the files page over a sample project or --data's folder: its tree, tabs and editor, its notices "
                  "and its search palette, as --state picks",
                  {Pixels(1000), Pixels(640)}, &make_placeholder});
  shell.add_view({"requests",
                  "the agent panel's read-out with one open request of its running thread, as --state picks, or "
                  "with --live the requests of a real agent",
                  {Pixels(720), Pixels(560)}, &make_placeholder});
  shell.add_view({"queue",
                  "the agent panel's queue and stash panels and the retry notice over a sample thread, as --state "
                  "picks, or with --live over the real engine",
                  {Pixels(720), Pixels(560)}, &make_placeholder});
  // The details panel stands beside the transcript, which is why this view and the next are wider
  // than the other views of the agent panel's parts.
  shell.add_view({"details",
                  "the agent panel's details side panel over a turn that ran three steps and changed three "
                  "files: its work (--view work) or changes (--view changes, the default), with --expanded the "
                  "first file's diff and its undo confirmation",
                  {Pixels(1000), Pixels(640)}, &make_placeholder});
  shell.add_view({"line-note",
                  "the details side panel's changes with a note being written on a line of the first file's diff",
                  {Pixels(1000), Pixels(640)}, &make_placeholder});
  shell.add_view({"composer",
                  "the agent panel's composer over the fake engine, as --state picks: idle, a running turn with a "
                  "queue, the error card, the slash menu, a queued message being edited or the task list",
                  {Pixels(720), Pixels(420)}, &make_placeholder});
  shell.add_view({"options",
                  "the composer's options picker over a fixture catalogue, on the page --page picks: overview, "
                  "model (with a search), effort, mode, permission, recent or account",
                  {Pixels(720), Pixels(600)}, &make_placeholder});
  shell.add_view({"branch-menu",
                  "the workspace footer's branch menu over --branches N names (12 by default); with --creating its "
                  "new-branch form",
                  {Pixels(720), Pixels(600)}, &make_placeholder});
  // Registered apart from "composer", since its draft is fixed and --state does not change it.
  shell.add_view({"attachments",
                  "the composer's draft with a file, a folder, a skill, two image tiles and a pasted text; with "
                  "--viewer the image viewer over it",
                  {Pixels(860), Pixels(420)}, &make_placeholder});
  shell.add_view({"mentions", "the composer's mention picker over a small project tree",
                  {Pixels(720), Pixels(420)}, &make_placeholder});
  shell.add_view({"transcript",
                  "the agent panel's transcript over the fake engine, as --state picks: a streaming reply, 10,000 "
                  "messages, a folded turn, work groups, the rewind confirmation, an empty thread, the skeleton or "
                  "a fork listed under its parent",
                  {Pixels(720), Pixels(560)}, &make_placeholder});
  shell.add_view({"handoff-dialog", "the question asked before a Codex thread goes to Claude Code",
                  {Pixels(720), Pixels(560)}, &make_placeholder});
  shell.add_view({"find",
                  "a transcript with the find bar open on --query TEXT (\"parser\" by default), its count and the "
                  "found words of the current match; --dark for the dark mode",
                  {Pixels(720), Pixels(520)}, &make_placeholder});
  shell.add_view({"diagram",
                  "a reply with a diagram block of --source FILE (a flowchart by default), drawn by the diagram "
                  "helper; --dark for the dark mode",
                  {Pixels(720), Pixels(640)}, &make_placeholder});
  shell.add_view({"link-chips", "a reply whose web, mail and project-file links are chips; --dark for the dark mode",
                  {Pixels(720), Pixels(360)}, &make_placeholder});
  shell.add_view({"palette",
                  "the search palette over generated threads and a conversations file, open on --query TEXT "
                  "(\"parser\" by default): threads, message matches with snippets, actions, files and the "
                  "fallback; \"#\" first for the issue picker; --dark for the dark mode",
                  {Pixels(900), Pixels(620)}, &make_placeholder});
  shell.add_view({"past-chats",
                  "an empty thread's past-chats card over five sample sessions, with --copying while they are "
                  "copied, or with --dialog the outside-sessions dialog listing them; --dark for the dark mode",
                  {Pixels(900), Pixels(560)}, &make_placeholder});
  shell.add_view({"run-states",
                  "every run state's mark, thread-list bar and tab dot, and the work summary of a project with a "
                  "thread in each state",
                  {Pixels(420), Pixels(340)}, &make_placeholder});
  shell.add_view({"work-steps",
                  "a running turn's work group: its summary line, reasoning steps and one tool step of each kind "
                  "and state",
                  {Pixels(560), Pixels(320)}, &make_placeholder});
  shell.add_view({"panel-core",
                  "an agent panel over a fake engine, drawn as its plain read-out of threads and messages, "
                  "playing the envelopes of --envelopes",
                  {Pixels(720), Pixels(420)}, &make_placeholder});
  // This entry and the next two are one sample sidebar, drawn plain, with a thread's menu or with
  // the arrange menu.
  shell.add_view({"sidebar",
                  "an agent panel's thread sidebar over six sample threads or --threads generated ones, grouped by "
                  "--group, beside a plain main panel",
                  {Pixels(560), Pixels(520)},
                  &make_placeholder});
  shell.add_view({"thread-menu",
                  "the sidebar's six sample threads with the first one's thread menu open on its --page (main, "
                  "rename, group, snooze or delete), for three selected threads with --many",
                  {Pixels(560), Pixels(640)},
                  &make_placeholder});
  shell.add_view({"arrange-menu",
                  "the sidebar's six sample threads with the Arrange threads menu open over the arrangement that "
                  "--group and --archived choose",
                  {Pixels(560), Pixels(640)},
                  &make_placeholder});
  shell.add_view({"agent",
                  "a project window's agent mode over sample threads: the thread list, an archived thread, the "
                  "worktree card, the sign-in card, the past-chats offer, the engine notice, the image viewer or "
                  "the prompts outline, as --state picks",
                  {Pixels(900), Pixels(560)},
                  &make_placeholder});
  shell.add_view({"persistence",
                  "an agent panel while its saved conversations load, after a load or a save failed, or while a "
                  "thread's earlier messages are read; with --data over a copy of a real conversations file",
                  {Pixels(760), Pixels(520)},
                  &make_placeholder});
  shell.add_view({"accounts-card",
                  "Claude Code's accounts card over a sample registry, as --state picks: the CLI login alone, three "
                  "accounts with limits, a sign-in waiting for the browser or for a code, a removal waiting for its "
                  "second click, an account error",
                  {Pixels(760), Pixels(620)},
                  &make_placeholder});
  shell.add_view({"agent-settings",
                  "the agent settings page over sample data, as --state picks: the Usage section with 30 days of "
                  "logs or none, a capability section with a search, a provider ready or needing attention, "
                  "Antigravity installing or signed in",
                  {Pixels(900), Pixels(1160)},
                  &make_placeholder});
  shell.add_view({"limit-tiles",
                  "plan-limit tiles in each of their states, the settings page's provider groups of limit rows, "
                  "and the footer's rings and batteries, over a fixed clock",
                  {Pixels(760), Pixels(820)},
                  &make_placeholder});
  shell.add_view({"limit-chips",
                  "the footer's plan-limit chip and context meter of a Claude Code thread, both popovers open",
                  {Pixels(760), Pixels(560)},
                  &make_placeholder});
  shell.add_view({"notices",
                  "a window with one tab and the notice or close prompt --state picks: the last run's crash, a "
                  "recorded hang, a thread waiting for the user, unsaved chats or unsaved files",
                  {Pixels(1100), Pixels(700)},
                  &make_placeholder});
  shell.add_view({"git",
                  "a project's source-control page over a generated repository (or --data DIR) in one state "
                  "(--state): reading, not a repository, clean, every kind of change, a merge, ahead of its "
                  "remote, the branch menu, the create form's error, history, several repositories; --dark",
                  {Pixels(1000), Pixels(640)},
                  &make_placeholder});
  // The width given here is a start only: make_root sets the one that title_bar_view_width() names
  // for the state. The height is a constant shared with the view.
  shell.add_view({"title-bar",
                  "a window's title bar over a plain page, as --state picks: no tab, three tabs, many tabs, a "
                  "narrow window, working threads, the project menu open or showing an error, a tab's menu",
                  {Pixels(1100), Pixels(k_title_bar_view_height)},
                  &make_placeholder});
  // The lambdas carry their shares of the choice along, so the shell can be returned by value and
  // used after this function has ended.
  return shell;
}

// Builds the shell from a list of arguments instead of a command line: it parses each one, then
// runs the check, and returns the shell ready to make a view. Options it does not know itself,
// such as --png, are refused.
base::Result<GalleryShell> desktop_gallery_shell_with(const std::vector<std::string_view>& arguments) {
  GalleryShell shell = desktop_gallery_shell();
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // The callback moves `i` on to the value it hands out, so the loop does not take the value for
    // an option. With --blur 40 --dark, the first round reads --blur at 0 and 40 at 1, and the
    // second starts at 2 with --dark.
    const base::Result<bool> taken = shell.parse_option(argument, [&]() -> base::Result<std::string_view> {
      // An option at the end of the list has no value after it, which is reported with the
      // option's name.
      if (i + 1 >= arguments.size())
        return base::failure(fmt::format("{} needs a value", argument));
      return arguments[++i];
    });
    // The error is passed on under this function's own result type, as the two types differ.
    if (!taken)
      return base::failure(taken.error().message);
    // A false answer means that no option matched, which is an error here.
    if (!*taken)
      return base::failure(fmt::format("{} is no option of this program", argument));
  }
  // Comes after the loop, because the check looks at options together and makes the folder the
  // views need. Its failure becomes this function's.
  TRY(shell.check_options());
  return shell;
}

}  // namespace desktop::gallery
