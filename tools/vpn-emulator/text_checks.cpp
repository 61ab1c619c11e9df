#include "text_checks.h"

#include <arpa/inet.h>

#include <array>
#include <charconv>
#include <cstdint>
#include <string>

#include "util/strings.h"

namespace emulator {
namespace {

// Returns the address family, or 0 when the text is no address. inet_pton accepts only
// the plain dotted and colon forms, which is what a service expects.
int addressFamily(const std::string& text, std::array<std::uint8_t, 16>& bytes) {
  if (::inet_pton(AF_INET, text.c_str(), bytes.data()) == 1) return AF_INET;
  if (::inet_pton(AF_INET6, text.c_str(), bytes.data()) == 1) return AF_INET6;
  return 0;
}

// Every character that a written IPv4 or IPv6 network can hold.
bool belongsInNetwork(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == '.' || c == ':' || c == '/';
}

// The character as a reader can recognise it in a message.
std::string shownCharacter(char c) {
  auto byte = static_cast<unsigned char>(c);
  if (c == ' ') return "a space";
  if (byte > 0x20 && byte < 0x7f) return std::string("'") + c + "'";
  std::string shown = "byte 0x";
  util::appendHexByte(shown, byte);
  return shown;
}

}  // namespace

util::Error checkIpAddress(std::string_view text) {
  std::array<std::uint8_t, 16> bytes{};
  if (addressFamily(std::string(text), bytes) == 0) return util::Error("expected an IPv4 or IPv6 address");
  return {};
}

util::Error checkCidr(std::string_view text) {
  const std::string expected = "expected a network in CIDR form such as 192.168.10.0/24";
  // A stray character (the quote that a JSON-style list leaves behind, a space) is named
  // itself; blaming the address or the prefix length around it would send the reader to
  // the wrong place.
  for (char c : text) {
    if (!belongsInNetwork(c)) return util::Error("unexpected character " + shownCharacter(c) + "; " + expected);
  }
  auto slash = text.find('/');
  if (slash == std::string_view::npos) return util::Error(expected);

  std::array<std::uint8_t, 16> bytes{};
  int family = addressFamily(std::string(text.substr(0, slash)), bytes);
  if (family == 0) return util::Error(expected);

  std::string_view prefixText = text.substr(slash + 1);
  int prefix = -1;
  auto [end, error] = std::from_chars(prefixText.data(), prefixText.data() + prefixText.size(), prefix);
  const int maxPrefix = family == AF_INET ? 32 : 128;
  if (prefixText.empty() || error != std::errc() || end != prefixText.data() + prefixText.size() || prefix < 0 ||
      prefix > maxPrefix) {
    return util::Error("expected a prefix length from 0 to " + std::to_string(maxPrefix));
  }

  // A subnet is named by its network address: no host bits may be set.
  const int totalBytes = family == AF_INET ? 4 : 16;
  for (int bit = prefix; bit < totalBytes * 8; ++bit) {
    if (bytes[static_cast<size_t>(bit / 8)] & (0x80 >> (bit % 8))) {
      return util::Error("host bits are set; give the network address of the subnet");
    }
  }
  return {};
}

util::Error checkLabel(std::string_view text, size_t limit) {
  if (text.empty()) return util::Error("must not be empty");
  if (text.size() > limit) return util::Error("must be at most " + std::to_string(limit) + " bytes long");
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7f) return util::Error("must not contain control characters");
  }
  return {};
}

}  // namespace emulator
