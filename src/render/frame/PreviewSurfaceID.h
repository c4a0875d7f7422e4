#pragma once

#include <QHashFunctions>
#include <QString>

namespace vorn {

// Names one view that shows preview frames, so the preview frame service can follow each surface's
// pixel width.
struct PreviewSurfaceID {
  QString rawValue;

  friend bool operator==(const PreviewSurfaceID&, const PreviewSurfaceID&) = default;
};

inline std::size_t qHash(const PreviewSurfaceID& id, std::size_t seed = 0) { return qHash(id.rawValue, seed); }

}  // namespace vorn
