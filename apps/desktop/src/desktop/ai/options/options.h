// The options picker of the composer footer: the pages it shows, the texts
// of its choices per agent, and the rules that turn a catalogue and a
// thread's choices into rows. The free functions here hold no state, so the
// tables can be checked without a panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/protocol/catalog.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "fendrel/app/app.h"
#include "fendrel/elements/div.h"
#include "fendrel_component/button/button.h"
#include "tavrolith_ui/components/symbol.h"

namespace desktop::ai {
class Ai;
struct Thread;
}  // namespace desktop::ai

namespace desktop::ai::options {

enum class OptionsPage : std::uint8_t { Overview, Model, Effort, Mode, Permissions, RecentModels, Account };

// The page's title; the overview's entry is never drawn.
std::string_view page_title(OptionsPage page);

// "claude-sonnet-4-5" → "Claude Sonnet 4 5": split at '-' and ' ', empty
// parts dropped, each part's first letter in upper case, joined by a space.
std::string display_name(std::string_view text);
// "xhigh" → "Extra high"; anything else with its first letter upper-cased.
std::string effort_label(std::string_view effort);

// A text from an agent's catalogue as one line for a row: line breaks and
// other control characters become spaces, bytes that are not UTF-8 become
// U+FFFD, and past `limit` bytes the text is cut at a character boundary
// with an ellipsis. Catalogues come from outside programs, so a label may
// hold anything and be of any length.
std::string one_line(std::string_view text, std::size_t limit = 160);

// The modes and permission presets the picker offers for `provider`, in
// the order it lists them.
std::span<const engine::protocol::Mode> modes(engine::protocol::Provider provider);
std::span<const engine::protocol::Permission> permissions(engine::protocol::Provider provider);

struct ModeText {
  const char* id;
  tavrolith_ui::components::Symbol symbol;
  const char* title;
  const char* note;
};
ModeText mode_text(engine::protocol::Mode mode);

tavrolith_ui::components::Symbol permission_symbol(engine::protocol::Permission permission);
// "Workspace" for Codex's standard preset, "Ask for approval" for the
// others', and so on: the short label of rows, tiles and the toggle.
std::string_view permission_label(engine::protocol::Provider provider, engine::protocol::Permission permission);
// The line under a permission row's title.
std::string_view permission_note(engine::protocol::Provider provider, engine::protocol::Permission permission);
// The long explanation: the row's tooltip and the page's detail note.
std::string_view permission_text(engine::protocol::Provider provider, engine::protocol::Permission permission);

// What changed when a thread's choices were fitted to another agent.
struct Fitted {
  bool mode = false;
  bool permission = false;
};
// Replaces a mode or permission that `provider` does not offer by its
// default (Agent, standard), so that a choice made for one agent is never
// sent to another that lacks it.
Fitted fit(engine::protocol::SessionOptions& options, engine::protocol::Provider provider);
// The note the picker shows after such a replacement; none when nothing
// was replaced.
std::optional<std::string> fitted_note(const Fitted& fitted, engine::protocol::Provider provider);

// The rows of the model page for `query` (trimmed and lower-cased here):
// none first for the provider-default row when the query is empty or
// "provider default" holds it, then the indexes of the matching models in
// catalogue order.
std::vector<std::optional<std::size_t>> visible_models(std::span<const engine::protocol::ModelOption> models,
                                                       std::string_view query);
// (level, levels) of `effort` (or of the model's default effort when none)
// for the model `model` of `models`: (0, 0) when the model is not listed.
std::pair<std::size_t, std::size_t> effort_level(std::span<const engine::protocol::ModelOption> models,
                                                 const std::optional<std::string>& model,
                                                 const std::optional<std::string>& effort);
// The model of `models` with the id `model`, if listed.
const engine::protocol::ModelOption* find_model(std::span<const engine::protocol::ModelOption> models,
                                                const std::optional<std::string>& model);

// The most recent models a project offers again.
inline constexpr std::size_t k_recent_models = 6;
// Up to six (provider, model id) pairs of the threads, newest activity
// first (ties keep the list's order), each pair once.
std::vector<std::pair<engine::protocol::Provider, std::string>> recent_models(std::span<const Thread> threads);

// Why the provider buttons and recent rows of another agent are disabled
// for a thread with messages; none when it may be handed over.
std::optional<std::string_view> handoff_refusal(const Thread& thread);
// Whether choosing another agent hands `thread`'s conversation over.
bool hands_over(const Thread& thread);

// The options toggle's label: the model, its effort, the fast tier and the
// mode or permission.
std::string toggle_label(engine::protocol::Provider provider, const engine::protocol::SessionOptions& options,
                         std::string model_name);

// A row of a page other than Model that the arrow keys reach, as the page
// last drew it: its place among its list's children (to scroll it into
// view; none for the overview's tiles), whether it is the thread's current
// choice, and what choosing it does, the same as its click.
struct KeyRow {
  std::optional<std::size_t> child;
  bool current = false;
  std::function<void(Ai&, fendrel::Window&, fendrel::Context<Ai>&)> act;
};

// Rows and notes of the picker's pages.
fendrel::Div badge(fendrel::AnyElement content);
fendrel::Div effort_meter(std::size_t level, std::size_t levels, const fendrel::App& app);
fendrel::Div menu_note(std::string text, const fendrel::App& app);
// The Model page's notes under its list, in order: none matching the
// search; for an empty catalogue the wait while a check runs, else the
// failed check's message or the catalogue's error (`status` is the thread
// agent's last status, if any), else the wait for a first status, else no
// models; and the saved model that the catalogue does not list while no
// check runs.
std::vector<std::string> model_notes(bool no_rows, bool catalogue_empty, bool checking,
                                     const std::optional<std::string>& check_error,
                                     const engine::protocol::ProviderStatus* status, bool model_unlisted);
fendrel_component::button::Button choice(fendrel::ElementId id, fendrel::AnyElement badge_content, std::string title,
                                         std::optional<std::string> note, bool selected, const fendrel::App& app);
fendrel::AnyElement symbol_badge(tavrolith_ui::components::Symbol symbol);

}  // namespace desktop::ai::options
