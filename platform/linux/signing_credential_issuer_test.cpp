#include "platform/linux/signing_credential_issuer.hpp"

#include <gtest/gtest.h>
#include <openssl/bio.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <unistd.h>

#include <fstream>

#include "platform/runtime.hpp"
#include "platform/testing/fake_clock.hpp"

namespace ombrine {
namespace {

std::string decodeBase64Url(std::string_view text) {
  const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  std::uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    buffer = (buffer << 6) | static_cast<std::uint32_t>(alphabet.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> bits) & 0xFF);
    }
  }
  return out;
}

// A new private key of `type` ("EC" P-256 or P-384, "ED25519", "RSA") as PEM, and its key.
std::pair<std::string, EVP_PKEY*> makeKey(const std::string& type, const std::string& curve) {
  EVP_PKEY* key = type == "EC"    ? EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve.c_str())
                  : type == "RSA" ? EVP_PKEY_Q_keygen(nullptr, nullptr, "RSA", static_cast<size_t>(2048))
                                  : EVP_PKEY_Q_keygen(nullptr, nullptr, type.c_str());
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);
  std::string pem(data, static_cast<std::size_t>(size));
  BIO_free(bio);
  return {pem, key};
}

bool verifies(const std::string& credential, EVP_PKEY* key, bool ecdsa) {
  const std::size_t last = credential.rfind('.');
  const std::string input = credential.substr(0, last);
  std::string signature = decodeBase64Url(credential.substr(last + 1));
  if (ecdsa) {
    ECDSA_SIG* sig = ECDSA_SIG_new();
    const auto* raw = reinterpret_cast<const unsigned char*>(signature.data());
    ECDSA_SIG_set0(sig, BN_bin2bn(raw, 32, nullptr), BN_bin2bn(raw + 32, 32, nullptr));
    unsigned char* der = nullptr;
    const int length = i2d_ECDSA_SIG(sig, &der);
    signature.assign(reinterpret_cast<char*>(der), static_cast<std::size_t>(length));
    OPENSSL_free(der);
    ECDSA_SIG_free(sig);
  }
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  const EVP_MD* digest = EVP_PKEY_get_base_id(key) == EVP_PKEY_ED25519 ? nullptr : EVP_sha256();
  const bool ok = EVP_DigestVerifyInit(context, nullptr, digest, nullptr, key) == 1 &&
                  EVP_DigestVerify(context, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                                   reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(context);
  return ok;
}

TEST(SigningCredentialIssuerTest, SignsWithTheConfiguredKeyOrSaysWhyNot) {
  struct Row {
    const char* name;
    std::string type, curve;  // empty type: the file holds `contents`
    const char* contents;
    bool configured;
    const char* algorithm;  // nullptr: CredentialError containing `failure`
    const char* failure;
  };
  const Row rows[] = {
      {"P-256", "EC", "P-256", "", true, "ES256", ""},
      {"Ed25519", "ED25519", "", "", true, "EdDSA", ""},
      {"RSA", "RSA", "", "", true, "RS256", ""},
      {"P-384 is refused", "EC", "P-384", "", true, nullptr, "not P-256"},
      {"no key configured", "", "", "", false, nullptr, "OMBRINE_TILE_SIGNING_KEY"},
      {"empty key file", "", "", "", true, nullptr, "Cannot read the tile signing key"},
      {"not PEM", "", "", "-----BEGIN PRIVATE KEY-----\nnot base64\n", true, nullptr, "not a PEM private key"},
  };
  Runtime runtime(1);
  FakeClock clock;
  const auto file = std::filesystem::temp_directory_path() / ("ombrine-signing-key-" + std::to_string(::getpid()));
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EVP_PKEY* key = nullptr;
    std::string pem = row.contents;
    if (!row.type.empty()) std::tie(pem, key) = makeKey(row.type, row.curve);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << pem;
    SigningCredentialIssuer issuer(row.configured ? std::optional(file) : std::nullopt, clock);
    if (!row.algorithm) {
      try {
        runtime.runBlocking(issuer.issue());
        ADD_FAILURE() << "issued without a usable key";
      } catch (const CredentialError& error) {
        EXPECT_NE(std::string(error.what()).find(row.failure), std::string::npos) << error.what();
        EXPECT_EQ(std::string(error.what()).find("PRIVATE KEY"), std::string::npos);
      }
    } else {
      const std::string credential = runtime.runBlocking(issuer.issue());
      const std::string header = decodeBase64Url(credential.substr(0, credential.find('.')));
      EXPECT_NE(header.find(std::string("\"alg\":\"") + row.algorithm + "\""), std::string::npos) << header;
      EXPECT_TRUE(verifies(credential, key, row.type == "EC"));
      EXPECT_NE(credential, runtime.runBlocking(issuer.issue()));  // a fresh nonce each time
    }
    EVP_PKEY_free(key);
  }
  std::filesystem::remove(file);
  const std::string ephemeral = runtime.runBlocking(SigningCredentialIssuer::withEphemeralKey(clock)->issue());
  EXPECT_EQ(std::count(ephemeral.begin(), ephemeral.end(), '.'), 2);
}

}  // namespace
}  // namespace ombrine
