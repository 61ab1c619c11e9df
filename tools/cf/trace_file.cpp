#include "trace_file.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace cf {

void traceCommand(std::string_view line) {
  const char* setting = std::getenv("CF_TRACE");
  std::string path = setting ? setting : "";
  std::string lowered = path;
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
  // "true" would trace to stdout, where the plug-in looks for the token: stay quiet.
  if (lowered.empty() || lowered == "true" || lowered == "false") return;

  std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm utc{};
  ::gmtime_r(&now, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
  std::string text = "REQUEST: [" + std::string(stamp) + "] " + std::string(line) + "\n";

  int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return;  // a trace that cannot be written must not fail the command
  ssize_t written = ::write(fd, text.data(), text.size());
  (void)written;
  ::close(fd);
}

}  // namespace cf
