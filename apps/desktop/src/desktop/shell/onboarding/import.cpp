// The setup's import step: the chat searches of the ticked folders (one at
// a time, started as soon as a folder is ticked), the list of the chats
// found with their ticks, and the copying of the ticked ones into each
// project's agent panel, followed live through the panels' import rows.
#include <algorithm>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "desktop/ai/ai.h"
#include "desktop/ai/work/work.h"
#include "desktop/projects/projects.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/onboarding/step_kit.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/loader/loader.h"

namespace desktop::shell {

namespace onboarding {

// Finds the past chats of the ticked folders, shows them for ticking and hands the ticked ones to
// the projects' panels. `find_chats` fills the setup's `finders` one folder after another.
// `import_step` counts and draws from those finders and from `chosen_chats`, which its rows and
// the select button edit. `start_import` then gives each folder's ticked chats to that project's
// panel and keeps a weak handle with a subscription in `importing`. A change in a panel redraws
// the desktop, and the rows read their state from the panels again.
std::string import_place(const std::vector<std::filesystem::path>& folders) {
  if (folders.size() == 1)
    return projects::folder_name(folders.front());
  // Any count other than one is worded as a number, zero included.
  return fmt::format("your {} projects", folders.size());
}

// A running or ended import outranks a search, and a search outranks the tick count, so the line
// shows the latest stage that applies. An ended import of 5 chats with one failure reads "4 chats
// copied".
std::string import_status(std::optional<ImportProgress> progress, bool searching, std::size_t selected,
                          std::size_t found, std::size_t folders) {
  if (progress) {
    // Once every chat has ended, the count is of the chats copied: a chat
    // that failed was not copied, and its row shows the failure.
    if (progress->finished >= progress->total)
      return fmt::format("{} {} into {}", progress->copied, progress->copied == 1 ? "chat copied" : "chats copied",
                         folders < 2 ? "the Imported group" : "the Imported groups");
    // Names the chat being worked on rather than those behind it: with 2 of 5 finished it reads
    // "Copying 3 of 5". The check above guarantees that finished is below the total here, so the
    // number cannot pass it.
    return fmt::format("Copying {} of {}\u2026", progress->finished + 1, progress->total);
  }
  if (searching)
    return "Looking through Claude Code and Codex\u2026";
  return fmt::format("{} of {} selected", selected, found);
}

// No tick at all gives "Import 0 chats"; `import_step` disables the button in that case.
std::string import_start_label(bool searching, std::size_t selected) {
  if (searching)
    return "Finding chats\u2026";
  if (selected == 1)
    return "Import 1 chat";
  return fmt::format("Import {} chats", selected);
}

}  // namespace onboarding

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using onboarding::setup_click;
using onboarding::setup_spacer;
using settings::SetupStep;
using fendrel_component::button::Button;

namespace {

// The import state of `id` in the first live panel of `importing` that
// holds one.
std::optional<ai::ImportRow> import_state_of(const ob::Setup& s, const std::string& id, const App& app) {
  for (const auto& [weak, subscription] : s.importing) {
    // The list holds weak handles, so a panel that has since been released is passed over and the
    // search goes on with the next.
    std::optional<Entity<ai::Ai>> panel = weak.upgrade();
    if (!panel)
      continue;
    const ai::Ai& shown = panel->read(app);
    if (const auto found = shown.import.rows.find(id); found != shown.import.rows.end())
      return found->second.state;
  }
  return std::nullopt;
}

}  // namespace

namespace {

// These must equal the heights the headers and rows are drawn with, borders included: the list
// adds them up to place rows it has not built, and a difference would grow with each row and shift
// the whole list.
constexpr float k_chat_header_height = 30;
constexpr float k_chat_row_height = 44;

// The band of the chat list, from its top, whose rows are built: the
// body's view with a screenful of rows above and below, placed by the last
// frame's layout (before the list has a place: the top of the list).
struct ChatBand {
  float top = 0;
  float bottom = 0;
};

// Turns the body's view into the list's own coordinates. With the list's top at -800, the body's
// top at 100 and a body 500 high, the view starts 900 into the list, and the band with its 600 on
// either side runs from 300 to 2000.
ChatBand chat_band(const ob::Setup& s, const Window& window) {
  constexpr float k_overscan = 600;
  const Bounds<Pixels> list = s.chats_place.bounds();
  const Bounds<Pixels> body = s.body_scroll.bounds();
  // Before the body has been laid out its height is zero, so the window's whole height is used.
  const float view = body.size.height.value() > 0 ? body.size.height.value() : window.viewport_size().height.value();
  if (list.size.height.value() <= 0 || body.size.height.value() <= 0)
    return {-k_overscan, view + k_overscan};
  const float top = body.origin.y.value() - list.origin.y.value();
  return {top - k_overscan, top + view + k_overscan};
}

// Stands for rows that are not built.
Div chat_spacer(float height) {
  Div gap = div();
  gap.style().size.height = Length(px(height));
  // Without this the column could squeeze the gap, and the list's length and scroll range would no
  // longer match its rows.
  gap.style().flex_shrink = 0.0f;
  return gap;
}

}  // namespace

// Can be called at any time and as often as needed: it returns while a search is running, and a
// folder that already has a finder is not searched again. So a caller need not know how far the
// searches have come.
void Desktop::find_chats(Cx& cx) {
  // 1.
  if (!setup)
    return;
  ob::Setup& s = *setup;
  for (;;) {
    // 2.
    if (std::any_of(s.finders.begin(), s.finders.end(), [](const auto& entry) { return !entry.second.done(); }))
      return;
    // 3.
    const auto next = std::find_if(s.folders.begin(), s.folders.end(), [&](const std::filesystem::path& folder) {
      // Folders are compared with `same_folder`, the test `start_import` also uses to match
      // finders to folders, so the two agree on which folder a search belongs to.
      return std::none_of(s.finders.begin(), s.finders.end(),
                          [&](const auto& entry) { return projects::same_folder(entry.first, folder); });
    });
    if (next == s.folders.end())
      return;
    const std::filesystem::path folder = *next;
    // 4. Chats an open project already holds are not offered again. A
    // panel still loading its saved chats cannot say which it holds: the
    // search waits for the load (the panel's observer calls again).
    std::vector<std::string> known;
    // A folder without an open panel is searched with an empty list of known chats, so nothing is
    // left out for it.
    if (const auto panel = ais.find(folder); panel != ais.end()) {
      const ai::Ai& held = panel->second.read(cx.app());
      if (held.persistence && held.persistence->loading)
        return;
      known = held.known_sessions();
    }
    // 5. and 6.
    ++s.request_serial;
    // The serial was raised just above, so this search carries a number that differs from the one
    // before it.
    ai::import::Finder finder = ai::import::Finder::make(folder, std::move(known), s.request_serial);
    finder.list(s.page.get().get());
    // Read before the finder is moved into the list, because the local one must not be asked after
    // the move.
    const bool finished = finder.done();
    s.finders.emplace_back(folder, std::move(finder));
    // 7.
    if (!finished)
      return;
  }
}

// Needs an open setup. The counts are made anew from the finders on each call, so ticks, results
// and labels cannot drift apart.
AnyElement Desktop::import_step(Window& window, Cx& cx) {
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  const ob::Setup& s = *setup;
  std::size_t found = 0;
  std::size_t selected = 0;
  bool searching = false;
  // A chosen id counts only where it stands among the results, so an id ticked earlier whose
  // folder is no longer searched does not raise the number.
  for (const auto& [folder, finder] : s.finders) {
    found += finder.results.size();
    searching = searching || !finder.done();
    for (const ai::import::Listed& chat : finder.results)
      selected += s.chosen_chats.contains(chat.second.id) ? 1 : 0;
  }
  // An import counts as started while at least one of its panels is alive. From then on the ticks,
  // the select button and the way back are gone.
  const bool started = std::any_of(s.importing.begin(), s.importing.end(),
                                   [](const auto& entry) { return entry.first.upgrade().has_value(); });
  const std::optional<ob::ImportProgress> progress = import_progress(app);
  const std::string place = ob::import_place(s.folders);
  const bool several = s.folders.size() >= 2;
  const std::string target = several ? "each project's Imported group" : "an Imported group";
  const std::string status = ob::import_status(progress, searching, selected, found, s.folders.size());

  Div body = div();
  ob::style::flex(body.style(), false, 0);
  // The list shows as soon as one folder has given a chat, even while other folders are still
  // being searched, so results appear folder by folder.
  if (found > 0) {
    // A. The list.
    Div header = ob::setup_row(8);
    header.style().margin.bottom = Length(px(8));
    Div said = ob::text(status, 12, p.muted);
    // The status text takes the spare width and may shrink to nothing, which keeps the select
    // button at the right edge however long the text is.
    said.style().flex_grow = 1.0f;
    said.style().flex_shrink = 1.0f;
    said.style().flex_basis = Length(px(0));
    said.style().min_size.width = Length(px(0));
    header = auto(std::move(header)).child(
        std::move(said).id("setup-import-status").role(A11yRole::Label).aria_label(SharedString(status)));
    if (!started)
      header = auto(std::move(header)).child(
          ob::small_button("setup-chats-all", selected < found ? "Select all" : "Select none", p)
              .on_click(setup_click(cx, [](Desktop& d, Window&, Cx& dcx) {
                // The click comes after this frame, when the setup may have been closed.
                if (!d.setup)
                  return;
                ob::Setup& t = *d.setup;
                // Marks the ticks as changed by hand; the row toggles and the start of the import
                // set the same flag.
                t.chats_touched = true;
                std::set<std::string> all;
                for (const auto& [folder, finder] : t.finders)
                  for (const ai::import::Listed& chat : finder.results)
                    all.insert(chat.second.id);
                // Decides from the state at the click and not from the label that was drawn, since
                // more chats may have arrived in between. With 3 found and 2 ticked all 3 become
                // ticked; with all 3 ticked the choice is emptied.
                const bool some_unticked = std::any_of(all.begin(), all.end(), [&](const std::string& id) {
                  return !t.chosen_chats.contains(id);
                });
                if (some_unticked)
                  t.chosen_chats = std::move(all);
                else
                  t.chosen_chats.clear();
                dcx.notify();
              })));
    Div list = ob::setup_list(p);
    bool first = true;
    std::size_t n = 0;
    std::size_t headers = 0;
    const Hsla hover = ob::alpha(p.text, 0.04f);
    // A folder can hold thousands of chats: only the headers and rows near
    // the body's view are built, the others stand as spacers of their fixed
    // heights.
    const ChatBand band = chat_band(s, window);
    // `y` is the top of the next entry within the list, and `skipped` the height of the unbuilt
    // entries since the last built one.
    float y = 0;
    float skipped = 0;
    // Must be called exactly once for each header and row, in list order, because it also moves
    // `y` on. A run of unbuilt entries becomes one spacer when the next built entry comes. With
    // the band 300 to 2000 and rows alone, rows 0 to 5 end at 264 and are skipped, row 6 ends at
    // 308 and is built after a spacer of 264, and row 45, starting at 1980, is the last one built.
    const auto near = [&](float height) {
      const bool shown = y + height >= band.top && y <= band.bottom;
      y += height;
      if (!shown) {
        skipped += height;
      } else if (skipped > 0) {
        list = auto(std::move(list)).child(chat_spacer(skipped));
        skipped = 0;
      }
      return shown;
    };
    for (const auto& [folder, finder] : s.finders) {
      // `near` is called in this condition alone. The branch below repeats the other tests without
      // it, since a second call would count the header's height twice.
      if (several && !finder.results.empty() && !near(k_chat_header_height)) {
        // Unbuilt headers are counted too, so a header keeps its id number when it scrolls into or
        // out of the band. The rows do the same with `n`.
        ++headers;
        first = false;
      } else if (several && !finder.results.empty()) {
        Div heading = ob::setup_row(0);
        heading.style().padding.left = DefiniteLength(px(14));
        heading.style().padding.right = DefiniteLength(px(14));
        heading.style().size.height = Length(px(k_chat_header_height));
        if (!first)
          ob::setup_divider(heading, p);
        ob::style::font(heading.style(), 11.5f, p.muted);
        heading.style().text.font_weight = FontWeight{500};
        const std::string name = projects::folder_name(folder);
        list = auto(std::move(list)).child(
            std::move(heading)
                .child(SharedString(name))
                .id(ElementId::named_integer(SharedString::from_static("setup-chat-folder"), headers++))
                .role(A11yRole::Heading)
                .aria_label(SharedString(name)));
        first = false;
      }
      for (const ai::import::Listed& chat : finder.results) {
        if (!near(k_chat_row_height)) {
          ++n;
          first = false;
          continue;
        }
        const std::string& id = chat.second.id;
        const std::optional<ai::ImportRow> state = import_state_of(s, id, app);
        const bool ticked = s.chosen_chats.contains(id);
        Div row = ob::setup_row(12);
        row.style().padding.left = DefiniteLength(px(14));
        row.style().padding.right = DefiniteLength(px(14));
        row.style().size.height = Length(px(k_chat_row_height));
        if (!first)
          ob::setup_divider(row, p);
        first = false;
        // Once the import runs, a chat without a state is one that was not handed to a panel; it
        // stays in the list but is faded.
        if (started && !state)
          row.style().opacity = 0.45f;
        Div mark = div();
        ob::style::size(mark.style(), 16, 16);
        mark.style().flex_shrink = 0.0f;
        ob::style::center(mark.style());
        // A chat left out of a running import gets an empty mark. The box keeps its 16 pixels, so
        // the titles stay in line.
        if (!state) {
          if (!started)
            mark = auto(std::move(mark)).child(ob::checkbox(ticked, p));
        } else {
          switch (*state) {
            case ai::ImportRow::Queued: {
              Div dot = div();
              ob::style::size(dot.style(), 6, 6);
              ob::style::radius(dot.style(), 9999);
              ob::style::fill(dot.style(), ob::alpha(p.text, 0.3f));
              mark = auto(std::move(mark)).child(std::move(dot));
              break;
            }
            case ai::ImportRow::Opening:
              mark = auto(std::move(mark)).child(tavrolith_ui::loader::Loader{std::nullopt, px(14), 5});
              break;
            case ai::ImportRow::Imported:
              mark = auto(std::move(mark)).child(ob::icon(kit::Symbol::CircleCheck, 16, p.success));
              break;
            case ai::ImportRow::Failed:
              mark = auto(std::move(mark)).child(ob::icon(kit::Symbol::CircleAlert, 16, p.danger));
              break;
          }
        }
        // Titles come from the agents' files: one line, control
        // characters made visible, a long one cut.
        const std::string title = ai::work::one_line(chat.second.title);
        Div words = ob::text(title, 13, std::nullopt);
        words.style().flex_grow = 1.0f;
        words.style().flex_shrink = 1.0f;
        words.style().flex_basis = Length(px(0));
        words.style().min_size.width = Length(px(0));
        words.style().overflow.x = Overflow::Hidden;
        words.style().text.white_space = WhiteSpace::Nowrap;
        words.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
        Div age = ob::text(ob::ago(chat.second.updated), 12, p.muted);
        age.style().flex_shrink = 0.0f;
        row = std::move(row)
                  .child(std::move(mark))
                  .child(ob::icon(ai::provider_mark(chat.first), 14, p.muted))
                  .child(std::move(words))
                  .child(std::move(age));
        Stateful<Div> shown = std::move(row).id(ElementId::named_integer(SharedString::from_static("setup-chat"), n++));
        if (!started) {
          shown.style().mouse_cursor = CursorStyle::PointingHand;
          // Copies the id, because the reference points into the finder's results, which may have
          // changed by the time of the click.
          auto toggle = [id](Desktop& d, Window&, Cx& dcx) {
            if (!d.setup)
              return;
            d.setup->chats_touched = true;
            // `erase` returns how many ids it removed: 1 means the chat was ticked and now is not,
            // 0 means it was not ticked and is added.
            if (!d.setup->chosen_chats.erase(id))
              d.setup->chosen_chats.insert(id);
            dcx.notify();
          };
          shown = Stateful<Div>(ob::keyed(std::move(shown)
                                .hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); })
                                .role(A11yRole::CheckBox)
                                .aria_label(SharedString(title))
                                .aria_toggled(ticked ? A11yToggled::True : A11yToggled::False)
                                .on_click(setup_click(cx, toggle)),
                            ob::alpha(p.accent, 0.16f), false));
        } else {
          // After the start a row is a plain label without a click handler, so the choice cannot
          // change while it is being copied.
          shown = Stateful<Div>(std::move(shown).role(A11yRole::Label).aria_label(SharedString(title)));
        }
        list = auto(std::move(list)).child(std::move(shown));
      }
    }
    // The rows below the band have no built row after them to place their spacer, so it is added
    // here. Without it the list would end at the band and could not be scrolled further.
    if (skipped > 0)
      list = auto(std::move(list)).child(chat_spacer(skipped));
    // Tracking the list through `chats_place` records where it lies, which `chat_band` reads in
    // the next frame to choose the rows.
    body = auto(std::move(body)).child(std::move(header)).child(std::move(list).id("setup-chats").track_scroll(s.chats_place));
  } else if (!searching) {
    // B. Nothing found.
    const std::string none = fmt::format("No past Claude Code or Codex chats were found for {}.", place);
    body = auto(std::move(body)).child(
        ob::text(none, 13, p.muted).id("setup-no-chats").role(A11yRole::Label).aria_label(SharedString(none)));
    // One message is enough: the first folder with an error gives it, and the loop ends there.
    for (const auto& [folder, finder] : s.finders)
      if (finder.error) {
        Div error = ob::text(*finder.error, 12, p.muted);
        error.style().margin.top = Length(px(6));
        error.style().text.white_space = WhiteSpace::Normal;
        body = auto(std::move(body)).child(
            std::move(error).id("setup-chats-error").role(A11yRole::Label).aria_label(SharedString(*finder.error)));
        break;
      }
  } else {
    // C. Still looking.
    const std::string looking = fmt::format("Looking for chats saved in {}\u2026", place);
    Div row = ob::setup_row(10);
    ob::style::font(row.style(), 13, p.muted);
    row = std::move(row)
              .child(tavrolith_ui::loader::Loader{std::nullopt, px(14), 5})
              .child(ob::text(looking, 13, p.muted).id("setup-chats-looking").role(A11yRole::Label).aria_label(SharedString(looking)));
    Div box = ob::setup_list(p);
    box.style().margin.top = Length(px(14));
    // Four rows as high as the real ones, with title bars of 220, 190, 160 and 130 pixels.
    for (std::size_t i = 0; i < 4; ++i) {
      Div line = ob::setup_row(12);
      line.style().padding.left = DefiniteLength(px(14));
      line.style().padding.right = DefiniteLength(px(14));
      line.style().size.height = Length(px(44));
      if (i > 0)
        ob::setup_divider(line, p);
      line = std::move(line)
                 .child(ob::skeleton_block("setup-chat-skeleton", i, 220.0f - 30.0f * static_cast<float>(i), 8, p))
                 .child(setup_spacer())
                 .child(ob::skeleton_block("setup-chat-skeleton-time", i, 56, 8, p));
      box = auto(std::move(box)).child(std::move(line));
    }
    body = auto(std::move(body)).child(std::move(row)).child(std::move(box));
  }
  body = auto(std::move(body)).child(
      fine_print(kit::Symbol::Copy, "Tavrolith copies each chat. The original stays with its CLI, untouched.", p));

  // The footer.
  Div footer = ob::setup_row(8);
  footer.style().size.width = Length(relative(1));
  if (!started)
    footer = auto(std::move(footer)).child(back_button(SetupStep::Project, cx));
  footer = auto(std::move(footer)).child(setup_spacer());
  // One handler serves both footers: either Continue or Skip takes it, and the two branches
  // exclude each other, so it is moved once.
  auto done = setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) { d.setup_go(SetupStep::Done, w, dcx); });
  // Continue alone is offered when there is nothing left to decide: the import is under way, or
  // the search has ended with no chats. Leaving the step does not wait for the copying to end.
  if (started || (found == 0 && !searching)) {
    footer = auto(std::move(footer)).child(ob::primary("setup-import-next", "Continue", true, p).on_click(std::move(done)));
  } else {
    // While a search runs the button is passed as enabled and shows itself as loading; afterwards
    // it needs at least one tick.
    Button start = ob::primary("setup-import-start", ob::import_start_label(searching, selected), searching || selected > 0, p);
    if (searching)
      start = auto(std::move(start)).icon(kit::icon(kit::Symbol::RefreshCw)).loading(true);
    footer = std::move(footer)
                 .child(ob::quiet_button("setup-import-skip", "Skip", p).on_click(std::move(done)))
                 .child(std::move(start).on_click(
                     setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) { d.start_import(w, dcx); })));
  }
  return step_frame("Bring your past chats",
                    fmt::format("Claude Code and Codex saved these chats in {}. The ones you tick are copied into {}, "
                                "so you can pick up where you left off.",
                                place, target),
                    into_any_element(std::move(body)), into_any_element(std::move(footer)), std::nullopt, window, cx);
}

// A filled `importing` turns a second start away, so the same chats are not handed over twice.
void Desktop::start_import(Window& window, Cx& cx) {
  if (!setup || !setup->importing.empty())
    return;
  setup->chats_touched = true;
  // Walks a copy, because switching projects works on the whole desktop and may change or close
  // the setup along the way.
  const std::vector<std::filesystem::path> folders = setup->folders;
  for (const std::filesystem::path& folder : folders) {
    // `ai` takes no folder and works on the current project, so the project must be switched
    // before its panel is asked for.
    set_project(folder, window, cx);
    if (!setup)
      return;
    // Gathers the ticked chats of this folder alone, so each project receives its own and not
    // those of its neighbours.
    std::vector<ai::import::Listed> ticked;
    for (const auto& [searched, finder] : setup->finders)
      if (projects::same_folder(searched, folder))
        for (const ai::import::Listed& chat : finder.results)
          if (setup->chosen_chats.contains(chat.second.id))
            ticked.push_back(chat);
    // A folder without a ticked chat is switched to but its panel is not asked for.
    if (ticked.empty())
      continue;
    std::optional<Entity<ai::Ai>> panel = ai(window, cx);
    if (!panel)
      continue;
    panel->update(cx.app(), [&](ai::Ai& shown, Context<ai::Ai>& acx) { shown.import_sessions(std::move(ticked), window, acx); });
    // Any change in the panel redraws the desktop, which is how the rows and the count follow the
    // copying. The handle kept beside the subscription is weak, so following a panel does not keep
    // it alive.
    Subscription watch = cx.observe(*panel, [](Desktop&, Entity<ai::Ai>, Cx& dcx) { dcx.notify(); });
    setup->importing.emplace_back(panel->downgrade(), std::move(watch));
  }
  // The loop leaves the last folder as the current project, so the first one is brought back. With
  // a single folder it is current already.
  if (folders.size() >= 2)
    set_project(folders.front(), window, cx);
  // Gives the focus back to the setup's root, so that its keys and zoom actions work again after
  // the switching. The setup is checked once more, since the switch just above may have closed it.
  if (setup)
    window.focus(setup->focus);
  cx.notify();
}

}  // namespace desktop::shell
