// A loopback server for the benchmarks: answers a listing of N IKE policies, shaped the
// way the service shapes them, at the path the plug-in lists and at the path the
// OpenStack client lists them under (same policies, same bytes). The answer is made once
// at start and then handed out without copying, so the server costs the clients as
// little as possible and every request of a run sees the same bytes.
//
//   cirrane-vpn-fixture --count N [--port P]
//
// With --port 0 (the default) the system picks a free port; the first line on standard
// output is the port either way, printed once the socket accepts connections.
#include <httplib.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

namespace {

constexpr const char* kPath = "/v3/vpns/ikepolicies";
constexpr const char* kNetworkPath = "/v2.0/vpn/ikepolicies";  // where the OpenStack client asks
constexpr const char* kHost = "127.0.0.1";                     // the benchmarks never leave this machine

// A fixed-seed generator, so that every run serves the same listing.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t next() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    return state_;
  }
  size_t below(size_t n) { return static_cast<size_t>(next() % n); }
  template <size_t N>
  const char* pick(const char* const (&choices)[N]) {
    return choices[below(N)];
  }

 private:
  std::uint64_t state_;
};

void appendHex(std::string& out, Random& random, int digits) {
  static const char kHex[] = "0123456789abcdef";
  for (int i = 0; i < digits; ++i) out += kHex[random.below(16)];
}

std::string uuid(Random& random) {
  std::string s;
  appendHex(s, random, 8);
  s += '-';
  appendHex(s, random, 4);
  s += "-4";
  appendHex(s, random, 3);
  s += '-';
  s += "89ab"[random.below(4)];
  appendHex(s, random, 3);
  s += '-';
  appendHex(s, random, 12);
  return s;
}

// Free texts as people write them: blanks, punctuation, now and then a quote (escaped in
// the answer) or a letter outside ASCII; some are short enough to be shown whole.
std::string description(Random& random, size_t index) {
  static const char* const kOpen[] = {"Policy for the",  "Tunnel to the",     "Backup link to the",
                                      "Legacy peer at",  "Primary route for", "Test policy, do not use, for",
                                      "Managed by ops:", "Temporary"};
  static const char* const kPlace[] = {"Frankfurt office",
                                       "data centre in D\xc3\xbcsseldorf",
                                       "branch \\\"North\\\"",
                                       "partner network",
                                       "lab",
                                       "S\xc3\xa3o Paulo site",
                                       "warehouse 7",
                                       "cloud edge"};
  static const char* const kTail[] = {"", " (rotated keys 2024-03)", " - see runbook VPN-112 before changing",
                                      ", owner: network team", " \xe2\x80\x94 migrated from the old gateway"};
  switch (random.below(10)) {
    case 0:
      return "";
    case 1:
      return "site " + std::to_string(index);
    default:
      return std::string(random.pick(kOpen)) + " " + random.pick(kPlace) + random.pick(kTail);
  }
}

void member(std::string& out, const char* key, std::string_view quotedValue) {
  out += '"';
  out += key;
  out += "\": ";
  out += quotedValue;
}

std::string asJsonString(std::string_view text) { return "\"" + std::string(text) + "\""; }

// A time stamp in the service's form, somewhere in one year.
std::string timestamp(Random& random) {
  char text[32];
  std::snprintf(text, sizeof text, "2024-%02zu-%02zuT%02zu:%02zu:%02zuZ", 1 + random.below(12), 1 + random.below(28),
                random.below(24), random.below(60), random.below(60));
  return text;
}

// One policy with every member the service adds, in the member order and spacing of a
// typical service answer (", " and ": " separators).
void appendPolicy(std::string& out, Random& random, size_t index, const std::string& tenant,
                  const std::string& gatewayId, const std::string& gatewayName) {
  static const char* const kEncryption[] = {"3des", "aes-128", "aes-192", "aes-256"};
  static const char* const kAuth[] = {"sha1", "sha256", "sha384", "sha512"};
  static const char* const kPfs[] = {"group2", "group5", "group14"};
  static const char* const kVersion[] = {"v1", "v2"};
  static const char* const kLifetime[] = {"3600", "7200", "28800", "86400"};
  out += '{';
  member(out, "id", asJsonString(uuid(random)));
  out += ", ";
  member(out, "name", asJsonString("ike-" + std::to_string(index) + (random.below(3) == 0 ? "-office-primary" : "")));
  out += ", ";
  member(out, "description", asJsonString(description(random, index)));
  out += ", ";
  member(out, "tenant_id", asJsonString(tenant));
  out += ", ";
  member(out, "project_id", asJsonString(tenant));
  out += ", ";
  member(out, "gateway_uuid", asJsonString(gatewayId));
  out += ", ";
  member(out, "gateway_name", asJsonString(gatewayName));
  out += ", ";
  member(out, "auth_algorithm", asJsonString(random.pick(kAuth)));
  out += ", ";
  member(out, "encryption_algorithm", asJsonString(random.pick(kEncryption)));
  out += ", ";
  member(out, "pfs", asJsonString(random.pick(kPfs)));
  out += ", ";
  member(out, "ike_version", asJsonString(random.pick(kVersion)));
  out += ", ";
  member(out, "negotiation_mode", asJsonString("main"));
  out += ", ";
  member(out, "lifetime", std::string("{\"units\": \"seconds\", \"value\": ") + random.pick(kLifetime) + "}");
  out += ", ";
  member(out, "created_at", asJsonString(timestamp(random)));
  out += ", ";
  member(out, "updated_at", asJsonString(timestamp(random)));
  out += '}';
}

std::string makeListing(size_t count) {
  Random random(0x9e3779b97f4a7c15ULL);
  std::string tenant;
  appendHex(tenant, random, 32);
  // A few gateways, each holding many policies.
  std::string gatewayIds[4];
  for (auto& id : gatewayIds) id = uuid(random);
  std::string out = "{\"ikepolicies\": [";
  for (size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    size_t g = random.below(4);
    appendPolicy(out, random, i, tenant, gatewayIds[g], "gateway-" + std::to_string(g + 1));
  }
  out += "]}";
  return out;
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: cirrane-vpn-fixture --count N [--port P]\n");
  std::exit(2);
}

bool readNumber(const char* text, unsigned long long max, unsigned long long& value) {
  char* end = nullptr;
  errno = 0;
  value = std::strtoull(text, &end, 10);
  return errno == 0 && end != text && *end == '\0' && value <= max && text[0] != '-';
}

}  // namespace

int main(int argc, char** argv) {
  unsigned long long count = 0;
  unsigned long long port = 0;
  bool haveCount = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (i + 1 >= argc) usage();
    if (arg == "--count") {
      if (!readNumber(argv[++i], 10'000'000, count)) usage();
      haveCount = true;
    } else if (arg == "--port") {
      if (!readNumber(argv[++i], 65535, port)) usage();
    } else {
      usage();
    }
  }
  if (!haveCount) usage();

  const std::string body = makeListing(static_cast<size_t>(count));

  httplib::Server server;
  auto serveListing = [&body](const httplib::Request&, httplib::Response& res) {
    // Served from the one copy in chunks, so a large answer is never duplicated.
    res.set_content_provider(body.size(), "application/json",
                             [&body](size_t offset, size_t length, httplib::DataSink& sink) {
                               constexpr size_t kChunk = size_t{1} << 20;
                               return sink.write(body.data() + offset, length < kChunk ? length : kChunk);
                             });
  };
  server.Get(kPath, serveListing);
  server.Get(kNetworkPath, serveListing);

  int bound = 0;
  if (port == 0) {
    bound = server.bind_to_any_port(kHost);
  } else if (server.bind_to_port(kHost, static_cast<int>(port))) {
    bound = static_cast<int>(port);
  }
  if (bound <= 0) {
    std::fprintf(stderr, "cirrane-vpn-fixture: cannot listen on %s:%llu\n", kHost, port);
    return 1;
  }
  // The socket is bound and listening once bind returns, so clients may connect now.
  std::printf("%d\n", bound);
  std::fprintf(stdout, "serving %llu IKE policies (%zu bytes) at http://%s:%d%s\n", count, body.size(), kHost, bound,
               kPath);
  std::fflush(stdout);
  return server.listen_after_bind() ? 0 : 1;
}
