// The options picker's popover content: the overview with the agent
// buttons, the refresh button and the tiles, and the header of every other
// page with its Back button.
#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/composer/parts.h"
#include "desktop/ai/options/options.h"
#include "fendrel/window/window.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using fendrel::DefiniteLength;
using fendrel::Length;
using fendrel::px;
using fendrel_component::button::Button;
using options::OptionsPage;
using tavrolith_ui::components::Symbol;

// The position in this array sets the left-to-right order of the agent buttons, and k_words below
// is read with the same index: index 3 is Grok here and "grok" there. Add or move an agent in both
// arrays at once. The types fix only the two lengths, so a swapped pair would still compile and
// give a button the wrong id.
constexpr std::array<protocol::Provider, 9> k_picker_providers = {
    protocol::Provider::Codex, protocol::Provider::Claude,   protocol::Provider::Cursor,
    protocol::Provider::Grok,  protocol::Provider::Antigravity, protocol::Provider::Pi,
    protocol::Provider::Omp,   protocol::Provider::Opencode, protocol::Provider::Muse};

// The JSON names of the agents, which the buttons' ids carry.
constexpr std::array<const char*, 9> k_words = {"codex", "claude", "cursor", "grok", "antigravity",
                                                "pi",    "omp",    "opencode", "muse"};

// The header of a page and the body under it leave this much of the
// popover's height.
constexpr float k_header_reserve = 44.0f;

}  // namespace

// Builds one row of the overview: badge, caption over value, chevron. The caption comes from
// page_title, which also heads the page the tile opens, so the two are worded alike. The value
// passes through one_line both for drawing and for the accessibility description, so a model name
// with a line break cannot make the tile taller.
fendrel::AnyElement Ai::options_tile(const char* id, OptionsPage page, fendrel::AnyElement badge, std::string value,
                                     Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  const std::string caption(options::page_title(page));
  fendrel::Div words = composer::flex(fendrel::FlexDirection::Column, 2);
  // Growing and shrinking from a zero basis gives the text column the width that the badge and the
  // chevron leave, however long the value is.
  words.style().flex_grow = 1.0f;
  words.style().flex_shrink = 1.0f;
  words.style().flex_basis = Length(px(0));
  words.style().align_items = fendrel::AlignItems::Stretch;
  words = auto(std::move(words))
              .child(composer::line(caption, 11, palette.muted))
              .child(composer::line(options::one_line(value), 12, palette.text));
  fendrel::Div row = composer::flex(fendrel::FlexDirection::Row, 10);
  row.style().size.width = Length(fendrel::relative(1));
  row = auto(std::move(row))
            .child(options::badge(std::move(badge)))
            .child(std::move(words))
            .child(options::symbol_badge(Symbol::ChevronRight));
  // A reader hears the tile's value after its name, as it is drawn.
  Button tile = Button(composer::named(id))
                    .ghost()
                    .accessibility_label(fendrel::SharedString(caption))
                    .accessibility_description(fendrel::SharedString(options::one_line(value)))
                    .child(std::move(row));
  fendrel::StyleRefinement& s = tile.style();
  s.size = fendrel::SizeRefinement<Length>{Length(fendrel::relative(1)), Length(px(48))};
  s.flex_shrink = 0.0f;
  s.padding.left = s.padding.right = DefiniteLength(px(8));
  // The act captures only the page, by value, and gets the panel as an argument when it runs. It
  // therefore holds nothing that belongs to this drawing.
  return fendrel::into_any_element(key_row(std::move(tile), true, std::nullopt, false,
                                           [page](Ai& ai, fendrel::Window& w, Cx& c) { ai.show_options_page(page, w, c); },
                                           cx));
}

// Reads threads[selected] without a check, because options_picker returns before calling it when
// the index is out of range. The whole column is built anew from the thread's options on each
// call, so a changed choice shows once the panel is drawn again.
fendrel::AnyElement Ai::options_overview(Cx& cx) {
  fendrel::App& app = cx.app();
  const tavrolith_ui::theme::Palette palette = composer::palette_of(app);
  const Thread& thread = threads[selected];
  const protocol::SessionOptions& chosen = thread.options;

  // The agents, then the refresh button.
  fendrel::Div agents = composer::flex(fendrel::FlexDirection::Row, 2);
  agents.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(8)));
  agents.style().flex_wrap = fendrel::FlexWrap::Wrap;
  // Decides what a click on another agent does. A thread that already has messages or earlier
  // history goes through ask_handoff, while an untouched one just switches with select_provider.
  const bool started = options::hands_over(thread);
  // Taken once before the loop, since it depends on the thread and not on the agent: one refusal
  // blocks every other button alike.
  const std::optional<std::string_view> refusal = options::handoff_refusal(thread);
  for (std::size_t i = 0; i < k_picker_providers.size(); ++i) {
    const protocol::Provider provider = k_picker_providers[i];
    const bool current = provider == thread.provider;
    const bool handoff = !current && started;
    // A reason both disables the button and becomes its tooltip. With a started Claude thread that
    // is busy, Codex shows the handoff refusal. Once the turn has ended there is no refusal, and
    // Codex falls through to provider_problem. The current agent never gets a reason, so its
    // button stays enabled even if that agent has a problem.
    std::optional<std::string> reason;
    if (handoff && refusal)
      reason = std::string(*refusal);
    else if (!current)
      reason = provider_problem(provider);
    const std::string name(protocol::display_name(provider));
    // The tooltip takes the first that applies: why the button is disabled, then what the handoff
    // would do, then the plain name.
    const std::string tip = reason ? *reason : handoff ? thread.handoff_label(provider) : name;
    Button button = composer::square(fendrel::ElementId::name(fendrel::SharedString(std::string("ai-provider-") + k_words[i])),
                                     name.c_str(), provider_mark(provider), tip.c_str(), 28)
                        .role(fendrel_component::button::ButtonRole::named(fendrel::A11yRole::RadioButton))
                        .selected(current)
                        .disabled(reason.has_value());
    if (current)
      button.style().background = fendrel::Fill(palette.active);
    // The listener copies provider and handoff because both are locals of this loop pass and are
    // gone by the time of a click.
    agents = auto(std::move(agents))
                 .child(std::move(button).on_click(cx.template listener<fendrel::ClickEvent>(
                     [provider, handoff](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) {
                       if (handoff)
                         ai.ask_handoff(ai.selected, provider, std::nullopt, w, c);
                       else
                         ai.select_provider(provider, c);
                       c.notify();
                     })));
  }
  // Added after the loop so that it comes last in the wrapping row. It is disabled while
  // providers_checking is set, so a click cannot ask for a second check during a running one.
  agents = auto(std::move(agents))
               .child(composer::square(composer::named("ai-model-refresh"), "Refresh models", Symbol::RefreshCw,
                                       "Refresh models", 28)
                          .disabled(providers_checking)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window&, Cx& c) {
                                ai.check_providers(c);
                                c.notify();
                              })));

  fendrel::Div column = composer::flex(fendrel::FlexDirection::Column, 2);
  column.style().align_items = fendrel::AlignItems::Stretch;
  column = auto(std::move(column)).child(std::move(agents));
  // The note stands between the agents and the tiles. It stays through page changes and is dropped
  // when the picker closes, in close_options or set_options_open.
  if (options_note)
    column = auto(std::move(column)).child(fendrel::Stateful<fendrel::Div>(
        options::menu_note(*options_note, app).id(composer::named("ai-options-note"))));

  fendrel::Div tiles = composer::flex(fendrel::FlexDirection::Column, 2);
  tiles.style().align_items = fendrel::AlignItems::Stretch;
  tiles.style().padding.left = tiles.style().padding.right = tiles.style().padding.bottom = DefiniteLength(px(8));
  // 1. Model.
  const std::string model = chosen.model ? model_id_name(thread.provider, *chosen.model) : "Provider default";
  tiles = auto(std::move(tiles))
              .child(options_tile("ai-model-open", OptionsPage::Model, options::symbol_badge(provider_mark(thread.provider)),
                                  model, cx));
  // 2. Effort.
  const auto [level, levels] = effort_level(chosen.effort, app);
  // The text shows only what the thread itself has set, while the meter beside it also counts the
  // model's own default. With no effort chosen and a default that is second of three, the tile
  // reads "Default" next to two lit bars. An effort "xhigh" with a non-default tier reads "Extra
  // high · Fast".
  std::string effort = chosen.effort ? options::effort_label(*chosen.effort) : "Default";
  if (chosen.tier && *chosen.tier != "default")
    effort += " · Fast";
  tiles = auto(std::move(tiles))
              .child(options_tile("ai-effort-open", OptionsPage::Effort,
                                  fendrel::into_any_element(options::effort_meter(level, levels, app)), effort, cx));
  // 3. Mode and 4. permissions.
  const options::ModeText mode = options::mode_text(chosen.mode);
  tiles = auto(std::move(tiles))
              .child(options_tile("ai-mode-open", OptionsPage::Mode, options::symbol_badge(mode.symbol), mode.title, cx));
  // Plan and Ask replace the permission's label here, but chosen.permission is left as it is. Full
  // access under Plan reads "Paused in Plan" with the full access symbol still as its badge, and
  // the label returns with Agent mode.
  std::string permission = chosen.mode == protocol::Mode::Plan  ? "Paused in Plan"
                           : chosen.mode == protocol::Mode::Ask ? "Paused in Ask"
                                                                : std::string(options::permission_label(
                                                                      thread.provider, chosen.permission));
  tiles = auto(std::move(tiles))
              .child(options_tile("ai-permissions-open", OptionsPage::Permissions,
                                  options::symbol_badge(options::permission_symbol(chosen.permission)), permission, cx));
  // 5. The account, for an agent with two accounts or more.
  const accounts::Accounts& registry = accounts::registry(app);
  // With fewer than two accounts there is nothing to choose between, so the tile is left out.
  if (registry.of(thread.provider).size() >= 2) {
    std::string account = "Automatic";
    // Only agents listed in registry.manual name an account; the others read "Automatic". The
    // lookup tries the thread's own account first, then the entry found without one, and leaves
    // the value empty if neither exists.
    if (std::find(registry.manual.begin(), registry.manual.end(), thread.provider) != registry.manual.end()) {
      const accounts::Account* found = registry.find(thread.provider, thread_account(selected, app));
      if (!found)
        found = registry.find(thread.provider, std::nullopt);
      account = found ? found->name() : std::string();
    }
    tiles = auto(std::move(tiles))
                .child(options_tile("ai-account-open", OptionsPage::Account,
                                    options::symbol_badge(provider_mark(thread.provider)), account, cx));
  }
  column = auto(std::move(column)).child(std::move(tiles));
  return fendrel::into_any_element(std::move(column));
}

// Draws whichever page options_page names, within the given height. The overview stands alone, the
// Model page gets a header, and the other pages get a header and a scrolling body.
fendrel::AnyElement Ai::options_picker(float height, fendrel::Window&, Cx& cx) {
  const tavrolith_ui::theme::Palette palette = composer::palette_of(cx.app());
  fendrel::Div content = composer::flex(fendrel::FlexDirection::Column, 0);
  content.style().align_items = fendrel::AlignItems::Stretch;
  // A negative height, as a very small window might give, counts as zero.
  content.style().max_size.height = Length(px(std::max(height, 0.0f)));
  // The page drawn now registers its rows with the keys again.
  option_rows.clear();
  // This check covers the methods called below: options_overview and model_menu index
  // threads[selected] directly.
  if (selected >= threads.size())
    return fendrel::into_any_element(std::move(content));
  const OptionsPage page = static_cast<OptionsPage>(options_page);
  if (page == OptionsPage::Overview)
    return fendrel::into_any_element(std::move(content).child(options_overview(cx)));

  fendrel::Div header = composer::flex(fendrel::FlexDirection::Row, 6);
  header.style().padding = fendrel::EdgesRefinement<DefiniteLength>::all(DefiniteLength(px(6)));
  header.style().flex_shrink = 0.0f;
  std::string title(options::page_title(page));
  // The page holds the speed choice too when the thread's model offers it, so the title says so.
  // find_model gives null for an unset or unlisted model, and then the plain title stays.
  if (page == OptionsPage::Effort) {
    const protocol::ModelOption* model = options::find_model(models(cx.app()), threads[selected].options.model);
    if (model && model->fast)
      title = "Effort and speed";
  }
  fendrel::Div heading = composer::line(std::move(title), 13, palette.text);
  heading.style().text.font_weight = fendrel::FontWeight{600};
  header = auto(std::move(header))
               .child(composer::square(composer::named("ai-options-back"), "Back", Symbol::ChevronLeft, "Back", 28)
                          .on_click(cx.template listener<fendrel::ClickEvent>(
                              [](Ai& ai, const fendrel::ClickEvent&, fendrel::Window& w, Cx& c) {
                                ai.show_options_page(OptionsPage::Overview, w, c);
                              })))
               .child(std::move(heading));
  content = auto(std::move(content)).child(std::move(header));
  // The Model page returns before the scrolling box is made, because its list scrolls by itself.
  // Its search box and notes thus stay in place while the rows move.
  if (page == OptionsPage::Model)
    return fendrel::into_any_element(std::move(content).child(model_menu(cx)));

  // Overview and Model have returned by now, so the default case stands for the Account page. A
  // new page needs its own case here, or it would show the accounts.
  fendrel::AnyElement body = [&] {
    switch (page) {
      case OptionsPage::Effort:
        return effort_menu(cx);
      case OptionsPage::Mode:
        return mode_menu(cx);
      case OptionsPage::Permissions:
        return permission_menu(cx);
      case OptionsPage::RecentModels:
        return recent_menu(cx);
      default:
        return account_menu(cx);
    }
  }();
  fendrel::Div choices = composer::flex(fendrel::FlexDirection::Column, 0);
  choices.style().align_items = fendrel::AlignItems::Stretch;
  // With a height of 400 the choices may take 356. Below 44 the difference would turn negative, so
  // it is held at zero.
  choices.style().max_size.height = Length(px(std::max(height - k_header_reserve, 0.0f)));
  choices.style().overflow.y = fendrel::Overflow::Scroll;
  choices = auto(std::move(choices)).child(std::move(body));
  return fendrel::into_any_element(
      std::move(content).child(fendrel::Stateful<fendrel::Div>(std::move(choices).id(composer::named("ai-option-choices")))));
}

}  // namespace desktop::ai
