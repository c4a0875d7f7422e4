/*
 * Drives the export details column the way a user would and checks the options record it keeps.
 * show() puts a column built from given options and a context into a window. The tests then write
 * to picker selections, click switches and buttons, or call the column's own methods, and compare
 * options() and the visible texts. Controls are looked up by object name, and a null result often
 * serves as proof that a control is not shown. Since show() replaces window and column together, a
 * test that calls it again must look its controls up afresh.
 */
#include "export/options/ExportDetailsColumn.h"

#include "design/controls/Switch.h"
#include "design/overlay/PopupPicker.h"
#include "design/selection/QualityControl.h"
#include "media/HardwareProfile.h"
#include "render/export/ExportSettings.h"
#include "render/export/ImageExporter.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

namespace vorn {
namespace {

using VornFoundation::PopupPicker;
using VornFoundation::Input::Switch;

// The column in a shown window, with state changes settled at once and input sent through the window.
class ExportDetailsColumnTest : public ::testing::Test {
 protected:
  // The pressure level belongs to a process-wide object, so TearDown has to set it back to nominal
  // or later tests in the same process would run under critical pressure.
  void SetUp() override { HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::critical); }
  void TearDown() override {
    m_window.reset();
    HardwareProfile::shared().handleMemoryPressureEvent(MemoryPressureLevel::nominal);
  }

  // The layout makes the window the parent of the column, so m_column lives exactly as long as
  // m_window and is not deleted separately. Activating the layout at the end settles the geometry
  // before a click computes its position.
  ExportDetailsColumn* show(ExportOptions options, ExportDetailsContext context = {}) {
    m_window = std::make_unique<QWidget>();
    m_window->resize(720, 1100);
    auto* layout = new QVBoxLayout(m_window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    m_column = new ExportDetailsColumn(std::move(options), std::move(context));
    layout->addWidget(m_column);
    m_window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(m_window.get()));
    layout->activate();
    return m_column;
  }

  static ExportOptions defaults(ExportOutputType type = ExportOutputType::video) {
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.outputType = type;
    return options;
  }

  // The visible control of that name: video and audio each have a range picker, video and image a
  // resolution picker.
  template <typename T>
  T* visible(const QString& name) const {
    // Visibility is judged relative to the column, so a control counts as hidden when it or a
    // parent below the column is hidden, whatever the state of the window. If no match is shown
    // the result is null.
    for (T* widget : m_column->findChildren<T*>(name)) {
      if (widget->isVisibleTo(m_column)) return widget;
    }
    return nullptr;
  }
  PopupPicker* picker(const QString& name) const { return visible<PopupPicker>(name); }
  Switch* toggle(const QString& name) const { return visible<Switch>(name); }
  // A choice in a picker's list writes its selection, as this does.
  void choose(const QString& pickerName, const QVariant& value) {
    PopupPicker* target = picker(pickerName);
    ASSERT_TRUE(target) << pickerName.toStdString();
    target->options().selection.set(value);
  }
  // The press goes to the native window at the mapped centre of the widget, so Qt picks the
  // receiver as it does for real input, and a widget covered by another would not get it.
  void click(QWidget* widget) {
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->isVisible());
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(m_window.get(), widget->rect().center()));
  }
  // The marker text keeps a label that does not exist apart from one that is empty. Hidden labels
  // are found too, so tests that care about visibility check it separately.
  QString text(const QString& labelName) const {
    auto* label = m_column->findChild<QLabel*>(labelName);
    return label ? label->text() : QStringLiteral("<none>");
  }
  // An empty result means that the quality box is hidden, which is how the tests see that the
  // codec has no such note.
  QString aacNote() const {
    QWidget* box = visible<QWidget>(QStringLiteral("editor.export.audio.quality"));
    return box ? box->findChild<QLabel*>()->text() : QString();
  }
  // Relies on the row holding exactly two labels, title first and subtitle second. A hidden row or
  // another number of labels gives an empty string, so a changed row layout shows up as a failed
  // comparison.
  QString loudnessSubtitle() const {
    QWidget* row = visible<QWidget>(QStringLiteral("editor.export.audio.normalizeLoudness"));
    const QList<QLabel*> labels = row ? row->findChildren<QLabel*>() : QList<QLabel*>();
    return labels.size() == 2 ? labels[1]->text() : QString();
  }
  // Returns the button even while it is hidden; the tests ask isVisible() to learn whether a
  // warning is up.
  QPushButton* fixButton() const {
    return m_column->findChild<QPushButton*>(QStringLiteral("editor.export.compatibilityWarning.fix"));
  }

  std::unique_ptr<QWidget> m_window;
  ExportDetailsColumn* m_column = nullptr;
};

// The depth picker is hidden for AAC, yet the stored depth still decides the AAC rate: 24-bit
// gives 256 kbps and 32-bit float gives 320 kbps. The test has to switch to LPCM to reach the
// picker and then back again.
TEST_F(ExportDetailsColumnTest, AudioQualityNoteFollowsTheStoredDepth) {
  show(defaults(ExportOutputType::audio));
  EXPECT_EQ(aacNote(), "256 kbps");
  EXPECT_FALSE(picker("editor.export.picker.audio.BIT_DEPTH"));

  choose("editor.export.picker.audio.CODEC", "lpcm");
  EXPECT_TRUE(aacNote().isEmpty());
  ASSERT_TRUE(picker("editor.export.picker.audio.BIT_DEPTH"));
  EXPECT_EQ(picker("editor.export.picker.audio.BIT_DEPTH")->displayText(), "24-bit");
  choose("editor.export.picker.audio.BIT_DEPTH", 32);
  choose("editor.export.picker.audio.CODEC", "aac");
  EXPECT_EQ(aacNote(), "320 kbps");
  EXPECT_EQ(m_column->options().audio.bitDepth, ExportAudioBitDepth::thirtyTwoFloat);

  // Choices the export cannot honour stay stored; only the notice reacts.
  choose("editor.export.picker.audio.SAMPLE_RATE", 96000);
  EXPECT_EQ(m_column->options().audio.sampleRate, ExportAudioSampleRate::k96);
  ASSERT_TRUE(fixButton()->isVisible());
}

// While normalising is off the subtitle reads -14, both for a stored -18.5 and for a stored -23.
// The stored -18.5 lies 4.5 from -14 and 4.5 from -23, and the picker shows the -14 entry.
// Switching off hides the picker but keeps the chosen -23.
TEST_F(ExportDetailsColumnTest, LoudnessTargetShowsTheNearestAndStoresExactLevels) {
  ExportOptions options = defaults(ExportOutputType::audio);
  options.audio.loudnessTargetLUFS = -18.5;
  show(options);
  EXPECT_FALSE(picker("editor.export.audio.loudnessTarget"));
  EXPECT_EQ(loudnessSubtitle(), "Target -14 LUFS (approx.)");
  click(toggle("editor.export.audio.normalizeLoudness.toggle"));
  EXPECT_TRUE(m_column->options().audio.normalizeLoudness);
  ASSERT_TRUE(picker("editor.export.audio.loudnessTarget"));
  EXPECT_EQ(picker("editor.export.audio.loudnessTarget")->displayText(), "Streaming (-14 LUFS)");
  choose("editor.export.audio.loudnessTarget", "broadcast");
  EXPECT_EQ(m_column->options().audio.loudnessTargetLUFS, -23.0);
  EXPECT_EQ(loudnessSubtitle(), "Target -23 LUFS (approx.)");
  click(toggle("editor.export.audio.normalizeLoudness.toggle"));
  EXPECT_FALSE(picker("editor.export.audio.loudnessTarget"));
  EXPECT_EQ(m_column->options().audio.loudnessTargetLUFS, -23.0);
  EXPECT_EQ(loudnessSubtitle(), "Target -14 LUFS (approx.)");
}

// Unlike the video alpha switch, which keeps its value while disabled, choosing JPEG wipes the
// still's alpha setting. Going back to PNG only makes the switch usable, and the user has to turn
// it on again.
TEST_F(ExportDetailsColumnTest, JPEGClearsAndDisablesAlphaAndPNGEnablesItStillOff) {
  show(defaults(ExportOutputType::image));
  Switch* alpha = toggle("editor.export.image.alpha.toggle");
  ASSERT_TRUE(alpha);
  EXPECT_TRUE(alpha->isEnabled());
  choose("editor.export.picker.image.FORMAT", "jpeg");
  EXPECT_FALSE(m_column->options().image.includeAlpha);
  EXPECT_FALSE(alpha->isEnabled());
  EXPECT_EQ(visible<QWidget>("editor.export.image.alpha")->toolTip(), "JPEG does not carry alpha");
  choose("editor.export.picker.image.FORMAT", "png");
  EXPECT_TRUE(alpha->isEnabled());
  EXPECT_FALSE(m_column->options().image.includeAlpha);
  click(alpha);
  EXPECT_TRUE(m_column->options().image.includeAlpha);
}

// The still formats the picker offers are the ones this build writes, HEIF among them, each without a reason
// beside it.
TEST_F(ExportDetailsColumnTest, TheStillFormatPickerOffersEveryFormatThisBuildWrites) {
  show(defaults(ExportOutputType::image));
  PopupPicker* format = picker("editor.export.picker.image.FORMAT");
  ASSERT_TRUE(format);
  QStringList offered;
  for (const VornFoundation::PopupOption& option : format->options().options) {
    if (!option.isDisabled) offered.append(option.value.toString());
    EXPECT_FALSE(option.detail.has_value()) << option.value.toString().toStdString();
  }
  // The lists are compared in order, so moving an entry in the picker fails here as well as adding
  // or dropping one.
  EXPECT_EQ(offered, QStringList({"png", "jpeg", "heif", "tiff16"}));
  for (const ExportImageFormat written :
       {ExportImageFormat::png, ExportImageFormat::jpeg, ExportImageFormat::heif, ExportImageFormat::tiff16})
    EXPECT_TRUE(ImageExporter::canWrite(written));
  choose("editor.export.picker.image.FORMAT", "heif");
  EXPECT_EQ(m_column->options().image.format, ExportImageFormat::heif);
}

// The first switch to custom takes over the rate that was in effect. Later the quality goes to low
// and the resolution to 4K, both of which could suggest another rate, but returning to custom must
// bring back the first number and not seed it again.
TEST_F(ExportDetailsColumnTest, CustomQualitySeedsTheHighRateAndKeepsIt) {
  show(defaults());
  const double high = effectiveVideoBitrateMbps(defaults());
  auto* quality = m_column->findChild<VornFoundation::QualityControl*>("editor.export.quality");
  ASSERT_TRUE(quality);
  quality->options().selection.set(QVariant(QStringLiteral("custom")));
  EXPECT_EQ(m_column->options().quality, ExportQuality::custom);
  EXPECT_EQ(m_column->options().customBitrateMbps, high);
  quality->options().selection.set(QVariant(QStringLiteral("low")));
  choose("editor.export.picker.format.RESOLUTION", "4K");
  quality->options().selection.set(QVariant(QStringLiteral("custom")));
  EXPECT_EQ(m_column->options().customBitrateMbps, high);
  QCoreApplication::processEvents();  // the control takes outside changes after the event that made them
  EXPECT_TRUE(quality->customStepper());

  // A rate stored by another writer is shown as it is; the control's range only bounds what is typed.
  ExportOptions stored = defaults();
  // The stored 500 lies above the control's maximum of 300 and must not be clamped merely by being
  // shown.
  stored.quality = ExportQuality::custom;
  stored.customBitrateMbps = 500;
  show(stored);
  // The earlier pointer went away with the previous column, so the control is looked up again.
  quality = m_column->findChild<VornFoundation::QualityControl*>("editor.export.quality");
  EXPECT_EQ(quality->options().customMbps.get(), 500);
  EXPECT_EQ(quality->options().customMaximum, 300);
}

// With twelve bits stored the picker shows its caption instead of a value, and the depth survives
// the colour space changes that follow. Choosing PQ or HLG turns HDR metadata on, even after the
// user switched it off, and Rec. 709 turns it off and hides the row.
TEST_F(ExportDetailsColumnTest, ColourSpaceDrivesHDRMetadataAndTheTwelveBitLabel) {
  ExportOptions options = defaults();
  options.bitDepth = ExportBitDepth::twelve;
  show(options);
  EXPECT_EQ(picker("editor.export.picker.format.BIT_DEPTH")->displayText(), "BIT DEPTH");
  EXPECT_FALSE(visible<QWidget>("editor.export.hdrMetadata"));

  choose("editor.export.picker.format.COLOR_SPACE", "rec2020PQ");
  EXPECT_TRUE(m_column->options().writeHDRMetadata);
  ASSERT_TRUE(toggle("editor.export.hdrMetadata.toggle"));
  click(toggle("editor.export.hdrMetadata.toggle"));
  EXPECT_FALSE(m_column->options().writeHDRMetadata);
  // Neither the colour space nor the metadata switch marks the preset as customised, in contrast
  // to encoding, container, aspect ratio and resolution.
  EXPECT_EQ(m_column->options().preset, ExportPreset::matchProject);
  choose("editor.export.picker.format.COLOR_SPACE", "rec2020HLG");
  EXPECT_TRUE(m_column->options().writeHDRMetadata);
  choose("editor.export.picker.format.COLOR_SPACE", "rec709");
  EXPECT_FALSE(m_column->options().writeHDRMetadata);
  EXPECT_FALSE(visible<QWidget>("editor.export.hdrMetadata"));
  EXPECT_EQ(m_column->options().bitDepth, ExportBitDepth::twelve);
}

// Alpha can be stored as on under an encoding that does not allow it. The switch is then only
// disabled, so choosing ProRes 4444 makes the old value usable without another click.
TEST_F(ExportDetailsColumnTest, VideoAlphaIsOnlyForProRes4444AndKeepsItsValue) {
  ExportOptions options = defaults();
  options.encoding = ExportEncoding::hevc;
  options.includeAlpha = true;
  show(options);
  Switch* alpha = toggle("editor.export.alpha.toggle");
  ASSERT_TRUE(alpha);
  EXPECT_FALSE(alpha->isEnabled());
  EXPECT_EQ(visible<QWidget>("editor.export.alpha")->toolTip(), "Alpha requires ProRes 4444");
  choose("editor.export.picker.format.ENCODING", "ProRes 4444");
  EXPECT_TRUE(alpha->isEnabled());
  EXPECT_TRUE(m_column->options().includeAlpha);
}

// One starting record, one choice made in one picker, and the record expected afterwards. The
// source preset is checked apart from the preset, because it remembers what a custom record was
// derived from.
struct FormatCase {
  const char* name;
  ExportEncoding encoding;
  ExportContainer container;
  ExportPreset preset;
  const char* picker;
  QVariant choice;
  ExportEncoding wantEncoding;
  ExportContainer wantContainer;
  ExportPreset wantPreset;
  ExportPreset wantSource;
};

// The field the user picks wins and the other one gives way: ProRes 4444 moves MP4 to MOV, while
// M4V moves ProRes 422 to H.264. A pair that already fits, such as HEVC in M4V, stays as it is.
// The preset turns custom in each case, even where nothing needed repair.
TEST_F(ExportDetailsColumnTest, EncodingAndContainerRepairEachOtherAndMarkThePresetCustomised) {
  const FormatCase cases[] = {
      {"ProRes 4444 out of MP4 goes to MOV", ExportEncoding::h264, ExportContainer::mp4, ExportPreset::youtube,
       "editor.export.picker.format.ENCODING", "ProRes 4444", ExportEncoding::proRes4444, ExportContainer::mov,
       ExportPreset::custom, ExportPreset::youtube},
      {"M4V under ProRes 422 brings H.264", ExportEncoding::proRes422, ExportContainer::mov,
       ExportPreset::cinematicMaster, "editor.export.picker.format.CONTAINER", "M4V", ExportEncoding::h264,
       ExportContainer::m4v, ExportPreset::custom, ExportPreset::cinematicMaster},
      {"HEVC keeps M4V", ExportEncoding::h264, ExportContainer::m4v, ExportPreset::x,
       "editor.export.picker.format.ENCODING", "HEVC", ExportEncoding::hevc, ExportContainer::m4v, ExportPreset::custom,
       ExportPreset::x},
      {"an already custom record keeps its source", ExportEncoding::h264, ExportContainer::mp4, ExportPreset::custom,
       "editor.export.picker.format.ENCODING", "HEVC", ExportEncoding::hevc, ExportContainer::mp4, ExportPreset::custom,
       ExportPreset::tikTok},
      {"an aspect ratio customises too", ExportEncoding::h264, ExportContainer::mp4, ExportPreset::youtube,
       "editor.export.picker.format.ASPECT RATIO", "1:1 Square", ExportEncoding::h264, ExportContainer::mp4,
       ExportPreset::custom, ExportPreset::youtube},
  };
  for (const FormatCase& c : cases) {
    ExportOptions options = defaults();
    options.encoding = c.encoding;
    options.container = c.container;
    options.preset = c.preset;
    // The record that is already custom starts from TikTok, a source different from its preset, so
    // overwriting the source with custom would be noticed.
    options.sourcePreset = c.preset == ExportPreset::custom ? ExportPreset::tikTok : c.preset;
    show(options);
    choose(c.picker, c.choice);
    EXPECT_EQ(m_column->options().encoding, c.wantEncoding) << c.name;
    EXPECT_EQ(m_column->options().container, c.wantContainer) << c.name;
    EXPECT_EQ(m_column->options().preset, c.wantPreset) << c.name;
    EXPECT_EQ(m_column->options().sourcePreset, c.wantSource) << c.name;
  }
}

TEST_F(ExportDetailsColumnTest, NativeResolutionIsOfferedOnlyForACardOfKnownSize) {
  ExportOptions options = defaults();
  // The fractional size checks the rounding in the detail text: 1919.6 becomes 1920 and 1080.2
  // becomes 1080.
  options.nativeAssetSize = QSizeF(1919.6, 1080.2);
  show(options, {ExportScope::canvasCard(QUuid::createUuid()), ProjectResolution{1920, 1080}, 10, std::nullopt});
  const auto offered = m_column->resolutionOptions();
  ASSERT_EQ(offered.size(), 5);
  EXPECT_EQ(offered.first().label, "Native");
  EXPECT_EQ(offered.first().detail, QStringLiteral("1920 × 1080"));

  choose("editor.export.picker.format.RESOLUTION", "native");
  EXPECT_TRUE(m_column->options().useNativeAssetSize);
  // Choosing the native size leaves the preset alone, whereas picking a tier below both clears the
  // native flag and makes the preset custom.
  EXPECT_EQ(m_column->options().preset, ExportPreset::matchProject);
  EXPECT_EQ(picker("editor.export.picker.format.RESOLUTION")->displayText(), "Native");
  choose("editor.export.picker.format.RESOLUTION", "1440p");
  EXPECT_FALSE(m_column->options().useNativeAssetSize);
  EXPECT_EQ(m_column->options().resolution, ExportResolution::p1440);
  EXPECT_EQ(m_column->options().preset, ExportPreset::custom);
  const ExportOptions before = m_column->options();
  // 8K is not among the offered values, so the call must leave the whole record unchanged.
  m_column->selectResolution(QStringLiteral("8K"));
  EXPECT_EQ(m_column->options(), before);

  // A project export, or a card of unknown size, has the four tiers only and ignores "native".
  show(options);
  EXPECT_EQ(m_column->resolutionOptions().size(), 4);
  m_column->selectResolution(QStringLiteral("native"));
  EXPECT_FALSE(m_column->options().useNativeAssetSize);
  options.nativeAssetSize.reset();
  show(options, {ExportScope::canvasCard(QUuid::createUuid()), ProjectResolution{1920, 1080}, 10, std::nullopt});
  EXPECT_EQ(m_column->resolutionOptions().size(), 4);
}

// A bound that would cross the other stops at it and does not push it along. With the end at 10, a
// start of 12 becomes 10; with the start at 5, an end of 2 becomes 5.
TEST_F(ExportDetailsColumnTest, CustomRangeOpensOnTheWholeTimelineAndCommitsInOrder) {
  show(defaults(), {ExportScope::project(), ProjectResolution{1920, 1080}, 42.5, std::nullopt});
  EXPECT_FALSE(visible<QWidget>("editor.export.range.start"));
  choose("editor.export.picker.range.kind", "Custom Range");
  EXPECT_EQ(m_column->options().range, (ExportRange{ExportRangeKind::custom, 0, 42.5}));
  EXPECT_TRUE(visible<QWidget>("editor.export.range.start"));
  m_column->commitRangeEnd(10);
  m_column->commitRangeStart(12);
  EXPECT_EQ(m_column->options().range, (ExportRange{ExportRangeKind::custom, 10, 10}));
  m_column->commitRangeStart(5);
  m_column->commitRangeEnd(2);
  EXPECT_EQ(m_column->options().range, (ExportRange{ExportRangeKind::custom, 5, 5}));

  // A stored range that is not empty is kept when the kind changes; only the empty default opened
  // on the full 0 to 42.5 above.
  ExportOptions kept = defaults();
  kept.range = {ExportRangeKind::entireProject, 3, 10};
  show(kept, {ExportScope::project(), ProjectResolution{1920, 1080}, 42.5, std::nullopt});
  choose("editor.export.picker.range.kind", "Custom Range");
  EXPECT_EQ(m_column->options().range, (ExportRange{ExportRangeKind::custom, 3, 10}));
}

TEST_F(ExportDetailsColumnTest, OnePressOfTheFixNormalisesOnce) {
  // An encoding conflict and a platform shape need two presses.
  ExportOptions options = defaults();
  options.preset = options.sourcePreset = ExportPreset::youtube;
  options.aspectRatio = ExportAspectRatio::portrait9x16;
  options.bitDepth = ExportBitDepth::ten;
  show(options);
  EXPECT_EQ(fixButton()->toolTip(), "Adjust aspect ratio to match the active preset");
  // The first press settles only the bit depth, from ten to eight, and leaves the portrait shape
  // with its warning. The second press then changes the shape, which clears the last warning and
  // hides the button.
  click(fixButton());
  EXPECT_EQ(m_column->options().bitDepth, ExportBitDepth::eight);
  EXPECT_EQ(m_column->options().aspectRatio, ExportAspectRatio::portrait9x16);
  EXPECT_EQ(m_column->options().compatibilityWarning(),
            QStringLiteral("YouTube uploads usually perform best as 16:9 landscape."));
  click(fixButton());
  EXPECT_EQ(m_column->options().aspectRatio, ExportAspectRatio::landscape16x9);
  EXPECT_FALSE(fixButton()->isVisible());

  // A frame-rate warning stays whatever the presses.
  ExportOptions frameRate = defaults();
  frameRate.projectFrameRate = 30;
  frameRate.frameRate = ExportFrameRate::fps25;
  show(frameRate);
  click(fixButton());
  click(fixButton());
  EXPECT_EQ(m_column->options(), frameRate);
  EXPECT_TRUE(fixButton()->isVisible());

  show(defaults());
  EXPECT_FALSE(fixButton()->isVisible());
}

// Reset rebuilds the record from the project size in the context, 3840 × 2160, and not from the
// 1920 × 1080 the options began with. The frame rate, channel count, playhead and asset size carry
// over. The custom range and the native flag do not, although Native is still offered.
TEST_F(ExportDetailsColumnTest, ResetKeepsThePreparedFactsAndTheNativeChoice) {
  ExportOptions options = defaults();
  options.apply(ExportPreset::cinematicMaster, std::nullopt);
  options.range = {ExportRangeKind::custom, 2, 8};
  options.projectFrameRate = 30;
  options.projectAudioChannelCount = 2;
  options.playheadTime = 4;
  options.nativeAssetSize = QSizeF(1000, 1000);
  options.useNativeAssetSize = true;
  show(options, {ExportScope::canvasCard(QUuid::createUuid()), ProjectResolution{3840, 2160}, 10, std::nullopt});
  click(m_column->findChild<QPushButton*>("editor.export.details.reset"));
  ExportOptions expected(ProjectResolution{3840, 2160}, ExportRange{});
  expected.projectFrameRate = 30;
  expected.projectAudioChannelCount = 2;
  expected.playheadTime = 4;
  expected.nativeAssetSize = QSizeF(1000, 1000);
  EXPECT_EQ(m_column->options(), expected);
  EXPECT_EQ(m_column->resolutionOptions().first().label, "Native");

  // For an audio export the reset touches only the audio settings, so the HEVC encoding set on the
  // video side must survive it.
  ExportOptions audio = defaults(ExportOutputType::audio);
  audio.audio = {ExportAudioCodec::alac,
                 ExportAudioChannels::mono,
                 ExportAudioBitDepth::sixteen,
                 ExportAudioSampleRate::k96,
                 true,
                 -9};
  audio.encoding = ExportEncoding::hevc;
  show(audio);
  click(m_column->findChild<QPushButton*>("editor.export.details.reset"));
  EXPECT_EQ(m_column->options().audio, defaults().audio);
  EXPECT_EQ(m_column->options().encoding, ExportEncoding::hevc);
}

// The type in the context outranks the one in the options: the second case holds a video record
// but is estimated as audio. At 256 kbps, 60 seconds come to 1.92 MB, shown as ~2 MB.
TEST_F(ExportDetailsColumnTest, OutputEstimatesFollowTheLockedTypeAndStillsTakeNoTime) {
  ExportOptions options = defaults();
  options.resolution = ExportResolution::p2160;
  options.encoding = ExportEncoding::proRes422;
  show(options, {ExportScope::project(), ProjectResolution{1920, 1080}, 60, std::nullopt});
  EXPECT_EQ(text("editor.export.output.size"), "~2100 MB");
  EXPECT_EQ(text("editor.export.output.note"), "large file · editing master");

  show(options,
       {ExportScope::canvasCard(QUuid::createUuid()), ProjectResolution{1920, 1080}, 60, ExportOutputType::audio});
  EXPECT_EQ(text("editor.export.output.size"), "~2 MB");
  EXPECT_EQ(text("editor.export.output.render"), "~3s");
  EXPECT_TRUE(picker("editor.export.picker.audio.CODEC"));

  options.outputType = ExportOutputType::image;
  // The time is cut to whole seconds and not rounded, so 75.9 reads 01:15. The 600-second project
  // has no effect on the render time of a single frame.
  options.playheadTime = 75.9;
  show(options, {ExportScope::project(), ProjectResolution{1920, 1080}, 600, std::nullopt});
  EXPECT_EQ(text("editor.export.output.render"), "<1s");
  EXPECT_EQ(text("editor.export.output.line1"), "Frame at 01:15");
  EXPECT_FALSE(m_column->findChild<QLabel*>("editor.export.output.note")->isVisible());
  EXPECT_EQ(ExportDetailsColumn::stillFrameTimeText(75.9), "01:15");
  // A negative or infinite time falls back to 00:00 instead of producing a meaningless clock text.
  EXPECT_EQ(ExportDetailsColumn::stillFrameTimeText(-3), "00:00");
  EXPECT_EQ(ExportDetailsColumn::stillFrameTimeText(std::numeric_limits<double>::infinity()), "00:00");
}

// The plain values are set one by one, so the test does not lean on the defaults. With them the
// summary is just codec and container, and the list of lines is hidden.
TEST_F(ExportDetailsColumnTest, OutputSummaryListsOnlyTheUnusualVideoSettings) {
  ExportOptions options = defaults();
  options.encoding = ExportEncoding::h264;
  options.container = ExportContainer::mp4;
  options.frameRate = ExportFrameRate::matchProject;
  options.colorSpace = ExportColorSpace::rec709;
  options.bitDepth = ExportBitDepth::eight;
  show(options);
  EXPECT_EQ(text("editor.export.output.subtitle"), "H.264 · MP4");
  EXPECT_FALSE(m_column->findChild<QWidget*>("editor.export.output.lines")->isVisible());
  EXPECT_FALSE(m_column->findChild<QLabel*>("editor.export.output.note")->isVisible());

  options.frameRate = ExportFrameRate::fps59_94;
  options.colorSpace = ExportColorSpace::rec2020PQ;
  options.bitDepth = ExportBitDepth::ten;
  // Updates the existing column and not a new one, so the lines have to appear through a refresh.
  // They are numbered without gaps in the order frame rate, colour, bit depth.
  m_column->setOptions(options);
  EXPECT_EQ(text("editor.export.output.line1"), "Frame rate: 59.94 fps");
  EXPECT_EQ(text("editor.export.output.line2"), "Color: Rec. 2020 PQ (HDR)");
  EXPECT_EQ(text("editor.export.output.line3"), "Bit depth: 10-bit");
  // Checks for null and not for a hidden label: with three unusual settings a fourth line must not
  // exist at all.
  EXPECT_EQ(m_column->findChild<QLabel*>("editor.export.output.line4"), nullptr);
}

}  // namespace
}  // namespace vorn
