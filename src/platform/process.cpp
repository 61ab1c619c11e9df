#include "platform/process.h"

namespace platform {

void TailBuffer::append(const char* bytes, std::size_t size) {
  if (size >= limit_) {
    truncated_ = truncated_ || size > limit_ || !kept_.empty();
    kept_.assign(bytes + (size - limit_), limit_);
    return;
  }
  kept_.append(bytes, size);
  if (kept_.size() > limit_) truncated_ = true;
  // Dropped in steps of at least the limit, so that each byte is moved a bounded number of
  // times while the memory stays below twice the limit.
  if (kept_.size() > 2 * limit_) {
    kept_.erase(0, kept_.size() - limit_);
  }
}

std::string TailBuffer::text() const {
  if (kept_.size() <= limit_) return kept_;
  return kept_.substr(kept_.size() - limit_);
}

}  // namespace platform
