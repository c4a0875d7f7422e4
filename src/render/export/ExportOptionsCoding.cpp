/*
 * Maps the export enumerations to their stored texts and numbers, and reads and writes export
 * records as JSON. One constant table per enumeration holds the raw values, and RawTable picks the
 * table by type, so raw-value functions, reverse lookup, case lists and JSON coding all agree.
 * Decoding runs from the fromJson functions through the per-enumeration coding, which looks the
 * raw value up and fails when no case matches; encoding takes the raw value straight from the
 * table. The raw values are part of the stored format: once one is changed, records holding the
 * old value no longer decode.
 */
#include "model/JsonCoding.h"
#include "render/export/ExportOptions.h"

#include <iterator>
#include <utility>

namespace vorn {

namespace {

// One table row. Raw is const char* or int, and that type later decides whether the enumeration is
// coded as a JSON string or as a number.
template <typename E, typename Raw>
struct RawCase {
  E value;
  Raw raw;
};

template <typename E>
using TextCase = RawCase<E, const char*>;
template <typename E>
using NumberCase = RawCase<E, int>;

// Every table lists its enumeration's cases in declaration order.
constexpr TextCase<ExportPreset> kPresetRaw[] = {
    {ExportPreset::matchProject, "Match Project"},
    {ExportPreset::reviewCopy, "Review Copy"},
    {ExportPreset::cinematicMaster, "Cinematic Master"},
    {ExportPreset::youtube, "YouTube"},
    {ExportPreset::youtubeShorts, "YouTube Shorts"},
    {ExportPreset::instagramReels, "Instagram Reels"},
    {ExportPreset::instagramPost, "Instagram Post"},
    {ExportPreset::instagramStory, "Instagram Story"},
    {ExportPreset::tikTok, "TikTok"},
    {ExportPreset::x, "X"},
    {ExportPreset::custom, "Custom"},
};
constexpr TextCase<ExportAspectRatio> kAspectRaw[] = {
    {ExportAspectRatio::landscape16x9, "16:9 Landscape"}, {ExportAspectRatio::portrait9x16, "9:16 Portrait"},
    {ExportAspectRatio::square1x1, "1:1 Square"},         {ExportAspectRatio::classic4x3, "4:3 Landscape"},
    {ExportAspectRatio::portrait3x4, "3:4 Portrait"},     {ExportAspectRatio::landscape5x4, "5:4 Landscape"},
    {ExportAspectRatio::portrait4x5, "4:5 Portrait"},     {ExportAspectRatio::cinematic21x9, "21:9 Cinematic"},
    {ExportAspectRatio::cinematic239x1, "2.39:1 Scope"},
};
// The largest tier is stored as "4K", not as "2160p", so the texts cannot be derived from
// shortSide().
constexpr TextCase<ExportResolution> kResolutionRaw[] = {
    {ExportResolution::p720, "720p"},
    {ExportResolution::p1080, "1080p"},
    {ExportResolution::p1440, "1440p"},
    {ExportResolution::p2160, "4K"},
};
constexpr TextCase<ExportEncoding> kEncodingRaw[] = {
    {ExportEncoding::h264, "H.264"},
    {ExportEncoding::hevc, "HEVC"},
    {ExportEncoding::proRes422, "ProRes 422"},
    {ExportEncoding::proRes4444, "ProRes 4444"},
};
constexpr TextCase<ExportContainer> kContainerRaw[] = {
    {ExportContainer::mov, "MOV"},
    {ExportContainer::mp4, "MP4"},
    {ExportContainer::m4v, "M4V"},
};
// The custom case reads "Custom Range" here, while the custom preset reads "Custom"; the two texts
// are not interchangeable when decoding.
constexpr TextCase<ExportRangeKind> kRangeKindRaw[] = {
    {ExportRangeKind::entireProject, "Entire Project"},
    {ExportRangeKind::currentSelection, "Current Selection"},
    {ExportRangeKind::custom, "Custom Range"},
};
constexpr TextCase<ExportOutputType> kOutputTypeRaw[] = {
    {ExportOutputType::video, "video"},
    {ExportOutputType::audio, "audio"},
    {ExportOutputType::image, "image"},
};
// These texts are identifiers rather than display text, with an underscore for the decimal point,
// so 29.97 frames per second is stored as "fps29_97".
constexpr TextCase<ExportFrameRate> kFrameRateRaw[] = {
    {ExportFrameRate::matchProject, "matchProject"},
    {ExportFrameRate::fps23_976, "fps23_976"},
    {ExportFrameRate::fps24, "fps24"},
    {ExportFrameRate::fps25, "fps25"},
    {ExportFrameRate::fps29_97, "fps29_97"},
    {ExportFrameRate::fps30, "fps30"},
    {ExportFrameRate::fps50, "fps50"},
    {ExportFrameRate::fps59_94, "fps59_94"},
    {ExportFrameRate::fps60, "fps60"},
};
constexpr TextCase<ExportQuality> kQualityRaw[] = {
    {ExportQuality::low, "low"}, {ExportQuality::medium, "medium"}, {ExportQuality::high, "high"},
    {ExportQuality::max, "max"}, {ExportQuality::custom, "custom"},
};
constexpr TextCase<ExportColorSpace> kColorSpaceRaw[] = {
    {ExportColorSpace::sRGB, "sRGB"},           {ExportColorSpace::rec709, "rec709"},
    {ExportColorSpace::displayP3, "displayP3"}, {ExportColorSpace::rec2020HLG, "rec2020HLG"},
    {ExportColorSpace::rec2020PQ, "rec2020PQ"},
};
constexpr TextCase<ExportImageFormat> kImageFormatRaw[] = {
    {ExportImageFormat::png, "png"},
    {ExportImageFormat::jpeg, "jpeg"},
    {ExportImageFormat::heif, "heif"},
    {ExportImageFormat::tiff16, "tiff16"},
};
constexpr TextCase<ExportImageColorProfile> kColorProfileRaw[] = {
    {ExportImageColorProfile::sRGB, "sRGB"},
    {ExportImageColorProfile::displayP3, "displayP3"},
    {ExportImageColorProfile::rec2020, "rec2020"},
};
constexpr TextCase<ExportAudioChannels> kChannelsRaw[] = {
    {ExportAudioChannels::mono, "mono"},
    {ExportAudioChannels::stereo, "stereo"},
    {ExportAudioChannels::surround51, "surround51"},
};
constexpr TextCase<ExportAudioCodec> kCodecRaw[] = {
    {ExportAudioCodec::aac, "aac"},
    {ExportAudioCodec::lpcm, "lpcm"},
    {ExportAudioCodec::alac, "alac"},
    {ExportAudioCodec::flac, "flac"},
};
// Serves the raw text and the lookup only. Audio records store the loudness level itself as a
// number, so this enumeration gets no JSON coding below.
constexpr TextCase<ExportLoudnessTarget> kLoudnessRaw[] = {
    {ExportLoudnessTarget::streaming, "streaming"},
    {ExportLoudnessTarget::broadcast, "broadcast"},
    {ExportLoudnessTarget::loud, "loud"},
};
constexpr NumberCase<ExportBitDepth> kBitDepthRaw[] = {
    {ExportBitDepth::eight, 8},
    {ExportBitDepth::ten, 10},
    {ExportBitDepth::twelve, 12},
};
// The stored 32 does not say that the samples are floating point; only the enumerator carries
// that. A 32-bit integer depth would need a raw value of its own, because the lookup returns the
// first match.
constexpr NumberCase<ExportAudioBitDepth> kAudioBitDepthRaw[] = {
    {ExportAudioBitDepth::sixteen, 16},
    {ExportAudioBitDepth::twentyFour, 24},
    {ExportAudioBitDepth::thirtyTwoFloat, 32},
};
// Rates are stored in hertz, so 44.1 kHz is 44100 and a value such as 48 matches no case.
constexpr NumberCase<ExportAudioSampleRate> kSampleRateRaw[] = {
    {ExportAudioSampleRate::k44_1, 44100},
    {ExportAudioSampleRate::k48, 48000},
    {ExportAudioSampleRate::k96, 96000},
};

// Declared without a definition on purpose of the lookup: an enumeration that has no
// specialization below stops the build instead of compiling without a table.
template <typename E>
struct RawTable;
// The reference keeps the table's array type, which the range loops and std::begin need. The name
// is used only in the message of a failed decode.
#define VORN_EXPORT_RAW_TABLE(Enum, table, name)  \
  template <>                                     \
  struct RawTable<Enum> {                         \
    static constexpr const auto& cases = table;   \
    static constexpr const char* typeName = name; \
  };
VORN_EXPORT_RAW_TABLE(ExportPreset, kPresetRaw, "ExportPreset")
VORN_EXPORT_RAW_TABLE(ExportAspectRatio, kAspectRaw, "ExportAspectRatio")
VORN_EXPORT_RAW_TABLE(ExportResolution, kResolutionRaw, "ExportResolution")
VORN_EXPORT_RAW_TABLE(ExportEncoding, kEncodingRaw, "ExportEncoding")
VORN_EXPORT_RAW_TABLE(ExportContainer, kContainerRaw, "ExportContainer")
VORN_EXPORT_RAW_TABLE(ExportRangeKind, kRangeKindRaw, "ExportRangeKind")
VORN_EXPORT_RAW_TABLE(ExportOutputType, kOutputTypeRaw, "ExportOutputType")
VORN_EXPORT_RAW_TABLE(ExportFrameRate, kFrameRateRaw, "ExportFrameRate")
VORN_EXPORT_RAW_TABLE(ExportQuality, kQualityRaw, "ExportQuality")
VORN_EXPORT_RAW_TABLE(ExportColorSpace, kColorSpaceRaw, "ExportColorSpace")
VORN_EXPORT_RAW_TABLE(ExportImageFormat, kImageFormatRaw, "ExportImageFormat")
VORN_EXPORT_RAW_TABLE(ExportImageColorProfile, kColorProfileRaw, "ExportImageColorProfile")
VORN_EXPORT_RAW_TABLE(ExportAudioChannels, kChannelsRaw, "ExportAudioChannels")
VORN_EXPORT_RAW_TABLE(ExportAudioCodec, kCodecRaw, "ExportAudioCodec")
VORN_EXPORT_RAW_TABLE(ExportLoudnessTarget, kLoudnessRaw, "ExportLoudnessTarget")
VORN_EXPORT_RAW_TABLE(ExportBitDepth, kBitDepthRaw, "ExportBitDepth")
VORN_EXPORT_RAW_TABLE(ExportAudioBitDepth, kAudioBitDepthRaw, "ExportAudioBitDepth")
VORN_EXPORT_RAW_TABLE(ExportAudioSampleRate, kSampleRateRaw, "ExportSampleRate")
#undef VORN_EXPORT_RAW_TABLE

template <typename E>
auto rawOf(E value) {
  // A linear search that compares the enumerators, so the result does not depend on their numeric
  // values.
  for (const auto& entry : RawTable<E>::cases) {
    if (entry.value == value) return entry.raw;
  }
  // Reached only by a value that is no declared case, such as one cast from an integer. It then
  // yields the first row's raw value, "H.264" for an encoding, so the first row of a table doubles
  // as the fallback.
  return std::begin(RawTable<E>::cases)->raw;
}

// Compiles only for the text tables. Texts are read as UTF-8 here but compared as Latin-1 in
// exportCaseFromRawValue, so they must stay plain ASCII; any other character would be written in
// one form and not recognised when read back.
template <typename E>
QString rawText(E value) {
  return QString::fromUtf8(rawOf(value));
}

}  // namespace

QString exportRawValue(ExportPreset v) { return rawText(v); }
QString exportRawValue(ExportAspectRatio v) { return rawText(v); }
QString exportRawValue(ExportResolution v) { return rawText(v); }
QString exportRawValue(ExportEncoding v) { return rawText(v); }
QString exportRawValue(ExportContainer v) { return rawText(v); }
QString exportRawValue(ExportRangeKind v) { return rawText(v); }
QString exportRawValue(ExportOutputType v) { return rawText(v); }
QString exportRawValue(ExportFrameRate v) { return rawText(v); }
QString exportRawValue(ExportQuality v) { return rawText(v); }
QString exportRawValue(ExportColorSpace v) { return rawText(v); }
QString exportRawValue(ExportImageFormat v) { return rawText(v); }
QString exportRawValue(ExportImageColorProfile v) { return rawText(v); }
QString exportRawValue(ExportAudioChannels v) { return rawText(v); }
QString exportRawValue(ExportAudioCodec v) { return rawText(v); }
QString exportRawValue(ExportLoudnessTarget v) { return rawText(v); }
// The numeric enumerations skip rawText and return the table's int as it is.
int exportRawValue(ExportBitDepth v) { return rawOf(v); }
int exportRawValue(ExportAudioBitDepth v) { return rawOf(v); }
int exportRawValue(ExportAudioSampleRate v) { return rawOf(v); }

// The match is exact, including case and spaces: "4K" gives p2160, while "4k", "2160p" and an
// empty text give none. The preset text "Custom" is found here even though allExportCases leaves
// that case out, so custom records can be decoded.
template <typename E>
std::optional<E> exportCaseFromRawValue(const QString& rawValue) {
  for (const auto& entry : RawTable<E>::cases) {
    if (rawValue == QLatin1StringView(entry.raw)) return entry.value;
  }
  return std::nullopt;
}

template <typename E>
std::optional<E> exportCaseFromRawValue(qint64 rawValue) {
  for (const auto& entry : RawTable<E>::cases) {
    // The table's int is widened to 64 bits for the comparison, so a large number is not cut down
    // to a valid one: 4294967304, which is 2^32 + 8, does not pass for a bit depth of 8.
    if (rawValue == entry.raw) return entry.value;
  }
  return std::nullopt;
}

template <typename E>
QList<E> allExportCases() {
  QList<E> cases;
  for (const auto& entry : RawTable<E>::cases) cases.push_back(entry.value);
  // The test has to be made at compile time, since removing a preset from a list of another
  // enumeration would not compile. Only the preset list is shortened, from 11 cases to 10; the
  // custom cases of ExportQuality and ExportRangeKind stay in theirs.
  if constexpr (std::is_same_v<E, ExportPreset>) cases.removeAll(ExportPreset::custom);
  return cases;
}

// The templates are defined in this source file while the header only declares them, so other
// source files can link only to the instantiations listed here. A new enumeration needs its line
// in this list or the numeric one below, besides its table.
#define VORN_EXPORT_TEXT_CASES(Enum)                                         \
  template std::optional<Enum> exportCaseFromRawValue<Enum>(const QString&); \
  template QList<Enum> allExportCases<Enum>();
VORN_EXPORT_TEXT_CASES(ExportPreset)
VORN_EXPORT_TEXT_CASES(ExportAspectRatio)
VORN_EXPORT_TEXT_CASES(ExportResolution)
VORN_EXPORT_TEXT_CASES(ExportEncoding)
VORN_EXPORT_TEXT_CASES(ExportContainer)
VORN_EXPORT_TEXT_CASES(ExportRangeKind)
VORN_EXPORT_TEXT_CASES(ExportOutputType)
VORN_EXPORT_TEXT_CASES(ExportFrameRate)
VORN_EXPORT_TEXT_CASES(ExportQuality)
VORN_EXPORT_TEXT_CASES(ExportColorSpace)
VORN_EXPORT_TEXT_CASES(ExportImageFormat)
VORN_EXPORT_TEXT_CASES(ExportImageColorProfile)
VORN_EXPORT_TEXT_CASES(ExportAudioChannels)
VORN_EXPORT_TEXT_CASES(ExportAudioCodec)
VORN_EXPORT_TEXT_CASES(ExportLoudnessTarget)
#undef VORN_EXPORT_TEXT_CASES
#define VORN_EXPORT_NUMBER_CASES(Enum)                               \
  template std::optional<Enum> exportCaseFromRawValue<Enum>(qint64); \
  template QList<Enum> allExportCases<Enum>();
VORN_EXPORT_NUMBER_CASES(ExportBitDepth)
VORN_EXPORT_NUMBER_CASES(ExportAudioBitDepth)
VORN_EXPORT_NUMBER_CASES(ExportAudioSampleRate)
#undef VORN_EXPORT_NUMBER_CASES

QList<ExportPreset> platformExportPresets() {
  // Kept by hand, apart from the preset table: a new platform preset has to be added here too.
  // Cinematic Master is not in the list, although platformAspectRatio gives it a shape.
  return {ExportPreset::youtube,
          ExportPreset::youtubeShorts,
          ExportPreset::instagramReels,
          ExportPreset::instagramPost,
          ExportPreset::instagramStory,
          ExportPreset::tikTok,
          ExportPreset::x};
}

namespace {

// Enumerations are coded as their raw values; one that names no case fails at its key.
template <typename E>
struct ExportRawJsonCoding {
  // Takes a JSON number or string according to the table's raw type. With 10 stored for a video
  // bit depth the lookup returns ExportBitDepth::ten; with 9 it finds nothing and the failure
  // reads "Cannot initialize ExportBitDepth from invalid Int value 9". Nothing is returned after
  // fail, so this relies on fail never coming back.
  static E read(const JsonReader& r) {
    // rawOf is only named for its return type and is not run. The branch that does not apply is
    // discarded at compile time, which is necessary because each branch fits only one kind of
    // table.
    if constexpr (std::is_same_v<decltype(rawOf(E{})), int>) {
      const qint64 number = r.readInt64();
      if (const std::optional<E> value = exportCaseFromRawValue<E>(number)) return *value;
      r.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Cannot initialize %1 from invalid Int value %2")
                                                       .arg(QLatin1StringView(RawTable<E>::typeName))
                                                       .arg(number));
    } else {
      const QString text = r.readString();
      if (const std::optional<E> value = exportCaseFromRawValue<E>(text)) return *value;
      r.fail(JsonCodingError::Kind::dataCorrupted, QStringLiteral("Cannot initialize %1 from invalid String value %2")
                                                       .arg(QLatin1StringView(RawTable<E>::typeName), text));
    }
  }
  // Cannot fail, since rawOf has a result for any value; the path argument is therefore left
  // unnamed.
  static QJsonValue write(E value, const JsonPathNode&) {
    if constexpr (std::is_same_v<decltype(rawOf(E{})), int>) {
      return QJsonValue(rawOf(value));
    } else {
      return QJsonValue(rawText(value));
    }
  }
};

}  // namespace

// The specializations must stand before the first get or put of these enumerations further down,
// because a template may not be specialized after it has already been used for that type.
#define VORN_EXPORT_JSON_CODING(Enum) \
  template <>                         \
  struct JsonCoding<Enum> : ExportRawJsonCoding<Enum> {};
VORN_EXPORT_JSON_CODING(ExportPreset)
VORN_EXPORT_JSON_CODING(ExportAspectRatio)
VORN_EXPORT_JSON_CODING(ExportResolution)
VORN_EXPORT_JSON_CODING(ExportEncoding)
VORN_EXPORT_JSON_CODING(ExportContainer)
VORN_EXPORT_JSON_CODING(ExportRangeKind)
VORN_EXPORT_JSON_CODING(ExportOutputType)
VORN_EXPORT_JSON_CODING(ExportFrameRate)
VORN_EXPORT_JSON_CODING(ExportQuality)
VORN_EXPORT_JSON_CODING(ExportColorSpace)
VORN_EXPORT_JSON_CODING(ExportImageFormat)
VORN_EXPORT_JSON_CODING(ExportImageColorProfile)
VORN_EXPORT_JSON_CODING(ExportAudioChannels)
VORN_EXPORT_JSON_CODING(ExportAudioCodec)
VORN_EXPORT_JSON_CODING(ExportBitDepth)
VORN_EXPORT_JSON_CODING(ExportAudioBitDepth)
VORN_EXPORT_JSON_CODING(ExportAudioSampleRate)
#undef VORN_EXPORT_JSON_CODING

ExportRange ExportRange::fromJson(const JsonObjectReader& reader) {
  // The values fill the members by position, so their order must follow the declaration: kind,
  // startTime, endTime. Swapping the two times would still compile.
  return {reader.get<ExportRangeKind>("kind"), reader.get<double>("startTime"), reader.get<double>("endTime")};
}

// Both times are written for every kind, though only a custom range uses them, and they are
// written unclamped; end() and duration() fit them to the timeline when asked.
void ExportRange::toJson(JsonObjectWriter& writer) const {
  writer.put("kind", kind);
  writer.put("startTime", startTime);
  writer.put("endTime", endTime);
}

// Every field is read without a fallback. Defaults for audio apply only to the object as a whole,
// in ExportOptions::fromJson.
ExportAudioSettings ExportAudioSettings::fromJson(const JsonObjectReader& reader) {
  ExportAudioSettings audio;
  audio.codec = reader.get<ExportAudioCodec>("codec");
  audio.channels = reader.get<ExportAudioChannels>("channels");
  audio.bitDepth = reader.get<ExportAudioBitDepth>("bitDepth");
  audio.sampleRate = reader.get<ExportAudioSampleRate>("sampleRate");
  audio.normalizeLoudness = reader.get<bool>("normalizeLoudness");
  // Stored as a free level rather than a named target, so values between the targets survive: -16
  // stays -16, and nearestLoudnessTarget maps it to streaming, 2 away from -14.
  audio.loudnessTargetLUFS = reader.get<double>("loudnessTargetLUFS");
  return audio;
}

void ExportAudioSettings::toJson(JsonObjectWriter& writer) const {
  writer.put("codec", codec);
  writer.put("channels", channels);
  writer.put("bitDepth", bitDepth);
  writer.put("sampleRate", sampleRate);
  writer.put("normalizeLoudness", normalizeLoudness);
  writer.put("loudnessTargetLUFS", loudnessTargetLUFS);
}

ExportImageSettings ExportImageSettings::fromJson(const JsonObjectReader& reader) {
  // Filled by position as well; the order must follow the members format, colorProfile,
  // includeAlpha.
  return {reader.get<ExportImageFormat>("format"), reader.get<ExportImageColorProfile>("colorProfile"),
          reader.get<bool>("includeAlpha")};
}

void ExportImageSettings::toJson(JsonObjectWriter& writer) const {
  writer.put("format", format);
  writer.put("colorProfile", colorProfile);
  writer.put("includeAlpha", includeAlpha);
}

// Restores a record field by field without resolving conflicts: ProRes in an MP4 container comes
// back just as stored, and normalized() is what settles it.
ExportOptions ExportOptions::fromJson(const JsonObjectReader& reader) {
  // Starting from the default record matters for the fields that have no key below: the hints stay
  // empty, and fastStart is true.
  ExportOptions options;
  // Must be read before sourcePreset, whose fallback depends on it. This and the next four fields
  // have no fallback, unlike the rest of the record.
  options.preset = reader.get<ExportPreset>("preset");
  options.resolution = reader.get<ExportResolution>("resolution");
  options.aspectRatio = reader.get<ExportAspectRatio>("aspectRatio");
  options.encoding = reader.get<ExportEncoding>("encoding");
  options.container = reader.get<ExportContainer>("container");
  // Records written before the source preset was kept were custom ones derived from YouTube.
  options.sourcePreset =
      reader.getOr("sourcePreset", options.preset == ExportPreset::custom ? ExportPreset::youtube : options.preset);
  options.range = reader.getOr("range", ExportRange{});
  options.outputType = reader.getOr("outputType", ExportOutputType::video);
  options.frameRate = reader.getOr("frameRate", ExportFrameRate::matchProject);
  options.quality = reader.getOr("quality", ExportQuality::high);
  options.customBitrateMbps = reader.getOptional<double>("customBitrateMbps");
  options.colorSpace = reader.getOr("colorSpace", ExportColorSpace::rec709);
  options.bitDepth = reader.getOr("bitDepth", ExportBitDepth::eight);
  options.includeAlpha = reader.getOr("includeAlpha", false);
  // Has to follow colorSpace, from which the fallback is derived: rec2020PQ gives true, rec709
  // false. The namespace is spelled out because the member isHDR(), which takes no argument, would
  // otherwise hide the free function.
  options.writeHDRMetadata = reader.getOr("writeHDRMetadata", vorn::isHDR(options.colorSpace));
  // This fallback is not the same as a default ExportAudioSettings: it has 24-bit depth where the
  // member default is 16. The values are positional and follow the member order.
  options.audio = reader.getOr(
      "audio", ExportAudioSettings{ExportAudioCodec::aac, ExportAudioChannels::stereo, ExportAudioBitDepth::twentyFour,
                                   ExportAudioSampleRate::k48, false, -14.0});
  // Here alpha is on, while a default ExportImageSettings has it off, so the fallback cannot be
  // shortened to empty braces without changing what such records decode to.
  options.image =
      reader.getOr("image", ExportImageSettings{ExportImageFormat::png, ExportImageColorProfile::sRGB, true});
  return options;
}

// The keys must match those in fromJson. A new field needs a line in both, and a fallback there if
// records without it are still to be decoded.
void ExportOptions::toJson(JsonObjectWriter& writer) const {
  writer.put("preset", preset);
  writer.put("sourcePreset", sourcePreset);
  writer.put("resolution", resolution);
  writer.put("aspectRatio", aspectRatio);
  writer.put("encoding", encoding);
  writer.put("container", container);
  writer.put("range", range);
  writer.put("outputType", outputType);
  writer.put("frameRate", frameRate);
  writer.put("quality", quality);
  // The one optional value in the record, the counterpart of getOptional in fromJson; an unset
  // bitrate is thus kept apart from a bitrate of 0.
  writer.putIfPresent("customBitrateMbps", customBitrateMbps);
  writer.put("colorSpace", colorSpace);
  writer.put("bitDepth", bitDepth);
  writer.put("includeAlpha", includeAlpha);
  writer.put("writeHDRMetadata", writeHDRMetadata);
  writer.put("audio", audio);
  writer.put("image", image);
}

}  // namespace vorn
