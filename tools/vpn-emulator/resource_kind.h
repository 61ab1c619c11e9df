#pragma once

#include <array>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

namespace emulator {

// Member order matters to people reading answers, so every object keeps the order in
// which the service built it.
using Json = nlohmann::ordered_json;

enum class Kind { Ike, Ipsec, Gateway, Connection };

inline constexpr std::array<Kind, 4> allKinds{Kind::Ike, Kind::Ipsec, Kind::Gateway, Kind::Connection};

struct KindInfo {
  std::string_view collection;     // path segment below /v3/vpns
  std::string_view listingMember;  // member that holds the array in a listing
  std::string_view label;          // for the middle of a sentence
  std::string_view title;          // for the start of a sentence
  std::string_view withArticle;
};

const KindInfo& infoOf(Kind kind);
std::optional<Kind> kindForCollection(std::string_view segment);
size_t indexOf(Kind kind);

}  // namespace emulator
