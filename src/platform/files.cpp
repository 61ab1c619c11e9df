#include "platform/files.h"

namespace platform {

std::string privateFileRefusal(const FileInfo& info) {
  if (info.kind != FileKind::Regular) return "it is not a regular file";
  if (!info.ownedByCurrentUser) return "it is not owned by the current user";
  if (info.writableByOthers) return "it is writable by other users";
  return "";
}

}  // namespace platform
