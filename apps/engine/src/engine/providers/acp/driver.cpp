// The ACP driver: request bookkeeping, initialize and the session's opening,
// turns (begin, steer, stop, finish) and the settings sent before a prompt.
#include "engine/providers/acp/driver.h"

#include <algorithm>
#include <utility>

#include "base/json/writer.h"
#include "base/text.h"
#include "engine/catalog/antigravity.h"
#include "engine/catalog/entries.h"
#include "engine/providers/acp/requests.h"
#include "engine/providers/acp/wire.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/fields.h"
#include "engine/providers/texts.h"
#include "engine/providers/turn_end.h"
#include "engine/runtime/runtime.h"

namespace engine::providers::acp {

using activity::at;
using activity::text_field;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
using protocol::TurnStatus;

namespace {

runtime::Instant default_now() {
  if (runtime::Runtime* current = runtime::Runtime::current())
    return current->clock().now();
  return std::chrono::steady_clock::now();
}

// The first word of a text, split at Unicode white space.
std::string_view first_word(std::string_view text) {
  // Gives the byte length of the white space character at `i`, or 0 when there is none. Bytes that
  // do not decode also give 0, so malformed text counts as part of a word.
  auto space_at = [&](std::size_t i) -> std::size_t {
    std::optional<unicode::CodePoint> c = unicode::decode(text, i);
    return c && unicode::is_white_space(c->value) ? c->length : 0;
  };
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t width = space_at(start);
    if (width == 0)
      break;
    start += width;
  }
  std::size_t end = start;
  while (end < text.size() && space_at(end) == 0)
    ++end;
  // For "  /Logout now" the first loop stops at byte 2 and the second at byte 9, which gives
  // "/Logout". Empty or all-blank text gives an empty view. The result points into `text` and must
  // not outlive it.
  return text.substr(start, end - start);
}

// Only `text` is folded, so `lower` must already be in lower case or nothing can match.
bool same_ascii_lower(std::string_view text, std::string_view lower) {
  return activity::ascii_lower(text) == lower;
}

// Returns a pointer into `options`, or null when it is not an array or has no entry with that id.
// The pointer dies when the array is replaced, as update_config does with m_config_options.
const json::Value* option_named(const json::Value& options, std::string_view id) {
  if (!options.is_array())
    return nullptr;
  for (const json::Value& option : options) {
    if (text_field(option, "id") == id)
      return &option;
  }
  return nullptr;
}

}  // namespace

Acp::Acp(Provider provider, const std::filesystem::path& folder, std::optional<std::string> session,
         std::uint32_t pid, protocol::SessionOptions options, Settings settings)
    : m_provider(provider),
      m_folder(json::lossy_utf8(folder.native())),
      m_session(std::move(session)),
      m_options(std::move(options)),
      m_pid(pid),
      m_settings(std::move(settings)) {
  // The clock must be filled in before the constructor's last line, which calls it.
  if (!m_settings.now)
    m_settings.now = default_now;
  m_grok_tool_meta = m_settings.grok_namespace + "tool";
  m_last_line = m_settings.now();
}

std::string_view Acp::label() const { return protocol::display_name(m_provider); }

std::string Acp::signed_out(Provider provider) {
  switch (provider) {
    case Provider::Omp:
      return "omp has no model it can use. Run `omp login` in Terminal or set a provider API key, then send again.";
    case Provider::Antigravity: return "Antigravity is signed out. Sign in from Settings, then send again.";
    case Provider::Grok: return "Grok Build is signed out. Run `grok login` in Terminal, then send again.";
    // Every provider without a case of its own gets the `cursor-agent login` text, so a provider
    // with another login command needs its own case.
    default:
      return std::string(protocol::display_name(provider)) +
             " is signed out. Run `cursor-agent login` in Terminal, then send again.";
  }
}

// Without a session this is a JSON null rather than an empty string.
json::Value Acp::session_id() const { return m_session ? json::Value(*m_session) : json::Value(); }

// Process 4120 on its third prompt gives "tvr-4120-3". The number grows only when configure sends
// a prompt, so between prompts this still names the last one sent.
std::string Acp::prompt_id() const {
  return "tvr-" + std::to_string(m_pid) + "-" + std::to_string(m_prompt_number);
}

// ---- Requests and the opening ----------------------------------------------------

Effect Acp::call(std::string_view method, json::Value params, Rpc rpc) {
  // Ids start at 1 and are never reused by this driver. The request is recorded in m_calls before
  // it is written, so the returned effect must reach the agent, or its entry waits for an answer
  // that cannot come.
  std::uint64_t id = m_next_id++;
  // There is room for one setting request and its start time, which suits configure sending one at
  // a time. The kind must be read before `rpc` is moved into the map below.
  if (rpc.kind == Rpc::Kind::SetConfigOption || rpc.kind == Rpc::Kind::SetMode || rpc.kind == Rpc::Kind::SetModel)
    m_setting_call = std::pair{id, m_settings.now()};
  m_calls[id] = std::move(rpc);
  json::Value message = json::Value::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  message["method"] = std::string(method);
  message["params"] = std::move(params);
  return Effect::write(std::move(message));
}

// The prompt is only parked here. It goes out after the agent has answered both this request and
// the opening one, when opened hands it to begin.
Effects Acp::initialize(attachments::Prompt prompt) {
  m_queued_prompt = std::move(prompt);
  // With file access and the terminal declared false, the agent is told not to ask this client to
  // read files, write files or run commands for it.
  json::Value fs = json::Value::object();
  fs["readTextFile"] = false;
  fs["writeTextFile"] = false;
  json::Value capabilities = json::Value::object();
  capabilities["fs"] = std::move(fs);
  capabilities["terminal"] = false;
  json::Value client = json::Value::object();
  client["name"] = "tavrolith";
  client["title"] = "Tavrolith";
  client["version"] = "0.1.0";
  json::Value params = json::Value::object();
  params["protocolVersion"] = 1;
  // Each provider learns of different client abilities: omp that forms can be shown, Grok Build
  // and Antigravity nothing extra, and the remaining one that the model picker takes parameters.
  switch (m_provider) {
    case Provider::Omp: {
      json::Value elicitation = json::Value::object();
      elicitation["form"] = json::Value::object();
      capabilities["elicitation"] = std::move(elicitation);
      break;
    }
    case Provider::Grok:
    case Provider::Antigravity: break;
    default: {
      json::Value meta = json::Value::object();
      meta["parameterizedModelPicker"] = true;
      capabilities["_meta"] = std::move(meta);
      break;
    }
  }
  params["clientCapabilities"] = std::move(capabilities);
  params["clientInfo"] = std::move(client);
  if (m_provider == Provider::Grok) {
    json::Value meta = json::Value::object();
    meta["clientType"] = "extension";
    params["_meta"] = std::move(meta);
  }
  return {call("initialize", std::move(params), Rpc{Rpc::Kind::Initialize})};
}

// Chooses the method by what is known: "session/new" without a session id, "session/resume" for
// Antigravity, and "session/load" for the others. All three are recorded as Open, so their answers
// can be handled alike.
Effect Acp::open() {
  m_opening = true;
  json::Value params = json::Value::object();
  params["cwd"] = m_folder;
  params["mcpServers"] = json::Value::array();
  if (m_provider == Provider::Antigravity) {
    json::Value inner = json::Value::object();
    inner["disabledTools"] = json::Value::array({"run_workflow"});
    // The instructions are sent only when the flag is set and the text is not empty; otherwise the
    // member is left out altogether.
    if (m_append_instructions && !m_instructions.empty()) {
      json::Value prompt = json::Value::object();
      prompt["append"] = m_instructions;
      inner["systemPrompt"] = std::move(prompt);
    }
    json::Value meta = json::Value::object();
    meta["antigravity"] = std::move(inner);
    params["_meta"] = std::move(meta);
  }
  if (m_session) {
    params["sessionId"] = *m_session;
    if (m_provider == Provider::Antigravity)
      return call("session/resume", std::move(params), Rpc{Rpc::Kind::Open});
    // Only a load sets this flag, not a resume or a new session. A successful opened clears it.
    m_loading = true;
    return call("session/load", std::move(params), Rpc{Rpc::Kind::Open});
  }
  return call("session/new", std::move(params), Rpc{Rpc::Kind::Open});
}

Result<Effects> Acp::opened(const json::Value& result) {
  // Once the session is ready, a further opening result only refreshes the config options. It must
  // not announce the session again or start a second turn.
  if (m_ready) {
    update_config(result);
    return Effects{};
  }
  // The id may be absent when an existing session is opened; the one already held then stays. A
  // different id is refused before any state changes, so the prompt cannot land in another
  // conversation.
  if (std::optional<std::string_view> id = text_field(result, "sessionId")) {
    if (m_session && *m_session != *id)
      return failure(std::string(label()) +
                     " opened a different session instead of resuming this conversation's. Nothing was sent.");
    m_session = std::string(*id);
  }
  if (std::optional<std::string_view> mode = text_field(at(result, "modes"), "currentModeId"))
    m_mode = std::string(*mode);
  // Reached without an id only when a new session was asked for and the answer named none.
  if (!m_session)
    return failure(std::string(label()) + " did not return a session ID");
  m_loading = false;
  update_config(result);
  if (const json::Value& models = at(result, "models"); models.is_object())
    m_models = models;
  // Must be set before begin is called below, since begin refuses a prompt while the driver is not
  // ready.
  m_ready = true;

  // Built after the options and models are stored, because model() reads them. The event carries
  // an empty model name when the agent reports none.
  Effects effects{event(protocol::event::Session{*m_session, model().value_or(""), m_pid})};
  // Taking the prompt out leaves the queue empty, so it can be started only once. begin puts it
  // back while the settings are brought in line.
  std::optional<attachments::Prompt> prompt = std::exchange(m_queued_prompt, std::nullopt);
  if (!prompt)
    return effects;
  // A stop during the opening had no prompt to cancel and left only this flag. It has to be
  // checked here, because begin clears it and the stopped prompt would then be sent.
  if (m_stopping) {
    effects.push_back(event(protocol::event::Done{TurnStatus::Interrupted, std::nullopt}));
    return effects;
  }
  Result<Effects> begun = begin(std::move(*prompt));
  if (!begun)
    return std::unexpected(std::move(begun).error());
  append(effects, std::move(*begun));
  return effects;
}

// ---- Turns -------------------------------------------------------------------------

Result<Effects> Acp::begin(attachments::Prompt prompt) {
  // All refusals come before the first change of state, so a refused prompt leaves a running turn
  // and its queued prompt untouched.
  if (!prompt.skills.empty())
    return failure("Codex skill attachments cannot be used with " + std::string(label()) +
                   ". Remove them and send again.");
  if (!m_ready || m_running)
    return failure(std::string(k_busy));
  // Only the first word counts, in any ASCII case: "/LOGOUT now" is refused, while "what does
  // /logout do" goes through.
  std::string_view word = first_word(prompt.text);
  if (m_provider == Provider::Antigravity && same_ascii_lower(word, "/logout"))
    return failure(
        "Tavrolith does not send /logout to Antigravity: it would sign out every Antigravity chat on this "
        "computer. Sign out in Antigravity itself.");
  if (m_provider == Provider::Grok && same_ascii_lower(word, "/always-approve"))
    return failure(
        "Tavrolith does not send /always-approve to Grok Build. Choose Full access for this thread instead.");

  // Set before configure runs, because configure can fail at once and call finish, which clears
  // it. Set afterwards, it would leave an ended turn marked as running.
  m_running = true;
  m_stopping = false;
  m_end_after_turn = false;
  ++m_segment;
  // Tool calls are kept per turn, so finish reports only those of this turn. Clearing m_configured
  // lets each setting be requested once more.
  m_tools.clear();
  m_tool_states.clear();
  m_configured.clear();
  // The prompt waits here because configure may need several round trips before it can send it.
  m_queued_prompt = std::move(prompt);
  Effects effects{status(m_options.mode == Mode::Plan ? "Planning" : "Working")};
  append(effects, configure());
  return effects;
}

Result<Effects> Acp::steer(std::uint64_t request, attachments::Prompt prompt) {
  if (m_provider != Provider::Omp)
    return failure(std::string(label()) + " takes new messages after the current turn. The message is still queued.");
  if (!prompt.skills.empty())
    return failure("Codex skill attachments cannot be used with omp. Remove them and send again.");
  // Steering needs a prompt the agent is still working on. A turn that is still sending its
  // settings has none, so it is refused too.
  if (!m_awaiting_prompt || m_stopping)
    return failure("omp has finished this turn. The message is still queued.");
  json::Value params = json::Value::object();
  params["sessionId"] = session_id();
  params["prompt"] = blocks(prompt.text, prompt.images);
  // The desktop's request number travels with the recorded call, so the agent's answer can be
  // traced back to the message that asked for it.
  return Effects{call("_session/steering", std::move(params), Rpc{Rpc::Kind::Steer, {}, request})};
}

// Answers every request that waits for the user, in byte order of their
// keys: a permission request is cancelled (and, on a stop, its tool call
// marked interrupted), anything else dismissed as its kind expects.
Effects Acp::answer_pending(bool mark_interrupted) {
  Effects effects;
  for (auto& [key, pending] : m_pending) {
    json::Value result;
    if (pending.method == "session/request_permission") {
      // Stored under the tool call's id from the request's params. finish passes false, so ending
      // a turn leaves the tool states alone.
      if (mark_interrupted)
        m_tool_states[providers::string(at(pending.params, "toolCall"), "toolCallId")] =
            protocol::ActivityState::Interrupted;
      result = selected(std::nullopt);
    } else {
      result = dismissed(pending.method, m_settings.grok_namespace);
    }
    effects.push_back(Effect::write(reply(pending.id, std::move(result))));
    // Every answer to the agent is paired with this event, so the chat drops the request under the
    // same key.
    effects.push_back(event(protocol::event::RequestResolved{key}));
  }
  // stop and finish both come through here in one turn; emptying the map keeps the second from
  // answering the same requests again.
  m_pending.clear();
  return effects;
}

// Asks for the turn to end but does not end it: m_running stays set and no Done event is sent from
// here.
Effects Acp::stop() {
  m_stopping = true;
  Effects effects = answer_pending(true);
  // Without a prompt in progress there is nothing to cancel at the agent. The flag set above is
  // then the only trace of the stop.
  if (!m_awaiting_prompt)
    return effects;
  json::Value params = json::Value::object();
  params["sessionId"] = session_id();
  if (m_provider == Provider::Grok) {
    json::Value meta = json::Value::object();
    meta["cancelTrigger"] = "ctrl_c";
    params["_meta"] = std::move(meta);
  }
  // Built by hand rather than through call, because this is a notification: it has no id, gets no
  // answer and must leave no entry in m_calls.
  json::Value message = json::Value::object();
  message["jsonrpc"] = "2.0";
  message["method"] = "session/cancel";
  message["params"] = std::move(params);
  effects.push_back(Effect::write(std::move(message)));
  return effects;
}

// The single exit of a turn, also used when a setting fails before the prompt was sent. The
// session and its settings stay, so begin can start the next turn.
Effects Acp::finish(TurnStatus status, std::optional<std::string> error) {
  m_running = false;
  m_retry_error.reset();
  m_deferred_stop.reset();
  m_awaiting_prompt = false;
  m_plan_accepted = false;
  // Drops a prompt that never went out, so a later configure cannot send it after its turn has
  // failed.
  m_queued_prompt.reset();
  Effects effects = answer_pending(false);
  std::vector<protocol::Activity> activities;
  for (const auto& [id, call] : m_tools)
    activities.push_back(activity_of(call));
  for (protocol::Activity& activity : turn_end_activities(std::move(activities), status, OpenStates::RunningOnly))
    effects.push_back(event(protocol::event::Activity{std::move(activity)}));
  // Done comes last, after the resolved requests and the final tool activities, so nothing of the
  // turn follows its end.
  effects.push_back(event(protocol::event::Done{status, std::move(error)}));
  return effects;
}

// ---- Settings ----------------------------------------------------------------------

std::optional<std::string> Acp::model() const {
  // Antigravity reports its model in the models object, the others as the current value of the
  // config option "model". Either may be missing, which gives nothing.
  std::optional<std::string_view> current;
  if (m_provider == Provider::Antigravity)
    current = text_field(m_models, "currentModelId");
  else if (const json::Value* option = option_named(m_config_options, "model"))
    current = text_field(*option, "currentValue");
  return current ? std::optional<std::string>(*current) : std::nullopt;
}

std::optional<std::uint64_t> Acp::window() const {
  std::optional<std::string> current = model();
  const json::Value& available = at(m_models, "availableModels");
  if (!current || !available.is_array())
    return std::nullopt;
  // The first entry with the current model's id decides. A missing or zero token count gives
  // nothing, so callers never receive a window of 0.
  for (const json::Value& entry : available) {
    if (text_field(entry, "modelId") != *current)
      continue;
    std::optional<std::uint64_t> tokens = activity::unsigned_integer(at(at(entry, "_meta"), "totalContextTokens"));
    if (tokens && *tokens > 0)
      return tokens;
    return std::nullopt;
  }
  return std::nullopt;
}

// Tells whether a message belongs to the prompt in progress. While "tvr-4120-3" runs, a late
// "tvr-4120-2" is not current, and neither is a value that is not a string. The type is checked
// first because get_ref needs a string.
bool Acp::current(const json::Value& value) const {
  return m_running && m_awaiting_prompt && value.is_string() && value.get_ref<const std::string&>() == prompt_id();
}

void Acp::update_config(const json::Value& result) {
  // The list is replaced as a whole, never merged. A result without an options array keeps the old
  // one.
  if (const json::Value& options = at(result, "configOptions"); options.is_array())
    m_config_options = options;
}

// Nothing returned means there is nothing to send and configure may go on. Returned effects mean
// configure must stop there: they hold either the request to wait for or the end of a failed turn.
std::optional<Effects> Acp::set(const std::string& id, const std::string& value) {
  // An agent that lists no options at all is left as it is; the setting is skipped, not failed.
  if (!m_config_options.is_array() || m_config_options.empty())
    return std::nullopt;
  const json::Value* option = option_named(m_config_options, id);
  if (option != nullptr && text_field(*option, "currentValue") == value)
    return std::nullopt;
  // Each setting is requested once per turn. If the agent accepts the request but still reports
  // another value, asking again would never end.
  if (std::ranges::find(m_configured, id) != m_configured.end())
    return std::nullopt;
  bool offered = false;
  if (option != nullptr) {
    const json::Value& choices = at(*option, "options");
    if (choices.is_array()) {
      for (const json::Value& choice : choices)
        offered = offered || text_field(choice, "value") == value;
    }
  }
  // A value missing from the option's choices fails the turn, as does an option missing from a
  // list that is not empty. Nothing has been sent to the agent at this point.
  if (!offered)
    return finish(TurnStatus::Failed, std::string(label()) + " no longer offers " + value + " for its " + id +
                                          " setting. Refresh models and choose again.");
  m_configured.push_back(id);
  json::Value params = json::Value::object();
  params["sessionId"] = session_id();
  params["configId"] = id;
  params["value"] = value;
  return Effects{call("session/set_config_option", std::move(params), Rpc{Rpc::Kind::SetConfigOption, id})};
}

// Takes one step per call: it sends the first setting that still differs and returns, or sends the
// prompt once none does. It therefore has to run again after each setting is answered. Calling it
// again is harmless, since m_configured holds what was already requested.
Effects Acp::configure() {
  // omp without a "model" option has no model to run, so the turn ends with the login advice.
  if (m_provider == Provider::Omp && option_named(m_config_options, "model") == nullptr)
    return finish(TurnStatus::Failed, signed_out(Provider::Omp));
  const bool plan = m_options.mode == Mode::Plan;
  std::vector<std::pair<std::string, std::string>> wanted;

  if (m_provider == Provider::Grok) {
    std::string target = plan ? "plan" : m_options.permission == Permission::Auto ? "auto" : "default";
    bool change = false;
    // With no mode reported, only plan is worth a request. Full access leaves a mode other than
    // plan alone: from "auto" the target is "default", yet nothing is sent. From "plan" it does
    // switch to "default", or the agent would keep planning.
    if (!m_mode)
      change = plan;
    else if (plan)
      change = *m_mode != "plan";
    else if (*m_mode != target)
      change = m_options.permission != Permission::FullAccess || *m_mode == "plan";
    if (change && std::ranges::find(m_configured, "mode") == m_configured.end()) {
      m_configured.emplace_back("mode");
      json::Value params = json::Value::object();
      params["sessionId"] = session_id();
      params["modeId"] = target;
      return {call("session/set_mode", std::move(params), Rpc{Rpc::Kind::SetMode, target})};
    }
  } else {
    std::string value;
    if (m_provider == Provider::Antigravity) {
      // Antigravity gets no plan mode here; planning is asked for by the "/plan " put before the
      // prompt's text further down.
      if (plan)
        value = "default";
      else if (m_options.permission == Permission::FullAccess)
        value = "yolo";
      else if (m_options.permission == Permission::AcceptEdits)
        value = "auto_edit";
      else
        value = "default";
    } else {
      bool omp = m_provider == Provider::Omp;
      value = m_options.mode == Mode::Plan ? "plan" : m_options.mode == Mode::Ask ? "ask" : omp ? "default" : "agent";
    }
    wanted.emplace_back("mode", std::move(value));
  }

  if (m_options.model) {
    if (m_provider == Provider::Antigravity) {
      std::optional<std::string_view> effort;
      if (m_options.effort)
        effort = *m_options.effort;
      // Antigravity's model id covers the model and the effort together, so both are settled by
      // this one request. That is why the effort step below leaves this provider out.
      std::optional<std::string> id = catalog::antigravity_model(m_models, *m_options.model, effort);
      if (!id) {
        std::string named = m_options.effort ? *m_options.model + " with " + *m_options.effort + " thinking"
                                             : *m_options.model;
        return finish(TurnStatus::Failed, "Antigravity no longer offers " + named + ". Refresh models and choose again.");
      }
      // The id itself is remembered here, not the word "model", so only a repeat of the same id is
      // held back.
      if (text_field(m_models, "currentModelId") != *id && std::ranges::find(m_configured, *id) == m_configured.end()) {
        m_configured.push_back(*id);
        json::Value params = json::Value::object();
        params["sessionId"] = session_id();
        params["configId"] = "model";
        params["value"] = *id;
        return {call("session/set_config_option", std::move(params), Rpc{Rpc::Kind::SetModel, *id})};
      }
    } else {
      wanted.emplace_back("model", *m_options.model);
    }
  }

  // Mode goes before model, and the first one that needs a request ends this call.
  for (const auto& [id, value] : wanted) {
    if (std::optional<Effects> effects = set(id, value))
      return std::move(*effects);
  }

  // Effort comes last because the agent's effort option can depend on the model. By then a model
  // change has been answered and the options may have been refreshed.
  if (m_options.effort && m_config_options.is_array() && !m_config_options.empty() &&
      m_provider != Provider::Antigravity) {
    const json::Value* option = catalog::effort_option(m_config_options);
    if (option == nullptr)
      return finish(TurnStatus::Failed, std::string(label()) +
                                            " no longer offers an effort setting for this model. Refresh models and "
                                            "choose again.");
    if (std::optional<Effects> effects = set(providers::string(*option, "id"), *m_options.effort))
      return std::move(*effects);
  }

  // Reached when no setting is left to request. An empty queue means that the prompt was already
  // sent or dropped, so nothing goes out.
  std::optional<attachments::Prompt> prompt = std::exchange(m_queued_prompt, std::nullopt);
  if (!prompt)
    return {};
  std::string text = prompt->text;
  if (m_provider == Provider::Antigravity && plan)
    text = "/plan " + text;
  m_awaiting_prompt = true;
  // Must grow before prompt_id() is used below, or the prompt would carry the previous one's id.
  ++m_prompt_number;
  json::Value params = json::Value::object();
  params["sessionId"] = session_id();
  params["prompt"] = blocks(text, prompt->images);
  if (m_provider == Provider::Grok) {
    json::Value meta = json::Value::object();
    meta["promptId"] = prompt_id();
    meta["requestId"] = prompt_id();
    params["_meta"] = std::move(meta);
  }
  // The prompt's number is kept with the call, so a late answer to an earlier prompt can be told
  // from this one's.
  return {call("session/prompt", std::move(params), Rpc{Rpc::Kind::Prompt, {}, m_prompt_number})};
}

// ---- Free functions ------------------------------------------------------------------

json::Value blocks(std::string_view text, const std::vector<attachments::PromptImage>& images) {
  json::Value list = json::Value::array();
  json::Value first = json::Value::object();
  first["type"] = "text";
  first["text"] = std::string(text);
  // The text block is always present and first, even when the text is empty and only images
  // follow.
  list.push_back(std::move(first));
  for (const attachments::PromptImage& image : images) {
    json::Value block = json::Value::object();
    block["type"] = "image";
    // The data is passed on as held; nothing here encodes it.
    block["data"] = image.data;
    block["mimeType"] = image.media_type;
    list.push_back(std::move(block));
  }
  return list;
}

json::Value reply(const json::Value& id, json::Value result) {
  json::Value message = json::Value::object();
  message["jsonrpc"] = "2.0";
  // The id is copied as a JSON value, so a string "7" stays a string and a number 7 a number.
  // JSON-RPC matches answers by that exact id.
  message["id"] = id;
  message["result"] = std::move(result);
  return message;
}

json::Value error_reply(const json::Value& id, int code, std::string_view text) {
  json::Value error = json::Value::object();
  error["code"] = code;
  error["message"] = std::string(text);
  json::Value message = json::Value::object();
  message["jsonrpc"] = "2.0";
  message["id"] = id;
  // Carries "error" and no "result", since a JSON-RPC answer may hold only one of the two.
  message["error"] = std::move(error);
  return message;
}

}  // namespace engine::providers::acp
