#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vorn {

// An incremental SHA-256 over OpenSSL's EVP interface, kept out of the headers so OpenSSL's stay in
// the few sources that hash. Used by the waveform generator (decoded samples) and the waveform store
// (sidecar keys).
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void add(const void* data, std::size_t size);
  // The 32-byte digest; the hasher is spent afterwards.
  QByteArray finish();

  static QByteArray digest(QByteArrayView bytes);

 private:
  struct Context;
  std::unique_ptr<Context> m_context;
};

}  // namespace vorn
