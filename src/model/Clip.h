#pragma once

#include "model/CaptionTranscript.h"
#include "model/CardKind.h"
#include "model/Effect.h"
#include "model/Hasher.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "model/SpatialConformMode.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <cstddef>
#include <optional>

namespace vorn {

// What a timeline clip is.
enum class ClipKind { media, adjustment, text, caption };

QString toStoredText(ClipKind kind);
std::optional<ClipKind> clipKindFromStoredText(QStringView text);
inline std::size_t qHash(ClipKind kind, std::size_t seed = 0) { return qHash(toStoredText(kind), seed); }

template <>
struct JsonEnumTraits<ClipKind> {
  static constexpr const char* typeName = "ClipKind";
  static std::optional<ClipKind> fromText(QStringView text) { return clipKindFromStoredText(text); }
  static QString toText(ClipKind kind) { return toStoredText(kind); }
};

// The text a text clip shows.
struct TextOverlay {
  QString string;

  static TextOverlay fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const { hasher.addString(string); }

  friend bool operator==(const TextOverlay&, const TextOverlay&) = default;
};

// One item on a timeline track: a stretch of a media asset, an adjustment layer, a text or a block of
// captions, placed at startTime for duration seconds and playing the source range from
// sourceStartTime for sourceDuration seconds. Volume, opacity and spatial conform live in the modifier
// stack as base modifiers; older files stored them as keys of their own, which are folded into the
// stack on reading and never written back.
struct Clip {
  QUuid id;
  QUuid assetID;
  std::optional<QUuid> sourceCanvasCardID;
  ClipKind kind = ClipKind::media;
  std::optional<CardKind> mediaKind;
  std::optional<TextOverlay> textOverlay;
  std::optional<CaptionTranscript> captionTranscript;
  double startTime = 0;
  double duration = 0;
  double sourceStartTime = 0;
  double sourceDuration = 0;
  QList<Effect> effects;
  QList<Modifier> modifiers;
  QString name;
  bool audioMuted = false;
  bool isEnabled = true;
  QList<QUuid> tagIDs;

  // The base modifiers' kinds and parameter names.
  static inline const QString kVolumeKindID = QStringLiteral("audio.volume");
  static inline const QString kVolumeParameter = QStringLiteral("volume");
  static inline const QString kOpacityKindID = QStringLiteral("video.opacity");
  static inline const QString kOpacityParameter = QStringLiteral("opacity");
  static inline const QString kSpatialConformKindID = QStringLiteral("video.spatialConform");
  static inline const QString kSpatialConformParameter = QStringLiteral("mode");

  // Asset ids of clips that show no media; they name no asset.
  static QUuid adjustmentAssetID();
  static QUuid textAssetID();
  static QUuid captionAssetID();

  // A clip from its stored fields whose modifier list then gains the base modifiers that the
  // starting values call for (1, 1 and fit add nothing).
  static Clip make(Clip fields, SpatialConformMode spatialConform, double volume, double opacity);

  // 0...1 from the first enabled "audio.volume" modifier; 1 when there is none or it holds no finite double.
  double volume() const;
  // 0...1 from the first enabled "video.opacity" modifier.
  double opacity() const;
  // From the first enabled "video.spatialConform" modifier; fit otherwise.
  SpatialConformMode spatialConformMode() const;

  // The first modifier of the list with exactly this kind that is switched on; nullptr when none.
  static const Modifier* firstEnabledModifier(const QString& kindID, const QList<Modifier>& modifiers);
  // Appends the base modifiers that the starting values call for and that the list lacks; existing
  // base modifiers are never changed.
  static void applyBaseModifiers(QList<Modifier>& modifiers, SpatialConformMode spatialConform, double volume,
                                 double opacity);
  // Sets a double parameter (clamped to 0...1) of the first modifier of the kind, switching it on and
  // removing the other modifiers of that kind; appends a new modifier when there is none.
  static void setBaseModifierValue(QList<Modifier>& modifiers, const QString& kindID, const QString& parameter,
                                   double value);
  // The same for the "mode" text parameter.
  static void setBaseModifierMode(QList<Modifier>& modifiers, const QString& kindID, SpatialConformMode mode);
  // The volume or opacity rule applied to a bare modifier list.
  static double baseModifierNumber(const QList<Modifier>& modifiers, const QString& kindID, const QString& parameter);

  // Fingerprint of what the clip shows and plays, valid within one run: ignores id, asset, source
  // card, kind, the four times, name and tags.
  qint64 contentHash() const;

  // Why the document reader would refuse the clip's four times: the key and description of the first
  // problem, or none. Placement, cutting and rendering all assume a clip that starts at or after 0, lasts
  // a while and ends at a finite time, in the timeline and in its source.
  struct TimeProblem {
    const char* key;
    QString description;
  };
  std::optional<TimeProblem> timeProblem() const;

  static Clip fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
  void hash(Hasher& hasher) const;

  friend bool operator==(const Clip&, const Clip&) = default;
};

// The three reserved asset ids.
const QSet<QUuid>& reservedClipAssetIDs();

std::size_t qHash(const TextOverlay& value, std::size_t seed = 0);
std::size_t qHash(const Clip& value, std::size_t seed = 0);
// What a saved document's text memo cuts a track's clips into runs by, and finds a run's earlier text by: a hash
// of the clip's id (see JsonRunTextMemo).
std::size_t jsonRunKey(const Clip& clip);

}  // namespace vorn
