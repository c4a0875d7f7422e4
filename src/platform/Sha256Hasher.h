#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <memory>

namespace vorn {

// An incremental SHA-256 over OpenSSL's EVP interface, kept out of the headers so OpenSSL's stay in
// this one source. Shared by everything that hashes: the waveform generator (decoded samples) and store
// (sidecar keys), the generation records (input files) and the cloud sync manifest and asset checks.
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
