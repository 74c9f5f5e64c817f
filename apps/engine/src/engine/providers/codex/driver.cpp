// The Codex driver: request bookkeeping, the start sequence (initialize,
// model catalogue, thread start, resume and unarchive), turns (start, steer,
// stop, interrupt), the end of a turn and the time limits.
#include "engine/providers/codex/driver.h"

#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "engine/catalog/validate.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/codex/wire.h"
#include "engine/providers/fields.h"
#include "engine/providers/texts.h"
#include "engine/runtime/runtime.h"

namespace engine::providers::codex {

using activity::at;
using activity::text_field;
using protocol::Mode;
using protocol::Permission;
using protocol::TurnStatus;

namespace {

constexpr std::string_view k_rejected = "Codex rejected the request";
constexpr std::string_view k_resume_failed = "Codex could not resume this conversation's native thread: ";
constexpr std::string_view k_start_limit = "Codex did not start the turn within 30 seconds. Send again to retry.";
constexpr std::string_view k_steer_limit =
    "Codex did not confirm the steering message within 30 seconds. It remains queued; check the response before "
    "sending it again.";

// Plan mode is tested before the permission in the policy, reviewer and sandbox choices. With Plan
// and FullAccess together, Codex is told "on-request", "user" and a read-only sandbox.
bool plan(const protocol::SessionOptions& options) { return options.mode == Mode::Plan; }

std::string approval_policy(const protocol::SessionOptions& options) {
  return !plan(options) && options.permission == Permission::FullAccess ? "never" : "on-request";
}

std::string approvals_reviewer(const protocol::SessionOptions& options) {
  return !plan(options) && options.permission == Permission::Auto ? "auto_review" : "user";
}

json::Value optional_text(const std::optional<std::string>& text) {
  return text ? json::Value(*text) : json::Value();
}

// The reply's turn id: result.turn.id when it is a text.
std::optional<std::string> reply_turn(const json::Value& result) {
  std::optional<std::string_view> turn = text_field(at(result, "turn"), "id");
  return turn ? std::optional<std::string>(*turn) : std::nullopt;
}

// A path as the text Codex reads, refused when it is not UTF-8.
Result<std::string> path_text(const std::filesystem::path& path, std::string_view what) {
  // The native bytes are checked and returned unchanged. Only the error message goes through the
  // lossy conversion, so the message itself stays valid text.
  if (json::valid_utf8(path.native()))
    return path.native();
  return failure("Codex cannot be given the " + std::string(what) + " " + json::lossy_utf8(path.native()) +
                 " because its path is not valid UTF-8. Rename it or remove it from the message, then send again.");
}

}  // namespace

Codex::Codex(const std::filesystem::path& folder, std::optional<std::string> thread, std::uint32_t pid,
             protocol::SessionOptions options, Now now, runtime::Duration reply_limit)
    : m_folder(json::lossy_utf8(folder.native())),
      m_options(std::move(options)),
      m_pid(pid),
      m_thread_id(std::move(thread)),
      m_now(driver_clock(std::move(now))),
      m_reply_limit(reply_limit) {}

// ---- Request bookkeeping -------------------------------------------------------

Effect Codex::call(std::string_view method, json::Value params, Rpc rpc) {
  // Ids count up from 1 and each is used for one request, which lets reply() match an answer to
  // its call. The send time stored beside the kind is what poll() measures the reply limit from.
  std::uint64_t id = m_next_id++;
  m_calls[id] = Call{rpc, m_now()};
  json::Value message = json::Value::object();
  message["id"] = id;
  message["method"] = std::string(method);
  message["params"] = std::move(params);
  return Effect::write(std::move(message));
}

Effect Codex::session() const {
  return event(protocol::event::Session{m_thread_id.value_or(""), m_model, m_pid});
}

void Codex::retire(const std::string& turn) {
  // The list works as a queue: with eight turns stored, retiring a ninth drops the oldest. Turns
  // older than that are no longer recognised by retired().
  if (m_retired_turns.size() >= k_retired_turns)
    m_retired_turns.pop_front();
  m_retired_turns.push_back(turn);
}

bool Codex::retired(std::string_view turn) const {
  return std::find(m_retired_turns.begin(), m_retired_turns.end(), turn) != m_retired_turns.end();
}

// Closes every waiting server request without the user, each with a refusal in the shape its
// method expects: empty answers, a cancel, an empty permission set or a declined decision. stop()
// and finish() both rely on it to leave nothing pending.
Effects Codex::resolve_pending() {
  Effects effects;
  for (auto& [key, pending] : m_pending) {
    json::Value result = json::Value::object();
    if (pending.method == "item/tool/requestUserInput") {
      result["answers"] = json::Value::object();
    } else if (pending.method == "mcpServer/elicitation/request") {
      result["action"] = "cancel";
      result["content"] = nullptr;
      result["_meta"] = nullptr;
    } else if (pending.method == "item/permissions/requestApproval") {
      result["permissions"] = json::Value::object();
      result["scope"] = "turn";
    } else {
      result["decision"] = pending.request.deny_stops_turn ? "cancel" : "decline";
    }
    // The answer carries back the id exactly as Codex sent it, while the event uses the map key
    // that the request was shown under. Both are needed, one for each side.
    effects.push_back(Effect::write(answer(pending.id, std::move(result))));
    effects.push_back(event(protocol::event::RequestResolved{key}));
  }
  // Cleared after the loop, because erasing entries while iterating would invalidate the iterator
  // in use.
  m_pending.clear();
  return effects;
}

// Ends the current turn: clears the running flag, retires the turn, refuses what still waits and
// reports Done last, after the resolved requests. It leaves m_turn_id and m_stopping as they are;
// begin() resets both for the next turn.
Effects Codex::finish(std::optional<std::string> turn, TurnStatus status, std::optional<std::string> error) {
  m_running = false;
  // A start request that is still unanswered must not outlive its turn. Once erased, its reply
  // finds no call in reply() and poll() cannot time it out during a later turn.
  std::erase_if(m_calls, [](const auto& entry) { return entry.second.rpc.kind == Rpc::Kind::TurnStart; });
  // The id is absent when the turn ends before Codex has named it, as in the time limit case of
  // poll().
  if (turn)
    retire(*turn);
  Effects effects = resolve_pending();
  m_changed_paths.clear();
  effects.push_back(event(protocol::event::Done{status, std::move(error)}));
  return effects;
}

// ---- Start sequence ------------------------------------------------------------

Effects Codex::initialize(attachments::Prompt prompt) {
  // The prompt cannot go out yet, since a turn needs a ready thread. It waits here until
  // on_thread_start() passes it to begin().
  m_queued_prompt = std::move(prompt);
  json::Value client = json::Value::object();
  client["name"] = "tavrolith";
  client["title"] = "Tavrolith";
  client["version"] = "0.1.0";
  json::Value capabilities = json::Value::object();
  capabilities["experimentalApi"] = true;
  json::Value params = json::Value::object();
  params["clientInfo"] = std::move(client);
  params["capabilities"] = std::move(capabilities);
  return {call("initialize", std::move(params), Rpc{Rpc::Kind::Initialize})};
}

Effect Codex::start_thread() {
  json::Value params = json::Value::object();
  params["cwd"] = m_folder;
  params["approvalPolicy"] = approval_policy(m_options);
  params["approvalsReviewer"] = approvals_reviewer(m_options);
  // Auto and any other permission not named below keep "workspace-write". Plan mode is tested
  // first, so it wins over FullAccess.
  std::string sandbox = "workspace-write";
  if (plan(m_options) || m_options.permission == Permission::ReadOnly)
    sandbox = "read-only";
  else if (m_options.permission == Permission::FullAccess)
    sandbox = "danger-full-access";
  params["sandbox"] = sandbox;
  if (m_options.model)
    params["model"] = *m_options.model;
  if (m_options.effort) {
    json::Value config = json::Value::object();
    config["model_reasoning_effort"] = *m_options.effort;
    params["config"] = std::move(config);
  }
  if (m_options.tier)
    params["serviceTier"] = *m_options.tier;
  // Starting and resuming share the parameters above, and resuming adds the thread id. Both are
  // recorded as ThreadStart, so either reply reaches on_thread_start() or
  // on_thread_start_failed().
  if (!m_thread_id)
    return call("thread/start", std::move(params), Rpc{Rpc::Kind::ThreadStart});
  params["threadId"] = *m_thread_id;
  params["excludeTurns"] = true;
  return call("thread/resume", std::move(params), Rpc{Rpc::Kind::ThreadStart});
}

Reading Codex::reply(std::uint64_t id, const json::Value& message) {
  auto found = m_calls.find(id);
  // A reply without a recorded call is ignored. This happens, for example, when poll() has already
  // expired a steer or finish() has erased the start of an ended turn.
  if (found == m_calls.end())
    return Reading(Effects{});
  // The Rpc is copied and its entry erased before any handler runs, because the handlers add and
  // erase calls themselves. It also means that a second reply with the same id has no effect.
  Rpc rpc = found->second.rpc;
  m_calls.erase(found);

  const json::Value& error = at(message, "error");
  if (!error.is_null()) {
    std::optional<std::string_view> text = text_field(error, "message");
    std::string failed(text.value_or(k_rejected));
    switch (rpc.kind) {
      case Rpc::Kind::Initialize:
      // A failure here is returned as an error instead of as effects, since no thread exists yet
      // that could run a turn.
      case Rpc::Kind::ModelList: return failure(std::move(failed));
      case Rpc::Kind::ThreadStart: return on_thread_start_failed(failed);
      case Rpc::Kind::Unarchive:
        if (!m_thread_id)
          return failure(std::move(failed));
        return failure(std::string(k_resume_failed) + failed);
      case Rpc::Kind::TurnStart: return Reading(on_turn_start_failed(failed));
      // poll() has already reported this turn as failed, so a late refusal adds nothing.
      case Rpc::Kind::LateTurnStart: return Reading(Effects{});
      // A refused interrupt only changes the status line. The turn is not ended here.
      case Rpc::Kind::Interrupt: return Reading(Effects{status_event("Stopping: " + failed)});
      case Rpc::Kind::Steer:
        // The desktop's own request number comes back with the error, so the result can be matched
        // to the message that was to be steered. A success sends the same event without an error.
        return Reading(Effects{event(protocol::event::SteerResult{rpc.steer, std::move(failed)})});
    }
    __builtin_unreachable();
  }

  const json::Value& result = at(message, "result");
  switch (rpc.kind) {
    case Rpc::Kind::Initialize: return on_initialize();
    case Rpc::Kind::ModelList: return on_model_list(result);
    case Rpc::Kind::ThreadStart: return on_thread_start(result);
    // The thread id is still set, so this second start_thread() sends thread/resume again.
    case Rpc::Kind::Unarchive: return Reading(Effects{start_thread()});
    case Rpc::Kind::TurnStart: return Reading(on_turn_start(result));
    case Rpc::Kind::LateTurnStart: return Reading(on_late_turn_start(result));
    case Rpc::Kind::Interrupt: return Reading(Effects{});
    case Rpc::Kind::Steer: return Reading(Effects{event(protocol::event::SteerResult{rpc.steer, std::nullopt})});
  }
  __builtin_unreachable();
}

Reading Codex::on_initialize() {
  json::Value initialized = json::Value::object();
  initialized["method"] = "initialized";
  Effects effects{Effect::write(std::move(initialized))};
  // The catalogue is fetched only when a model, effort or tier was chosen, because only those
  // choices have to be validated. Without them the thread starts at once.
  if (m_options.model || m_options.effort || m_options.tier)
    effects.push_back(call("model/list", catalog::codex_list_params(std::nullopt), Rpc{Rpc::Kind::ModelList}));
  else
    effects.push_back(start_thread());
  return Reading(std::move(effects));
}

Reading Codex::on_model_list(const json::Value& result) {
  Result<std::optional<std::string>> next = m_catalog.page(result);
  if (!next)
    return std::unexpected(std::move(next).error());
  // Each page that names a next cursor leads to one more request, and validation waits for the
  // last page. With three pages, model/list is sent three times before the thread starts.
  if (*next)
    return Reading(Effects{call("model/list", catalog::codex_list_params(*next), Rpc{Rpc::Kind::ModelList})});
  Result<void> valid = catalog::validate(m_options, m_catalog.models());
  if (!valid)
    return std::unexpected(std::move(valid).error());
  // A chosen model without a chosen effort takes that model's default effort. Storing it in
  // m_options makes start_thread() and begin() send it just like a choice of the user.
  if (!m_options.effort && m_options.model) {
    for (const protocol::ModelOption& model : m_catalog.models()) {
      if (model.id == *m_options.model) {
        m_options.effort = model.default_effort;
        break;
      }
    }
  }
  return Reading(Effects{start_thread()});
}

Reading Codex::on_thread_start(const json::Value& result) {
  std::optional<std::string_view> id = text_field(at(result, "thread"), "id");
  if (!id)
    return failure("Codex did not return a thread ID");
  // A chat without a thread accepts the id it is given. A resumed chat must get its own id back:
  // if it asked for "a" and the reply says "b", it stops here, before the queued prompt is sent.
  if (!m_thread_id) {
    m_fresh_thread = true;
  } else if (*m_thread_id != *id) {
    return failure("Codex resumed a different thread than this conversation's. Nothing was sent.");
  } else {
    m_fresh_thread = false;
  }
  m_thread_id = std::string(*id);
  m_model = string(result, "model");
  if (m_model.empty())
    return failure("Codex did not return its active model for this mode.");
  // The effort in the options wins over the one Codex reports. If neither exists, the value is
  // cleared, and begin() leaves "reasoning_effort" out.
  if (m_options.effort)
    m_effort = m_options.effort;
  else if (std::optional<std::string_view> effort = text_field(result, "reasoningEffort"))
    m_effort = std::string(*effort);
  else
    m_effort.reset();
  // Must be set before the call to begin() below, which refuses to run until the thread is ready.
  m_thread_ready = true;

  // A stop during the start sequence finds no turn to interrupt, only m_stopping set. The waiting
  // prompt is dropped here and the turn reported as interrupted, without a turn/start ever being
  // sent.
  if (m_stopping && m_queued_prompt) {
    m_queued_prompt.reset();
    return Reading(Effects{event(protocol::event::Done{TurnStatus::Interrupted, std::nullopt})});
  }
  Effects effects;
  // Only a resumed thread reports its session here. For a new one, m_fresh_thread stays true.
  if (!m_fresh_thread)
    effects.push_back(session());
  if (m_queued_prompt) {
    // The prompt is moved out and the queue emptied before begin() runs, so a failure there cannot
    // leave it queued for a second sending.
    attachments::Prompt prompt = std::move(*m_queued_prompt);
    m_queued_prompt.reset();
    Result<Effects> begun = begin(std::move(prompt));
    if (!begun)
      return std::unexpected(std::move(begun).error());
    append(effects, std::move(*begun));
  }
  return Reading(std::move(effects));
}

Reading Codex::on_thread_start_failed(const std::string& error) {
  // An archived thread is restored once per driver. The path is resume, refusal, unarchive,
  // resume; if the second resume also says the thread is archived, the flag sends it on to the
  // plain failure below.
  if (m_thread_id && !m_unarchive_tried && archived(error)) {
    m_unarchive_tried = true;
    json::Value params = json::Value::object();
    params["threadId"] = *m_thread_id;
    return Reading(Effects{status_event("Restoring the archived Codex thread"),
                           call("thread/unarchive", std::move(params), Rpc{Rpc::Kind::Unarchive})});
  }
  if (!m_thread_id)
    return failure(error);
  if (error.find("active writer") != std::string::npos)
    return failure(
        "Codex could not resume this conversation: another Codex session has it open. Close it there, then send "
        "again.");
  return failure(std::string(k_resume_failed) + error);
}

bool archived(std::string_view error) {
  // Matching ignores ASCII case and looks for fixed phrases. "Thread X IS ARCHIVED" matches, while
  // "archived thread" does not, because the leading " is " is part of the phrase.
  std::string lower = activity::ascii_lower(error);
  return lower.find(" is archived") != std::string::npos || lower.find("codex unarchive") != std::string::npos;
}

// ---- Turns ---------------------------------------------------------------------

Result<json::Value> Codex::input(const attachments::Prompt& prompt) {
  json::Value items = json::Value::array();
  json::Value text = json::Value::object();
  text["type"] = "text";
  text["text"] = prompt.text;
  items.push_back(std::move(text));
  for (const protocol::Attachment& skill : prompt.skills) {
    json::Value item = json::Value::object();
    item["type"] = "skill";
    item["name"] = skill.name;
    // TRY leaves the function with the error, so one unusable path refuses the whole message and
    // no partial list is returned.
    item["path"] = TRY(path_text(skill.path, "skill"));
    items.push_back(std::move(item));
  }
  for (const attachments::PromptImage& image : prompt.images) {
    json::Value item = json::Value::object();
    item["type"] = "localImage";
    item["path"] = TRY(path_text(image.path, "image"));
    items.push_back(std::move(item));
  }
  return items;
}

Result<Effects> Codex::begin(attachments::Prompt prompt) {
  // One turn runs at a time, and none before the thread has been confirmed.
  if (!m_thread_ready || m_running)
    return failure(std::string(k_busy));
  // The input is built before any state changes. If a path is refused, the driver is still idle
  // and the next begin() can go ahead.
  json::Value items = TRY(input(prompt));
  // Everything that belongs to one turn is reset together. In particular, m_turn_id must be empty,
  // because on_turn_start() and poll() read a set id as proof that Codex has already named this
  // turn.
  m_running = true;
  m_stopping = false;
  m_turn_started = false;
  m_turn_id.reset();
  m_last_error.reset();
  m_running_items.clear();

  // The same choice as in start_thread(), repeated for each turn in the object form that
  // turn/start takes. The writable case names the chat's folder as its only root.
  json::Value sandbox = json::Value::object();
  if (plan(m_options) || m_options.permission == Permission::ReadOnly) {
    sandbox["type"] = "readOnly";
    sandbox["networkAccess"] = false;
  } else if (m_options.permission == Permission::FullAccess) {
    sandbox["type"] = "dangerFullAccess";
  } else {
    sandbox["type"] = "workspaceWrite";
    sandbox["writableRoots"] = json::Value::array({m_folder});
    sandbox["networkAccess"] = false;
  }
  json::Value settings = json::Value::object();
  // This is the model Codex reported for the thread, which exists even when the user chose none.
  // The optional "model" further down is sent only for an explicit choice.
  settings["model"] = m_model;
  if (m_effort)
    settings["reasoning_effort"] = *m_effort;
  json::Value collaboration = json::Value::object();
  collaboration["mode"] = plan(m_options) ? "plan" : "default";
  collaboration["settings"] = std::move(settings);

  json::Value params = json::Value::object();
  params["threadId"] = optional_text(m_thread_id);
  params["input"] = std::move(items);
  params["cwd"] = m_folder;
  params["approvalPolicy"] = approval_policy(m_options);
  params["approvalsReviewer"] = approvals_reviewer(m_options);
  params["sandboxPolicy"] = std::move(sandbox);
  params["summary"] = "auto";
  params["collaborationMode"] = std::move(collaboration);
  if (m_options.model)
    params["model"] = *m_options.model;
  if (m_options.effort)
    params["effort"] = *m_options.effort;
  if (m_options.tier)
    params["serviceTier"] = *m_options.tier;
  return Effects{status_event(plan(m_options) ? "Planning" : "Working"),
                 call("turn/start", std::move(params), Rpc{Rpc::Kind::TurnStart})};
}

Result<Effects> Codex::steer(std::uint64_t request, attachments::Prompt prompt) {
  // Steering needs the turn's id for "expectedTurnId". Between begin() and the moment the turn is
  // named, a steer is therefore refused even though the turn counts as running.
  if (!m_running || m_stopping || !m_turn_id)
    return failure("Codex has no running turn ready for steering. The message is still queued.");
  // While Codex waits for an answer from the user, steering is refused and the pending request is
  // left untouched.
  if (!m_pending.empty())
    return failure("Resolve the pending request before steering.");
  json::Value items = TRY(input(prompt));
  json::Value params = json::Value::object();
  params["threadId"] = optional_text(m_thread_id);
  params["expectedTurnId"] = *m_turn_id;
  params["input"] = std::move(items);
  return Effects{call("turn/steer", std::move(params), Rpc{Rpc::Kind::Steer, request})};
}

Effects Codex::stop() {
  // Set first, because the rest of the driver reads it: on_thread_start() drops a queued prompt,
  // on_turn_start_failed() reports an interruption instead of a failure, and steer() refuses.
  m_stopping = true;
  Effects effects = resolve_pending();
  // An interrupt is sent only once the turn is marked as started. Before that, the pending
  // requests are refused and the flag alone records the stop.
  if (m_turn_started)
    append(effects, interrupt());
  return effects;
}

Effect Codex::interrupt_turn(const std::string& turn) {
  json::Value params = json::Value::object();
  params["threadId"] = optional_text(m_thread_id);
  params["turnId"] = turn;
  return call("turn/interrupt", std::move(params), Rpc{Rpc::Kind::Interrupt});
}

Effects Codex::interrupt() {
  if (!m_turn_id)
    return {};
  return {interrupt_turn(*m_turn_id)};
}

std::optional<Effect> Codex::name_turn(const std::string& turn) {
  // The id can be learned from more than one message. Comparing first means that repeating the
  // current id produces no second TurnId event, while an empty m_turn_id never equals a text.
  if (m_turn_id == turn)
    return std::nullopt;
  m_turn_id = turn;
  return event(protocol::event::TurnId{turn});
}

bool Codex::late_start_outstanding() const {
  return std::any_of(m_calls.begin(), m_calls.end(),
                     [](const auto& entry) { return entry.second.rpc.kind == Rpc::Kind::LateTurnStart; });
}

Effects Codex::on_turn_start(const json::Value& result) {
  // Once a newer start has been answered, older expired starts are no longer waited for. Their
  // replies will then find no call and be ignored.
  std::erase_if(m_calls, [](const auto& entry) { return entry.second.rpc.kind == Rpc::Kind::LateTurnStart; });
  std::optional<std::string> turn = reply_turn(result);
  // The reply names the turn only if it is running and still unnamed. A reply that arrives after
  // the turn has ended, or one that carries a retired id, must not attach that id to the current
  // turn.
  if (!m_running || m_turn_id || !turn || retired(*turn))
    return {};
  if (std::optional<Effect> named = name_turn(*turn))
    return {std::move(*named)};
  return {};
}

Effects Codex::on_turn_start_failed(const std::string& error) {
  if (!m_running)
    return {};
  // The flag is copied before it is cleared, because it decides the outcome: a start refused after
  // the user pressed stop counts as interrupted, without showing the error.
  bool stopping = m_stopping;
  m_running = false;
  m_stopping = false;
  if (stopping)
    return {event(protocol::event::Done{TurnStatus::Interrupted, std::nullopt})};
  return {event(protocol::event::Done{TurnStatus::Failed, error})};
}

Effects Codex::on_late_turn_start(const json::Value& result) {
  std::optional<std::string> turn = reply_turn(result);
  // The turn behind an expired start is both retired and marked stale, so its id is known when
  // Codex mentions it later. No effect is sent from here.
  if (turn && !retired(*turn)) {
    retire(*turn);
    m_stale_turns.insert(*turn);
  }
  return {};
}

// ---- Time limits ---------------------------------------------------------------

Effects Codex::poll(runtime::Instant now) {
  // Ids are collected first, because handling an expired call erases and adds entries in m_calls,
  // which would disturb the loop over it.
  std::vector<std::uint64_t> expired;
  for (const auto& [id, call] : m_calls) {
    bool limited = call.rpc.kind == Rpc::Kind::TurnStart || call.rpc.kind == Rpc::Kind::Steer;
    // Only turn/start and turn/steer have a limit. With 30 seconds, a call sent at 100 is kept at
    // 129 and expires at 130. A send time later than `now` is skipped, so the difference is never
    // negative.
    if (limited && call.sent <= now && now - call.sent >= m_reply_limit)
      expired.push_back(id);
  }
  Effects effects;
  for (std::uint64_t id : expired) {
    auto found = m_calls.find(id);
    // finish() erases all TurnStart calls, so handling one expired id can remove another that is
    // still in the list.
    if (found == m_calls.end())
      continue;
    Call call = found->second;
    m_calls.erase(found);
    if (call.rpc.kind == Rpc::Kind::Steer) {
      effects.push_back(event(protocol::event::SteerResult{call.rpc.steer, std::string(k_steer_limit)}));
      continue;
    }
    if (!m_running || m_turn_id || m_stopping)
      continue;
    // Kept under its id, so that a late reply is recognised and its turn
    // interrupted when Codex reports it started.
    m_calls[id] = Call{Rpc{Rpc::Kind::LateTurnStart}, call.sent};
    // finish() erases calls of the kind TurnStart only, so the LateTurnStart entry stored just
    // above survives it. There is no id to retire, as Codex never named the turn.
    append(effects, finish(std::nullopt, TurnStatus::Failed, std::string(k_start_limit)));
  }
  return effects;
}

}  // namespace engine::providers::codex
