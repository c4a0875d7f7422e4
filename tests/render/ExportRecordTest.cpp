/*
 * Pins down the export options record: the raw values of its enums, the arithmetic of its ranges,
 * bitrates and file extensions, and its JSON form. Tests that need a whole record start from
 * recordDefaults() and change only the fields under test. The JSON tests decode literal text
 * through decodedOptions() or decodeJsonText(), and a bad document shows up as a thrown
 * JsonDecodingError. Where many inputs share one rule they sit in a table, and the loop streams
 * the row's name or value so that a failure says which row broke.
 */
#include "model/JsonCoding.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportSettings.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

ExportOptions recordDefaults() { return ExportOptions(ProjectResolution{1920, 1080}, ExportRange{}); }

// Lets a decoding error escape as an exception, so a test that expects valid JSON fails by itself
// if the text is refused.
ExportOptions decodedOptions(const char* json) { return decodeJsonText<ExportOptions>(QByteArray(json)); }

TEST(ExportRecordTest, RawValuesRoundTripAndUnknownTextsNameNoCase) {
  EXPECT_EQ(exportRawValue(ExportPreset::cinematicMaster), "Cinematic Master");
  EXPECT_EQ(exportRawValue(ExportAspectRatio::cinematic239x1), "2.39:1 Scope");
  EXPECT_EQ(exportRawValue(ExportResolution::p2160), "4K");
  EXPECT_EQ(exportRawValue(ExportRangeKind::custom), "Custom Range");
  // The raw value of a frame rate is the name of its case, unlike the readable texts above, so
  // renaming the text breaks stored records.
  EXPECT_EQ(exportRawValue(ExportFrameRate::fps29_97), "fps29_97");
  // Number-coded enums give plain integers, which go into JSON as numbers: 44100 for 44.1 kHz, and
  // 32 for the float depth with no mark that it is float.
  EXPECT_EQ(exportRawValue(ExportAudioSampleRate::k44_1), 44100);
  EXPECT_EQ(exportRawValue(ExportAudioBitDepth::thirtyTwoFloat), 32);
  EXPECT_EQ(exportRawValue(ExportBitDepth::twelve), 12);
  for (const ExportAspectRatio aspect : allExportCases<ExportAspectRatio>()) {
    EXPECT_EQ(exportCaseFromRawValue<ExportAspectRatio>(exportRawValue(aspect)), aspect);
  }
  for (const ExportAudioSampleRate rate : allExportCases<ExportAudioSampleRate>()) {
    // Lookup of a number-coded case takes a qint64. The braces refuse a narrowing conversion, so
    // this compiles only while the raw type fits into it.
    EXPECT_EQ(exportCaseFromRawValue<ExportAudioSampleRate>(qint64{exportRawValue(rate)}), rate);
  }
  // The lookup is case-sensitive and wants the raw value "YouTube"; the spelling of the enumerator
  // finds nothing.
  EXPECT_EQ(exportCaseFromRawValue<ExportPreset>(QStringLiteral("youtube")), std::nullopt);
  EXPECT_EQ(exportCaseFromRawValue<ExportBitDepth>(qint64{9}), std::nullopt);

  // The list of presets leaves custom out, so a loop over allExportCases does not visit it
  // although it is a valid value to store and decode.
  const QList<ExportPreset> presets = allExportCases<ExportPreset>();
  EXPECT_EQ(presets.size(), 10);
  EXPECT_FALSE(presets.contains(ExportPreset::custom));
  // Order counts here as well as content: the platform presets run from youtube to x, seven of the
  // ten listed above.
  EXPECT_EQ(platformExportPresets().first(), ExportPreset::youtube);
  EXPECT_EQ(platformExportPresets().last(), ExportPreset::x);
  EXPECT_EQ(platformExportPresets().size(), 7);
}

TEST(ExportRecordTest, LoudnessTargetsContainersAndFrameRateTexts) {
  // The rows close in on the two switching points. Broadcast takes over somewhere below -18.5 and
  // by -19, and loud somewhere above -11.5 and by -11. The far values -30 and 0 show that a level
  // outside the targets still gets its nearest one.
  const struct {
    double lufs;
    ExportLoudnessTarget target;
  } loudness[] = {{-14, ExportLoudnessTarget::streaming},   {-18.5, ExportLoudnessTarget::streaming},
                  {-19, ExportLoudnessTarget::broadcast},   {-30, ExportLoudnessTarget::broadcast},
                  {-11.5, ExportLoudnessTarget::streaming}, {-11, ExportLoudnessTarget::loud},
                  {0, ExportLoudnessTarget::loud}};
  for (const auto& c : loudness) EXPECT_EQ(nearestLoudnessTarget(c.lufs), c.target) << c.lufs;

  EXPECT_EQ(allowedContainers(ExportEncoding::proRes4444), QList<ExportContainer>{ExportContainer::mov});
  // The list is compared in order, so mov must stay first. The extra parentheses keep the
  // preprocessor from splitting the macro argument at the commas inside the braces.
  EXPECT_EQ(allowedContainers(ExportEncoding::hevc),
            (QList<ExportContainer>{ExportContainer::mov, ExportContainer::mp4, ExportContainer::m4v}));
  EXPECT_TRUE(containerSupports(ExportContainer::mov, ExportEncoding::proRes422));
  EXPECT_FALSE(containerSupports(ExportContainer::m4v, ExportEncoding::proRes422));
  EXPECT_TRUE(containerSupports(ExportContainer::m4v, ExportEncoding::h264));

  // A rate that is whole, or as good as whole, prints without decimals, so 24.0004 gives "24". Any
  // other listed rate prints exactly three: 30000/1001 is 29.97003 and gives "29.970", with the
  // trailing zero kept.
  const struct {
    double fps;
    const char* text;
  } rates[] = {{30, "30"},
               {24.0004, "24"},
               {30000.0 / 1001, "29.970"},
               {24000.0 / 1001, "23.976"},
               {60000.0 / 1001, "59.940"},
               {12.5, "12.500"}};
  for (const auto& c : rates) EXPECT_EQ(frameRateText(c.fps), c.text) << c.fps;
}

TEST(ExportRecordTest, RangesClampIntoTheTimeline) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The expected values follow from clamping the start into 0..total first and the end into
  // start..total after it. For -2..20 in a total of 10 that gives 0..10, so the duration is 10;
  // for 5..3 the end rises to 5 and the duration is 0, never negative. Kinds other than custom
  // ignore the stored times, and a negative or NaN total counts as 0.
  const struct {
    const char* name;
    ExportRange range;
    double total;
    double end;
    double duration;
  } cases[] = {
      {"entire project covers everything", {ExportRangeKind::entireProject, 3, 4}, 10, 10, 10},
      {"selection covers everything", {ExportRangeKind::currentSelection, 3, 4}, 10, 10, 10},
      {"negative total is empty", {ExportRangeKind::entireProject, 0, 0}, -5, 0, 0},
      {"NaN total is empty", {ExportRangeKind::custom, 1, 2}, nan, 0, 0},
      {"custom within", {ExportRangeKind::custom, 2, 6}, 10, 6, 4},
      {"end before start", {ExportRangeKind::custom, 5, 3}, 10, 5, 0},
      {"both outside", {ExportRangeKind::custom, -2, 20}, 10, 10, 10},
      {"start beyond the end", {ExportRangeKind::custom, 12, 15}, 10, 10, 0},
      {"NaN start counts as 0", {ExportRangeKind::custom, nan, 4}, 10, 4, 4},
      {"NaN end gives the start", {ExportRangeKind::custom, 3, nan}, 10, 3, 0},
  };
  for (const auto& c : cases) {
    EXPECT_DOUBLE_EQ(c.range.end(c.total), c.end) << c.name;
    EXPECT_DOUBLE_EQ(c.range.duration(c.total), c.duration) << c.name;
  }
}

TEST(ExportRecordTest, StillFrameTimeAndFileExtensions) {
  const double inf = std::numeric_limits<double>::infinity();
  // A finite playhead wins and is clamped into 0..duration, so 14 in a 10 second project gives 10
  // and -1 gives 0. Without one, or with an infinite one, the start of the range is used and
  // clamped the same way: 12 becomes 10. A duration that is not finite counts as 0, which pulls
  // even a playhead of 4 down to 0.
  const struct {
    const char* name;
    std::optional<double> playhead;
    ExportRange range;
    double duration;
    double time;
  } stills[] = {
      {"playhead inside", 4.5, {}, 10, 4.5},
      {"playhead beyond the end", 14, {}, 10, 10},
      {"negative playhead", -1, {}, 10, 0},
      {"infinite playhead falls back to the range", inf, {ExportRangeKind::custom, 3, 5}, 10, 3},
      {"custom range start", std::nullopt, {ExportRangeKind::custom, 3, 5}, 10, 3},
      {"custom range starting after the end", std::nullopt, {ExportRangeKind::custom, 12, 15}, 10, 10},
      {"entire project starts at 0", std::nullopt, {ExportRangeKind::entireProject, 3, 5}, 10, 0},
      {"infinite duration counts as 0", 4, {}, inf, 0},
  };
  for (const auto& c : stills) {
    // A fresh record for each row keeps one row's playhead or range from leaking into the next.
    ExportOptions options = recordDefaults();
    options.playheadTime = c.playhead;
    options.range = c.range;
    EXPECT_DOUBLE_EQ(options.stillFrameTime(c.duration), c.time) << c.name;
  }

  ExportOptions options = recordDefaults();
  // The m4v container stays set through the audio and image loops below, which shows that it
  // decides the extension for video alone.
  options.container = ExportContainer::m4v;
  EXPECT_EQ(options.fileExtension(), "m4v");
  options.outputType = ExportOutputType::audio;
  // The codec picks the wrapper, and two codecs may share one: aac and alac both end in m4a, while
  // lpcm is written as wav.
  const struct {
    ExportAudioCodec codec;
    const char* extension;
  } audio[] = {{ExportAudioCodec::aac, "m4a"},
               {ExportAudioCodec::lpcm, "wav"},
               {ExportAudioCodec::alac, "m4a"},
               {ExportAudioCodec::flac, "flac"}};
  for (const auto& c : audio) {
    options.audio.codec = c.codec;
    EXPECT_EQ(options.fileExtension(), c.extension);
  }
  options.outputType = ExportOutputType::image;
  // Extensions are the usual file endings and not the format names, so heif gives "heic" and
  // tiff16 gives "tiff".
  const struct {
    ExportImageFormat format;
    const char* extension;
  } images[] = {{ExportImageFormat::png, "png"},
                {ExportImageFormat::jpeg, "jpg"},
                {ExportImageFormat::heif, "heic"},
                {ExportImageFormat::tiff16, "tiff"}};
  for (const auto& c : images) {
    options.image.format = c.format;
    EXPECT_EQ(options.fileExtension(), c.extension);
  }
}

TEST(ExportRecordTest, EffectiveVideoBitrateIsWholeBitsPerSecond) {
  ExportOptions options = recordDefaults();
  // Quality in the default record is high, so the bitrate is the computed target until the quality
  // is switched to custom.
  EXPECT_DOUBLE_EQ(effectiveVideoBitrateMbps(options),
                   targetBitrateMbps(options.resolution, options.encoding, ExportQuality::high));
  options.quality = ExportQuality::custom;
  options.customBitrateMbps = 12.3456789;
  // 12.3456789 Mbps is 12345678.9 bits per second. The fraction of a bit is cut off and not
  // rounded, which leaves 12345678, or 12.345678 Mbps; rounding would give 12.345679.
  EXPECT_DOUBLE_EQ(effectiveVideoBitrateMbps(options), 12.345678);
  // Zero means that no custom rate is set, so even custom quality falls back to a computed target.
  options.customBitrateMbps = 0;
  EXPECT_DOUBLE_EQ(effectiveVideoBitrateMbps(options),
                   targetBitrateMbps(options.resolution, options.encoding, ExportQuality::custom));
}

TEST(ExportRecordTest, JsonWithOnlyTheRequiredKeysTakesTheDefaults) {
  const ExportOptions options = decodedOptions(
      R"({"preset":"YouTube","resolution":"4K","aspectRatio":"9:16 Portrait","encoding":"HEVC","container":"MOV"})");
  // Building the expected record with the constructor ties the two sets of defaults together: a
  // default changed in the constructor but not in the decoder fails here.
  ExportOptions expected = recordDefaults();
  expected.preset = ExportPreset::youtube;
  // A missing source preset is taken from the preset itself.
  expected.sourcePreset = ExportPreset::youtube;
  expected.resolution = ExportResolution::p2160;
  expected.aspectRatio = ExportAspectRatio::portrait9x16;
  expected.encoding = ExportEncoding::hevc;
  expected.container = ExportContainer::mov;
  EXPECT_EQ(options, expected);

  const ExportOptions custom = decodedOptions(
      R"({"preset":"Custom","resolution":"720p","aspectRatio":"1:1 Square","encoding":"H.264","container":"MP4",
          "colorSpace":null,"quality":null})");
  // Custom cannot be its own source, so without a stored source preset the decoder settles on
  // youtube.
  EXPECT_EQ(custom.sourcePreset, ExportPreset::youtube);
  // For an optional key an explicit null counts as absent and gives the default; for a required
  // key it is an error, as the failure table further down shows.
  EXPECT_EQ(custom.colorSpace, ExportColorSpace::rec709);
  EXPECT_EQ(custom.quality, ExportQuality::high);
}

TEST(ExportRecordTest, JsonHDRMetadataDefaultsFromTheColourSpace) {
  // The object is left open, without its closing brace, so that each check can append its own keys
  // and then close it.
  const char* base = R"({"preset":"X","resolution":"1080p","aspectRatio":"16:9 Landscape","encoding":"HEVC",)"
                     R"("container":"MP4")";
  // With no writeHDRMetadata key the flag follows the colour space: on for rec2020PQ, off for the
  // default one. The last check shows that a stored false beats that derived value.
  EXPECT_TRUE(decodedOptions((QByteArray(base) + R"(,"colorSpace":"rec2020PQ"})").constData()).writeHDRMetadata);
  EXPECT_FALSE(decodedOptions((QByteArray(base) + "}").constData()).writeHDRMetadata);
  EXPECT_FALSE(
      decodedOptions((QByteArray(base) + R"(,"colorSpace":"rec2020HLG","writeHDRMetadata":false})").constData())
          .writeHDRMetadata);
}

// A missing member is reported at its object with the key in the description; the path to the key
// is the same for every failure.
QString failedKeyPath(const JsonDecodingError& error) {
  QString path = error.pathText();
  if (error.kind() != JsonCodingError::Kind::keyNotFound) return path;
  // Takes the text between the first and the second quotation mark, so this relies on the key
  // being the first quoted word of the description.
  const QString key = error.description().section(QLatin1Char('"'), 1, 1);
  // A key missing at the top level has an empty path and stands alone, as "container"; one missing
  // from the range object becomes "range.endTime".
  return path.isEmpty() ? key : path + QLatin1Char('.') + key;
}

TEST(ExportRecordTest, JsonFailuresNameTheirKeyPath) {
  const QByteArray base =
      R"({"preset":"X","resolution":"1080p","aspectRatio":"16:9 Landscape","encoding":"HEVC","container":"MP4")";
  // The decoder does not convert between types: the text "10" is no bit depth and the number 1 is
  // no boolean. A nested object that is present must also be complete, so audio without its
  // loudness target fails even though normalizing is off.
  const struct {
    const char* name;
    QByteArray json;
    const char* path;
  } cases[] = {
      {"required key missing",
       R"({"preset":"X","resolution":"1080p","aspectRatio":"16:9 Landscape","encoding":"HEVC"})", "container"},
      {"required key null",
       R"({"preset":"X","resolution":"1080p","aspectRatio":"16:9 Landscape","encoding":"HEVC","container":null})",
       "container"},
      {"unknown raw value", base + R"(,"frameRate":"fps48"})", "frameRate"},
      {"wrong type", base + R"(,"bitDepth":"10"})", "bitDepth"},
      {"unknown number", base + R"(,"bitDepth":9})", "bitDepth"},
      {"audio without its loudness target",
       base + R"(,"audio":{"codec":"aac","channels":"stereo","bitDepth":24,"sampleRate":48000,)"
              R"("normalizeLoudness":false}})",
       "audio.loudnessTargetLUFS"},
      {"unknown sample rate",
       base + R"(,"audio":{"codec":"aac","channels":"stereo","bitDepth":24,"sampleRate":22050,)"
              R"("normalizeLoudness":false,"loudnessTargetLUFS":-14}})",
       "audio.sampleRate"},
      {"range without its end", base + R"(,"range":{"kind":"Custom Range","startTime":1}})", "range.endTime"},
      {"image with a wrong alpha", base + R"(,"image":{"format":"png","colorProfile":"sRGB","includeAlpha":1}})",
       "image.includeAlpha"},
  };
  for (const auto& c : cases) {
    try {
      // Only the throw matters. If the text is accepted, ADD_FAILURE records that and the loop
      // goes on to the next row.
      decodeJsonText<ExportOptions>(c.json);
      ADD_FAILURE() << c.name << " decoded";
    } catch (const JsonDecodingError& error) {
      EXPECT_EQ(failedKeyPath(error), QString::fromUtf8(c.path)) << c.name;
    }
  }
}

TEST(ExportRecordTest, JsonRoundTripLeavesTheHintsOut) {
  ExportOptions options(ProjectResolution{3840, 2160}, "Rec. 2020 PQ", 10,
                        ExportRange{ExportRangeKind::custom, 1.5, 9});
  options.outputType = ExportOutputType::audio;
  options.audio = {ExportAudioCodec::flac,
                   ExportAudioChannels::surround51,
                   ExportAudioBitDepth::thirtyTwoFloat,
                   ExportAudioSampleRate::k96,
                   true,
                   -23};
  options.image = {ExportImageFormat::tiff16, ExportImageColorProfile::rec2020, false};
  // Preset and source preset differ on purpose. A decoder that lost the stored source would fall
  // back to youtube for a custom preset, and the comparison below would fail.
  options.preset = ExportPreset::custom;
  options.sourcePreset = ExportPreset::tikTok;
  options.frameRate = ExportFrameRate::fps59_94;
  EXPECT_EQ(decodeJson<ExportOptions>(encodeJson(options)), options);

  const QJsonObject plain = encodeJson(options).toObject();
  EXPECT_FALSE(plain.contains("customBitrateMbps"));
  EXPECT_EQ(plain.value("bitDepth").toInt(), 10);
  EXPECT_EQ(plain.value("audio").toObject().value("sampleRate").toInt(), 96000);
  EXPECT_EQ(plain.value("range").toObject().value("kind").toString(), "Custom Range");
  // Counting the keys catches one added to the encoder unnoticed. The unset custom bitrate is left
  // out instead of being written as null, so setting it below raises the count from 16 to 17.
  EXPECT_EQ(plain.size(), 16);

  options.quality = ExportQuality::custom;
  options.customBitrateMbps = 42;
  // The hints describe the open project and not the saved choice. All five are set here, yet none
  // may add a key.
  options.projectFrameRate = 25;
  options.projectAudioChannelCount = 2;
  options.playheadTime = 3;
  options.nativeAssetSize = QSizeF(100, 50);
  options.useNativeAssetSize = true;
  const QJsonObject hinted = encodeJson(options).toObject();
  EXPECT_EQ(hinted.size(), 17);
  for (const char* hint :
       {"projectFrameRate", "projectAudioChannelCount", "playheadTime", "nativeAssetSize", "useNativeAssetSize"}) {
    EXPECT_FALSE(hinted.contains(hint)) << hint;
  }
  const ExportOptions decoded = decodeJson<ExportOptions>(hinted);
  // Equality takes hints into account, so the decoded record, which has lost them, differs. The
  // first round trip compared equal because no hint had been set by then.
  EXPECT_NE(decoded, options);
  EXPECT_EQ(decoded.customBitrateMbps, 42);
  EXPECT_FALSE(decoded.useNativeAssetSize);
  EXPECT_EQ(decoded.projectFrameRate, std::nullopt);
}

}  // namespace
}  // namespace vorn
