#include "trace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "utc_time.h"
#include "util/files.h"
#include "util/strings.h"

namespace cf {

void traceCommand(std::string_view line) {
  const char* setting = std::getenv("CF_TRACE");
  std::string path = setting ? setting : "";
  std::string lowered = util::toLowerAscii(path);
  // "true" would trace to stdout, where the plug-in looks for the token: stay quiet.
  if (lowered.empty() || lowered == "true" || lowered == "false") return;

  std::string text = "REQUEST: [" + tools::utcTimestampNow() + "] " + std::string(line) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a trace that cannot be written must not fail the command
  util::writeAll(fd, text);
  ::close(fd);
}

}  // namespace cf
