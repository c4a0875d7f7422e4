#pragma once

// One 1080p30 H.264 clip of 10 s on a 1080p30 timeline, blurred (gaussian, radius 5) and colour adjusted
// (brightness, contrast, saturation): the playback the playback probe runs against ffplay showing the same clip
// through the same two filters (gblur with that sigma, then eq).

#include "mediasupport/TestClip.h"
#include "model/Clip.h"
#include "model/Modifier.h"
#include "model/Timeline.h"

#include <QDir>
#include <QUrl>

#include <functional>
#include <optional>

namespace vorn::bench {

constexpr int kFilteredFrames = 300;
constexpr double kFilteredBlurRadius = 5;
constexpr double kFilteredBrightness = 0.05;
constexpr double kFilteredContrast = 1.2;
constexpr double kFilteredSaturation = 0.2;

inline QString filteredClipPath(const QString& folder) { return QDir(folder).filePath(QStringLiteral("full-hd.mp4")); }

// ffplay's filter graph doing what the clip's two modifiers do.
inline QString filteredClipFfplayFilters() {
  return QStringLiteral("gblur=sigma=%1,eq=brightness=%2:contrast=%3:saturation=%4")
      .arg(kFilteredBlurRadius)
      .arg(kFilteredBrightness)
      .arg(kFilteredContrast)
      .arg(1 + kFilteredSaturation);
}

// Writes the clip into `folder`; an error text when it could not be written.
inline QString writeFilteredClip(const QString& folder) {
  test::TestClipRecipe desc;
  desc.codec = QStringLiteral("libx264");
  desc.size = QSize(1920, 1080);
  desc.frameCount = kFilteredFrames;
  desc.framesPerSecond = 30;
  desc.keyframeInterval = 60;
  desc.texture = true;
  desc.matrix = test::TestClipRecipe::Matrix::bt709;
  return test::writeTestClip(filteredClipPath(folder), desc);
}

struct FilteredClipTimeline {
  Timeline timeline;
  std::function<std::optional<QUrl>(const QUuid&)> resolver;
};

inline FilteredClipTimeline filteredClipTimeline(const QString& folder) {
  FilteredClipTimeline made;
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = QUuid::createUuid();
  clip.kind = ClipKind::media;
  clip.mediaKind = CardKind::video;
  clip.duration = clip.sourceDuration = kFilteredFrames / 30.0;
  Modifier blur;
  blur.id = QUuid::createUuid();
  blur.kindID = QStringLiteral("filter.blur");
  blur.parameters.setValue(QStringLiteral("type"), ModifierValue::makeString(QStringLiteral("gaussian")));
  blur.parameters.setValue(QStringLiteral("radius"), ModifierValue::makeDouble(kFilteredBlurRadius));
  Modifier adjust;
  adjust.id = QUuid::createUuid();
  adjust.kindID = QStringLiteral("image.brightnessContrast");
  adjust.parameters.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(kFilteredBrightness));
  adjust.parameters.setValue(QStringLiteral("contrast"), ModifierValue::makeDouble(kFilteredContrast));
  adjust.parameters.setValue(QStringLiteral("saturation"), ModifierValue::makeDouble(kFilteredSaturation));
  clip.modifiers = {blur, adjust};
  Track track;
  track.id = QUuid::createUuid();
  track.type = Track::TrackType::video;
  track.clips = {Clip::make(clip, SpatialConformMode::fit, 1.0, 1.0)};
  made.timeline.tracks.append(track);
  made.timeline.settings.resolution = {1920, 1080};
  made.timeline.settings.frameRate = FrameRate::fps30;
  const QString path = filteredClipPath(folder);
  const QUuid asset = clip.assetID;
  made.resolver = [path, asset](const QUuid& id) -> std::optional<QUrl> {
    if (id == asset) return QUrl::fromLocalFile(path);
    return std::nullopt;
  };
  return made;
}

}  // namespace vorn::bench
