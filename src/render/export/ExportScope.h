#pragma once

#include "model/Asset.h"
#include "model/MediaTime.h"
#include "model/Timeline.h"
#include "render/export/ExportOptions.h"

#include <QSet>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// What one export covers: a canvas card, a timeline clip, one still frame of the timeline or the
// whole project. The editor keeps the scope the user asked for while the export dialog is open and
// resolves it into the timeline to render when the export starts; the export options screen and the
// save panel take their title and suggested file name from it. A plain value, never persisted.
struct ExportScope {
  enum class Kind { canvasCard, timelineClip, frameAtPlayhead, project };

  Kind kind = Kind::project;
  // The card or clip for those kinds.
  QUuid id;
  // The frame's time for frameAtPlayhead.
  MediaTime time;

  static ExportScope canvasCard(const QUuid& cardID) { return {Kind::canvasCard, cardID, {}}; }
  static ExportScope timelineClip(const QUuid& clipID) { return {Kind::timelineClip, clipID, {}}; }
  static ExportScope frameAtPlayhead(const MediaTime& time) { return {Kind::frameAtPlayhead, {}, time}; }
  static ExportScope project() { return {Kind::project, {}, {}}; }

  // Same kind and equal payload; times compare by the instant they stand for.
  friend bool operator==(const ExportScope& a, const ExportScope& b);

  // The header of the export options screen, e.g. "Export Card — Sunset" or "Export Video".
  QString title(const std::optional<QString>& displayName, ExportOutputType outputType,
                std::optional<double> frameRate) const;
  // The file name offered for the export, e.g. "Frame 01-05-15.png" or "Project Export.mp4".
  QString suggestedFileName(const std::optional<QString>& displayName, const QString& fileExtension,
                            std::optional<MediaTime> playheadTime, std::optional<double> frameRate) const;
  // The scope as log text: "canvasCard:<ID>", "timelineClip:<ID>", "frameAtPlayhead:1.5s" or "project".
  QString logLabel() const;

  // Minutes, seconds and frame: "%02d:%02d.%02d", minutes not wrapped into hours; the frame the time falls in at
  // `frameRate`, counted as every timecode counts it (frameTimecode).
  static QString frameTimeLabel(const MediaTime& time, double frameRate);
  // Replaces the characters file systems refuse (/ \ : * ? " < > | and NUL) with "-".
  static QString sanitizedFileName(const QString& name);
  // The pixel size of an asset's media when both sides are known and positive.
  static std::optional<QSizeF> nativeAssetSize(const Asset* asset);
};

// The timeline cut to [from, to] (clamped into its duration) and moved to start at 0: clips are cut to
// the range with their source start following a cut head, transitions survive only with both of their
// clips, tracks that keep no clip are dropped, the settings stay. An empty range keeps no track.
Timeline trimmedTimeline(const Timeline& timeline, double from, double to);

// The custom range from the earliest start to the latest end of the given clips; none when no clip
// matches or the clips cover no time.
std::optional<ExportRange> exportRangeCovering(const QSet<QUuid>& clipIDs, const Timeline& timeline);

}  // namespace vorn
