// The Muse Code driver: request bookkeeping, opening and resuming the session,
// turns (model switch, start, steer, stop, interrupt), the end of a turn, and
// the dispatch of every message Muse writes with the results of the driver's
// own requests.
#include "engine/providers/muse/driver.h"

#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "engine/muse/command.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/texts.h"
#include "engine/providers/turn_end.h"
#include "engine/providers/usage_reports.h"
#include "engine/usage/usage.h"

namespace engine::providers::muse {

using activity::at;
using activity::text_field;
using protocol::TurnStatus;
namespace event = protocol::event;

namespace {

constexpr std::string_view k_skills =
    "Codex skill attachments cannot be used with Muse Code. Remove them and send again.";
// Returned by steer() before anything is sent; the next text is for a steer already sent but still
// unanswered when finish() runs.
constexpr std::string_view k_not_steerable = "Muse has finished this turn. The message is still queued.";
constexpr std::string_view k_steer_late =
    "Muse finished the turn before it took this message. The message is still queued.";
constexpr std::string_view k_schema = "This Muse Code does not offer MSP schema 1. Update Muse, then send again.";
constexpr std::string_view k_other_session = "Muse Code opened a different session than the one requested.";
constexpr std::string_view k_no_projection =
    "Muse Code could not open this conversation's live view. Send again to resume it.";
constexpr std::string_view k_session_gone =
    "Muse Code could not resume this conversation's native session: it no longer exists.";

}  // namespace

// The session id is settled here, a fresh one if none was given, so command() can name the session
// before Muse has replied. m_resume records which case it was and decides how open() asks for it.
Muse::Muse(const std::filesystem::path& folder, std::optional<std::string> session, std::uint32_t pid,
           protocol::SessionOptions options, Wall wall)
    : m_options(std::move(options)), m_pid(pid), m_wall(std::move(wall)) {
  engine::muse::Roots roots = engine::muse::roots(folder);
  // Copied first and moved second; the reverse order would leave m_root without its text.
  m_root = roots.text;
  m_turn_root = std::move(roots.text);
  m_resume = session.has_value();
  m_session = session ? std::move(*session) : uuid();
  if (!m_wall)
    m_wall = [] { return usage::now(); };
}

// ---- Session and requests --------------------------------------------------------

bool Muse::full_access() const {
  // Both settings are needed: outside Agent mode, FullAccess still leads to prompting.
  return m_options.mode == protocol::Mode::Agent && m_options.permission == protocol::Permission::FullAccess;
}

// Every request of the driver's own passes through here. The call is filed under its id before the
// message goes out, because answer() can match a reply only through m_calls. Nothing is sent yet;
// the caller must pass the effect on.
Effect Muse::write(std::string_view method, json::Value params, Call call) {
  std::uint64_t id = m_next_call++;
  m_calls[id] = std::move(call);
  json::Value message = json::Value::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["method"] = std::string(method);
  message["params"] = std::move(params);
  return Effect::write(std::move(message));
}

Effect Muse::command(std::string_view method, json::Value params, Call call) {
  params["sessionId"] = m_session;
  // A caller may set its own commandId: start_turn() does, so that the command and its turn share
  // one id.
  if (!params.contains("commandId"))
    params["commandId"] = uuid();
  return write(method, std::move(params), std::move(call));
}

Effects Muse::initialize(attachments::Prompt prompt) {
  // The prompt waits in m_prompt while the handshake runs: initialize, then initialized and
  // open(), for a resumed session also the approval mode, and at last opened(), which begins the
  // turn.
  m_prompt = std::move(prompt);
  json::Value client = json::Value::object();
  client["name"] = "tavrolith";
  client["title"] = "Tavrolith";
  client["version"] = "0.1.0";
  json::Value capabilities = json::Value::object();
  capabilities["requestedCapabilities"] = json::Value::array();
  capabilities["experimentalApi"] = true;
  json::Value params = json::Value::object();
  params["clientInfo"] = std::move(client);
  params["capabilities"] = std::move(capabilities);
  return {write("initialize", std::move(params), Call{Call::Type::Initialize})};
}

Effect Muse::open() {
  std::string profile = full_access() ? ":unrestricted" : ":ask-me";
  json::Value params = json::Value::object();
  // Resuming sends neither a model nor an approval mode. The mode follows in
  // session/setApprovalMode once the session is open, and begin() switches the model if it
  // differs.
  if (m_resume) {
    params["excludeItems"] = true;
    params["permissionProfile"] = std::move(profile);
    return command("session/resume", std::move(params), Call{Call::Type::Open});
  }
  params["workspaceRoot"] = m_root;
  params["provider"] = "meta";
  params["approvalMode"] = full_access() ? "allowAll" : "promptUnmatched";
  params["permissionProfile"] = std::move(profile);
  if (m_options.model)
    params["modelId"] = *m_options.model;
  return command("session/start", std::move(params), Call{Call::Type::Open});
}

// Reached straight from the Open reply for a new session and from the Access reply for a resumed
// one. m_opened must be set before begin() is called, or begin() would park the prompt and open
// the session again.
Effects Muse::opened() {
  m_opened = true;
  Effects effects{Effect::event(event::Session{m_session, m_model, m_pid})};
  if (!m_prompt)
    return effects;
  attachments::Prompt prompt = std::move(*m_prompt);
  m_prompt.reset();
  // Checked before begin(), which clears m_stopping and would lose a stop made during the
  // handshake.
  if (m_stopping) {
    effects.push_back(Effect::event(event::Done{TurnStatus::Interrupted, std::nullopt}));
    return effects;
  }
  // No caller is waiting for this result, so a refusal is reported as a failed Done after the
  // Session event.
  Result<Effects> begun = begin(std::move(prompt));
  if (!begun) {
    effects.push_back(Effect::event(event::Done{TurnStatus::Failed, std::move(begun).error().message}));
    return effects;
  }
  effects.insert(effects.end(), std::make_move_iterator(begun->begin()), std::make_move_iterator(begun->end()));
  return effects;
}

// ---- Turns -----------------------------------------------------------------------

Result<Effects> Muse::begin(attachments::Prompt prompt) {
  // Both refusals come before any state changes, so a rejected prompt leaves a running turn
  // untouched.
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  if (m_busy)
    return failure(std::string(k_busy));
  // The session id is kept and the session asked for with session/resume. m_busy stays false here,
  // so the second begin(), called from opened(), gets past the busy check.
  if (!m_opened) {
    m_resume = true;
    m_prompt = std::move(prompt);
    return Effects{open()};
  }
  m_busy = true;
  m_stopping = false;
  m_started = false;
  m_turn.reset();
  m_items.clear();
  m_activities.clear();
  m_steers.clear();
  m_queued.clear();
  // Moved over after the clear, or it would be lost. As a member of m_queued this turn is also
  // covered by interrupt().
  if (m_idle_turn) {
    m_queued.insert(std::move(*m_idle_turn));
    m_idle_turn.reset();
  }
  Effects effects{Effect::event(event::Status{"Working"})};
  // Muse must confirm the switch before the turn starts, so the prompt is parked and the Model
  // reply calls start_turn(). m_busy is already set, which turns away a second prompt in the
  // meantime. m_model changes only on success, so a failed switch is tried again next time.
  if (m_options.model && *m_options.model != m_model) {
    m_prompt = std::move(prompt);
    json::Value model = json::Value::object();
    model["modelId"] = *m_options.model;
    model["provider"] = "meta";
    json::Value params = json::Value::object();
    params["model"] = std::move(model);
    effects.push_back(command("session/setModel", std::move(params), Call{Call::Type::Model, *m_options.model}));
    return effects;
  }
  Effects started = start_turn(std::move(prompt));
  effects.insert(effects.end(), std::make_move_iterator(started.begin()), std::make_move_iterator(started.end()));
  return effects;
}

// One fresh id serves as the provisional turn id, the commandId and the text of the call. The
// reply is matched against m_turn by that text and may replace the id with Muse's own.
Effects Muse::start_turn(attachments::Prompt prompt) {
  std::string id = uuid();
  m_turn = id;
  json::Value params = json::Value::object();
  params["input"] = input(prompt);
  params["displayText"] = prompt.text.empty() ? std::string("Image attachment") : prompt.text;
  params["workspaceRoots"] = json::Value::array({m_turn_root});
  // Muse may therefore accept the turn without starting it; the Prompt reply then says "queued".
  params["ifBusy"] = "queue";
  params["commandId"] = id;
  if (m_options.effort)
    params["reasoningEffort"] = *m_options.effort;
  return {command("turn/start", std::move(params), Call{Call::Type::Prompt, std::move(id)})};
}

Result<Effects> Muse::steer(std::uint64_t request, attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  // m_started is set once Muse has accepted the turn. Before that m_turn may hold only the
  // provisional id, which would be wrong as expectedTurnId.
  if (!m_turn || !m_busy || !m_started || m_stopping)
    return failure(std::string(k_not_steerable));
  json::Value params = json::Value::object();
  params["expectedTurnId"] = *m_turn;
  params["input"] = input(prompt);
  // Each request is recorded until it is settled, by Muse's reply or by finish(). Whichever comes
  // first removes it, so the user gets one result.
  m_steers.push_back(request);
  return Effects{command("turn/steer", std::move(params), Call{Call::Type::Steer, {}, request})};
}

// Refuses each open approval and cancels each open question, and tells the user interface they are
// resolved.
Effects Muse::withdraw() {
  Effects effects;
  std::vector<std::string> open;
  for (const auto& [id, pending] : m_pending) {
    if (pending.open)
      open.push_back(id);
  }
  for (const std::string& id : open) {
    auto found = m_pending.find(id);
    if (found == m_pending.end())
      continue;
    Pending& pending = found->second;
    // Closed but not erased, so finish() does not announce the same request as resolved a second
    // time.
    pending.open = false;
    if (pending.kind.type == Kind::Type::Approval) {
      json::Value params = pending.kind.value;
      // Sent as Quiet, not Reply: a rejected Reply would open the request again, which must not
      // happen to one being withdrawn.
      effects.push_back(decide(params, refusal(params), Call{Call::Type::Quiet}));
    } else {
      json::Value params = json::Value::object();
      params["userInputId"] = id;
      params["reason"] = std::string(k_dismissed);
      effects.push_back(command("userInput/cancel", std::move(params), Call{Call::Type::Quiet}));
    }
    effects.push_back(Effect::event(event::RequestResolved{id}));
  }
  return effects;
}

// A turn that Muse has not yet accepted cannot be interrupted here. m_stopping stays set, and the
// handler of the next reply (Initialize, Open or Access, Model, Prompt) acts on it.
Effects Muse::stop() {
  m_stopping = true;
  Effects effects = withdraw();
  if (m_busy && m_started) {
    Effects interrupted = interrupt();
    effects.insert(effects.end(), std::make_move_iterator(interrupted.begin()),
                   std::make_move_iterator(interrupted.end()));
  }
  return effects;
}

// Queued turns are interrupted as well as the current one, ahead of it. Their calls are Quiet, so
// a refusal there changes nothing, whereas a refused Interrupt for the current turn makes
// on_error() finish it.
Effects Muse::interrupt() {
  Effects effects;
  for (const std::string& id : m_queued) {
    json::Value params = json::Value::object();
    params["turnId"] = id;
    effects.push_back(command("turn/interrupt", std::move(params), Call{Call::Type::Quiet}));
  }
  if (m_turn) {
    json::Value params = json::Value::object();
    params["turnId"] = *m_turn;
    effects.push_back(command("turn/interrupt", std::move(params), Call{Call::Type::Interrupt}));
  }
  return effects;
}

// Settles everything the turn left unresolved and reports Done last, so no later effect from here
// belongs to a turn already reported as over.
Effects Muse::finish(TurnStatus status, std::optional<std::string> error) {
  m_busy = false;
  m_started = false;
  m_prompt.reset();
  Effects effects;
  // Requests closed by answered() or withdraw() were announced then. With one answered and one
  // open entry, one event is sent.
  for (const auto& [id, pending] : m_pending) {
    if (pending.open)
      effects.push_back(Effect::event(event::RequestResolved{id}));
  }
  m_pending.clear();
  for (std::uint64_t request : m_steers)
    effects.push_back(Effect::event(event::SteerResult{request, std::string(k_steer_late)}));
  m_steers.clear();
  std::vector<protocol::Activity> open;
  // Copies are used, so m_activities keeps its entries until begin() clears them for the next
  // turn.
  for (const auto& [id, activity] : m_activities)
    open.push_back(activity);
  for (protocol::Activity& activity : turn_end_activities(std::move(open), status, OpenStates::RunningOrWaiting))
    effects.push_back(Effect::event(event::Activity{std::move(activity)}));
  effects.push_back(Effect::event(event::Done{status, std::move(error)}));
  return effects;
}

// ---- Incoming messages -------------------------------------------------------------

Reading Muse::receive(json::Value value) {
  if (!value.is_object())
    return Reading(Effects{});
  std::string method = string(value, "method");
  bool has_id = value.contains("id");
  // An id together with a method is a request from Muse, which expects a reply with the same id. A
  // method alone is a notification, and a message without a method is treated as the answer to one
  // of the driver's own calls.
  if (has_id && !method.empty()) {
    json::Value reply = json::Value::object();
    reply["jsonrpc"] = "2.0";
    reply["id"] = value["id"];
    if (method == "approval/request" || method == "userInput/request") {
      // This only acknowledges receipt. The user's decision goes out later as a separate command,
      // such as approval/decide or userInput/answer.
      reply["result"] = json::Value::object();
    } else {
      json::Value error = json::Value::object();
      // The JSON-RPC code for "method not found"; replying keeps Muse from waiting on a request
      // that nobody will handle.
      error["code"] = -32601;
      error["message"] = "Tavrolith does not handle " + method + ".";
      reply["error"] = std::move(error);
    }
    return Reading(Effects{Effect::write(std::move(reply))});
  }
  if (!method.empty()) {
    const json::Value& params = at(value, "params");
    // Handled before the session check below, so usage is taken in whatever session the message
    // names, or if it names none.
    if (method == "usage/changed") {
      m_usage = params;
      return Reading(muse_limits(m_usage, m_wall()));
    }
    std::optional<std::string_view> session = text_field(params, "sessionId");
    if (!session || *session != m_session)
      return Reading(Effects{});
    return notification(method, params);
  }
  return answer(value);
}

Reading Muse::answer(const json::Value& message) {
  std::optional<std::uint64_t> id = activity::unsigned_integer(at(message, "id"));
  if (!id)
    return Reading(Effects{});
  auto found = m_calls.find(*id);
  if (found == m_calls.end())
    return Reading(Effects{});
  // The call is moved out and erased before dispatch, so a repeated reply with the same id is
  // ignored. The move must come first, since erasing destroys the entry.
  Call call = std::move(found->second);
  m_calls.erase(found);
  auto error = message.find("error");
  if (error != message.end()) {
    std::optional<std::string_view> text = text_field(*error, "message");
    // An error without a message text is shown as its raw JSON, so the user still sees something.
    return on_error(call, *error, text ? std::string(*text) : json::dump(*error));
  }
  return on_success(call, at(message, "result"));
}

Reading Muse::on_success(const Call& call, const json::Value& result) {
  switch (call.type) {
    case Call::Type::Initialize: {
      std::optional<std::uint64_t> version = activity::unsigned_integer(at(at(result, "schema"), "version"));
      // A missing version also fails, because an empty optional never equals 1.
      if (version != 1u)
        return failure(std::string(k_schema));
      json::Value initialized = json::Value::object();
      initialized["jsonrpc"] = "2.0";
      initialized["method"] = "initialized";
      Effects effects{Effect::write(std::move(initialized))};
      // Stopped before a session was opened: the prompt is dropped and the turn reported as
      // interrupted without opening one.
      if (m_stopping) {
        m_prompt.reset();
        effects.push_back(Effect::event(event::Done{TurnStatus::Interrupted, std::nullopt}));
      } else {
        effects.push_back(open());
      }
      return Reading(std::move(effects));
    }
    case Call::Type::Open: {
      const json::Value& session = at(result, "session");
      std::optional<std::string_view> id = text_field(session, "sessionId");
      if (!id || *id != m_session)
        return failure(std::string(k_other_session));
      if (text_field(at(result, "history"), "noneReason") == "projectionUnavailable")
        return failure(std::string(k_no_projection));
      m_model = string(session, "modelId");
      // session/start already carried the approval mode. A resumed session may still have another
      // one, so it is set before any prompt is sent.
      if (!m_resume)
        return Reading(opened());
      json::Value params = json::Value::object();
      params["mode"] = full_access() ? "allowAll" : "promptUnmatched";
      return Reading(Effects{command("session/setApprovalMode", std::move(params), Call{Call::Type::Access})});
    }
    case Call::Type::Access: return Reading(opened());
    case Call::Type::Model: {
      // finish() clears m_prompt, so a reply that comes after the turn has ended must not start
      // anything.
      if (!m_prompt)
        return Reading(Effects{});
      attachments::Prompt prompt = std::move(*m_prompt);
      m_prompt.reset();
      m_model = call.text;
      // No turn has been sent at this point, so there is nothing to interrupt and finish() can end
      // it directly.
      if (m_stopping)
        return Reading(finish(TurnStatus::Interrupted, std::nullopt));
      return Reading(start_turn(std::move(prompt)));
    }
    case Call::Type::Prompt: {
      // Drops a reply that belongs to an earlier turn or comes after m_turn has taken another id.
      if (!m_busy || m_turn != call.text)
        return Reading(Effects{});
      std::string turn = string(result, "turnId");
      // Sent as "t1" and answered with "t9": if queued, t9 joins m_queued and m_turn stays t1;
      // otherwise m_turn becomes t9. It is erased from the queue before the move, while `turn`
      // still holds its text.
      if (!turn.empty() && turn != call.text) {
        if (text_field(result, "disposition") == "queued") {
          m_queued.insert(std::move(turn));
        } else {
          m_queued.erase(turn);
          m_turn = std::move(turn);
        }
      }
      m_started = true;
      // A stop made while turn/start was unanswered could not be sent then; now the turn is
      // accepted, so it is.
      if (m_stopping)
        return Reading(interrupt());
      return Reading(Effects{});
    }
    case Call::Type::Steer: {
      auto found = std::find(m_steers.begin(), m_steers.end(), call.steer);
      // finish() has already reported this steer as late, so a second result is held back.
      if (found == m_steers.end())
        return Reading(Effects{});
      m_steers.erase(found);
      std::optional<std::string_view> turn = text_field(result, "turnId");
      std::optional<std::string> error;
      if (!turn || *turn != m_turn.value_or(""))
        error = "Muse steered a different turn.";
      return Reading(Effects{Effect::event(event::SteerResult{call.steer, std::move(error)})});
    }
    // Nothing is left to do: answered() announced the resolution when the reply was sent, and an
    // accepted interrupt does not end the turn here.
    case Call::Type::Reply:
    case Call::Type::Interrupt:
    case Call::Type::Quiet: return Reading(Effects{});
  }
  __builtin_unreachable();
}

// Errors while opening the session are returned as a failure, whereas errors within a turn end it
// through finish() or affect just the one steer or answer.
Reading Muse::on_error(const Call& call, const json::Value& error, const std::string& text) {
  switch (call.type) {
    case Call::Type::Initialize: return failure("Muse Code did not start: " + text);
    case Call::Type::Open: {
      std::optional<std::string_view> kind = text_field(at(error, "data"), "kind");
      // The missing-session text applies only to a resume; a new session gets the general message
      // with Muse's own words.
      if (m_resume && (kind == "notFound" || kind == "sessionNotFound"))
        return failure(std::string(k_session_gone));
      return failure("Muse Code did not open a session: " + text);
    }
    case Call::Type::Access: return failure("Muse Code did not apply this chat's access: " + text);
    case Call::Type::Model: {
      if (!m_prompt)
        return Reading(Effects{});
      m_prompt.reset();
      return Reading(finish(TurnStatus::Failed, "Muse Code did not switch to " + call.text + ": " + text));
    }
    case Call::Type::Prompt: {
      if (!m_busy || m_turn != call.text)
        return Reading(Effects{});
      // The user had already asked to stop, so a refused start is reported as interrupted, without
      // an error.
      if (m_stopping)
        return Reading(finish(TurnStatus::Interrupted, std::nullopt));
      std::string failed = "Muse did not accept the message: " + text;
      Effects effects = limited(error, failed);
      Effects finished = finish(TurnStatus::Failed, failed);
      // finish() comes last because its final effect is Done.
      effects.insert(effects.end(), std::make_move_iterator(finished.begin()),
                     std::make_move_iterator(finished.end()));
      return Reading(std::move(effects));
    }
    case Call::Type::Steer: {
      auto found = std::find(m_steers.begin(), m_steers.end(), call.steer);
      if (found == m_steers.end())
        return Reading(Effects{});
      m_steers.erase(found);
      return Reading(
          Effects{Effect::event(event::SteerResult{call.steer, "Muse did not accept the message: " + text})});
    }
    case Call::Type::Reply: {
      if (!m_busy)
        return Reading(Effects{});
      auto found = m_pending.find(call.text);
      // The entry is gone if the turn has ended and cleared m_pending, and an entry that is open
      // again needs no second request.
      if (found == m_pending.end() || found->second.open)
        return Reading(Effects{});
      // Undoes answered(): the request is open again and shown from its stored copy, so the user
      // can answer once more.
      found->second.open = true;
      return Reading(Effects{Effect::event(event::Status{"Muse did not accept the answer: " + text}),
                             Effect::event(event::Request{found->second.request})});
    }
    // Muse refused to interrupt, so the turn is ended on this side; otherwise m_busy would stay
    // set and begin() would keep refusing new prompts.
    case Call::Type::Interrupt:
      if (!m_busy)
        return Reading(Effects{});
      return Reading(finish(TurnStatus::Interrupted, std::nullopt));
    case Call::Type::Quiet: return Reading(Effects{});
  }
  __builtin_unreachable();
}

}  // namespace engine::providers::muse
