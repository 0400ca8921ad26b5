#pragma once
#include <QByteArray>

// Password hashes of the users file: libsodium's crypto_pwhash_str (Argon2id, with its salt and
// cost in the string it returns, "$argon2id$v=19$m=65536,t=2,p=1$..."). Hashing costs about a
// tenth of a second and 64 MiB for a moment, on purpose.
namespace PasswordHash {
// False when libsodium cannot start (no random source).
bool initialise();
// The hash of `password`; empty on failure (out of memory).
QByteArray hash(const QByteArray& password);
// Whether `password` matches `hash`; false for anything that is not a hash.
bool verify(const QByteArray& hash, const QByteArray& password);
// Checks that `hash` looks like a crypto_pwhash_str string this library can verify.
bool looksValid(const QByteArray& hash);
// A random token of `bytes` random bytes, base64url without padding.
QByteArray randomToken(int bytes = 32);
} // namespace PasswordHash
