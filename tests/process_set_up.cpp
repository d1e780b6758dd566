// Linked into every test program: the process-wide settings that the launcher's own programs
// make first thing in main(), made here before the test's main() runs.
#include "platform/platform.h"

namespace {

[[maybe_unused]] const bool process_set_up = (platform::set_up_process(), true);

} // namespace
