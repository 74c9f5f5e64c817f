// The dock's registry of panel kinds: the function that builds a dock panel
// view of each kind, by the kind's name. Nothing registers a builder or
// looks one up yet, so the registry has no operations and stays empty.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include "fendrel/forward.h"

namespace fendrel_base::dock {

// A view that can stand in a dock panel.
class PanelView {
 public:
  virtual ~PanelView();
};

// What a builder is handed.
struct PanelBuildContext {};

using PanelBuilder = std::shared_ptr<const std::function<std::shared_ptr<PanelView>(
    const PanelBuildContext&, fendrel::Window&, fendrel::App&)>>;

// Threading: main-thread-only, an application global.
struct PanelRegistry {
  std::unordered_map<std::string, PanelBuilder> builders;
};

// Installs an empty registry unless the application has one.
void init(fendrel::App& app);

}  // namespace fendrel_base::dock
