/*
 * Exercises the timing of card faces: the caption fade, the delayed reload of image thumbnails,
 * and the order in which modifier previews finish. Settings reach a face through the
 * CanvasEnvironment installed on its host widget and are picked up at the next grab() or
 * refresh(), so each step installs first and then paints or refreshes. Debounce timers and preview
 * jobs go through a ManualScheduler and move only when a test says so, while thumbnail loads
 * finish through the real event loop and are awaited with QSignalSpy. The fade tests also depend
 * on the process-wide HardwareProfile, whose effects intensity decides between easing and jumping.
 */
#include "canvas/cards/AudioCardView.h"
#include "canvas/cards/CardLayoutFade.h"
#include "canvas/cards/ImageCardMediaSurface.h"
#include "canvas/cards/ImageCardView.h"
#include "canvas/cards/ImageThumbnailCache.h"
#include "design/foundation/ControlConventions.h"
#include "editor/CanvasEnvironment.h"
#include "media/HardwareProfile.h"
#include "model/Clip.h"
#include "model/Modifier.h"
#include "model/ModifierValue.h"

#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QEasingCurve>
#include <QImage>
#include <QSignalSpy>
#include <QUrl>
#include <QUuid>
#include <QVariantAnimation>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace vorn {
namespace {

using std::chrono::milliseconds;

// Puts the shared profile under critical memory pressure (effects intensity 0) for the scope.
struct CriticalMemoryPressure {
  CriticalMemoryPressure() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  // Goes to nominal rather than to whatever level was set before, so the scope should be entered
  // from nominal.
  ~CriticalMemoryPressure() { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal); }
};

// Builds a new environment each time: apart from the caption flag, everything is at its default. A
// face shows the change only once it is painted again.
void installCaptions(QWidget& host, bool showCaptions) {
  CanvasEnvironment environment;
  environment.canvasShowCaptions = showCaptions;
  CanvasEnvironment::install(&host, environment);
}

struct FaceCase {
  const char* name;
  // Builds the face inside `host` and hands back the widget and its fade.
  std::function<std::pair<QWidget*, const CardLayoutFade*>(QWidget&)> make;
};

const FaceCase kFaceCases[] = {
    {"image",
     [](QWidget& host) {
       // Parented to the host, which deletes the face when it goes out of scope at the end of each
       // loop round.
       auto* face = new ImageCardView(ImageCardFaceOptions{}, &host);
       return std::pair<QWidget*, const CardLayoutFade*>(face, &face->layoutFade());
     }},
    {"audio",
     [](QWidget& host) {
       auto* face = new AudioCardView(AudioCardFaceOptions{}, &host);
       return std::pair<QWidget*, const CardLayoutFade*>(face, &face->layoutFade());
     }},
};

TEST(CardLayoutFadeTest, CaptionChangesEaseAtFullIntensityAndSettleAtOnceWithoutEffects) {
  // The profile is shared by the whole process, so the level is set here instead of relying on
  // what ran earlier. The exact duration and end values below are those of intensity 1.0.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  ASSERT_EQ(HardwareProfile::shared().effectsIntensity(), 1.0);
  for (const FaceCase& faceCase : kFaceCases) {
    SCOPED_TRACE(faceCase.name);
    QWidget host;
    installCaptions(host, true);
    const auto [face, fade] = faceCase.make(host);
    face->resize(200, 160);

    // The first paint takes the setting as it is.
    face->grab();
    EXPECT_NE(fade->animation().state(), QAbstractAnimation::Running);
    EXPECT_EQ(fade->opacity(true), 1.0);

    // From the second paint on, a changed flag is a transition: this grab() starts the fade from
    // 1.0 down to 0.92.
    installCaptions(host, false);
    face->grab();
    const QVariantAnimation& animation = fade->animation();
    ASSERT_EQ(animation.state(), QAbstractAnimation::Running);
    EXPECT_EQ(animation.duration(), 200);
    EXPECT_EQ(animation.startValue().toDouble(), 1.0);
    EXPECT_DOUBLE_EQ(animation.endValue().toDouble(), 0.92);
    EXPECT_EQ(animation.easingCurve().type(), QEasingCurve::OutCubic);
    // Only a lower bound, because the animation runs on real time and may stand anywhere between
    // 1.0 and its end value 0.92.
    EXPECT_GE(fade->opacity(false), 0.92);

    {
      // The pressure arrives while the fade above is still under way, so the next paint has to
      // stop a running animation and not merely refrain from starting one. Both directions are
      // then checked: captions on gives 1.0 at once, captions off gives 0.92 at once.
      CriticalMemoryPressure pressure;
      ASSERT_EQ(HardwareProfile::shared().effectsIntensity(), 0.0);
      installCaptions(host, true);
      face->grab();
      EXPECT_NE(animation.state(), QAbstractAnimation::Running);
      EXPECT_EQ(fade->opacity(true), 1.0);
      installCaptions(host, false);
      face->grab();
      EXPECT_NE(animation.state(), QAbstractAnimation::Running);
      EXPECT_DOUBLE_EQ(fade->opacity(false), 0.92);
    }
  }
}

// A 1600 × 800 picture on disk and a host whose canvas resolves every asset to it.
struct SurfaceFixture {
  // Declared first and therefore destroyed last, after the host whose resolver points into this
  // folder.
  test::TempDir dir;
  QString path;
  QWidget host;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();

  SurfaceFixture() {
    QImage picture(1600, 800, QImage::Format_RGB32);
    picture.fill(Qt::darkCyan);
    path = dir.path(QStringLiteral("wide.png"));
    // A constructor cannot use ASSERT_*, so a failed save is recorded here and the test carries
    // on.
    EXPECT_TRUE(picture.save(path));
  }
  void installEnvironment(bool isPanning, CanvasCardFidelity fidelity = CanvasCardFidelity::standard) {
    CanvasEnvironment environment;
    environment.canvasIsPanning = isPanning;
    environment.canvasCardFidelity = fidelity;
    environment.canvasImageZoomBucket = ImageZoomBucket::standard;
    // The path is captured by value, so the resolver does not refer back to the fixture. The asset
    // ID is ignored, which lets tests use random IDs.
    environment.assetURLResolver = [path = path](const QUuid&) {
      return std::optional<QUrl>(QUrl::fromLocalFile(path));
    };
    CanvasEnvironment::install(&host, environment);
  }
};

TEST(ImageCardMediaSurfaceTimingTest, ResolutionChangesWaitForTheDebounceAndTheAssetsStagger) {
  // The offset must lie in 0 to 119 ms and be the same on every call for one ID; the exact delay
  // computed further down relies on that repeatability.
  for (int i = 0; i < 16; ++i) {
    const QUuid id = QUuid::createUuid();
    const int stagger = imageLoadStaggerMilliseconds(id);
    EXPECT_GE(stagger, 0);
    EXPECT_LT(stagger, 120);
    EXPECT_EQ(imageLoadStaggerMilliseconds(id), stagger);
  }

  SurfaceFixture fixture;
  fixture.installEnvironment(true);
  ImageCardMediaInputs inputs;
  inputs.card.assetID = QUuid::createUuid();
  ImageCardMediaSurface surface(&fixture.host, inputs);
  // Set before the first refresh() so that any timer the surface starts is counted by the manual
  // scheduler.
  surface.setScheduler(fixture.scheduler);
  QSignalSpy changed(&surface, &ImageCardMediaSurface::changed);

  // The first load during a pan keeps the small bucket and needs no wait.
  surface.refresh();
  ASSERT_TRUE(changed.wait(5000));
  ASSERT_EQ(surface.lastLoadedBucket(), ImageZoomBucket::low);
  EXPECT_EQ(fixture.scheduler->pendingTimers(), 0u);

  // The pan ends with the card at full fidelity: the load waits 150 ms plus the asset's own offset.
  fixture.installEnvironment(false, CanvasCardFidelity::full);
  surface.refresh();
  ASSERT_EQ(fixture.scheduler->pendingTimers(), 1u);
  // With an offset of 37 ms, for example, the delay is 150 + 37 = 187 ms: the timer is still
  // pending at 186 and due at 187.
  const int delay = ImageCardMediaSurface::kDebounceMilliseconds + imageLoadStaggerMilliseconds(inputs.card.assetID);
  fixture.scheduler->advance(milliseconds(delay - 1));
  EXPECT_EQ(fixture.scheduler->pendingTimers(), 1u);

  // Another bucket before the wait ends restarts it and the earlier one is never loaded.
  fixture.installEnvironment(false);
  surface.refresh();
  ASSERT_EQ(fixture.scheduler->pendingTimers(), 1u);
  // By now 2 × (delay − 1) ms have passed since the first request, well beyond its deadline. Still
  // having one pending timer and the low bucket shows that the first wait was replaced, not joined
  // by a second.
  fixture.scheduler->advance(milliseconds(delay - 1));
  EXPECT_EQ(fixture.scheduler->pendingTimers(), 1u);
  EXPECT_EQ(surface.lastLoadedBucket(), ImageZoomBucket::low);
  fixture.scheduler->advance(milliseconds(1));
  EXPECT_EQ(fixture.scheduler->pendingTimers(), 0u);
  changed.clear();
  // wait() reports only signals that arrive while it is waiting, so the load has to complete after
  // the timer fires, not inside advance().
  ASSERT_TRUE(changed.wait(5000));
  EXPECT_EQ(surface.lastLoadedBucket(), ImageZoomBucket::standard);
  ASSERT_TRUE(surface.thumbnail().has_value());
  // 1600 × 800 scaled by 0.64 gives 1024 × 512: the longer side is brought to 1024 and the 2:1
  // shape is kept.
  EXPECT_EQ(surface.thumbnail()->size(), QSize(1024, 512));
}

TEST(ImageCardMediaSurfaceTimingTest, ModifierPreviewOfAnOutdatedPictureIsDropped) {
  SurfaceFixture fixture;
  // Queues preview jobs until runNextBackground() releases them one at a time. The thumbnail load
  // is not held by this, since its signal arrives below while both previews are still waiting.
  fixture.scheduler->holdBackground = true;
  fixture.installEnvironment(true);
  Modifier halfOpacity;
  halfOpacity.id = QUuid::createUuid();
  halfOpacity.kindID = Clip::kOpacityKindID;
  halfOpacity.isEnabled = true;
  // Half opacity makes a finished preview differ in its pixels from its source, which is how the
  // last check tells them apart.
  halfOpacity.parameters.setValue(Clip::kOpacityParameter, ModifierValue::makeDouble(0.5));
  ImageCardMediaInputs inputs;
  inputs.card.id = QUuid::createUuid();
  inputs.card.assetID = QUuid::createUuid();
  inputs.card.modifiers = {halfOpacity};
  QImage snapshot(64, 64, QImage::Format_RGB32);
  snapshot.fill(Qt::darkCyan);
  inputs.snapshotThumbnail = snapshot;
  ImageCardMediaSurface surface(&fixture.host, inputs);
  surface.setScheduler(fixture.scheduler);
  QSignalSpy changed(&surface, &ImageCardMediaSurface::changed);

  // The preview of the snapshot is under way when the loaded thumbnail replaces the snapshot as the source, which
  // starts a second preview.
  surface.refresh();
  ASSERT_TRUE(changed.wait(5000));
  ASSERT_TRUE(surface.thumbnail().has_value());
  const QImage thumbnail = *surface.thumbnail();
  ASSERT_NE(thumbnail.size(), snapshot.size());
  // While its preview is pending, the new picture is shown without the modifier instead of the old
  // snapshot.
  EXPECT_EQ(surface.displayedImage(), thumbnail);
  changed.clear();

  // The snapshot's preview finishes first: it is outdated and changes nothing.
  ASSERT_TRUE(fixture.scheduler->runNextBackground());
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(surface.displayedImage(), thumbnail);

  // The thumbnail's preview is shown.
  ASSERT_TRUE(fixture.scheduler->runNextBackground());
  // Exactly two jobs were queued, one per source; dropping the outdated result did not start
  // another.
  EXPECT_FALSE(fixture.scheduler->runNextBackground());
  EXPECT_EQ(changed.count(), 1);
  const std::optional<QImage> shown = surface.displayedImage();
  ASSERT_TRUE(shown.has_value());
  EXPECT_EQ(shown->size(), thumbnail.size());
  EXPECT_NE(*shown, thumbnail);
}

}  // namespace
}  // namespace vorn
