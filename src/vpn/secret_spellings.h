#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vpn {

// A stretch [begin, end) of a text, in bytes.
struct TextSpan {
  size_t begin;
  size_t end;
};

// One byte that a decoding gave, with the stretch of the original text it was read from:
// a whole escape, at every layer, when the byte came out of one.
struct DecodedByte {
  char byte;
  size_t begin;
  size_t end;
};

// The encodings a service, a proxy or a log may wrap around a text.
enum class Encoding : unsigned char {
  JsonString,  // "\/", "\"", "\n", "\u00e9", surrogate pairs: any escape a JSON string allows
  Percent,     // %XX, either case
  Form,        // %XX, and "+" for a blank
};

// Undoes one encoding as the bytes arrive. It holds at most the start of one escape
// (twelve bytes: a surrogate pair); whatever is no complete escape stands for its first
// byte, so every text reads to its end and no input is lost.
class StreamDecoder {
 public:
  explicit StreamDecoder(Encoding encoding) : encoding_(encoding) {}

  bool idle() const { return held_ == 0; }
  // Whether the byte starts an escape of this encoding: until one comes, the output is
  // the input.
  bool startsEscape(char c) const {
    return c == (encoding_ == Encoding::JsonString ? '\\' : '%') || (encoding_ == Encoding::Form && c == '+');
  }
  // How many escapes were undone since the last reset.
  size_t escapes() const { return escapes_; }

  template <typename Emit>
  void feed(const DecodedByte& in, Emit&& emit) {
    if (held_ == 0 && !startsEscape(in.byte)) {
      emit(in);
      return;
    }
    pending_[held_++] = in;
    settle(false, emit);
  }

  // The input is over: what is held is read as it stands.
  template <typename Emit>
  void finish(Emit&& emit) {
    settle(true, emit);
  }

  void reset() {
    held_ = 0;
    escapes_ = 0;
  }

 private:
  static constexpr size_t kLongestEscape = 12;
  struct Reading {
    bool complete;  // false: the held bytes may still become an escape
    size_t length;  // bytes of the input taken; 1 with no bytes of its own: a literal
    size_t count;   // bytes it stands for
    char bytes[4];
  };

  Reading read(bool final) const;

  template <typename Emit>
  void settle(bool final, Emit& emit) {
    while (held_ > 0) {
      const Reading r = read(final);
      if (!r.complete) return;
      if (r.count == 0) {
        emit(pending_[0]);
      } else {
        ++escapes_;
        for (size_t k = 0; k < r.count; ++k)
          emit(DecodedByte{r.bytes[k], pending_[0].begin, pending_[r.length - 1].end});
      }
      std::copy(pending_ + r.length, pending_ + held_, pending_);
      held_ -= r.length;
    }
  }

  Encoding encoding_;
  DecodedByte pending_[kLongestEscape] = {};
  size_t held_ = 0;
  size_t escapes_ = 0;
};

// A secret ready for matching: for each length of a matched start, the length of the
// longest proper prefix of the secret that is also a suffix of that start, where matching
// resumes after a mismatch, so no byte is read twice.
struct SecretPattern {
  std::string text;
  std::vector<size_t> fallback;
};
SecretPattern makeSecretPattern(std::string_view secret);

// No layer spells one byte in more than six ("\u0041"), so through three layers a byte
// of a secret takes at most this many bytes of text.
inline constexpr size_t kMostBytesPerSecretByte = 6 * 6 * 6;

// Every stretch of `text` that reads back as one of the secrets, as it is written or
// through any stack of up to three encodings in any order; overlapping stretches joined,
// touching ones kept apart, in text order. Where an escape of any layer stands for bytes
// of a secret and bytes beside it (a two-byte letter of which the secret holds the second
// byte), the whole escape belongs to the stretch. The work is linear in the text for each
// secret: see the .cpp for the bound.
std::vector<TextSpan> findSpellings(std::string_view text, const std::vector<SecretPattern>& secrets);

}  // namespace vpn
