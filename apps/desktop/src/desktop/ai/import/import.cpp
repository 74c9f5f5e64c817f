// The finder lists one agent at a time so that one failing agent never hides
// the other's sessions; its answers are tied to it by their check number.
#include "desktop/ai/import/import.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "desktop/ai/model.h"
#include "engine/protocol/command.h"

namespace desktop::ai::import {

namespace protocol = engine::protocol;

namespace {

// Lists the outside sessions of two agents in turn, filters them by age, gathers the ids that
// threads already hold, and counts import rows by state. Finder::list sends the request for the
// current stage, and Finder::listed merges the answer, advances the stage and calls list again
// until stage 2.
protocol::Provider stage_provider(std::uint64_t stage) {
  return stage == 0 ? protocol::Provider::Claude : protocol::Provider::Codex;
}

}  // namespace

Finder Finder::make(std::filesystem::path cwd, std::vector<std::string> known, std::uint64_t check) {
  Finder finder;
  finder.cwd = std::move(cwd);
  finder.known = std::move(known);
  finder.check = check;
  return finder;
}

void Finder::list(EnginePage* page) {
  // Only a failed send repeats the loop. After a good one the stage stays put, since listed uses
  // it to tell which agent answered.
  while (stage < 2) {
    base::Result<void> sent = page ? page->send(protocol::command::ListSessions{page->id(), check, stage_provider(stage), cwd, known})
                                   : base::Result<void>(base::failure(std::string(k_closed)));
    if (sent)
      return;
    if (!error)
      error = sent.error().message;
    ++stage;
  }
}

bool Finder::listed(EnginePage* page, std::uint64_t answer, std::vector<protocol::SavedSession> sessions,
                    std::optional<std::string> answer_error) {
  // A finder that was stopped is at stage 2, so it drops even a late answer that has the right
  // number.
  if (stage >= 2 || answer != check)
    return false;
  const protocol::Provider provider = stage_provider(stage);
  results.reserve(results.size() + sessions.size());
  for (protocol::SavedSession& session : sessions)
    results.emplace_back(provider, std::move(session));
  std::ranges::stable_sort(results, [](const Listed& a, const Listed& b) { return a.second.updated > b.second.updated; });
  if (answer_error && !error)
    error = std::move(answer_error);
  // An answer with an error advances too. The stage must move before the next call, or the same
  // agent would be asked again.
  ++stage;
  list(page);
  return true;
}

void Finder::stopped(std::string_view reason) {
  // A listing that is already complete gains no error from a later disconnection.
  if (stage >= 2)
    return;
  stage = 2;
  if (!error)
    error = std::string(reason);
}

std::vector<Listed> recent(const std::vector<Listed>& listed, std::int64_t now) {
  std::vector<Listed> kept;
  // With `now` at 3,000,000 the cut-off is 408,000: a session updated then is kept, one at 407,999
  // is not.
  for (const Listed& session : listed)
    if (session.second.updated >= now - k_recent_seconds)
      kept.push_back(session);
  return kept;
}

std::vector<Listed> recent(const std::vector<Listed>& listed) {
  const auto now = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch());
  return recent(listed, static_cast<std::int64_t>(now.count()));
}

std::vector<std::string> known_sessions(const std::vector<Thread>& threads) {
  std::vector<std::string> out;
  // The set only detects repeats; `out` keeps the order in which ids were met.
  std::set<std::string> seen;
  const auto add = [&](const std::optional<std::string>& id) {
    if (id && seen.insert(*id).second)
      out.push_back(*id);
  };
  for (const Thread& thread : threads) {
    add(thread.session_id);
    add(thread.fork_at);
    add(thread.imported);
    for (const std::string& replaced : thread.replaced)
      add(replaced);
  }
  return out;
}

}  // namespace desktop::ai::import

namespace desktop::ai {

std::size_t Import::finished() const {
  // Relies on the order of the enum: Imported and Failed must stay after the unfinished states.
  return static_cast<std::size_t>(std::ranges::count_if(
      rows, [](const auto& entry) { return entry.second.state >= ImportRow::Imported; }));
}

std::size_t Import::copied() const {
  return static_cast<std::size_t>(
      std::ranges::count_if(rows, [](const auto& entry) { return entry.second.state == ImportRow::Imported; }));
}

// With 2 of 5 rows finished this is 3. With all 5 finished it stays 5, and with no rows it is 0.
std::size_t Import::copying() const { return std::min(finished() + 1, rows.size()); }

}  // namespace desktop::ai
