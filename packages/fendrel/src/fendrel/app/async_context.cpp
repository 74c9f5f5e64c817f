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
  base::Result<AppBorrow> borrow = cell->try_borrow_mut();
  if (!borrow)
    return std::unexpected(std::move(borrow).error());
  if ((*borrow)->quitting())
    return base::failure("app is quitting");
  return std::pair<std::shared_ptr<AppCell>, AppBorrow>(std::move(cell), std::move(*borrow));
}

}  // namespace fendrel
