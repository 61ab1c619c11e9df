#pragma once

#include <memory>
#include <string>
#include <vector>

#include "json/decode.h"
#include "util/error.h"

namespace vpn {

// Shapes a decoded answer for printing: removes members never shown, flattens nested
// values into display members, shortens listed descriptions, splits a listing into rows
// and names the columns. Rows point into the answer, which the handler changes in place.
class ResultHandler {
 public:
  explicit ResultHandler(int listFlag) : listFlag_(listFlag) {}
  virtual ~ResultHandler() = default;

  std::vector<std::string> getHeaders(const std::vector<std::string>& keys) const;
  virtual util::Error hide_fields(json::Value& answer) const;
  virtual util::Result<std::vector<json::Value*>> restructureResult(json::Value& answer) const;
  virtual std::vector<std::string> sortedFields() const = 0;

 protected:
  virtual const std::vector<std::string>& hiddenSingle() const = 0;
  virtual const std::vector<std::string>& hiddenList() const = 0;
  // Adds the display members of one resource.
  virtual util::Error flatten(json::Value& resource) const = 0;
  virtual bool shortensDescriptions() const { return true; }

  int listFlag_;
};

// The handler for a kind name ("ike", "ipsec", "connection", "gateway").
std::unique_ptr<ResultHandler> getObjectHandler(int listFlag, const std::string& kind);

// The title of a member key before translation: "_" becomes a blank and every word
// starts with a capital ("lifetime(sec)" → "Lifetime(Sec)").
std::string titleForKey(const std::string& key);
// A listed text of more than 18 bytes becomes its first 15 characters and "...".
std::string cutLongString(const json::Value& value);

}  // namespace vpn
