#pragma once

#include <string>

namespace board {

/// What the store keeps of a pilot's secret: a salted, slow hash (PBKDF2-HMAC-SHA256 from
/// OpenSSL), written "pbkdf2-sha256$ROUNDS$SALT$HASH" so the rounds can grow later.
std::string HashSecret(const std::string& secret);
/// The secret matches the kept hash (compared in constant time).
bool SecretMatches(const std::string& secret, const std::string& kept);

}  // namespace board
