// Every kernel of the structural index must list the same places as a reader that walks
// the text byte by byte, whatever falls on the edge of a 64-byte block.
#include "json/structural_index.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using json::detail::IndexKernel;

// The places of structural_index.h, found one byte at a time.
std::vector<std::uint32_t> placesByteByByte(const std::string& text) {
  std::vector<std::uint32_t> places;
  bool inString = false;
  bool escaped = false;
  bool afterOther = false;
  bool afterSpecial = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    const bool quote = c == '"' && !escaped;
    escaped = c == '\\' && !escaped;
    const auto at = static_cast<std::uint32_t>(i);
    if (inString) {
      if (quote) {
        places.push_back(at);
        inString = false;
        continue;
      }
      const bool special = c == '\\' || c < 0x20 || c >= 0x80;
      if (special && !afterSpecial) places.push_back(at);
      afterSpecial = special;
      continue;
    }
    if (quote) {
      places.push_back(at);
      inString = true;
      afterSpecial = false;
      afterOther = false;
    } else if (c == '{' || c == '}' || c == '[' || c == ']' || c == ':' || c == ',') {
      places.push_back(at);
      afterOther = false;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      afterOther = false;
    } else {
      if (!afterOther) places.push_back(at);
      afterOther = true;
    }
  }
  return places;
}

std::vector<std::uint32_t> placesOf(IndexKernel kernel, const std::string& text) {
  const size_t blocks = text.size() / 64;
  std::vector<std::uint32_t> places(64 * blocks + 16);
  places.resize(json::detail::indexBlocks(kernel, text.data(), blocks, places.data()));
  return places;
}

const char* nameOf(IndexKernel kernel) {
  switch (kernel) {
    case IndexKernel::Scalar:
      return "scalar";
    case IndexKernel::Sse2:
      return "SSE2";
    case IndexKernel::Avx2:
      return "AVX2";
    case IndexKernel::Neon:
      return "NEON";
  }
  return "?";
}

void expectAllKernelsAgree(const std::string& text) {
  ASSERT_EQ(text.size() % 64, 0u);
  const std::vector<std::uint32_t> want = placesByteByByte(text);
  for (IndexKernel kernel : json::detail::availableIndexKernels()) {
    ASSERT_EQ(placesOf(kernel, text), want) << nameOf(kernel) << " kernel on: " << text;
  }
}

std::string padded(std::string text, char pad = ' ') {
  text.resize((text.size() + 63) / 64 * 64, pad);
  return text;
}

TEST(StructuralIndex, TheBuildHasThePlainKernelAndThoseOfItsProcessor) {
  const std::vector<IndexKernel> kernels = json::detail::availableIndexKernels();
  ASSERT_FALSE(kernels.empty());
  EXPECT_EQ(kernels.front(), IndexKernel::Scalar);
  EXPECT_EQ(json::detail::bestIndexKernel(), kernels.back());
#if defined(__x86_64__)
  EXPECT_GE(kernels.size(), 2u) << "SSE2 is there on every x86-64";
#endif
}

// Blocks where every byte is a place, or every other byte, next to blocks with none: a
// kernel that writes a fixed number of places per step writes them all, and no further
// than the room it is given.
TEST(StructuralIndex, BlocksFullOfPlacesAndBlocksWithout) {
  std::string dense;
  for (int i = 0; i < 32; ++i) dense += "1,";
  expectAllKernelsAgree(std::string(128, ',') + std::string(64, ' ') + dense + std::string(64, ','));
  expectAllKernelsAgree(std::string(64, '{') + std::string(64, '"') + std::string(64, '}'));
}

TEST(StructuralIndex, AListingItsStringsAndItsScalars) {
  expectAllKernelsAgree(padded(R"({"ikepolicies": [{"id": "a-1", "lifetime": {"units": "s", "value": 3600}, )"
                               R"("n": -12, "ok": true, "no": null, "d": "caf\u00e9 \"x\" \\", "u": "Düsseldorf"}]})"));
  // Bytes that have no place outside strings start a run of their own.
  expectAllKernelsAgree(padded("[1 2,3x4, tru e] \\\"a\" \x01 \x7f \xc3\xa9 :,"));
}

// A run of backslashes before a quote, of every length, ending on every byte around the
// edges of the first two blocks: the quote ends the string only after an even run.
TEST(StructuralIndex, BackslashRunsAcrossBlockEdges) {
  for (size_t before = 0; before < 140; ++before) {
    for (size_t run = 0; run <= 6; ++run) {
      std::string text = "\"" + std::string(before, 'a') + std::string(run, '\\') + "\" , \"b\\\"\" : [x]";
      expectAllKernelsAgree(padded(text));
      // The same run outside a string.
      expectAllKernelsAgree(padded(std::string(before, ' ') + std::string(run, '\\') + "\"x\" 1"));
    }
  }
}

// Quotes, runs of checked bytes and runs of other bytes that go on over a block's edge.
TEST(StructuralIndex, RunsAcrossBlockEdges) {
  for (size_t before = 50; before < 140; ++before) {
    expectAllKernelsAgree(padded(std::string(before, ' ') + "\"\xc3\xa9\xc3\xa9\x01\\n\"" + "12345678 truefalse"));
    expectAllKernelsAgree(padded("\"" + std::string(before, 'x') + "\"" + std::string(before % 7, ' ') + "\"y\""));
  }
}

// Every byte value, alone between others, in a run and inside a string, in both halves
// of a block: a kernel that sorts bytes by parts of their value takes none for another.
TEST(StructuralIndex, EveryByteValueInAndOutOfStrings) {
  for (int value = 0; value < 256; ++value) {
    const char b = static_cast<char>(value);
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::string(1, b) + (i % 3 == 0 ? " " : "a");
    text += "\"" + std::string(5, b) + "\" " + std::string(3, b);
    expectAllKernelsAgree(padded(text));
    expectAllKernelsAgree(std::string(128, b));
  }
}

TEST(StructuralIndex, RandomTextsFromTheBytesThatMatter) {
  const std::string alphabet = std::string("\"\\{}[]:, \t\n\ra1-\x01\x1f\x7f\x80\xc3\xa9\xff") + '\0';
  std::mt19937 random(29);
  for (int round = 0; round < 3000; ++round) {
    const size_t length = 64 * (1 + random() % 6);
    std::string text(length, ' ');
    // Some texts are mostly backslashes and quotes, some mostly letters.
    const size_t skew = random() % 3;
    for (char& c : text) {
      size_t pick = random() % alphabet.size();
      if (skew == 1 && random() % 2) pick = random() % 2;
      if (skew == 2 && random() % 2) pick = 13;
      c = alphabet[pick];
    }
    expectAllKernelsAgree(text);
  }
}

}  // namespace
