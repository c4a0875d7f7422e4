#pragma once

#include "model/Project.h"

#include <QByteArray>

#include <optional>

namespace vorn {

// The bytes in which the undo history holds a whole project, in memory and in the journal: the project's
// compact JSON, LZ4-compressed inside a small frame ("VLZ4", then the JSON's length as a little-endian
// 64-bit number, then the block). Decoding also takes plain JSON, and refuses frames that claim to
// expand beyond kMaxExpandedBytes or beyond what their block could hold, so a damaged or hostile journal
// cannot make us allocate without bound.
class HistorySnapshotCodec {
 public:
  static constexpr qint64 kMaxExpandedBytes = qint64(1) << 30;
  // No LZ4 block expands more than this: a match costs at least one byte per 255 bytes it repeats.
  static constexpr quint64 kMaxExpansionRatio = 255;

  // Nothing when the project has no JSON form (logged); the plain JSON when compression fails.
  static std::optional<QByteArray> encodeData(const Project& project);
  // Nothing when the bytes hold no project.
  static std::optional<Project> decodeData(const QByteArray& bytes);

  static QByteArray compress(const QByteArray& plain);
  // Nothing when the bytes are not a well-formed frame.
  static std::optional<QByteArray> decompress(const QByteArray& framed);
};

}  // namespace vorn
