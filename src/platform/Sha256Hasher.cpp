#include "platform/Sha256Hasher.h"

#include <openssl/evp.h>

namespace vorn {

struct Sha256Hasher::Context {
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  ~Context() { EVP_MD_CTX_free(context); }
};

Sha256Hasher::Sha256Hasher() : m_context(std::make_unique<Context>()) {
  EVP_DigestInit_ex(m_context->context, EVP_sha256(), nullptr);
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
