// Throughput of the JSON layer on the protocol's typical lines, next to
// nlohmann's parse and dump of the same text.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include "bench_ratio.h"
#include "engine/json/codec.h"
#include "engine/json/value.h"
#include "engine/protocol/chat_id.h"

namespace {

using engine::protocol::ChatId;

// Shapes of the protocol's hottest lines: a streamed text piece in its
// envelope, and a `send` with many attachments.
struct TextEvent {
  std::string text;
};
struct StatusEvent {
  std::string status;
};
using Event = std::variant<TextEvent, StatusEvent>;

struct Envelope {
  ChatId chat;
  std::uint64_t turn = 0;
  Event event;
};

struct Attachment {
  std::string kind;
  std::filesystem::path path;
  std::string name;
  std::optional<std::string> text;
};

struct Options {
  std::optional<std::string> model;
  std::optional<std::string> effort;
  std::string permission;
};

struct Send {
  ChatId chat;
  std::uint64_t turn = 0;
  std::string provider;
  std::filesystem::path cwd;
  std::string text;
  Options options;
  std::vector<Attachment> attachments;
};

}  // namespace

namespace engine::json {
template <>
struct Record<TextEvent> {
  static constexpr std::string_view name = "Text";
  static constexpr std::string_view tag = "text";
  static constexpr auto fields = std::make_tuple(field("text", &TextEvent::text));
};
template <>
struct Record<StatusEvent> {
  static constexpr std::string_view name = "Status";
  static constexpr std::string_view tag = "status";
  static constexpr auto fields = std::make_tuple(field("status", &StatusEvent::status));
};
template <>
struct Union<Event> {
  static constexpr std::string_view name = "Event";
  static constexpr std::string_view tag_key = "type";
};
template <>
struct Record<Envelope> {
  static constexpr std::string_view name = "Envelope";
  static constexpr auto fields = std::make_tuple(field("chat", &Envelope::chat), field("turn", &Envelope::turn),
                                                 field("event", &Envelope::event));
};
template <>
struct Record<Attachment> {
  static constexpr std::string_view name = "Attachment";
  static constexpr auto fields =
      std::make_tuple(field("kind", &Attachment::kind), field("path", &Attachment::path),
                      field("name", &Attachment::name), field("text", &Attachment::text));
};
template <>
struct Record<Options> {
  static constexpr std::string_view name = "SessionOptions";
  static constexpr auto fields = std::make_tuple(field("model", &Options::model), field("effort", &Options::effort),
                                                 field("permission", &Options::permission));
};
template <>
struct Record<Send> {
  static constexpr std::string_view name = "Send";
  static constexpr auto fields =
      std::make_tuple(field("chat", &Send::chat), field("turn", &Send::turn), field("provider", &Send::provider),
                      field("cwd", &Send::cwd), field("text", &Send::text), field("options", &Send::options),
                      defaulted("attachments", &Send::attachments));
};
}  // namespace engine::json

namespace {

Envelope text_envelope() {
  return Envelope{{3, 17}, 42,
                  TextEvent{"Here is the change you asked for: the parser now keeps \"quoted\" names and "
                            "handles tabs\tand new lines\n in one pass. \xE2\x9C\x93"}};
}

Send large_send() {
  Send send{{3, 17}, 43, "claude", "/home/user/projects/tavrolith", std::string(4000, 'x'), {}, {}};
  send.text = "Please refactor the reader so that it handles every case below.\n";
  for (int i = 0; i < 60; ++i)
    send.text += "- a line of the user's message with some \"quotes\" and a path /src/x.cpp\n";
  send.options = Options{"sonnet", "high", "default"};
  for (int i = 0; i < 200; ++i) {
    send.attachments.push_back(Attachment{"file", "/home/user/projects/tavrolith/src/module_" + std::to_string(i) + ".cpp",
                                          "module_" + std::to_string(i) + ".cpp",
                                          i % 10 == 0 ? std::optional<std::string>("selected text\n  with indent")
                                                      : std::nullopt});
  }
  return send;
}

template <class T>
void encode_ours(benchmark::State& state, const T& value) {
  std::string buffer;
  for (auto _ : state) {
    buffer.clear();
    auto ok = engine::json::append(buffer, value);
    benchmark::DoNotOptimize(ok);
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * buffer.size()));
}

void encode_baseline(benchmark::State& state, const std::string& text) {
  auto tree = nlohmann::ordered_json::parse(text);
  std::string out;
  for (auto _ : state) {
    out = tree.dump();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * out.size()));
}

template <class T>
void decode_ours(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto value = engine::json::decode<T>(text);
    benchmark::DoNotOptimize(value);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void decode_baseline(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    auto tree = nlohmann::ordered_json::parse(text);
    benchmark::DoNotOptimize(tree);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

const std::string& envelope_text() {
  static const auto* text = new std::string(*engine::json::encode(text_envelope()));
  return *text;
}

const std::string& send_text() {
  static const auto* text = new std::string(*engine::json::encode(large_send()));
  return *text;
}

void register_all() {
  static const Envelope envelope = text_envelope();
  static const Send send = large_send();
  benchmark::RegisterBenchmark("encode_text_envelope/ours", [](benchmark::State& s) { encode_ours(s, envelope); });
  benchmark::RegisterBenchmark("encode_text_envelope/baseline",
                               [](benchmark::State& s) { encode_baseline(s, envelope_text()); });
  benchmark::RegisterBenchmark("decode_text_envelope/ours",
                               [](benchmark::State& s) { decode_ours<Envelope>(s, envelope_text()); });
  benchmark::RegisterBenchmark("decode_text_envelope/baseline",
                               [](benchmark::State& s) { decode_baseline(s, envelope_text()); });
  benchmark::RegisterBenchmark("encode_large_send/ours", [](benchmark::State& s) { encode_ours(s, send); });
  benchmark::RegisterBenchmark("encode_large_send/baseline",
                               [](benchmark::State& s) { encode_baseline(s, send_text()); });
  benchmark::RegisterBenchmark("decode_large_send/ours",
                               [](benchmark::State& s) { decode_ours<Send>(s, send_text()); });
  benchmark::RegisterBenchmark("decode_large_send/baseline",
                               [](benchmark::State& s) { decode_baseline(s, send_text()); });
}

}  // namespace

int main(int argc, char** argv) {
  register_all();
  benchmark::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
