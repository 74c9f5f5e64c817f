// The dock's registry of panel kinds.
#include "fendrel_base/dock/panel_registry.h"

#include "fendrel/app/app.h"

namespace fendrel_base::dock {

PanelView::~PanelView() = default;

void init(fendrel::App& app) {
  if (!app.has_global<PanelRegistry>())
    app.set_global(PanelRegistry{});
}

}  // namespace fendrel_base::dock
