// The cache of parsed assistant replies, filled while rendering: one
// rich-text state per reply, kept across frames so that scrolling back to a
// reply does not parse it again and a streamed reply grows by its new
// bytes only.
//
// Threading: main-thread-only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "desktop/ai/messages/messages.h"
#include "fendrel/entity/entity.h"
#include "fendrel/shared_string/shared_string.h"
#include "fendrel_base/text/state.h"

namespace desktop::ai {

// One parsed reply.
struct ParsedReply {
  explicit ParsedReply(fendrel::Entity<fendrel_base::text::state::TextViewState> state) : view(std::move(state)) {}

  fendrel::Entity<fendrel_base::text::state::TextViewState> view;
  // The reply text last given, before the break conversion and links.
  fendrel::SharedString text;
  // The break conversion of `text`; the view holds the first `given` bytes
  // of its settled output followed by `closing`.
  messages::BreakConverter breaks;
  std::size_t given = 0;
  std::string closing;
  std::uint64_t last_used = 0;
  bool has_diagram = false;
  // The file-link job was started for `text` (or does not apply).
  bool links_checked = false;
  // The view holds the linked form of `text`: a change replaces it whole.
  bool linked = false;
};

// Replies by (thread id, message position over the whole history), with
// the use counter. Lookups happen while drawing, through a shared
// reference, hence the cell and its borrow flag.
struct ParsedReplies {
  struct KeyHash {
    std::size_t operator()(const std::pair<std::uint64_t, std::uint64_t>& key) const {
      return std::hash<std::uint64_t>{}(key.first * 0x9E3779B97F4A7C15ull ^ key.second);
    }
  };
  // A miss while this many replies are cached first drops the older half.
  static constexpr std::size_t k_limit = 512;

  std::unordered_map<std::pair<std::uint64_t, std::uint64_t>, ParsedReply, KeyHash> replies;
  std::uint64_t tick = 0;
  bool borrowed = false;

  // Removes every reply of `thread`.
  void forget_thread(std::uint64_t thread);
  // Drops every entry used at or before the median use.
  void halve();

  // The borrow of one call; a nested one is a broken invariant.
  class Borrow {
   public:
    explicit Borrow(ParsedReplies& cache) : m_cache(cache) {
      if (m_cache.borrowed)
        std::abort();
      m_cache.borrowed = true;
    }
    ~Borrow() { m_cache.borrowed = false; }
    Borrow(const Borrow&) = delete;
    Borrow& operator=(const Borrow&) = delete;
    ParsedReplies* operator->() const { return &m_cache; }

   private:
    ParsedReplies& m_cache;
  };
};

using ParsedCell = std::shared_ptr<ParsedReplies>;

}  // namespace desktop::ai
