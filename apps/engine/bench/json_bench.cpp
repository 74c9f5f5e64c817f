// Throughput of the JSON layer on the protocol's own lines: an envelope of each
// streamed kind and a `send` with 200 attachments, next to nlohmann's parse
// and dump of the same text in the same run, and objects of 10k, 100k and 1M
// members read into a tree.
#include <cstdint>
#include <string>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_ratio.h"
#include "engine/protocol/command.h"
#include "engine/protocol/envelope.h"
#include "base/json/value.h"

namespace {

using namespace engine;
namespace event = protocol::event;

// The escaped quotes, the tab and the line feed each need an escape in JSON, and the check mark is
// three UTF-8 bytes, so the string paths are measured on more than plain ASCII.
constexpr std::string_view k_piece =
    "Here is the change you asked for: the parser now keeps \"quoted\" names and handles tabs\tand new lines\n in "
    "one pass. \xE2\x9C\x93";

protocol::Envelope text_envelope() { return {{3, 17}, 42, event::Text{"msg_01", std::string(k_piece), true}}; }
protocol::Envelope reasoning_envelope() {
  return {{3, 17}, 42, event::Reasoning{"rs_01", std::string(k_piece), true}};
}
// Two lines of tool output: their line feeds need escaping, while the single quotes around x do
// not.
protocol::Envelope output_envelope() {
  return {{3, 17}, 42, event::ActivityOutput{"call_01", "src/parser.cpp:12: warning: unused variable 'x'\n"
                                                        "[ 50%] Building CXX object src/CMakeFiles/app.dir/main.cpp.o\n"}};
}

// Builds one command that is heavy in both ways a send can be: a long text full of escapes and a
// long array of small objects.
protocol::Command large_send() {
  protocol::command::Send send;
  send.chat = {3, 17};
  send.turn = 43;
  send.provider = protocol::Provider::Claude;
  send.cwd = "/home/user/projects/tavrolith";
  send.text = "Please refactor the reader so that it handles every case below.\n";
  // Each pass adds two quotes and a line feed, so the 60 passes put 180 characters that need
  // escaping into the text.
  for (int i = 0; i < 60; ++i)
    send.text += "- a line of the user's message with some \"quotes\" and a path /src/x.cpp\n";
  send.options.model = "sonnet";
  send.options.effort = "high";
  for (int i = 0; i < 200; ++i) {
    protocol::Attachment attachment;
    attachment.name = "module_" + std::to_string(i) + ".cpp";
    attachment.path = "/home/user/projects/tavrolith/src/" + attachment.name;
    // True for i = 0, 10, ... 190: 20 attachments carry a kind, content and a line range, and the
    // other 180 set only name and path, so both shapes occur in one array.
    if (i % 10 == 0) {
      attachment.kind = protocol::AttachmentKind::Selection;
      attachment.content = "selected text\n  with indent";
      attachment.lines = std::pair<std::uint64_t, std::uint64_t>{10, 12};
    }
    send.attachments.push_back(std::move(attachment));
  }
  return send;
}

void encode_envelope_ours(benchmark::State& state, const protocol::Envelope& envelope) {
  std::string buffer;
  for (auto _ : state) {
    // The encoder appends, so without this the text would grow with every pass. Clearing a string
    // in practice keeps its capacity, so later passes measure the writing rather than the growth
    // of the buffer.
    buffer.clear();
    auto ok = protocol::encode_envelope(buffer, envelope);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buffer.data());
  }
  // Every pass encodes the same envelope, so the size left by the last one holds for all of them.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void decode_envelope_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = protocol::decode_envelope(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// Unlike the envelope encoder, this one returns a new text on each call, so its allocation is part
// of the measured time.
void encode_send_ours(benchmark::State& state, const protocol::Command& command) {
  std::size_t size = 0;
  for (auto _ : state) {
    auto text = protocol::encode_command(command);
    size = text->size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
}

void decode_send_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = protocol::decode_command(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// nlohmann's dump of the tree of the same text.
void encode_baseline(benchmark::State& state, const std::string& text) {
  // Parsed before the loop so that only dump is timed. The ordered tree keeps the members in the
  // order of the text, where the plain one would sort them by key.
  auto tree = nlohmann::ordered_json::parse(text);
  std::string out;
  for (auto _ : state) {
    out = tree.dump();
    benchmark::DoNotOptimize(out.data());
  }
  // Counts the bytes that dump itself wrote, which may differ in number from the input if the two
  // writers escape differently.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

// Stops at a generic tree, while our decoders go on to a typed value. Building and destroying the
// tree both fall inside the timed loop.
void decode_baseline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto tree = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

// One object of `count` members, as an agent line that lists a large
// folder or a long table might be.
std::string object_of(std::size_t count) {
  // A count of 2 gives {"member_0":0,"member_1":7}, and 0 gives {}. The index in the key makes
  // every key unique, so no member replaces another.
  std::string text = "{";
  for (std::size_t i = 0; i < count; ++i) {
    if (i != 0)
      text += ',';
    text += "\"member_";
    text += std::to_string(i);
    text += "\":";
    text += std::to_string(i * 7);
  }
  text += '}';
  return text;
}

void parse_tree_ours(benchmark::State& state, const std::string& text, std::size_t members) {
  for (auto _ : state) {
    auto tree = base::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  // Counting members instead of bytes makes the rates of the three sizes comparable, although
  // larger objects have longer keys and numbers.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * members));
}

// nlohmann's std::map tree: its ordered tree looks every key up by a scan
// while it parses, so it grows quadratically and would not finish 1M members.
void parse_tree_baseline(benchmark::State& state, const std::string& text, std::size_t members) {
  for (auto _ : state) {
    auto tree = nlohmann::json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * members));
}

void register_members(const char* name, std::size_t count) {
  // Never freed on purpose: the lambdas below hold the pointer and run only after this function
  // has returned, so a local string would be gone by then.
  auto* text = new std::string(object_of(count));
  std::string base = std::string("parse_object_") + name;
  benchmark::RegisterBenchmark((base + "/ours").c_str(),
                               [text, count](benchmark::State& s) { parse_tree_ours(s, *text, count); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((base + "/baseline").c_str(),
                               [text, count](benchmark::State& s) { parse_tree_baseline(s, *text, count); })
      ->Unit(benchmark::kMillisecond);
}

std::string encoded(const protocol::Envelope& envelope) {
  std::string text;
  (void)protocol::encode_envelope(text, envelope);
  return text;
}

void register_envelope(const char* name, protocol::Envelope envelope) {
  // Lives on the heap until the process ends, for the lambdas that run later. The text below must
  // be encoded from this object, since the parameter has been moved from.
  auto* value = new protocol::Envelope(std::move(envelope));
  auto* text = new std::string(encoded(*value));
  std::string base(name);
  benchmark::RegisterBenchmark(("encode_" + base + "/ours").c_str(),
                               [value](benchmark::State& s) { encode_envelope_ours(s, *value); });
  // Starts from the text our encoder produced, so both sides work on the same content.
  benchmark::RegisterBenchmark(("encode_" + base + "/baseline").c_str(),
                               [text](benchmark::State& s) { encode_baseline(s, *text); });
  benchmark::RegisterBenchmark(("decode_" + base + "/ours").c_str(),
                               [text](benchmark::State& s) { decode_envelope_ours(s, *text); });
  benchmark::RegisterBenchmark(("decode_" + base + "/baseline").c_str(),
                               [text](benchmark::State& s) { decode_baseline(s, *text); });
}

}  // namespace

int main(int argc, char** argv) {
  register_envelope("text_envelope", text_envelope());
  register_envelope("reasoning_envelope", reasoning_envelope());
  register_envelope("activity_output_envelope", output_envelope());
  auto* send = new protocol::Command(large_send());
  // Encoded once, ahead of any timing; the baseline encoder and both decoders share this text.
  auto* send_text = new std::string(*protocol::encode_command(*send));
  benchmark::RegisterBenchmark("encode_send_200_attachments/ours",
                               [send](benchmark::State& s) { encode_send_ours(s, *send); });
  benchmark::RegisterBenchmark("encode_send_200_attachments/baseline",
                               [send_text](benchmark::State& s) { encode_baseline(s, *send_text); });
  benchmark::RegisterBenchmark("decode_send_200_attachments/ours",
                               [send_text](benchmark::State& s) { decode_send_ours(s, *send_text); });
  benchmark::RegisterBenchmark("decode_send_200_attachments/baseline",
                               [send_text](benchmark::State& s) { decode_baseline(s, *send_text); });
  // Members per object: the time per member stays flat as the count grows.
  register_members("10k", 10'000);
  register_members("100k", 100'000);
  // The text is built during registration, before the flags are read, so start-up pays for it even
  // when a filter leaves this case out.
  register_members("1m", 1'000'000);
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  reporter.pairs(bench::Ratio::Throughput);
  return bench::run(reporter);
}
