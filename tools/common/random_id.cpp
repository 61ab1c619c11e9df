/*
 * Draws random UUID text from a 64-bit Mersenne Twister: two engine words fill the 16 bytes, two
 * bytes get fixed bits, and the result is written as hex.
 */
#include "random_id.h"

#include <array>

#include "util/strings.h"

namespace tools {
namespace {

std::uint64_t freshSeed() {
  std::random_device device;
  return (static_cast<std::uint64_t>(device()) << 32) ^ device();
}

}  // namespace

RandomIdGenerator::RandomIdGenerator(std::optional<std::uint64_t> seed) : engine_(seed ? *seed : freshSeed()) {}

std::string RandomIdGenerator::uuid() {
  std::array<std::uint8_t, 16> bytes{};
  for (size_t i = 0; i < bytes.size(); i += 8) {
    std::uint64_t word = engine_();
    // The shifts take the lowest byte first whatever the machine's byte order, so a seed gives the
    // same text everywhere.
    for (size_t j = 0; j < 8; ++j) bytes[i + j] = static_cast<std::uint8_t>(word >> (8 * j));
  }
  // Version 4, variant 1: the bits that mark a random UUID.
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);

  std::string text;
  text.reserve(36);
  for (size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    util::appendHexByte(text, bytes[i]);
  }
  return text;
}

}  // namespace tools
