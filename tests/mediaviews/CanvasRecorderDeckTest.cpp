/*
 * Tests the parts of the recorder deck one by one: the level scale, the time texts, the take's
 * waveform, the round hub button, the tick labels and the setting rows. The arithmetic is checked
 * through static functions with tables of values, and the drawing by rendering a widget into an
 * image and comparing pixels. Waveform envelopes come from a source that holds its callbacks, so a
 * test can look at the widget both before and after the envelope arrives.
 */
#include "RecorderViewsFixture.h"

#include "design/tokens/Palette.h"
#include "editor/TimecodeText.h"
#include "editor/WaveformCache.h"
#include "media/WaveformEnvelope.h"
#include "media/views/CanvasRecorderDeck.h"

#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vorn::test {
namespace {

namespace Scale = RecorderLevelScale;

// Inverse of 20 * log10(amplitude): 0 dBFS gives 1.0 and -20 dBFS gives 0.1.
double amplitudeOf(double dbfs) { return std::pow(10.0, dbfs / 20.0); }

// Thirty segments span -48 to 0 dBFS. At -12 dBFS three quarters of them is 22.5, which rounds to
// 23. At -60 dBFS nothing is lit, yet the level is still read out as a number; -130 dBFS and
// negative input count as silent. An rms of 1.5 is +3.5 dB: the segments stop at 30 while the
// spoken value goes on to 4.
TEST(RecorderLevelScale, LitSegmentsAndAccessibilityFollowTheRmsLevel) {
  struct Case {
    double rms;
    int lit;
    const char* value;
  };
  const Case cases[] = {
      {0.0, 0, "silent"},
      {-1.0, 0, "silent"},
      {amplitudeOf(-130), 0, "silent"},
      {amplitudeOf(-60), 0, "-60 dBFS"},
      {amplitudeOf(-24), 15, "-24 dBFS"},
      {amplitudeOf(-12), 23, "-12 dBFS"},
      {1.0, 30, "0 dBFS"},
      {1.5, 30, "4 dBFS"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Scale::litSegmentCount(c.rms), c.lit) << c.rms;
    EXPECT_EQ(Scale::accessibilityValue(c.rms), QString::fromLatin1(c.value)) << c.rms;
  }
}

TEST(RecorderLevelScale, SegmentsAreGreenThenAmberThenRed) {
  int green = 0, amber = 0, red = 0;
  for (int i = 0; i < Scale::kSegmentCount; ++i) {
    const QColor& c = Scale::segmentColor(i);
    // A comparison adds 1 or 0, so a segment in some other colour would leave the three counts
    // short.
    green += c == Palette::success();
    amber += c == Palette::warning();
    red += c == Palette::danger();
  }
  EXPECT_EQ(green, 22);
  EXPECT_EQ(amber, 4);
  EXPECT_EQ(red, 4);
  // At -12 dBFS the 23rd lit segment (index 22) is the first amber one.
  EXPECT_EQ(Scale::segmentColor(21), Palette::success());
  EXPECT_EQ(Scale::segmentColor(22), Palette::warning());
  EXPECT_EQ(Scale::segmentColor(26), Palette::danger());
}

TEST(RecorderLevelScale, SegmentWidthAndPeakMarker) {
  // The widths agree with thirty segments and 29 gaps of 2: (88 - 58) / 30 = 1 and (118 - 58) / 30
  // = 2. At 40 the gaps alone would not fit, and the width stays at 1.
  EXPECT_EQ(Scale::segmentWidth(88), 1.0);
  EXPECT_EQ(Scale::segmentWidth(40), 1.0);
  EXPECT_EQ(Scale::segmentWidth(118), 2.0);

  struct Case {
    double peak;
    double width;
    std::optional<double> x;
  };
  // The marker follows the same scale, so -24 dBFS sits halfway at 100. Full scale and above stop
  // at 198, 2 short of the width, and a peak below the scale has no marker at all.
  const Case cases[] = {
      {0.0, 200, std::nullopt},
      {amplitudeOf(-60), 200, std::nullopt},
      {amplitudeOf(-24), 200, 100.0},
      {1.0, 200, 198.0},
      {2.0, 200, 198.0},
  };
  for (const Case& c : cases) {
    const std::optional<double> x = Scale::peakMarkerX(c.peak, c.width);
    // Both sides must agree on having a value before either is dereferenced below.
    ASSERT_EQ(x.has_value(), c.x.has_value()) << c.peak;
    if (x) {
      EXPECT_NEAR(*x, *c.x, 1e-9) << c.peak;
    }
  }
}

// With a target of 0 a step keeps 72% of the value: 0.8 becomes 0.576, then 0.41472. A level of
// -60 dBFS lies below the scale and so counts as 0 here. Rising takes one step: -19.2 dBFS is (48
// - 19.2) / 48 = 0.6, reached straight from 0.2.
TEST(RecorderLevelScale, LevelRingRisesAtOnceAndFallsEased) {
  double value = 0.8;
  value = Scale::levelArcStep(value, amplitudeOf(-60));
  EXPECT_NEAR(value, 0.576, 1e-12);
  value = Scale::levelArcStep(value, 0);
  EXPECT_NEAR(value, 0.41472, 1e-12);
  EXPECT_NEAR(Scale::levelArcStep(0.2, amplitudeOf(-19.2)), 0.6, 1e-12);
  EXPECT_NEAR(Scale::levelArcStep(0.875, 0), 0.63, 1e-12);
}

TEST(RecorderLevelScale, MinutesAndSecondsRoundAndClamp) {
  struct Case {
    double seconds;
    const char* text;
  };
  // Seconds round to the nearest before they are split, so 61.6 becomes 62 and reads 01:02.
  // Negative and NaN input read as zero, and the minutes may grow past two digits.
  const Case cases[] = {{0, "00:00"},    {-3, "00:00"}, {NAN, "00:00"},   {0.5, "00:01"},
                        {61.6, "01:02"}, {90, "01:30"}, {59.49, "00:59"}, {6000, "100:00"}};
  for (const Case& c : cases) EXPECT_EQ(formatMinutesSeconds(c.seconds), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(CanvasRecorderTimecode, ReviewingShowsThePlayedPartAndTheTotal) {
  struct Case {
    double total;
    double progress;
    bool reviewing;
    const char* shown;
    const char* total_;
    const char* value;
  };
  // Under review the shown time is total times progress, 90 * 0.5 = 45. Otherwise the progress is
  // ignored: 12.4 s reads 00:12, where 90% of it would read 00:11.
  const Case cases[] = {
      {90, 0.5, true, "00:45", "/ 01:30", "00:45 / 01:30"},
      {90, 1.0, true, "01:30", "/ 01:30", "01:30 / 01:30"},
      {0, 0.5, true, "00:00", "/ 00:00", "00:00 / 00:00"},
      {12.4, 0.9, false, "00:12", "", "00:12"},
  };
  for (const Case& c : cases) {
    const auto texts = CanvasRecorderTimecode::texts(c.total, c.progress, c.reviewing);
    EXPECT_EQ(texts.shown, QString::fromLatin1(c.shown));
    EXPECT_EQ(texts.total, QString::fromLatin1(c.total_));
    EXPECT_EQ(texts.accessibilityValue, QString::fromLatin1(c.value));
  }
}

TEST(CanvasRecorderTakeWaveform, BarsRiseFromTheCentreAndSilenceLeavesGaps) {
  WaveformEnvelope envelope;
  // Both lists hold positive sizes: the maximum reaches up from the centre and the minimum reaches
  // down. Of the four values over 4 px, just 0 and 2 get a bar; the 0.001 at the end leaves none.
  envelope.maxPeaks = {1.0f, 0.0f, 0.5f, 0.0f};
  envelope.minPeaks = {1.0f, 0.0f, 0.0f, 0.001f};
  const QList<QRectF> bars = CanvasRecorderTakeWaveform::bars(envelope, QSizeF(4, 60));
  ASSERT_EQ(bars.size(), 2);
  // A full peak reaches 26.496 px from the centre at y 30, so the first bar is 52.992 px high.
  const double full = 60 * 0.46 * 0.96;
  EXPECT_NEAR(bars[0].top(), 30 - full, 1e-9);
  EXPECT_NEAR(bars[0].height(), 2 * full, 1e-9);
  EXPECT_EQ(bars[0].left(), 0.0);
  EXPECT_EQ(bars[1].left(), 2.0);
  // The third value has no downward part, so its bar ends on the centre line.
  EXPECT_NEAR(bars[1].bottom(), 30.0, 1e-9);
  EXPECT_EQ(bars[1].width(), 1.0);

  WaveformEnvelope silence;
  silence.maxPeaks = QList<float>(100, 0.0f);
  silence.minPeaks = QList<float>(100, 0.0f);
  EXPECT_TRUE(CanvasRecorderTakeWaveform::bars(silence, QSizeF(200, 60)).isEmpty());
  // A width of zero gives no bars even where there is sound.
  EXPECT_TRUE(CanvasRecorderTakeWaveform::bars(envelope, QSizeF(0, 60)).isEmpty());
}

TEST(CanvasRecorderTakeWaveform, DrawsACentreLineUntilTheEnvelopeArrives) {
  // Without a cache no envelope can arrive, so the view stays in its waiting state.
  CanvasRecorderTakeWaveform view(QUrl::fromLocalFile(QStringLiteral("/nowhere/take.m4a")), 60, nullptr);
  view.resize(100, 60);
  QImage image(100, 60, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  view.render(&image);
  const QColor line = image.pixelColor(50, 30);
  const QColor box = image.pixelColor(50, 10);
  EXPECT_NE(line, box);  // the faint line over the dark box
  EXPECT_FALSE(view.envelope().has_value());
}

// Envelopes that arrive when the test says so.
class HeldEnvelopeSource : public WaveformEnvelopeSource {
 public:
  // Notes the request and keeps the callback without calling it; the load stays open until a test
  // takes the callback from the list and runs it.
  void load(const QString& path, int targetCount, Done done) override {
    requests.append({path, targetCount});
    pending.append(std::move(done));
  }
  // Path and target count of each load, in the order they came.
  QList<std::pair<QString, int>> requests;
  // Callbacks not yet answered. The newest is last, which is why the test takes from the end.
  QList<Done> pending;
};

QImage renderedWaveform(CanvasRecorderTakeWaveform& view) {
  QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds undefined pixels, and the view may paint with partly clear colours, so the
  // ground must be set first.
  image.fill(Qt::transparent);
  view.render(&image);
  return image;
}

TEST(CanvasRecorderTakeWaveform, TheCachedEnvelopeReplacesTheLineWithoutTheCallerAsking) {
  auto source = std::make_shared<HeldEnvelopeSource>();
  WaveformCache::Services services;
  // The test keeps its own reference to the source to read the requests and answer them behind the
  // cache.
  services.source = source;
  auto cache = WaveformCache::create(services);
  const QString path = QStringLiteral("/takes/take-7.wav");

  struct Case {
    const char* name;
    float peak;
    bool bars;
  };
  for (const Case& c : {Case{"speech", 0.8f, true}, Case{"silence", 0.0f, false}}) {
    SCOPED_TRACE(c.name);
    // Each case has its own file name; with a shared one the cache could answer the second case
    // with the first one's envelope.
    const QString file = path + QString::fromLatin1(c.name);
    CanvasRecorderTakeWaveform view(QUrl::fromLocalFile(file), 60, cache);
    view.resize(120, 60);
    ASSERT_FALSE(source->requests.isEmpty());
    EXPECT_EQ(source->requests.last(), std::make_pair(file, CanvasRecorderTakeWaveform::kTargetCount));
    const QImage before = renderedWaveform(view);
    // A point near the top that a 0.8 peak does not touch: its bar reaches 21.2 px up from y 30,
    // to about y 8.8.
    const QColor box = before.pixelColor(60, 5);
    EXPECT_NE(before.pixelColor(60, 30), box);  // the centre line

    WaveformEnvelope envelope;
    envelope.maxPeaks = QList<float>(240, c.peak);
    envelope.minPeaks = QList<float>(240, c.peak);
    envelope.duration = 2;
    source->pending.takeLast()(envelope);
    // Runs whatever delivering the envelope posted to the event loop, before the view is asked for
    // it.
    QCoreApplication::processEvents();
    ASSERT_TRUE(view.envelope().has_value());
    const QImage after = renderedWaveform(view);
    if (c.bars) {
      EXPECT_NE(after.pixelColor(60, 15), box);  // a bar reaches above the centre
    } else {
      // An envelope of pure silence differs from none: the waiting line must go although no bar
      // takes its place.
      EXPECT_EQ(after.pixelColor(60, 30), box);  // an empty box, not the line
    }
  }
}

class CanvasRecorderHubTest : public RecorderViewsFixture {};

TEST_F(CanvasRecorderHubTest, OnlyAnEnabledDiscTakesClicks) {
  int clicks = 0;
  auto* hub = place(new CanvasRecorderHub(CanvasRecorderHub::Kind::record, true, 64, QStringLiteral("Record"),
                                          QStringLiteral("canvas-recorder-record-button")));
  QObject::connect(hub, &QAbstractButton::clicked, [&clicks] { ++clicks; });
  EXPECT_EQ(hub->objectName(), QStringLiteral("canvas-recorder-record-button"));
  EXPECT_EQ(hub->accessibleName(), QStringLiteral("Record"));
  EXPECT_EQ(hub->size(), QSize(64, 64));
  EXPECT_EQ(hub->focusPolicy(), Qt::TabFocus);

  click(hub, {32, 32});
  EXPECT_EQ(clicks, 1);
  // The corners lie in the 64 px square but about 42 px from its centre, outside the disc's radius
  // of 32.
  for (QPoint corner : {QPoint(2, 2), QPoint(61, 2), QPoint(2, 61), QPoint(61, 61)}) click(hub, corner);
  EXPECT_EQ(clicks, 1);

  // The same button is turned from record to stop, so the click connection made above stays and
  // the count must not move while it is disabled.
  hub->configure(CanvasRecorderHub::Kind::stop, false, QStringLiteral("Stop"),
                 QStringLiteral("canvas-recorder-stop-button"));
  EXPECT_EQ(hub->drawnOpacity(), CanvasRecorderHub::kDisabledOpacity);
  click(hub, {32, 32});
  EXPECT_EQ(clicks, 1);
  hub->configure(CanvasRecorderHub::Kind::stop, true, QStringLiteral("Stop"),
                 QStringLiteral("canvas-recorder-stop-button"));
  EXPECT_EQ(hub->drawnOpacity(), 1.0);  // effects off: at once
}

TEST(CanvasRecorderHub, PlayGlyphSitsRightOfCentre) {
  // The play glyph moves right by 3% of the hub's size: 64 * 0.03 = 1.92.
  EXPECT_NEAR(CanvasRecorderHub::glyphOffset(CanvasRecorderHub::Kind::play, 64).x(), 1.92, 1e-12);
  EXPECT_EQ(CanvasRecorderHub::glyphOffset(CanvasRecorderHub::Kind::pause, 64), QPointF(0, 0));
  EXPECT_EQ(CanvasRecorderHub::glyphOffset(CanvasRecorderHub::Kind::record, 64), QPointF(0, 0));
}

TEST(CanvasRecorderHub, FadesOverTheEffectsDurationAtFullIntensity) {
  // The fade runs at full effects only, and the level is shared by the whole process, so this test
  // sets it rather than rely on what ran before.
  HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  CanvasRecorderHub hub(CanvasRecorderHub::Kind::stop, false, 64, QStringLiteral("Stop"), QStringLiteral("s"));
  hub.setEnabled(true);
  // The animation is a child object of the hub, which lets the test read its duration and target
  // without waiting for it to run.
  const auto* fade = hub.findChild<QVariantAnimation*>();
  ASSERT_NE(fade, nullptr);
  EXPECT_EQ(fade->duration(), 150);
  EXPECT_EQ(fade->endValue().toDouble(), 1.0);
}

TEST(CanvasRecorderTickStrip, LabelsUseTheMinusSignAndSitOnTheScale) {
  const auto& labels = CanvasRecorderTickStrip::labels();
  ASSERT_EQ(labels.size(), 4);
  EXPECT_EQ(labels[0].text, QStringLiteral("\u221248"));
  EXPECT_EQ(labels[3].text, QStringLiteral("0 dBFS"));
  // The middle labels stand at a half and three quarters of the scale, where -24 and -12 dBFS
  // fall.
  EXPECT_EQ(Scale::position(labels[1].db), 0.5);
  EXPECT_EQ(Scale::position(labels[2].db), 0.75);
}

TEST(CanvasRecorderSettingRow, LongLabelsAreCutInTheMiddle) {
  auto* trailing = new QWidget;
  trailing->setFixedSize(40, 20);
  CanvasRecorderSettingRow row(QStringLiteral("mic"), QStringLiteral("A very long input device name that cannot fit"),
                               trailing);
  row.setFixedSize(160, 34);
  row.show();  // a hidden widget hears of its new size only when shown
  const QString shown = row.shownLabel();
  EXPECT_TRUE(shown.startsWith(QStringLiteral("A"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("fit"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
  EXPECT_EQ(row.minimumHeight(), 34);
  // QRect::right() is the left edge plus the width minus 1, so a margin of 8 in a 160 px row gives
  // 151.
  EXPECT_EQ(trailing->geometry().right(), 160 - 8 - 1);
}

}  // namespace
}  // namespace vorn::test
