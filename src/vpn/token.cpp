#include "i18n/catalogue.h"
#include "terminal/color.h"
#include "util/strings.h"
#include "vpn/cf_runner.h"
#include "vpn/multi_cmd.h"

namespace vpn {

util::Result<std::string> MultiCmd::getBearerToken(const std::function<void()>& whileWaiting) {
  useRealOutsideWhereNoneGiven();
  auto fetched = tokenSource->oauthToken(whileWaiting);
  const std::string& out = fetched.value;
  size_t marker = fetched.err ? std::string::npos : out.find("bearer ");
  // Without the marker the output holds no token we could trust, so it counts as no
  // session at all.
  if (fetched.err || marker == std::string::npos) {
    return {{},
            util::Error(
                i18n::T("UNAUTHORIZED. Use '{{.Cmd}}' to login.", {{"Cmd", terminal::CommandColor("cirrane login")}}))};
  }
  return {util::trimSpace(std::string_view(out).substr(marker + 7)), {}};
}

}  // namespace vpn
