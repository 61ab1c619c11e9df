#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "util/error.h"

namespace i18n {

// A gzip-compressed file stored inside the program.
struct EmbeddedResource {
  const char* name;
  const unsigned char* data;
  size_t size;
};

// Defined by the source generated at build time from resources/i18n.
const std::vector<EmbeddedResource>& embeddedResources();

// The uncompressed content of the stored file `name`. Backslashes in the name are read
// as "/", so paths built with either separator find the same resource.
util::Result<std::string> Asset(std::string_view name);

// Gunzips `compressed`; the error names the resource as `label`.
util::Result<std::string> gunzip(const unsigned char* data, size_t size, std::string_view label);

}  // namespace i18n
