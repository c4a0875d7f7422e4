/*
 * Checks the plain functions behind the export options screen, and the texts of the progress card,
 * without building any widget. Most tests run a table of inputs against expected values, and a
 * failing row is named by the text streamed after the check. The tests keep no shared state: each
 * builds its own ExportOptions, many of them through projectDefaults(). The last two tests cover
 * ExportProgressTexts, the rest the rules for layout, scope, time, recipes, presets and preview.
 */
#include "export/options/ExportScreenRules.h"

#include "editor/EditorExport.h"
#include "export/options/ExportPreviewParts.h"

#include "export/progress/ExportProgressView.h"
#include "support/FakePlayer.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

// Sets nothing but the output type, so an expectation about any other field, such as H.264 in MP4
// for video, rests on the defaults of ExportOptions.
ExportOptions projectDefaults(ExportOutputType type = ExportOutputType::video) {
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  options.outputType = type;
  return options;
}

TEST(ExportScreenRulesTest, SideColumnsFollowTheWindowBetweenTheirBounds) {
  struct Case {
    double width, recipes, settings, preview;
  };
  // The three widths add up to the window in each row. At 1200 the side columns lie between their
  // bounds, 252 being 21% and 348 being 29% of the width. Those shares of 1000 would be 210 and
  // 290, so the lower bounds 248 and 344 hold; at 2000 they would be 420 and 580, so the upper
  // bounds 292 and 390 hold. The preview takes what is left.
  for (const Case& c : {Case{1000, 248, 344, 408}, Case{2000, 292, 390, 1318}, Case{1200, 252, 348, 600}}) {
    const ExportColumnWidths widths = exportColumnWidths(c.width);
    EXPECT_DOUBLE_EQ(widths.recipes, c.recipes) << c.width;
    EXPECT_DOUBLE_EQ(widths.settings, c.settings) << c.width;
    EXPECT_DOUBLE_EQ(widths.preview, c.preview) << c.width;
  }
}

// Both parts are needed for a lock: the scope must be a canvas card and its kind a medium. Music
// locks to audio, text and sticky notes lock nothing, and a kind given with a project or timeline
// clip scope is ignored.
TEST(ExportScreenRulesTest, OnlyAnExportedMediaCardLocksTheOutputType) {
  const ExportScope card = ExportScope::canvasCard(QUuid::createUuid());
  struct Case {
    ExportScope scope;
    std::optional<CardKind> kind;
    std::optional<ExportOutputType> locked;
  };
  const Case cases[] = {
      {card, CardKind::video, ExportOutputType::video},
      {card, CardKind::image, ExportOutputType::image},
      {card, CardKind::audio, ExportOutputType::audio},
      {card, CardKind::music, ExportOutputType::audio},
      {card, CardKind::text, std::nullopt},
      {card, CardKind::stickyNote, std::nullopt},
      {card, std::nullopt, std::nullopt},
      {ExportScope::project(), CardKind::audio, std::nullopt},
      {ExportScope::timelineClip(QUuid::createUuid()), CardKind::image, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lockedExportOutputType(c.scope, c.kind), c.locked) << c.scope.logLabel().toStdString();
    // The options ask for an image, so the video, audio and music cards show that the lock
    // overrides the user's choice, and the unlocked rows show that the choice is kept.
    const ExportOptions options = projectDefaults(ExportOutputType::image);
    const ExportOutputType effective = c.locked.value_or(ExportOutputType::image);
    EXPECT_EQ(effectiveExportOutputType(c.scope, c.kind, options), effective);
    EXPECT_EQ(effectiveExportOptions(c.scope, c.kind, options).outputType, effective);
  }
}

// A custom range is cut to run from 0 to the duration: -2 to 40 within 10 seconds counts 10, and 2
// to 6.5 counts 4.5. A range that ends before it starts counts 0, never a negative length. The
// other two kinds ignore start and end and count the whole duration, so 5 to 3 still gives 10 for
// the entire project.
TEST(ExportScreenRulesTest, ACustomRangeCountsOnlyItsPartWithinTheScope) {
  struct Case {
    ExportRangeKind kind;
    double start, end, duration, expected;
  };
  const Case cases[] = {
      {ExportRangeKind::custom, 5, 3, 10, 0},          {ExportRangeKind::custom, -2, 40, 10, 10},
      {ExportRangeKind::custom, 2, 6.5, 10, 4.5},      {ExportRangeKind::entireProject, 5, 3, 10, 10},
      {ExportRangeKind::currentSelection, 1, 2, 7, 7},
  };
  for (const Case& c : cases) {
    ExportOptions options = projectDefaults();
    options.range = ExportRange{c.kind, c.start, c.end};
    EXPECT_DOUBLE_EQ(effectiveExportDuration(options, c.duration), c.expected) << c.start << " to " << c.end;
  }
}

// The player's time counts only when no card is previewed, a player is passed and it is ready. A
// time that is not a number falls through to the playhead, here 3.0. The playhead in turn must be
// usable: -4 or no value at all gives 0, so the result is never negative.
TEST(ExportScreenRulesTest, StillFrameTimePrefersTheReadyPlayerThenThePlayhead) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    bool hasCard;
    bool withPlayer;
    bool ready;
    double playerTime;
    std::optional<double> playhead;
    double expected;
  };
  const Case cases[] = {
      {"ready player", false, true, true, 5.9, 2.0, 5.9},
      {"player not ready", false, true, false, 5.9, 2.0, 2.0},
      {"previewed card ignores the player", true, true, true, 5.9, 2.0, 2.0},
      {"previewed card without playhead", true, true, true, 5.9, std::nullopt, 0},
      {"unusable player time", false, true, true, nan, 3.0, 3.0},
      {"negative player time", false, true, true, -1, std::nullopt, 0},
      {"unusable playhead", false, false, false, 0, -4.0, 0},
      {"nothing", false, false, false, 0, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    test::FakePlayer player;
    player.ready = c.ready;
    player.time = c.playerTime;
    ExportOptions options = projectDefaults(ExportOutputType::image);
    options.playheadTime = c.playhead;
    // Rows without a player pass null, which the function has to accept.
    EXPECT_DOUBLE_EQ(exportStillFrameSeconds(c.hasCard, c.withPlayer ? &player : nullptr, options), c.expected)
        << c.name;
  }
}

// Minutes are not carried into hours, so 3725 seconds read 62:05, which is 62 * 60 + 5. Fractions
// are cut, not rounded, so 90.7 reads 01:30, and negative lengths read 00:00.
TEST(ExportScreenRulesTest, TimeTextsWriteWholeMinutesAndSeconds) {
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(exportDurationText(3725), QStringLiteral("62:05"));
  EXPECT_EQ(exportDurationText(90.7), QStringLiteral("01:30"));
  EXPECT_EQ(exportDurationText(-3), QStringLiteral("00:00"));
  EXPECT_EQ(exportTimecodeText(5.9, 24), QStringLiteral("00:05"));
  EXPECT_EQ(exportTimecodeText(5.9, std::nullopt), QStringLiteral("00:05"));
  EXPECT_EQ(exportTimecodeText(-0.5, 24), QStringLiteral("00:00"));
  // An infinite time has no whole number of seconds, and converting it to an integer is undefined
  // in C++, so it has to be caught and shown as zero.
  EXPECT_EQ(exportTimecodeText(inf, 30), QStringLiteral("00:00"));
  // The still's frame is the one its time falls in: 24 steps of 1/24 s, a hair under a second, are frame 24.
  double second = 0;
  for (int step = 0; step < 24; ++step) second += 1.0 / 24;
  // Cutting the sum straight to whole seconds would give 00:00. Going by the frame gives 24 / 24,
  // one full second.
  EXPECT_EQ(exportTimecodeText(second, 24), QStringLiteral("00:01"));
}

TEST(ExportScreenRulesTest, SummaryItemsFollowTheOutputType) {
  ExportOptions audio = projectDefaults(ExportOutputType::audio);
  audio.audio.channels = ExportAudioChannels::stereo;
  audio.audio.sampleRate = ExportAudioSampleRate::k48;
  audio.audio.codec = ExportAudioCodec::aac;
  // The order of the items is part of the check. The size is worked out by the same
  // estimatedSizeMB call the options offer, so this fixes where the number stands and not how
  // large it is.
  EXPECT_EQ(exportSummaryItems(audio, 90.7, 0),
            (QStringList{QStringLiteral("Stereo \u00B7 48 kHz"), QStringLiteral("01:30"), QStringLiteral("AAC"),
                         QStringLiteral("Est. %1 MB").arg(audio.estimatedSizeMB(90.7))}));

  ExportOptions surround = audio;
  surround.audio.channels = ExportAudioChannels::surround51;
  surround.audio.sampleRate = ExportAudioSampleRate::k96;
  surround.audio.codec = ExportAudioCodec::lpcm;
  const QStringList surroundItems = exportSummaryItems(surround, 10, 0);
  // value() returns an empty string for a missing index, so a list that is too short fails the
  // comparison and does not crash the test.
  EXPECT_EQ(surroundItems.value(0), QStringLiteral("5.1 Surround \u00B7 96 kHz"));
  EXPECT_EQ(surroundItems.value(2), QStringLiteral("WAV"));

  ExportOptions still = projectDefaults(ExportOutputType::image);
  still.image.format = ExportImageFormat::png;
  still.image.colorProfile = ExportImageColorProfile::displayP3;
  // The duration of 30 is not shown for an image. The item names the still's time, 5.9 cut to
  // 00:05, and the size is estimated for a duration of 0.
  EXPECT_EQ(exportSummaryItems(still, 30, 5.9),
            (QStringList{QStringLiteral("1920 x 1080"), QStringLiteral("Frame at 00:05"),
                         QStringLiteral("PNG \u00B7 Display P3"),
                         QStringLiteral("Est. %1 MB").arg(still.estimatedSizeMB(0))}));

  ExportOptions video = projectDefaults();
  video.encoding = ExportEncoding::h264;
  video.container = ExportContainer::mp4;
  EXPECT_EQ(exportSummaryItems(video, 3725, 0),
            (QStringList{QStringLiteral("1920 x 1080"), QStringLiteral("62:05"), QStringLiteral("H.264 MP4"),
                         QStringLiteral("Est. %1 MB").arg(video.estimatedSizeMB(3725))}));
}

TEST(ExportScreenRulesTest, TitlesAndFileNamesFollowTheScope) {
  const ExportOptions audio = projectDefaults(ExportOutputType::audio);
  EXPECT_EQ(ExportScope::project().title(std::nullopt, ExportOutputType::video, 24), QStringLiteral("Export Video"));
  EXPECT_EQ(ExportScope::project().title(std::nullopt, ExportOutputType::audio, 24), QStringLiteral("Export Audio"));
  // The extension comes from the options, so the name follows the output type: audio with its
  // default settings gives m4a.
  EXPECT_EQ(ExportScope::project().suggestedFileName(std::nullopt, audio.fileExtension(), std::nullopt, 24),
            QStringLiteral("Project Export.m4a"));
}

TEST(ExportScreenRulesTest, RecipesWriteTheirSettingsAndMatchOnlyThem) {
  // Lists compare in order, so this also fixes the order in which the audio recipes are offered.
  EXPECT_EQ(exportRecipesFor(ExportOutputType::audio),
            (QList<ExportDeliveryRecipe>{ExportDeliveryRecipe::streamingMix, ExportDeliveryRecipe::reviewAudio,
                                         ExportDeliveryRecipe::losslessMaster, ExportDeliveryRecipe::productionPCM}));
  EXPECT_EQ(exportRecipesFor(ExportOutputType::image).size(), 4);
  EXPECT_TRUE(exportRecipesFor(ExportOutputType::video).isEmpty());

  for (ExportDeliveryRecipe recipe : allExportDeliveryRecipes()) {
    ExportOptions options = projectDefaults(exportRecipeOutputType(recipe));
    // Switched on beforehand so that a recipe which needs it off has to write that itself and
    // cannot lean on the default.
    options.audio.normalizeLoudness = true;
    applyExportRecipe(recipe, options);
    EXPECT_EQ(options.outputType, exportRecipeOutputType(recipe)) << "a recipe never writes the output type";
    for (ExportDeliveryRecipe other : allExportDeliveryRecipes()) {
      // After a recipe is applied, it alone may match. Two recipes that write the same settings
      // would both match and fail here, so a new recipe must differ from the others in some
      // setting that matching looks at.
      EXPECT_EQ(exportRecipeMatches(other, options), other == recipe)
          << exportRawValue(recipe).toStdString() << " against " << exportRawValue(other).toStdString();
    }
    ExportOptions wrongType = options;
    // The recipe's settings are all still in place; the output type alone is enough to end the
    // match.
    wrongType.outputType = ExportOutputType::video;
    EXPECT_FALSE(exportRecipeMatches(recipe, wrongType));
  }

  // Turning normalisation on after Streaming Mix takes its mark away.
  ExportOptions mix = projectDefaults(ExportOutputType::audio);
  mix.audio.normalizeLoudness = true;
  // Both starting values differ from what Streaming Mix writes, so the checks below can pass only
  // if the recipe really set them.
  mix.audio.loudnessTargetLUFS = -23;
  applyExportRecipe(ExportDeliveryRecipe::streamingMix, mix);
  EXPECT_FALSE(mix.audio.normalizeLoudness);
  EXPECT_DOUBLE_EQ(mix.audio.loudnessTargetLUFS, -14);
  mix.audio.normalizeLoudness = true;
  EXPECT_FALSE(exportRecipeMatches(ExportDeliveryRecipe::streamingMix, mix));

  // An image recipe marks the preset as customised once and keeps where it came from.
  ExportOptions cover = projectDefaults(ExportOutputType::image);
  cover.apply(ExportPreset::youtube, std::nullopt);
  // A copy taken before the recipe, to show that an image recipe leaves the video encoding alone.
  const ExportOptions untouchedVideo = cover;
  applyExportRecipe(ExportDeliveryRecipe::socialCover, cover);
  EXPECT_EQ(cover.preset, ExportPreset::custom);
  EXPECT_EQ(cover.sourcePreset, ExportPreset::youtube);
  EXPECT_EQ(cover.aspectRatio, ExportAspectRatio::square1x1);
  EXPECT_EQ(cover.encoding, untouchedVideo.encoding);
  applyExportRecipe(ExportDeliveryRecipe::thumbnail, cover);
  EXPECT_EQ(cover.sourcePreset, ExportPreset::youtube) << "an already custom record keeps its source";
}

TEST(ExportScreenRulesTest, PresetCardsSayWhatTheyProduceAndDrawTheirShape) {
  const ProjectResolution uhd{3840, 2160};
  struct Case {
    ExportPreset preset;
    const char* subtitle;
    double glyphWidth, glyphHeight;
  };
  // The longer side of a glyph is 22 and the other follows the aspect ratio: 22 * 9 / 16 is
  // 12.375, swapped for 9:16, and 2.39:1 gives 22 * 100 / 239, about 9.2. The project size passed
  // in matters only to the Match Project subtitle.
  const Case cases[] = {
      {ExportPreset::matchProject, "3840 \u00D7 2160 \u00B7 project settings", 22, 12.375},
      {ExportPreset::reviewCopy, "Fast encode \u00B7 smaller file \u00B7 optional watermark", 22, 12.375},
      {ExportPreset::cinematicMaster, "2.39:1 \u00B7 4K \u00B7 ProRes 422 \u00B7 MOV", 22, 22 * 100 / 239.0},
      {ExportPreset::tikTok, "9:16 \u00B7 1080p \u00B7 H.264", 12.375, 22},
      {ExportPreset::instagramPost, "1:1 \u00B7 1080p \u00B7 H.264", 22, 22},
      {ExportPreset::custom, "16:9 \u00B7 1080p \u00B7 H.264", 22, 12.375},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(exportPresetSubtitle(c.preset, uhd), QString::fromUtf8(c.subtitle))
        << exportRawValue(c.preset).toStdString();
    EXPECT_DOUBLE_EQ(exportPresetGlyphSize(c.preset).width(), c.glyphWidth);
    EXPECT_DOUBLE_EQ(exportPresetGlyphSize(c.preset).height(), c.glyphHeight);
  }
  // Match Project names the size it writes: the export size nearest the project's.
  const struct {
    ProjectResolution project;
    const char* subtitle;
  } sizes[] = {{{640, 360}, "1280 \u00D7 720 \u00B7 project settings"},
               {{1920, 1080}, "1920 \u00D7 1080 \u00B7 project settings"},
               {{1080, 1920}, "1080 \u00D7 1920 \u00B7 project settings"}};
  // The subtitle is also compared with the size apply() really writes, so the two cannot drift
  // apart. A 640 by 360 project, for one, is shown and written as 1280 by 720, and a portrait
  // project stays portrait.
  for (const auto& size : sizes) {
    EXPECT_EQ(exportPresetSubtitle(ExportPreset::matchProject, size.project), QString::fromUtf8(size.subtitle));
    ExportOptions written;
    written.apply(ExportPreset::matchProject, size.project);
    const QSize pixels = written.outputDimensions();
    EXPECT_TRUE(exportPresetSubtitle(ExportPreset::matchProject, size.project)
                    .startsWith(QStringLiteral("%1 \u00D7 %2").arg(pixels.width()).arg(pixels.height())));
  }
}

TEST(ExportScreenRulesTest, APlatformPresetStaysActiveWhileCustomisedFromIt) {
  struct Case {
    ExportPreset preset, sourcePreset;
    bool active;
  };
  // A platform preset counts by itself, whatever its source says. The source is looked at only
  // when the preset is custom, so custom from x is active and custom from reviewCopy is not, while
  // matchProject stays inactive even with youtube as its source.
  for (const Case& c :
       {Case{ExportPreset::tikTok, ExportPreset::matchProject, true}, Case{ExportPreset::custom, ExportPreset::x, true},
        Case{ExportPreset::custom, ExportPreset::reviewCopy, false},
        Case{ExportPreset::matchProject, ExportPreset::youtube, false}}) {
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.preset = c.preset;
    options.sourcePreset = c.sourcePreset;
    EXPECT_EQ(exportIsPlatformPresetActive(options), c.active) << exportRawValue(c.preset).toStdString();
  }
}

TEST(ExportScreenRulesTest, OutputSummaryNamesTheFileAndItsUnusualSettings) {
  ExportOptions audio(ProjectResolution{1920, 1080}, ExportRange{});
  audio.outputType = ExportOutputType::audio;
  audio.audio.channels = ExportAudioChannels::stereo;
  audio.audio.sampleRate = ExportAudioSampleRate::k48;
  audio.audio.normalizeLoudness = false;
  EXPECT_EQ(exportOutputSummary(audio, 0).title, QStringLiteral("Stereo \u00B7 48 kHz"));
  // With normalisation off nothing is unusual, so there are no extra lines. The -23.0 set below is
  // written without its decimals.
  EXPECT_TRUE(exportOutputSummary(audio, 0).lines.isEmpty());
  audio.audio.normalizeLoudness = true;
  audio.audio.loudnessTargetLUFS = -23.0;
  EXPECT_EQ(exportOutputSummary(audio, 0).lines, QStringList{QStringLiteral("Normalize to -23 LUFS (approx.)")});

  ExportOptions image(ProjectResolution{1920, 1080}, ExportRange{});
  image.outputType = ExportOutputType::image;
  image.resolution = ExportResolution::p1080;
  image.aspectRatio = ExportAspectRatio::portrait9x16;
  // For 9:16 the 1080 of the resolution is the short side, so the picture is 1080 wide and 1920
  // high.
  EXPECT_EQ(exportOutputSummary(image, 65.4).title, QStringLiteral("1080 \u00D7 1920"));
  EXPECT_EQ(exportOutputSummary(image, 65.4).lines, QStringList{QStringLiteral("Frame at 01:05")});

  struct Case {
    const char* render;
    const char* tile;
  };
  // Only the word render is dropped to fit the tile; a text without it, such as "~4 min", passes
  // through unchanged.
  for (const Case& c : {Case{"<1s render", "<1s"}, Case{"~12s render", "~12s"}, Case{"~4 min", "~4 min"}}) {
    EXPECT_EQ(exportRenderTileText(QString::fromUtf8(c.render)), QString::fromUtf8(c.tile)) << c.render;
  }
}

TEST(ExportScreenRulesTest, ThePreviewFrameKeepsTheOutputShapeOverItsGrid) {
  // The frame is the largest one of the output's shape that fits, centred in the space. For 1080
  // by 1920 the height limits it: 300 * 1080 / 1920 is 168.75 wide, leaving 115.625 on each side.
  // For 1920 by 1080 the width does: 225 high, with 37.5 above and below.
  EXPECT_EQ(exportFittedFrame(QSizeF(400, 300), QSizeF(1080, 1920)), QRectF(115.625, 0, 168.75, 300));
  EXPECT_EQ(exportFittedFrame(QSizeF(400, 300), QSizeF(1920, 1080)), QRectF(0, 37.5, 400, 225));
  // A zero or infinite side has no usable ratio, so the result is a null rectangle.
  EXPECT_TRUE(exportFittedFrame(QSizeF(400, 300), QSizeF(0, 1080)).isNull());
  EXPECT_TRUE(exportFittedFrame(QSizeF(400, 300), QSizeF(qInf(), 1080)).isNull());
  // Lines start at 0 and come every 48 for as long as they fall within the length, so 100 gets a
  // third line at 96 and 50 does not.
  EXPECT_EQ(exportGridLinePositions(100), (QList<double>{0, 48, 96}));
  EXPECT_EQ(exportGridLinePositions(50), (QList<double>{0, 48}));
  EXPECT_EQ(exportPreviewSubtitle(ExportAspectRatio::cinematic239x1, ExportRangeKind::custom),
            QStringLiteral("2.39:1 Scope, custom range"));
}

TEST(ExportProgressTextsTest, PercentAndTimeTexts) {
  struct Percent {
    double fraction;
    const char* text;
  };
  // Percentages round to the nearest whole number with halves going up: 12.5 becomes 13, and 99.5
  // already reads 100% before the export is finished.
  for (const Percent& c : {Percent{0.004, "0%"}, Percent{0.5, "50%"}, Percent{0.995, "100%"}, Percent{0.125, "13%"}}) {
    EXPECT_EQ(ExportProgressTexts::percent(c.fraction), QString::fromUtf8(c.text)) << c.fraction;
  }
  struct Time {
    double progress, elapsed;
    const char* text;
  };
  // The time remaining is elapsed * (1 - progress) / progress, so 3 seconds at 0.03 give 97
  // seconds, or 01:37. Very early progress gives no estimate: the rows at 0.01 and 0.02 show none
  // and the one at 0.03 does. A negative elapsed time, as when the clock is set back, counts as 0.
  const Time times[] = {
      {0.02, 10, "Elapsed 00:10"},
      {0.03, 3, "Elapsed 00:03 \u00B7 about 01:37 remaining"},
      {0.5, 90, "Elapsed 01:30 \u00B7 about 01:30 remaining"},
      {0.01, 7200, "Elapsed 120:00"},
      {0.5, -5, "Elapsed 00:00 \u00B7 about 00:00 remaining"},
  };
  for (const Time& c : times) {
    EXPECT_EQ(ExportProgressTexts::time(c.progress, c.elapsed), QString::fromUtf8(c.text)) << c.progress;
  }
}

TEST(ExportProgressTextsTest, SummariesAndTitles) {
  using Kind = EditorExport::ExportState::Kind;
  ExportOptions surround = projectDefaults(ExportOutputType::audio);
  surround.audio.channels = ExportAudioChannels::surround51;
  surround.audio.sampleRate = ExportAudioSampleRate::k96;
  // Only the start is compared, which leaves the rest of the text after the sample rate open.
  EXPECT_TRUE(
      ExportProgressTexts::summaryDetail(surround).startsWith(QStringLiteral("5.1 Surround \u00B7 96 kHz \u00B7 ")));
  EXPECT_EQ(ExportProgressTexts::summaryHead(surround), QStringLiteral("Audio"));
  // This text uses the multiplication sign, while exportSummaryItems writes a plain x between the
  // same numbers.
  EXPECT_EQ(ExportProgressTexts::summaryDetail(projectDefaults()),
            QStringLiteral("1920 \u00D7 1080 \u00B7 H.264 \u00B7 MP4"));
  EXPECT_EQ(ExportProgressTexts::title(Kind::preparing, ExportOutputType::image),
            QStringLiteral("Preparing image export\u2026"));
  EXPECT_EQ(ExportProgressTexts::title(Kind::exporting, ExportOutputType::audio), QStringLiteral("Encoding audio"));
  EXPECT_EQ(ExportProgressTexts::accessibilityValue(EditorExport::ExportState::exporting(0.5, surround, {})),
            QStringLiteral("Exporting 50%"));
  EXPECT_EQ(ExportProgressTexts::accessibilityValue(EditorExport::ExportState::failed(QStringLiteral("Disk full"), {})),
            QStringLiteral("Failed: Disk full"));
}

}  // namespace
}  // namespace vorn
