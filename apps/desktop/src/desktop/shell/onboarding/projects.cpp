// The setup's projects step: the picker tile, the picked folders, the
// folders the agents already know (or their placeholders while the engine
// scans), the folder rows with their ticks, and the checks of picked,
// clicked and typed folders, which run off the interface thread.
#include <algorithm>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/projects/projects.h"
#include "desktop/shell/desktop.h"
#include "desktop/shell/onboarding/kit.h"
#include "desktop/shell/onboarding/setup.h"
#include "desktop/shell/onboarding/step_kit.h"
#include "desktop/shell/open_project.h"
#include "fendrel/a11y/a11y_node.h"
#include "fendrel/app/async_context.h"
#include "fendrel/platform/path_prompt.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/loader/loader.h"

namespace desktop::shell {

namespace onboarding {

// The bands are tested from youngest to oldest, so each test needs just its upper bound. With
// `now` 1000000, a time of 992800 gives d = 7200, which passes the minute band and reads "2 h
// ago".
std::string ago(std::int64_t time, std::int64_t now) {
  // The time comes from the agents' session files: one far enough in the
  // past overflows the difference, and counts as the oldest age there is.
  std::int64_t d = 0;
  // The overflow can also go the other way: a negative `now` and a huge positive time give
  // INT64_MIN, which is treated like any time in the future.
  if (__builtin_sub_overflow(now, time, &d))
    d = time < 0 ? INT64_MAX : INT64_MIN;
  // A time later than `now` makes `d` negative and ends here too, so a clock that runs ahead never
  // yields a negative count.
  if (d < 60)
    return "Just now";
  // The division drops the remainder: 3599 seconds give 59, and 3600 already belongs to the hours,
  // so "60 min ago" cannot appear.
  if (d < 3600)
    return fmt::format("{} min ago", d / 60);
  if (d < 86400)
    return fmt::format("{} h ago", d / 3600);
  // This means 24 to 48 hours elapsed, not the previous calendar day: a chat from 23 hours ago
  // reads "23 h ago" even when midnight lies in between.
  if (d < 172800)
    return "Yesterday";
  // The band ends at 14 days. Since "Yesterday" took everything below 172800, the count runs from
  // 2 to 13 and the plural is always right.
  if (d < 1209600)
    return fmt::format("{} days ago", d / 86400);
  const std::time_t at = static_cast<std::time_t>(time);
  std::tm local{};
  // localtime_r returns null when the year does not fit the int in `tm`, as for a time near
  // INT64_MIN. The caller then gets an empty age, and a folder's summary ends after its dot.
  if (!localtime_r(&at, &local))
    return std::string();
  char out[64];
  // `%-d` writes the day without padding, an extension beyond standard C. strftime returns 0 when
  // the text does not fit, and the string is then built empty instead of from an unfinished
  // buffer.
  const std::size_t written = std::strftime(out, sizeof out, "%b %-d, %Y", &local);
  return std::string(out, written);
}

std::string ago(std::int64_t time) { return ago(time, static_cast<std::int64_t>(now_seconds())); }

// `now` is passed in, so the text depends on its arguments and the time zone alone. One chat
// updated 7200 seconds before `now` gives "1 chat · 2 h ago"; a count of 0 takes the plural.
std::string folder_summary(const engine::protocol::KnownFolder& known, std::int64_t now) {
  return fmt::format("{} {} \u00b7 {}", known.chats, known.chats == 1 ? "chat" : "chats", ago(known.updated, now));
}

// `picking` changes the title just while nothing is ticked; after that the names stay up even with
// the chooser open. Folders named x and y give "x, y" over "2 projects · each opens as its own
// tab", while a single folder shows its path there.
std::pair<std::string, std::string> picker_texts(const std::vector<std::filesystem::path>& folders, bool picking) {
  if (folders.empty())
    return {picking ? "Choosing\u2026" : "Choose folders\u2026", "Any folders on this computer. Each opens as its own tab."};
  std::string names;
  for (const std::filesystem::path& folder : folders) {
    if (!names.empty())
      names += ", ";
    names += projects::folder_name(folder);
  }
  if (folders.size() == 1)
    return {std::move(names), base::unicode::lossy(folders.front().string())};
  return {std::move(names), fmt::format("{} projects \u00b7 each opens as its own tab", folders.size())};
}

}  // namespace onboarding

using namespace fendrel;
namespace kit = tavrolith_ui::components;
namespace ob = onboarding;
using onboarding::setup_click;
using onboarding::setup_spacer;
using settings::SetupStep;

namespace {

using FolderResult = base::Result<std::filesystem::path>;

// How many of the known folders the step offers.
constexpr std::size_t k_known_shown = 5;

// One line cut with an ellipsis where it does not fit.
Div projects_line(std::string content, float size, std::optional<Hsla> color) {
  Div line = ob::text(std::move(content), size, color);
  // As in CSS flexbox, a flex item does not shrink below its content's width by default. The zero
  // minimum lets the line become narrower than its text, which the ellipsis needs.
  line.style().min_size.width = Length(px(0));
  line.style().overflow.x = Overflow::Hidden;
  line.style().text.white_space = WhiteSpace::Nowrap;
  line.style().text.text_overflow = TextOverflow::truncate(SharedString::from_static("\u2026"));
  return line;
}

// The placeholder row `index` of the known folders.
AnyElement projects_skeleton(std::size_t index, const ob::Palette& p) {
  // Each pair holds the widths of the name bar and the path bar. `index` goes into this table
  // unchecked, so it must stay below 3; the loop in `known_folders` that draws the placeholders
  // has to change together with the table.
  static constexpr std::pair<float, float> widths[] = {{128, 236}, {92, 284}, {146, 208}};
  Div row = ob::setup_row(12);
  row.style().padding.left = DefiniteLength(px(14));
  row.style().padding.right = DefiniteLength(px(14));
  // The same height and side padding as in `folder_row`, so a placeholder takes as much room as
  // the row that replaces it.
  row.style().size.height = Length(px(52));
  if (index > 0)
    ob::setup_divider(row, p);
  Div column = div();
  ob::style::flex(column.style(), false, 8);
  column.style().flex_grow = 1.0f;
  column.style().flex_shrink = 1.0f;
  column.style().flex_basis = Length(px(0));
  column.style().min_size.width = Length(px(0));
  column = std::move(column)
               .child(ob::skeleton_block("setup-folder-skeleton", index, widths[index].first, 10, p))
               .child(ob::skeleton_block("setup-folder-skeleton-path", index, widths[index].second, 7, p));
  return into_any_element(std::move(row)
                              .child(ob::skeleton_block("setup-folder-skeleton-box", index, 16, 16, p))
                              .child(std::move(column))
                              .child(ob::skeleton_block("setup-folder-skeleton-count", index, 84, 8, p)));
}

// Compares with `same_folder` instead of `==`. The rows use it to draw their ticks and
// `add_setup_folder` uses it to refuse duplicates, so both agree on what counts as the same
// folder.
bool projects_ticked(const std::vector<std::filesystem::path>& folders, const std::filesystem::path& path) {
  return std::any_of(folders.begin(), folders.end(),
                     [&](const std::filesystem::path& folder) { return projects::same_folder(folder, path); });
}

// Makes the typed-path field of the step, once.
void projects_make_path_field(Desktop& desktop, Window& window, Desktop::Cx& cx) {
  // When the chooser fails a second time, the existing field stays, along with whatever has been
  // typed into it.
  if (!desktop.setup || desktop.setup->path_input)
    return;
  Entity<PathInput> input = cx.app().new_entity<PathInput>([&](Context<PathInput>& icx) {
    return PathInput::make(window, icx).placeholder(SharedString::from_static(k_path_placeholder));
  });
  // The subscription is stored beside the field in the setup, so the two are dropped together when
  // the setup ends.
  desktop.setup->path_watch = cx.subscribe_in<fendrel_base::input::InputEvent>(
      input, window,
      [](Desktop& self, const Entity<PathInput>& field, const fendrel_base::input::InputEvent& event, Window& w,
         Desktop::Cx& dcx) {
        // Nothing is checked while the user types; Enter alone submits the path.
        if (event.kind != fendrel_base::input::InputEvent::Kind::EnterPressed)
          return;
        // The text is copied out first: `setup_typed_folder` takes a view and empties this very
        // field before it has finished with that view.
        const std::string typed = field.read(dcx.app()).text().to_string();
        self.setup_typed_folder(typed, w, dcx);
      });
  desktop.setup->path_input = std::move(input);
}

}  // namespace

// Draws a row of either list. `known` is null for a picked folder, which then has no agent marks
// and no count. `setup` is read without a test, so call this only while a setup exists; `known` is
// not kept beyond the call.
AnyElement Desktop::folder_row(std::pair<std::string_view, std::size_t> id, const std::filesystem::path& path,
                               const engine::protocol::KnownFolder* known, Window&, Cx& cx) {
  const ob::Palette& p = ob::palette_of(cx.app());
  // The tick is worked out from `folders` at each drawing and the row keeps no state of its own,
  // so a change to `folders` shows after a notify.
  const bool ticked = projects_ticked(setup->folders, path);
  Div row = ob::setup_row(12);
  row.style().padding.left = DefiniteLength(px(14));
  row.style().padding.right = DefiniteLength(px(14));
  row.style().size.height = Length(px(52));
  row.style().mouse_cursor = CursorStyle::PointingHand;
  // Every row but the first carries the divider, so the index in `id` must start at 0 in each
  // list.
  if (id.second != 0)
    ob::setup_divider(row, p);
  if (ticked)
    ob::style::fill(row.style(), ob::alpha(p.accent, 0.08f));

  const std::string name = projects::folder_name(path);
  Div words = div();
  ob::style::flex(words.style(), false, 0);
  words.style().flex_grow = 1.0f;
  words.style().flex_shrink = 1.0f;
  words.style().flex_basis = Length(px(0));
  words.style().min_size.width = Length(px(0));
  Div title = projects_line(name, 13, std::nullopt);
  title.style().text.font_weight = FontWeight{500};
  // `auto(...)` moves the value into a new temporary, so the chain works on an object distinct
  // from the variable it is assigned back to.
  words = auto(std::move(words)).child(std::move(title)).child(projects_line(base::unicode::lossy(path.string()), 11.5f, p.muted));
  row = auto(std::move(row)).child(ob::checkbox(ticked, p)).child(std::move(words));
  if (known) {
    Div marks = ob::setup_row(5);
    marks.style().flex_shrink = 0.0f;
    for (const ob::Provider provider : known->providers)
      marks = auto(std::move(marks)).child(ob::icon(ai::provider_mark(provider), 13, p.text));
    Div count = ob::text(ob::folder_summary(*known, static_cast<std::int64_t>(ob::now_seconds())), 12, p.muted);
    // A fixed width that does not shrink keeps the counts, and the marks before them, lined up
    // from row to row whatever the length of the text.
    count.style().size.width = Length(px(132));
    count.style().flex_shrink = 0.0f;
    count.style().text.text_align = TextAlign::Right;
    count.style().overflow.x = Overflow::Hidden;
    count.style().text.white_space = WhiteSpace::Nowrap;
    row = auto(std::move(row)).child(std::move(marks)).child(std::move(count));
  }
  const Hsla hover = ob::alpha(p.text, 0.04f);
  // The path is captured by value, since the click comes long after the caller's reference may
  // have gone.
  auto click = [path](Desktop& d, Window& w, Cx& dcx) { d.click_setup_folder(path, w, dcx); };
  return into_any_element(ob::keyed(std::move(row)
                                        .id(ElementId::named_integer(SharedString(std::string(id.first)), id.second))
                                        .hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); })
                                        .role(A11yRole::CheckBox)
                                        .aria_label(SharedString(name))
                                        .aria_toggled(ticked ? A11yToggled::True : A11yToggled::False)
                                        .on_click(setup_click(cx, click)),
                                    ob::alpha(p.accent, 0.16f), false));
}

std::optional<AnyElement> Desktop::known_folders(Window& window, Cx& cx) {
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  // A copy: the rows carry clicks that change the state.
  const std::optional<std::vector<engine::protocol::KnownFolder>> known = setup->agent_folders;
  // Three states are told apart here: no value means the engine has not answered and placeholders
  // are drawn, an empty list drops the whole section, and a filled one gives rows. `setup_go`
  // stores an empty list when the request cannot be sent, so the step does not go on scanning
  // forever.
  if (known && known->empty())
    return std::nullopt;
  Div section = div();
  ob::style::flex(section.style(), false, 0);
  section.style().margin.top = Length(px(22));
  Div header = ob::setup_row(8);
  header.style().margin.bottom = Length(px(8));
  header = auto(std::move(header)).child(kit::section_label(SharedString::from_static("Folders your agents already know"), app));
  Div list = ob::setup_list(p);
  if (!known) {
    const std::string note = "Scanning for your existing projects\u2026";
    header = std::move(header)
                 .child(setup_spacer())
                 .child(tavrolith_ui::loader::Loader{std::nullopt, px(13), 5})
                 .child(ob::text(note, 12, p.muted)
                            .id("setup-folders-scanning")
                            .role(A11yRole::Label)
                            .aria_label(SharedString(note)));
    for (std::size_t i = 0; i < 3; ++i)
      list = auto(std::move(list)).child(projects_skeleton(i, p));
  } else {
    // Folders past the fifth are left out. `project_step` applies the same limit when it decides
    // which ticked folders need a row of their own, so the two must stay equal or a folder would
    // appear twice or not at all.
    for (std::size_t i = 0; i < std::min(known->size(), k_known_shown); ++i)
      list = auto(std::move(list)).child(folder_row({"setup-known-folder", i}, (*known)[i].path, &(*known)[i], window, cx));
  }
  return into_any_element(std::move(section).child(std::move(header)).child(std::move(list).id("setup-known-folders")));
}

// Builds the step anew from the setup's state, which must exist. The clicks made here go to
// `pick_setup_folder` and `click_setup_folder`; new folders then pass a background check and reach
// `add_setup_folder`, whose notify leads back to this method.
AnyElement Desktop::project_step(Window& window, Cx& cx) {
  App& app = cx.app();
  const ob::Palette& p = ob::palette_of(app);
  // Copies: the rows below read the state while it may change under the
  // clicks they carry.
  const std::vector<std::filesystem::path> folders = setup->folders;
  const std::optional<std::vector<engine::protocol::KnownFolder>> known = setup->agent_folders;
  Div body = div();
  ob::style::flex(body.style(), false, 0);

  // 1. The error line.
  if (setup->folder_error) {
    Div error = ob::text(*setup->folder_error, 12, p.danger);
    error.style().margin.bottom = Length(px(12));
    // Lets a long message wrap, unlike the lines made by `projects_line`, which are cut.
    error.style().text.white_space = WhiteSpace::Normal;
    body = auto(std::move(body)).child(
        std::move(error).id("setup-folder-error").role(A11yRole::Alert).aria_label(SharedString(*setup->folder_error)));
  }

  // 2. The picker tile.
  const auto [title, subtitle] = ob::picker_texts(folders, setup->picking);
  Div tile = ob::setup_row(14);
  StyleRefinement& ts = tile.style();
  ob::style::pad(ts, 18, 18);
  ob::style::radius(ts, 12);
  ts.mouse_cursor = CursorStyle::PointingHand;
  ob::style::border(ts, 1.5f, ob::alpha(p.text, 0.18f));
  ob::style::fill(ts, ob::alpha(p.text, folders.empty() ? 0.035f : 0.11f));
  Div box = div();
  ob::style::size(box.style(), 42, 42);
  box.style().flex_shrink = 0.0f;
  ob::style::radius(box.style(), 6);
  ob::style::fill(box.style(), ob::alpha(p.text, 0.07f));
  ob::style::center(box.style());
  box = auto(std::move(box)).child(ob::icon(kit::Symbol::FolderOpen, 22, p.text));
  Div texts = div();
  ob::style::flex(texts.style(), false, 2);
  texts.style().flex_grow = 1.0f;
  texts.style().flex_shrink = 1.0f;
  texts.style().flex_basis = Length(px(0));
  texts.style().min_size.width = Length(px(0));
  Div heading = projects_line(title, 14, std::nullopt);
  heading.style().text.font_weight = FontWeight{500};
  texts = auto(std::move(texts)).child(std::move(heading)).child(projects_line(subtitle, 12, p.muted));
  tile = auto(std::move(tile)).child(std::move(box)).child(std::move(texts));
  if (!folders.empty())
    tile = auto(std::move(tile)).child(ob::text("Add", 12, p.muted));
  // A little stronger than the tile's resting fill in both cases: 0.06 over 0.035 with no folder,
  // 0.13 over 0.11 with some.
  const Hsla hover = ob::alpha(p.text, folders.empty() ? 0.06f : 0.13f);
  auto pick = [](Desktop& d, Window& w, Cx& dcx) { d.pick_setup_folder(w, dcx); };
  body = auto(std::move(body)).child(ob::keyed(std::move(tile)
                                                   .id("setup-choose-folder")
                                                   .hover([hover](StyleBuilder b) { return std::move(b).background(Fill(hover)); })
                                                   .role(A11yRole::Button)
                                                   .aria_label(SharedString(title))
                                                   .on_click(setup_click(cx, pick)),
                                               p.accent, true));

  // The typed path, once the picker has failed here.
  if (setup->path_input) {
    // Focused once drawn: a focus on an element the frame does not draw
    // would be taken back by the root.
    if (std::exchange(setup->focus_path_field, false))
      cx.defer_in(window, [](Desktop& d, Window& w, Cx& dcx) {
        // Tested again because this runs after the current update, when the setup may already have
        // ended.
        if (d.setup && d.setup->path_input)
          w.focus(d.setup->path_input->read(dcx.app()).focus_handle());
      });
    fendrel_component::input::Input field(*setup->path_input);
    field.style().margin.top = Length(px(10));
    body = auto(std::move(body)).child(std::move(field)
                                          .id(ElementId(SharedString::from_static("setup-folder-path-input")))
                                          .aria_label(SharedString::from_static(k_path_placeholder)));
  }

  // 3. The picked folders that the known list does not show.
  const std::size_t shown_known = known ? std::min(known->size(), k_known_shown) : 0;
  // Example: with seven known folders and the second and sixth ticked, the second shows its tick
  // in the known list, while the sixth lies past the limit and gets a row here. Before the engine
  // answers, `shown_known` is 0 and every ticked folder is listed here.
  std::vector<std::filesystem::path> picked;
  for (const std::filesystem::path& folder : folders) {
    bool listed = false;
    for (std::size_t i = 0; i < shown_known && !listed; ++i)
      listed = projects::same_folder((*known)[i].path, folder);
    if (!listed)
      picked.push_back(folder);
  }
  if (!picked.empty()) {
    Div list = ob::setup_list(p);
    list.style().margin.top = Length(px(10));
    for (std::size_t i = 0; i < picked.size(); ++i)
      list = auto(std::move(list)).child(folder_row({"setup-picked-folder", i}, picked[i], nullptr, window, cx));
    body = auto(std::move(body)).child(std::move(list).id("setup-picked-folders"));
  }

  // 4. The folders the agents know, or their placeholders.
  if (std::optional<AnyElement> section = known_folders(window, cx))
    body = auto(std::move(body)).child(std::move(*section));

  // The footer; Continue's target is the one drawn.
  const bool pending = std::any_of(setup->finders.begin(), setup->finders.end(), [](const auto& entry) {
    // A search counts while it is still running or once it has found a chat. If all are done
    // without results, or there are none, Continue skips the import step and leads to the last
    // one.
    return !entry.second.done() || !entry.second.results.empty();
  });
  const SetupStep next = pending ? SetupStep::Import : SetupStep::Done;
  Div footer = ob::setup_row(8);
  footer.style().size.width = Length(relative(1));
  footer = std::move(footer)
               .child(back_button(SetupStep::Look, cx))
               .child(setup_spacer())
               .child(ob::quiet_button("setup-project-later", "I'll do this later", p)
                          .on_click(setup_click(cx, [](Desktop& d, Window& w, Cx& dcx) {
                            // The handler runs after the drawing that made it, so the setup may
                            // have gone by then.
                            if (!d.setup)
                              return;
                            // Emptied before the move, because `setup_go` saves the state: the
                            // folders ticked here must not be part of it when the user puts the
                            // step off.
                            d.setup->folders.clear();
                            d.setup->finders.clear();
                            d.setup_go(SetupStep::Done, w, dcx);
                          })))
               .child(ob::primary("setup-project-next", "Continue", !folders.empty(), p)
                          .on_click(setup_click(cx, [next](Desktop& d, Window& w, Cx& dcx) { d.setup_go(next, w, dcx); })));
  return step_frame("Open your projects",
                    "Pick the folders you work in. Each opens as its own tab, with its own threads, files and terminals.",
                    into_any_element(std::move(body)), into_any_element(std::move(footer)), std::nullopt, window, cx);
}

void Desktop::pick_setup_folder(Window& window, Cx& cx) {
  // 1.
  if (!setup || setup->picking)
    return;
  // Allows one chooser at a time: further clicks return early until the answer below resets the
  // flag. Every outcome, a cancelled prompt included, has to pass that reset or the tile would
  // stay dead.
  setup->picking = true;
  setup->folder_error.reset();
  // 2.
  OneshotReceiver<PathPromptAnswer> answer = cx.app().platform()->prompt_for_paths(
      PathPromptOptions{false, true, true, std::string(ob::k_picker_prompt)});
  // Redraws at once, so an empty tile reads "Choosing…" while the prompt is open.
  cx.notify();
  // 3. and 4.
  cx.spawn_in(window, [answer = std::move(answer)](WeakEntity<Desktop> weak, AsyncWindowContext async) mutable -> Task<void> {
      std::optional<PathPromptAnswer> chosen = co_await answer;
      std::vector<FolderResult> results;
      bool failed = false;
      // No answer at all and an answer holding an error both count as failure. A valid answer
      // without paths matches neither branch: `results` stays empty, and the update below just
      // clears the flag and returns the focus.
      if (!chosen || !*chosen) {
        failed = true;
        // The failure travels as an ordinary result, so `add_setup_folder` shows it in the same
        // error line as a folder that did not pass its check.
        results.push_back(base::failure(k_picker_failed));
      } else if (const std::optional<std::vector<std::filesystem::path>>& paths = **chosen; paths && !paths->empty()) {
        // Every path is checked in one background task, in order: a
        // thousand folders must not hold the window.
        Task<std::vector<FolderResult>> checking =
            async.app().background_executor().spawn([paths = *paths]() -> Task<std::vector<FolderResult>> {
              // Each path keeps its own result, so one bad folder does not hold back the others.
              std::vector<FolderResult> out;
              out.reserve(paths.size());
              for (const std::filesystem::path& path : paths)
                out.push_back(projects::resolve_folder(path));
              co_return out;
            });
        results = co_await std::move(checking);
      }
      static_cast<void>(async.app().update_in(weak, [&](Desktop& d, Window& w, Cx& dcx) {
        // The setup can end while the prompt is open or the folders are being checked, so it is
        // looked up again instead of being carried across the waits.
        if (!d.setup)
          return;
        d.setup->picking = false;
        w.focus(d.setup->focus);
        if (failed) {
          // Without a chooser the step offers a field for a typed path.
          projects_make_path_field(d, w, dcx);
          // Set even when the field already existed, so a repeated failure puts the cursor back
          // into it. The focus itself waits for the next drawing in `project_step`.
          d.setup->focus_path_field = true;
        }
        // Added one after another, so each is compared with those before it and a folder chosen
        // twice is ticked once. When several fail, the last message replaces the earlier ones.
        for (FolderResult& result : results)
          d.add_setup_folder(std::move(result), w, dcx);
        dcx.notify();
      }));
    }).detach();
}

// Adds and never removes: unticking is done by `click_setup_folder`. The folder is ticked only
// when the background check comes back, in the form `resolve_folder` gives it.
void Desktop::toggle_setup_folder(std::filesystem::path path, Window& window, Cx& cx) {
  if (!setup)
    return;
  cx.spawn_in(window, [path = std::move(path)](WeakEntity<Desktop> weak, AsyncWindowContext async) -> Task<void> {
      Task<FolderResult> checking = async.app().background_executor().spawn(
          [path]() -> Task<FolderResult> { co_return projects::resolve_folder(path); });
      FolderResult result = co_await std::move(checking);
      static_cast<void>(async.app().update_in(
          weak, [&](Desktop& d, Window& w, Cx& dcx) { d.add_setup_folder(std::move(result), w, dcx); }));
    }).detach();
}

// Unticking happens at once, while ticking waits for the check. Two quick clicks on an unticked
// row therefore start two checks; the second result is refused as a duplicate and the row ends up
// ticked.
void Desktop::click_setup_folder(const std::filesystem::path& path, Window& window, Cx& cx) {
  if (!setup)
    return;
  ob::Setup& s = *setup;
  // 1.
  s.folder_error.reset();
  // 2.
  const auto ticked = std::find_if(s.folders.begin(), s.folders.end(),
                                   [&](const std::filesystem::path& folder) { return projects::same_folder(folder, path); });
  if (ticked == s.folders.end()) {
    // 3.
    toggle_setup_folder(path, window, cx);
    cx.notify();
    return;
  }
  // Copied before the erase, which invalidates the iterator. The search below thus compares with
  // the path as it was stored, not as it was clicked.
  const std::filesystem::path removed = *ticked;
  s.folders.erase(ticked);
  const auto search = std::find_if(s.finders.begin(), s.finders.end(),
                                   [&](const auto& entry) { return projects::same_folder(entry.first, removed); });
  if (search != s.finders.end()) {
    // The ids of the chosen chats are read from the search's results, so they must be taken out
    // before the search itself is erased; otherwise chats of an unticked folder would remain
    // chosen.
    for (const ai::import::Listed& chat : search->second.results)
      s.chosen_chats.erase(chat.second.id);
    s.finders.erase(search);
  }
  // Called once the folder and its search are both gone, so it works from the lists as they now
  // stand.
  find_chats(cx);
  cx.notify();
}

// Every route to a new tick ends here: chooser, row click and typed path. A failure sets the error
// line and leaves the folders alone; a folder already ticked changes nothing.
void Desktop::add_setup_folder(FolderResult folder, Window& window, Cx& cx) {
  if (!setup)
    return;
  if (!folder) {
    setup->folder_error = folder.error().message;
  } else if (!projects_ticked(setup->folders, *folder)) {
    // The tab of a folder opened in an earlier run has no panel until it is
    // shown; its panel knows which chats were copied before.
    for (const projects::Project& tab : projects.tabs)
      if (projects::same_folder(tab.path, *folder))
        static_cast<void>(ai_for(tab.path, window, cx));
    // Comes after the panels have been asked for and before `find_chats`, so the search starts
    // with the new folder in the list and its panel in place.
    setup->folders.push_back(std::move(*folder));
    find_chats(cx);
  }
  cx.notify();
}

void Desktop::setup_typed_folder(std::string_view typed, Window& window, Cx& cx) {
  const std::string_view text = base::unicode::trim(typed);
  // Blank input returns before the error line is cleared, so pressing Enter in an empty field
  // leaves the last message up.
  if (!setup || text.empty())
    return;
  setup->folder_error.reset();
  if (setup->path_input)
    setup->path_input->update(cx.app(), [&](PathInput& field, Context<PathInput>& icx) {
      // The field is emptied on submission, before the check has answered; a path that fails
      // leaves its message but has to be typed again.
      field.set_value(std::string_view(), window, icx);
    });
  // Takes the same check as a clicked row but without the untick test, so typing the path of a
  // ticked folder leaves it ticked.
  toggle_setup_folder(std::filesystem::path(std::string(text)), window, cx);
  cx.notify();
}

}  // namespace desktop::shell
