#include "vpn/secret_spellings.h"

#include "util/strings.h"

namespace vpn {

StreamDecoder::Reading StreamDecoder::read(bool final) const {
  const Reading literal{true, 1, 0, {}};
  const Reading waiting{final ? literal : Reading{false, 0, 0, {}}};
  const char first = pending_[0].byte;
  if (encoding_ == Encoding::Form && first == '+') return {true, 1, 1, {' '}};
  // Whether pending_[from, from + 4) are hexadecimal digits: 1 yes, 0 not yet known,
  // -1 no; their value in `value`.
  auto hex = [this](size_t from, size_t digits, unsigned& value) {
    value = 0;
    for (size_t k = from; k < from + digits; ++k) {
      if (k >= held_) return 0;
      const int digit = util::hexDigitValue(pending_[k].byte);
      if (digit < 0) return -1;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    return 1;
  };
  unsigned value = 0;
  if (encoding_ != Encoding::JsonString) {
    if (first != '%') return literal;
    const int state = hex(1, 2, value);
    if (state == 0) return waiting;
    if (state < 0) return literal;
    return {true, 3, 1, {static_cast<char>(value)}};
  }
  if (first != '\\') return literal;
  if (held_ < 2) return waiting;
  static constexpr std::string_view kShort = "\"\\/bfnrt";
  static constexpr std::string_view kMeans = "\"\\/\b\f\n\r\t";
  const size_t which = kShort.find(pending_[1].byte);
  if (which != std::string_view::npos) return {true, 2, 1, {kMeans[which]}};
  if (pending_[1].byte != 'u') return literal;
  int state = hex(2, 4, value);
  if (state == 0) return waiting;
  if (state < 0) return literal;
  unsigned cp = value;
  size_t length = 6;
  if (cp >= 0xD800 && cp <= 0xDFFF) {
    // Only a high half followed by a low half stands for a letter; a lone half is text.
    if (cp >= 0xDC00) return literal;
    if (held_ < 8) {
      const bool fits = (held_ < 7 || pending_[6].byte == '\\');
      return fits ? waiting : literal;
    }
    if (pending_[6].byte != '\\' || pending_[7].byte != 'u') return literal;
    state = hex(8, 4, value);
    if (state == 0) return waiting;
    if (state < 0 || value < 0xDC00 || value > 0xDFFF) return literal;
    cp = 0x10000 + ((cp - 0xD800) << 10) + (value - 0xDC00);
    length = 12;
  }
  std::string utf8;
  util::appendUtf8(utf8, static_cast<char32_t>(cp));
  Reading escape{true, length, utf8.size(), {}};
  std::copy(utf8.begin(), utf8.end(), escape.bytes);
  return escape;
}

SecretPattern makeSecretPattern(std::string_view secret) {
  SecretPattern made{std::string(secret), std::vector<size_t>(secret.size(), 0)};
  for (size_t i = 1, k = 0; i < secret.size(); ++i) {
    while (k > 0 && secret[i] != secret[k]) k = made.fallback[k - 1];
    if (secret[i] == secret[k]) ++k;
    made.fallback[i] = k;
  }
  return made;
}

namespace {

constexpr int kMostLayers = 3;

bool startsAnyEscape(char c) { return c == '\\' || c == '%' || c == '+'; }

// The search runs the text through a tree of decoders: the root reads the text as it is
// written, and every node below it undoes one more encoding of its parent's output, down
// to three layers (1 + 3 + 9 + 27 nodes). Each node feeds what it reads to one matcher per
// secret. A matcher never steps back, and a decoder holds at most twelve bytes and never
// gives more bytes than it takes, so each node does a fixed amount of work per byte of
// the text and secret: the search is linear in the text for each secret, whatever the
// text holds, and keeps per node only the start of one escape, one matcher state per
// secret and where its last bytes (as many as the longest secret) began in the text.
//
// Most nodes read exactly what their parent reads, and only the nodes whose reading
// differs are run. A node that is not run stands for a copy of its parent: when its
// parent gives it a byte that starts an escape of its encoding, it starts from a copy of
// its parent's state (its subtree from a copy of its parent's subtree), and once its
// decoder holds nothing and has undone no escape since, it is a copy again and stops.
// Likewise the whole tree sleeps while the text shows no byte that may start an escape
// ("\", "%", "+"), until that many plain bytes have passed that every node's last bytes
// are the text's own again: then only the root reads.
class SpellingSearch {
 public:
  SpellingSearch(std::string_view text, const std::vector<SecretPattern>& secrets)
      : text_(text), secrets_(secrets), matched_(secrets.size(), 0) {
    for (const auto& secret : secrets_) longest_ = std::max(longest_, secret.text.size());
    while (ringSize_ < longest_) ringSize_ *= 2;
    // Enough plain bytes for a held escape to be given up at each layer, then for a whole
    // secret.
    quiet_ = longest_ + 4 * kMostLayers * 12;
  }

  std::vector<TextSpan> run() {
    size_t lastEscape = 0;
    for (size_t i = 0; i < text_.size(); ++i) {
      const char c = text_[i];
      const bool escape = startsAnyEscape(c);
      if (!awake_ && escape) wake(i);
      if (!awake_) {
        matchRoot(c, i);
        continue;
      }
      emit(0, DecodedByte{c, i, i + 1});
      if (escape) {
        lastEscape = i;
      } else if (i - lastEscape > quiet_ && allIdle()) {
        awake_ = false;
      }
    }
    if (awake_) {
      for (size_t node = 1; node < nodes_.size(); ++node) {
        if (nodes_[node].live) nodes_[node].decoder.finish([this, node](const DecodedByte& b) { emit(node, b); });
      }
    }
    compact();
    return std::move(found_);
  }

 private:
  struct Node {
    StreamDecoder decoder;
    size_t firstChild = 0;  // 0: none
    bool live = false;      // false: a copy of its parent, not run
    long long count = 0;    // bytes read since the tree woke
  };

  void build() {
    nodes_.push_back(Node{StreamDecoder(Encoding::JsonString)});
    std::vector<int> depth = {0};
    for (size_t n = 0; n < nodes_.size(); ++n) {
      if (depth[n] == kMostLayers) continue;
      nodes_[n].firstChild = nodes_.size();
      for (Encoding e : {Encoding::JsonString, Encoding::Percent, Encoding::Form}) {
        nodes_.push_back(Node{StreamDecoder(e)});
        depth.push_back(depth[n] + 1);
      }
    }
    matched_.resize(nodes_.size() * secrets_.size());
    ring_.resize(nodes_.size() * ringSize_);
  }

  void wake(size_t at) {
    if (nodes_.empty()) build();
    awake_ = true;
    wokeAt_ = at;
    nodes_[0].live = true;
    nodes_[0].count = 0;
    for (size_t node = 1; node < nodes_.size(); ++node) nodes_[node].live = false;
  }

  bool allIdle() const {
    for (const auto& node : nodes_) {
      if (node.live && !node.decoder.idle()) return false;
    }
    return true;
  }

  // `target` starts reading differently from `source`, whose copy it was: it takes over
  // its state, and its children that of the children of `source` that were run. The
  // decoder is taken too where both undo the same encoding (below the top of the copy).
  void copyState(size_t target, size_t source, bool withDecoder) {
    Node& to = nodes_[target];
    const Node& from = nodes_[source];
    bool childLive[3] = {false, false, false};
    if (to.firstChild != 0) {
      for (size_t e = 0; e < 3; ++e) childLive[e] = nodes_[from.firstChild + e].live;
    }
    const size_t n = secrets_.size();
    size_t longestStart = 0;
    for (size_t k = 0; k < n; ++k) {
      matched_[target * n + k] = matched_[source * n + k];
      longestStart = std::max(longestStart, matched_[source * n + k]);
    }
    // Only the bytes of a started match can be the start of a later one.
    for (long long index = std::max(0LL, from.count - static_cast<long long>(longestStart)); index < from.count;
         ++index) {
      const size_t slot = static_cast<size_t>(index) & (ringSize_ - 1);
      ring_[target * ringSize_ + slot] = ring_[source * ringSize_ + slot];
    }
    to.count = from.count;
    if (withDecoder) {
      to.decoder = from.decoder;
    } else {
      to.decoder.reset();
    }
    to.live = true;
    if (to.firstChild == 0) return;
    for (size_t e = 0; e < 3; ++e) {
      if (childLive[e]) {
        copyState(to.firstChild + e, from.firstChild + e, true);
      } else {
        nodes_[to.firstChild + e].live = false;
      }
    }
  }

  void stop(size_t node) {
    nodes_[node].live = false;
    if (nodes_[node].firstChild == 0) return;
    for (size_t e = 0; e < 3; ++e) stop(nodes_[node].firstChild + e);
  }

  // One step of the matcher of secret `k` whose state is `m`: true when the secret is
  // complete.
  bool step(size_t k, size_t& m, char c) const {
    const SecretPattern& secret = secrets_[k];
    while (m > 0 && secret.text[m] != c) m = secret.fallback[m - 1];
    if (secret.text[m] == c) ++m;
    return m == secret.text.size();
  }

  void matchRoot(char c, size_t i) {
    for (size_t k = 0; k < secrets_.size(); ++k) {
      size_t& m = matched_[k];
      if (step(k, m, c)) {
        record({i + 1 - m, i + 1});
        m = secrets_[k].fallback[m - 1];
      }
    }
  }

  void emit(size_t node, const DecodedByte& b) {
    const size_t firstChild = nodes_[node].firstChild;
    // A child that reads differently from here on starts from this node's state before
    // this byte.
    if (firstChild != 0) {
      for (size_t child = firstChild; child < firstChild + 3; ++child) {
        if (!nodes_[child].live && nodes_[child].decoder.startsEscape(b.byte)) copyState(child, node, false);
      }
    }
    const long long index = nodes_[node].count++;
    size_t* ring = ring_.data() + node * ringSize_;
    ring[static_cast<size_t>(index) & (ringSize_ - 1)] = b.begin;
    size_t* matched = matched_.data() + node * secrets_.size();
    for (size_t k = 0; k < secrets_.size(); ++k) {
      size_t& m = matched[k];
      if (!step(k, m, b.byte)) continue;
      // Bytes read before the tree woke are the text's own, one for one.
      const long long first = index + 1 - static_cast<long long>(m);
      const size_t begin =
          first >= 0 ? ring[static_cast<size_t>(first) & (ringSize_ - 1)] : wokeAt_ - static_cast<size_t>(-first);
      record({begin, b.end});
      m = secrets_[k].fallback[m - 1];
    }
    if (firstChild == 0) return;
    for (size_t child = firstChild; child < firstChild + 3; ++child) {
      Node& at = nodes_[child];
      if (!at.live) continue;
      at.decoder.feed(b, [this, child](const DecodedByte& d) { emit(child, d); });
      if (at.decoder.idle() && at.decoder.escapes() == 0) stop(child);
    }
  }

  // Matches are joined now and then, so a text made of one secret over and over keeps no
  // more of them than it has disjoint stretches.
  void record(TextSpan span) {
    found_.push_back(span);
    if (found_.size() >= compactAt_) {
      compact();
      compactAt_ = std::max(compactAt_, 2 * found_.size());
    }
  }

  void compact() {
    std::sort(found_.begin(), found_.end(), [](const TextSpan& a, const TextSpan& b) {
      return a.begin < b.begin || (a.begin == b.begin && a.end > b.end);
    });
    size_t kept = 0;
    for (const TextSpan& span : found_) {
      if (kept > 0 && span.begin < found_[kept - 1].end) {
        found_[kept - 1].end = std::max(found_[kept - 1].end, span.end);
      } else {
        found_[kept++] = span;
      }
    }
    found_.resize(kept);
  }

  std::string_view text_;
  const std::vector<SecretPattern>& secrets_;
  size_t longest_ = 0;
  size_t ringSize_ = 1;  // a power of two, at least longest_
  size_t quiet_ = 0;
  std::vector<Node> nodes_;
  std::vector<size_t> matched_;  // per node, per secret: the length of the matched start
  std::vector<size_t> ring_;     // per node: where its last bytes begin in the text
  bool awake_ = false;
  size_t wokeAt_ = 0;
  std::vector<TextSpan> found_;
  size_t compactAt_ = 4096;
};

}  // namespace

std::vector<TextSpan> findSpellings(std::string_view text, const std::vector<SecretPattern>& secrets) {
  if (secrets.empty()) return {};
  return SpellingSearch(text, secrets).run();
}

}  // namespace vpn
