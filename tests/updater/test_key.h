/*
 * Generates an Ed25519 key pair with OpenSSL when constructed and hands out its raw public key and
 * signatures over given messages, so tests can check signed data without any stored key.
 */
#pragma once

#include <QByteArray>

#include <openssl/evp.h>

// A key pair made for the test run; no private key is ever stored.
class TTestKey {
public:
    TTestKey() {
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        // On any failure fKey stays null, and Public and Sign then return empty arrays.
        if (ctx && EVP_PKEY_keygen_init(ctx) == 1)
            EVP_PKEY_keygen(ctx, &fKey);
        EVP_PKEY_CTX_free(ctx);
    }
    ~TTestKey() { EVP_PKEY_free(fKey); }
    // Copying is deleted because the destructor frees fKey, so a copy would free it twice.
    TTestKey(const TTestKey&) = delete;
    TTestKey& operator=(const TTestKey&) = delete;

    QByteArray Public() const {
        QByteArray raw(32, '\0');
        size_t size = 32;
        if (!fKey || EVP_PKEY_get_raw_public_key(fKey, reinterpret_cast<unsigned char*>(raw.data()),
                                                 &size) != 1)
            return {};
        return raw;
    }
    QByteArray Sign(const QByteArray& message) const {
        QByteArray signature(64, '\0');
        size_t size = 64;
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        // Ed25519 signs the message itself, so no digest type is passed and the one-shot
        // EVP_DigestSign is used.
        const bool ok =
            fKey && ctx && EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, fKey) == 1 &&
            EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &size,
                           reinterpret_cast<const unsigned char*>(message.constData()),
                           size_t(message.size())) == 1;
        EVP_MD_CTX_free(ctx);
        return ok ? signature : QByteArray();
    }

private:
    EVP_PKEY* fKey = nullptr;
};
