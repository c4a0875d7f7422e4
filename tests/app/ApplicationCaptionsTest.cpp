// Generate Captions from the timeline's toolbar, as a person runs it on a clip.

#include "ApplicationEditorFixture.h"
#include "app/Application.h"
#include "app/MainWindow.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/surfaces/Banner.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "editor/view/EditorView.h"
#include "editor/workspace/EditorAssemblyWorkspace.h"
#include "mediasupport/TestAudio.h"
#include "mediasupport/TestSound.h"
#include "timeline/bars/TimelineToolbar.h"
#include "timeline/panel/TimelineView.h"
#include "support/Waits.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

class ApplicationCaptions : public ApplicationEditorFixture {
 protected:
  static constexpr int kRate = 48000;

  // Three seconds of a steady tone, stereo at 48 kHz, as an audio asset.
  Asset toneAsset(const QString& name, double frequency) {
    constexpr int kSeconds = 3;
    std::vector<float> samples(kRate * kSeconds);
    for (int i = 0; i < kRate * kSeconds; ++i)
      samples[std::size_t(i)] = 0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * frequency * i / kRate));
    return soundAsset(name, samples);
  }

  // `mono` on both sides, stereo at `rate`, as an audio asset.
  Asset soundAsset(const QString& name, const std::vector<float>& mono, int rate = kRate) {
    const QString path = home.path(QStringLiteral("media/") + name + QStringLiteral(".wav"));
    std::vector<float> samples(2 * mono.size());
    for (std::size_t i = 0; i < mono.size(); ++i) samples[2 * i] = samples[2 * i + 1] = mono[i];
    EXPECT_EQ(test::writeTestAudio(path, samples, 2, rate), QString());
    const double seconds = double(mono.size()) / rate;
    Asset asset;
    asset.id = QUuid::createUuid();
    asset.type = Asset::AssetType::audio;
    asset.name = name;
    asset.url = QUrl::fromLocalFile(path);
    asset.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    asset.duration = seconds;
    return asset;
  }

  QList<Clip> captionClips() const {
    QList<Clip> found;
    for (const Track& track : editor()->timelineState().timeline().tracks)
      for (const Clip& clip : track.clips)
        if (clip.captionTranscript) found.append(clip);
    return found;
  }
};

// Clips that hold a 660 Hz tone, a plucked tune and a wordless "aah" sung with a vibrato, and no words: the
// recogniser hears "ah" in the tone, a word on nearly every note of the tune and "of" held over a sung phrase,
// which is no speech to caption (the sung phrase was captioned, its pitch gliding as a voice's does).
TEST_F(ApplicationCaptions, AClipWithoutSpeechSaysSoAndPlacesNoCaption) {
  Project made = project(QStringLiteral("Tone"), {Track::TrackType::video, Track::TrackType::audio});
  const Asset tone = toneAsset(QStringLiteral("tone"), 660);
  const Asset tune = soundAsset(QStringLiteral("tune"), test::pluckedMelody(7.5, 0.5), test::kSpeechRate);
  const Asset aah = soundAsset(QStringLiteral("aah"), test::sungVowel(10, 1.2, 70), test::kSpeechRate);
  made.assets = {tone, tune, aah};
  Clip clip = clipOf(tone, CardKind::audio, 3);
  Clip music = clipOf(tune, CardKind::audio, 7.5);
  music.startTime = 3;
  Clip sung = clipOf(aah, CardKind::audio, 10);
  sung.startTime = 10.5;
  made.timeline.tracks[1].clips = {clip, music, sung};
  ASSERT_NE(open(made), nullptr);
  view->selectSection(EditorSection::editor);
  QCoreApplication::processEvents();

  editor()->timelineState().selectClip(clip.id, false);
  editor()->timelineState().selectClip(music.id, true);
  editor()->timelineState().selectClip(sung.id, true);
  auto* bar = workspace()->timelineView()->findChild<TimelineToolbar*>();
  ASSERT_NE(bar, nullptr);
  VornFoundation::GlyphButton* captions = bar->captionsButton();
  ASSERT_TRUE(QTest::qWaitFor([&] { return captions->options().isEnabled; }, test::kHangMilliseconds));
  QTest::mouseClick(captions, Qt::LeftButton, {}, captions->rect().center());
  VornFoundation::ActionButton* generate = nullptr;
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        generate = app->mainWindow()->findChild<VornFoundation::ActionButton*>(
            QStringLiteral("captions.language.confirm"));
        return generate && generate->isVisible() && generate->isEnabled();
      },
      test::kHangMilliseconds))
      << "the language chooser never offered Generate";
  QTest::mouseClick(generate, Qt::LeftButton, {}, generate->rect().center());

  VornFoundation::Surface::Banner* toast = nullptr;
  const QString expected = QStringLiteral("No speech was found in the selected clip(s).");
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        toast = view->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("editor.toast"));
        return toast && toast->isVisible() && toast->messageLabel()->text() == expected;
      },
      // Generous: the recognition of twenty seconds of sound takes a few on an idle machine, many times that on a
      // loaded one; the toast ends the wait as soon as it shows.
      300000))
      << (editor()->transientMessage() ? editor()->transientMessage()->text.toStdString() : std::string("no message"));
  EXPECT_TRUE(captionClips().isEmpty()) << captionClips().first().captionTranscript->text().toStdString();
}

}  // namespace
}  // namespace vorn
