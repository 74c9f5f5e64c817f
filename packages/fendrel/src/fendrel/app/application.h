// The value a program builds around its platform and runs.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "base/result.h"
#include "fendrel/app/app.h"

namespace fendrel {

// Threading: main-thread-only.
class Application {
 public:
  // Builds the application over `platform` and registers its five hooks
  // (keyboard layout, thermal state, sleep, wake, quit), each holding the
  // cell weakly. Fatal "must construct App on main thread" off the
  // platform's main thread.
  static Application with_platform(std::shared_ptr<Platform> platform);

  // Replaces the asset source.
  Application with_assets(std::shared_ptr<AssetSource> source) &&;

  // Hands the main thread to the platform's event loop; `on_start` gets the
  // application once before the loop starts. Returns when the loop ended
  // (after the quit hook ran).
  void run(std::move_only_function<void(App&)> on_start) &&;

  // The cell, for tests and shells that drive the application themselves.
  const std::shared_ptr<AppCell>& cell() const { return m_cell; }

 private:
  explicit Application(std::shared_ptr<AppCell> cell) : m_cell(std::move(cell)) {}

  std::shared_ptr<AppCell> m_cell;
};

}  // namespace fendrel
