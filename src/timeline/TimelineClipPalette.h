#pragma once

#include "model/Asset.h"
#include "model/Clip.h"
#include "model/Track.h"

#include <QColor>
#include <QUuid>

#include <optional>

namespace vorn {

// The five tones a clip face draws with, all from one accent.
struct TimelineClipColors {
  QColor fill;       // clip body
  QColor waveform;   // muted light tone: waveforms, fine strokes, icons
  QColor label;      // bright tone: titles
  QColor shade;      // darker tone of the fill: bottom edge line
  QColor highlight;  // top edge line

  friend bool operator==(const TimelineClipColors&, const TimelineClipColors&) = default;
};

// Colours of timeline clips and track headers: one accent per clip from what it shows, expanded into
// a set of tones, and a stable colour for any identifier.
namespace TimelineClipPalette {

QColor videoAccent();
QColor audioAccent();
QColor tealAccent();
QColor adjustmentAccent();
QColor musicAccent();
QColor imageAccent();
QColor neutralAccent();
QColor textAccent();

QColor clipAccent(Track::TrackType trackType, const Clip& clip, std::optional<Asset::AssetType> assetType);
QColor trackAccent(Track::TrackType type, bool isAdjustment);
TimelineClipColors colors(const QColor& accent, const std::optional<TimelineClipColors>& fallback = std::nullopt);
// Component-wise a + t(b - a) with t clamped to 0...1; opaque.
QColor mix(const QColor& a, const QColor& b, double fraction);
// A hue from the identifier's FNV-1a hash that avoids the reds warnings use.
QColor identityColor(const QUuid& id);
// The hue (0...1) identityColor uses for a hash value; exposed for its rules.
double identityHue(quint32 hash);

}  // namespace TimelineClipPalette
}  // namespace vorn
