#pragma once

#include <QHash>
#include <QString>
#include <QUuid>

#include <functional>

namespace vorn {

// Names one canvas card in every playback service.
struct PlaybackCardID {
  QUuid raw;

  // Upper-case hexadecimal in 8-4-4-4-12 groups; the lifecycle controller orders cards by it.
  QString description() const { return raw.toString(QUuid::WithoutBraces).toUpper(); }

  friend bool operator==(const PlaybackCardID&, const PlaybackCardID&) = default;
};

}  // namespace vorn

template <>
struct std::hash<vorn::PlaybackCardID> {
  std::size_t operator()(const vorn::PlaybackCardID& id) const noexcept { return qHash(id.raw); }
};
