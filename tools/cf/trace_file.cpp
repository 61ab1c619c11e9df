#include "trace_file.h"

#include <cstdlib>
#include <string>

#include "platform/files.h"
#include "utc_time.h"
#include "util/strings.h"

namespace cf {

void traceCommand(std::string_view line) {
  const char* setting = std::getenv("CF_TRACE");
  std::string path = setting ? setting : "";
  std::string lowered = util::toLowerAscii(path);
  // "true" would trace to stdout, where the plug-in looks for the token: stay quiet.
  if (lowered.empty() || lowered == "true" || lowered == "false") return;

  std::string text = "REQUEST: [" + tools::utcTimestampNow() + "] " + std::string(line) + "\n";
  auto file = platform::openForAppend(path);
  if (file.err) return;  // a trace that cannot be written must not fail the command
  platform::writeAll(file.value.get(), text.data(), text.size());
}

}  // namespace cf
