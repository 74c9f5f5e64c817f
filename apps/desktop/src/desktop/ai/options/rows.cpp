// The rows of the options picker: the choice row with its badge and check
// mark, the bar meter of effort and speed levels, the grey note, and the
// Model page with its search and the highlighted row kept in view.
#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "desktop/ai/ai.h"
#include "tavrolith_components/scroll_bar/scroll_bar.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/options/options.h"
#include "fendrel/elements/uniform_list.h"
#include "fendrel/window/window.h"
#include "fendrel_component/input/input.h"
#include "tavrolith_ui/components/controls.h"
#include "tavrolith_ui/soft/soft.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using tavrolith_ui::components::Symbol;

// Every model row has a note (the description, or the id), so the list is
// uniform.
constexpr float k_model_row = 54.0f;
// Five rows take 270 and fit whole. Six would need 324, so from six rows on the list stays at 320
// and scrolls.
constexpr float k_model_list_most = 320.0f;

}  // namespace

namespace options {

// Only the height is fixed. The width follows the content, so a 16 px symbol and a meter with many
// bars both fit, and a long title beside the badge cannot squeeze it.
fendrel::Div badge(fendrel::AnyElement content) {
  fendrel::Div made = composer::flex(fendrel::FlexDirection::Row, 0);
  made.style().size.height = Length(px(28));
  made.style().flex_shrink = 0.0f;
  return std::move(made).child(std::move(content));
}

fendrel::AnyElement symbol_badge(Symbol symbol) {
  tavrolith_ui::components::Icon shown = tavrolith_ui::components::icon(symbol);
  shown.style().size = fendrel::SizeRefinement<Length>{Length(px(16)), Length(px(16))};
  return fendrel::into_any_element(std::move(shown));
}

// Draws `levels` rising bars and lights the first `level` of them. Both numbers come from
// effort_level, where level counts from 1 and 0 means that no level is known, which leaves all the
// bars dim.
fendrel::Div effort_meter(std::size_t level, std::size_t levels, const fendrel::App& app) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  // effort_level returns {0, 0} when the model is unset or not in the catalogue. Four dim bars
  // then stand in, so the tile keeps its shape.
  const std::size_t bars = levels == 0 ? 4 : levels;
  fendrel::Div meter = composer::flex(fendrel::FlexDirection::Row, 2);
  meter.style().align_items = fendrel::AlignItems::FlexEnd;
  meter.style().size.height = Length(px(14));
  meter.style().flex_shrink = 0.0f;
  fendrel::Hsla dim = palette.muted;
  // Scales the alpha of a copy of the muted colour, so unlit bars follow the theme and any alpha
  // it already has.
  dim.a *= 0.35f;
  for (std::size_t i = 0; i < bars; ++i) {
    // Heights run evenly from 4 to 14, and 14 is the meter's full height. Four bars get 4, 7.3,
    // 10.7 and 14. A single bar would divide by zero, so its divisor is 1 and it gets height 4.
    const float height = 4.0f + 10.0f * static_cast<float>(i) / static_cast<float>(bars == 1 ? 1 : bars - 1);
    fendrel::Div bar = fendrel::div();
    fendrel::StyleRefinement& s = bar.style();
    s.size = fendrel::SizeRefinement<Length>{Length(px(3)), Length(px(height))};
    s.flex_shrink = 0.0f;
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(1.5f)));
    // Because level counts from 1 and i from 0, level 2 lights bars 0 and 1.
    s.background = fendrel::Fill(i < level ? palette.text : dim);
    meter = auto(std::move(meter)).child(std::move(bar));
  }
  return meter;
}

// Works only from its arguments and returns the notes in the order they are drawn. The three
// groups are independent: a query without a match over an empty catalogue gives both the "No
// matching models" note and one note about the catalogue.
std::vector<std::string> model_notes(bool no_rows, bool catalogue_empty, bool checking,
                                     const std::optional<std::string>& check_error,
                                     const protocol::ProviderStatus* status, bool model_unlisted) {
  std::vector<std::string> notes;
  if (no_rows)
    notes.emplace_back("No matching models. Try another name.");
  // Exactly one of these texts is added, and the order of the branches decides which. A status
  // that arrived without models and without an error reaches the last branch, while no status at
  // all counts as still loading.
  if (catalogue_empty) {
    // A failed check is said before the wait for a status that it never
    // brought: a first check that failed leaves no status behind.
    if (checking)
      notes.emplace_back("Loading models…");
    else if (check_error)
      notes.push_back(*check_error);
    else if (status && status->catalog_error)
      notes.push_back(*status->catalog_error);
    else if (!status)
      notes.emplace_back("Loading models…");
    else
      notes.emplace_back("No models available. Refresh or check Provider setup in AI settings.");
  }
  // Held back during a check, since the catalogue may still change and list the model after all.
  if (model_unlisted && !checking)
    notes.emplace_back("The saved model is not listed. Choose another model or the provider default.");
  return notes;
}

fendrel::Div menu_note(std::string text, const fendrel::App& app) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  fendrel::Div note = fendrel::div();
  fendrel::StyleRefinement& s = note.style();
  s.padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(10)));
  s.text.font_size = fendrel::AbsoluteLength(px(11));
  s.text.color = palette.muted;
  s.flex_shrink = 0.0f;
  // Lets the note become narrower than its text within a flex parent, instead of pushing the
  // popover wider.
  s.min_size.width = Length(px(0));
  return std::move(note).child(fendrel::SharedString(std::move(text)));
}

// Builds a row of badge, title with optional note, and check mark. The caller adds the click and
// any tooltip to the returned button. The title is copied rather than moved into its line, because
// the accessibility label needs it again further down.
Button choice(fendrel::ElementId id, fendrel::AnyElement badge_content, std::string title,
              std::optional<std::string> note, bool selected, const fendrel::App& app) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  fendrel::Div words = composer::flex(fendrel::FlexDirection::Column, 2);
  {
    fendrel::StyleRefinement& s = words.style();
    s.flex_grow = 1.0f;
    s.flex_shrink = 1.0f;
    s.flex_basis = Length(px(0));
    s.align_items = fendrel::AlignItems::Stretch;
  }
  fendrel::Div heading = composer::line(title, 12, palette.text);
  heading.style().text.font_weight = fendrel::FontWeight{500};
  words = auto(std::move(words)).child(std::move(heading));
  const bool noted = note.has_value();
  std::optional<fendrel::SharedString> described;
  if (note) {
    // The copy for the accessibility description has to be made before the next statement moves
    // the note's text into the drawn line. In the other order it would take a moved-from string.
    described = fendrel::SharedString(*note);
    words = auto(std::move(words)).child(composer::line(std::move(*note), 11, palette.muted));
  }
  // The 16 px slot is there for unselected rows too, so titles have the same room in every row and
  // do not shift when the selection moves.
  fendrel::Div mark = fendrel::div();
  mark.style().size = fendrel::SizeRefinement<Length>{Length(px(16)), Length(px(16))};
  mark.style().flex_shrink = 0.0f;
  if (selected)
    mark = auto(std::move(mark)).child(symbol_badge(Symbol::Check));
  fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 10);
  row.style().size.width = Length(fendrel::relative(1));
  row = auto(std::move(row)).child(badge(std::move(badge_content))).child(std::move(words)).child(std::move(mark));
  Button button = Button(std::move(id)).ghost().accessibility_label(fendrel::SharedString(title)).child(std::move(row));
  if (described)
    button = auto(std::move(button)).accessibility_description(std::move(*described));
  fendrel::StyleRefinement& s = button.style();
  s.text.font_size = fendrel::AbsoluteLength(px(12));
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(8));
  // The 54 of a row with a note has to equal k_model_row. The Model page works out its list height
  // and scroll offsets as index times that constant, so changing one number alone would put the
  // highlight at the wrong place.
  s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(noted ? 54.0f : 42.0f))};
  if (selected)
    s.background = fendrel::Fill(palette.active);
  return std::move(button).selected(selected);
}

}  // namespace options

// Relies on options_picker having checked `selected`. Unlike the tiles of the overview, these rows
// are not put into option_rows: options_keys handles this page separately, through model_cursor
// and visible_models.
fendrel::AnyElement Ai::model_menu(Cx& cx) {
  const fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  const Thread& thread = threads[selected];

  // 1. The search box.
  fendrel::Div box = composer::flex(fendrel::FlexDirection::Row, 4);
  {
    fendrel::StyleRefinement& s = box.style();
    s.size.height = Length(px(36));
    s.padding.left = s.padding.right = DefiniteLength(px(4));
    s.border_widths = fendrel::EdgesRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(1)));
    s.border_color = palette.border;
    s.corner_radii = fendrel::CornersRefinement<fendrel::AbsoluteLength>::all(fendrel::AbsoluteLength(px(6)));
  }
  tavrolith_ui::components::Icon lens = tavrolith_ui::components::icon(Symbol::Search);
  lens.style().size = fendrel::SizeRefinement<Length>{Length(px(14)), Length(px(14))};
  // The field is made anew for each drawing, but the text lives in model_input. visible_models
  // reads the same entity, so the rows below match what the box shows.
  fendrel_component::input::Input field(model_input);
  field.style().flex_grow = 1.0f;
  field.style().min_size.width = Length(px(0));
  box = auto(std::move(box))
            .child(std::move(lens))
            .child(std::move(field).id(composer::named("ai-model-search")).framed(false).height(Length(px(32))));
  fendrel::Div search = fendrel::div();
  search.style().padding.left = search.style().padding.right = DefiniteLength(px(10));
  search.style().padding.bottom = DefiniteLength(px(8));
  search.style().flex_shrink = 0.0f;
  search = auto(std::move(search)).child(std::move(box)).key_context(fendrel::KeyContext::parse("TavrolithModelSearch"));

  // 2. The rows, drawn only where they are in view: a catalogue may list
  // thousands of models.
  auto rows = std::make_shared<const std::vector<std::optional<std::size_t>>>(visible_models(app));
  // The count and the list's callback use the same shared vector. The callback runs after this
  // method has returned, so it shares ownership of the rows instead of referring to a local.
  const std::size_t count = rows->size();
  // A weak handle, so that the list's callback does not keep the panel alive. If the panel is
  // gone, the callback returns no rows.
  fendrel::WeakEntity<Ai> weak = cx.weak_entity();
  // Without arrow keys or a query the cursor only marks where to scroll. No row gets the highlight
  // then, and the current model is told by its check mark.
  const std::optional<std::size_t> cursor = options_by_keys ? std::optional<std::size_t>(model_cursor) : std::nullopt;
  const protocol::Provider provider = thread.provider;
  fendrel::UniformList list = fendrel::uniform_list(
      composer::named("ai-model-list"), count,
      [weak, rows, cursor, provider](std::size_t from, std::size_t to, fendrel::Window&, fendrel::App& app) {
        std::vector<fendrel::AnyElement> shown;
        const std::optional<fendrel::Entity<Ai>> panel = weak.upgrade();
        if (!panel)
          return shown;
        const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
        panel->update(app, [&](Ai& ai, Cx& icx) {
          // The thread is looked up again, since the callback runs later than the check in
          // options_picker.
          if (ai.selected >= ai.threads.size())
            return;
          const std::span<const protocol::ModelOption> list = ai.models(icx.app());
          const std::optional<std::string>& model = ai.threads[ai.selected].options.model;
          for (std::size_t i = from; i < to && i < rows->size(); ++i) {
            // `i` is the place in the filtered list, while `row` is an index into the catalogue,
            // or empty for the provider default. If a query leaves catalogue entries 4 and 9, then
            // i = 1 gives row 9 and the id "ai-model-9". Ids built from the catalogue index stay
            // with their model while the filter changes.
            const std::optional<std::size_t> row = (*rows)[i];
            Button button = [&] {
              if (!row)
                return options::choice(composer::named("ai-model-default"),
                                       options::symbol_badge(provider_mark(provider)), "Provider default",
                                       std::string("Use the CLI or current session setting"), !model, icx.app())
                    .tooltip(fendrel::SharedString::from_static("Use the CLI or current session setting"));
              const protocol::ModelOption& option = list[*row];
              const std::string note = options::one_line(option.description.empty() ? option.id : option.description);
              return options::choice(
                         fendrel::ElementId::name(fendrel::SharedString("ai-model-" + std::to_string(*row))),
                         options::symbol_badge(provider_mark(provider)),
                         options::display_name(options::one_line(option.label)), note, model == option.id,
                         icx.app())
                  .tooltip(fendrel::SharedString(options::one_line(option.id) + "\n" +
                                                 options::one_line(option.description)));
            }();
            // Compared with the list place i and not with the catalogue index. It replaces the
            // active background that a selected row got from options::choice.
            if (cursor && *cursor == i)
              button.style().background = fendrel::Fill(palette.hover);
            // Passes on the catalogue index, which choose_model checks against the catalogue as it
            // is at the click.
            shown.push_back(fendrel::into_any_element(std::move(button).on_click(
                icx.template listener<fendrel::ClickEvent>([row](Ai& ai, const fendrel::ClickEvent&,
                                                                 fendrel::Window& w, Cx& c) {
                  ai.choose_model(row, w, c);
                }))));
          }
        });
        return shown;
      });
  // Three rows take 162. With no rows the height is zero, and the "No matching models" note fills
  // the gap.
  list.style().size = fendrel::SizeRefinement<Length>{
      Length(fendrel::relative(1)), Length(px(std::min(k_model_list_most, static_cast<float>(count) * k_model_row)))};
  list = auto(std::move(list)).track_scroll(model_rows);
  // The highlight is brought into view once per placement, and again when
  // the list's viewport changed size since.
  const std::optional<std::pair<fendrel::Size<fendrel::Pixels>, fendrel::Size<fendrel::Pixels>>> sizes =
      model_rows.last_sizes();
  // It goes to the top of the list first, then back by the edge margin so
  // that the fade over the edge does not cover it; before the list was ever
  // laid out only the first step can be asked for, and the margin follows
  // once the list knows its viewport.
  if (model_cursor < count && (!*options_size || (sizes && sizes->first != **options_size))) {
    // An empty *options_size means that a placement is due; afterwards it holds the viewport size
    // used. For cursor 7 the top is 378, and the range 378 to 432 is then moved clear of the
    // edges. Before the first layout a zero size is stored, which differs from the real size later
    // and so brings the exact step. While the size stays equal nothing is moved, so scrolling by
    // hand is not undone.
    if (sizes) {
      const float top = static_cast<float>(model_cursor) * k_model_row;
      model_rows.set_offset({px(0), px(-top)});
      tavrolith_components::scroll_bar::reveal_past_edges(model_rows.base_handle(), px(top), px(top + k_model_row));
    } else {
      model_rows.request(fendrel::DeferredItemScroll{model_cursor, fendrel::ItemScrollAlignment::Top, 0, true});
    }
    *options_size = sizes ? sizes->first : fendrel::Size<fendrel::Pixels>{};
  }

  fendrel::Div page = composer::flex(fendrel::FlexDirection::Column, 2);
  page.style().align_items = fendrel::AlignItems::Stretch;
  page.style().min_size.height = Length(px(0));
  page = auto(std::move(page))
             .child(std::move(search))
             .child(tavrolith_ui::soft::soft_edges(std::move(list), model_rows,
                                                   tavrolith_ui::soft::floating_fade_color(app)));

  // 3. The notes.
  const std::span<const protocol::ModelOption> catalogue = models(app);
  // A missing status and a status with an empty catalogue get different notes, so the null pointer
  // has to reach model_notes as it is.
  const auto status = std::find_if(providers.begin(), providers.end(),
                                   [&](const protocol::ProviderStatus& s) { return s.provider == thread.provider; });
  // `count` is the number of rows after the filter, while catalogue.empty() looks at the
  // unfiltered list. Error texts may be long or hold line breaks, so each note is cut to one line
  // of 400 bytes.
  for (std::string& note : options::model_notes(
           count == 0, catalogue.empty(), providers_checking, check_error, status != providers.end() ? &*status : nullptr,
           thread.options.model && !options::find_model(catalogue, thread.options.model)))
    page = auto(std::move(page)).child(options::menu_note(options::one_line(note, 400), app));
  return fendrel::into_any_element(std::move(page));
}

}  // namespace desktop::ai
