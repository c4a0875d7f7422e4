/*
 * Turns project values into the words, colours and size choices that the settings page shows. The
 * functions keep no state between calls; the one shared piece is a constant table of known sizes.
 * Aspect choices go both ways between a preset and a pair of family and orientation, and a new
 * size is always computed from a preset and a tier, one of them taken from the current size. The
 * AI summary is made in a single pass over the cards, which counts them by phase and finds the
 * most recent one.
 */
#include "inspector/editors/ProjectSettingsFacts.h"

#include "model/CardKind.h"

#include "design/tokens/Palette.h"

#include <QLocale>
#include <QUuid>

#include <array>
#include <vector>

namespace vorn::inspector::ProjectSettingsFacts {

namespace {

using Palette::srgb;

struct KnownSizes {
  AspectRatioPreset preset;
  std::vector<std::pair<qint64, qint64>> sizes;
};

// Sizes are matched exactly and not by ratio, because sizes of one preset can differ in shape:
// 2560 × 1080 is about 2.370 and 3440 × 1440 about 2.389, yet both are cinematic. No size is
// listed under two presets, so the order of the entries does not affect a lookup. The table is
// built on the first call.
const std::vector<KnownSizes>& knownSizes() {
  static const std::vector<KnownSizes> table = {
      {AspectRatioPreset::landscape, {{1280, 720}, {1920, 1080}, {3840, 2160}}},
      {AspectRatioPreset::portrait, {{720, 1280}, {1080, 1920}, {2160, 3840}}},
      {AspectRatioPreset::square, {{1080, 1080}, {2160, 2160}}},
      {AspectRatioPreset::classic, {{1440, 1080}, {1920, 1440}}},
      {AspectRatioPreset::portraitClassic, {{1080, 1440}, {1440, 1920}}},
      {AspectRatioPreset::fiveFour, {{1350, 1080}, {1800, 1440}}},
      {AspectRatioPreset::fourFive, {{1080, 1350}, {1440, 1800}}},
      {AspectRatioPreset::cinematic, {{2560, 1080}, {3440, 1440}}},
  };
  return table;
}

QString kindName(CardKind kind) {
  return kind == CardKind::stickyNote ? QStringLiteral("Note") : cardKindTitle(kind);
}

// One of the four traces is enough, so a card that has only a pending request already counts.
bool isGenerationCard(const CanvasCard& card) {
  const CanvasCard::CardMetadata& metadata = card.metadata;
  return metadata.pendingRequest || metadata.generationPhase || metadata.generationCreatedAt ||
         metadata.generationFinishedAt;
}

// The earliest date QDateTime represents stands for a card with neither date, so any dated card is more recent.
QDateTime distantPast() { return QDateTime(QDate(-4713, 1, 2), QTime(0, 0), Qt::UTC); }

// The finishing date wins over the creation date, so a card created early but finished late ranks
// by when it finished.
QDateTime activityDate(const CanvasCard& card) {
  if (card.metadata.generationFinishedAt) return *card.metadata.generationFinishedAt;
  if (card.metadata.generationCreatedAt) return *card.metadata.generationCreatedAt;
  return distantPast();
}

const QString kMiddleDot = QStringLiteral(" \u00B7 ");

}  // namespace

QString orientationWord(qint64 width, qint64 height) {
  if (width == height) return QStringLiteral("Square");
  return width > height ? QStringLiteral("Landscape") : QStringLiteral("Portrait");
}

QString sizeText(qint64 width, qint64 height) { return QStringLiteral("%1 \u00D7 %2").arg(width).arg(height); }

QString ratioAndOrientation(qint64 width, qint64 height) {
  return aspectRatioLabel(width, height) + QLatin1Char(' ') + orientationWord(width, height);
}

// The conversion to local time comes before the split into date and time, because it can change
// the day: 23:30 UTC is 01:30 on the next day in a zone two hours ahead.
QString dateTimeText(const QDateTime& when, const std::optional<QLocale>& locale) {
  const QLocale used = locale.value_or(QLocale());
  const QDateTime local = when.toLocalTime();
  return used.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
         used.toString(local.time(), QLocale::ShortFormat);
}

// The text form of a UUID starts with a group of eight hexadecimal digits, which is what left(8)
// keeps.
QString revisionText(const QUuid& revision) { return revision.toString(QUuid::WithoutBraces).left(8).toUpper(); }

QString schemaText(int schemaVersion) { return QStringLiteral("Schema v%1").arg(schemaVersion); }

ToneAppearance toneAppearance(Project::ProjectTone tone) {
  switch (tone) {
    case Project::ProjectTone::vorn:
      return {QStringLiteral("Vorn"), srgb(0.639, 0.227, 0.322)};
    case Project::ProjectTone::oak:
      return {QStringLiteral("Oak"), srgb(0.353, 0.541, 0.710)};
    case Project::ProjectTone::ember:
      return {QStringLiteral("Ember"), srgb(0.478, 0.169, 0.239)};
    case Project::ProjectTone::smoke:
      return {QStringLiteral("Smoke"), srgb(0.510, 0.478, 0.447)};
    case Project::ProjectTone::grove:
      return {QStringLiteral("Grove"), srgb(0.541, 0.471, 0.722)};
    case Project::ProjectTone::amber:
      return {QStringLiteral("Amber"), srgb(0.831, 0.529, 0.227)};
  }
  // Reached only by a value outside the listed tones; the result then has an empty name and an
  // invalid colour.
  return {};
}

// A load error wins over a load in progress, and the phase is looked at only while loading. With
// neither an error nor a load the status is "Ready", whatever the phase says.
StatusFacts loadStatus(const std::optional<QString>& loadError, bool isLoading, EditorState::ProjectLoadPhase phase) {
  if (loadError) {
    return {QStringLiteral("Load issue"), *loadError, QStringLiteral("exclamationmark.triangle"),
            srgb(0.82, 0.62, 0.28)};
  }
  if (isLoading) {
    QString detail;
    switch (phase) {
      case EditorState::ProjectLoadPhase::preparing:
        detail = QStringLiteral("Preparing workspace");
        break;
      case EditorState::ProjectLoadPhase::readingFile:
        detail = QStringLiteral("Reading project file");
        break;
      case EditorState::ProjectLoadPhase::restoringState:
        detail = QStringLiteral("Restoring canvas and timeline");
        break;
      case EditorState::ProjectLoadPhase::finalizing:
        detail = QStringLiteral("Finalizing");
        break;
    }
    return {QStringLiteral("Opening"), detail, QStringLiteral("clock"), srgb(0.353, 0.541, 0.710)};
  }
  return {QStringLiteral("Ready"), QStringLiteral("Local editor features available"),
          QStringLiteral("checkmark.circle"), srgb(0.365, 0.678, 0.459)};
}

AspectChoice choiceOf(AspectRatioPreset preset) {
  const auto [family, isLandscape] = familyAndOrientation(preset);
  return {family, isLandscape};
}

// The flag is negated because preset() takes the opposite orientation flag to the one AspectChoice
// stores.
AspectRatioPreset presetOf(const AspectChoice& choice) { return preset(choice.family, !choice.isLandscape); }

QString optionLabel(AspectRatioPreset preset) { return toStoredText(preset); }

QString segmentLabel(ResolutionTier tier) {
  return toStoredText(tier);
}

AspectChoice aspectChoiceFor(qint64 width, qint64 height) {
  for (const KnownSizes& known : knownSizes()) {
    for (const auto& [w, h] : known.sizes) {
      if (w == width && h == height) return choiceOf(known.preset);
    }
  }
  // An unlisted size such as 1366 × 768 ends here as landscape. Equal sides count as landscape
  // too, so an unlisted 1000 × 1000 gives 16:9 landscape and not square.
  return {RatioFamily::sixteenNine, !(width < height)};
}

// Only the tier survives from the current size; its exact width and height are dropped, so a
// custom size is replaced by one worked out from the preset.
ProjectResolution sizeForAspect(AspectRatioPreset preset, const ProjectResolution& current) {
  return ProjectResolution::fromAspect(preset, nearestResolutionTier(current.width, current.height));
}

// The counterpart of sizeForAspect: here the shape is kept, but only as the nearest preset, so a
// custom shape snaps to that preset when the tier changes.
ProjectResolution sizeForTier(ResolutionTier tier, const ProjectResolution& current) {
  return ProjectResolution::fromAspect(nearestAspectRatioPreset(current.width, current.height), tier);
}

AIContextFacts aiContext(const QList<CanvasCard>& cards, const std::function<QString(const QString&)>& modelName,
                         const std::optional<QLocale>& locale) {
  int total = 0;
  int done = 0;
  int running = 0;
  int failed = 0;
  const CanvasCard* latest = nullptr;
  QDateTime latestDate;
  for (const CanvasCard& card : cards) {
    if (!isGenerationCard(card)) continue;
    ++total;
    // A card without a phase adds to the total alone, so the parts need not add up: four cards of
    // which two are complete, one failed and one has no phase give "4 total · 2 done · 1 failed".
    if (const auto& phase = card.metadata.generationPhase) {
      switch (phase->kind) {
        case CanvasCardMetadata::GenerationPhase::Kind::complete:
          ++done;
          break;
        case CanvasCardMetadata::GenerationPhase::Kind::generating:
          ++running;
          break;
        case CanvasCardMetadata::GenerationPhase::Kind::failed:
          ++failed;
          break;
      }
    }
    // Strictly later only, so the earliest card in canvas order keeps a tie.
    const QDateTime date = activityDate(card);
    // The first generation card is taken without a comparison, as latestDate holds no valid date
    // yet; this way undated cards can still supply a latest one. The pointer refers into the
    // caller's list, which stays unchanged during the call.
    if (!latest || date > latestDate) {
      latest = &card;
      latestDate = date;
    }
  }

  AIContextFacts facts;
  if (total == 0) {
    facts.countSummary = QStringLiteral("0");
  } else {
    QStringList parts{QStringLiteral("%1 total").arg(total)};
    if (done > 0) parts.append(QStringLiteral("%1 done").arg(done));
    if (running > 0) parts.append(QStringLiteral("%1 running").arg(running));
    if (failed > 0) parts.append(QStringLiteral("%1 failed").arg(failed));
    facts.countSummary = parts.join(kMiddleDot);
  }
  if (!latest) {
    facts.outputTitle = QStringLiteral("None");
    facts.outputDetail = QStringLiteral("No generated canvas cards found");
    return facts;
  }
  const QString kind = kindName(latest->kind);
  // A card without a label repeats its kind, as in "Note · Note", so the title never ends in a
  // bare dot.
  facts.outputTitle = kind + kMiddleDot + (latest->label.isEmpty() ? kind : latest->label);
  const QString date = dateTimeText(latestDate, locale);
  // The model is named only when the card still has its request and the caller gave a lookup;
  // calling an empty std::function would throw.
  facts.outputDetail = latest->metadata.pendingRequest && modelName
                           ? modelName(latest->metadata.pendingRequest->model) + kMiddleDot + date
                           : date;
  return facts;
}

}  // namespace vorn::inspector::ProjectSettingsFacts
