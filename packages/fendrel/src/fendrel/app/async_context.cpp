// The asynchronous contexts' non-template steps.
#include "fendrel/app/async_context.h"

#include "fendrel/util/fatal.h"

namespace fendrel {

std::shared_ptr<AppCell> AsyncApp::app() const {
  std::shared_ptr<AppCell> cell = m_app.lock();
  if (!cell)
    fatal("app was released before async operation completed");
  return cell;
}

base::Result<std::pair<std::shared_ptr<AppCell>, AppBorrow>> AsyncApp::enter() const {
  std::shared_ptr<AppCell> cell = m_app.lock();
  if (!cell)
    return base::failure("app was released");
  // Shutdown holds the borrow while it waits for the quit observers, so the
  // flag is read outside it: tasks polled meanwhile learn that the
  // application is quitting rather than that it is busy.
  if (cell->quitting())
    return base::failure("app is quitting");
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow)
    return std::unexpected(std::move(borrow).error());
  return std::pair<std::shared_ptr<AppCell>, AppBorrow>(std::move(cell), std::move(*borrow));
}

}  // namespace fendrel
