// The ACP driver's answers: what the agent's reply to each of the driver's
// calls does, how error replies are worded, how stop reasons end a turn, and
// the periodic time checks.
#include "engine/providers/acp/driver.h"

#include <charconv>
#include <utility>

#include "base/text.h"

#include "engine/providers/acp/wire.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/usage_reports.h"

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Provider;
using protocol::TurnStatus;

namespace {

// Whether `elapsed` reached a limit counted in whole seconds.
bool reached(runtime::Duration elapsed, runtime::Duration limit) { return elapsed >= limit; }

std::string seconds_text(runtime::Duration limit) {
  // Drops any fraction of a second, which is enough for the error text in poll(); the time check
  // itself compares the full durations.
  return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(limit).count());
}

// The error reply read into one text, with the judgements the rules need.
struct ErrorReading {
  std::string text;
  bool signed_out = false;
  // Filled in for every error, even when signed_out is false, so it must be used only after that
  // flag is checked.
  std::string signed_out_message;
  bool session_lost = false;
};

}  // namespace

// Reads texts such as `Cloud Code Assist API error (429): {"error":{"message":" Quota exceeded
// "}}` into 429 and "Quota exceeded". Any deviation from that form gives no value, and failed()
// then shows the text as it came.
std::optional<CloudCodeError> cloud_code_error(std::string_view error) {
  constexpr std::string_view k_prefix = "Cloud Code Assist API error (";
  if (!error.starts_with(k_prefix))
    return std::nullopt;
  std::string_view rest = error.substr(k_prefix.size());
  std::size_t close = rest.find("):");
  if (close == std::string_view::npos)
    return std::nullopt;
  std::string_view digits = rest.substr(0, close);
  // One plus sign is dropped because from_chars would refuse it. The digits test below then
  // excludes a minus sign, spaces and a second plus.
  if (digits.starts_with('+'))
    digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
    return std::nullopt;
  std::uint16_t status = 0;
  auto [end, errc] = std::from_chars(digits.data(), digits.data() + digits.size(), status);
  // All characters are digits by now, so this catches numbers too large for 16 bits, such as
  // 70000.
  if (errc != std::errc() || end != digits.data() + digits.size())
    return std::nullopt;
  // The 2 skips the "):" found above; everything after it must parse as one JSON document.
  Result<json::Value> body = json::parse(unicode::trim(rest.substr(close + 2)));
  if (!body)
    return std::nullopt;
  std::optional<std::string> message = text(at(at(*body, "error"), "message"));
  if (!message)
    return std::nullopt;
  return CloudCodeError{status, std::string(unicode::trim(*message))};
}

Reading Acp::answered(const Rpc& rpc, const json::Value& message) {
  const json::Value& error = at(message, "error");
  // A reply with an "error" member that is not null counts as failed, even if it also carries a
  // result.
  if (!error.is_null())
    return failed(rpc, error);
  return succeeded(rpc, at(message, "result"));
}

Reading Acp::succeeded(const Rpc& rpc, const json::Value& result) {
  switch (rpc.kind) {
    case Rpc::Kind::Initialize: {
      std::optional<std::uint64_t> version = activity::unsigned_integer(at(result, "protocolVersion"));
      // A missing or unreadable version also differs from 1, so it is refused along with every
      // other version.
      if (version != 1u)
        return failure("This " + std::string(label()) +
                       " CLI uses an unsupported ACP version. Update it, then send again.");
      const json::Value& agent = at(result, "agentInfo");
      // The identity check runs before open() is sent, so a wrong executable never gets as far as
      // a session.
      if (m_provider == Provider::Antigravity && text_field(agent, "name") != "antigravity-acp")
        return failure("This executable is not Antigravity's ACP server.");
      // Each missing level reads as null, so an agent that does not announce the ability leaves
      // this false.
      m_append_instructions = activity::is_true(
          at(at(at(at(at(result, "agentCapabilities"), "_meta"), "antigravity"), "systemPrompt"), "append"));
      if (m_provider == Provider::Omp && text_field(agent, "name") != "omp")
        return failure("This executable is not omp.");
      return Reading(Effects{open()});
    }
    case Rpc::Kind::Open: {
      Result<Effects> effects = opened(result);
      if (!effects)
        return std::unexpected(std::move(effects).error());
      return Reading(std::move(*effects));
    }
    case Rpc::Kind::SetConfigOption:
    case Rpc::Kind::SetMode:
    case Rpc::Kind::SetModel: {
      if (rpc.kind == Rpc::Kind::SetMode) {
        // The mode is recorded on the agent's reply, not when the call is sent, so a refused
        // setting does not change what the driver believes is active.
        m_mode = rpc.setting;
      } else if (rpc.kind == Rpc::Kind::SetModel) {
        if (!m_models.is_object())
          m_models = json::Value::object();
        m_models["currentModelId"] = rpc.setting;
      }
      update_config(result);
      if (!m_running)
        return Reading(Effects{});
      // A stop that came while settings were being sent ends the turn here. Without this test
      // configure() would carry on towards a prompt the user no longer wants.
      if (m_stopping)
        return Reading(finish(TurnStatus::Interrupted, std::nullopt));
      return Reading(configure());
    }
    case Rpc::Kind::Prompt: {
      // A late reply to an earlier prompt must not end the current turn: a reply numbered 4 is
      // dropped while prompt 5 is running.
      if (!m_running || rpc.number != m_prompt_number)
        return Reading(Effects{});
      // Also ends the silence count in poll(), which runs only while a prompt is unanswered.
      m_awaiting_prompt = false;
      if (m_stopping)
        m_end_after_turn = true;
      // The reason is copied into a string with "unknown" as its fallback; settle() would report
      // that as "ended the turn early (unknown)".
      std::string reason(text_field(result, "stopReason").value_or("unknown"));
      Effects effects;
      // The usage effects are placed first, so they come before the end of the turn.
      if (m_provider == Provider::Omp)
        effects = acp_turn(at(result, "usage"), std::nullopt, "Last turn · all model calls");
      // A hook's denial outranks the stop reason, because it ends the turn as completed with a
      // note, where settle() might report a failure.
      if (std::optional<Effects> denied = hook_denied(at(result, "_meta")))
        append(effects, std::move(*denied));
      else
        append(effects, settle(reason, std::nullopt));
      return Reading(std::move(effects));
    }
    case Rpc::Kind::Steer: {
      // Only "injected" counts as taken. Any other outcome becomes an error on that one message,
      // and the turn itself goes on.
      if (text_field(result, "outcome") == "injected")
        return Reading(Effects{event(protocol::event::SteerResult{rpc.number, std::nullopt})});
      std::optional<std::string_view> reason = text_field(result, "reason");
      std::string error = reason ? "omp did not take the message: " + std::string(*reason)
                                 : std::string("omp has finished this turn. The message is still queued.");
      return Reading(Effects{event(protocol::event::SteerResult{rpc.number, std::move(error)})});
    }
  }
  return Reading(Effects{});
}

Reading Acp::failed(const Rpc& rpc, const json::Value& error) {
  const json::Value& message = at(error, "message");
  const json::Value& data = at(error, "data");
  // A standard JSON-RPC message says nothing specific, so a plain string in "data" may replace it:
  // "Internal error" with data "disk full" reads as "disk full". A specific message such as "Bad
  // path" is kept instead.
  bool generic = !message.is_string();
  if (message.is_string()) {
    const std::string& text = message.get_ref<const std::string&>();
    for (std::string_view standard :
         {"Parse error", "Invalid params", "Internal error", "Invalid request", "Method not found"})
      generic = generic || text == standard;
  }
  ErrorReading reading;
  // A message or details inside "data" come first, even when the outer message is specific. The
  // last branch makes sure the text is never missing.
  if (const json::Value& nested = at(data, "message"); nested.is_string())
    reading.text = nested.get<std::string>();
  else if (const json::Value& details = at(data, "details"); details.is_string())
    reading.text = details.get<std::string>();
  else if (generic && data.is_string())
    reading.text = data.get<std::string>();
  else if (message.is_string())
    reading.text = message.get<std::string>();
  else
    reading.text = "The agent rejected the request";

  std::optional<std::int64_t> code = activity::signed_integer(at(error, "code"));
  const bool omp = m_provider == Provider::Omp;
  const bool no_model = omp && reading.text.starts_with("No model selected");
  // The code counts for every provider, but the two texts count only for omp, so the same words
  // from another agent stay an ordinary error.
  reading.signed_out = code == -32000 || no_model || (omp && reading.text.starts_with("No API key found for "));
  reading.signed_out_message =
      no_model ? "omp has no model selected. Choose a model for this chat, or sign in with `omp login` or a provider "
                 "API key, then send again."
               : signed_out(m_provider);
  // The second text must name this very session, so an error about another session does not close
  // the conversation.
  reading.session_lost = omp && (reading.text == "ACP cancel cleanup timed out" ||
                                 (m_session && reading.text == "Unsupported ACP session: " + *m_session));

  const bool setting = rpc.kind == Rpc::Kind::SetConfigOption || rpc.kind == Rpc::Kind::SetMode ||
                       rpc.kind == Rpc::Kind::SetModel;
  // Handled before the checks for sign-in, stopping and a lost session: a message that was not
  // taken is reported by itself and does not end the running turn.
  if (rpc.kind == Rpc::Kind::Steer)
    return Reading(Effects{event(protocol::event::SteerResult{
        rpc.number, std::string(label()) + " did not take the message: " + reading.text})});
  if ((rpc.kind == Rpc::Kind::Initialize || rpc.kind == Rpc::Kind::Open) && reading.signed_out)
    return failure(reading.signed_out_message);
  if (rpc.kind == Rpc::Kind::Open) {
    // Once the session is ready, an error for an opening call no longer matters and must not break
    // the conversation.
    if (m_ready)
      return Reading(Effects{});
    // A known session id means this was an attempt to resume. Any one of the three signs is enough
    // to say that the session is gone; otherwise the agent's own text is shown.
    if (m_session) {
      bool gone = text_field(data, "code") == "FS_NOT_FOUND" || code == -32002 ||
                  reading.text.starts_with("ACP session not found");
      return failure(std::string(label()) + " could not resume this conversation's native session: " +
                     (gone ? std::string("it no longer exists.") : reading.text));
    }
  }
  if (setting && !m_running)
    return Reading(Effects{});
  if (rpc.kind == Rpc::Kind::Prompt && (!m_running || rpc.number != m_prompt_number))
    return Reading(Effects{});
  // From here on the opening calls count too: an omp that lost the session
  // while starting says so, rather than with its own error text.
  if (m_stopping && m_running) {
    // Set for the prompt alone: a setting that fails during a stop ends the turn without raising
    // this flag.
    if (rpc.kind == Rpc::Kind::Prompt)
      m_end_after_turn = true;
    // settle() maps this to interrupted, or to completed when the user's plan was accepted. The
    // agent's error text is dropped, since an error after a stop is expected.
    return Reading(settle("cancelled", std::nullopt));
  }
  // Returned as a failure of the reading, unlike the setting and prompt errors below, which finish
  // only the turn.
  if (reading.session_lost)
    return failure("omp closed this conversation's session. Send again to reopen it.");
  if (setting) {
    std::string text = reading.signed_out ? reading.signed_out_message
                                          : std::string(label()) + " did not accept its " + rpc.setting +
                                                " setting: " + reading.text;
    return Reading(finish(TurnStatus::Failed, std::move(text)));
  }
  if (rpc.kind == Rpc::Kind::Prompt) {
    // The most specific wording wins: sign-in, then the usage limit code, then a model service
    // error with its status, and last the plain text. A status of 429 is worded as a usage limit,
    // for example "reached a usage limit: Quota exceeded".
    std::string text;
    if (reading.signed_out)
      text = reading.signed_out_message;
    else if (code == -32003)
      text = std::string(label()) + " reached a usage limit. Try again later.";
    else if (std::optional<CloudCodeError> cloud = cloud_code_error(reading.text))
      text = cloud->status == 429 ? std::string(label()) + " reached a usage limit: " + cloud->message
                                  : std::string(label()) + "'s model service failed (" +
                                        std::to_string(cloud->status) + "): " + cloud->message;
    else
      text = reading.text;
    return Reading(finish(TurnStatus::Failed, std::move(text)));
  }
  // Settings, prompts and steered messages have returned by now, so this serves the opening calls,
  // where there is no turn result to report instead.
  return failure(std::move(reading.text));
}

// ---- Turn endings --------------------------------------------------------------------

Effects Acp::settle(std::string_view reason, std::optional<std::string> message) {
  // The driver's own state comes before the agent's reason, so a stopped turn is not shown as
  // failed whatever the agent reports. Within it an accepted plan wins, because elicit() sets both
  // flags.
  if (m_plan_accepted || m_stopping)
    return finish(m_plan_accepted ? TurnStatus::Completed : TurnStatus::Interrupted, std::nullopt);
  if (reason == "end_turn")
    return finish(TurnStatus::Completed, std::nullopt);
  if (reason == "cancelled")
    return finish(TurnStatus::Interrupted, std::nullopt);
  if (reason == "refusal")
    return finish(TurnStatus::Failed, std::string(label()) +
                                          " refused to continue this turn. If this keeps happening, its usage quota "
                                          "may be used up.");
  if (reason == "rate_limit")
    return finish(TurnStatus::Failed, std::string(label()) + " reached a usage limit. Try again later.");
  // An explicit message is preferred to the remembered retry error, and both are preferred to the
  // general wording at the end, which names only the reason.
  if (message)
    return finish(TurnStatus::Failed, std::move(message));
  if (m_retry_error)
    return finish(TurnStatus::Failed, std::exchange(m_retry_error, std::nullopt));
  return finish(TurnStatus::Failed,
                std::string(label()) + " ended the turn early (" + std::string(reason) + ").");
}

Effects Acp::completed(std::string reason, std::optional<std::string> message, bool hold) {
  // An "error" with no message and no retry error has nothing useful to show yet. It is held like
  // an explicit hold, and poll() settles it once limits.held_stop has passed.
  if (hold || (reason == "error" && !message && !m_retry_error)) {
    // The first stop is kept along with its time; a repeated one neither replaces the reason nor
    // restarts the wait.
    if (!m_deferred_stop)
      m_deferred_stop = std::pair{std::move(reason), m_settings.now()};
    return {};
  }
  return settle(reason, std::move(message));
}

std::optional<Effects> Acp::hook_denied(const json::Value& meta) {
  // Without a value the caller goes on to settle() with the normal stop reason.
  if (text_field(meta, "cancellationCategory") != "HookDenied")
    return std::nullopt;
  std::optional<std::string> reason;
  if (std::optional<std::string_view> given = text_field(at(meta, "cancellationContext"), "reason")) {
    std::string_view kept = unicode::trim(*given);
    // A reason of nothing but white space counts as none, so the activity has no output rather
    // than a blank one.
    if (!kept.empty())
      reason = std::string(kept);
  }
  // The prompt number keeps the ids of blocked messages apart, so a second denial does not reuse
  // the first one's id.
  protocol::Activity activity = activity::item("hook-denied-" + std::to_string(m_prompt_number),
                                               protocol::ActivityKind::Tool, "A hook blocked this message", "");
  activity.output = std::move(reason);
  activity.state = protocol::ActivityState::Completed;
  Effects effects{event(protocol::event::Activity{std::move(activity)})};
  // The turn ends as completed because the hook did its job; the activity above tells the user why
  // there is no answer.
  append(effects, finish(TurnStatus::Completed, std::nullopt));
  return effects;
}

// ---- Periodic checks -----------------------------------------------------------------

Effects Acp::poll(runtime::Instant now) {
  const Limits& limits = m_settings.limits;
  if (m_provider == Provider::Grok && m_loading && m_replayed_at && reached(now - *m_replayed_at, limits.load_quiet)) {
    // When the replayed history has been quiet for long enough, loading is treated as finished.
    // The empty object takes the place of the reply's result, so this goes through the same
    // opened() as a real reply.
    Result<Effects> effects = opened(json::Value::object());
    if (!effects)
      return {event(protocol::event::Done{TurnStatus::Failed, std::move(effects).error().message})};
    return std::move(*effects);
  }

  if (m_deferred_stop && reached(now - m_deferred_stop->second, limits.held_stop)) {
    // Copied because settle() takes only a view of the reason; the copy stays valid whatever
    // ending the turn does to m_deferred_stop.
    std::string reason = m_deferred_stop->first;
    return settle(reason, std::nullopt);
  }

  bool tool_running = false;
  for (const auto& [id, call] : m_tools)
    tool_running = tool_running || activity_of(call).state == protocol::ActivityState::Running;
  // Silence counts only while the agent owes something. A request waiting for the user, a running
  // tool or a stop under way may take any time, and they reset the count below.
  if (m_pending.empty() && !tool_running && m_awaiting_prompt && !m_stopping) {
    // The difference is taken only when `now` is later, so a time that is not ahead of the last
    // one adds zero instead of a negative gap.
    runtime::Duration gap = now > m_last_line ? now - m_last_line : runtime::Duration{};
    // Gaps of five seconds or more are left out, so time in which polling itself stood still is
    // not held against the agent. Polls one second apart add one second each; a jump of an hour
    // adds nothing.
    if (gap < std::chrono::seconds(5))
      m_silence += gap;
    // Moved forward on every poll, so the next gap covers only the time since this one and nothing
    // is counted twice.
    m_last_line = now;
    if (reached(m_silence, limits.silence)) {
      // stop() goes first because it needs the turn still running; its effects are sent ahead of
      // the failure.
      Effects effects = stop();
      append(effects, finish(TurnStatus::Failed, std::string(label()) + " sent nothing for 15 minutes, so the turn "
                                                                        "was stopped."));
      return effects;
    }
  } else {
    m_last_line = now;
    m_silence = {};
  }

  if (m_setting_call) {
    auto [id, sent] = *m_setting_call;
    auto call = m_calls.find(id);
    // The timer matters only while the turn runs and the call is still unanswered. In every other
    // case it is forgotten below, so it cannot fail a later turn.
    if (m_running && call != m_calls.end()) {
      if (m_stopping)
        return {};
      runtime::Duration limit =
          m_provider == Provider::Antigravity ? limits.antigravity_setting : limits.setting;
      if (reached(now - sent, limit)) {
        // The name is copied out before the call is erased, because erasing invalidates the
        // iterator that the message text would need.
        std::string setting = call->second.setting;
        m_setting_call.reset();
        // With the entry gone, a late reply to this id no longer finds a call to act on.
        m_calls.erase(call);
        json::Value params = json::Value::object();
        // This id is that of the setting call being given up, sent as a parameter. The
        // notification has no id of its own and awaits no reply.
        params["requestId"] = id;
        json::Value cancel = json::Value::object();
        cancel["jsonrpc"] = "2.0";
        cancel["method"] = "$/cancel_request";
        cancel["params"] = std::move(params);
        Effects effects{Effect::write(std::move(cancel))};
        append(effects, finish(TurnStatus::Failed, std::string(label()) + " did not answer its " + setting +
                                                       " setting within " + seconds_text(limit) +
                                                       " seconds. Send again to retry."));
        return effects;
      }
    } else {
      m_setting_call.reset();
    }
  }
  return {};
}

}  // namespace engine::providers::acp
