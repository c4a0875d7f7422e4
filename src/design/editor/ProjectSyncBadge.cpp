/*
 * Maps a badge's sync kind to the icon drawn for it, and a project's tone to a palette colour and
 * from there to a placeholder gradient. The mappings are switches without a default label, so a
 * compiler that warns about unhandled enumerators points here when a kind or tone is added. The
 * returns after the switches only serve values outside the enums.
 */
#include "design/editor/ProjectSyncBadge.h"

#include "design/tokens/Palette.h"

namespace vorn::VornFoundation::Editor {

// Failed and DownloadFailed give equal glyphs, so code that must tell them apart has to compare
// kind(), not the glyph.
std::optional<ProjectSyncBadge::Glyph> ProjectSyncBadge::glyph() const {
  switch (m_kind) {
    case Kind::Syncing:
    case Kind::Downloading:
      return std::nullopt;
    case Kind::Local:
      return Glyph{QStringLiteral("desktopcomputer"), 12, Palette::textFaint()};
    case Kind::Synced:
      return Glyph{QStringLiteral("icloud.fill"), 14, Palette::textTertiary()};
    case Kind::OfflinePending:
      return Glyph{QStringLiteral("icloud.slash"), 14, Palette::textTertiary()};
    case Kind::OverQuota:
      return Glyph{QStringLiteral("xmark.icloud"), 14, Palette::warning()};
    case Kind::Failed:
    case Kind::DownloadFailed:
      return Glyph{QStringLiteral("exclamationmark.icloud"), 14, Palette::danger()};
    case Kind::NotDownloaded:
      return Glyph{QStringLiteral("icloud"), 14, Palette::textTertiary()};
  }
  return std::nullopt;
}

// The list is written out by hand: a tone added to the enum stays out of it until it is added here
// too.
QVector<ProjectTone> allProjectTones() {
  return {ProjectTone::Vorn,  ProjectTone::Oak,   ProjectTone::Ember,
          ProjectTone::Smoke, ProjectTone::Grove, ProjectTone::Amber};
}

QColor projectToneColor(ProjectTone tone) {
  switch (tone) {
    case ProjectTone::Vorn:
      return Palette::accent();
    case ProjectTone::Oak:
      return Palette::info();
    case ProjectTone::Ember:
      return Palette::accentDeep();
    case ProjectTone::Smoke:
      return Palette::textTertiary();
    case ProjectTone::Grove:
      return Palette::violet();
    case ProjectTone::Amber:
      return Palette::orange();
  }
  return Palette::accent();
}

QLinearGradient projectToneGradient(ProjectTone tone, const QRectF& rect) {
  // The gradient line uses the coordinates of `rect` itself: for a 160 by 90 rect at the origin it
  // runs from (0, 0) to (160, 90). A rect that moves or resizes needs a new gradient.
  QLinearGradient gradient(rect.topLeft(), rect.bottomRight());
  const QColor color = projectToneColor(tone);
  gradient.setColorAt(0, Palette::withOpacity(color, 0.55));
  gradient.setColorAt(1, Palette::withOpacity(color, 0.18));
  return gradient;
}

}  // namespace vorn::VornFoundation::Editor
