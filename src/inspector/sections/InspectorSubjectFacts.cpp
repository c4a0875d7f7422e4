/*
 * Computes the plain values and label/value facts that describe clips, cards and assets, with no
 * widget involved. Nothing is remembered between calls; addModifierToAll is the one function that
 * changes the timeline, the others read what they are given. In the functions that take a list of
 * clip ids, an id that finds no clip is skipped without an error. The clip summary and the card
 * facts both format lengths through summaryDurationText, so the two read alike.
 */
#include "inspector/sections/InspectorSubjectFacts.h"

#include "model/CardKind.h"

#include "editor/TimelineState.h"
#include "inspector/pane/InspectorKindTraits.h"
#include "inspector/sections/InspectorModifiersSection.h"
#include "modifiers/ModifierDescriptor.h"
#include "modifiers/ModifierRegistry.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>

namespace vorn::InspectorSubjectFacts {

namespace {

// A kind without a registered descriptor is listed under its raw identifier, so it still shows up.
// QSet has no defined order, which makes the sort necessary for rows that do not reshuffle between
// calls.
QStringList sortedModifierNames(const QSet<QString>& kindIDs) {
  QStringList names;
  for (const QString& kindID : kindIDs) {
    const ModifierDescriptor* descriptor = ModifierRegistry::descriptor(kindID);
    names << (descriptor ? descriptor->displayName() : kindID);
  }
  std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
    return QString::localeAwareCompare(a.toCaseFolded(), b.toCaseFolded()) < 0;
  });
  return names;
}

}  // namespace

std::optional<double> assetFrameRate(const std::optional<Asset>& asset) {
  if (!asset) return std::nullopt;
  const auto found = asset->metadata.constFind(QStringLiteral("fps"));
  if (found == asset->metadata.constEnd()) return std::nullopt;
  // QString::toDouble accepts surrounding blanks; the stored text must be the number alone.
  const QString& text = found.value();
  // The empty test has to come first, because front() and back() need at least one character.
  if (text.isEmpty() || text.front().isSpace() || text.back().isSpace()) return std::nullopt;
  bool ok = false;
  const double value = text.toDouble(&ok);
  if (!ok) return std::nullopt;
  return value;
}

// Folds the clips one at a time: shared shrinks by intersection while present grows by union.
// Clips carrying {a, b} and {b, c} end with shared {b}, present {a, b, c} and mixed {a, c}.
MultiClipCoverage multiClipCoverage(const TimelineState& timeline, const QList<QUuid>& clipIDs) {
  MultiClipCoverage coverage;
  std::optional<InspectorKind> sharedKind;
  bool kindsAgree = true;
  bool first = true;
  for (const QUuid& id : clipIDs) {
    const auto found = timeline.findClip(id);
    if (!found) continue;
    const std::optional<Track> track = timeline.track(found->trackID);
    if (!track) continue;
    const InspectorKind kind = InspectorKindTraits::forClip(found->clip, *track);
    // Comparing with the previous clip is enough, because kindsAgree is never set back to true:
    // for video, audio, video it drops at the second clip and stays down.
    if (sharedKind && *sharedKind != kind) kindsAgree = false;
    sharedKind = kind;
    QSet<QString> kinds;
    for (const Modifier& modifier : found->clip.modifiers) kinds.insert(modifier.kindID);
    // The first resolved clip seeds the set; intersecting with the initially empty one would leave
    // it empty for good. The flag is cleared at the end of the body, so skipped ids ahead of that
    // clip do not use up the seeding.
    coverage.shared = first ? kinds : coverage.shared.intersect(kinds);
    coverage.present.unite(kinds);
    first = false;
  }
  coverage.kind = sharedKind && kindsAgree ? *sharedKind : InspectorKind::generic;
  coverage.mixed = coverage.present - coverage.shared;
  coverage.sharedNames = sortedModifierNames(coverage.shared);
  coverage.mixedNames = sortedModifierNames(coverage.mixed);
  return coverage;
}

// Looks each clip up again on its turn, so an id listed twice is judged the second time with the
// modifier added the first time already in place.
QList<QUuid> addModifierToAll(TimelineState& timeline, const ModifierDescriptor& descriptor,
                              const QList<QUuid>& clipIDs,
                              const std::function<std::optional<double>(const QUuid& assetID)>& sourceFrameRate) {
  QList<QUuid> added;
  for (const QUuid& id : clipIDs) {
    const auto found = timeline.findClip(id);
    if (!found || !descriptor.canAdd(found->clip.modifiers)) continue;
    // A null callback, or a clip without an asset, leaves the rate unknown instead of stopping the
    // addition.
    const std::optional<double> rate =
        sourceFrameRate && !found->clip.assetID.isNull() ? sourceFrameRate(found->clip.assetID) : std::nullopt;
    const Modifier modifier = InspectorModifiersSection::newModifier(descriptor, rate);
    const qsizetype before = found->clip.modifiers.size();
    timeline.addModifier(modifier, id);
    // Whether the timeline took the modifier is read from the clip's count before and after, so
    // the returned ids leave out an addition that had no effect.
    const auto after = timeline.findClip(id);
    if (after && after->clip.modifiers.size() > before) added << modifier.id;
  }
  return added;
}

// The two ends are tested independently: with transitions on both A to B and B to C, clip B has
// its fade in and its fade out suppressed.
FadeSuppression fadeSuppression(const Track& track, const QUuid& clipID) {
  FadeSuppression suppression;
  if (track.type != Track::TrackType::video) return suppression;
  for (const TimelineTransitionJunction& junction : track.transitionJunctions()) {
    if (!junction.transition) continue;
    if (junction.toClipID == clipID) suppression.fadeIn = true;
    if (junction.fromClipID == clipID) suppression.fadeOut = true;
  }
  return suppression;
}

QString summaryDurationText(double seconds) {
  // Written as >= so that NaN, for which every ordered comparison is false, becomes 0 along with
  // the negatives. That leaves positive infinity for the next check.
  const double clamped = seconds >= 0 ? seconds : 0;
  if (!std::isfinite(clamped)) return QStringLiteral("--");
  const double whole = std::trunc(clamped);
  // The choice is made on the truncated seconds: 59.4 gives "59.4s", while 125.9 truncates to 125
  // and gives "2:05".
  if (whole < 60) return QString::asprintf("%.1fs", clamped);
  const auto total = static_cast<long long>(whole);
  return QString::asprintf("%lld:%02lld", total / 60, total % 60);
}

namespace {
QString summaryKindName(const Clip& clip) {
  // Tested before mediaKind, so an adjustment clip gets its own name whatever media kind it
  // carries.
  if (clip.kind == ClipKind::adjustment) return QStringLiteral("Adjustment");
  if (!clip.mediaKind) return QStringLiteral("Clip");
  switch (*clip.mediaKind) {
    case CardKind::video:
      return QStringLiteral("Video");
    case CardKind::image:
      return QStringLiteral("Image");
    case CardKind::audio:
      return QStringLiteral("Audio");
    case CardKind::music:
      return QStringLiteral("Music");
    case CardKind::text:
      return QStringLiteral("Text");
    case CardKind::stickyNote:
      return QStringLiteral("Note");
  }
  return QStringLiteral("Clip");
}
}  // namespace

QList<SummaryFact> selectionFacts(const Timeline& timeline, const QList<QUuid>& clipIDs) {
  const QList<Clip> all = timeline.allClips();
  QList<Clip> found;
  // Walks the requested ids, not the timeline, so the reference duration below belongs to the
  // first listed clip that exists.
  for (const QUuid& id : clipIDs) {
    const auto match = std::find_if(all.begin(), all.end(), [&](const Clip& clip) { return clip.id == id; });
    if (match != all.end()) found << *match;
  }
  QSet<QString> kinds;
  for (const Clip& clip : found) kinds.insert(summaryKindName(clip));
  QString duration = QStringLiteral("--");
  if (!found.isEmpty()) {
    const double reference = found.first().duration;
    // The negated comparison makes a NaN duration count as different. Durations 5.0 and 5.00005
    // agree, 5.0 and 5.001 give "Mixed".
    const bool differs = std::any_of(found.begin(), found.end(),
                                     [&](const Clip& clip) { return !(std::abs(clip.duration - reference) < 0.0001); });
    duration = differs ? QStringLiteral("Mixed") : summaryDurationText(reference);
  }
  return {{QStringLiteral("Media"), kinds.size() == 1 ? *kinds.begin() : QStringLiteral("Mixed"),
           QStringLiteral("square.stack")},
          {QStringLiteral("Duration"), duration, QStringLiteral("timer")}};
}

namespace {
QString cardFormatFallback(CardKind kind) {
  return cardKindTitle(kind);
}
}  // namespace

QList<SummaryFact> cardSourceFacts(const CanvasCard& card, const std::optional<Asset>& asset, bool missing) {
  QList<SummaryFact> facts;
  const QString label = card.label.trimmed();
  if (asset) {
    const QString name = asset->name.trimmed();
    // Both texts are trimmed and compared without case, so a label "Shot.MOV" hides the source
    // name "shot.mov".
    if (!name.isEmpty() && label.compare(name, Qt::CaseInsensitive) != 0) {
      facts.append({QStringLiteral("Source"), name, QStringLiteral("doc")});
    }
  }

  // Created comes from the asset record and not from the file, so it is still shown when the file
  // is gone.
  if (missing) {
    facts.append({QStringLiteral("Media"), QStringLiteral("Missing media"), QStringLiteral("exclamationmark.triangle")});
    if (asset) {
      facts.append({QStringLiteral("Created"),
                    QLocale().toString(asset->createdAt.toLocalTime(), QLocale::ShortFormat),
                    QStringLiteral("calendar")});
    }
    return facts;
  }
  const QString name = asset ? asset->name : card.label;
  // Ordered by preference, the first non-blank one wins: the card's own extension, then the suffix
  // of the asset's path, then that of the name. A card without an extension whose asset path ends
  // in "shot.mov" gives "MOV".
  QStringList candidates{card.metadata.resourceExtension.value_or(QString())};
  if (asset && asset->url) candidates << QFileInfo(asset->url->path()).suffix();
  candidates << QFileInfo(name).suffix();
  QString format = cardFormatFallback(card.kind);
  for (const QString& candidate : candidates) {
    if (!candidate.trimmed().isEmpty()) {
      format = candidate.trimmed().toUpper();
      break;
    }
  }
  facts.append({QStringLiteral("Format"), format, QStringLiteral("tag")});

  // Both sides must be positive; an asset with 1920 and no height falls back to the resolution
  // text of the card.
  if (asset && asset->width.value_or(0) > 0 && asset->height.value_or(0) > 0) {
    facts.append({QStringLiteral("Resolution"), QStringLiteral("%1 x %2").arg(*asset->width).arg(*asset->height),
                  QStringLiteral("aspectratio")});
  } else if (const QString resolution = card.metadata.resolution.value_or(QString()).trimmed(); !resolution.isEmpty()) {
    facts.append({QStringLiteral("Resolution"), resolution, QStringLiteral("aspectratio")});
  }

  // A duration stored on the asset of an image, text or note card is ignored.
  const bool timed = card.kind == CardKind::video || card.kind == CardKind::audio || card.kind == CardKind::music;
  if (asset && asset->duration && timed) {
    facts.append({QStringLiteral("Duration"), summaryDurationText(*asset->duration), QStringLiteral("timer")});
  }
  if (asset) {
    facts.append({QStringLiteral("Created"), QLocale().toString(asset->createdAt.toLocalTime(), QLocale::ShortFormat),
                  QStringLiteral("calendar")});
  }
  return facts;
}

}  // namespace vorn::InspectorSubjectFacts
