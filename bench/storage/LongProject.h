#pragma once

#include "model/Project.h"

namespace vorn::bench {

// A project of four tracks of `clipsPerTrack` named two-second clips end to end: about 130 KB of compact
// JSON at 120 clips a track, about 28.6 MB at 26,000.
inline Project longProject(int clipsPerTrack) {
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Long edit");
  project.shortID = QStringLiteral("L-0001");
  project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(9, 30), Qt::UTC);
  project.modifiedAt = project.createdAt;
  for (int t = 0; t < 4; ++t) {
    Track track;
    track.id = QUuid::createUuid();
    track.name = QStringLiteral("Track %1").arg(t);
    for (int c = 0; c < clipsPerTrack; ++c) {
      Clip clip;
      clip.id = QUuid::createUuid();
      clip.assetID = QUuid::createUuid();
      clip.startTime = c * 2.0;
      clip.duration = 2.0;
      clip.sourceDuration = 2.0;
      clip.name = QStringLiteral("Clip %1").arg(c);
      track.clips.append(clip);
    }
    project.timeline.tracks.append(track);
  }
  return project;
}

}  // namespace vorn::bench
