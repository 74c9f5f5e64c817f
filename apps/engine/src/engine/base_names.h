// The shared base's names as the engine's own code spells them: the engine
// grew up with these in `namespace engine`, and its sources keep the short
// forms (`Result`, `panic`, `json::`, `system::`) through this one header.
#pragma once

#include "base/panic.h"
#include "base/result.h"
#include "base/saturate.h"
#include "base/sha256.h"

namespace base::json {}
namespace base::json::utf8 {}
namespace base::system {}
namespace base::unicode {}

namespace engine {

using base::default_panic_hook;
using base::Error;
using base::exact_cast;
using base::failure;
using base::Panic;
using base::panic;
using base::panic_report;
using base::PanicHook;
using base::PanicInfo;
using base::report_panic;
using base::Result;
using base::saturate_cast;
using base::saturating_add;
using base::set_panic_hook;
using base::set_thread_name;
using base::Sha256;
using base::SourceLocation;
using base::thread_name;
using base::to_hex;

namespace json = base::json;
namespace system = base::system;
namespace unicode = base::unicode;

}  // namespace engine
