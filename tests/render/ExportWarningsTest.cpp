/*
 * Checks what ExportOptions reports about a chosen export: the warning text and compatibility
 * flag, the fields a preset rewrites, the estimates of size and render time, and the summary
 * lines. The tests walk tables of cases, build an options object, change the fields under test and
 * compare the answers with literal values. Fields that a case leaves alone keep their defaults, so
 * many expected results rest on those defaults as much as on the lines of the case. Each options
 * object is local to its test, so no state passes from one test to another.
 */
#include "render/export/ExportOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace vorn {
namespace {

// Sets nothing but the output type, so a case's own change is the only other difference from the
// defaults. The cases lean on this: "H.264 with PQ" names no encoding and "H.264 at 10 bits" only
// raises the depth, so another default encoding would change what they exercise.
ExportOptions warningBase(ExportOutputType type) {
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  options.outputType = type;
  return options;
}

// The text and the flag are separate expectations because neither settles the other. 5.1 over
// stereo has a text and stays compatible, while ProRes 4444 with alpha at 8 bits has no text and
// is not compatible.
struct WarningCase {
  const char* name;
  ExportOutputType type;
  std::function<void(ExportOptions&)> change;
  const char* warning;  // nullptr: none
  bool compatible;
};

// At most one text comes back even when several rules apply, so the overlapping cases pin the
// order of the rules. Moving a check in compatibilityWarning() can change which text wins without
// changing whether one appears.
TEST(ExportWarningsTest, TheFirstWarningThatAppliesAndWhetherTheRecordExportsAsChosen) {
  const WarningCase cases[] = {
      {"JPEG with alpha and Rec. 2020 warns of alpha first", ExportOutputType::image,
       [](ExportOptions& o) {
         o.image = {ExportImageFormat::jpeg, ExportImageColorProfile::rec2020, true};
       },
       "JPEG does not carry alpha — transparency will be flattened to black.", false},
      {"JPEG with Rec. 2020", ExportOutputType::image,
       [](ExportOptions& o) {
         // Only the alpha flag differs from the case before, which lets the colour profile rule
         // surface once the alpha rule no longer applies.
         o.image = {ExportImageFormat::jpeg, ExportImageColorProfile::rec2020, false};
       },
       "JPEG with Rec.2020 has limited viewer support.", false},
      {"HEIF with Rec. 2020", ExportOutputType::image,
       [](ExportOptions& o) {
         // Alpha and Rec. 2020 are both on, as in the first JPEG case, so this fails if either
         // JPEG rule stops looking at the format.
         o.image = {ExportImageFormat::heif, ExportImageColorProfile::rec2020, true};
       },
       nullptr, true},
      {"AAC at 96 kHz", ExportOutputType::audio,
       [](ExportOptions& o) { o.audio.sampleRate = ExportAudioSampleRate::k96; },
       "AAC doesn't support 96 kHz — sample rate will drop to 48 kHz.", false},
      {"ALAC at 96 kHz", ExportOutputType::audio,
       [](ExportOptions& o) {
         // The rate is the same as in the AAC case and only the codec changes, which shows that
         // the 96 kHz limit belongs to AAC and not to audio exports in general.
         o.audio.codec = ExportAudioCodec::alac;
         o.audio.sampleRate = ExportAudioSampleRate::k96;
       },
       nullptr, true},
      {"FLAC is written as FLAC, so it is compatible without a warning", ExportOutputType::audio,
       [](ExportOptions& o) {
         o.audio.codec = ExportAudioCodec::flac;
         o.audio.sampleRate = ExportAudioSampleRate::k96;
       },
       nullptr, true},
      {"5.1 over a stereo source", ExportOutputType::audio,
       [](ExportOptions& o) {
         o.audio.channels = ExportAudioChannels::surround51;
         // The fallback depends on this count. One or two channels give the stereo text and six
         // give none; leaving the count unset also gives none, so an unknown source must not be
         // treated as stereo.
         o.projectAudioChannelCount = 2;
       },
       "Source audio is stereo — 5.1 will fall back to stereo.", true},
      {"5.1 over a mono source reads the same", ExportOutputType::audio,
       [](ExportOptions& o) {
         o.audio.channels = ExportAudioChannels::surround51;
         o.projectAudioChannelCount = 1;
       },
       "Source audio is stereo — 5.1 will fall back to stereo.", true},
      {"5.1 over six channels", ExportOutputType::audio,
       [](ExportOptions& o) {
         o.audio.channels = ExportAudioChannels::surround51;
         o.projectAudioChannelCount = 6;
       },
       nullptr, true},
      {"5.1 with no channel count", ExportOutputType::audio,
       [](ExportOptions& o) { o.audio.channels = ExportAudioChannels::surround51; }, nullptr, true},
      {"H.264 with PQ", ExportOutputType::video, [](ExportOptions& o) { o.colorSpace = ExportColorSpace::rec2020PQ; },
       "HDR requires HEVC or ProRes.", false},
      {"H.264 at 10 bits", ExportOutputType::video, [](ExportOptions& o) { o.bitDepth = ExportBitDepth::ten; },
       "H.264 is 8-bit only — switch to HEVC or ProRes for 10-bit.", false},
      {"HEVC HDR at 8 bits", ExportOutputType::video,
       [](ExportOptions& o) {
         // HEVC satisfies the encoding rule for HDR, so the untouched 8-bit depth is what triggers
         // the text. The next case passes at twelve bits, so the depth rule is a minimum and not a
         // test for exactly ten.
         o.encoding = ExportEncoding::hevc;
         o.colorSpace = ExportColorSpace::rec2020HLG;
       },
       "HDR requires 10-bit — switch to a higher bit depth.", false},
      {"HEVC HDR at 12 bits", ExportOutputType::video,
       [](ExportOptions& o) {
         o.encoding = ExportEncoding::hevc;
         o.colorSpace = ExportColorSpace::rec2020HLG;
         o.bitDepth = ExportBitDepth::twelve;
       },
       nullptr, true},
      {"ProRes 422 with alpha in MP4 warns of alpha", ExportOutputType::video,
       [](ExportOptions& o) {
         // The container stays at its default, so this export breaks both the alpha rule and the
         // MOV rule for ProRes. The alpha text has to win.
         o.encoding = ExportEncoding::proRes422;
         o.includeAlpha = true;
       },
       "ProRes 422 doesn't carry alpha — switch to ProRes 4444.", false},
      {"ProRes 4444 in M4V", ExportOutputType::video,
       [](ExportOptions& o) {
         o.encoding = ExportEncoding::proRes4444;
         o.container = ExportContainer::m4v;
       },
       "ProRes requires the MOV container.", false},
      {"ProRes 4444 with alpha at 8 bits changes without a text", ExportOutputType::video,
       [](ExportOptions& o) {
         // Encoding, container and alpha agree here, so no rule has a text to give. The depth is
         // still the default 8 bits, which this combination does not keep, and isCompatible() has
         // to report that on its own.
         o.encoding = ExportEncoding::proRes4444;
         o.container = ExportContainer::mov;
         o.includeAlpha = true;
       },
       nullptr, false},
      {"30 fps project exported at 29.97", ExportOutputType::video,
       [](ExportOptions& o) {
         o.projectFrameRate = 30;
         // A rate mismatch is only advice: the text appears but the export stays compatible, since
         // the chosen rate itself is honoured.
         o.frameRate = ExportFrameRate::fps29_97;
       },
       "Project is 30 fps — export will duplicate or drop frames.", true},
      {"29.97 project at 29.97", ExportOutputType::video,
       [](ExportOptions& o) {
         // This is 30000/1001 cut to eight decimals. It has to count as equal to the 29.97 choice,
         // so an exact comparison against the full fraction would raise a false warning here.
         o.projectFrameRate = 29.97002997;
         o.frameRate = ExportFrameRate::fps29_97;
       },
       nullptr, true},
      {"23.976 project at 24 names its rate with decimals", ExportOutputType::video,
       [](ExportOptions& o) {
         // 24000 / 1001 is 23.97602..., and the text shows it as 23.976, while a whole rate such
         // as 30 is shown without decimals.
         o.projectFrameRate = 24000.0 / 1001;
         o.frameRate = ExportFrameRate::fps24;
       },
       "Project is 23.976 fps — export will duplicate or drop frames.", true},
      {"matching the project never warns", ExportOutputType::video, [](ExportOptions& o) { o.projectFrameRate = 24; },
       nullptr, true},
      {"YouTube in portrait", ExportOutputType::video,
       [](ExportOptions& o) {
         // Both fields are set because they describe an unmodified preset; the custom cases
         // further down separate them. Unlike the frame-rate text, a platform hint also makes the
         // export incompatible.
         o.preset = o.sourcePreset = ExportPreset::youtube;
         o.aspectRatio = ExportAspectRatio::portrait9x16;
       },
       "YouTube uploads usually perform best as 16:9 landscape.", false},
      {"YouTube in portrait at 10 bits warns of the encoding", ExportOutputType::video,
       [](ExportOptions& o) {
         o.preset = o.sourcePreset = ExportPreset::youtube;
         o.aspectRatio = ExportAspectRatio::portrait9x16;
         // The portrait shape would still earn the YouTube hint, but a depth that H.264 cannot
         // carry is reported ahead of it.
         o.bitDepth = ExportBitDepth::ten;
       },
       "H.264 is 8-bit only — switch to HEVC or ProRes for 10-bit.", false},
      {"a frame-rate mismatch comes before the platform hint", ExportOutputType::video,
       [](ExportOptions& o) {
         // The default aspect ratio does not suit TikTok, so two rules apply. The frame-rate text
         // is the one returned, yet the flag is false because of the aspect ratio: a mismatch of
         // rates alone leaves it true, as in the 30 fps case.
         o.preset = o.sourcePreset = ExportPreset::tikTok;
         o.projectFrameRate = 25;
         o.frameRate = ExportFrameRate::fps30;
       },
       "Project is 25 fps — export will duplicate or drop frames.", false},
      {"custom from Instagram Post in 16:9", ExportOutputType::video,
       [](ExportOptions& o) {
         o.preset = ExportPreset::custom;
         // With the preset on custom, the hint follows the preset that the settings came from, so
         // editing an Instagram Post export does not silence its advice.
         o.sourcePreset = ExportPreset::instagramPost;
       },
       "Instagram Post exports are usually 1:1 square.", false},
      {"custom from Review Copy in portrait", ExportOutputType::video,
       [](ExportOptions& o) {
         o.preset = ExportPreset::custom;
         // Review Copy carries no platform hint, so a portrait shape is accepted even though the
         // same shape warns for YouTube.
         o.sourcePreset = ExportPreset::reviewCopy;
         o.aspectRatio = ExportAspectRatio::portrait9x16;
       },
       nullptr, true},
      {"the video warnings leave an audio export alone", ExportOutputType::audio,
       [](ExportOptions& o) {
         // In a video export these two settings give the ProRes 422 alpha text. They can linger
         // after the user switches the output type, so the video rules must look at the type
         // first.
         o.encoding = ExportEncoding::proRes422;
         o.includeAlpha = true;
       },
       nullptr, true},
  };
  for (const WarningCase& c : cases) {
    ExportOptions options = warningBase(c.type);
    c.change(options);
    // A null pointer becomes an empty optional and not an empty string, so a method that returned
    // "" for no warning would fail. The literals hold dashes outside ASCII and need decoding as
    // UTF-8.
    const std::optional<QString> expected = c.warning ? std::optional(QString::fromUtf8(c.warning)) : std::nullopt;
    EXPECT_EQ(options.compatibilityWarning(), expected) << c.name;
    EXPECT_EQ(options.isCompatible(), c.compatible) << c.name;
  }
}

// Runs each platform twice, first in a shape it does not want and then in its own, so both the
// wording and the condition that clears it are covered.
TEST(ExportWarningsTest, EveryPlatformHasItsHint) {
  const struct {
    ExportPreset preset;
    const char* hint;
  } cases[] = {
      {ExportPreset::cinematicMaster, "Cinematic Master exports are usually 2.39:1 scope."},
      {ExportPreset::youtube, "YouTube uploads usually perform best as 16:9 landscape."},
      {ExportPreset::youtubeShorts, "YouTube Shorts exports are usually 9:16 portrait."},
      {ExportPreset::instagramReels, "Instagram Reels exports are usually 9:16 portrait."},
      {ExportPreset::instagramPost, "Instagram Post exports are usually 1:1 square."},
      {ExportPreset::instagramStory, "Instagram Stories are usually 9:16 portrait."},
      {ExportPreset::tikTok, "TikTok exports are usually 9:16 portrait."},
      {ExportPreset::x, "X uploads usually perform best as 16:9 landscape."},
  };
  for (const auto& c : cases) {
    ExportOptions options = warningBase(ExportOutputType::video);
    options.preset = options.sourcePreset = c.preset;
    // 4:3 is not the preferred shape of any platform in the table, which makes it a mismatch for
    // all of them.
    options.aspectRatio = ExportAspectRatio::classic4x3;
    EXPECT_EQ(options.compatibilityWarning(), QString::fromUtf8(c.hint));
    // The result is dereferenced unchecked, so a preset added to this table must have a platform
    // aspect ratio. Only the shape changes between the two checks, so it alone has to clear the
    // hint.
    options.aspectRatio = *platformAspectRatio(c.preset);
    EXPECT_EQ(options.compatibilityWarning(), std::nullopt);
  }
}

// The resolution follows the short side of the project: 3840x2160 matches p2160 and 1080x1350
// matches p1080. Review Copy keeps the shape but comes down to p1080 for a 2160x2160 project,
// while the platform, cinematic and custom presets ignore the project altogether.
TEST(ExportWarningsTest, ApplyingAPresetSetsItsSixFieldsOnly) {
  const struct {
    const char* name;
    ExportPreset preset;
    std::optional<ProjectResolution> project;
    ExportResolution resolution;
    ExportAspectRatio aspect;
    ExportEncoding encoding;
    ExportContainer container;
  } cases[] = {
      {"match a 4K project", ExportPreset::matchProject, ProjectResolution{3840, 2160}, ExportResolution::p2160,
       ExportAspectRatio::landscape16x9, ExportEncoding::h264, ExportContainer::mp4},
      {"match a 4:5 project", ExportPreset::matchProject, ProjectResolution{1080, 1350}, ExportResolution::p1080,
       ExportAspectRatio::portrait4x5, ExportEncoding::h264, ExportContainer::mp4},
      {"review copy of a 4K square", ExportPreset::reviewCopy, ProjectResolution{2160, 2160}, ExportResolution::p1080,
       ExportAspectRatio::square1x1, ExportEncoding::h264, ExportContainer::mp4},
      {"match without a project", ExportPreset::matchProject, std::nullopt, ExportResolution::p1080,
       ExportAspectRatio::landscape16x9, ExportEncoding::h264, ExportContainer::mp4},
      {"cinematic master", ExportPreset::cinematicMaster, ProjectResolution{1280, 720}, ExportResolution::p2160,
       ExportAspectRatio::cinematic239x1, ExportEncoding::proRes422, ExportContainer::mov},
      {"TikTok", ExportPreset::tikTok, ProjectResolution{3840, 2160}, ExportResolution::p1080,
       ExportAspectRatio::portrait9x16, ExportEncoding::h264, ExportContainer::mp4},
      {"Instagram Post", ExportPreset::instagramPost, std::nullopt, ExportResolution::p1080,
       ExportAspectRatio::square1x1, ExportEncoding::h264, ExportContainer::mp4},
      {"X", ExportPreset::x, std::nullopt, ExportResolution::p1080, ExportAspectRatio::landscape16x9,
       ExportEncoding::h264, ExportContainer::mp4},
      {"custom", ExportPreset::custom, ProjectResolution{1080, 1920}, ExportResolution::p1080,
       ExportAspectRatio::landscape16x9, ExportEncoding::h264, ExportContainer::mp4},
  };
  for (const auto& c : cases) {
    // Starts from values unlike those a preset would give, such as a 12-bit PQ project, a custom
    // range and FLAC audio. If apply() reset one of these instead of leaving it alone, the
    // comparison at the end would show it.
    ExportOptions options(ProjectResolution{640, 480}, "Rec. 2020 PQ", 12, ExportRange{ExportRangeKind::custom, 1, 2});
    options.preset = ExportPreset::custom;
    options.sourcePreset = ExportPreset::youtube;
    options.outputType = ExportOutputType::audio;
    options.quality = ExportQuality::custom;
    options.customBitrateMbps = 30;
    options.includeAlpha = true;
    options.projectFrameRate = 25;
    options.nativeAssetSize = QSizeF(10, 10);
    options.useNativeAssetSize = true;
    options.audio.codec = ExportAudioCodec::flac;
    // The copy has to be taken before apply() runs; otherwise an unwanted change would be in both
    // objects and go unnoticed.
    ExportOptions expected = options;
    options.apply(c.preset, c.project);
    // A preset becomes its own source, which clears any earlier "modified" state. These two and
    // the four fields below are the only ones allowed to differ.
    expected.preset = expected.sourcePreset = c.preset;
    expected.resolution = c.resolution;
    expected.aspectRatio = c.aspect;
    expected.encoding = c.encoding;
    expected.container = c.container;
    EXPECT_EQ(options, expected) << c.name;
  }
}

// Also fixes resolution and encoding, the inputs that drive the video estimates. Audio and image
// cases pass large video settings through here on purpose, to show that they have no influence.
ExportOptions estimateBase(ExportOutputType type, ExportResolution resolution, ExportEncoding encoding) {
  ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
  options.outputType = type;
  options.resolution = resolution;
  options.encoding = encoding;
  return options;
}

// One minute of 1080p H.264 is 75 MB, or 10 Mbps: 60 × 10 / 8. At 480 s that gives exactly 600 MB,
// which is not yet large; at 481 s it gives 601.25, rounded to 601, which is. 4K HEVC and ProRes
// get a note of their own, so even a 3 MB clip can count as large.
TEST(ExportWarningsTest, EstimatesOfSizeRenderTimeAndLargeFiles) {
  // Converting a double beyond the range of qint64 is undefined in C++, so infinite and huge
  // durations must be capped before the cast. NaN has to end up like zero or a negative length: 1
  // MB and under a second.
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const struct {
    const char* name;
    ExportOptions options;
    double duration;
    qint64 sizeMB;
    const char* renderText;
    const char* note;  // nullptr: not large
  } cases[] = {
      {"a minute of 1080p H.264", estimateBase(ExportOutputType::video, ExportResolution::p1080, ExportEncoding::h264),
       60, 75, "~27s render", nullptr},
      {"a minute of 4K ProRes 422",
       estimateBase(ExportOutputType::video, ExportResolution::p2160, ExportEncoding::proRes422), 60, 2100,
       "~2 min render", "large file · editing master"},
      {"a second of 4K HEVC", estimateBase(ExportOutputType::video, ExportResolution::p2160, ExportEncoding::hevc), 1,
       3, "~3s render", "large file · 4K"},
      {"1080p H.264 at exactly 600 MB",
       estimateBase(ExportOutputType::video, ExportResolution::p1080, ExportEncoding::h264), 480, 600, "~4 min render",
       nullptr},
      {"1080p H.264 beyond 600 MB",
       estimateBase(ExportOutputType::video, ExportResolution::p1080, ExportEncoding::h264), 481, 601, "~4 min render",
       "large file"},
      {"zero length video", estimateBase(ExportOutputType::video, ExportResolution::p1080, ExportEncoding::h264), 0, 1,
       "<1s render", nullptr},
      {"negative length video", estimateBase(ExportOutputType::video, ExportResolution::p720, ExportEncoding::hevc),
       -30, 1, "<1s render", nullptr},
      {"NaN length video", estimateBase(ExportOutputType::video, ExportResolution::p720, ExportEncoding::hevc), nan, 1,
       "<1s render", nullptr},
      {"an endless video saturates instead of wrapping",
       estimateBase(ExportOutputType::video, ExportResolution::p720, ExportEncoding::h264), inf,
       std::numeric_limits<qint64>::max(), "~9223372036854775807 min render", "large file"},
      {"a huge video saturates", estimateBase(ExportOutputType::video, ExportResolution::p720, ExportEncoding::h264),
       1e300, std::numeric_limits<qint64>::max(), "~9223372036854775807 min render", "large file"},
      {"a 1080p PNG", estimateBase(ExportOutputType::image, ExportResolution::p1080, ExportEncoding::proRes4444), 0, 3,
       "<1s render", nullptr},
      {"a still is never large", estimateBase(ExportOutputType::image, ExportResolution::p2160, ExportEncoding::h264),
       1e9, 12, "<1s render", nullptr},
      {"a minute of AAC at 256",
       estimateBase(ExportOutputType::audio, ExportResolution::p2160, ExportEncoding::proRes422), 60, 2, "~3s render",
       nullptr},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.options.estimatedSizeMB(c.duration), c.sizeMB) << c.name;
    EXPECT_EQ(c.options.renderTimeText(c.duration), QString::fromUtf8(c.renderText)) << c.name;
    const std::optional<QString> note = c.note ? std::optional(QString::fromUtf8(c.note)) : std::nullopt;
    EXPECT_EQ(c.options.largeFileNote(c.duration), note) << c.name;
    // The flag and the note must agree, so a caller may test either one.
    EXPECT_EQ(c.options.isLargeFile(c.duration), c.note != nullptr) << c.name;
  }
}

TEST(ExportWarningsTest, AudioRatesSizesAndSummaries) {
  const struct {
    const char* name;
    // The initialisers run codec, channels, bit depth, sample rate. Cases that stop after the
    // depth use the default rate of 48 kHz.
    ExportAudioSettings audio;
    qint64 bitsPerSecond;
    qint64 hourMB;
    const char* summary;
  } cases[] = {
      {"AAC 128",
       {ExportAudioCodec::aac, ExportAudioChannels::stereo, ExportAudioBitDepth::sixteen},
       128000,
       58,
       "AAC · 128 kbps"},
      {"AAC reads its depth as a bitrate",
       {ExportAudioCodec::aac, ExportAudioChannels::mono, ExportAudioBitDepth::thirtyTwoFloat},
       320000,
       144,
       "AAC · 320 kbps"},
      {"48 kHz stereo 24-bit WAV",
       {ExportAudioCodec::lpcm, ExportAudioChannels::stereo, ExportAudioBitDepth::twentyFour},
       2304000,
       1037,
       "WAV · 24-bit PCM"},
      {"ALAC 5.1 at 96 kHz",
       {ExportAudioCodec::alac, ExportAudioChannels::surround51, ExportAudioBitDepth::sixteen,
        ExportAudioSampleRate::k96},
       5529600,
       2488,
       "ALAC · 16-bit"},
      {"FLAC sizes like ALAC",
       {ExportAudioCodec::flac, ExportAudioChannels::surround51, ExportAudioBitDepth::sixteen,
        ExportAudioSampleRate::k96},
       5529600,
       2488,
       "FLAC · 16-bit"},
      {"44.1 kHz mono float ALAC",
       {ExportAudioCodec::alac, ExportAudioChannels::mono, ExportAudioBitDepth::thirtyTwoFloat,
        ExportAudioSampleRate::k44_1},
       846720,
       381,
       "ALAC · 32-bit float"},
  };
  for (const auto& c : cases) {
    // 4K ProRes 4444 would make a video large by itself; here only the 600 MB limit may decide.
    ExportOptions options = estimateBase(ExportOutputType::audio, ExportResolution::p2160, ExportEncoding::proRes4444);
    options.audio = c.audio;
    EXPECT_EQ(options.audioBitsPerSecond(), c.bitsPerSecond) << c.name;
    EXPECT_EQ(options.estimatedSizeMB(3600), c.hourMB) << c.name;
    EXPECT_EQ(options.isLargeFile(3600), c.hourMB > 600) << c.name;
    EXPECT_EQ(options.audioSummary(), QString::fromUtf8(c.summary)) << c.name;
  }
  ExportOptions loud = estimateBase(ExportOutputType::audio, ExportResolution::p1080, ExportEncoding::h264);
  // Audio renders at a twentieth of its length, so 100 s takes 5. Normalising the loudness doubles
  // that to 10.
  EXPECT_DOUBLE_EQ(loud.estimatedRenderSeconds(100), 5);
  loud.audio.normalizeLoudness = true;
  EXPECT_DOUBLE_EQ(loud.estimatedRenderSeconds(100), 10);
}

// The JPEG case asks for alpha but its summary must say "no alpha", so the text follows what the
// format can carry and not just the stored flag.
TEST(ExportWarningsTest, ImageAndPresetSummaries) {
  const struct {
    ExportImageSettings image;
    const char* summary;
  } images[] = {
      {{ExportImageFormat::png, ExportImageColorProfile::sRGB, true}, "PNG · sRGB · alpha"},
      {{ExportImageFormat::jpeg, ExportImageColorProfile::displayP3, true}, "JPEG · Display P3 · no alpha"},
      {{ExportImageFormat::tiff16, ExportImageColorProfile::rec2020, true}, "TIFF (16-bit) · Rec. 2020 · alpha"},
      {{ExportImageFormat::heif, ExportImageColorProfile::sRGB, false}, "HEIF · sRGB · no alpha"},
  };
  ExportOptions options = estimateBase(ExportOutputType::image, ExportResolution::p1080, ExportEncoding::h264);
  for (const auto& c : images) {
    options.image = c.image;
    EXPECT_EQ(options.imageSummary(), QString::fromUtf8(c.summary));
  }

  const struct {
    ExportPreset preset;
    ExportPreset source;
    const char* summary;
  } presets[] = {
      {ExportPreset::cinematicMaster, ExportPreset::cinematicMaster, "Cinematic Master"},
      {ExportPreset::custom, ExportPreset::youtube, "YouTube, modified"},
      {ExportPreset::custom, ExportPreset::custom, "Custom, modified"},
  };
  // "Modified" depends on the preset being custom, and the name before it comes from the source
  // preset. Custom on top of custom therefore still reads as modified.
  for (const auto& c : presets) {
    options.preset = c.preset;
    options.sourcePreset = c.source;
    EXPECT_EQ(options.presetSummary(), QString::fromUtf8(c.summary));
  }
}

}  // namespace
}  // namespace vorn
