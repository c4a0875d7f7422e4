/*
 * Checks how export settings are derived, sized, compared and made consistent, without writing any
 * media. The tests are mostly tables: a loop builds an ExportOptions from a row, calls the
 * function under test and compares the result with the row's expectation, with the row's name or
 * values attached to failures. A project's size, colour text and bit depth lead to a default
 * record, its tier and shape to pixel dimensions, and a conflicting record to its normalised form.
 * The normalisation table relies on record equality covering every field it sets, including the
 * hints that the last test compares.
 */
#include "render/export/ExportOptions.h"

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// One project as the constructor receives it, followed by the settings expected from it. The input
// bitDepth is a plain number that may match no export depth, while depth is the choice it must
// become: 9 gives ten, and 8 gives ten where the colour is PQ.
struct DefaultsCase {
  const char* name;
  qint64 width;
  qint64 height;
  const char* colorSpaceText;
  qint64 bitDepth;
  ExportResolution resolution;
  ExportAspectRatio aspect;
  ExportColorSpace colorSpace;
  ExportEncoding encoding;
  ExportBitDepth depth;
  // True in the PQ and HLG rows only; wide-gamut P3 does not turn it on, even at 10 bits.
  bool hdrMetadata;
};

// The tier follows the shorter side, so portrait 1080×1350 is p1080. The nearest tier wins: 858 is
// 138 from 720 but 222 from 1080, giving p720. 900 is 180 from both and 1800 is 360 from both 1440
// and 2160, and each tie goes to the smaller tier. H.264 is expected only for SDR at 8 bits; more
// bits or an HDR colour space gives HEVC.
TEST(ExportOptionsTest, ProjectDefaultsFollowTheProjectSizeAndTheTimelineColour) {
  const DefaultsCase cases[] = {
      {"1080p Rec. 709 8-bit", 1920, 1080, "Rec. 709", 8, ExportResolution::p1080, ExportAspectRatio::landscape16x9,
       ExportColorSpace::rec709, ExportEncoding::h264, ExportBitDepth::eight, false},
      {"4K PQ at 8 bits is raised to 10", 3840, 2160, "Rec. 2020 PQ", 8, ExportResolution::p2160,
       ExportAspectRatio::landscape16x9, ExportColorSpace::rec2020PQ, ExportEncoding::hevc, ExportBitDepth::ten, true},
      {"portrait P3 10-bit", 1080, 1350, "Display-P3", 10, ExportResolution::p1080, ExportAspectRatio::portrait4x5,
       ExportColorSpace::displayP3, ExportEncoding::hevc, ExportBitDepth::ten, false},
      {"HLG 12-bit", 1280, 720, "ITU_R_2020", 12, ExportResolution::p720, ExportAspectRatio::landscape16x9,
       ExportColorSpace::rec2020HLG, ExportEncoding::hevc, ExportBitDepth::twelve, true},
      {"scope sRGB", 2048, 858, "sRGB IEC61966-2.1", 8, ExportResolution::p720, ExportAspectRatio::cinematic239x1,
       ExportColorSpace::sRGB, ExportEncoding::h264, ExportBitDepth::eight, false},
      {"square, unknown colour, 9 bits", 1000, 1000, "", 9, ExportResolution::p1080, ExportAspectRatio::square1x1,
       ExportColorSpace::rec709, ExportEncoding::hevc, ExportBitDepth::ten, false},
      {"a tie keeps the smaller tier", 1600, 900, "p3", 8, ExportResolution::p720, ExportAspectRatio::landscape16x9,
       ExportColorSpace::displayP3, ExportEncoding::h264, ExportBitDepth::eight, false},
      {"1800 lies between 1440 and 2160", 3200, 1800, "rec.2020 pq", 10, ExportResolution::p1440,
       ExportAspectRatio::landscape16x9, ExportColorSpace::rec2020PQ, ExportEncoding::hevc, ExportBitDepth::ten, true},
  };
  for (const DefaultsCase& c : cases) {
    SCOPED_TRACE(c.name);
    // A custom range with its own bounds makes the later equality check show that the constructor
    // stores the range it was given.
    const ExportRange range{ExportRangeKind::custom, 1, 2};
    const ExportOptions options({c.width, c.height}, QString::fromUtf8(c.colorSpaceText), c.bitDepth, range);
    EXPECT_EQ(options.resolution, c.resolution);
    EXPECT_EQ(options.aspectRatio, c.aspect);
    EXPECT_EQ(options.colorSpace, c.colorSpace);
    EXPECT_EQ(options.encoding, c.encoding);
    EXPECT_EQ(options.bitDepth, c.depth);
    EXPECT_EQ(options.writeHDRMetadata, c.hdrMetadata);
    EXPECT_EQ(options.range, range);
    EXPECT_EQ(options.preset, ExportPreset::matchProject);
    EXPECT_EQ(options.sourcePreset, ExportPreset::matchProject);
    EXPECT_EQ(options.outputType, ExportOutputType::video);
    // The container is MP4 in the HEVC rows too; the choice of encoding does not move it.
    EXPECT_EQ(options.container, ExportContainer::mp4);
    EXPECT_EQ(options.quality, ExportQuality::high);
    EXPECT_EQ(options.frameRate, ExportFrameRate::matchProject);
    EXPECT_FALSE(options.includeAlpha);
    EXPECT_EQ(options.audio,
              (ExportAudioSettings{ExportAudioCodec::aac, ExportAudioChannels::stereo, ExportAudioBitDepth::twentyFour,
                                   ExportAudioSampleRate::k48, false, -14.0}));
    EXPECT_EQ(options.image, (ExportImageSettings{ExportImageFormat::png, ExportImageColorProfile::sRGB, true}));
    // The constructor leaves these hints unset even though it knows the project's size: that size
    // only picks a tier and shape and is not kept as a native size.
    EXPECT_FALSE(options.projectFrameRate || options.projectAudioChannelCount || options.playheadTime ||
                 options.nativeAssetSize || options.useNativeAssetSize);
    EXPECT_TRUE(options.isCompatible()) << "a project's defaults export as they are";
  }
}

// The tier is the shorter side and the shape gives the longer one: p1080 is 1080 high in 16:9,
// while p2160 in 9:16 is 2160 wide and 3840 high. Sides come out even: 1080 × 2.39 is 2581.2 and
// becomes 2582, and a native 1081×607 becomes 1082×608.
TEST(ExportOptionsTest, OutputSizeComesFromTierAndShapeOrTheNativeSize) {
  struct SizeCase {
    ExportResolution resolution;
    ExportAspectRatio aspect;
    // Used only when useNative is set and both sides are usable. With no size, or with 640×0, the
    // tier and shape decide as if the flag were off.
    std::optional<QSizeF> native;
    bool useNative;
    QSize expected;
  };
  const SizeCase cases[] = {
      {ExportResolution::p1080, ExportAspectRatio::landscape16x9, std::nullopt, false, {1920, 1080}},
      {ExportResolution::p1080, ExportAspectRatio::cinematic239x1, std::nullopt, false, {2582, 1080}},
      {ExportResolution::p2160, ExportAspectRatio::portrait9x16, std::nullopt, false, {2160, 3840}},
      {ExportResolution::p720, ExportAspectRatio::portrait4x5, std::nullopt, false, {720, 900}},
      {ExportResolution::p1440, ExportAspectRatio::square1x1, std::nullopt, false, {1440, 1440}},
      {ExportResolution::p720, ExportAspectRatio::classic4x3, std::nullopt, false, {960, 720}},
      {ExportResolution::p1080, ExportAspectRatio::landscape16x9, QSizeF(1081, 607), true, {1082, 608}},
      {ExportResolution::p1080, ExportAspectRatio::landscape16x9, QSizeF(1081, 607), false, {1920, 1080}},
      {ExportResolution::p720, ExportAspectRatio::landscape16x9, std::nullopt, true, {1280, 720}},
      {ExportResolution::p720, ExportAspectRatio::landscape16x9, QSizeF(640, 0), true, {1280, 720}},
  };
  for (const SizeCase& c : cases) {
    ExportOptions options;
    options.resolution = c.resolution;
    options.aspectRatio = c.aspect;
    options.nativeAssetSize = c.native;
    options.useNativeAssetSize = c.useNative;
    EXPECT_EQ(options.outputDimensions(), c.expected)
        << static_cast<int>(c.resolution) << " " << static_cast<int>(c.aspect);
    // The floating-point size must equal the already evened integer size, not the unrounded
    // product.
    EXPECT_EQ(options.outputPixelSize(), QSizeF(c.expected));
  }
}

TEST(ExportOptionsTest, NearestChoicesAndColourTexts) {
  EXPECT_EQ(nearestExportResolution(3840, 2160), ExportResolution::p2160);
  EXPECT_EQ(nearestExportResolution(1280, 720), ExportResolution::p720);
  EXPECT_EQ(nearestExportAspectRatio(1000, 1000), ExportAspectRatio::square1x1);
  EXPECT_EQ(nearestExportAspectRatio(2048, 858), ExportAspectRatio::cinematic239x1);
  // A zero height has no ratio, so the answer falls back to 16:9.
  EXPECT_EQ(nearestExportAspectRatio(640, 0), ExportAspectRatio::landscape16x9);
  // Colour texts are matched loosely but not by any mention of a name: "Display-P3" and "P3" are
  // recognised while "P3-D65" falls back to Rec. 709, as empty text does. A 2020 text that does
  // not mention PQ is taken as HLG.
  const std::pair<const char*, ExportColorSpace> texts[] = {
      {"Rec. 2020 PQ", ExportColorSpace::rec2020PQ},
      {"ITU_R_2020", ExportColorSpace::rec2020HLG},
      {"Display-P3", ExportColorSpace::displayP3},
      {"P3", ExportColorSpace::displayP3},
      {"P3-D65", ExportColorSpace::rec709},
      {"sRGB", ExportColorSpace::sRGB},
      {"", ExportColorSpace::rec709},
  };
  for (const auto& [text, space] : texts) EXPECT_EQ(exportColorSpace(QString::fromUtf8(text)), space) << text;
}

// One normalisation case: the record as given, what normalising changes, and whether the record is
// compatible (exportable as chosen).
struct NormaliseCase {
  const char* name;
  // Applied to a default-constructed record, so a row states only what differs from the defaults.
  std::function<void(ExportOptions&)> given;
  // Applied to a copy of the given record, so it lists only the fields normalising may alter.
  std::function<void(ExportOptions&)> change;
  // False in exactly the rows where change alters something; a new row should keep the two in
  // step.
  bool compatible;
};

// Returns a whole record, so assigning it replaces everything set before; rows that need more
// settings make them after the call.
ExportOptions audioOptions(ExportAudioCodec codec, ExportAudioSampleRate rate) {
  ExportOptions options;
  options.outputType = ExportOutputType::audio;
  options.audio.codec = codec;
  options.audio.sampleRate = rate;
  return options;
}

// Conflicts are looked for only among the settings that the output type uses, and one pass may
// have to change several fields together.
TEST(ExportOptionsTest, NormalisationResolvesOnlyTheConflictsOfTheOutputType) {
  using O = ExportOptions&;
  const auto nothing = [](O) {};
  const NormaliseCase cases[] = {
      {"AAC at 96 kHz drops to 48 kHz",
       [](O o) { o = audioOptions(ExportAudioCodec::aac, ExportAudioSampleRate::k96); },
       [](O o) { o.audio.sampleRate = ExportAudioSampleRate::k48; }, false},
      {"ALAC at 96 kHz stays", [](O o) { o = audioOptions(ExportAudioCodec::alac, ExportAudioSampleRate::k96); },
       nothing, true},
      {"FLAC at 96 kHz is written as FLAC and counts as compatible",
       [](O o) { o = audioOptions(ExportAudioCodec::flac, ExportAudioSampleRate::k96); }, nothing, true},
      {"5.1 on a stereo source is left to the export",
       [](O o) {
         o = audioOptions(ExportAudioCodec::lpcm, ExportAudioSampleRate::k48);
         o.audio.channels = ExportAudioChannels::surround51;
         // A stereo source neither lowers the 5.1 choice nor makes the record incompatible.
         o.projectAudioChannelCount = 2;
       },
       nothing, true},
      {"an audio export never touches the video settings",
       [](O o) {
         o = audioOptions(ExportAudioCodec::aac, ExportAudioSampleRate::k48);
         o.bitDepth = ExportBitDepth::ten;
         // ProRes in MP4 is kept here because the output is audio; in the video row for ProRes 422
         // with alpha the container moves to MOV.
         o.encoding = ExportEncoding::proRes422;
         o.container = ExportContainer::mp4;
       },
       nothing, true},
      {"JPEG loses alpha and Rec. 2020",
       [](O o) {
         o.outputType = ExportOutputType::image;
         o.image = {ExportImageFormat::jpeg, ExportImageColorProfile::rec2020, true};
       },
       [](O o) {
         o.image = {ExportImageFormat::jpeg, ExportImageColorProfile::sRGB, false};
       },
       false},
      {"HEIF keeps Rec. 2020",
       [](O o) {
         o.outputType = ExportOutputType::image;
         o.image = {ExportImageFormat::heif, ExportImageColorProfile::rec2020, true};
       },
       nothing, true},
      {"H.264 10-bit SDR becomes 8-bit", [](O o) { o.bitDepth = ExportBitDepth::ten; },
       [](O o) { o.bitDepth = ExportBitDepth::eight; }, false},
      {"H.264 with PQ becomes HEVC 10-bit in the same container",
       [](O o) {
         o.colorSpace = ExportColorSpace::rec2020PQ;
         // M4V rather than MP4 shows that changing the encoding leaves a container that HEVC can
         // use alone.
         o.container = ExportContainer::m4v;
       },
       [](O o) {
         o.encoding = ExportEncoding::hevc;
         o.bitDepth = ExportBitDepth::ten;
       },
       false},
      {"HEVC 12-bit HDR stays",
       [](O o) {
         o.encoding = ExportEncoding::hevc;
         o.colorSpace = ExportColorSpace::rec2020HLG;
         o.bitDepth = ExportBitDepth::twelve;
         o.writeHDRMetadata = true;
       },
       nothing, true},
      {"HEVC 8-bit HDR is raised to 10 bits",
       [](O o) {
         o.encoding = ExportEncoding::hevc;
         // Only the depth is raised. The HDR metadata flag stays as given, unlike in a record
         // built from an HDR project, where it starts on.
         o.colorSpace = ExportColorSpace::rec2020PQ;
       },
       [](O o) { o.bitDepth = ExportBitDepth::ten; }, false},
      {"ProRes 422 with alpha in MP4 becomes ProRes 4444 10-bit in MOV",
       [](O o) {
         o.encoding = ExportEncoding::proRes422;
         // Alpha is what forces all three changes: 4444 in place of 422, then 10 bits and MOV to
         // go with it.
         o.includeAlpha = true;
       },
       [](O o) {
         o.encoding = ExportEncoding::proRes4444;
         o.bitDepth = ExportBitDepth::ten;
         o.container = ExportContainer::mov;
       },
       false},
      {"ProRes 4444 8-bit without alpha stays",
       [](O o) {
         o.encoding = ExportEncoding::proRes4444;
         o.container = ExportContainer::mov;
       },
       nothing, true},
      {"ProRes 4444 8-bit with alpha is raised to 10 bits",
       [](O o) {
         o.encoding = ExportEncoding::proRes4444;
         o.container = ExportContainer::mov;
         o.includeAlpha = true;
       },
       [](O o) { o.bitDepth = ExportBitDepth::ten; }, false},
      {"alpha, HDR metadata and hints are never changed",
       [](O o) {
         // Alpha on the default H.264 record is not treated as a conflict, so the flag survives
         // and the encoding is not switched.
         o.includeAlpha = true;
         o.writeHDRMetadata = true;
         o.projectFrameRate = 30;
         o.playheadTime = 2;
         o.nativeAssetSize = QSizeF(10, 10);
       },
       nothing, true},
      {"a YouTube record snaps to 16:9",
       [](O o) {
         o.preset = o.sourcePreset = ExportPreset::youtube;
         o.aspectRatio = ExportAspectRatio::portrait9x16;
       },
       [](O o) { o.aspectRatio = ExportAspectRatio::landscape16x9; }, false},
      {"a YouTube record with an encoding issue keeps its shape",
       [](O o) {
         o.preset = o.sourcePreset = ExportPreset::youtube;
         o.aspectRatio = ExportAspectRatio::portrait9x16;
         // The depth conflict is resolved first and the shape is left at 9:16 in that pass; the
         // snap in the row above happens only when the encoding settings have no issue.
         o.bitDepth = ExportBitDepth::ten;
       },
       [](O o) { o.bitDepth = ExportBitDepth::eight; }, false},
      {"a custom record derived from TikTok snaps to 9:16",
       [](O o) {
         o.preset = ExportPreset::custom;
         // For a custom record the source preset decides the shape, so editing a preset's settings
         // does not free it from its ratio.
         o.sourcePreset = ExportPreset::tikTok;
       },
       [](O o) { o.aspectRatio = ExportAspectRatio::portrait9x16; }, false},
      {"a custom record derived from Review Copy never snaps",
       [](O o) {
         o.preset = ExportPreset::custom;
         o.sourcePreset = ExportPreset::reviewCopy;
         o.aspectRatio = ExportAspectRatio::cinematic21x9;
       },
       nothing, true},
  };
  for (const NormaliseCase& c : cases) {
    SCOPED_TRACE(c.name);
    ExportOptions given;
    c.given(given);
    // Copied after the row's settings are applied, so comparing whole records also catches a
    // change to a field the row does not mention.
    ExportOptions expected = given;
    c.change(expected);
    EXPECT_EQ(given.normalized(), expected);
    // Asked of the record as given, not of the normalised one, which would hide the conflict.
    EXPECT_EQ(given.isCompatible(), c.compatible);
  }
}

// A hint set on one side only makes records differ, even though it is no export choice of its own.
TEST(ExportOptionsTest, EqualityCountsTheHints) {
  ExportOptions a;
  ExportOptions b;
  b.projectFrameRate = 30;
  EXPECT_NE(a, b);
  a.projectFrameRate = 30;
  EXPECT_EQ(a, b);
  a.playheadTime = 0.5;
  EXPECT_NE(a, b);
  // 300/600 is exactly 0.5 in binary floating point, so an exact comparison holds.
  b.playheadTime = 300.0 / 600.0;
  EXPECT_EQ(a, b);
}

}  // namespace
}  // namespace vorn
