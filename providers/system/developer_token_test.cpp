// The developer token: its signature checked by OpenSSL's verifier against the public key, its
// header and claims, and the refusal of unusable keys.

#include <gtest/gtest.h>

#include <openssl/bn.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <boost/json/parse.hpp>

#include <filesystem>
#include <fstream>

#include "core/values/date.hpp"
#include "platform/errors.hpp"
#include "providers/system/developer_token.hpp"

namespace ombrine {
namespace {

// Verifies a compact ES256 token with OpenSSL against a PEM public key.
bool verifies(const std::string& token, const std::string& publicPem) {
  auto lastDot = token.rfind('.');
  std::string signingInput = token.substr(0, lastDot);
  auto raw = base64UrlDecode(token.substr(lastDot + 1));
  if (!raw || raw->size() != 64) return false;
  ECDSA_SIG* signature = ECDSA_SIG_new();
  ECDSA_SIG_set0(signature, BN_bin2bn(reinterpret_cast<const unsigned char*>(raw->data()), 32, nullptr),
                 BN_bin2bn(reinterpret_cast<const unsigned char*>(raw->data()) + 32, 32, nullptr));
  unsigned char* der = nullptr;
  int derLength = i2d_ECDSA_SIG(signature, &der);
  ECDSA_SIG_free(signature);
  BIO* bio = BIO_new_mem_buf(publicPem.data(), static_cast<int>(publicPem.size()));
  EVP_PKEY* key = PEM_read_bio_PUBKEY(bio, nullptr, nullptr, nullptr);
  BIO_free(bio);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  bool ok = key && EVP_DigestVerifyInit(context, nullptr, EVP_sha256(), nullptr, key) == 1 &&
            EVP_DigestVerify(context, der, static_cast<size_t>(derLength),
                             reinterpret_cast<const unsigned char*>(signingInput.data()), signingInput.size()) == 1;
  EVP_MD_CTX_free(context);
  EVP_PKEY_free(key);
  OPENSSL_free(der);
  return ok;
}

boost::json::value part(const std::string& token, int index) {
  size_t start = 0;
  for (int i = 0; i < index; ++i) start = token.find('.', start) + 1;
  size_t end = token.find('.', start);
  return boost::json::parse(*base64UrlDecode(token.substr(start, end - start)));
}

TEST(DeveloperTokenTest, SignatureVerifiesOnlyWithItsOwnKey) {
  DeveloperKey key = DeveloperKey::generate();
  DeveloperKey other = DeveloperKey::generate();
  const Date now = Date::fromUnix(1700000000.4);
  std::string token = signDeveloperToken(key, {"KEY123", "TEAM42", "com.example.weather"}, now);

  EXPECT_TRUE(verifies(token, key.publicPem()));
  EXPECT_FALSE(verifies(token, other.publicPem()));
  std::string tampered = token;
  tampered[token.find('.') + 3] ^= 1;  // one changed claim byte
  EXPECT_FALSE(verifies(tampered, key.publicPem()));

  EXPECT_EQ(part(token, 0), boost::json::parse(R"({"alg":"ES256","kid":"KEY123","id":"TEAM42.com.example.weather"})"));
  EXPECT_EQ(part(token, 1),
            boost::json::parse(R"({"iss":"TEAM42","iat":1700000000,"exp":1700003600,"sub":"com.example.weather"})"));
  // A key written out and read back signs tokens the same public key accepts.
  DeveloperKey reread = DeveloperKey::fromPem(key.privatePem());
  EXPECT_TRUE(verifies(signDeveloperToken(reread, {"K", "T", "S"}, now), key.publicPem()));
}

TEST(DeveloperTokenTest, UnusableKeysAreRefused) {
  const auto directory = std::filesystem::temp_directory_path() / ("ombrine-key-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  const auto file = directory / "AuthKey.p8";
  std::ofstream(file) << DeveloperKey::generate().privatePem();

  std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::group_read);
  EXPECT_THROW(DeveloperKey::fromFile(file), FileError);  // readable by the group
  std::filesystem::permissions(file, std::filesystem::perms::owner_read);
  EXPECT_NO_THROW(DeveloperKey::fromFile(file));
  EXPECT_THROW(DeveloperKey::fromFile(directory / "missing.p8"), FileError);
  EXPECT_THROW(DeveloperKey::fromPem("-----BEGIN PRIVATE KEY-----\nnope\n-----END PRIVATE KEY-----\n"),
               std::invalid_argument);
  // A P-384 key is not an ES256 key.
  EVP_PKEY* p384 = EVP_EC_gen("P-384");
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, p384, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  long size = BIO_get_mem_data(bio, &data);
  EXPECT_THROW(DeveloperKey::fromPem(std::string(data, static_cast<size_t>(size))), std::invalid_argument);
  BIO_free(bio);
  EVP_PKEY_free(p384);
  std::filesystem::remove_all(directory);

  struct Case {
    std::string text;
    std::optional<std::string> bytes;
  };
  const Case cases[] = {{"", ""},
                        {"Zg", "f"},
                        {"Zm8", "fo"},
                        {"Zm9v", "foo"},
                        {"-_8", "\xfb\xff"},
                        {"Z", std::nullopt},
                        {"Zm9v=", std::nullopt},
                        {"a+b/", std::nullopt}};
  for (const Case& c : cases) {
    EXPECT_EQ(base64UrlDecode(c.text), c.bytes) << c.text;
    if (c.bytes) EXPECT_EQ(base64UrlEncode(*c.bytes), c.text);
  }
}

}  // namespace
}  // namespace ombrine
