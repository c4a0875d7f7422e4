#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace vorn {

// How media that does not match the output frame is fitted into it. Clips keep their mode as the
// "mode" parameter of a "video.spatialConform" modifier; the preview and export engines apply it.
enum class SpatialConformMode { fit, fill, stretch };

inline constexpr std::array<SpatialConformMode, 3> kAllSpatialConformModes = {
    SpatialConformMode::fit, SpatialConformMode::fill, SpatialConformMode::stretch};

inline QString toStoredText(SpatialConformMode mode) {
  switch (mode) {
    case SpatialConformMode::fit:
      return QStringLiteral("fit");
    case SpatialConformMode::fill:
      return QStringLiteral("fill");
    case SpatialConformMode::stretch:
      return QStringLiteral("stretch");
  }
  return QStringLiteral("fit");
}

// Exact, case-sensitive match of a stored text.
inline std::optional<SpatialConformMode> spatialConformModeFromStoredText(QStringView text) {
  for (SpatialConformMode mode : kAllSpatialConformModes) {
    if (text == toStoredText(mode)) return mode;
  }
  return std::nullopt;
}

}  // namespace vorn
