// The Pi driver: command framing, response dispatch, start-up, forks, turns
// and the model and thinking-level settings. Pi's events and extension
// dialogs are in events.cpp.
#include "engine/providers/pi/driver.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "engine/providers/fields.h"
#include "engine/providers/pi/wire.h"
#include "engine/providers/texts.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::pi {

using protocol::TurnStatus;
namespace event = protocol::event;

namespace {

// The command on_commands() looks for as proof that the approval guard is loaded.
constexpr std::string_view k_guard_command = "tavrolith-guard";
constexpr std::string_view k_skills = "Codex skill attachments cannot be used with Pi. Remove them and send again.";
constexpr std::string_view k_unread_steer = "Pi finished the turn before it read this message. The message is still queued.";
constexpr std::string_view k_waiting_compaction = "Waiting for Pi to finish compacting";
constexpr std::string_view k_no_fork = "Pi could not fork this conversation: ";


}  // namespace

Pi::Pi(std::optional<std::string> resume_file, std::uint32_t pid, protocol::SessionOptions options)
    : m_resume_file(std::move(resume_file)), m_options(std::move(options)), m_pid(pid) {}

// Must be set before the first get_state answer arrives, since on_state() decides there whether to
// fork.
void Pi::set_fork_target(std::optional<std::string> target) { m_fork_target = std::move(target); }

Result<Effects> Pi::approval_rule(const std::string&, std::uint64_t) {
  return failure("Pi has no saved permission rules.");
}

// ---- Framing and dispatch -----------------------------------------------------

Effect Pi::command(json::Value object, Rpc rpc) {
  // Ids run "tvr-0", "tvr-1" and so on if m_next_id starts at 0. call_for() relies on the
  // four-character prefix when it reads the number back.
  std::string id = "tvr-" + std::to_string(m_next_id);
  ++m_next_id;
  // The type is kept with the call so that call_for() can match a refusal that names the command
  // but not the id.
  if (const json::Value* type = member(object, "type"); type && type->is_string())
    rpc.command = type->get<std::string>();
  object["id"] = id;
  m_calls[id] = std::move(rpc);
  return Effect::write(std::move(object));
}

// A command with a type and no arguments. Callers add fields, and command() adds the id.
static json::Value plain(std::string_view type) {
  json::Value object = json::Value::object();
  object["type"] = std::string(type);
  return object;
}

// The id returned may belong to no pending call, and response() checks for that.
std::optional<std::string> Pi::call_for(const json::Value& line) const {
  const json::Value* id = member(line, "id");
  if (id && id->is_string())
    return id->get<std::string>();
  // An id that is present but not text matches nothing. The search by type below is kept for lines
  // with no id at all.
  if (id)
    return std::nullopt;
  // Pi refuses a command it does not know ("Unknown command: ...") without
  // echoing its id, only its type. Pi answers in order, so the oldest pending
  // call of that type is the one refused; ignoring the answer would leave the
  // turn waiting forever.
  std::string type = string(line, "command");
  if (type.empty())
    return std::nullopt;
  std::optional<std::string> oldest;
  std::uint64_t oldest_number = 0;
  for (const auto& [call_id, rpc] : m_calls) {
    if (rpc.command != type)
      continue;
    // The numbers are compared, not the texts, because "tvr-10" sorts before "tvr-9". With both
    // pending for the same type, 9 is the older and is chosen.
    std::uint64_t number = std::strtoull(call_id.c_str() + 4, nullptr, 10);
    if (!oldest || number < oldest_number) {
      oldest = call_id;
      oldest_number = number;
    }
  }
  return oldest;
}

// Matches an answer line to its call and passes it to the handler for that kind. A line that
// matches no pending call has no effect.
Result<Effects> Pi::response(const json::Value& line) {
  std::optional<std::string> id = call_for(line);
  if (!id)
    return Effects{};
  auto found = m_calls.find(*id);
  if (found == m_calls.end())
    return Effects{};
  // The call leaves m_calls before its handler runs. Handlers ask pending() and prompt_pending()
  // and may add calls of their own, so an answered call left in place would make wrap() wait for
  // itself.
  Rpc rpc = std::move(found->second);
  m_calls.erase(found);

  Answer answer;
  const json::Value* success = member(line, "success");
  // A missing or non-boolean "success" counts as a refusal.
  answer.ok = success && success->is_boolean() && success->get<bool>();
  if (!answer.ok) {
    const json::Value* error = member(line, "error");
    answer.error = error && error->is_string() ? error->get<std::string>() : "Pi rejected the request";
  }
  if (const json::Value* data = member(line, "data"))
    answer.data = *data;

  switch (rpc.kind) {
    case Rpc::Kind::GetState: return on_state(answer);
    case Rpc::Kind::GetCommands: return on_commands(answer);
    case Rpc::Kind::Setting: return on_setting(rpc, answer);
    case Rpc::Kind::Models: return on_models(answer);
    case Rpc::Kind::Prompt: return on_prompt(rpc, answer);
    case Rpc::Kind::Steer: return on_steer(rpc, answer);
    case Rpc::Kind::ClearQueue: return on_clear_queue();
    case Rpc::Kind::Statistics: return on_statistics(rpc, answer);
    case Rpc::Kind::Abort: return on_abort();
    case Rpc::Kind::Entries: return on_entries(rpc, answer);
    case Rpc::Kind::ForkEntries: return on_fork_entries(answer);
    case Rpc::Kind::Fork: return on_fork(answer);
  }
  __builtin_unreachable();
}

// ---- Start-up -----------------------------------------------------------------

Effects Pi::initialize(attachments::Prompt prompt) {
  // The prompt waits in m_prompt through start-up: get_state, a fork and a second get_state if one
  // is wanted, then get_commands. on_commands() takes it out and begins the turn.
  m_prompt = std::move(prompt);
  Effects effects;
  effects.push_back(command(plain("get_state"), Rpc{Rpc::Kind::GetState, 0, {}, {}}));
  return effects;
}

// Runs once in a plain start and twice around a fork. The first pass then sees the session to fork
// from, the second the forked one.
Result<Effects> Pi::on_state(const Answer& answer) {
  if (!answer.ok)
    return failure("Pi did not report its session: " + answer.error);
  std::string file = string(answer.data, "sessionFile");
  if (file.empty())
    return failure("Pi did not report a session file.");
  // A file other than the one asked for means Pi did not resume the conversation, so start-up
  // fails rather than carry on in another session.
  if (m_resume_file && !same_file(*m_resume_file, file))
    return failure("Pi could not resume this conversation's native session: it no longer exists.");

  Effects effects;
  // Returns before the session is stored or announced, since the conversation will continue in the
  // fork and not in this session.
  if (m_fork_target) {
    effects.push_back(command(plain("get_entries"), Rpc{Rpc::Kind::ForkEntries, 0, {}, {}}));
    return effects;
  }
  m_session_file = file;
  const json::Value* model = member(answer.data, "model");
  m_model = model ? model_id(*model) : std::string();
  const json::Value* thinking = member(answer.data, "thinkingLevel");
  // The level stays unknown unless Pi reports it as text, and configure() treats an unknown level
  // as different from any wanted one.
  m_thinking.reset();
  if (thinking && thinking->is_string())
    m_thinking = thinking->get<std::string>();
  effects.push_back(Effect::event(event::Session{file, m_model, m_pid}));
  effects.push_back(command(plain("get_commands"), Rpc{Rpc::Kind::GetCommands, 0, {}, {}}));
  return effects;
}

// The gate before the first prompt: without the guard's command in Pi's list, start-up fails and
// the prompt is not sent.
Result<Effects> Pi::on_commands(const Answer& answer) {
  if (!answer.ok)
    return failure("Pi did not list its commands, so Tavrolith could not check its approval guard: " + answer.error);
  bool loaded = false;
  if (const json::Value* commands = member(answer.data, "commands"); commands && commands->is_array()) {
    for (const json::Value& entry : *commands) {
      const json::Value* name = member(entry, "name");
      if (name && name->is_string() && name->get<std::string>() == k_guard_command) {
        loaded = true;
        break;
      }
    }
  }
  if (!loaded)
    return failure(
        "Tavrolith's approval guard did not load in Pi, so Pi could run tools without asking. The message was not "
        "sent. Update Pi, then send again.");

  // begin() refuses until this is set.
  m_guard_ok = true;
  std::optional<attachments::Prompt> prompt = std::exchange(m_prompt, std::nullopt);
  if (!prompt)
    return Effects{};
  // stop() during start-up finds no prompt to abort and just sets m_stopping. This check has to
  // come before begin(), which clears the flag and would run the stopped prompt.
  if (m_stopping) {
    Effects effects;
    effects.push_back(Effect::event(event::Done{TurnStatus::Interrupted, std::nullopt}));
    return effects;
  }
  return begin(std::move(*prompt));
}

Result<Effects> Pi::on_fork_entries(const Answer& answer) {
  if (!answer.ok)
    return failure(std::string(k_no_fork) + answer.error);
  // fork_point() chooses from the session's entries: the turn is gone, the session is cloned
  // whole, or it is forked at one entry. The last two share Rpc::Kind::Fork, so on_fork() handles
  // both answers.
  ForkPoint point = fork_point(answer.data, m_fork_target.value_or(std::string()));
  Effects effects;
  switch (point.kind) {
    case ForkPoint::Kind::Missing:
      return failure(std::string(k_no_fork) + "its session no longer has that turn.");
    case ForkPoint::Kind::Clone:
      effects.push_back(command(plain("clone"), Rpc{Rpc::Kind::Fork, 0, {}, {}}));
      return effects;
    case ForkPoint::Kind::Fork: {
      json::Value fork = plain("fork");
      fork["entryId"] = point.entry;
      effects.push_back(command(std::move(fork), Rpc{Rpc::Kind::Fork, 0, {}, {}}));
      return effects;
    }
  }
  __builtin_unreachable();
}

Result<Effects> Pi::on_fork(const Answer& answer) {
  if (!answer.ok)
    return failure(std::string(k_no_fork) + answer.error);
  // An extension can cancel the fork in an answer that is otherwise a success, so "success" alone
  // is not enough.
  const json::Value* cancelled = member(answer.data, "cancelled");
  if (cancelled && cancelled->is_boolean() && cancelled->get<bool>())
    return failure("A Pi extension cancelled the fork of this conversation.");
  // Both must be cleared before the next get_state. A fork target left set would make on_state()
  // fork again, and the old resume file would not match the fork's new file and would fail the
  // start.
  m_fork_target.reset();
  m_resume_file.reset();
  Effects effects;
  effects.push_back(command(plain("get_state"), Rpc{Rpc::Kind::GetState, 0, {}, {}}));
  return effects;
}

// ---- Turns ----------------------------------------------------------------------

Result<Effects> Pi::begin(attachments::Prompt prompt) {
  // Both refusals come before any state changes, so a running turn is left as it was.
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  if (!m_guard_ok || m_active)
    return failure(std::string(k_busy));
  // Resets what belongs to one turn. m_model and m_thinking stay because they describe the
  // session, and m_since stays because it marks how far earlier turns have been read.
  m_active = true;
  m_stopping = false;
  m_settled = false;
  m_settled_by_end = false;
  m_wants_stats = false;
  m_user_messages = 0;
  m_assistant_messages = 0;
  m_failure.reset();
  m_activities.clear();
  m_tried.clear();
  m_prompt = std::move(prompt);

  Effects effects;
  effects.push_back(pi::status(m_options.mode == protocol::Mode::Plan ? "Planning" : "Working"));
  append(effects, configure());
  return effects;
}

// Sends one setting and returns. on_setting() calls it again after the answer, until nothing is
// left to set and the prompt goes out. m_tried limits each setting to one attempt per turn, so a
// value Pi reports differently cannot hold the prompt back forever.
Effects Pi::configure() {
  Effects effects;
  auto tried = [this](std::string_view name) {
    return std::find(m_tried.begin(), m_tried.end(), name) != m_tried.end();
  };

  if (m_options.model && *m_options.model != m_model && !tried("model")) {
    m_tried.emplace_back("model");
    const std::string& wanted = *m_options.model;
    // With exactly one slash the split is certain: "acme/large" is provider "acme" and model
    // "large". With none or several it is not, as in "acme/team/large", so on_models() looks the
    // name up in Pi's own list.
    if (std::count(wanted.begin(), wanted.end(), '/') == 1) {
      std::size_t slash = wanted.find('/');
      json::Value set = plain("set_model");
      set["provider"] = wanted.substr(0, slash);
      set["modelId"] = wanted.substr(slash + 1);
      effects.push_back(command(std::move(set), Rpc{Rpc::Kind::Setting, 0, "model", {}}));
    } else {
      effects.push_back(command(plain("get_available_models"), Rpc{Rpc::Kind::Models, 0, {}, {}}));
    }
    return effects;
  }

  // The level comes after the model because on_setting() forgets the known level once the model
  // changes.
  if (m_options.effort && (!m_thinking || *m_thinking != *m_options.effort) && !tried("thinking")) {
    m_tried.emplace_back("thinking");
    json::Value set = plain("set_thinking_level");
    set["level"] = *m_options.effort;
    effects.push_back(command(std::move(set), Rpc{Rpc::Kind::Setting, 0, "thinking", {}}));
    return effects;
  }

  // Taking the prompt out of m_prompt keeps it from being sent twice.
  std::optional<attachments::Prompt> prompt = std::exchange(m_prompt, std::nullopt);
  if (!prompt)
    return effects;
  return send(message("prompt", *prompt));
}

// Sends the prompt, or holds it in m_queued while Pi is compacting. A held prompt does not count
// as sent, so steer() refuses and stop() can drop it without asking Pi.
Effects Pi::send(json::Value prompt_command) {
  Effects effects;
  if (m_compacting) {
    m_queued = std::move(prompt_command);
    effects.push_back(pi::status(k_waiting_compaction));
    return effects;
  }
  m_prompt_sent = true;
  // The number goes with this prompt's call and its wrap-up calls, so their handlers can ignore
  // answers from an earlier prompt.
  ++m_prompts;
  // The copy must be made before the move below. on_prompt() needs it to queue the prompt again if
  // Pi refuses it because of compaction.
  m_sent = prompt_command;
  effects.push_back(command(std::move(prompt_command), Rpc{Rpc::Kind::Prompt, m_prompts, {}, {}}));
  return effects;
}

Result<Effects> Pi::steer(std::uint64_t request, attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  if (!m_prompt_sent || m_settled || m_stopping)
    return failure("Pi has finished this turn. The message is still queued.");
  // Requests wait here in the order they were sent. One still waiting when the queue is cleared or
  // the turn finishes is reported as unread.
  m_steers.push_back(request);
  Effects effects;
  effects.push_back(command(message("steer", prompt), Rpc{Rpc::Kind::Steer, request, {}, {}}));
  return effects;
}

// Answers each open dialog as cancelled and reports its request as resolved. Sorting the ids gives
// the effects a fixed order, whatever order m_dialogs is walked in.
Effects Pi::cancel_dialogs() {
  std::vector<std::string> ids;
  ids.reserve(m_dialogs.size());
  for (const auto& [id, dialog] : m_dialogs)
    ids.push_back(id);
  std::sort(ids.begin(), ids.end());
  m_dialogs.clear();

  Effects effects;
  json::Value cancelled = json::Value::object();
  cancelled["cancelled"] = true;
  for (const std::string& id : ids) {
    effects.push_back(reply(id, cancelled));
    effects.push_back(Effect::event(event::RequestResolved{id}));
  }
  return effects;
}

Effects Pi::stop() {
  m_stopping = true;
  // A queued prompt never reached Pi, so there is nothing to abort and no answer to wait for. The
  // turn ends at once.
  if (m_queued) {
    m_queued.reset();
    return finish(TurnStatus::Interrupted, std::nullopt);
  }
  Effects effects = cancel_dialogs();
  // The queue is cleared before the abort, so waiting steers are asked back first. If no prompt
  // has been sent yet, m_stopping alone does the work: on_commands(), on_setting() and on_models()
  // check it and end the turn.
  if (m_prompt_sent && !m_settled) {
    effects.push_back(command(plain("clear_queue"), Rpc{Rpc::Kind::ClearQueue, 0, {}, {}}));
    effects.push_back(command(plain("abort"), Rpc{Rpc::Kind::Abort, 0, {}, {}}));
  }
  return effects;
}

// Ends the turn whatever its outcome. Calls still in m_calls are left there, and their handlers
// check m_active, the prompt number or both before acting on a late answer.
Effects Pi::finish(TurnStatus status, std::optional<std::string> error) {
  m_active = false;
  m_prompt_sent = false;
  m_settled = false;
  m_settled_by_end = false;
  m_prompt.reset();
  m_queued.reset();
  m_sent.reset();

  Effects effects = cancel_dialogs();
  while (!m_steers.empty()) {
    effects.push_back(Effect::event(event::SteerResult{m_steers.front(), std::string(k_unread_steer)}));
    m_steers.pop_front();
  }

  std::vector<protocol::Activity> open;
  for (const auto& [id, record] : m_activities) {
    // Activities that have already ended keep the state they were last reported with.
    if (record.state == protocol::ActivityState::Running || record.state == protocol::ActivityState::Waiting)
      open.push_back(record);
  }
  // Sorting by id gives the closing events a fixed order.
  std::sort(open.begin(), open.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
  for (protocol::Activity& record : open) {
    // In a completed turn, an activity still open has an unknown outcome. In a failed or
    // interrupted one it is marked interrupted.
    record.state =
        status == TurnStatus::Completed ? protocol::ActivityState::Unknown : protocol::ActivityState::Interrupted;
    effects.push_back(Effect::event(event::Activity{std::move(record)}));
  }

  // Done goes last so that steer results and activities reach the reader before the turn's end.
  effects.push_back(Effect::event(event::Done{status, std::move(error)}));
  return effects;
}

bool Pi::pending(Rpc::Kind kind) const {
  return std::any_of(m_calls.begin(), m_calls.end(), [kind](const auto& call) { return call.second.kind == kind; });
}

// Counts the current prompt alone. With m_prompts at 3, an unanswered call for prompt 2 does not
// matter.
bool Pi::prompt_pending() const {
  return std::any_of(m_calls.begin(), m_calls.end(), [this](const auto& call) {
    return call.second.kind == Rpc::Kind::Prompt && call.second.number == m_prompts;
  });
}

// Does the next closing step of a settled turn, one per call: clear leftover steers, read the
// entries, then read the statistics. on_entries() sets m_wants_stats and calls back here, and
// on_statistics() finishes the turn.
Effects Pi::wrap() {
  Effects effects;
  // One of these answers is still due, and its handler either calls wrap() again or finishes the
  // turn. Going on now could send the same step twice.
  if (pending(Rpc::Kind::Steer) || pending(Rpc::Kind::ClearQueue) || pending(Rpc::Kind::Statistics) ||
      pending(Rpc::Kind::Entries))
    return effects;
  // on_clear_queue() empties m_steers whatever Pi answers, so this step does not repeat.
  if (!m_steers.empty()) {
    effects.push_back(command(plain("clear_queue"), Rpc{Rpc::Kind::ClearQueue, 0, {}, {}}));
    return effects;
  }
  if (m_wants_stats) {
    effects.push_back(command(plain("get_session_stats"), Rpc{Rpc::Kind::Statistics, m_prompts, {}, {}}));
    return effects;
  }
  json::Value entries = plain("get_entries");
  // Passes on the last leaf id seen by on_entries(). It is absent until one has been read.
  if (m_since)
    entries["since"] = *m_since;
  effects.push_back(command(std::move(entries), Rpc{Rpc::Kind::Entries, m_prompts, {}, {}}));
  return effects;
}

static bool handled(const json::Value& data) { return string(data, "disposition") == "handled"; }

Effects Pi::on_prompt(const Rpc& rpc, const Answer& answer) {
  // An answer for an earlier prompt, or one that comes after the turn has ended, must not touch
  // the current turn.
  if (!m_active || rpc.number != m_prompts)
    return {};
  if (!answer.ok) {
    // Pi can refuse a prompt that crossed with the start of a compaction. The prompt goes back
    // from m_sent to m_queued and the turn stays open. After stop() this path is skipped and the
    // turn ends instead.
    if (m_compacting && !m_stopping &&
        answer.error.starts_with("Cannot submit a prompt while compaction is in progress")) {
      // Makes the prompt count as unsent again, so steer() refuses and stop() drops the queued
      // copy.
      m_prompt_sent = false;
      if (m_sent)
        m_queued = std::exchange(m_sent, std::nullopt);
      Effects effects;
      effects.push_back(pi::status(k_waiting_compaction));
      return effects;
    }
    // A refusal after stop() is reported as an interruption, not as a failure.
    if (m_stopping)
      return finish(TurnStatus::Interrupted, std::nullopt);
    return finish(TurnStatus::Failed, answer.error);
  }
  // A prompt Pi reports as "handled" completes the turn at once, without the steps in wrap().
  if (handled(answer.data))
    return finish(TurnStatus::Completed, std::nullopt);
  Effects effects;
  // stop() came before Pi had answered the prompt. on_abort() ignores an abort answered while the
  // prompt is pending, so another is sent now, and its answer can end the turn.
  if (m_stopping)
    effects.push_back(command(plain("abort"), Rpc{Rpc::Kind::Abort, 0, {}, {}}));
  return effects;
}

Effects Pi::on_steer(const Rpc& rpc, const Answer& answer) {
  Effects effects;
  auto waiting = std::find(m_steers.begin(), m_steers.end(), rpc.number);
  // An accepted steer stays in m_steers, as accepted does not yet mean read. A request already
  // reported by on_clear_queue() or finish() is no longer found, so it gets no second result.
  if (waiting != m_steers.end() && (!answer.ok || handled(answer.data))) {
    m_steers.erase(waiting);
    std::optional<std::string> error;
    if (!answer.ok)
      error = answer.error;
    effects.push_back(Effect::event(event::SteerResult{rpc.number, std::move(error)}));
  }
  // Runs for accepted steers too, because wrap() may have been waiting for just this answer.
  if (m_active && m_settled)
    append(effects, wrap());
  return effects;
}

// Does not look at whether Pi agreed: either way the steers still waiting are reported as unread,
// so their senders are not left without a result.
Effects Pi::on_clear_queue() {
  Effects effects;
  while (!m_steers.empty()) {
    effects.push_back(Effect::event(event::SteerResult{m_steers.front(), std::string(k_unread_steer)}));
    m_steers.pop_front();
  }
  if (m_active && m_settled)
    append(effects, wrap());
  return effects;
}

Effects Pi::on_entries(const Rpc& rpc, const Answer& answer) {
  if (!m_active || rpc.number != m_prompts)
    return {};
  // Set even when the answer is a failure. Otherwise wrap() would ask for the entries again and
  // again and never reach the statistics.
  m_wants_stats = true;
  Effects effects;
  const json::Value* leaf = member(answer.data, "leafId");
  // Without a leaf id or a session file there is no turn id to report, but the wrap-up still goes
  // on. The id has the form "file:leaf".
  if (answer.ok && leaf && leaf->is_string() && m_session_file) {
    std::string id = leaf->get<std::string>();
    effects.push_back(Effect::event(event::TurnId{*m_session_file + ":" + id}));
    m_since = std::move(id);
  }
  append(effects, wrap());
  return effects;
}

Effects Pi::on_statistics(const Rpc& rpc, const Answer& answer) {
  if (!m_active || rpc.number != m_prompts)
    return {};
  Effects effects;
  // Failed statistics cost the turn its usage report but not its outcome.
  if (answer.ok)
    effects = providers::pi_stats(answer.data);
  // A failure noted during the turn decides its status here. finish() is appended last, so the
  // usage comes before Done.
  std::optional<std::string> failed = std::exchange(m_failure, std::nullopt);
  if (failed)
    append(effects, finish(TurnStatus::Failed, std::move(failed)));
  else
    append(effects, finish(TurnStatus::Completed, std::nullopt));
  return effects;
}

Effects Pi::on_abort() {
  // While the prompt is unanswered the abort may have come too early to stop it. on_prompt() then
  // finishes the turn or sends a second abort.
  if (!m_active || prompt_pending())
    return {};
  return finish(TurnStatus::Interrupted, std::nullopt);
}

// ---- Model and thinking level ----------------------------------------------------

Effects Pi::on_setting(const Rpc& rpc, const Answer& answer) {
  if (!m_active)
    return {};
  // stop() sends no abort before the prompt is out, so a turn stopped during its settings ends
  // here.
  if (m_stopping)
    return finish(TurnStatus::Interrupted, std::nullopt);
  if (!answer.ok)
    return finish(TurnStatus::Failed, "Pi did not accept its " + rpc.setting + " setting: " + answer.error);
  // Takes the model from Pi's answer and forgets the thinking level, which may not hold for the
  // new model. configure() then sends the wanted level. That answer does not set m_thinking here;
  // m_tried is what lets configure() move on to the prompt.
  if (rpc.setting == "model") {
    m_model = model_id(answer.data);
    m_thinking.reset();
  }
  return configure();
}

// Reached when configure() could not split the wanted name. Each listed model is compared by its
// full model_id(), so slashes inside a name do no harm.
Effects Pi::on_models(const Answer& answer) {
  if (!m_active)
    return {};
  if (m_stopping)
    return finish(TurnStatus::Interrupted, std::nullopt);
  if (!answer.ok)
    return finish(TurnStatus::Failed, "Pi did not list its models: " + answer.error);
  std::string wanted = m_options.model.value_or(std::string());
  if (const json::Value* models = member(answer.data, "models"); models && models->is_array()) {
    for (const json::Value& entry : *models) {
      if (model_id(entry) != wanted)
        continue;
      json::Value set = plain("set_model");
      // Provider and id come from the matching entry itself, so the wanted name is never split.
      // The answer goes to on_setting() like that of a direct set_model.
      set["provider"] = entry["provider"];
      set["modelId"] = entry["id"];
      Effects effects;
      effects.push_back(command(std::move(set), Rpc{Rpc::Kind::Setting, 0, "model", {}}));
      return effects;
    }
  }
  // Also reached when Pi's answer has no list of models.
  return finish(TurnStatus::Failed, "Pi no longer offers " + wanted + ". Refresh models and choose again.");
}

}  // namespace engine::providers::pi
