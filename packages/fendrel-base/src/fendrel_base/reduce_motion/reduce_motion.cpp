#include "fendrel_base/reduce_motion/reduce_motion.h"

#include "fendrel/app/app.h"
#include "fendrel/app/context.h"

namespace fendrel_base::reduce_motion {

using namespace fendrel;

void apply_preference(std::optional<bool> value, App& app) {
  if (!value)
    return;
  if (app.has_global<SystemReduceMotion>()) {
    if (app.reduced_motion() != app.global<SystemReduceMotion>().value.value_or(false))
      return;
  } else if (app.reduced_motion()) {
    return;
  }
  app.set_reduced_motion(*value);
  app.default_global<SystemReduceMotion>();
  app.global_mut<SystemReduceMotion>().value = *value;
}

void set_user_reduce_motion(bool reduced, App& app) { app.set_reduced_motion(reduced); }

}  // namespace fendrel_base::reduce_motion
