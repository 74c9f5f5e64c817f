// The shortcut table and the keymap it builds: the order of the libraries'
// bindings, the fixed keys and the table; rebinding; overrides good and bad;
// the key texts of tooltips and hints; and the command a keystroke reaches.
#include "desktop/commands/shortcuts.h"

#include <cstddef>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "desktop/commands/actions.h"
#include "desktop/main/main.h"
#include "desktop_testing/state_files.h"
#include "desktop_testing/temp_state.h"
#include "fendrel/app/app.h"
#include "fendrel/keymap/context_predicate.h"
#include "fendrel/keymap/keymap.h"
#include "fendrel/testing/test_app_context.h"
#include "fendrel_component/init.h"
#include "tavrolith_components/actions.h"

namespace desktop::commands {
namespace {

using fendrel::App;
using fendrel::KeyBinding;

// A kind whose name has a capital beyond ASCII, for the readable names.
class OpenEditeurForShortcutTest final : public fendrel::UnitAction<OpenEditeurForShortcutTest> {
 public:
  // É takes two bytes in UTF-8, so lowering it for the readable name "Open éditeur" needs more
  // than ASCII case mapping.
  static constexpr std::string_view k_name = "shell_test::OpenÉditeur";
};

// One binding as the tests compare it: its keystrokes in canonical form, its
// action's name and its context's text ("" for none).
struct ShortcutBindingRow {
  std::string_view keys;
  std::string_view action;
  std::string_view context;
};

// Joins the keystrokes with single spaces, so a sequence reads "ctrl-k ctrl-c" and cannot be
// mistaken for a single chord.
std::string shortcut_binding_keys(const KeyBinding& binding) {
  std::string text;
  for (const fendrel::KeybindingKeystroke& keystroke : binding.keystrokes()) {
    if (!text.empty())
      text.push_back(' ');
    text += keystroke.inner().unparse();
  }
  return text;
}

// Compares by position, so the order of the bindings is part of what is tested. A fatal failure in
// here ends this helper but not the test that called it.
void expect_shortcut_rows(std::span<const KeyBinding> bindings, std::span<const ShortcutBindingRow> rows) {
  // The loop indexes both spans by the same i, so unequal sizes must stop it here.
  ASSERT_EQ(bindings.size(), rows.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The failures below would otherwise name neither the row nor its index.
    SCOPED_TRACE(::testing::Message() << "binding " << i << ": " << rows[i].keys << " " << rows[i].action);
    EXPECT_EQ(shortcut_binding_keys(bindings[i]), rows[i].keys);
    EXPECT_EQ(bindings[i].action().name(), rows[i].action);
    // A row without context asks for a null predicate, not for a predicate parsed from an empty
    // text.
    if (rows[i].context.empty()) {
      EXPECT_EQ(bindings[i].context_predicate(), nullptr);
    } else {
      ASSERT_NE(bindings[i].context_predicate(), nullptr);
      // Contexts are compared as parsed predicates, so differences in how the text is laid out do
      // not matter.
      EXPECT_TRUE(*bindings[i].context_predicate() ==
                  *fendrel::KeyBindingContextPredicate::parse(rows[i].context));
    }
  }
}

// Returns copies, so the keymap is no longer borrowed when a test binds again, and a list taken
// earlier can be compared with a later one.
std::vector<KeyBinding> shortcut_keymap(const App& app) {
  const auto keymap = app.keymap()->borrow();
  return {keymap->bindings().begin(), keymap->bindings().end()};
}

// The bindings of action A, as keys texts.
template <class A>
std::vector<std::string> shortcut_keys_of(const App& app) {
  // Collected in keymap order over the whole keymap, the component library's bindings included. An
  // empty result therefore means that nothing at all reaches the action.
  std::vector<std::string> keys;
  for (const KeyBinding& binding : shortcut_keymap(app)) {
    // Matches on the action's type, so a NoAction binding on the same keys is not counted.
    if (fendrel::action_cast<A>(binding.action()))
      keys.push_back(shortcut_binding_keys(binding));
  }
  return keys;
}

constexpr std::string_view k_zoom = "Tavrolith || TavrolithSetup";
// alt-left and alt-right appear here for the terminal focus and again in the table for ThreadBack
// and ThreadForward. The context is what keeps the two pairs apart.
constexpr std::string_view k_split = "TerminalSplit > TavrolithTerminal";

// The order counts: the first bind test finds alt-1 fifteen rows in, after the zoom, settings,
// NoAction and terminal rows. A row added above it shifts that offset.
const ShortcutBindingRow k_fixed_rows[] = {
    {"ctrl-shift-`", "tavrolith::NewTerminal", "Tavrolith"},
    {"ctrl-=", "tavrolith::ZoomIn", k_zoom},
    {"ctrl-+", "tavrolith::ZoomIn", k_zoom},
    {"ctrl-shift-=", "tavrolith::ZoomIn", k_zoom},
    {"ctrl-shift-+", "tavrolith::ZoomIn", k_zoom},
    {"ctrl--", "tavrolith::ZoomOut", k_zoom},
    {"ctrl-0", "tavrolith::ResetZoom", k_zoom},
    {"escape", "tavrolith::CloseSettings", "TavrolithSettings"},
    {"space", "velmar::NoAction", "TavrolithThreadName"},
    {"space", "velmar::NoAction", "TavrolithModelSearch"},
    {"tab", "velmar::NoAction", "TavrolithTerminal"},
    {"shift-tab", "velmar::NoAction", "TavrolithTerminal"},
    {"ctrl-shift-5", "tavrolith::SplitTerminal", "TavrolithTerminal"},
    {"alt-left", "tavrolith::FocusPreviousTerminal", k_split},
    {"alt-right", "tavrolith::FocusNextTerminal", k_split},
    {"alt-1", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-2", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-3", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-4", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-5", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-6", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-7", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-8", "tavrolith::JumpToThread", "TavrolithAi"},
    {"alt-9", "tavrolith::JumpToThread", "TavrolithAi"},
};

// These are 25 commands and six NoAction rows, 31 in all. Each NoAction row repeats the keys of
// the command right above it in the TavrolithTerminal context, so that the terminal gets the
// keystroke.
const ShortcutBindingRow k_table_rows[] = {
    {"ctrl-o", "tavrolith::OpenProject", "Tavrolith"},
    {"ctrl-shift-w", "tavrolith::CloseProject", "Tavrolith"},
    {"ctrl-t", "tavrolith::ProjectMenu", "Tavrolith"},
    {"ctrl-tab", "tavrolith::NextProject", "Tavrolith"},
    {"ctrl-shift-tab", "tavrolith::PreviousProject", "Tavrolith"},
    {"ctrl-shift-n", "tavrolith::NewWindow", "Tavrolith"},
    {"ctrl-b", "tavrolith::ToggleSidebar", "Tavrolith"},
    {"ctrl-1", "tavrolith::ShowAi", "Tavrolith"},
    {"ctrl-2", "tavrolith::ShowFiles", "Tavrolith"},
    {"ctrl-3", "tavrolith::ShowTerminal", "Tavrolith"},
    {"ctrl-4", "tavrolith::ShowGit", "Tavrolith"},
    {"ctrl-5", "tavrolith::ShowAiSettings", "Tavrolith"},
    {"ctrl-,", "tavrolith::ShowSettings", "Tavrolith"},
    {"ctrl-p", "tavrolith::FindFile", "Tavrolith"},
    {"ctrl-shift-f", "tavrolith::FindText", "Tavrolith"},
    {"ctrl-s", "tavrolith::SaveFile", "Tavrolith"},
    {"ctrl-s", "velmar::NoAction", "TavrolithTerminal"},
    {"ctrl-w", "tavrolith::CloseFile", "Tavrolith"},
    {"ctrl-w", "velmar::NoAction", "TavrolithTerminal"},
    {"f5", "tavrolith::RefreshFiles", "Tavrolith"},
    {"f5", "velmar::NoAction", "TavrolithTerminal"},
    {"ctrl-n", "tavrolith::NewThread", "Tavrolith"},
    {"ctrl-n", "velmar::NoAction", "TavrolithTerminal"},
    {"ctrl-k", "tavrolith::SearchThreads", "Tavrolith"},
    {"ctrl-k", "velmar::NoAction", "TavrolithTerminal"},
    {"ctrl-f", "tavrolith::FindInThread", "Tavrolith"},
    {"ctrl-f", "velmar::NoAction", "TavrolithTerminal"},
    {"alt-up", "tavrolith::PreviousThread", "TavrolithAi"},
    {"alt-down", "tavrolith::NextThread", "TavrolithAi"},
    {"alt-left", "tavrolith::ThreadBack", "TavrolithAi"},
    {"alt-right", "tavrolith::ThreadForward", "TavrolithAi"},
};

// An application with the component library's own bindings in its keymap,
// as the start callback has them before the first bind.
struct ShortcutsFixture : ::testing::Test {
  // Declared first, as SetUp and the tests reach the application through it.
  fendrel::testing::TestAppContext cx;
  // How many bindings exist before the first bind. The tests use it as the offset at which the
  // fixed keys begin.
  std::size_t kit = 0;

  void SetUp() override {
    cx.update([&](App& app) {
      fendrel_component::init(app);
      app.register_actions(&register_actions);
      // Must be read after init has added the library's bindings and before any bind adds more;
      // otherwise the offsets in the tests would be wrong.
      kit = app.keymap()->borrow()->bindings().size();
    });
  }

  // Runs f inside one update. A fatal check within f leaves f but not the test around it.
  template <class F>
  decltype(auto) with_app(F&& f) {
    return cx.update([&](App& app) { return f(app); });
  }
};

TEST_F(ShortcutsFixture, TheFirstBindKeepsTheKitThenAddsTheFixedKeysAndTheTableInOrder) {
  // With no library bindings the checks that they are kept would pass without testing anything.
  ASSERT_GT(kit, 0u) << "the component library binds keys of its own";
  with_app([&](App& app) {
    const std::vector<KeyBinding> before = shortcut_keymap(app);
    shortcuts::bind({}, app);
    const std::vector<KeyBinding> after = shortcut_keymap(app);
    // The library's bindings, then 24 fixed rows, then 31 table rows: kit + 55 in total.
    ASSERT_EQ(after.size(), kit + std::size(k_fixed_rows) + std::size(k_table_rows));
    // The library's bindings must keep their places at the front, with their keys and actions
    // unchanged.
    for (std::size_t i = 0; i < kit; ++i) {
      EXPECT_EQ(shortcut_binding_keys(after[i]), shortcut_binding_keys(before[i])) << i;
      EXPECT_TRUE(after[i].action().partial_eq(before[i].action())) << i;
    }
    expect_shortcut_rows(std::span(after).subspan(kit, std::size(k_fixed_rows)), k_fixed_rows);
    expect_shortcut_rows(std::span(after).subspan(kit + std::size(k_fixed_rows)), k_table_rows);
    // The rows compare names alone, and all nine jumps share one name, so the places are checked
    // here. They count from zero: alt-1 carries 0 and alt-9 carries 8. The 15 is the number of
    // fixed rows before alt-1.
    for (std::uint64_t n = 0; n < 9; ++n) {
      const JumpToThread* jump = fendrel::action_cast<JumpToThread>(after[kit + 15 + n].action());
      ASSERT_NE(jump, nullptr);
      EXPECT_EQ(jump->index, n) << "alt-" << n + 1;
    }
    // The first bind leaves two globals behind: the library's bindings, from which a later bind
    // can start again, and the overrides in force.
    ASSERT_TRUE(app.has_global<shortcuts::KitKeys>());
    EXPECT_EQ(app.global<shortcuts::KitKeys>().bindings.size(), kit);
    ASSERT_TRUE(app.has_global<shortcuts::SavedKeys>());
    EXPECT_TRUE(app.global<shortcuts::SavedKeys>().overrides.empty());
  });
}

TEST_F(ShortcutsFixture, BindingAgainGivesTheSameKeymapWithoutDoublingTheKit) {
  with_app([&](App& app) {
    // An override in place makes the repeated binds work on a changed table, not just on the
    // defaults.
    const shortcuts::Overrides overrides = {{"show-files", "alt-f"}};
    shortcuts::bind(overrides, app);
    const std::vector<KeyBinding> first = shortcut_keymap(app);
    shortcuts::bind(overrides, app);
    shortcuts::bind(overrides, app);
    const std::vector<KeyBinding> third = shortcut_keymap(app);
    // Fatal, because the loop indexes third by the size of first.
    ASSERT_EQ(third.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
      EXPECT_EQ(shortcut_binding_keys(third[i]), shortcut_binding_keys(first[i])) << i;
      EXPECT_TRUE(third[i].action().partial_eq(first[i].action())) << i;
    }
    // If a later bind took the whole current keymap for the library's part, this count would grow
    // by the fixed and table rows, and each further bind would add them again.
    EXPECT_EQ(app.global<shortcuts::KitKeys>().bindings.size(), kit);
    // The override takes the place of ctrl-2; it is not added beside it.
    EXPECT_EQ(shortcut_keys_of<ShowFiles>(app), std::vector<std::string>{"alt-f"});

    // Removing the override brings the default back, with nothing stale.
    shortcuts::bind({}, app);
    EXPECT_EQ(shortcut_keys_of<ShowFiles>(app), std::vector<std::string>{"ctrl-2"});
    EXPECT_EQ(shortcut_keymap(app).size(), kit + std::size(k_fixed_rows) + std::size(k_table_rows));
  });
}

// The binding right after the one of `action` on `keys`, or none.
template <class A>
std::optional<KeyBinding> shortcut_follower(const App& app, std::string_view keys) {
  const std::vector<KeyBinding> bindings = shortcut_keymap(app);
  // Stops one short of the end so that i + 1 is a valid index. Writing the bound as a sum also
  // keeps an empty list from wrapping around, as size() - 1 would. A match on the last binding
  // gives no follower.
  for (std::size_t i = 0; i + 1 < bindings.size(); ++i) {
    if (fendrel::action_cast<A>(bindings[i].action()) && shortcut_binding_keys(bindings[i]) == keys)
      return bindings[i + 1];
  }
  return std::nullopt;
}

TEST_F(ShortcutsFixture, TheTerminalGetsTheKeysBackUnlessTheyHoldTheWinModifier) {
  with_app([&](App& app) {
    shortcuts::bind({{"save-file", "super-s"}}, app);
    EXPECT_EQ(shortcut_keys_of<SaveFile>(app), std::vector<std::string>{"super-s"});
    // In the table a command's NoAction row comes directly after it, so looking at the next
    // binding tells whether there is one.
    std::optional<KeyBinding> next = shortcut_follower<SaveFile>(app, "super-s");
    ASSERT_TRUE(next);
    // CloseFile is the next command in the table, so finding it here means the NoAction row was
    // left out.
    EXPECT_EQ(next->action().name(), "tavrolith::CloseFile") << "no NoAction for a Win chord";

    shortcuts::bind({{"save-file", "ctrl-alt-s"}}, app);
    EXPECT_EQ(shortcut_keys_of<SaveFile>(app), std::vector<std::string>{"ctrl-alt-s"});
    next = shortcut_follower<SaveFile>(app, "ctrl-alt-s");
    ASSERT_TRUE(next);
    EXPECT_EQ(next->action().name(), "velmar::NoAction");
    // The NoAction row moves along with the override: it holds ctrl-alt-s, not the default ctrl-s.
    EXPECT_EQ(shortcut_binding_keys(*next), "ctrl-alt-s");
    EXPECT_TRUE(*next->context_predicate() == *fendrel::KeyBindingContextPredicate::parse("TavrolithTerminal"));
  });
}

TEST_F(ShortcutsFixture, AnEmptyOverrideUnbindsAndTheTextsFollow) {
  with_app([&](App& app) {
    // Nothing has been bound in this test yet, so the text comes from the row's default keys.
    EXPECT_EQ(shortcuts::keycap_text("open-project", app), "Ctrl O") << "the defaults before any bind";
    shortcuts::bind({{"open-project", ""}}, app);
    EXPECT_TRUE(shortcut_keys_of<OpenProject>(app).empty());
    EXPECT_EQ(shortcuts::keycap_text("open-project", app), std::nullopt);
    EXPECT_EQ(shortcuts::hint("open-project", app), std::nullopt);
    // With no keys to show, the label comes back alone, without a separator.
    EXPECT_EQ(shortcuts::with_hint("Open project", "open-project", app), fendrel::SharedString("Open project"));
  });
}

// Overrides that settings.json may hold by mistake: each leaves its own
// command unbound, quietly, and every other command at its default.
TEST_F(ShortcutsFixture, BadOverridesUnbindOnlyTheirCommandAndAreKept) {
  const std::string huge(64 * 1024, 'a');
  const shortcuts::Overrides overrides = {
      {"save-file", "ctrl-a-b"},        // does not parse
      {"close-file", "ctrl-k ctrl-c"},  // a sequence, not one keystroke
      {"find-file", " "},               // white space only
      {"find-text", huge},              // far longer than any key
      {"no-such-command", "ctrl-q"},    // an id the table does not hold
      {"refresh-files", "f6"},
  };
  // Four commands lose their keys and six bindings go with them: save-file and close-file take
  // their TavrolithTerminal rows along, two each, while find-file and find-text have one each.
  // refresh-files moves to f6 and keeps both of its rows, so kit + 55 becomes kit + 49.
  with_app([&](App& app) {
    shortcuts::bind(overrides, app);
    EXPECT_TRUE(shortcut_keys_of<SaveFile>(app).empty());
    EXPECT_TRUE(shortcut_keys_of<CloseFile>(app).empty());
    EXPECT_TRUE(shortcut_keys_of<FindFile>(app).empty());
    EXPECT_TRUE(shortcut_keys_of<FindText>(app).empty());
    // A good override in the same map still applies, whatever its neighbours hold.
    EXPECT_EQ(shortcut_keys_of<RefreshFiles>(app), std::vector<std::string>{"f6"});
    EXPECT_EQ(shortcut_keys_of<OpenProject>(app), std::vector<std::string>{"ctrl-o"});
    EXPECT_EQ(shortcut_keys_of<ThreadForward>(app), std::vector<std::string>{"alt-right"});
    EXPECT_EQ(shortcut_keys_of<JumpToThread>(app).size(), 9u);
    // Three unbound rows and two of their terminal pairs less, nothing more.
    EXPECT_EQ(shortcut_keymap(app).size(), kit + std::size(k_fixed_rows) + std::size(k_table_rows) - 6);

    EXPECT_EQ(app.global<shortcuts::SavedKeys>().overrides, overrides) << "the map is carried whole";
    // An override that binds nothing is still shown, unlike an empty one, which gives no text at
    // all.
    EXPECT_EQ(shortcuts::keycap_text("save-file", app), "ctrl-a-b") << "shown as written";
    EXPECT_EQ(shortcuts::keycap_text("close-file", app), "ctrl-k ctrl-c");
    EXPECT_EQ(shortcuts::keycap_text("find-text", app)->size(), huge.size());
    // The id is kept in the saved map, but no row carries it, so there is no text for it.
    EXPECT_EQ(shortcuts::keycap_text("no-such-command", app), std::nullopt);
  });
  // Less severe levels compare greater, so this rejects warnings and errors and lets milder
  // records through. It covers what was logged during SetUp as well.
  for (const auto& record : cx.logs().records())
    EXPECT_GT(record.level, fendrel::LogLevel::Warn) << "nothing is reported: " << record.message;
}

TEST(ShellShortcutTexts, LabelsHintsAndTooltips) {
  struct Case {
    std::string_view keys;
    std::string_view label;
  };
  // Modifiers are read in any case and order and shown in a fixed order, so "SHIFT-Alt-x" gives
  // "Alt Shift X". "secondary" is shown as Ctrl and "super" as Win. Upper case can lengthen a key:
  // ß becomes SS.
  const Case cases[] = {
      {"secondary-shift-w", "Ctrl Shift W"},
      {"ctrl-shift-tab", "Ctrl Shift Tab"},
      {"alt-up", "Alt Up"},
      {"f5", "F5"},
      {"secondary-,", "Ctrl ,"},
      {"fn-super-x", "Win X"},  // the function modifier is never shown
      {"SHIFT-Alt-x", "Alt Shift X"},
      {"ctrl-ß", "Ctrl SS"},
      {"ctrl-a-b", "ctrl-a-b"},  // unreadable: as written
      {"", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcuts::label(c.keys), c.label) << c.keys;

  // Nothing is bound in this application, so the texts below rest on the default keys.
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    EXPECT_EQ(shortcuts::keycap_text("close-project", app), "Ctrl Shift W");
    // The same keys in two styles: keycap_text separates the parts with spaces, hint with plus
    // signs.
    EXPECT_EQ(shortcuts::hint("close-project", app), "Ctrl+Shift+W");
    EXPECT_EQ(shortcuts::with_hint("Close project", "close-project", app),
              fendrel::SharedString("Close project \u00b7 Ctrl+Shift+W"));
    EXPECT_EQ(shortcuts::keycap_text("move-project", app), std::nullopt) << "no default keys";
    EXPECT_EQ(shortcuts::keycap_text("toggle-dark-mode", app), std::nullopt);
    // An unknown id and a row without default keys give the same empty answer, so a caller cannot
    // tell them apart by it.
    EXPECT_EQ(shortcuts::keycap_text("no-such-command", app), std::nullopt);
    EXPECT_EQ(shortcuts::with_hint("Files", "no-such-command", app), fendrel::SharedString("Files"));
  });
}

TEST(ShellShortcutTexts, SameKeysComparesWithTheCanonicalText) {
  struct Case {
    std::string_view keys;
    std::string_view keystroke;
    bool same;
  };
  // The first text is parsed and then compared with the second in canonical form, so
  // "shift-ctrl-k" matches "ctrl-shift-k". Texts that are empty, unreadable or a sequence match
  // nothing, not even an identical text.
  const Case cases[] = {
      {"", "", false},
      {"secondary-o", "ctrl-o", true},
      {"secondary-o", "ctrl-shift-o", false},
      {"shift-ctrl-k", "ctrl-shift-k", true},
      {"super-alt-fn-ctrl-shift-x", "fn-ctrl-alt-super-shift-x", true},
      {"ctrl-a-b", "ctrl-a-b", false},
      {"ctrl-k ctrl-c", "ctrl-k ctrl-c", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(shortcuts::same_keys(c.keys, c.keystroke), c.same) << c.keys << " against " << c.keystroke;
}

TEST(ShellShortcutTable, GroupsRowsAndBuilders) {
  const std::span<const shortcuts::Group> groups = shortcuts::groups();
  // Fatal, because the groups are indexed right after.
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].name, "Workspace");
  EXPECT_EQ(groups[0].rows.size(), 15u);
  EXPECT_EQ(groups[1].name, "Files");
  EXPECT_EQ(groups[1].rows.size(), 5u);
  EXPECT_EQ(groups[2].name, "Threads");
  // The sizes add up to 27 rows, two more than the 25 commands in k_table_rows, as a row may have
  // no default keys.
  EXPECT_EQ(groups[2].rows.size(), 7u);
  // Ids are separate from action names: "open-settings" builds ShowSettings, and an id is what an
  // override is stored under.
  const shortcuts::Row* settings = shortcuts::find_row("open-settings");
  ASSERT_NE(settings, nullptr);
  EXPECT_EQ(settings->label, "Open settings");
  EXPECT_EQ(settings->builder("ctrl-,").action().name(), "tavrolith::ShowSettings");
  const shortcuts::Row* back = shortcuts::find_row("thread-back");
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->label, "Go back");
  // The builder is given keys alone and supplies the context itself, so an overridden chord stays
  // limited to the same part of the window.
  EXPECT_TRUE(*back->builder("alt-left").context_predicate() ==
              *fendrel::KeyBindingContextPredicate::parse("TavrolithAi"));
  EXPECT_EQ(shortcuts::find_row("no-such-command"), nullptr);
}

// For texts known to parse: the result is dereferenced without a check.
fendrel::Keystroke shortcut_keystroke_of(std::string_view text) { return *fendrel::Keystroke::parse(text); }

TEST(ShellBoundCommand, TheFirstSingleKeystrokeBindingThatIsNotNoAction) {
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) {
    // Bound before shortcuts::bind, so the first bind counts these three as the library's and
    // keeps them ahead of the table.
    app.bind_keys({
        KeyBinding("ctrl-s", tavrolith_components::FocusNext{}, "Editor"),
        KeyBinding("ctrl-k ctrl-c", tavrolith_components::FocusPrev{}),
        KeyBinding("ctrl-e", OpenEditeurForShortcutTest{}),
    });
    shortcuts::bind({}, app);
    struct Case {
      std::string_view typed;
      std::optional<std::string> name;
      const char* why;
    };
    // The search goes in keymap order and ignores contexts, so ctrl-s finds FocusNext although
    // SaveFile has the same keys further on. For ctrl-k the two-stroke binding is passed over and
    // the table's SearchThreads answers. Names lose their prefix and are split at capitals, with
    // the later words in lower case: FocusNext gives "Focus next".
    const Case cases[] = {
        {"ctrl-s", "Focus next", "a kit binding comes before the table's, whatever its context"},
        {"ctrl-k", "Search threads", "the kit's sequence is not one keystroke"},
        {"space", std::nullopt, "only NoAction bindings"},
        {"ctrl-shift-`", "New terminal", "a fixed key"},
        {"alt-3", "Jump to thread", "a thread place"},
        {"ctrl-e", "Open éditeur", "a capital beyond ASCII"},
        {"ctrl-q", std::nullopt, "nothing bound"},
    };
    for (const Case& c : cases)
      EXPECT_EQ(shortcuts::bound_command(shortcut_keystroke_of(c.typed), app), c.name) << c.why;
  });
}

// The real start: the defaults bound first, then the first window binds the
// overrides of its settings.json once, fixed keys and all.
TEST(ShellShortcutStart, TheFirstWindowBindsTheSavedOverrides) {
  // The settings file has to be in the temporary state before start runs, as the first window
  // takes its overrides from it.
  desktop::testing::TempState state;
  desktop::testing::write_bytes(
      state.data() / "settings.json",
      R"({"shortcuts": {"save-file": "ctrl-alt-s", "open-project": ""},
          "onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) { desktop::main::start(app, std::nullopt); });
  // The first window's bind is part of the work that must finish before the keymap is read.
  cx.run_until_parked();
  cx.update([](App& app) {
    EXPECT_EQ(shortcut_keys_of<SaveFile>(app), std::vector<std::string>{"ctrl-alt-s"});
    EXPECT_TRUE(shortcut_keys_of<OpenProject>(app).empty());
    // The keymap has been bound twice by now, once with the defaults and once with the overrides;
    // fixed keys added each time would give 18.
    EXPECT_EQ(shortcut_keys_of<JumpToThread>(app).size(), 9u) << "the fixed keys once";
    EXPECT_EQ(shortcut_keys_of<CloseSettings>(app), std::vector<std::string>{"escape"});
    EXPECT_EQ(shortcuts::keycap_text("save-file", app), "Ctrl Alt S");
    // An empty string in the file unbinds the command just as an empty override passed to bind
    // does.
    EXPECT_EQ(shortcuts::keycap_text("open-project", app), std::nullopt);
  });
}

// settings.json written by hand: overrides that are no keystroke, empty,
// 64 KiB long or for an id the table does not hold.
// The window still opens, each bad override unbinds at most its own command,
// and every other command keeps its default chord.
TEST(ShellShortcutStart, BadOverridesInSettingsJsonLoseNoOtherBinding) {
  desktop::testing::TempState state;
  // Spliced between the two raw literals below, so the file stays well-formed JSON and just the
  // values of the overrides are bad.
  const std::string huge(64 * 1024, 'k');
  desktop::testing::write_bytes(
      state.data() / "settings.json",
      R"({"shortcuts": {"save-file": "not a key!", "close-file": "", "find-text": ")" + huge +
          R"(", "no-such-command": "ctrl-q",
          "find-file": "ctrl-alt-p"},
          "onboarding": {"version": 1, "step": "done", "outcome": "completed"}})");
  fendrel::testing::TestAppContext cx;
  cx.update([](App& app) { desktop::main::start(app, std::nullopt); });
  cx.run_until_parked();
  cx.update([](App& app) {
    EXPECT_EQ(app.windows().size(), 1u) << "the window starts";
    EXPECT_TRUE(shortcut_keys_of<SaveFile>(app).empty());
    EXPECT_TRUE(shortcut_keys_of<CloseFile>(app).empty());
    EXPECT_TRUE(shortcut_keys_of<FindText>(app).empty());
    // This override stands after the bad ones in the file, so it also shows that they do not end
    // the reading of the rest.
    EXPECT_EQ(shortcut_keys_of<FindFile>(app), std::vector<std::string>{"ctrl-alt-p"});
    // The rows no override names and the fixed keys stay.
    for (const shortcuts::Group& group : shortcuts::groups()) {
      for (const shortcuts::Row& row : group.rows) {
        const std::string_view id = row.id;
        // The four ids that the file overrides and the table holds; their results are checked
        // above.
        if (id == "save-file" || id == "close-file" || id == "find-text" || id == "find-file")
          continue;
        // The remaining rows must show keys exactly when they have default ones, so a lost default
        // and an invented one both fail.
        EXPECT_EQ(shortcuts::keycap_text(id, app).has_value(), !row.default_keys.empty()) << id;
      }
    }
    EXPECT_EQ(shortcut_keys_of<OpenProject>(app), std::vector<std::string>{"ctrl-o"});
    EXPECT_EQ(shortcut_keys_of<JumpToThread>(app).size(), 9u);
    // The four ZoomIn chords of k_fixed_rows: = and +, each with and without shift.
    EXPECT_EQ(shortcut_keys_of<ZoomIn>(app).size(), 4u);
    EXPECT_EQ(shortcut_keys_of<CloseSettings>(app), std::vector<std::string>{"escape"});
  });
}

}  // namespace
}  // namespace desktop::commands
