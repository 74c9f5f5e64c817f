// The first-run setup's state: what the window holds while it shows the
// setup screen, the sign-in in progress, and the few free functions of the
// screen that need no window (the step's backdrop placement, the default
// picks, the recent past chats, the calm video's bytes).
//
// Threading: main-thread-only (held by the window's `Desktop`).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/engine_link.h"
#include "desktop/ai/import/import.h"
#include "desktop/settings/settings.h"
#include "desktop/terminal/view.h"
#include "engine/protocol/envelope.h"
#include "engine/protocol/options.h"
#include "engine/protocol/setup.h"
#include "fendrel/asset_cache/render_image.h"
#include "fendrel/elements/interactivity.h"
#include "fendrel/entity/entity.h"
#include "fendrel/executor/task.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel/window/focus.h"
#include "fendrel_base/input/base/state.h"

namespace desktop::shell::onboarding {

using settings::SetupOutcome;
using settings::SetupStep;
using Provider = engine::protocol::Provider;
using ProviderAction = engine::protocol::ProviderAction;
using Image = std::shared_ptr<const fendrel::RenderImage>;

// The setup version every record this screen writes carries.
inline constexpr std::uint32_t k_setup_version = 1;
// How long an agent check may stay unanswered before the screen gives up
// on it and offers "Try again".
inline constexpr std::chrono::seconds k_check_patience{60};
inline constexpr std::string_view k_check_slow = "The agent check is taking too long. Try again.";
inline constexpr std::string_view k_engine_stopped = "The agent engine stopped.";
inline constexpr std::string_view k_calm_video_name = "welcome.mp4";

// One sign-in in progress.
struct Signing {
  std::optional<fendrel::Subscription> subscription;
  std::optional<std::string> error;
  std::optional<fendrel::Entity<terminal::view::TerminalView>> terminal;
  bool exited = false;
  Provider provider = Provider::Codex;
  // What the terminal typed, shown above it.
  std::string command;
};

// The screen's page of the engine, closed when the setup goes (the pump
// that reads it may outlive the setup by one batch). Move-only.
class SetupPage {
 public:
  SetupPage() = default;
  explicit SetupPage(std::shared_ptr<ai::EnginePage> page) : m_page(std::move(page)) {}
  SetupPage(SetupPage&& other) noexcept : m_page(std::exchange(other.m_page, nullptr)) {}
  SetupPage& operator=(SetupPage&& other) noexcept {
    if (this != &other) {
      close();
      m_page = std::exchange(other.m_page, nullptr);
    }
    return *this;
  }
  SetupPage(const SetupPage&) = delete;
  SetupPage& operator=(const SetupPage&) = delete;
  ~SetupPage() { close(); }

  const std::shared_ptr<ai::EnginePage>& get() const { return m_page; }
  // 0 without a page.
  std::uint64_t id() const { return m_page ? m_page->id() : 0; }
  // As the page's send; without a page the setup's engine is gone.
  base::Result<void> send(engine::protocol::Command command) const;
  void close() {
    if (m_page)
      m_page->close();
  }

 private:
  std::shared_ptr<ai::EnginePage> m_page;
};

// The setup screen's state, present while the window shows it.
struct Setup {
  explicit Setup(fendrel::FocusHandle handle) : focus(std::move(handle)) {}

  SetupStep step = SetupStep::Welcome;
  std::optional<SetupStep> previous_step;
  std::uint64_t step_serial = 0;
  bool rerun = false;
  SetupPage page;
  std::optional<fendrel::Task<base::Result<void>>> engine_task;
  std::optional<fendrel::Subscription> activation;
  fendrel::FocusHandle focus;
  fendrel::SharedString font;
  // The dark picture first, then the light one.
  std::optional<std::pair<Image, Image>> art;
  std::optional<std::filesystem::path> welcome_video;
  bool calm_playing = false;
  std::vector<engine::protocol::ProviderStatus> statuses;
  std::vector<Provider> picked;
  bool picks_edited = false;
  std::uint64_t check_serial = 0;
  bool checking = false;
  bool recheck = false;
  std::optional<std::string> check_error;
  // The watch over the check in flight: ends it after `k_check_patience`.
  std::optional<fendrel::Task<void>> check_watch;
  std::optional<ProviderAction> busy_action;
  std::optional<std::string> action_error;
  std::optional<std::string> sign_in_url;
  std::optional<Signing> signing;
  std::vector<std::filesystem::path> folders;
  std::optional<std::string> folder_error;
  bool picking = false;
  std::optional<std::vector<engine::protocol::KnownFolder>> agent_folders;
  std::uint64_t request_serial = 0;
  std::uint64_t folders_check = 0;
  std::vector<std::pair<std::filesystem::path, ai::import::Finder>> finders;
  std::set<std::string> chosen_chats;
  bool chats_touched = false;
  std::vector<std::pair<fendrel::WeakEntity<ai::Ai>, fendrel::Subscription>> importing;
  // The projects step's field for a typed folder path, made once the
  // folder picker failed (a desktop without a chooser can only fail), its
  // events, and whether it takes the focus when next drawn.
  std::optional<fendrel::Entity<fendrel_base::input::InputBaseState<fendrel_base::input::InputMode>>> path_input;
  std::optional<fendrel::Subscription> path_watch;
  bool focus_path_field = false;
  // The agents step's tiles' focus handles, in grid order, for the arrow
  // keys; made with the setup.
  std::vector<fendrel::FocusHandle> tile_focus;
  // The step body's scroll and the place of the open sign-in panel: a panel
  // that opens below the fold is scrolled into view once it has been laid
  // out.
  fendrel::ScrollHandle body_scroll;
  fendrel::ScrollHandle panel_place;
  // The place of the import step's chat list, of which only the rows near
  // the body's view are built.
  fendrel::ScrollHandle chats_place;
  bool reveal_panel = false;
  // How many calm-video writers this setup started (the record of its
  // clicks).
  std::uint64_t calm_writes = 0;
};

// The agents in the order their tiles rank them for the default picks.
inline constexpr std::array<Provider, 9> k_pick_rank = {
    Provider::Claude, Provider::Codex,      Provider::Cursor, Provider::Grok, Provider::Opencode,
    Provider::Antigravity, Provider::Pi, Provider::Omp, Provider::Muse};

// One agent kind of the agents step: its key (the protocol's name, which
// ends its tile's element ids) and its display name. Its installation guide
// is the agent panel's (`ai::setup::guide_address`), so the two screens send
// the user to the same page. Plain value.
struct AgentEntry {
  Provider provider = Provider::Codex;
  std::string_view key;
  std::string_view name;
};

// The agents in the order of the step's grid of tiles: the display order of
// the whole setup, the welcome's marks too, with Claude Code first.
inline constexpr std::array<AgentEntry, 9> k_agents = {{
    {Provider::Claude, "claude", "Claude Code"},
    {Provider::Codex, "codex", "Codex"},
    {Provider::Cursor, "cursor", "Cursor"},
    {Provider::Grok, "grok", "Grok Build"},
    {Provider::Opencode, "opencode", "OpenCode"},
    {Provider::Antigravity, "antigravity", "Antigravity"},
    {Provider::Pi, "pi", "Pi"},
    {Provider::Omp, "omp", "omp"},
    {Provider::Muse, "muse", "Muse Code"},
}};

// What a tile shows of its agent's last check.
enum class AgentState { Checking, NotInstalled, NeedsUpdate, Ready, NeedsSignIn };

// The first status of `provider`, or null.
const engine::protocol::ProviderStatus* status_of(const std::vector<engine::protocol::ProviderStatus>& statuses,
                                                  Provider provider);
AgentState agent_state(const std::vector<engine::protocol::ProviderStatus>& statuses, Provider provider);
// Ready or needing a sign-in: the agents that can be ticked.
bool usable(AgentState state);
// The tile's status text: "Ready · 1.2.3", "Needs sign-in", "Installing…";
// empty while checking.
std::string agent_status_text(AgentState state, const engine::protocol::ProviderStatus* status, bool installing);
// `picked` with `provider` taken out, or put in at its place in
// `k_pick_rank`.
std::vector<Provider> toggled(std::vector<Provider> picked, Provider provider);
// The statuses whose installation passed.
std::size_t found_count(const std::vector<engine::protocol::ProviderStatus>& statuses);
// The picked agents without a passed sign-in check (or without a status).
std::size_t needing_sign_in(const std::vector<engine::protocol::ProviderStatus>& statuses,
                            const std::vector<Provider>& picked);
// The agents step's subtitle.
std::string agents_subtitle(const std::vector<engine::protocol::ProviderStatus>& statuses);
// The agents step's Continue: its label and where it leads.
std::pair<std::string, SetupStep> agents_next(const std::vector<engine::protocol::ProviderStatus>& statuses,
                                              const std::vector<Provider>& picked);
// Whether `url` is an http or https address a browser may be handed: no
// other scheme, no spaces or control characters.
bool web_address(std::string_view url);

// The sign-in step's Continue label: "Continue · {ready} of {picked}
// ready" while a picked agent needs its sign-in, "Continue" otherwise.
std::string sign_in_next_label(const std::vector<engine::protocol::ProviderStatus>& statuses,
                               const std::vector<Provider>& picked);
// What a sign-in row says while its agent signs in, and which of the three
// guidance steps (0-based) is in progress, when one is.
struct SignInMessage {
  std::string_view text;
  std::optional<std::size_t> step;
};
std::optional<SignInMessage> sign_in_message(const Setup& setup, Provider provider);
// The row's status text: "Signed in", the message, the unknown sign-in's
// text, "Checking…" without a status, "Not signed in".
std::string sign_in_status_text(const Setup& setup, Provider provider);
// The three guidance steps of an agent's sign-in panel.
std::array<std::string_view, 3> sign_in_guidance(Provider provider);
inline constexpr std::string_view k_untypable_command =
    "This sign-in command cannot be typed safely. Sign in from a terminal.";
// The command the sign-in terminal types for `provider`, from the path of
// its status; `k_untypable_command` when the path cannot be quoted or the
// command holds a control character (C0 or DEL) that the terminal's line
// discipline would act on while it is typed.
std::expected<std::string, std::string> sign_in_command(
    const std::vector<engine::protocol::ProviderStatus>& statuses, Provider provider);

// The picks a check gives: the agents of `statuses`, in pick rank, whose
// installation passed and whose compatibility did not fail.
std::vector<Provider> default_picks(const std::vector<engine::protocol::ProviderStatus>& statuses);
// Whether the first status of `provider` has a passed sign-in check.
bool signed_in(const std::vector<engine::protocol::ProviderStatus>& statuses, Provider provider);
// The ids of the chats updated at or after `now` less 30 days.
std::set<std::string> recent_chats(const std::vector<ai::import::Listed>& chats, std::int64_t now);

// The age of a time (seconds since the Unix epoch) at `now`: "Just now",
// "{} min ago", "{} h ago", "Yesterday", "{} days ago", then the local date
// ("%b %-d, %Y"); empty when the time has no calendar date. Without `now`,
// the wall clock.
std::string ago(std::int64_t time, std::int64_t now);
std::string ago(std::int64_t time);
// A known folder's count and age: "{} {} · {}".
std::string folder_summary(const engine::protocol::KnownFolder& known, std::int64_t now);
// The picker tile's title and subtitle for the ticked `folders`.
std::pair<std::string, std::string> picker_texts(const std::vector<std::filesystem::path>& folders, bool picking);
inline constexpr std::string_view k_picker_prompt = "Open projects";

// The import step's words for `folders` ticked folders: the place the lead
// names, the group the copies land in and the lead's target.
std::string import_place(const std::vector<std::filesystem::path>& folders);
// The copying of the chosen chats over every panel that imports: the chats
// that ended (copied or failed), all of them, and those copied.
struct ImportProgress {
  std::size_t finished = 0;
  std::size_t total = 0;
  std::size_t copied = 0;
  bool operator==(const ImportProgress&) const = default;
};

// The list header's status: the copying's progress when any counts.
std::string import_status(std::optional<ImportProgress> progress, bool searching, std::size_t selected,
                          std::size_t found, std::size_t folders);
// The import button's label.
std::string import_start_label(bool searching, std::size_t selected);

// The progress position of a step (agents 0 … project and import 3), none
// for welcome and done; and the names of the four positions.
std::optional<std::size_t> progress_position(SetupStep step);
inline constexpr std::array<std::string_view, 4> k_progress_names = {"Agents", "Sign in", "Look", "Projects"};
// "Step 1 of 4 · Agents", or "Setup finished" for a step without a position.
std::string progress_label(SetupStep step);

// The backdrop's placement of a step: (0 at the welcome line, 1 at the
// step line; the veil's alpha).
std::pair<float, float> step_placement(SetupStep step);
// The two lines of the horizon for a viewport `height` high: the welcome
// line and the step line.
std::pair<float, float> horizon_lines(float height);

// The calm video built into the program.
std::span<const std::uint8_t> calm_video();
// The two horizon pictures built into the program, dark first; empty when
// the build could not draw one.
std::span<const std::uint8_t> horizon_picture(bool light);

// The welcome's block `index` at linear progress `p` of its rise: 0 before
// it starts, 1 once in place.
float rise_progress(float p, std::size_t index);
// The done badge's side at progress `t`.
float badge_size(float t);

// The done step's texts: the agents row, the look row, the finish button
// and the past chats row.
std::string agents_summary(std::size_t ready, std::size_t needing, std::size_t picked);
std::string look_summary(settings::ThemeChoice theme, bool dark, bool calm, bool background);
std::string finish_label(const std::vector<std::filesystem::path>& folders);
std::string past_chats_summary(const ImportProgress& progress, std::size_t folders);

// The seconds since the Unix epoch, 0 before it.
std::uint64_t now_seconds();

}  // namespace desktop::shell::onboarding
