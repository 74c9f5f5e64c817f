// The options picker's state on the panel: which catalogue applies to the
// current thread, the filtered model rows with their keyboard highlight,
// display names, recent models, effort levels, the choices and the pages;
// and the tables of texts per agent.
#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "base/text.h"
#include "desktop/ai/ai.h"
#include "desktop/ai/options/options.h"
#include "desktop/ai/preferences.h"
#include "fendrel/window/window.h"

namespace desktop::ai::options {

namespace {

namespace protocol = engine::protocol;
using protocol::Mode;
using protocol::Permission;
using protocol::Provider;
using tavrolith_ui::components::Symbol;

// page_title reads this by the numeric value of OptionsPage, so the entries must stand in the
// order of the enum. A new page needs its title at the matching place.
constexpr std::array<std::string_view, 7> k_titles = {"Model settings", "Model",         "Reasoning effort", "Mode",
                                                      "Permissions",    "Recent models", "Account"};

// ASCII lower case: catalogue texts are matched byte for byte otherwise, so
// a query in another script still finds its own spelling.
std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z')
      c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The first character of `part` in upper case (ASCII letters; other
// scripts are left as written).
std::string capitalised(std::string_view part) {
  std::string out(part);
  if (!out.empty() && out[0] >= 'a' && out[0] <= 'z')
    out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

bool contains(std::string_view text, std::string_view query) { return text.find(query) != std::string_view::npos; }

// Has to map letters exactly as lowered() does: the query goes through lowered() and the text
// through this, and they are then compared byte by byte.
char folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Whether `text`, lower-cased, holds `query` (already lower-case), without
// making the lower-cased copy: a keystroke filters every model of a large
// catalogue.
bool contains_folded(std::string_view text, std::string_view query) {
  // Needed before the loop as a quick way out for long queries. A query of equal length still gets
  // its one comparison, at position 0.
  if (query.size() > text.size())
    return false;
  // Tries each start at which the whole query still fits, so text[at + k] stays in range. For
  // "GPT" and "pt", start 0 fails on "g" and start 1 matches. A query with capitals would never
  // match there, because only the text is folded.
  for (std::size_t at = 0; at + query.size() <= text.size(); ++at) {
    std::size_t k = 0;
    while (k < query.size() && folded(text[at + k]) == query[k])
      ++k;
    if (k == query.size())
      return true;
  }
  return false;
}

// The order carries meaning: modes() hands out the first one, two or three entries. Moving Ask
// before Plan would offer Ask to agents that now have only Agent and Plan.
constexpr std::array<Mode, 3> k_all_modes = {Mode::Agent, Mode::Plan, Mode::Ask};

// Each of these lists holds Standard, the preset that fit() falls back to. They have static
// storage, so the spans that permissions() returns stay valid after the call.
constexpr std::array<Permission, 4> k_codex = {Permission::Standard, Permission::ReadOnly, Permission::Auto,
                                               Permission::FullAccess};
constexpr std::array<Permission, 5> k_claude = {Permission::Standard, Permission::AcceptEdits, Permission::Auto,
                                                Permission::DontAsk, Permission::FullAccess};
constexpr std::array<Permission, 2> k_plain = {Permission::Standard, Permission::FullAccess};
constexpr std::array<Permission, 3> k_grok = {Permission::Standard, Permission::Auto, Permission::FullAccess};
constexpr std::array<Permission, 3> k_edits = {Permission::Standard, Permission::AcceptEdits, Permission::FullAccess};

}  // namespace

// The remainder keeps an unexpected value inside the table: 7 would give entry 0, "Model
// settings".
std::string_view page_title(OptionsPage page) { return k_titles[static_cast<std::size_t>(page) % k_titles.size()]; }

// Splits at hyphens and spaces and joins the capitalised words with single spaces, so
// "gpt-5--mini" becomes "Gpt 5 Mini". Text made only of separators gives an empty string.
std::string display_name(std::string_view text) {
  std::string out;
  std::size_t start = 0;
  // Runs one step past the last character, so the end of the text closes the last word just as a
  // separator does. The size test in the next line comes first and keeps text[i] from being read
  // there.
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && text[i] != '-' && text[i] != ' ')
      continue;
    // Two separators in a row leave an empty piece, which is skipped so that no double space
    // appears.
    if (i > start) {
      if (!out.empty())
        out += ' ';
      out += capitalised(text.substr(start, i - start));
    }
    start = i + 1;
  }
  return out;
}

// Only "xhigh" needs its own wording. Other names just get a capital, so "low" becomes "Low" and a
// level unknown here still reads well.
std::string effort_label(std::string_view effort) {
  if (effort == "xhigh")
    return "Extra high";
  return capitalised(effort);
}

// Makes catalogue and error texts fit for one line: control characters turn into spaces, broken
// UTF-8 into replacement characters, and long text is cut with an ellipsis. The limit counts
// bytes, not characters, so text in a script with three-byte characters is cut after about a third
// as many letters.
std::string one_line(std::string_view text, std::size_t limit) {
  std::string out;
  // The loop may add one more character after reaching the limit, and a UTF-8 character takes at
  // most four bytes.
  out.reserve(std::min(text.size(), limit) + 4);
  std::size_t i = 0;
  // Stops a little past the limit, so that a 100 KB id costs no more than
  // a short one.
  while (i < text.size() && out.size() <= limit) {
    // A failed decode and a zero length are treated alike: one byte is replaced and skipped. That
    // moves i forward on each pass, so malformed text cannot hold the loop.
    const std::optional<base::unicode::CodePoint> point = base::unicode::decode(text, i);
    const std::size_t length = point ? point->length : 0;
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    // C0 controls, DEL and the C1 controls.
    const bool control = point->value < 0x20 || (point->value >= 0x7F && point->value < 0xA0);
    // Each control character gives one space, so "\r\n" becomes two.
    if (control)
      out += ' ';
    else
      out.append(text.substr(i, length));
    i += length;
  }
  // Both parts are needed: the text was read to its end, and the result fits. With a limit of 10,
  // ten ASCII bytes come back whole. Eleven also end the loop at the end of the text but are too
  // long, so they are cut to 7 bytes plus the 3 of the ellipsis.
  if (i >= text.size() && out.size() <= limit)
    return out;
  // Cut at a character boundary with room for the ellipsis.
  std::size_t cut = limit >= 3 ? limit - 3 : 0;
  cut = std::min(cut, out.size());
  // Steps back over continuation bytes, so a character lying across the cut is dropped whole. With
  // a limit of 10 and a three-byte character at bytes 6 to 8, the cut moves from 7 to 6.
  while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80)
    --cut;
  out.resize(cut);
  out += "…";
  return out;
}

// Returns a prefix of k_all_modes, in which Agent always comes first. That makes Agent a valid
// fallback for each agent, which fit() relies on. An agent without its own case gets Agent and
// Plan.
std::span<const Mode> modes(Provider provider) {
  switch (provider) {
    case Provider::Cursor:
      return std::span<const Mode>(k_all_modes);
    case Provider::Muse:
      return std::span<const Mode>(k_all_modes).first(1);
    default:
      return std::span<const Mode>(k_all_modes).first(2);
  }
}

// The list decides both what fit() accepts and what it resets. Taking a preset out of a list moves
// threads that use it to Standard the next time they are fitted to that agent.
std::span<const Permission> permissions(Provider provider) {
  switch (provider) {
    case Provider::Codex:
      return k_codex;
    case Provider::Claude:
      return k_claude;
    case Provider::Cursor:
    case Provider::Muse:
      return k_plain;
    case Provider::Grok:
      return k_grok;
    case Provider::Antigravity:
    case Provider::Pi:
    case Provider::Omp:
    case Provider::Opencode:
      return k_edits;
  }
  return k_plain;
}

// A value outside the three cases reads as Agent, the same mode that fit() falls back to.
ModeText mode_text(Mode mode) {
  switch (mode) {
    case Mode::Agent:
      return {"ai-mode-agent", Symbol::Bot, "Agent", "Implement with your selected permissions"};
    case Mode::Plan:
      return {"ai-mode-plan", Symbol::Map, "Plan", "Explore and plan before making changes"};
    case Mode::Ask:
      return {"ai-mode-ask", Symbol::Chat, "Ask", "Answer questions without edits or commands"};
  }
  return {"ai-mode-agent", Symbol::Bot, "Agent", "Implement with your selected permissions"};
}

Symbol permission_symbol(Permission permission) {
  switch (permission) {
    case Permission::Standard:
      return Symbol::ShieldCheck;
    case Permission::ReadOnly:
      return Symbol::Eye;
    case Permission::AcceptEdits:
      return Symbol::Pencil;
    case Permission::Auto:
      return Symbol::WandSparkles;
    case Permission::DontAsk:
      return Symbol::Ban;
    case Permission::FullAccess:
      return Symbol::TriangleAlert;
  }
  return Symbol::ShieldCheck;
}

// Codex has its own words for Standard and Auto. The overview tile, toggle_label and fitted_note
// all take their wording from here, so a changed label shows in each of them.
std::string_view permission_label(Provider provider, Permission permission) {
  switch (permission) {
    case Permission::Standard:
      return provider == Provider::Codex ? "Workspace" : "Ask for approval";
    case Permission::ReadOnly:
      return "Read only";
    case Permission::AcceptEdits:
      return "Accept edits";
    case Permission::Auto:
      return provider == Provider::Codex ? "Auto-review" : "Auto";
    case Permission::DontAsk:
      return "Don't ask";
    case Permission::FullAccess:
      return "Full access";
  }
  return "";
}

// The short text for a preset. It gives an answer for any pair, including pairs that permissions()
// does not list, so a caller has to take the presets from there and not from whether a text
// exists.
std::string_view permission_note(Provider provider, Permission permission) {
  switch (permission) {
    case Permission::Standard:
      switch (provider) {
        case Provider::Codex:
          return "Edit the project; ask for broader access";
        case Provider::Pi:
          return "Ask before commands, edits, and other tools";
        case Provider::Omp:
          return "Ask before commands, edits, and MCP tools";
        case Provider::Opencode:
          return "Ask before commands, edits, and outside access";
        case Provider::Muse:
          return "Ask before commands and file changes";
        default:
          return "Use the provider's normal permission prompts";
      }
    case Permission::ReadOnly:
      return "Read files; ask before writes";
    case Permission::AcceptEdits:
      return "Allow edits; keep other tool permission rules";
    case Permission::Auto:
      if (provider == Provider::Codex)
        return "Edit the project; a reviewer answers access requests";
      if (provider == Provider::Grok)
        return "A safety check approves routine actions";
      // permissions() lists Auto for Codex, Grok and Claude only. With the first two handled
      // above, this text is the one for Claude.
      return "A safety check approves or blocks each action";
    case Permission::DontAsk:
      return "Run what your rules allow; deny the rest";
    case Permission::FullAccess:
      return "Commands, edits, and network without prompts";
  }
  return "";
}

// The longer counterpart of permission_note, with what each agent does under the preset. The texts
// differ by agent because the same preset name does not mean the same thing everywhere: Accept
// edits lets MCP tools through for Omp, while other tools still ask for Pi.
std::string_view permission_text(Provider provider, Permission permission) {
  switch (permission) {
    case Permission::Standard:
      switch (provider) {
        case Provider::Codex:
          return "Edit this project. Ask before access outside the sandbox or network access.";
        case Provider::Claude:
          return "Use Claude's normal permission prompts and configured tool rules.";
        case Provider::Cursor:
          return "Follow Cursor's own approval settings. Commands and tools outside its allowlist ask first; file "
                 "edits may apply without asking.";
        case Provider::Grok:
          return "Ask before commands and file edits. Grok runs read-only commands and bare mkdir or touch without "
                 "asking.";
        case Provider::Antigravity:
          return "Ask before commands, file edits and web access. Read-only tools run without asking.";
        case Provider::Pi:
          return "Ask before commands, file edits and other tools. Pi's own read, grep, find and ls run without "
                 "asking. Pi has no sandbox.";
        case Provider::Omp:
          return "Ask before commands, file edits and MCP tools. omp's read-only tools run without asking. omp has "
                 "no sandbox.";
        case Provider::Opencode:
          return "Ask before commands, file edits, other tools and access outside the project. OpenCode's own read, "
                 "search, to-do and skill tools run without asking.";
        case Provider::Muse:
          return "Ask before commands and file changes that Muse's own rules don't already allow. Muse's sandbox "
                 "stays on.";
      }
      return "";
    // Only the Codex list has this preset, so there is no choice by agent.
    case Permission::ReadOnly:
      return "Read files. Ask for approval before writes or network access.";
    case Permission::AcceptEdits:
      switch (provider) {
        case Provider::Antigravity:
          return "Allow file edits automatically. Ask before commands and web access.";
        case Provider::Pi:
          return "Allow Pi's own file edits automatically. Ask before commands and other tools.";
        case Provider::Omp:
          return "Allow file edits and MCP tools automatically. Ask before commands.";
        case Provider::Opencode:
          return "Allow file edits automatically. Ask before commands, other tools and access outside the project.";
        // Of the agents that have Accept edits in permissions(), only Claude is left for this
        // case, which is why the text may name it. Another agent given that preset needs a case of
        // its own above.
        default:
          return "Allow file edits automatically. Other tools follow Claude's permission rules.";
      }
    case Permission::Auto:
      if (provider == Provider::Codex)
        return "Edit this project. Requests for access outside the sandbox or network access go to Codex's "
               "automatic reviewer, which approves or denies them instead of asking you.";
      if (provider == Provider::Grok)
        return "Grok's safety check approves routine actions. Ask before anything it does not approve.";
      return "A background safety check approves or blocks each action instead of asking. Claude falls back to "
             "asking when auto mode is not available for the account, model or organization.";
    // Only k_claude holds this preset, so the text can name Claude directly.
    case Permission::DontAsk:
      return "Never ask. Run reads and what Claude's permission rules already allow; deny everything else.";
    case Permission::FullAccess:
      return "Allow commands, file changes, and network access without permission prompts. Only use for work you "
             "trust.";
  }
  return "";
}

// Changes the options in place and reports which of the two fields it had to reset; model, effort
// and tier are left alone. A Cursor thread in Ask with Standard that moves to Claude goes to Agent
// with mode = true, and keeps its permission, since Claude has Standard too.
Fitted fit(protocol::SessionOptions& options, Provider provider) {
  Fitted fitted;
  const std::span<const Mode> offered = modes(provider);
  if (std::find(offered.begin(), offered.end(), options.mode) == offered.end()) {
    options.mode = Mode::Agent;
    fitted.mode = true;
  }
  const std::span<const Permission> presets = permissions(provider);
  if (std::find(presets.begin(), presets.end(), options.permission) == presets.end()) {
    // Codex's Read only is in no other list, so moving such a thread to another agent ends here.
    // As each list has Standard, fitting the same options again changes nothing.
    options.permission = Permission::Standard;
    fitted.permission = true;
  }
  return fitted;
}

// Turns the result of fit() into a sentence for the user, or nothing when no field was reset. The
// preset is named in the agent's own words: for Codex the note says "Workspace" and for the others
// "Ask for approval".
std::optional<std::string> fitted_note(const Fitted& fitted, Provider provider) {
  const std::string name(protocol::display_name(provider));
  // The case of both fields has to come first, or the single-field notes below would hide one of
  // the two changes.
  if (fitted.mode && fitted.permission)
    return name + " has no such mode or permission: the thread now uses Agent with " +
           std::string(permission_label(provider, Permission::Standard)) + ".";
  if (fitted.mode)
    return name + " has no such mode: the thread now uses Agent.";
  if (fitted.permission)
    return name + " has no such permission: the thread now uses " +
           std::string(permission_label(provider, Permission::Standard)) + ".";
  return std::nullopt;
}

// Returns the rows in catalogue order. An empty entry stands for the "Provider default" row and a
// number for an index into `models`, so the result is valid only together with the catalogue it
// was made from.
std::vector<std::optional<std::size_t>> visible_models(std::span<const protocol::ModelOption> models,
                                                       std::string_view query) {
  const std::string wanted = lowered(base::unicode::trim(query));
  std::vector<std::optional<std::size_t>> rows;
  // A query of blanks counts as none. Here the default row is always first, so model i stands at
  // row i + 1, which reset_model_cursor depends on. Under a query that relation no longer holds.
  if (wanted.empty()) {
    rows.reserve(models.size() + 1);
    rows.emplace_back();
    for (std::size_t i = 0; i < models.size(); ++i)
      rows.emplace_back(i);
    return rows;
  }
  // The default row is filtered like a model, by its drawn title: "def" keeps it and "gpt" removes
  // it. When it stays, it is still the first row.
  if (contains("provider default", wanted))
    rows.emplace_back();
  for (std::size_t i = 0; i < models.size(); ++i) {
    const protocol::ModelOption& model = models[i];
    // The display name only joins the label's words with single spaces, so
    // it can match where the label does not only for a query with a space.
    const bool spans = wanted.find(' ') != std::string::npos && model.label.find_first_of("- ") != std::string::npos;
    // The display name is built last and only when `spans` allows it, since it allocates for each
    // model. For the label "gpt-5-mini" the query "5 mini" misses the hyphenated text but matches
    // "Gpt 5 Mini".
    if (contains_folded(model.label, wanted) || contains_folded(model.id, wanted) ||
        contains_folded(model.description, wanted) || (spans && contains_folded(display_name(model.label), wanted)))
      rows.emplace_back(i);
  }
  return rows;
}

// Null means either that no model is set or that the catalogue does not list it; callers that must
// tell the two apart test `model` themselves. The pointer goes into the catalogue and must not
// outlive it. Among equal ids the first wins.
const protocol::ModelOption* find_model(std::span<const protocol::ModelOption> models,
                                        const std::optional<std::string>& model) {
  if (!model)
    return nullptr;
  for (const protocol::ModelOption& option : models)
    if (option.id == *model)
      return &option;
  return nullptr;
}

// Returns the level counted from 1 and the number of levels, as effort_meter expects. For the
// efforts low, medium and high, "high" gives {3, 3}. No choice with the default "medium" gives {2,
// 3}, and a name not listed gives {0, 3}.
std::pair<std::size_t, std::size_t> effort_level(std::span<const protocol::ModelOption> models,
                                                 const std::optional<std::string>& model,
                                                 const std::optional<std::string>& effort) {
  const protocol::ModelOption* found = find_model(models, model);
  if (!found)
    return {0, 0};
  const std::size_t levels = found->efforts.size();
  const std::optional<std::string>& target = effort ? effort : found->default_effort;
  if (!target)
    return {0, levels};
  const auto at = std::find(found->efforts.begin(), found->efforts.end(), *target);
  return {at == found->efforts.end() ? 0 : static_cast<std::size_t>(at - found->efforts.begin()) + 1, levels};
}

// Walks the threads from the latest activity down and collects distinct pairs of agent and model,
// up to k_recent_models. It sorts pointers, so the threads themselves are neither copied nor
// reordered, and the stable sort keeps threads of equal activity in their given order.
std::vector<std::pair<Provider, std::string>> recent_models(std::span<const Thread> threads) {
  std::vector<const Thread*> order;
  order.reserve(threads.size());
  for (const Thread& thread : threads)
    order.push_back(&thread);
  std::stable_sort(order.begin(), order.end(),
                   [](const Thread* a, const Thread* b) { return a->activity > b->activity; });
  std::vector<std::pair<Provider, std::string>> recent;
  for (const Thread* thread : order) {
    if (recent.size() >= k_recent_models)
      break;
    // A thread on the provider default names no model to offer again.
    if (!thread->options.model)
      continue;
    std::pair<Provider, std::string> pair{thread->provider, *thread->options.model};
    // Compares agent and model together, so the same model id used with two agents gives two
    // entries. As the newest use comes first, a later duplicate is the older one.
    if (std::find(recent.begin(), recent.end(), pair) == recent.end())
      recent.push_back(std::move(pair));
  }
  return recent;
}

// A nonzero history_start counts as started even while `messages` is empty, so such a thread
// cannot switch agents as if it were new. `messages` is dereferenced here and must not be null.
bool hands_over(const Thread& thread) { return !thread.messages->empty() || thread.history_start != 0; }

// Gives the first obstacle found, or nothing when a handoff may go ahead. The texts are literals,
// so the returned view stays valid. The order matters when several apply: a busy thread with a
// queue first says to wait for the turn.
std::optional<std::string_view> handoff_refusal(const Thread& thread) {
  if (thread.busy || thread.stopping || thread.unconfirmed)
    return "Wait for the turn to end before handing off";
  if (!thread.queue.empty() || thread.queue_edit)
    return "Send or remove the queued messages before handing off";
  if (thread.prompt_edit)
    return "Finish editing the message before handing off";
  // ConfirmRewind is the one prompt action that does not stand in the way; any other must finish
  // first.
  if (thread.prompt_action && *thread.prompt_action != fork::PromptAction::ConfirmRewind)
    return "Wait for the fork or rewind to finish before handing off";
  // The last part pairs with hands_over: empty messages with a nonzero history_start count as
  // started there, and here they are refused.
  if (thread.archived || thread.session_lost || (thread.messages->empty() && thread.history_start != 0))
    return "Start a new thread to change providers";
  return std::nullopt;
}

// Joins the parts in a fixed order and leaves out what is at its default. "Gpt 5" with effort
// "high", a non-default tier and Plan gives "Gpt 5 High · Fast · Plan". The permission appears
// only in Agent mode, in line with the overview, which shows it as paused in the other two.
std::string toggle_label(Provider provider, const protocol::SessionOptions& options, std::string model_name) {
  std::string label = std::move(model_name);
  if (options.effort)
    label += " " + effort_label(*options.effort);
  if (options.tier && *options.tier != "default")
    label += " · Fast";
  if (options.mode == Mode::Plan)
    label += " · Plan";
  else if (options.mode == Mode::Ask)
    label += " · Ask";
  else if (options.permission != Permission::Standard)
    label += " · " + std::string(permission_label(provider, options.permission));
  return label;
}

}  // namespace desktop::ai::options

namespace desktop::ai {

namespace {

namespace protocol = engine::protocol;
using options::OptionsPage;

// The returned view points into `held`, so the caller has to own that string for as long as it
// uses the view. A local string in here would be gone on return.
std::string_view model_query(const fendrel::Entity<Ai::TextInput>& input, const fendrel::App& app,
                             std::string& held) {
  held = input.read(app).text().to_string();
  return base::unicode::trim(held);
}

}  // namespace

// The catalogue for the current thread, empty when no thread is selected or its agent has no
// status yet. The span points into `providers`, so fetch it again after anything that may change
// the statuses rather than keeping it.
std::span<const protocol::ModelOption> Ai::models(const fendrel::App& app) const {
  if (selected >= threads.size())
    return {};
  const Thread& thread = threads[selected];
  const auto status = std::find_if(providers.begin(), providers.end(), [&](const protocol::ProviderStatus& s) {
    return s.provider == thread.provider;
  });
  if (status == providers.end())
    return {};
  // A thread with its own account uses that account's list. If no directory matches, or the
  // matching list is empty, the agent's general list below is used instead.
  if (const std::optional<std::filesystem::path> account = thread_account(selected, app))
    for (const protocol::AccountCatalog& catalog : status->accounts)
      if (protocol::same_path(catalog.dir, *account) && !catalog.models.empty())
        return catalog.models;
  return status->models;
}

// The text goes in untrimmed because options::visible_models trims and lower-cases it. The result
// holds indices only, so it does not depend on the temporary string.
std::vector<std::optional<std::size_t>> Ai::visible_models(const fendrel::App& app) const {
  return options::visible_models(models(app), model_input.read(app).text().to_string());
}

std::pair<std::size_t, std::size_t> Ai::effort_level(const std::optional<std::string>& effort,
                                                     const fendrel::App& app) const {
  if (selected >= threads.size())
    return {0, 0};
  return options::effort_level(models(app), threads[selected].options.model, effort);
}

// Looks for a name in three steps: the label in the agent's catalogue, then model_names, then the
// id itself. An unknown "gpt-5-mini" thus still reads "Gpt 5 Mini". All three ways go through
// one_line and display_name, so the result has the same form wherever it was found.
std::string Ai::model_id_name(protocol::Provider provider, std::string_view model) const {
  std::string_view name = model;
  for (const protocol::ProviderStatus& status : providers) {
    if (status.provider != provider)
      continue;
    for (const protocol::ModelOption& option : status.models)
      if (option.id == model) {
        name = option.label;
        return options::display_name(options::one_line(name));
      }
  }
  if (const auto known = model_names.find(std::string(model)); known != model_names.end())
    name = known->second;
  return options::display_name(options::one_line(name));
}

// Places the cursor for the query now in the search box. With a query it stands on the first row
// and counts as set by the keys, so Enter takes the first match. Without one it stands on the
// thread's model but is not highlighted, so Enter just closes the picker.
void Ai::reset_model_cursor(Cx& cx) {
  const fendrel::App& app = cx.app();
  std::string held;
  const bool query = !model_query(model_input, app, held).empty();
  options_by_keys = query;
  model_cursor = 0;
  if (!query && selected < threads.size()) {
    const std::span<const protocol::ModelOption> list = models(app);
    const std::optional<std::string>& model = threads[selected].options.model;
    if (model)
      for (std::size_t i = 0; i < list.size(); ++i)
        if (list[i].id == *model) {
          // Row 0 is the provider default when there is no query, so catalogue index 4 is row 5. A
          // model that is unset or not listed leaves the cursor at 0.
          model_cursor = i + 1;
          break;
        }
  }
  *options_size = std::nullopt;
}

// Clears the highlight along with the rows, so a place on one page does not carry over to the
// next. options_picker clears only the rows at each drawing, which lets the highlight last while
// the page stays the same.
void Ai::forget_option_rows() {
  option_rows.clear();
  option_cursor = 0;
  option_cursor_shown = false;
}

// The common end of choosing a model: the thread's options are remembered first and the picker
// closes after that. Call it only once the new options are in the thread, or the old ones would be
// remembered.
void Ai::finish_choice(fendrel::Window& window, Cx& cx) {
  if (selected < threads.size())
    preferences::Preferences::remember(threads[selected], cx.app());
  close_options(window, cx);
}

// Closes the picker and gives the focus to the thread. set_options_open(false) also closes it, but
// sends the focus through focus_after_popover.
void Ai::close_options(fendrel::Window& window, Cx& cx) {
  options_open = false;
  options_note.reset();
  focus_thread(window, cx);
  cx.notify();
}

// An empty `row` means the provider default and leaves `chosen` empty, which clears the thread's
// model.
void Ai::choose_model(std::optional<std::size_t> row, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size())
    return;
  std::optional<std::string> chosen;
  if (row) {
    const std::span<const protocol::ModelOption> list = models(cx.app());
    // The index may come from a row drawn before the catalogue changed. If it no longer exists,
    // nothing is changed and the picker stays open.
    if (*row >= list.size())
      return;
    chosen = list[*row].id;
  }
  protocol::SessionOptions& options = threads[selected].options;
  // Effort and tier belong to the model they were chosen for, so they fall back to the defaults
  // with a new one. Choosing the current model again keeps them and only closes the picker.
  if (options.model != chosen) {
    options.model = std::move(chosen);
    options.effort.reset();
    options.tier.reset();
  }
  finish_choice(window, cx);
}

// Takes a model together with its agent, so it may have to change agents first. A started thread
// of another agent is handed over, an unstarted one is switched in place, and for the same agent
// only the model changes. An agent with a problem makes the call do nothing.
void Ai::choose_recent(protocol::Provider provider, std::string model, fendrel::Window& window, Cx& cx) {
  if (selected >= threads.size() || provider_problem(provider))
    return;
  // The handoff is only asked for here, with the model passed along, and this thread's options
  // stay as they are. When a refusal applies, nothing happens at all.
  if (threads[selected].provider != provider && options::hands_over(threads[selected])) {
    if (!options::handoff_refusal(threads[selected]))
      ask_handoff(selected, provider, std::move(model), window, cx);
    return;
  }
  if (threads[selected].provider != provider)
    select_provider(provider, cx);
  // select_provider may leave the thread with its old agent. Without this second test the model
  // would then be set on an agent it does not belong to.
  if (threads[selected].provider != provider)
    return;
  protocol::SessionOptions& options = threads[selected].options;
  if (options.model != model) {
    options.model = std::move(model);
    options.effort.reset();
    options.tier.reset();
  }
  finish_choice(window, cx);
}

// Switches the page and moves the focus to where its keys are handled: the search box on the Model
// page and options_focus on the others. options_keys ignores arrows and Enter unless one of those
// two has the focus.
void Ai::show_options_page(OptionsPage page, fendrel::Window& window, Cx& cx) {
  options_page = static_cast<std::uint8_t>(page);
  forget_option_rows();
  if (page == OptionsPage::Model) {
    // The old query is cleared before reset_model_cursor reads it. In the other order, leftover
    // text would put the cursor on the first match instead of the current model.
    model_input.update(cx.app(), [&](TextInput& input, fendrel::Context<TextInput>& icx) {
      input.set_value(std::string_view(), window, icx);
      input.focus(window, icx.app());
    });
    reset_model_cursor(cx);
  } else if (window.focused() != options_focus.id()) {
    window.focus(options_focus);
  }
  cx.notify();
}

// Opens the picker straight on the recent models. When it is already open, nothing happens and the
// event goes on to other handlers; otherwise the event stops here.
void Ai::open_recent_models(fendrel::Window& window, Cx& cx) {
  if (options_open)
    return;
  options_open = true;
  // The other menus are closed by hand, since this way in does not go through set_options_open.
  menu_open = false;
  branch_menu_open = false;
  menu_thread.reset();
  options_page = static_cast<std::uint8_t>(OptionsPage::RecentModels);
  forget_option_rows();
  if (window.focused() != options_focus.id())
    window.focus(options_focus);
  cx.app().set_propagate_event(false);
  cx.notify();
}

// Does nothing if the state already matches, so a repeated call neither resets the page nor moves
// the focus. Opening always starts at the overview with no highlight.
void Ai::set_options_open(bool open, fendrel::Window& window, Cx& cx) {
  if (open == options_open)
    return;
  options_open = open;
  if (open) {
    close_popovers({Popover::ContextMenu, Popover::BranchPicker, Popover::ThreadMenu});
    options_page = static_cast<std::uint8_t>(OptionsPage::Overview);
    forget_option_rows();
    if (window.focused() != options_focus.id())
      window.focus(options_focus);
    // The first opening fetches the statuses if there are none. A running check is left to finish,
    // and later openings use what is there; the refresh button asks anew.
    if (providers.empty() && !providers_checking)
      check_providers(cx);
  } else {
    options_note.reset();
    focus_after_popover(options_focus, window, cx);
  }
  cx.notify();
}

// The other pages move a highlight through the rows they drew, as the
// Model page does through its list: the first arrow shows it on the
// current choice (or the first row), Enter acts as the row's click, and
// Enter with nothing highlighted closes the picker.
void Ai::choice_keys(std::string_view key, fendrel::Window& window, Cx& cx) {
  const auto stop = [&] {
    cx.app().set_propagate_event(false);
    cx.notify();
  };
  // The rows are those of the last drawing, in drawn order, so the cursor is an index into what
  // the user sees.
  const std::size_t count = option_rows.size();
  if (key == "down" || key == "up") {
    if (count > 0) {
      if (!option_cursor_shown) {
        option_cursor_shown = true;
        const auto current = std::find_if(option_rows.begin(), option_rows.end(),
                                          [](const options::KeyRow& row) { return row.current; });
        // The first arrow only shows the highlight and does not move it. With the current choice
        // at index 2, the first Down highlights 2 and the second goes to 3.
        option_cursor = current == option_rows.end() ? 0 : static_cast<std::size_t>(current - option_rows.begin());
      } else if (key == "down") {
        // The highlight stops at either end and does not wrap around.
        option_cursor = std::min(option_cursor + 1, count - 1);
      } else {
        // The upper bound matters when the page was redrawn with fewer rows: from cursor 6 with
        // four rows left, Up gives min(5, 3) = 3. The test for zero keeps the unsigned value from
        // wrapping.
        option_cursor = option_cursor == 0 ? 0 : std::min(option_cursor - 1, count - 1);
      }
      // A row without a child index is highlighted without scrolling.
      if (const std::optional<std::size_t> child = option_rows[option_cursor].child)
        options_scroll.scroll_to_item(*child);
    }
    // Up and Down are used up even on a page without rows, so they do not act on something behind
    // the picker. Keys other than these and Enter leave this method without stop() and go on.
    stop();
    return;
  }
  if (key == "enter") {
    if (option_cursor_shown && option_cursor < count) {
      // Copied first: the act may change the page, whose next drawing
      // replaces the rows.
      const std::function<void(Ai&, fendrel::Window&, Cx&)> act = option_rows[option_cursor].act;
      act(*this, window, cx);
    } else {
      close_options(window, cx);
    }
    stop();
  }
}

// Narrows down step by step: the focus must be in the picker, then Escape is handled, then the
// focus must be on the search box or the picker itself, and modifiers must be up. Only after that
// do the page's own keys apply. Moving a test changes which controls inside the picker keep their
// own keys.
void Ai::options_keys(const fendrel::KeystrokeEvent& event, fendrel::Window& window, Cx& cx) {
  fendrel::App& app = cx.app();
  const fendrel::FocusHandle& search = model_input.read(app).focus_handle();
  const std::optional<fendrel::FocusId> focused = window.focused();
  const std::vector<fendrel::FocusId> path = window.focus_path();
  // True for the search box, the picker itself, or any control whose focus path leads through the
  // picker, such as a focused button.
  const bool inside = (focused && (*focused == search.id() || *focused == options_focus.id())) ||
                      std::find(path.begin(), path.end(), options_focus.id()) != path.end();
  if (!inside)
    return;
  const fendrel::Keystroke& keystroke = event.keystroke;
  const auto stop = [&] {
    app.set_propagate_event(false);
    cx.notify();
  };
  if (keystroke.key == "escape") {
    // Escape leaves the picker from whichever page it shows, and the keys
    // go back to what opened it.
    cancel_popover(window, app);
    stop();
    return;
  }
  // With the focus on a button inside the picker, Enter and the arrows are left to that button;
  // only Escape was taken above.
  if (!focused || (*focused != search.id() && *focused != options_focus.id()))
    return;
  const fendrel::Modifiers& m = keystroke.modifiers;
  // Combinations such as Shift with an arrow pass on untouched, so they stay free for the search
  // box and for shortcuts.
  if (m.control || m.alt || m.shift || m.platform || m.function)
    return;
  if (options_page != static_cast<std::uint8_t>(OptionsPage::Model)) {
    choice_keys(keystroke.key, window, cx);
    return;
  }
  if (keystroke.key == "down" || keystroke.key == "up") {
    // The rows are filtered afresh, so the bounds fit the query and catalogue of this moment and
    // not those of the last drawing.
    const std::size_t rows = visible_models(app).size();
    if (rows > 0) {
      // From here on the highlight is drawn, and Enter chooses it even without a query. Clearing
      // *options_size below makes the next drawing bring the new row into view.
      options_by_keys = true;
      if (keystroke.key == "down")
        model_cursor = std::min(model_cursor + 1, rows - 1);
      else
        model_cursor = model_cursor == 0 ? 0 : std::min(model_cursor - 1, rows - 1);
      *options_size = std::nullopt;
    }
    stop();
    return;
  }
  if (keystroke.key == "enter") {
    std::string held;
    // With nothing typed and no arrow used, Enter means "leave as it is" and closes without
    // touching the options. Otherwise it chooses the row at the cursor.
    if (!options_by_keys && model_query(model_input, app, held).empty()) {
      close_options(window, cx);
    } else {
      const std::vector<std::optional<std::size_t>> rows = visible_models(app);
      // A query without matches leaves no row to choose. The picker stays open, and Enter is still
      // used up.
      if (model_cursor < rows.size())
        choose_model(rows[model_cursor], window, cx);
    }
    stop();
  }
}

}  // namespace desktop::ai
