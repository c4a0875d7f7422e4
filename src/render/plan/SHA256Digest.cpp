/*
 * Computes a SHA-256 digest with OpenSSL's one-shot call and spells it out as hexadecimal text.
 */
#include "render/plan/SHA256Digest.h"

#include <openssl/evp.h>

namespace vorn {

SHA256Digest SHA256Digest::of(const QByteArray& data) {
  SHA256Digest digest;
  unsigned int length = 0;
  EVP_Digest(data.constData(), std::size_t(data.size()), digest.bytes.data(), &length, EVP_sha256(), nullptr);
  return digest;
}

QString SHA256Digest::hexString() const {
  static constexpr char kDigits[] = "0123456789abcdef";
  // Needs no initial fill, since 32 bytes at two characters each write all 64 places.
  QString text(64, Qt::Uninitialized);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // High half first: 0x3a becomes "3", then "a".
    text[qsizetype(i * 2)] = QLatin1Char(kDigits[bytes[i] >> 4]);
    text[qsizetype(i * 2 + 1)] = QLatin1Char(kDigits[bytes[i] & 0x0f]);
  }
  return text;
}

}  // namespace vorn
