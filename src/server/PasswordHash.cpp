/*
 * Wraps libsodium's password strings and random bytes; each function first calls initialise, which
 * runs sodium_init once and keeps its result, so hash and verify give empty or false, and
 * randomToken stops the process, when the library cannot start.
 */
#include "server/PasswordHash.h"

#include <sodium.h>

#include <cstring>

namespace PasswordHash {

bool initialise()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QByteArray hash(const QByteArray& password)
{
    if (!initialise())
        return {};
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.constData(), std::size_t(password.size()), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        return {};
    return QByteArray(out);
}

bool looksValid(const QByteArray& hash)
{
    // Strictly shorter than crypto_pwhash_STRBYTES, so verify's zeroed buffer still ends with a
    // zero after the copy.
    return hash.size() < crypto_pwhash_STRBYTES && (hash.startsWith("$argon2id$") || hash.startsWith("$argon2i$"));
}

bool verify(const QByteArray& hash, const QByteArray& password)
{
    if (!looksValid(hash) || !initialise())
        return false;
    char str[crypto_pwhash_STRBYTES] = {};
    std::memcpy(str, hash.constData(), std::size_t(hash.size()));
    return crypto_pwhash_str_verify(str, password.constData(), std::size_t(password.size())) == 0;
}

QByteArray randomToken(int bytes)
{
    if (!initialise())
        qFatal("tolvan16d: no source of random numbers");
    QByteArray raw(bytes, '\0');
    randombytes_buf(raw.data(), std::size_t(raw.size()));
    // Example: 32 random bytes give 43 characters.
    return raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

} // namespace PasswordHash
