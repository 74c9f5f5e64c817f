// The operations that later parts of the panel fill in. Until then each one
// records its call (name and arguments, never a request's, question's or
// answer's text) in `Ai::stand_in_log` and answers the neutral value, so the
// panel runs and a test can see which of them a turn reached. Each owner
// moves its operations into its own module and deletes them here.
#include <string>
#include <utility>

#include "desktop/ai/accounts/registry.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/fork/fork.h"
#include "desktop/ai/outside/outside.h"
#include "desktop/ai/requests/pending_input.h"
#include "desktop/ai/timeline/timeline.h"
#include "desktop/ai/usage/limit.h"
#include "desktop/ai/import/import.h"
#include "desktop/ai/work/work.h"
#include "fendrel/elements/div.h"
#include "fendrel/elements/list.h"
#include "fendrel/window/window.h"
#include "fendrel_component/theme/theme.h"
#include "tavrolith_ui/components/controls.h"

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;

// The log is bounded: a long session keeps its latest calls only.
constexpr std::size_t k_stand_in_log_limit = std::size_t{1} << 16;

void record_stand_in(std::string call) {
  std::vector<std::string>& log = Ai::stand_in_log();
  if (log.size() >= k_stand_in_log_limit)
    log.erase(log.begin(), log.begin() + static_cast<std::ptrdiff_t>(k_stand_in_log_limit / 2));
  log.push_back(std::move(call));
}

std::string number(std::uint64_t value) { return std::to_string(value); }

std::string flag(bool value) { return value ? "true" : "false"; }

std::string provider_name(protocol::Provider provider) { return std::string(protocol::display_name(provider)); }

}  // namespace

std::vector<std::string>& Ai::stand_in_log() {
  static std::vector<std::string> log;
  return log;
}

// Requests, run states and limits.


// Transcript and details.

// The find bar and the quote offer draw nothing until find and quoting land.
fendrel::AnyElement Ai::find_bar(Cx&) { return fendrel::into_any_element(fendrel::div()); }
fendrel::AnyElement Ai::quote_offer(Cx&) { return fendrel::into_any_element(fendrel::div()); }
fendrel::AnyElement messages::edit_preview(fendrel::SharedString key, std::optional<Preview> preview,
                                           fendrel_component::button::Button button) {
  record_stand_in("messages::edit_preview(" + std::string(key.view()) + ", " + flag(preview.has_value()) + ")");
  return fendrel::into_any_element(std::move(button));
}

// Composer.

void Ai::create_worktree(fendrel::Window&, Cx&) { record_stand_in("create_worktree()"); }


// Thread list and selection.

// The Arrange menu is drawn every frame, so its stand-in records nothing:
// the log would hold only it.
fendrel::AnyElement Ai::thread_filter(float, fendrel::Window&, Cx&) {
  return fendrel::into_any_element(fendrel::div().id("ai-thread-filter-options"));
}
void Ai::open_search(fendrel::Window&, Cx&) { record_stand_in("open_search()"); }
// Drawn every frame while open: it records nothing.
std::optional<fendrel::AnyElement> Ai::search_palette(fendrel::Window&, Cx&) { return std::nullopt; }
std::string Ai::model_id_name(protocol::Provider, std::string_view model) const { return std::string(model); }

// Forks, rewinds and hand-offs.

void fork::name_prompt(Thread& thread, std::string_view turn_id) {
  record_stand_in("fork::name_prompt(" + number(thread.id) + ", " + std::string(turn_id) + ")");
}
void fork::pin_forks(std::vector<Thread>&, std::string_view turn_id) {
  record_stand_in("fork::pin_forks(" + std::string(turn_id) + ")");
}
fork::ForkPlan Thread::fork_plan(const fork::ForkRequest& request) const {
  record_stand_in("Thread::fork_plan(" + number(request.turn) + ")");
  return {};
}
void Ai::open_fork(std::size_t thread, fork::ForkPlan, std::string session, std::optional<std::string> error,
                   fendrel::Window&, Cx&) {
  record_stand_in("open_fork(" + number(thread) + ", " + session + ", " + flag(error.has_value()) + ")");
}
void Ai::cut_turns(std::uint64_t thread, std::uint64_t keep, Cx&) {
  record_stand_in("cut_turns(" + number(thread) + ", " + number(keep) + ")");
  // Whatever the cut leaves, the transcript's rows are made again.
  if (const std::optional<std::size_t> index = thread_index(thread))
    ++threads[*index].records_revision;
}
void Ai::start_rewind(std::size_t thread, std::uint64_t keep, Cx&) {
  record_stand_in("start_rewind(" + number(thread) + ", " + number(keep) + ")");
}
void Ai::fork_from(std::size_t thread, std::uint64_t turn, fendrel::Window&, Cx&) {
  record_stand_in("fork_from(" + number(thread) + ", " + number(turn) + ")");
}
void Ai::edit_prompt(std::size_t thread, std::uint64_t turn, fendrel::Window&, Cx&) {
  record_stand_in("edit_prompt(" + number(thread) + ", " + number(turn) + ")");
}
void Ai::cancel_prompt_edit(fendrel::Window&, Cx&) { record_stand_in("cancel_prompt_edit()"); }
void Ai::send_edit(fendrel::Window&, Cx&) { record_stand_in("send_edit()"); }
void Thread::remeasure_prompt() { record_stand_in("Thread::remeasure_prompt()"); }
bool Thread::seed_due() const {
  record_stand_in("Thread::seed_due()");
  return false;
}
void Thread::seeded() { record_stand_in("Thread::seeded()"); }
void Ai::ask_handoff(std::size_t thread, protocol::Provider to, fendrel::Window&, Cx&) {
  record_stand_in("ask_handoff(" + number(thread) + ", " + provider_name(to) + ")");
}
void Thread::set_provider(protocol::Provider chosen) {
  record_stand_in("Thread::set_provider(" + provider_name(chosen) + ")");
  provider = chosen;
}

// Search, issues and import.

void Ai::outside_stopped(std::optional<std::string> error, Cx&) {
  record_stand_in("outside_stopped(" + flag(error.has_value()) + ")");
}
Thread Ai::copied_thread(protocol::Provider provider, std::vector<protocol::PastMessage> past,
                         std::optional<std::string> session, fendrel::Window& window, Cx& cx) {
  record_stand_in("copied_thread(" + provider_name(provider) + ", " + number(past.size()) + ", " + flag(session.has_value()) +
         ")");
  Thread made = thread(next_id, fendrel::SharedString("New thread"), {}, window, cx);
  ++next_id;
  made.provider = provider;
  return made;
}
void Ai::name_imported(std::uint64_t thread, Cx&) { record_stand_in("name_imported(" + number(thread) + ")"); }
std::pair<std::vector<Message>, std::uint64_t> outside::past_messages(const std::vector<protocol::PastMessage>& past,
                                                                     std::int64_t time) {
  record_stand_in("outside::past_messages(" + number(past.size()) + ", " + std::to_string(time) + ")");
  return {};
}
void Ai::search_keys(const fendrel::KeystrokeEvent&, fendrel::Window&, Cx&) { record_stand_in("search_keys()"); }
void Ai::import_next(Cx&) { record_stand_in("import_next()"); }
void Ai::import_sessions(std::vector<import::Listed> sessions, fendrel::Window&, Cx&) {
  record_stand_in("import(" + number(sessions.size()) + ")");
}
std::vector<import::Listed> import::recent(const std::vector<Listed>& listed, std::int64_t now) {
  std::vector<Listed> kept;
  for (const Listed& session : listed)
    if (session.second.updated >= now - k_recent_seconds)
      kept.push_back(session);
  return kept;
}
void Ai::run_hints(fendrel::Window&, Cx&) { record_stand_in("run_hints()"); }

// Composer, mentions, options, workspace and find.

void Ai::reset_model_cursor(Cx&) { record_stand_in("reset_model_cursor()"); }
void Ai::options_keys(const fendrel::KeystrokeEvent&, fendrel::Window&, Cx&) { record_stand_in("options_keys()"); }
void Ai::branch_keys(const fendrel::KeystrokeEvent&, fendrel::Window&, Cx&) { record_stand_in("branch_keys()"); }
void Ai::find_keys(const fendrel::KeystrokeEvent&, fendrel::Window&, Cx&) { record_stand_in("find_keys()"); }
void Ai::find_changed(fendrel::Window&, Cx&) { record_stand_in("find_changed()"); }

// Composer, options and workspace.

std::filesystem::path Ai::thread_directory(const Thread& thread) const {
  record_stand_in("thread_directory(" + number(thread.id) + ")");
  return thread.worktree ? thread.worktree->cwd : project;
}

}  // namespace desktop::ai
