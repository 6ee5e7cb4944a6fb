// Signatures of the Lastova plug-in: SHA-256 and HMAC-SHA256 from libcrypto,
// written as lowercase hexadecimal. No state but the loaded library; the key
// is only handed to libcrypto, never copied or shown.
//
// libcrypto is loaded by the first signature, not with the plug-in: the
// program loads every plug-in at its start to list it, and a start that never
// talks to Lastova (a Test, a core process of a training) then goes without
// libcrypto's loading and start-up.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/opensslv.h>
#include <openssl/sha.h>

#include <cstdio>
#include <cstring>

#include "platform/dynamic_library.h"
#include "plugins/Lastova/lastova_session.h"

namespace lastova {

namespace {

#define LASTOVA_TEXT(x) #x
#define LASTOVA_SONAME(major) "libcrypto.so." LASTOVA_TEXT(major)

// The three functions of libcrypto that the signatures use; null when the
// library (of the major version whose headers this is built with) can't be
// loaded.
struct Crypto {
  decltype(&::SHA256) sha256;
  decltype(&::HMAC) hmac;
  decltype(&::EVP_sha256) sha256Digest;
};

const Crypto* crypto() {
  static const Crypto* const loaded = []() -> const Crypto* {
    static Crypto c;
    void* library = platform::openLibrary(LASTOVA_SONAME(OPENSSL_VERSION_MAJOR));
    if (!library) return nullptr;
    c.sha256 = reinterpret_cast<decltype(c.sha256)>(platform::librarySymbol(library, "SHA256"));
    c.hmac = reinterpret_cast<decltype(c.hmac)>(platform::librarySymbol(library, "HMAC"));
    c.sha256Digest = reinterpret_cast<decltype(c.sha256Digest)>(platform::librarySymbol(library, "EVP_sha256"));
    return c.sha256 && c.hmac && c.sha256Digest ? &c : nullptr;
  }();
  return loaded;
}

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
  const Crypto* c = crypto();
  unsigned char digest[SHA256_DIGEST_LENGTH];
  if (!c) {
    out[0] = '\0';
    return;
  }
  c->sha256(static_cast<const unsigned char*>(data), length, digest);
  toHex(digest, sizeof digest, out);
}

// A key longer than the 64-byte block is hashed first inside HMAC, as
// RFC 2104 prescribes.
void signQuery(const char* key, const char* text, char out[65]) {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned length = 0;
  const char* k = key ? key : "";
  const char* t = text ? text : "";
  const Crypto* c = crypto();
  if (!c || !c->hmac(c->sha256Digest(), k, static_cast<int>(std::strlen(k)), reinterpret_cast<const unsigned char*>(t),
                     std::strlen(t), digest, &length))
    length = 0;
  toHex(digest, length, out);
}

}  // namespace lastova
