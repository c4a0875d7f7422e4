#pragma once

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace vorn {

// A SHA-256 digest. Content keys of cached frames, sync manifests and asset-pack checks all write
// it as hexString().
struct SHA256Digest {
  std::array<std::uint8_t, 32> bytes{};

  static SHA256Digest of(const QByteArray& data);
  // 64 lower-case hexadecimal characters, two per byte in order.
  QString hexString() const;

  bool operator==(const SHA256Digest&) const = default;
};

}  // namespace vorn
