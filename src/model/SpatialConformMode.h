#pragma once

#include "model/JsonCoding.h"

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

template <>
struct JsonEnumTraits<SpatialConformMode> {
  static constexpr const char* typeName = "SpatialConformMode";
  static std::optional<SpatialConformMode> fromText(QStringView text) { return spatialConformModeFromStoredText(text); }
  static QString toText(SpatialConformMode mode) { return toStoredText(mode); }
};

}  // namespace vorn
