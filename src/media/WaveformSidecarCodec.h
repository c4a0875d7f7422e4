#pragma once

#include "media/WaveformSummary.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <cstdint>
#include <variant>

namespace vorn {

// Why a `.vwave` file did not decode, in the order the decoder checks.
struct WaveformSidecarError {
  enum class Kind { unsupportedVersion, truncated, badMagic, corruptIndex };
  Kind kind = Kind::truncated;
  std::uint16_t version = 0;  // the version read, for unsupportedVersion

  QString description() const;
  friend bool operator==(const WaveformSidecarError&, const WaveformSidecarError&) = default;
};

// The byte format of a waveform sidecar (".vwave"): a 54-byte header (magic "VWAV", version 1, flags,
// sample rate, channel count, level count, duration, 32 hash bytes), an index of 16 bytes per level
// (bucket size, bucket count, data offset) and the levels' binary16 min/max pairs, channel after
// channel. Every number is little-endian whatever the machine. Used by the waveform generator and the
// waveform store; the decoder treats its input as hostile and never reads outside it.
class WaveformSidecarCodec {
 public:
  static constexpr qsizetype kHeaderSize = 54;
  static constexpr qsizetype kIndexEntrySize = 16;
  static constexpr std::uint16_t kVersion = 1;

  // For at most 255 levels of fewer than 2^32 buckets each.
  static QByteArray encode(const WaveformSummary& summary);
  static std::variant<WaveformSummary, WaveformSidecarError> decode(QByteArrayView bytes);
};

}  // namespace vorn
