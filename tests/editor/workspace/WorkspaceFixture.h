#pragma once

#include "canvas/preview/FloatingPreviewCardSession.h"
#include "editor/EditorStateFixture.h"
#include "media/HardwareProfile.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QImage>

#include <memory>

namespace vorn::test {

// An open editor over a project of three tracks (a video track with two clips, an audio track with a clip, an empty
// text track), two canvas cards and a card session for the program monitor. Effects are off so views settle at once.
class WorkspaceFixture : public EditorStateFixture {
 protected:
  static constexpr int kAudioTrackID = 31;
  static constexpr int kTextTrackID = 32;
  static constexpr int kSecondClipID = 21;
  static constexpr int kAudioClipID = 22;
  static constexpr int kImageCardID = 11;

  void SetUp() override {
    EditorStateFixture::SetUp();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical);
  }
  void TearDown() override {
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
    EditorStateFixture::TearDown();
  }

  QUuid videoTrack() const { return uuid(kTrackID); }
  QUuid audioTrack() const { return uuid(kAudioTrackID); }
  QUuid textTrack() const { return uuid(kTextTrackID); }
  QUuid firstClip() const { return uuid(kClipID); }

  Project threeTrackProject() const {
    Project project = sampleProject();
    Track& video = project.timeline.tracks.first();
    video.clips.first().mediaKind = CardKind::video;
    Clip second = video.clips.first();
    second.id = uuid(kSecondClipID);
    second.startTime = 20;
    second.duration = 5;
    video.clips.append(second);
    Track audio;
    audio.id = audioTrack();
    audio.name = QStringLiteral("AUDIO 1");
    audio.type = Track::TrackType::audio;
    Clip sound = video.clips.first();
    sound.id = uuid(kAudioClipID);
    sound.mediaKind = CardKind::audio;
    sound.duration = 6;
    audio.clips.append(sound);
    project.timeline.tracks.append(audio);
    Track text;
    text.id = textTrack();
    text.name = QStringLiteral("TEXT 1");
    text.type = Track::TrackType::text;
    project.timeline.tracks.append(text);
    CanvasCard image = project.canvas.cards.first();
    image.id = uuid(kImageCardID);
    image.kind = CardKind::image;
    image.label = QStringLiteral("Still");
    image.worldPosition = {600, 0};
    project.canvas.cards.append(image);
    return project;
  }

  EditorState& openWorkspaceEditor(const Project& project) {
    writeBundle(project);
    return openEditor(project);
  }

  // A solid image file of one colour.
  QString writeImage(const QString& name, QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    const QString path = dir.path(name);
    image.save(path);
    return path;
  }

  static void settle() { QCoreApplication::sendPostedEvents(); }

  std::unique_ptr<FloatingPreviewCardSession> cardSession = std::make_unique<FloatingPreviewCardSession>();
};

}  // namespace vorn::test
