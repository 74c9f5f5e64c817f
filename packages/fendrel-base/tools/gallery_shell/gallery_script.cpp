// Parsing input scripts into the shell's events.
#include "gallery_script.h"

#include <charconv>
#include <cmath>
#include <optional>

#include <fmt/format.h>

#include "base/text.h"
#include "fendrel/platform/keystroke_inputs.h"
#include "fendrel/util/number_text.h"
#include "gallery_keys.h"

namespace fendrel_base::gallery {

using namespace fendrel;

namespace {

// The moves a drag is delivered in between its press and its release, so it
// passes the framework's drag threshold on the way, as a hand would.
constexpr int k_drag_moves = 8;
// Longer waits are a mistake in a script, not a plan.
constexpr long k_max_wait_ms = 60'000;
// Beyond this a click count is no click a user makes.
constexpr long k_max_click_count = 3;

// Runs of spaces and tabs count as one separator, so no word is empty and a blank text gives no
// words. The words are views into `text`, which must outlive them; `compose_calls` also uses their
// addresses to find its place in the text.
std::vector<std::string_view> words_of(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (text[at] == ' ' || text[at] == '\t') {
      ++at;
      continue;
    }
    const std::size_t end = text.find_first_of(" \t", at);
    const std::size_t stop = end == std::string_view::npos ? text.size() : end;
    words.push_back(text.substr(at, stop - at));
    at = stop;
  }
  return words;
}

// The number must fill the whole text: "2x", "+2", an empty text and a value too large for a long
// all give none. "-1" does parse, so callers check the range themselves.
std::optional<long> parse_count(std::string_view text) {
  long value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size())
    return std::nullopt;
  return value;
}

// Splits at the first comma. The callers pass single words, so "10,20" is a position while "10,
// 20" reaches them as two arguments.
base::Result<Point<Pixels>> parse_point(std::string_view text) {
  const std::size_t comma = text.find(',');
  std::optional<float> x = comma == std::string_view::npos ? std::nullopt : parse_float(text.substr(0, comma));
  std::optional<float> y = comma == std::string_view::npos ? std::nullopt : parse_float(text.substr(comma + 1));
  if (!x || !y)
    return base::failure(fmt::format("{} is no position X,Y", text));
  return Point<Pixels>{Pixels(*x), Pixels(*y)};
}

// Reads names joined by dashes, in any order; a repeated name changes nothing.
base::Result<Modifiers> parse_modifiers(std::string_view text) {
  Modifiers modifiers;
  std::size_t at = 0;
  // The bound includes the end of the text, so a dash with nothing after it is refused: "ctrl-"
  // gives "ctrl", then an empty word at offset 5, which is no modifier. An empty text fails the
  // same way.
  while (at <= text.size()) {
    const std::size_t dash = text.find('-', at);
    const std::string_view word = text.substr(at, dash == std::string_view::npos ? text.npos : dash - at);
    if (word == "shift")
      modifiers.shift = true;
    else if (word == "ctrl" || word == "control")
      modifiers.control = true;
    else if (word == "alt")
      modifiers.alt = true;
    else if (word == "super")
      modifiers.platform = true;
    else if (word == "fn")
      modifiers.function = true;
    else
      return base::failure(fmt::format("{} is no modifier (shift, ctrl, alt, super, fn)", word));
    if (dash == std::string_view::npos)
      break;
    at = dash + 1;
  }
  return modifiers;
}

// A count of 2 appends four events: down 1, up 1, down 2, up 2, all at the same point and with the
// same modifiers.
void press_and_release(std::vector<PlatformInput>& inputs, Point<Pixels> at, std::size_t count, Modifiers modifiers) {
  // As the shell reports a double click: a first click, then a second one
  // that counts two.
  for (std::size_t click = 1; click <= count; ++click) {
    inputs.emplace_back(MouseDownEvent{at, MouseButton::Left, click, modifiers, false});
    inputs.emplace_back(MouseUpEvent{at, MouseButton::Left, click, modifiers});
  }
}

// The events come in the order a hand would make them: modifiers go down, the pointer moves to the
// point, the button clicks, modifiers come up.
base::Result<std::vector<PlatformInput>> click_inputs(const std::vector<std::string_view>& args) {
  if (args.empty() || args.size() > 3)
    return base::failure("click wants X,Y, then optionally a click count and modifiers");
  const Point<Pixels> at = TRY(parse_point(args[0]));
  std::size_t count = 1;
  Modifiers modifiers;
  for (std::size_t i = 1; i < args.size(); ++i) {
    // A number is tried first, and it is accepted only right after the position. "5,5 2 shift" is
    // a double click with shift; in "5,5 shift 2" the word "shift" is refused as no click count,
    // because only the last argument may be modifiers.
    if (std::optional<long> number = parse_count(args[i])) {
      if (i != 1 || *number < 1 || *number > k_max_click_count)
        return base::failure(fmt::format("a click count is 1 to {} and comes right after X,Y, not {}",
                                         k_max_click_count, args[i]));
      count = static_cast<std::size_t>(*number);
      continue;
    }
    if (i != args.size() - 1)
      return base::failure(fmt::format("{} is no click count", args[i]));
    modifiers = TRY(parse_modifiers(args[i]));
  }
  std::vector<PlatformInput> inputs;
  if (modifiers.modified())
    inputs.emplace_back(ModifiersChangedEvent{modifiers, Capslock{}});
  inputs.emplace_back(MouseMoveEvent{at, std::nullopt, modifiers});
  press_and_release(inputs, at, count, modifiers);
  // Lets the modifiers go again, so that they do not stay held for the steps that follow.
  if (modifiers.modified())
    inputs.emplace_back(ModifiersChangedEvent{Modifiers{}, Capslock{}});
  return inputs;
}

base::Result<std::vector<PlatformInput>> drag_inputs(const std::vector<std::string_view>& args) {
  if (args.size() != 2)
    return base::failure("drag wants two positions, X,Y X,Y");
  const Point<Pixels> from = TRY(parse_point(args[0]));
  const Point<Pixels> to = TRY(parse_point(args[1]));
  std::vector<PlatformInput> inputs;
  inputs.emplace_back(MouseMoveEvent{from, std::nullopt, Modifiers{}});
  inputs.emplace_back(MouseDownEvent{from, MouseButton::Left, 1, Modifiers{}, false});
  // Starts at 1 because the press already happened at `from`, and ends at t = 1, the target. A
  // drag from 0,0 to 80,40 moves through 10,5, then 20,10, and so on to 80,40. Each move names the
  // left button as held, unlike the move before the press.
  for (int i = 1; i <= k_drag_moves; ++i) {
    const float t = static_cast<float>(i) / k_drag_moves;
    const Point<Pixels> at{Pixels(from.x.value() + (to.x.value() - from.x.value()) * t),
                           Pixels(from.y.value() + (to.y.value() - from.y.value()) * t)};
    inputs.emplace_back(MouseMoveEvent{at, MouseButton::Left, Modifiers{}});
  }
  inputs.emplace_back(MouseUpEvent{to, MouseButton::Left, 1, Modifiers{}});
  return inputs;
}

// Each keystroke is expanded with no modifiers or caps lock held, so no word depends on the one
// before it. One bad word fails the whole step.
base::Result<std::vector<PlatformInput>> key_inputs(const std::vector<std::string_view>& args) {
  if (args.empty())
    return base::failure("key wants keystrokes, such as tab or ctrl-a");
  std::vector<PlatformInput> inputs;
  for (std::string_view word : args) {
    std::expected<Keystroke, InvalidKeystrokeError> keystroke = Keystroke::parse(word);
    // A word that parses but names no key is refused too.
    if (!keystroke || keystroke->key.empty())
      return base::failure(fmt::format("{} is no keystroke", word));
    for (PlatformInput& input : keystroke_inputs(*keystroke, Modifiers{}, Capslock{}))
      inputs.push_back(std::move(input));
  }
  return inputs;
}

// Takes the raw text instead of words, so inner spaces are typed: "a  b" is four characters. It
// goes one code point at a time, so a combining mark becomes a keystroke of its own.
base::Result<std::vector<PlatformInput>> type_inputs(std::string_view text) {
  if (text.empty())
    return base::failure("type wants the text to type");
  std::vector<PlatformInput> inputs;
  for (std::size_t at = 0; at < text.size();) {
    std::optional<base::unicode::CodePoint> character = base::unicode::decode(text, at);
    if (!character)
      return base::failure("the text to type is not UTF-8");
    for (PlatformInput& input : keystroke_inputs(keystroke_for_character(text.substr(at, character->length)), Modifiers{}, Capslock{}))
      inputs.push_back(std::move(input));
    at += character->length;
  }
  return inputs;
}

// An empty text passes, so callers that need some text check for that separately.
bool is_utf8(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    std::optional<base::unicode::CodePoint> character = base::unicode::decode(text, at);
    if (!character)
      return false;
    at += character->length;
  }
  return true;
}

// Each word before "=" becomes the marked text in turn; the rest after it
// is committed, else the composition is ended as it stands.
base::Result<std::vector<PlatformCall>> compose_calls(std::string_view rest) {
  if (!is_utf8(rest))
    return base::failure("the text to compose is not UTF-8");
  std::vector<PlatformCall> calls;
  for (std::string_view word : words_of(rest)) {
    if (word != "=") {
      calls.emplace_back(ComposeText{std::string(word)});
      continue;
    }
    // The words are views of `rest`, so the commit starts after this one.
    const std::string_view commit = base::unicode::trim(rest.substr(word.data() + 1 - rest.data()));
    // Only the first "=" that stands alone as a word divides the step: "a = b = c" composes "a"
    // and commits "b = c", while "a=b" is an ordinary word to compose.
    if (calls.empty() || commit.empty())
      return base::failure("compose wants the words of a composition before = and the text it commits after it");
    calls.emplace_back(CommitText{std::string(commit)});
    return calls;
  }
  if (calls.empty())
    return base::failure("compose wants the words of a composition, then optionally = and the text it commits");
  calls.emplace_back(EndComposition{});
  return calls;
}

// The pasted text with its escapes read: "\n" a line feed, "\\" a backslash.
base::Result<std::string> pasted_text(std::string_view rest) {
  // White space at either end is dropped before the escapes are read, so a line feed written as an
  // escape at the end is kept.
  rest = base::unicode::trim(rest);
  if (rest.empty())
    return base::failure("paste wants the text to paste");
  if (!is_utf8(rest))
    return base::failure("the text to paste is not UTF-8");
  std::string text;
  text.reserve(rest.size());
  // Going byte by byte is enough here, since in UTF-8 a backslash byte never occurs inside a
  // longer character.
  for (std::size_t at = 0; at < rest.size(); ++at) {
    if (rest[at] != '\\') {
      text.push_back(rest[at]);
      continue;
    }
    // A backslash at the very end has no next character; the zero put in its place matches neither
    // escape and leads to the failure below.
    const char next = at + 1 < rest.size() ? rest[at + 1] : '\0';
    if (next == 'n')
      text.push_back('\n');
    else if (next == '\\')
      text.push_back('\\');
    else
      return base::failure("in the text to paste a backslash comes before n (a line feed) or another backslash");
    // Skips the escape's second character. Without this, the second of two backslashes would be
    // read again as the start of another escape.
    ++at;
  }
  return text;
}

// The name runs to the first space or tab. Steps that take arguments use `args`, split into words;
// type, compose and paste use `rest`, where the spacing is still intact.
base::Result<ScriptStep> parse_step(std::string_view text) {
  ScriptStep step;
  step.text = std::string(text);
  const std::size_t space = text.find_first_of(" \t");
  const std::string_view name = text.substr(0, space);
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  const std::vector<std::string_view> args = words_of(rest);
  if (name == "move") {
    if (args.size() != 1)
      return base::failure("move wants one position, X,Y");
    step.inputs.emplace_back(MouseMoveEvent{TRY(parse_point(args[0])), std::nullopt, Modifiers{}});
  } else if (name == "click") {
    step.inputs = TRY(click_inputs(args));
  } else if (name == "drag") {
    step.inputs = TRY(drag_inputs(args));
  } else if (name == "key") {
    step.inputs = TRY(key_inputs(args));
  } else if (name == "type") {
    step.inputs = TRY(type_inputs(rest));
  } else if (name == "compose") {
    step.calls = TRY(compose_calls(rest));
  } else if (name == "paste") {
    // This step fills both `calls` and `inputs`: the clipboard has to be written before ctrl-v
    // arrives for the paste to find this text.
    step.calls.emplace_back(WriteClipboard{TRY(pasted_text(rest))});
    step.inputs = TRY(key_inputs({"ctrl-v"}));
  } else if (name == "wait") {
    // A missing, extra or non-numeric argument becomes none here, so all of them share the range
    // message below. Both 0 and the maximum are accepted.
    std::optional<long> ms = args.size() == 1 ? parse_count(args[0]) : std::nullopt;
    if (!ms || *ms < 0 || *ms > k_max_wait_ms)
      return base::failure(fmt::format("wait wants milliseconds from 0 to {}", k_max_wait_ms));
    step.wait = std::chrono::milliseconds(*ms);
  } else if (name == "settle") {
    if (!args.empty())
      return base::failure("settle takes nothing after it");
    step.settle = true;
  } else {
    return base::failure(
        fmt::format("no step is called {} (move, click, drag, key, type, compose, paste, wait, settle)", name));
  }
  return step;
}

}  // namespace

// Written by hand beside `parse_step`: a step added there needs its lines here and its name in the
// "no step is called" message.
std::string_view script_usage() {
  return "script steps, separated by ';' (positions in logical pixels):\n"
         "  move X,Y                       the pointer moves there\n"
         "  click X,Y [COUNT] [MODIFIERS]  a left click; COUNT 2 a double click; MODIFIERS such as shift or ctrl-alt\n"
         "  drag X,Y X,Y                   press, move along the way, release\n"
         "  key KEYSTROKES                 keystrokes separated by spaces, such as 'tab space' or ctrl-a\n"
         "  type TEXT                      each character typed as its key\n"
         "  compose WORD... [= COMMIT]     each WORD in turn the focused input's composition, then COMMIT replaces it\n"
         "                                 (without = COMMIT the composition ends as it stands)\n"
         "  paste TEXT                     TEXT on the clipboard ('\\n' a line feed, '\\\\' a backslash), then ctrl-v\n"
         "  wait MS                        frames go on for MS milliseconds\n"
         "  settle                         frames go on until no picture loads and the view's work has ended\n";
}

// All or nothing: the first bad step fails the whole script. The split at ";" comes before any
// step is read and knows no escape, so the text of a type, compose or paste step cannot contain a
// semicolon.
base::Result<std::vector<ScriptStep>> parse_script(std::string_view script) {
  std::vector<ScriptStep> steps;
  std::size_t number = 0;
  std::size_t at = 0;
  while (at <= script.size()) {
    const std::size_t end = script.find(';', at);
    const std::string_view raw = script.substr(at, end == std::string_view::npos ? script.npos : end - at);
    // After the last piece `at` goes one past the size, which is what ends the loop; stopping at
    // the size itself would repeat an empty piece forever.
    at = end == std::string_view::npos ? script.size() + 1 : end + 1;
    const std::string_view text = base::unicode::trim(raw);
    if (text.empty())
      continue;
    // Blank pieces are skipped before counting, so in "move 1,1;;jump" the bad step is reported as
    // step 2. A script of blanks alone gives an empty list, not a failure.
    ++number;
    base::Result<ScriptStep> step = parse_step(text);
    if (!step)
      return base::failure(
          fmt::format("script step {} `{}`: {}", number, base::unicode::escape_controls(text), step.error().message));
    steps.push_back(std::move(*step));
  }
  return steps;
}

}  // namespace fendrel_base::gallery
