// The OpenCode driver's sessions and turns: opening, resuming or forking the
// root session, bringing its agent, permission rules and model in line before
// each prompt, and starting, steering, stopping and ending turns.
#include <algorithm>
#include <array>
#include <chrono>
#include <mutex>

#include "base/system.h"
#include "base/text.h"
#include "engine/opencode/http.h"
#include "engine/providers/activity/common.h"
#include "engine/providers/activity/read.h"
#include "engine/providers/opencode/driver.h"
#include "engine/providers/texts.h"
#include "engine/providers/turn_end.h"

namespace engine::providers::opencode {

using protocol::TurnStatus;
namespace event = protocol::event;

namespace {

constexpr std::string_view k_skills =
    "Codex skill attachments cannot be used with OpenCode. Remove them and send again.";
constexpr std::string_view k_not_steerable = "OpenCode has finished this turn. The message is still queued.";
constexpr std::string_view k_steer_late =
    "OpenCode finished the turn before it read this message. The message is still queued.";
constexpr std::string_view k_provider_missing =
    "OpenCode model IDs name their provider. Refresh models and choose again.";
// message_id() draws its random tail from these 62 characters.
constexpr std::string_view k_id_alphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

// Bytes as text, with every sequence that is not UTF-8 replaced by U+FFFD.
std::string lossy(std::string_view bytes) {
  // Invalid input is replaced one byte at a time, so "a\xFFb" becomes "a", U+FFFD, "b", and
  // several stray bytes in a row give as many replacement characters.
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t at = 0; at < bytes.size();) {
    if (std::optional<unicode::CodePoint> point = unicode::decode(bytes, at)) {
      out.append(bytes.substr(at, point->length));
      at += point->length;
    } else {
      out.append("\xEF\xBF\xBD");
      ++at;
    }
  }
  return out;
}

// The first line of the prompt that has text, trimmed and cut to 80
// characters.
std::string title_of(std::string_view text) {
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // A prompt with CRLF line ends leaves a '\r' on the line after the split at '\n'.
    if (!line.empty() && line.back() == '\r')
      line.remove_suffix(1);
    if (!unicode::is_blank(line))
      return unicode::first_characters(unicode::trim(line), 80);
    // This must come before the step below: npos + 1 wraps to 0, which would remove nothing and
    // loop forever on a blank last line.
    if (end == std::string_view::npos)
      break;
    text.remove_prefix(end + 1);
  }
  return {};
}

// The last millisecond an id was made in and how many were made in it. The lock guards both
// numbers, which must change together.
struct IdClock {
  std::mutex lock;
  std::uint64_t millisecond = 0;
  std::uint64_t counter = 0;
};

// One clock serves the whole process, so ids made by several drivers in the same millisecond still
// count up together.
IdClock& id_clock() {
  static IdClock clock;
  return clock;
}

}  // namespace

// The session goes through component(), while the suffix is appended as it stands. Callers bring
// their own slash and any query, as in "/interrupt?resume=false".
std::string path(std::string_view session, std::string_view suffix) {
  std::string out = "/api/session/" + ::engine::opencode::component(session);
  out.append(suffix);
  return out;
}

std::string inbox_path(std::string_view session, std::string_view inbox) {
  return path(session, "/inbox/" + ::engine::opencode::component(inbox));
}

std::string file_url(const std::filesystem::path& file) {
  std::string text = lossy(file.native());
  std::replace(text.begin(), text.end(), '\\', '/');
  std::string encoded;
  constexpr char k_hex[] = "0123456789ABCDEF";
  for (char c : text) {
    // Without the unsigned cast, a byte above 0x7F could be negative and index outside k_hex.
    // Multi-byte characters are escaped byte by byte, so "é" becomes "%C3%A9".
    const auto byte = static_cast<unsigned char>(c);
    const bool plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9') ||
                       byte == '-' || byte == '.' || byte == '/' || byte == ':' || byte == '_' || byte == '~';
    if (plain) {
      encoded.push_back(c);
    } else {
      encoded.push_back('%');
      encoded.push_back(k_hex[byte >> 4]);
      encoded.push_back(k_hex[byte & 0xF]);
    }
  }
  // A path with its own leading slash needs two more, while one that starts with a drive letter
  // needs all three.
  return (encoded.starts_with('/') ? "file://" : "file:///") + encoded;
}

// The body shared by prompts and steers: send_prompt() adds "id" to it and steer() adds
// "delivery". "files" is left out when there are no images.
json::Value message(const attachments::Prompt& prompt) {
  json::Value body = json::Value::object();
  body["text"] = prompt.text;
  if (!prompt.images.empty()) {
    json::Value files = json::Value::array();
    for (const attachments::PromptImage& image : prompt.images) {
      json::Value part = json::Value::object();
      part["uri"] = file_url(image.path);
      part["name"] = lossy(image.path.filename().native());
      files.push_back(std::move(part));
    }
    body["files"] = std::move(files);
  }
  return body;
}

// An id is "msg_", then 12 hex digits from the time and a counter, then 14 random characters, 30
// in all. The digits make later ids sort after earlier ones while the clock moves forward and the
// 48 bits do not wrap.
std::string message_id() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  auto count = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  const std::uint64_t millisecond = count < 0 ? 0 : static_cast<std::uint64_t>(count);
  std::uint64_t number = 0;
  {
    IdClock& clock = id_clock();
    std::lock_guard guard(clock.lock);
    if (clock.millisecond == millisecond) {
      ++clock.counter;
    } else {
      // Any change of millisecond starts the count again at 1.
      clock.millisecond = millisecond;
      clock.counter = 1;
    }
    // Multiplying by 4096 leaves the low 12 bits for the counter. The second id in millisecond
    // 1000 gets 4096002, written "0000003e8002". The mask keeps 48 bits, exactly the 12 digits
    // written below.
    number = (millisecond * 4096 + clock.counter) & ((std::uint64_t(1) << 48) - 1);
  }
  // The random part keeps ids apart when two processes reach the same time and count.
  std::array<std::byte, 14> random{};
  MUST(system::getrandom(random));
  std::string id = "msg_";
  constexpr char k_hex[] = "0123456789abcdef";
  // Starting at the top four bits of the 48 keeps leading zeros, so the hex part has a fixed width
  // and compares as text.
  for (int shift = 44; shift >= 0; shift -= 4)
    id.push_back(k_hex[(number >> shift) & 0xF]);
  for (std::byte b : random)
    id.push_back(k_id_alphabet[std::to_integer<unsigned>(b) % k_id_alphabet.size()]);
  return id;
}

// Gives "provider/id", the form m_options.model uses, or an empty string when there is no model or
// either field is missing.
std::string model_name(const std::optional<json::Value>& model) {
  if (!model)
    return {};
  std::optional<std::string_view> provider = activity::text_field(*model, "providerID");
  std::optional<std::string_view> id = activity::text_field(*model, "id");
  if (!provider || !id)
    return {};
  return std::string(*provider) + "/" + std::string(*id);
}

// Used both to create a session and to change its model. "variant" is left out rather than sent as
// null when no effort is chosen.
json::Value model_value(std::string_view provider, std::string_view id, const std::optional<std::string>& variant) {
  json::Value value = json::Value::object();
  value["id"] = std::string(id);
  value["providerID"] = std::string(provider);
  if (variant)
    value["variant"] = *variant;
  return value;
}

// The name also picks the permission rules, through rules_for(), so changing mode can put both
// settings out of line in configure().
std::string OpenCode::agent_name() const { return m_options.mode == protocol::Mode::Plan ? "plan" : "build"; }

// A fork target wins over a resumed session, and a new session is created when neither applies.
// Each way returns a single call of type Open.
Effect OpenCode::open() {
  if (m_fork) {
    // The target is "session:message", the form finish() reports as the turn's id. It is split at
    // the last colon: "ses1:msg_2" forks ses1 with "before" set to msg_2, and "ses1:" sends an
    // empty body. A target without a colon goes on to the cases below.
    if (std::size_t colon = m_fork->rfind(':'); colon != std::string::npos) {
      std::string session = m_fork->substr(0, colon);
      std::string before = m_fork->substr(colon + 1);
      json::Value body = json::Value::object();
      if (!before.empty())
        body["before"] = before;
      return call("POST", path(session, "/fork"), std::move(body), Call{Call::Type::Open});
    }
  }
  if (m_resume)
    return call("GET", path(*m_resume), std::nullopt, Call{Call::Type::Open});
  const std::string agent = agent_name();
  json::Value rules = rules_for(agent);
  json::Value body = json::Value::object();
  json::Value location = json::Value::object();
  location["directory"] = lossy(m_folder.native());
  body["location"] = std::move(location);
  body["agent"] = agent;
  body["permissions"] = rules;
  // The prompt is read here but stays in m_prompt, because send_prompt() still has to send it.
  if (m_prompt) {
    std::string title = title_of(m_prompt->text);
    if (!title.empty())
      body["title"] = std::move(title);
  }
  if (m_options.model) {
    // The first slash divides provider from id, so "a/b/c" means provider "a" and id "b/c". A
    // model without a slash is left out here, and configure() ends the turn over it.
    if (std::size_t slash = m_options.model->find('/'); slash != std::string::npos)
      body["model"] = model_value(m_options.model->substr(0, slash), m_options.model->substr(slash + 1),
                                  m_options.effort);
  }
  // The call carries the agent and rules that were requested, alongside the body that is sent.
  Call what{Call::Type::Open};
  what.text = agent;
  what.value = std::move(rules);
  return call("POST", "/api/session", std::move(body), std::move(what));
}

// Sends at most one setting per pass, in the order agent, permission, model, and sends the prompt
// once none is left to send. m_tried allows one attempt at each setting per turn. Without it, a
// setting the session never reports back as wanted would be sent on every pass and the prompt
// would never go out.
Effects OpenCode::configure() {
  if (!m_session)
    return {};
  auto tried = [&](std::string_view name) { return std::ranges::find(m_tried, name) != m_tried.end(); };
  const std::string agent = agent_name();
  if ((!m_agent || *m_agent != agent) && !tried("agent")) {
    m_tried.push_back("agent");
    json::Value body = json::Value::object();
    body["agent"] = agent;
    Call what{Call::Type::Setting};
    what.text = "agent";
    what.value = agent;
    return {call("POST", path(*m_session, "/agent"), std::move(body), std::move(what))};
  }
  json::Value rules = rules_for(agent);
  // Rules not yet known count as out of line, and known ones are compared as a whole JSON value.
  if (!(m_permission && *m_permission == rules) && !tried("permission")) {
    m_tried.push_back("permission");
    json::Value body = json::Value::object();
    body["permissions"] = rules;
    Call what{Call::Type::Setting};
    what.text = "permission";
    what.value = std::move(rules);
    return {call("PATCH", path(*m_session), std::move(body), std::move(what))};
  }
  if (m_options.model) {
    std::size_t slash = m_options.model->find('/');
    // Ends the turn before the prompt is sent, as there is no provider to name in the request.
    if (slash == std::string::npos)
      return finish(TurnStatus::Failed, std::string(k_provider_missing));
    const std::string provider = m_options.model->substr(0, slash);
    const std::string id = m_options.model->substr(slash + 1);
    bool in_line = false;
    if (m_model) {
      std::optional<std::string_view> has_provider = activity::text_field(*m_model, "providerID");
      std::optional<std::string_view> has_id = activity::text_field(*m_model, "id");
      std::optional<std::string_view> variant = activity::text_field(*m_model, "variant");
      // A missing field never equals the wanted text. Without a chosen effort any variant will do;
      // with effort "high", a model that has no variant is out of line.
      in_line = has_provider == provider && has_id == id && (!m_options.effort || variant == *m_options.effort);
    }
    if (!in_line && !tried("model")) {
      m_tried.push_back("model");
      json::Value value = model_value(provider, id, m_options.effort);
      json::Value body = json::Value::object();
      body["model"] = value;
      Call what{Call::Type::Setting};
      what.text = "model";
      what.value = std::move(value);
      return {call("POST", path(*m_session, "/model"), std::move(body), std::move(what))};
    }
  }
  return send_prompt();
}

// Taking the prompt out of m_prompt means a second call sends nothing.
Effects OpenCode::send_prompt() {
  std::optional<attachments::Prompt> waiting = std::exchange(m_prompt, std::nullopt);
  if (!waiting || !m_session)
    return {};
  // From here steer() accepts messages. The turn number goes with the call so that its answer can
  // be matched to this turn.
  m_prompted = true;
  ++m_turn;
  m_prompt_id = message_id();
  json::Value body = message(*waiting);
  body["id"] = m_prompt_id;
  Call what{Call::Type::Prompt};
  what.number = m_turn;
  return {call("POST", path(*m_session, "/prompt"), std::move(body), std::move(what))};
}

// Both refusals come before any state changes, so a rejected prompt does not disturb a running
// turn.
Result<Effects> OpenCode::begin(attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  if (!m_session || m_busy)
    return failure(std::string(k_busy));
  // Clears what the last turn left behind. m_steers and m_injected are not reset here because
  // finish() has already emptied them.
  m_busy = true;
  m_stopping = false;
  m_prompted = false;
  m_inbox_id.reset();
  m_prompt_delivered = false;
  m_delivered.clear();
  m_early_end.reset();
  m_settle_at.reset();
  m_failure.reset();
  m_activities.clear();
  m_tried.clear();
  m_background.clear();
  m_prompt = std::move(prompt);

  Effects effects{status(m_options.mode == protocol::Mode::Plan ? "Planning" : "Working")};
  // When the active sessions must be checked first, configure() is not run here and the prompt
  // stays in m_prompt.
  if (m_check_active) {
    Call what{Call::Type::Active};
    what.first = false;
    effects.push_back(call("GET", "/api/session/active", std::nullopt, std::move(what)));
  } else {
    Effects more = configure();
    effects.insert(effects.end(), more.begin(), more.end());
  }
  return effects;
}

Result<Effects> OpenCode::steer(std::uint64_t request, attachments::Prompt prompt) {
  if (!prompt.skills.empty())
    return failure(std::string(k_skills));
  if (!m_session || !m_busy || !m_prompted || m_stopping)
    return failure(std::string(k_not_steerable));
  // Recorded before any answer, with no inbox id yet, so finish() can report the message as unread
  // even if the turn ends first.
  m_steers.emplace_back(request, std::nullopt);
  json::Value body = message(prompt);
  // Steers use the same endpoint as prompts, and this field tells them apart.
  body["delivery"] = "steer";
  Call what{Call::Type::Steer};
  what.number = request;
  return Effects{call("POST", path(*m_session, "/prompt"), std::move(body), std::move(what))};
}

// Setting m_stopping first makes steer() refuse from now on. The turn is not ended here: m_busy
// stays set, so begin() refuses until finish() runs.
Effects OpenCode::stop() {
  m_stopping = true;
  Effects effects = withdraw();
  Effects background = cancel_background();
  effects.insert(effects.end(), background.begin(), background.end());
  // Without a sent prompt and its inbox id, no interrupt is sent from here.
  if (m_busy && m_prompted && m_inbox_id) {
    Effects more = interrupt();
    effects.insert(effects.end(), more.begin(), more.end());
  }
  return effects;
}

Effects OpenCode::interrupt() {
  if (!m_session)
    return {};
  Effects effects;
  // A prompt still waiting in the inbox is deleted before the interrupt is sent.
  if (m_inbox_id && !m_prompt_delivered)
    effects.push_back(call("DELETE", inbox_path(*m_session, *m_inbox_id), std::nullopt, Call{Call::Type::Ignore}));
  effects.push_back(call("POST", path(*m_session, "/interrupt?resume=false"), std::nullopt,
                         Call{Call::Type::Interrupt}));
  return effects;
}

// Ends the turn whatever its outcome: it resets the state, takes back what was not read, closes
// open activities and reports Done. m_activities and m_prompt_delivered stay until begin() resets
// them, as they are read below.
Effects OpenCode::finish(TurnStatus status_of_turn, std::optional<std::string> error) {
  m_busy = false;
  m_prompted = false;
  m_prompt.reset();
  m_settle_at.reset();
  m_early_end.reset();
  Effects effects = withdraw();
  const std::string session = m_session.value_or("");
  // The exchange leaves the member empty, so these entries are deleted once and do not reach the
  // next turn.
  for (const std::string& inbox : std::exchange(m_injected, {}))
    effects.push_back(call("DELETE", inbox_path(session, inbox), std::nullopt, Call{Call::Type::Ignore}));
  for (auto& [request, inbox] : std::exchange(m_steers, {})) {
    // A steer whose inbox id never arrived has nothing to delete, but its sender still gets a
    // result.
    if (inbox)
      effects.push_back(call("DELETE", inbox_path(session, *inbox), std::nullopt, Call{Call::Type::Ignore}));
    effects.push_back(Effect::event(event::SteerResult{request, std::string(k_steer_late)}));
  }
  Effects background = cancel_background();
  effects.insert(effects.end(), background.begin(), background.end());
  // A prompt that was never delivered gets no turn id. Otherwise the id has the "session:message"
  // form that open() splits for a fork.
  if (m_prompt_delivered && !session.empty())
    effects.push_back(Effect::event(event::TurnId{session + ":" + m_prompt_id}));
  std::vector<protocol::Activity> open;
  for (const auto& [id, entry] : m_activities)
    open.push_back(entry.second);
  for (protocol::Activity& activity : turn_end_activities(std::move(open), status_of_turn, OpenStates::RunningOrWaiting))
    effects.push_back(Effect::event(event::Activity{std::move(activity)}));
  // Done goes last so that everything belonging to the turn is reported before its end.
  effects.push_back(Effect::event(event::Done{status_of_turn, std::move(error)}));
  return effects;
}

}  // namespace engine::providers::opencode
