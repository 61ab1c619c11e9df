#pragma once

#include <string>
#include <string_view>

#include "json/decode.h"
#include "util/error.h"

namespace configuration {

// Stores one JSON document as one indented file.
class Persistor {
 public:
  virtual ~Persistor() = default;
  // Reads and decodes the file. A missing file gives an error of Cause::NotFound; so
  // does nothing else: a file that is not a regular one or is too large to
  // read is an error like any unreadable file. A failed load leaves `out` unchanged.
  virtual util::Error Load(json::OrderedValue& out) = 0;
  virtual util::Error Load(json::Value& out) = 0;
  // Writes the document indented, with no line end after it.
  virtual util::Error Save(const json::OrderedValue& doc) = 0;
  virtual util::Error Save(const json::Value& doc) = 0;
};

// The file is replaced as a whole: the new content goes to a temporary file in the same
// directory, which is then renamed over the old one, so a crash or a full disk never
// leaves a truncated file. An existing file keeps its permissions; a new one is 0600 and
// new directories are 0700. A symbolic link is followed and the file it names replaced.
class DiskPersistor : public Persistor {
 public:
  explicit DiskPersistor(std::string filePath) : filePath_(std::move(filePath)) {}

  util::Error Load(json::OrderedValue& out) override;
  util::Error Load(json::Value& out) override;
  util::Error Save(const json::OrderedValue& doc) override;
  util::Error Save(const json::Value& doc) override;

  const std::string& filePath() const { return filePath_; }

 private:
  util::Error saveText(const std::string& text);
  std::string filePath_;
};

}  // namespace configuration
