// Codex's model catalogue, gathered page by page from its application
// server's "model/list" replies, with a guard against a server that never
// stops paging.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/json/value.h"
#include "engine/base_names.h"
#include "engine/protocol/catalog.h"

namespace engine::catalog {

// Models listed per "model/list" request.
inline constexpr int k_codex_page_size = 50;

// Distinct cursors a listing may follow: with the first page, a listing is
// at most 101 pages long.
inline constexpr std::size_t k_codex_max_cursors = 100;

// The parameters of one "model/list" request: "limit", "includeHidden" and,
// after the first page, "cursor", in this order.
json::Value codex_list_params(const std::optional<std::string>& cursor);

// Belongs to the one caller that drives the listing; not thread-safe.
class CodexCatalog {
 public:
  // Reads the result of one "model/list" reply and adds its new models (the
  // first listing of an id wins; hidden models are left out). Answers the
  // next cursor to request, nothing when the listing is complete, or an
  // error: "Codex did not return a model catalog" without a "data" array
  // (nothing is added), "Codex repeated a model catalog page. Update the CLI
  // and refresh." for a cursor seen before or one past the limit (the page's
  // models are kept). Models gathered before an error stay.
  Result<std::optional<std::string>> page(const json::Value& result);

  // The models gathered so far, in the order listed; the catalogue is only
  // complete once `page` has answered nothing.
  const std::vector<protocol::ModelOption>& models() const { return m_models; }
  std::vector<protocol::ModelOption> take_models() && { return std::move(m_models); }

 private:
  std::vector<protocol::ModelOption> m_models;
  std::unordered_set<std::string> m_ids;
  std::unordered_set<std::string> m_cursors;
};

}  // namespace engine::catalog
