/*
 * Builds a certificate signed with its own fresh RSA key, using OpenSSL. The caller passes in an
 * empty holder, which owns both objects from then on and frees them even when a later step fails.
 */
#pragma once

// A self-signed certificate for "localhost" and 127.0.0.1, made in memory for test
// servers that speak TLS on loopback.

#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace orvane::testing {

// A self-signed certificate for "localhost" and 127.0.0.1.
struct Certificate {
    X509* cert = nullptr;
    EVP_PKEY* key = nullptr;
    ~Certificate() {
        X509_free(cert);
        EVP_PKEY_free(key);
    }
};

inline bool make_certificate(Certificate& out) {
    out.key = EVP_RSA_gen(2048);
    out.cert = X509_new();
    if (!out.key || !out.cert)
        return false;
    ASN1_INTEGER_set(X509_get_serialNumber(out.cert), 1);
    X509_gmtime_adj(X509_getm_notBefore(out.cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(out.cert), 86400);
    // The field counts from zero, so 2 means X.509 v3, the version that permits the extension
    // added below.
    X509_set_version(out.cert, 2);
    X509_set_pubkey(out.cert, out.key);
    X509_NAME* name = X509_get_subject_name(out.cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("localhost"),
                               -1, -1, 0);
    X509_set_issuer_name(out.cert, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, out.cert, out.cert, nullptr, nullptr, 0);
    X509_EXTENSION* names =
        X509V3_EXT_conf_nid(nullptr, &context, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    if (!names)
        return false;
    X509_add_ext(out.cert, names, -1);
    X509_EXTENSION_free(names);
    // Signing comes last because the signature covers every field set above. `X509_sign` returns
    // the signature's size, or 0 on failure.
    return X509_sign(out.cert, out.key, EVP_sha256()) > 0;
}

} // namespace orvane::testing
