// The export engine's count of a timeline's sound channels, which the export screen asks for as it opens.

#include "editor/EditorExporter.h"
#include "mediasupport/TestAudio.h"
#include "model/CaptionTranscript.h"
#include "model/Timeline.h"
#include "render/caption/CaptionFrameComposer.h"
#include "support/TempDir.h"

#include <QUrl>
#include <QUuid>

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace vorn {
namespace {

// A timeline of a one-second stereo sound on an audio track and, on a video track over it, a caption clip of a long
// talk's 300 lines; the sound file's path through `soundPath`.
Timeline lectureWithSound(const test::TempDir& dir, QString* soundPath) {
  *soundPath = dir.path(QStringLiteral("talk.wav"));
  std::vector<float> samples(2 * 48000, 0.25f);
  EXPECT_EQ(test::writeTestAudio(*soundPath, samples, 2, 48000), QString());
  Timeline timeline;
  timeline.settings.resolution = {1920, 1080};
  Track video;
  video.id = QUuid::createUuid();
  video.type = Track::TrackType::video;
  Track audio;
  audio.id = QUuid::createUuid();
  audio.type = Track::TrackType::audio;
  Clip sound;
  sound.id = QUuid::createUuid();
  sound.assetID = QUuid::createUuid();
  sound.kind = ClipKind::media;
  sound.mediaKind = CardKind::audio;
  sound.duration = 1;
  sound.sourceDuration = 1;
  audio.clips.append(sound);
  CaptionTranscript transcript;
  for (int l = 0; l < 300; ++l) {
    CaptionLine line;
    line.id = QUuid::createUuid();
    for (int w = 0; w < 4; ++w) line.words.append({QStringLiteral("word"), l * 1.6 + w * 0.4, l * 1.6 + w * 0.4 + 0.3});
    transcript.lines.append(line);
  }
  Clip captions;
  captions.id = QUuid::createUuid();
  captions.kind = ClipKind::caption;
  captions.duration = 480;
  captions.captionTranscript = transcript;
  video.clips.append(captions);
  timeline.tracks = {video, audio};
  return timeline;
}

// The count builds the export's mix only: a long caption clip over the sound is counted as no sound, and none of its
// words is drawn (all of them were, at the export's frame size, by a build nothing cancels, which a quit then waited
// for).
TEST(EditorExporterChannelCount, ALongCaptionClipIsCountedWithoutDrawingItsWords) {
  const test::TempDir dir;
  QString soundPath;
  const Timeline timeline = lectureWithSound(dir, &soundPath);
  const QUuid soundAsset = timeline.tracks[1].clips[0].assetID;
  const AssetURLResolver resolve = [&](const QUuid& assetID) -> std::optional<QUrl> {
    if (assetID == soundAsset) return QUrl::fromLocalFile(soundPath);
    return std::nullopt;
  };
  std::atomic<int> drawn = 0;
  CaptionFrameComposer::setWordDrawnHook([&drawn](const std::atomic<bool>*) { ++drawn; });
  const int channels = timelineEngineChannelCounter()(timeline, resolve);
  CaptionFrameComposer::setWordDrawnHook(nullptr);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(drawn.load(), 0);
}

}  // namespace
}  // namespace vorn
