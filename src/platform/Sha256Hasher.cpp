#include "platform/Sha256Hasher.h"

#include <openssl/evp.h>

namespace vorn {

struct Sha256Hasher::Context {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(context); }
};

namespace {

// `EVP_sha256()` makes OpenSSL look the algorithm up in its provider tables on every initialisation, which costs more
// than hashing a short text; the algorithm fetched once serves every hasher on every thread.
const EVP_MD* sha256Algorithm() {
  static EVP_MD* const algorithm = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  return algorithm ? algorithm : EVP_sha256();
}

}  // namespace

Sha256Hasher::Sha256Hasher() : m_context(std::make_unique<Context>()) {
  EVP_DigestInit_ex(m_context->context, sha256Algorithm(), nullptr);
}

Sha256Hasher::~Sha256Hasher() = default;

void Sha256Hasher::add(const void* data, std::size_t size) {
  if (size > 0) EVP_DigestUpdate(m_context->context, data, size);
}

QByteArray Sha256Hasher::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(m_context->context, digest, &length);
  return QByteArray(reinterpret_cast<const char*>(digest), static_cast<qsizetype>(length));
}

QByteArray Sha256Hasher::digest(QByteArrayView bytes) {
  Sha256Hasher hasher;
  hasher.add(bytes.data(), static_cast<std::size_t>(bytes.size()));
  return hasher.finish();
}

}  // namespace vorn
