/*
 * Turns the scope of an export into its texts (title, suggested file name, log label) and cuts a
 * timeline down to the stretch to be exported. The texts switch on the scope's kind and read only
 * the field that belongs to it: the id for cards and clips, the time for a frame. Title and file
 * name both get a frame's time from frameTimeLabel(), so they count frames alike. The timeline
 * functions leave the timeline they are given unchanged: trimmedTimeline() builds a new one, and
 * exportRangeCovering() only measures. Nothing here keeps state between calls.
 */
#include "render/export/ExportScope.h"

#include "platform/FrameTimecode.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Stands in for the frame rate in frame labels when the caller has none.
constexpr double kDefaultFrameRate = 30;
// Counted in user-perceived characters, with the ellipsis of a shortened name but without the
// extension.
constexpr int kFileNameLength = 24;

// A missing name and one of blanks only both come out empty, so callers have a single case to
// test.
QString trimmedName(const std::optional<QString>& displayName) {
  return displayName ? displayName->trimmed() : QString();
}

QString namedTitle(const QString& head, const std::optional<QString>& displayName) {
  const QString name = trimmedName(displayName);
  return name.isEmpty() ? head : head + QStringLiteral(" — ") + name;
}

// The first `count` user-perceived characters (grapheme clusters) of the text, or all when shorter;
// `cut` tells whether anything was left out.
QString leadingCharacters(const QString& text, int count, bool& cut) {
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int seen = 0;
  qsizetype end = 0;
  // The cut shows only when a boundary follows the last wanted one. For count 3, "abcd" reaches a
  // fourth boundary and returns "abc"; "abc" runs out of boundaries first and comes back whole,
  // with `cut` false.
  while (finder.toNextBoundary() != -1) {
    if (seen == count) {
      cut = true;
      return text.left(end);
    }
    end = finder.position();
    ++seen;
  }
  cut = false;
  return text;
}

}  // namespace

bool operator==(const ExportScope& a, const ExportScope& b) {
  if (a.kind != b.kind) return false;
  // The field that does not belong to the kind is left out: two frame scopes at one time are equal
  // whatever their ids.
  switch (a.kind) {
    case ExportScope::Kind::canvasCard:
    case ExportScope::Kind::timelineClip:
      return a.id == b.id;
    case ExportScope::Kind::frameAtPlayhead:
      return a.time == b.time;
    case ExportScope::Kind::project:
      return true;
  }
  return false;
}

QString ExportScope::title(const std::optional<QString>& displayName, ExportOutputType outputType,
                           std::optional<double> frameRate) const {
  switch (kind) {
    case Kind::canvasCard:
      return namedTitle(QStringLiteral("Export Card"), displayName);
    case Kind::timelineClip:
      return namedTitle(QStringLiteral("Export Clip"), displayName);
    case Kind::frameAtPlayhead:
      return QStringLiteral("Export Frame — ") + frameTimeLabel(time, frameRate.value_or(kDefaultFrameRate));
    // Only here does the output type matter; the other kinds keep their title whatever is
    // exported.
    case Kind::project:
      switch (outputType) {
        case ExportOutputType::video:
          return QStringLiteral("Export Video");
        case ExportOutputType::audio:
          return QStringLiteral("Export Audio");
        case ExportOutputType::image:
          return QStringLiteral("Export Image");
      }
  }
  return {};
}

QString ExportScope::suggestedFileName(const std::optional<QString>& displayName, const QString& fileExtension,
                                       std::optional<MediaTime> playheadTime, std::optional<double> frameRate) const {
  const QString dotExtension = QStringLiteral(".") + fileExtension;
  switch (kind) {
    case Kind::frameAtPlayhead: {
      // A playhead time given by the caller wins over the time stored in the scope.
      QString label = frameTimeLabel(playheadTime.value_or(time), frameRate.value_or(kDefaultFrameRate));
      // "01:05.15" becomes "01-05-15": the colon is among the refused characters, and replacing
      // the dot too leaves the extension's dot as the only one.
      label.replace(QLatin1Char(':'), QLatin1Char('-')).replace(QLatin1Char('.'), QLatin1Char('-'));
      return QStringLiteral("Frame ") + label + dotExtension;
    }
    case Kind::project:
      return QStringLiteral("Project Export") + dotExtension;
    case Kind::canvasCard:
    case Kind::timelineClip:
      break;
  }
  QString name = trimmedName(displayName);
  // A card named after its file ("QUADRANTS.PNG") already ends in the extension: it is not written twice.
  if (!fileExtension.isEmpty() && name.size() > dotExtension.size() &&
      name.endsWith(dotExtension, Qt::CaseInsensitive)) {
    // Trimmed again because the cut can bare a space: "Sunset .png" gives "Sunset". A name that is
    // nothing but the extension, such as ".png", does not get here and is kept.
    name = trimmedName(name.chopped(dotExtension.size()));
  }
  if (name.isEmpty()) {
    name = kind == Kind::canvasCard ? QStringLiteral("Card") : QStringLiteral("Clip");
  } else {
    // A name of 24 characters stays whole; one of 25 keeps its first 23 and gets an ellipsis,
    // which makes 24 again.
    bool cut = false;
    const QString head = leadingCharacters(name, kFileNameLength, cut);
    if (cut)
      name = leadingCharacters(name, kFileNameLength - 1, cut) + QChar(0x2026);
    else
      name = head;
  }
  // Cleaning comes last and swaps one character for one, so the length worked out above still
  // holds.
  return sanitizedFileName(name) + dotExtension;
}

QString ExportScope::logLabel() const {
  switch (kind) {
    case Kind::canvasCard:
      return QStringLiteral("canvasCard:") + id.toString(QUuid::WithoutBraces).toUpper();
    case Kind::timelineClip:
      return QStringLiteral("timelineClip:") + id.toString(QUuid::WithoutBraces).toUpper();
    case Kind::frameAtPlayhead: {
      // An infinite or undefined time is logged as "0.0s".
      const double seconds = std::isfinite(time.seconds()) ? time.seconds() : 0.0;
      // Whole numbers keep one decimal ("2.0s") so the label always reads as a decimal number.
      const QString text = seconds == std::trunc(seconds) && std::abs(seconds) < 1e15
                               ? QString::number(seconds, 'f', 1)
                               : QString::number(seconds, 'g', QLocale::FloatingPointShortest);
      return QStringLiteral("frameAtPlayhead:") + text + QStringLiteral("s");
    }
    case Kind::project:
      return QStringLiteral("project");
  }
  return {};
}

QString ExportScope::frameTimeLabel(const MediaTime& time, double frameRate) {
  return frameTimecode(time.seconds(), frameRate, TimecodeLayout::minutesSecondsDotFrames);
}

QString ExportScope::sanitizedFileName(const QString& name) {
  static const QString refused = QStringLiteral("/\\:*?\"<>|") + QChar(u'\0');
  QString result = name;
  for (QChar& c : result) {
    if (refused.contains(c)) c = QLatin1Char('-');
  }
  return result;
}

std::optional<QSizeF> ExportScope::nativeAssetSize(const Asset* asset) {
  // Also answers none for a null asset, so callers need not test the pointer first.
  if (!asset || !asset->width || !asset->height || *asset->width <= 0 || *asset->height < 1) return std::nullopt;
  return QSizeF(static_cast<double>(*asset->width), static_cast<double>(*asset->height));
}

Timeline trimmedTimeline(const Timeline& timeline, double from, double to) {
  double duration = timeline.duration();
  // Written as a negated comparison so that NaN is caught along with negative values; std::clamp
  // below needs an upper bound that is not under 0.
  if (!(duration >= 0)) duration = 0;
  const double start = std::isnan(from) ? 0 : std::clamp(from, 0.0, duration);
  // With a duration of 10, the range -2 to 14 becomes 0 to 10, while 8 to 3 collapses to 8 to 8
  // and counts as empty. A NaN end collapses in the same way.
  const double end = std::min(std::isnan(to) ? start : std::max(to, start), duration);
  Timeline result;
  result.settings = timeline.settings;
  if (!(start < end)) return result;
  for (const Track& track : timeline.tracks) {
    QList<Clip> kept;
    QSet<QUuid> keptIDs;
    for (const Clip& clip : track.clips) {
      // For the range 5 to 12, a clip starting at 3 with duration 4 and source start 1 overlaps
      // from 5 to 7: it now starts at 0 with duration 2, its head cut is 2 and its source start
      // moves to 3.
      const double overlapStart = std::max(start, clip.startTime);
      const double overlapEnd = std::min(end, clip.startTime + clip.duration);
      // A clip that merely touches the range, ending exactly where it starts, has no overlap and
      // goes.
      if (!(overlapStart < overlapEnd)) continue;
      Clip cut = clip;
      cut.startTime = overlapStart - start;
      cut.duration = overlapEnd - overlapStart;
      const double headCut = std::max(0.0, overlapStart - clip.startTime);
      cut.sourceStartTime = clip.sourceStartTime + headCut;
      // The source length loses the cut head, is held at 0 or more and does not exceed the new
      // duration.
      cut.sourceDuration = std::min(std::max(clip.sourceDuration - headCut, 0.0), cut.duration);
      kept.append(cut);
      // The cut clip keeps its id, which is why transitions can be copied as they are.
      keptIDs.insert(clip.id);
    }
    if (kept.isEmpty()) continue;
    // Copying the whole track carries over its other properties; only clips and transitions are
    // replaced.
    Track copy = track;
    copy.clips = kept;
    copy.transitions.clear();
    for (const TimelineTransition& transition : track.transitions) {
      // The ids are collected per track, so a transition that names a clip missing from this
      // track's kept ones is dropped.
      if (keptIDs.contains(transition.fromClipID) && keptIDs.contains(transition.toClipID)) {
        copy.transitions.append(transition);
      }
    }
    result.tracks.append(copy);
  }
  return result;
}

std::optional<ExportRange> exportRangeCovering(const QSet<QUuid>& clipIDs, const Timeline& timeline) {
  std::optional<double> earliest;
  std::optional<double> latest;
  for (const Track& track : timeline.tracks) {
    // Clips on all tracks count together and gaps are included: clips at 2 to 5 and 9 to 11 give
    // the range 2 to 11.
    for (const Clip& clip : track.clips) {
      if (!clipIDs.contains(clip.id)) continue;
      earliest = earliest ? std::min(*earliest, clip.startTime) : clip.startTime;
      const double end = clip.startTime + clip.duration;
      latest = latest ? std::max(*latest, end) : end;
    }
  }
  // Both values are set at the same clip, so testing `earliest` also covers reading `latest`.
  if (!earliest || !(*earliest < *latest)) return std::nullopt;
  return ExportRange{ExportRangeKind::custom, *earliest, *latest};
}

}  // namespace vorn
