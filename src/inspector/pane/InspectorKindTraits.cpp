/*
 * Holds the lookup tables for inspector kinds and the rule that gives a timeline clip its kind.
 * Parsing runs over the same list that allKinds() returns, and the name and symbol lookups are
 * plain switches without shared state.
 */
#include "inspector/pane/InspectorKindTraits.h"

#include "model/Clip.h"
#include "model/Track.h"

namespace vorn::InspectorKindTraits {

// Built on first use and then shared by reference. A new kind has to be added by hand, otherwise
// fromRawValue() will not recognise its text.
const QList<InspectorKind>& allKinds() {
  static const QList<InspectorKind> kinds{
      InspectorKind::video,   InspectorKind::image,      InspectorKind::audio,
      InspectorKind::music,   InspectorKind::text,       InspectorKind::stickyNote,
      InspectorKind::caption, InspectorKind::adjustment, InspectorKind::audioAdjustment,
      InspectorKind::generic};
  return kinds;
}

// Compares against toString() of each kind, so the stored texts are not repeated here; an empty or
// unknown text gives no value.
std::optional<InspectorKind> fromRawValue(const QString& text) {
  for (InspectorKind kind : allKinds()) {
    if (toString(kind) == text) return kind;
  }
  return std::nullopt;
}

QString displayName(InspectorKind kind) {
  switch (kind) {
    case InspectorKind::video:
      return QStringLiteral("Video");
    case InspectorKind::image:
      return QStringLiteral("Image");
    case InspectorKind::audio:
      return QStringLiteral("Audio");
    case InspectorKind::music:
      return QStringLiteral("Music");
    case InspectorKind::text:
      return QStringLiteral("Text");
    case InspectorKind::stickyNote:
      return QStringLiteral("Note");
    case InspectorKind::caption:
      return QStringLiteral("Caption");
    case InspectorKind::adjustment:
      return QStringLiteral("Adjustment Layer");
    case InspectorKind::audioAdjustment:
      return QStringLiteral("Audio Adjustment Layer");
    case InspectorKind::generic:
      return QStringLiteral("Clip");
  }
  // Reached only by a value outside the kinds above, which gets an empty name.
  return {};
}

QString systemImage(InspectorKind kind) {
  switch (kind) {
    case InspectorKind::video:
      return QStringLiteral("video");
    case InspectorKind::image:
      return QStringLiteral("photo");
    case InspectorKind::audio:
      return QStringLiteral("waveform");
    case InspectorKind::music:
      return QStringLiteral("music.note");
    case InspectorKind::text:
      return QStringLiteral("doc.plaintext");
    case InspectorKind::stickyNote:
      return QStringLiteral("note.text");
    case InspectorKind::caption:
      return QStringLiteral("captions.bubble");
    // Both adjustment kinds share a symbol; displayName() is what tells them apart.
    case InspectorKind::adjustment:
    case InspectorKind::audioAdjustment:
      return QStringLiteral("wand.and.stars");
    case InspectorKind::generic:
      return QStringLiteral("square.stack");
  }
  return {};
}

// The clip's own kind is tested before the lane, so a caption stays a caption on whatever lane it
// lies. The result is never image, stickyNote or generic: a picture on a video lane counts as
// video.
InspectorKind forClip(const Clip& clip, const Track& track) {
  if (clip.kind == ClipKind::caption) return InspectorKind::caption;
  if (clip.kind == ClipKind::adjustment) {
    // Lanes other than audio, text lanes included, give the plain adjustment kind.
    return track.type == Track::TrackType::audio ? InspectorKind::audioAdjustment : InspectorKind::adjustment;
  }
  switch (track.type) {
    case Track::TrackType::video:
      return InspectorKind::video;
    case Track::TrackType::audio:
      return clip.mediaKind == CardKind::music ? InspectorKind::music : InspectorKind::audio;
    case Track::TrackType::text:
      return InspectorKind::text;
  }
  // Fallback for a lane type outside the three above.
  return InspectorKind::video;
}

}  // namespace vorn::InspectorKindTraits
