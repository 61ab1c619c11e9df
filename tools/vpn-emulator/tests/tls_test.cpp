// HTTPS with a certificate made for the test by the openssl program.
#include <gtest/gtest.h>

#include <filesystem>

#include "emulator_process.h"

namespace emulator_test {
namespace {

// Gives each test its own temporary directory holding a fresh key.pem and cert.pem, so a test can
// overwrite or swap one file without touching another test's pair.
class TlsTest : public ::testing::Test {
 protected:
  testsupport::TempDir dir;

  void SetUp() override {
    if (!std::filesystem::exists("/usr/bin/openssl")) GTEST_SKIP() << "the openssl program is not installed";
    auto made = testsupport::runProcess(
        "/usr/bin/openssl",
        {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj", "/CN=127.0.0.1", "-addext",
         "subjectAltName=IP:127.0.0.1", "-keyout", dir.at("key.pem"), "-out", dir.at("cert.pem")},
        {});
    ASSERT_EQ(made.status, 0) << made.err;
  }
};

TEST_F(TlsTest, ServesHttpsThatVerifiesAgainstItsCertificate) {
  RunningEmulator emulator({"--tls-cert", dir.at("cert.pem"), "--tls-key", dir.at("key.pem"), "--token", "tok",
                            "--redirect", "/v3/vpns/old=302:/v3/vpns/gateways"});
  ASSERT_NE(emulator.port(), 0) << emulator.log();

  httplib::SSLClient client("127.0.0.1", emulator.port());
  // The certificate is self-signed, so it serves as its own authority; without this the
  // verification switched on next would reject the handshake.
  client.set_ca_cert_path(dir.at("cert.pem").c_str());
  client.enable_server_certificate_verification(true);
  httplib::Headers headers{{"X-Auth-Token", "tok"}, {"X-Auth-Project-Id", "space-a"}};

  auto created = client.Post("/v3/vpns/gateways", headers, R"({"name": "gw1"})", "application/json");
  ASSERT_TRUE(created) << httplib::to_string(created.error());
  EXPECT_EQ(created->status, 201);
  // The client does not follow redirects by default, so the Location header can be read: the rule
  // gave only a path, and the answer must carry the https scheme and the port in use.
  auto moved = client.Get("/v3/vpns/old", headers);
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->get_header_value("Location"),
            "https://127.0.0.1:" + std::to_string(emulator.port()) + "/v3/vpns/gateways");
  EXPECT_NE(emulator.log().find("serving https://127.0.0.1:"), std::string::npos);
}

// The certificate is the good one from SetUp and only the key is unreadable, so the exit status
// and message can be put down to the key.
TEST_F(TlsTest, AKeyThatDoesNotFitStopsTheStart) {
  dir.write("other.pem", "not a key\n");
  auto outcome =
      testsupport::runProcess(EMULATOR_PATH, {"--tls-cert", dir.at("cert.pem"), "--tls-key", dir.at("other.pem")}, {});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_NE(outcome.err.find("cannot use the TLS certificate and key"), std::string::npos) << outcome.err;
}

}  // namespace
}  // namespace emulator_test
