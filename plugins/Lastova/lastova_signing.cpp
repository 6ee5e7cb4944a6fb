// Signatures of the Lastova plug-in: SHA-256 and HMAC-SHA256 from libcrypto,
// written as lowercase hexadecimal. No state; the key is only handed to
// libcrypto, never copied or shown.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>

#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

void toHex(const unsigned char* bytes, unsigned length, char out[65]) {
  static const char digits[] = "0123456789abcdef";
  unsigned i = 0;
  for (; i < length && i < 32; ++i) {
    out[2 * i] = digits[bytes[i] >> 4];
    out[2 * i + 1] = digits[bytes[i] & 15];
  }
  out[2 * i] = '\0';
}

}  // namespace

void sha256Hex(const void* data, size_t length, char out[65]) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(static_cast<const unsigned char*>(data), length, digest);
  toHex(digest, sizeof digest, out);
}

// A key longer than the 64-byte block is hashed first inside HMAC, as
// RFC 2104 prescribes.
void signQuery(const char* key, const char* text, char out[65]) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  const char* k = key ? key : "";
  const char* t = text ? text : "";
  if (!HMAC(EVP_sha256(), k, static_cast<int>(std::strlen(k)), reinterpret_cast<const unsigned char*>(t),
            std::strlen(t), digest, &length))
    length = 0;
  toHex(digest, length, out);
}

}  // namespace lastova
