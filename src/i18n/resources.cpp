/*
 * Looks up embedded files by name and unpacks them in memory. Asset scans the table for an exact,
 * case-sensitive match and hands the entry to gunzip, whose error it wraps with the name as the
 * caller wrote it.
 */
#include "i18n/resources.h"

#include <zlib.h>

#include "util/format.h"
#include "util/strings.h"

namespace i18n {

util::Result<std::string> gunzip(const unsigned char* data, size_t size, std::string_view label) {
  z_stream zs{};
  // 16 + MAX_WBITS: read the gzip wrapper, not the bare zlib format.
  if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) {
    return {{}, util::Error(util::Sprintf("Read %q: %v", {label, "cannot start decompressor"}))};
  }
  zs.next_in = const_cast<Bytef*>(data);
  zs.avail_in = static_cast<uInt>(size);
  std::string out;
  char buf[16384];
  int rc = Z_OK;
  // Each pass appends only the bytes inflate produced: 40000 bytes arrive as 16384, 16384 and
  // 7232. Input that stops early makes inflate report Z_BUF_ERROR, which ends the loop.
  while (rc == Z_OK) {
    zs.next_out = reinterpret_cast<Bytef*>(buf);
    zs.avail_out = sizeof buf;
    rc = inflate(&zs, Z_NO_FLUSH);
    out.append(buf, sizeof buf - zs.avail_out);
    if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;
  }
  std::string reason;
  if (rc != Z_STREAM_END) {
    // zs.msg is read before inflateEnd, while the stream state still stands. Output gathered
    // before a failure is dropped.
    reason = zs.msg ? zs.msg : (rc == Z_BUF_ERROR || rc == Z_OK ? "unexpected EOF" : "invalid data");
  }
  inflateEnd(&zs);
  if (!reason.empty()) {
    return {{}, util::Error(util::Sprintf("Read %q: %v", {label, reason}))};
  }
  return {std::move(out), {}};
}

util::Result<std::string> Asset(std::string_view name) {
  std::string canonical = util::replaceAll(name, "\\", "/");
  for (const auto& r : embeddedResources()) {
    if (canonical == r.name) {
      auto res = gunzip(r.data, r.size, canonical);
      if (res.err) {
        return {{}, util::Error(util::Sprintf("Asset %s can't read by error: %v", {name, res.err.text()}))};
      }
      return res;
    }
  }
  return {{}, util::Error(util::Sprintf("Asset %s not found", {name}))};
}

}  // namespace i18n
