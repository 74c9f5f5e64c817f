// The OpenCode driver's call table, the bridge's lines and the results of its
// calls: each result is matched to the call that asked by its number, and
// what it means depends on what the call was for.
#include "engine/providers/opencode/driver.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "base/saturate.h"
#include "base/text.h"
#include "engine/opencode/http.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"

namespace engine::providers::opencode {

using activity::at;
using activity::text_field;
using activity::text_or_empty;
using protocol::TurnStatus;
namespace event = protocol::event;
using namespace std::chrono_literals;

namespace {

// Fallback for a "failed" line whose error text is missing or blank.
constexpr std::string_view k_server_unusable = "OpenCode's server could not be used.";
constexpr std::string_view k_session_gone =
    "OpenCode could not resume this conversation's native session: it no longer exists.";
constexpr std::string_view k_reconnect_failure = "OpenCode's run failed while Tavrolith was reconnecting to it.";

// Tags saying that the thing an answer was meant for no longer exists or is already settled. A
// failed reply carrying one of them is dropped instead of being offered to the user again. Without
// a tag the result is false.
bool is_gone(const std::optional<std::string>& tag) {
  return tag && (*tag == "FormNotFoundError" || *tag == "SessionNotFoundError" ||
                 *tag == "PermissionNotFoundError" || *tag == "FormAlreadySettledError");
}

}  // namespace

OpenCode::OpenCode(std::filesystem::path folder, std::optional<std::string> resume, std::uint32_t pid,
                   protocol::SessionOptions options, Clock clock, Wall wall)
    : m_folder(std::move(folder)),
      m_resume(std::move(resume)),
      m_options(std::move(options)),
      m_pid(pid),
      m_clock(driver_clock(std::move(clock))),
      m_wall(std::move(wall)) {
  // An empty function means the caller gave no wall clock, so the system clock is used. A time
  // before the epoch becomes 0 instead of wrapping to a huge unsigned value.
  if (!m_wall) {
    m_wall = [] {
      auto since = std::chrono::system_clock::now().time_since_epoch();
      auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
      return seconds < 0 ? std::uint64_t(0) : static_cast<std::uint64_t>(seconds);
    };
  }
}

// Nothing is sent yet. The prompt waits in m_prompt until the agents are listed and the session is
// open; answer_open then hands it to begin().
Effects OpenCode::initialize(attachments::Prompt prompt) {
  m_prompt = std::move(prompt);
  return {};
}

// Must be set before the session opens: answer_open reads it to word a failure as a fork failure
// and clears it once a session id is known.
void OpenCode::set_fork_target(std::optional<std::string> target) { m_fork = std::move(target); }

Result<Effects> OpenCode::approval_rule(const std::string&, std::uint64_t) {
  return failure("OpenCode has no saved permission rules here.");
}

// Files the call under a fresh number and returns the line to write. The caller has to emit the
// returned effect, since the entry in m_calls stays until an answer with that number arrives.
// Numbers start at 1 and only go up, so a late answer cannot be taken for that of a newer call.
Effect OpenCode::call(std::string_view method, std::string path, std::optional<json::Value> body, Call what) {
  std::uint64_t number = m_next_call++;
  json::Value line = json::Value::object();
  line["id"] = number;
  line["method"] = std::string(method);
  line["path"] = std::move(path);
  if (body)
    line["body"] = std::move(*body);
  m_calls[number] = std::move(what);
  return Effect::write(std::move(line));
}

Effect OpenCode::list_agents() {
  return call("GET", "/api/agent?" + ::engine::opencode::query(m_folder), std::nullopt, Call{Call::Type::Agents});
}

// The two flags travel with the call because the answer does not say what was asked. For example,
// list(s, true, true) reads the forms of s, and its answer then deletes each form instead of
// showing it.
Effect OpenCode::list(const std::string& session, bool questions, bool stale) {
  Call what{Call::Type::Requests};
  what.text = session;
  what.first = questions;
  what.second = stale;
  return call("GET", path(session, questions ? "/form" : "/permission"), std::nullopt, std::move(what));
}

// The map is emptied before the calls are built, so a second cancel sends nothing. The answers are
// ignored, which means a failed interrupt of a child goes unreported.
Effects OpenCode::cancel_background() {
  std::map<std::string, std::string> taken = std::exchange(m_background, {});
  Effects effects;
  for (const auto& [child, tool] : taken)
    effects.push_back(call("POST", path(child, "/interrupt?resume=false"), std::nullopt, Call{Call::Type::Ignore}));
  return effects;
}

// Erasing doubles as the check: an id that is unknown or already resolved yields no event, so the
// user interface hears of each pending entry's end once.
Effects OpenCode::resolved(const std::string& id) {
  if (m_pending.erase(id) == 0)
    return {};
  return {Effect::event(event::RequestResolved{id})};
}

// A failure returned from here is an error of the driver itself, while an empty effect list means
// the line was understood or ignored without consequence. Unknown transports fall into the second
// group.
Reading OpenCode::receive(json::Value value) {
  std::optional<std::string_view> kind = text_field(value, "transport");
  if (!kind)
    return std::optional<Effects>(Effects{});
  if (*kind == "http")
    return answer(value);
  if (*kind == "event") {
    auto found = value.find("event");
    return std::optional<Effects>(event(found != value.end() ? *found : json::Value()));
  }
  if (*kind == "ready") {
    // A repeated "ready" neither restarts the deadline nor lists the agents twice.
    if (m_ready_until)
      return std::optional<Effects>(Effects{});
    // Until this instant a failed or empty agent list is retried by answer_agents rather than
    // reported.
    m_ready_until = m_clock() + 5s;
    return std::optional<Effects>(Effects{list_agents()});
  }
  if (*kind == "lost") {
    if (!m_busy)
      return std::optional<Effects>(Effects{});
    return std::optional<Effects>(Effects{status("Reconnecting to OpenCode")});
  }
  if (*kind == "reconnected") {
    // With no running turn or no session there is nothing to catch up on. Otherwise the events
    // missed during the gap are made up for by asking which sessions are active; first = true
    // tells answer_active that this is a reconnection.
    if (!m_busy || !m_session)
      return std::optional<Effects>(Effects{});
    Call what{Call::Type::Active};
    what.first = true;
    Effects effects{status("Working")};
    effects.push_back(call("GET", "/api/session/active", std::nullopt, std::move(what)));
    return std::optional<Effects>(std::move(effects));
  }
  if (*kind == "failed") {
    // An idle chat with an open session ignores the bridge's failure. While the session is still
    // being opened, or during a turn, it is passed on as an error.
    if (m_session && !m_busy)
      return std::optional<Effects>(Effects{});
    std::string said(unicode::trim(text_or_empty(value, "error")));
    return failure(said.empty() ? std::string(k_server_unusable) : said);
  }
  return std::optional<Effects>(Effects{});
}

Effects OpenCode::poll(runtime::Instant now) {
  Effects effects;
  // The deadline is cleared before the call goes out, so one deadline leads to one listing.
  if (m_relist_at && now >= *m_relist_at) {
    m_relist_at.reset();
    effects.push_back(list_agents());
  }
  if (m_settle_at && now >= *m_settle_at) {
    m_settle_at.reset();
    // The conditions are checked again when the deadline falls due, because a stop, new root
    // activity or a background child may have come up since it was set. In that case the deadline
    // is dropped without ending the turn.
    if (m_busy && !m_stopping && !m_root_busy && m_background.empty()) {
      Effects ended = finish(TurnStatus::Completed, std::nullopt);
      effects.insert(effects.end(), ended.begin(), ended.end());
    }
  }
  return effects;
}

Reading OpenCode::answer(const json::Value& line) {
  std::optional<std::uint64_t> id = activity::unsigned_integer(at(line, "id"));
  if (!id)
    return std::optional<Effects>(Effects{});
  auto found = m_calls.find(*id);
  if (found == m_calls.end())
    return std::optional<Effects>(Effects{});
  // The entry is taken out before it is handled, so a duplicate answer finds nothing, and the
  // handlers below are free to add new calls to m_calls.
  Call what = std::move(found->second);
  m_calls.erase(found);

  // A missing status reads as 0, which lies outside 200 to 299 and therefore counts as an error.
  // An "error" text on the line itself takes precedence over the status: 204 without one is a
  // success, 404 without one takes its message from the body.
  const std::uint64_t code = activity::unsigned_integer(at(line, "status")).value_or(0);
  const json::Value& body = at(line, "body");
  std::optional<std::string> error;
  if (std::optional<std::string_view> said = text_field(line, "error"))
    error = std::string(*said);
  else if (code < 200 || code > 299)
    error = ::engine::opencode::message(body);
  std::optional<std::string> tag;
  if (error) {
    if (std::optional<std::string_view> named = text_field(body, "_tag"))
      tag = std::string(*named);
  }
  // True when the line itself carries an error, as opposed to an HTTP error status. The Prompt
  // case then treats it as unknown whether the server queued the message.
  const bool unreached = text_field(line, "error").has_value();
  auto effects = [](Effects list) { return Reading(std::optional<Effects>(std::move(list))); };

  switch (what.type) {
    case Call::Type::Agents:
      return answer_agents(error, body);
    case Call::Type::Open:
      return answer_open(what, code, error, tag, body);
    // Settings are applied in a chain: each accepted value is recorded as the session's current
    // one, then configure() is called again to carry on. A refused setting fails the turn.
    case Call::Type::Setting: {
      if (!m_busy)
        return effects({});
      // The stop arrived while the setting was in flight and the prompt has not gone out yet, so
      // the turn can end here without interrupting the server.
      if (m_stopping)
        return effects(finish(TurnStatus::Interrupted, std::nullopt));
      const std::string name = what.text.value_or("model");
      if (error)
        return effects(
            finish(TurnStatus::Failed, "OpenCode did not accept the " + name + " setting: " + *error));
      json::Value sent = what.value.value_or(json::Value());
      if (name == "agent")
        m_agent = sent.is_string() ? std::optional<std::string>(sent.get<std::string>()) : std::nullopt;
      else if (name == "permission")
        m_permission = std::move(sent);
      else
        m_model = std::move(sent);
      return effects(configure());
    }
    case Call::Type::Prompt: {
      // An answer for an earlier turn must not touch the present one: if turn 3's answer comes in
      // while m_turn is 4, it is dropped.
      if (!m_busy || what.number != m_turn)
        return effects({});
      if (!error) {
        std::string inbox = text_or_empty(body, "id");
        if (inbox.empty())
          return effects(finish(TurnStatus::Failed, "OpenCode did not report the message it queued."));
        // The event stream and the call results are independent, so the delivery event may have
        // come before this answer. m_delivered remembers such ids.
        m_prompt_delivered = m_delivered.contains(inbox);
        m_inbox_id = std::move(inbox);
        // A stop requested before the message was accepted is carried out now that its inbox id is
        // known.
        if (m_stopping)
          return effects(interrupt());
        // An end of the run that was set aside in m_early_end is taken out here in either case,
        // but it is acted on only if the prompt was delivered.
        std::optional<json::Value> early = std::exchange(m_early_end, std::nullopt);
        if (early && m_prompt_delivered)
          return effects(ended_root(*early));
        return effects({});
      }
      Effects list;
      // The server may hold the message although no answer says so. It is withdrawn by
      // m_prompt_id, as no inbox id was reported, and m_check_active makes the next turn look for
      // a run that is still going. The withdrawal is queued ahead of the effects that end the
      // turn.
      if (unreached) {
        m_check_active = true;
        list.push_back(call("DELETE", inbox_path(m_session.value_or(""), m_prompt_id), std::nullopt,
                            Call{Call::Type::Ignore}));
      }
      Effects ended = m_stopping ? finish(TurnStatus::Interrupted, std::nullopt)
                                 : finish(TurnStatus::Failed, "OpenCode did not accept the message: " + *error);
      list.insert(list.end(), ended.begin(), ended.end());
      return effects(std::move(list));
    }
    case Call::Type::Steer: {
      auto entry = std::find_if(m_steers.begin(), m_steers.end(),
                                [&](const auto& steer) { return steer.first == what.number; });
      // The steer is no longer awaited. If the server queued it after all, it is deleted from the
      // inbox so that it does not reach a later run.
      if (entry == m_steers.end()) {
        std::optional<std::string_view> inbox = text_field(body, "id");
        if (!error && inbox && m_session)
          return effects({call("DELETE", inbox_path(*m_session, *inbox), std::nullopt, Call{Call::Type::Ignore})});
        return effects({});
      }
      if (error) {
        m_steers.erase(entry);
        return effects({Effect::event(
            event::SteerResult{what.number, "OpenCode did not accept the message: " + *error})});
      }
      std::string inbox = text_or_empty(body, "id");
      // Accepted but not yet delivered: the inbox id is kept with the steer so that its delivery
      // can be recognised later. If the delivery was seen first, the result is reported at once.
      if (!m_delivered.contains(inbox)) {
        entry->second = std::move(inbox);
        return effects({});
      }
      m_steers.erase(entry);
      return effects({Effect::event(event::SteerResult{what.number, std::nullopt})});
    }
    case Call::Type::Reply: {
      if (!what.record)
        return effects({});
      if (!error) {
        // The note follows an accepted answer as a separate message to the session that asked, and
        // is skipped once the turn is over or being stopped. Only a note to the root session is
        // tracked through Call::Type::Note; for a descendant the result is ignored.
        if (what.note && m_busy && !m_stopping) {
          const std::string& asking = what.record->session;
          json::Value note = json::Value::object();
          note["text"] = *what.note;
          note["delivery"] = "steer";
          note["resume"] = false;
          const bool own = m_session && asking == *m_session;
          return effects({call("POST", path(asking, "/synthetic"), std::move(note),
                               Call{own ? Call::Type::Note : Call::Type::Ignore})});
        }
        return effects({});
      }
      // The request no longer exists on the server, so there is nothing to ask again.
      if (is_gone(tag))
        return effects({});
      if (!m_busy || m_stopping)
        return effects({});
      // Copied before the record is moved into m_pending, because the event below needs it too.
      // Putting the record back under its id lets the user answer the same request a second time.
      protocol::UserRequest request = what.record->request;
      m_pending[request.id] = std::move(*what.record);
      return effects({status("OpenCode did not accept the answer: " + *error),
                      Effect::event(event::Request{std::move(request)})});
    }
    case Call::Type::Note: {
      std::string inbox = text_or_empty(body, "id");
      // A note that was already delivered needs no tracking, and without an id it cannot be
      // tracked.
      if (error || inbox.empty() || m_delivered.contains(inbox))
        return effects({});
      // During a turn the id is kept in m_injected. After the turn, the undelivered note is
      // deleted instead of being left in the inbox.
      if (m_busy) {
        m_injected.push_back(std::move(inbox));
        return effects({});
      }
      return effects(
          {call("DELETE", inbox_path(m_session.value_or(""), inbox), std::nullopt, Call{Call::Type::Ignore})});
    }
    case Call::Type::Approvals:
      if (!error) {
        // The rules become the session's known permission value only after the server accepted
        // them; on failure the old value stays and the user gets a status text.
        m_permission = what.value.value_or(json::Value::array());
        return effects({});
      }
      return effects({status("OpenCode did not save the session approval: " + *error)});
    case Call::Type::Interrupt: {
      // After a failed interrupt the run may still be going, so the next turn has to check before
      // it starts. This is noted even if the turn has ended meanwhile.
      if (error)
        m_check_active = true;
      if (!m_busy)
        return effects({});
      // The server did interrupt a run and the root is still marked busy, so the turn is left open
      // for the run's own end event. In the other cases no such event is counted on, and the turn
      // ends here.
      if (activity::is_true(at(body, "interrupted")) && m_root_busy)
        return effects({});
      return effects(finish(TurnStatus::Interrupted, std::nullopt));
    }
    case Call::Type::Active:
      return effects(answer_active(what, error, body));
    case Call::Type::Requests: {
      Effects list;
      const std::string& session = what.text.value_or("");
      if (!error && body.is_array()) {
        for (const json::Value& item : body) {
          std::string id = text_or_empty(item, "id");
          if (id.empty())
            continue;
          Effects more;
          // Stale requests belong to an earlier run that nobody is waiting for: forms are deleted,
          // permissions are rejected. Requests that are not stale go through form() and
          // permission(), as if newly asked.
          if (what.second && what.first) {
            more.push_back(call("DELETE", form_path(session, id, std::nullopt), std::nullopt,
                                Call{Call::Type::Ignore}));
          } else if (what.second) {
            json::Value reject = json::Value::object();
            reject["decision"] = "reject";
            more.push_back(call("POST", path(session, "/permission/" + ::engine::opencode::component(id) + "/reply"),
                                std::move(reject), Call{Call::Type::Ignore}));
          } else if (what.first) {
            more = form(item);
          } else {
            more = permission(item);
          }
          list.insert(list.end(), more.begin(), more.end());
        }
      }
      // answer_active asks for the root's stale forms last, so their answer is the point to
      // interrupt the leftover run. This happens even when the list failed or was empty; otherwise
      // the turn would wait for a Reset answer that never comes.
      if (what.first && what.second && m_session && session == *m_session)
        list.push_back(call("POST", path(*m_session, "/interrupt?resume=false"), std::nullopt,
                            Call{Call::Type::Reset}));
      return effects(std::move(list));
    }
    case Call::Type::Messages:
      return effects(answer_messages(what, error, body));
    case Call::Type::Reset: {
      if (!m_busy)
        return effects({});
      if (m_stopping)
        return effects(finish(TurnStatus::Interrupted, std::nullopt));
      // The leftover run counts as gone only if the interrupt succeeded. If it failed, the turn
      // goes ahead but the next one checks again.
      m_check_active = error.has_value();
      return effects(configure());
    }
    case Call::Type::Lookup: {
      const std::string session = what.text.value_or("");
      std::optional<std::string> parent;
      if (!error) {
        if (std::optional<std::string_view> named = text_field(body, "parentID"))
          parent = std::string(*named);
      }
      // An entry without a parent is stored on failure as well, which records that the session has
      // been looked up.
      m_parents[session] = std::move(parent);
      // The held events are moved out before the replay, so an event held again during the loop
      // goes into a fresh list instead of the one being walked.
      std::vector<json::Value> held = std::exchange(m_held, {});
      Effects list;
      for (const json::Value& again : held) {
        Effects more = event(again);
        list.insert(list.end(), more.begin(), more.end());
      }
      return effects(std::move(list));
    }
    case Call::Type::Ignore:
      return effects({});
  }
  return effects({});
}

Reading OpenCode::answer_agents(const std::optional<std::string>& error, const json::Value& body) {
  // The session is already open, so a late listing has no further use.
  if (m_session)
    return std::optional<Effects>(Effects{});
  // An empty list is treated like an error, because a server that has just started may not have
  // its agents yet.
  if (!error && body.is_array() && !body.empty()) {
    for (const json::Value& agent : body) {
      std::optional<std::string_view> id = text_field(agent, "id");
      if (!id)
        continue;
      std::vector<json::Value> rules;
      const json::Value& permissions = at(agent, "permissions");
      if (permissions.is_array()) {
        for (const json::Value& one : permissions)
          if (kept(one))
            rules.push_back(one);
      }
      // Stored even when no rule was kept, so a listed agent with an empty entry differs from an
      // unknown one.
      m_agent_rules[std::string(*id)] = std::move(rules);
    }
    // Stopped before a session existed: the waiting prompt is dropped and the turn is reported as
    // interrupted without opening anything.
    if (m_stopping) {
      m_prompt.reset();
      return std::optional<Effects>(Effects{Effect::event(event::Done{TurnStatus::Interrupted, std::nullopt})});
    }
    return std::optional<Effects>(Effects{open()});
  }
  // poll() repeats the listing. With "ready" at 0 s, a failure at 1 s is retried from 1.25 s on,
  // while a failure at 5 s or later is final.
  if (m_ready_until && m_clock() < *m_ready_until) {
    m_relist_at = m_clock() + 250ms;
    return std::optional<Effects>(Effects{});
  }
  return failure("OpenCode did not list its agents: " + error.value_or("the list was empty"));
}

Reading OpenCode::answer_open(const Call& what, std::uint64_t code, const std::optional<std::string>& error,
                              const std::optional<std::string>& tag, const json::Value& body) {
  if (error) {
    // The fork is checked before the resume, so a failed fork gets its own message even if the
    // chat also had a session to resume.
    if (m_fork)
      return failure("OpenCode could not fork this conversation: " + *error);
    if (m_resume && (code == 404 || tag == "SessionNotFoundError"))
      return failure(std::string(k_session_gone));
    return failure("OpenCode did not open a session: " + *error);
  }
  const json::Value* record = &body;
  // The session record may be the body itself or sit under "data"; the nested one is used only if
  // it is an object with an id.
  if (const json::Value& data = at(body, "data"); data.is_object() && text_field(data, "id"))
    record = &data;
  std::string id = text_or_empty(*record, "id");
  if (id.empty())
    return failure("OpenCode did not report its session.");
  m_session = id;
  m_fork.reset();
  // What the server reports about the session wins over what was asked for. The requested agent
  // and rules, carried in the call, fill in when it reports none. For the model there is no such
  // fallback, so it becomes unknown.
  if (std::optional<std::string_view> agent = text_field(*record, "agent"))
    m_agent = std::string(*agent);
  else
    m_agent = what.text;
  if (const json::Value& permissions = at(*record, "permissions"); permissions.is_array())
    m_permission = permissions;
  else
    m_permission = what.value;
  if (const json::Value& model = at(*record, "model"); model.is_object())
    m_model = model;
  else
    m_model.reset();
  // A resumed session may still be running something from before, so its first turn checks for
  // that. A newly created one need not.
  m_check_active = m_resume.has_value();

  Effects effects{Effect::event(event::Session{id, model_name(m_model), m_pid})};
  // Taken out so that the first prompt is sent once. The session event stands ahead of the effects
  // of begin(), so the session is announced before its turn.
  std::optional<attachments::Prompt> waiting = std::exchange(m_prompt, std::nullopt);
  if (!waiting)
    return std::optional<Effects>(std::move(effects));
  if (m_stopping) {
    effects.push_back(Effect::event(event::Done{TurnStatus::Interrupted, std::nullopt}));
    return std::optional<Effects>(std::move(effects));
  }
  Result<Effects> begun = begin(std::move(*waiting));
  if (!begun)
    return failure(begun.error().message);
  effects.insert(effects.end(), begun->begin(), begun->end());
  return std::optional<Effects>(std::move(effects));
}

// Serves two questions: after a reconnection, what became of the running turn; before a new turn,
// whether an old run is still in the way.
Effects OpenCode::answer_active(const Call& what, const std::optional<std::string>& error, const json::Value& body) {
  if (!m_session || !m_busy)
    return {};
  const bool reconnected = what.first;
  if (m_stopping && !reconnected)
    return finish(TurnStatus::Interrupted, std::nullopt);
  // Without an answer, a reconnected turn simply keeps its state. A new turn goes ahead with
  // m_check_active still set, so a later turn asks again.
  if (error)
    return reconnected ? Effects{} : configure();
  std::set<std::string> running;
  if (body.is_object()) {
    for (auto it = body.begin(); it != body.end(); ++it) {
      std::optional<std::string_view> type = text_field(it.value(), "type");
      // An entry without a type counts as running; only an explicit "idle" is left out.
      if (!type || *type != "idle")
        running.insert(it.key());
    }
  }
  std::vector<std::string> busy_sessions;
  // Children come first and the root last, which the stale clean-up relies on. The comparison
  // keeps the root from being listed twice should it also be in m_children.
  for (const std::string& child : m_children)
    if (running.contains(child) && child != *m_session)
      busy_sessions.push_back(child);
  if (running.contains(*m_session))
    busy_sessions.push_back(*m_session);

  Effects effects;
  if (reconnected) {
    m_root_busy = running.contains(*m_session);
    // Collected first, because child_ended may change m_background while it would still be
    // iterated.
    std::vector<std::string> finished;
    for (const auto& [child, tool] : m_background)
      if (!running.contains(child))
        finished.push_back(child);
    for (const std::string& child : finished) {
      Effects more = child_ended(child, "");
      effects.insert(effects.end(), more.begin(), more.end());
    }
    // The messages show whether the prompt was delivered and how the run ended while no events
    // came in. The turn number guards against an answer that arrives in a later turn.
    if (m_prompted) {
      Call messages{Call::Type::Messages};
      messages.number = m_turn;
      effects.push_back(
          call("GET", path(*m_session, "/message?order=desc&limit=50"), std::nullopt, std::move(messages)));
    }
    // Permissions and forms asked during the gap were not seen as events, so they are listed for
    // the sessions still running.
    for (const std::string& session : busy_sessions) {
      effects.push_back(list(session, false, false));
      effects.push_back(list(session, true, false));
    }
    return effects;
  }
  // An old run still occupies the root session. configure() is not called here: the turn continues
  // from the Reset answer, once the stale requests are cleared and the run is interrupted.
  if (running.contains(*m_session)) {
    for (const std::string& session : busy_sessions) {
      effects.push_back(list(session, false, true));
      effects.push_back(list(session, true, true));
    }
    return effects;
  }
  m_check_active = false;
  return configure();
}

// Rebuilds what the event stream would have told. The messages were requested newest first, so the
// walk goes back in time and ends at this turn's prompt.
Effects OpenCode::answer_messages(const Call& what, const std::optional<std::string>& error,
                                  const json::Value& body) {
  if (!m_busy || what.number != m_turn || error)
    return {};
  Effects effects;
  std::optional<std::string> outcome;
  bool seen_idle = false;
  if (body.is_array()) {
    for (const json::Value& item : body) {
      std::optional<std::string_view> type = text_field(item, "type");
      if (!type)
        continue;
      if (*type == "idle") {
        // Only the newest idle entry describes the latest run. If it has no outcome, an older one
        // must not stand in for it.
        if (!seen_idle) {
          seen_idle = true;
          if (std::optional<std::string_view> said = text_field(item, "outcome"))
            outcome = std::string(*said);
        }
        continue;
      }
      if (*type != "user" && *type != "synthetic")
        continue;
      std::string id = text_or_empty(item, "id");
      // Replayed as a delivery event, so prompts, steers and notes are settled by the same code as
      // live ones.
      json::Value data = json::Value::object();
      data["inboxID"] = id;
      Effects more = root("session.inbox.delivered", data);
      effects.insert(effects.end(), more.begin(), more.end());
      // Anything older than the prompt belongs to earlier turns. Both ids are compared because the
      // server's inbox id may not be known yet.
      if (id == m_prompt_id || (m_inbox_id && id == *m_inbox_id)) {
        m_prompt_delivered = true;
        break;
      }
    }
  }
  // The run ended during the gap, so its end event is made up and passed to ended_root like a real
  // one. An outcome of "failed" gives "session.execution.failed"; a missing or unknown outcome
  // counts as interrupted. If the root is still busy, the real event is awaited instead.
  if (!m_root_busy && m_prompt_delivered) {
    std::string type = outcome == "failed"      ? "session.execution.failed"
                       : outcome == "succeeded" ? "session.execution.succeeded"
                                                : "session.execution.interrupted";
    json::Value end = json::Value::object();
    end["type"] = type;
    end["data"] = json::Value::object();
    end["data"]["error"] = json::Value::object();
    end["data"]["error"]["message"] = std::string(k_reconnect_failure);
    Effects more = ended_root(end);
    effects.insert(effects.end(), more.begin(), more.end());
  }
  return effects;
}

}  // namespace engine::providers::opencode
