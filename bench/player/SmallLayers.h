#pragma once

// Three 320x180 H.264 clips of 150 frames at 30 fps stacked on a 1080p30 timeline, each fitted to the frame:
// the playback the program monitor's CPU is measured on, by the player benchmark and by the playback probe
// that runs against the ffmpeg command compositing the same clips.

#include "mediasupport/TestClip.h"
#include "model/Timeline.h"
#include "render/preview/PreviewEngine.h"

#include <QDir>
#include <QHash>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorn::bench {

constexpr int kSmallLayerFrames = 150;
constexpr int kSmallLayerCount = 3;

inline QString smallLayerPath(const QString& folder, int layer) {
  return QDir(folder).filePath(QStringLiteral("small-%1.mp4").arg(layer));
}

// Writes the clips into `folder`; an error text when one could not be written.
inline QString writeSmallLayerClips(const QString& folder) {
  for (int layer = 0; layer < kSmallLayerCount; ++layer) {
    test::TestClipRecipe desc;
    desc.codec = QStringLiteral("libx264");
    desc.size = QSize(320, 180);
    desc.frameCount = kSmallLayerFrames;
    desc.framesPerSecond = 30;
    desc.keyframeInterval = 60;
    desc.texture = true;
    if (QString error = test::writeTestClip(smallLayerPath(folder, layer), desc); !error.isEmpty()) return error;
  }
  return {};
}

struct SmallLayersTimeline {
  Timeline timeline;
  std::function<std::optional<QUrl>(const QUuid&)> resolver;
};

// The timeline over the clips in `folder`, one track a clip.
inline SmallLayersTimeline smallLayersTimeline(const QString& folder) {
  SmallLayersTimeline made;
  QHash<QUuid, QString> paths;
  for (int layer = 0; layer < kSmallLayerCount; ++layer) {
    Clip clip;
    clip.id = QUuid::createUuid();
    clip.assetID = QUuid::createUuid();
    clip.kind = ClipKind::media;
    clip.mediaKind = CardKind::video;
    clip.duration = clip.sourceDuration = kSmallLayerFrames / 30.0;
    paths.insert(clip.assetID, smallLayerPath(folder, layer));
    Track track;
    track.id = QUuid::createUuid();
    track.type = Track::TrackType::video;
    track.clips = {clip};
    made.timeline.tracks.append(track);
  }
  made.timeline.settings.resolution = {1920, 1080};
  made.timeline.settings.frameRate = FrameRate::fps30;
  made.resolver = [paths](const QUuid& id) -> std::optional<QUrl> {
    if (paths.contains(id)) return QUrl::fromLocalFile(paths.value(id));
    return std::nullopt;
  };
  return made;
}

}  // namespace vorn::bench
