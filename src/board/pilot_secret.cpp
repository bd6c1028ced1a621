/*
 * Turns a pilot's secret into one line of text fit for storing, and checks a secret against such a
 * line. Both directions go through the same key derivation: hashing feeds it a new random salt,
 * checking feeds it the salt and the round count read back from the text. No state is kept between
 * calls.
 */
#include "board/pilot_secret.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "net/board/board_wire.h"

namespace board {

namespace {

// Applies to new hashes only: a check takes its count from the kept text, so raising this leaves
// older entries valid.
constexpr int kRounds = 60000;
constexpr std::size_t kSaltBytes = 16, kHashBytes = 32;

std::vector<std::uint8_t> Derive(const std::string& secret, const std::vector<std::uint8_t>& salt, int rounds) {
  std::vector<std::uint8_t> hash(kHashBytes);
  if (PKCS5_PBKDF2_HMAC(secret.data(), static_cast<int>(secret.size()), salt.data(), static_cast<int>(salt.size()),
                        rounds, EVP_sha256(), static_cast<int>(hash.size()), hash.data()) != 1) {
    throw std::runtime_error("PBKDF2 failed");
  }
  return hash;
}

}  // namespace

std::string HashSecret(const std::string& secret) {
  std::vector<std::uint8_t> salt(kSaltBytes);
  if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1) throw std::runtime_error("no random bytes");
  return "pbkdf2-sha256$" + std::to_string(kRounds) + "$" + Base64Encode(salt) + "$" +
         Base64Encode(Derive(secret, salt, kRounds));
}

bool SecretMatches(const std::string& secret, const std::string& kept) {
  const std::string prefix = "pbkdf2-sha256$";
  if (kept.rfind(prefix, 0) != 0) return false;
  // In "pbkdf2-sha256$60000$S$H" the prefix takes 14 characters, so roundsEnd is 19 and saltEnd is
  // 21; the hash is whatever follows.
  const std::size_t roundsEnd = kept.find('$', prefix.size());
  if (roundsEnd == std::string::npos) return false;
  const std::size_t saltEnd = kept.find('$', roundsEnd + 1);
  if (saltEnd == std::string::npos) return false;
  int rounds = 0;
  try {
    rounds = std::stoi(kept.substr(prefix.size(), roundsEnd - prefix.size()));
  } catch (const std::exception&) {
    return false;
  }
  const auto salt = Base64Decode(kept.substr(roundsEnd + 1, saltEnd - roundsEnd - 1));
  const auto hash = Base64Decode(kept.substr(saltEnd + 1));
  // The length is tested first because the comparison below reads kHashBytes from both sides. The
  // ceiling on rounds bounds the time that a damaged entry can cost.
  if (rounds < 1 || rounds > 10'000'000 || !salt || !hash || hash->size() != kHashBytes) return false;
  const std::vector<std::uint8_t> derived = Derive(secret, *salt, rounds);
  return CRYPTO_memcmp(derived.data(), hash->data(), kHashBytes) == 0;
}

}  // namespace board
