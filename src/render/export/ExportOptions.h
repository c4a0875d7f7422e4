#pragma once

#include "model/ProjectResolution.h"

#include <QList>
#include <QSize>
#include <QSizeF>
#include <QString>

#include <optional>

namespace vorn {

class JsonObjectReader;
class JsonObjectWriter;

// The plain values of an export's settings: what the export engine renders from, what the editor and
// the agent tools prepare, and what the export options screen edits.

enum class ExportPreset {
  matchProject,
  reviewCopy,
  cinematicMaster,
  youtube,
  youtubeShorts,
  instagramReels,
  instagramPost,
  instagramStory,
  tikTok,
  x,
  custom,
};
enum class ExportAspectRatio {
  landscape16x9,
  portrait9x16,
  square1x1,
  classic4x3,
  portrait3x4,
  landscape5x4,
  portrait4x5,
  cinematic21x9,
  cinematic239x1,
};
enum class ExportOutputType { video, audio, image };
enum class ExportEncoding { h264, hevc, proRes422, proRes4444 };
enum class ExportContainer { mov, mp4, m4v };
enum class ExportFrameRate { matchProject, fps23_976, fps24, fps25, fps29_97, fps30, fps50, fps59_94, fps60 };
enum class ExportResolution { p720, p1080, p1440, p2160 };
enum class ExportQuality { low, medium, high, max, custom };
enum class ExportColorSpace { sRGB, rec709, displayP3, rec2020HLG, rec2020PQ };
enum class ExportBitDepth { eight, ten, twelve };
enum class ExportRangeKind { entireProject, currentSelection, custom };
enum class ExportAudioCodec { aac, lpcm, alac, flac };
enum class ExportAudioChannels { mono, stereo, surround51 };
enum class ExportAudioBitDepth { sixteen, twentyFour, thirtyTwoFloat };
enum class ExportAudioSampleRate { k44_1, k48, k96 };
enum class ExportImageFormat { png, jpeg, heif, tiff16 };
enum class ExportImageColorProfile { sRGB, displayP3, rec2020 };
enum class ExportLoudnessTarget { streaming, broadcast, loud };

// Raw values: the texts and numbers the JSON form stores. Where a raw value reads as display text
// (presets, shapes, tiers, encodings, containers, range kinds) the views show it as it is.
QString exportRawValue(ExportPreset preset);
QString exportRawValue(ExportAspectRatio aspect);
QString exportRawValue(ExportResolution resolution);
QString exportRawValue(ExportEncoding encoding);
QString exportRawValue(ExportContainer container);
QString exportRawValue(ExportRangeKind kind);
QString exportRawValue(ExportOutputType type);
QString exportRawValue(ExportFrameRate rate);
QString exportRawValue(ExportQuality quality);
QString exportRawValue(ExportColorSpace space);
QString exportRawValue(ExportImageFormat format);
QString exportRawValue(ExportImageColorProfile profile);
QString exportRawValue(ExportAudioChannels channels);
QString exportRawValue(ExportAudioCodec codec);
QString exportRawValue(ExportLoudnessTarget target);
int exportRawValue(ExportBitDepth depth);
int exportRawValue(ExportAudioBitDepth depth);
int exportRawValue(ExportAudioSampleRate rate);
// The case whose raw value is exactly the given one; none for any other text or number. Defined for
// every enumeration above, texts for the text ones and numbers for the three numeric ones.
template <typename E>
std::optional<E> exportCaseFromRawValue(const QString& rawValue);
template <typename E>
std::optional<E> exportCaseFromRawValue(qint64 rawValue);
// Every case in declaration order; the presets without `custom`, which is a state, not a choice.
template <typename E>
QList<E> allExportCases();
// YouTube to X, in declaration order.
QList<ExportPreset> platformExportPresets();
inline QString exportPresetTitle(ExportPreset preset) { return exportRawValue(preset); }

// -14, -23 or -9 LUFS.
double loudnessLevel(ExportLoudnessTarget target);
// The target whose level is nearest; a tie keeps the earlier target in declaration order.
ExportLoudnessTarget nearestLoudnessTarget(double lufs);

// MOV only for ProRes; MOV, MP4 and M4V for H.264 and HEVC.
QList<ExportContainer> allowedContainers(ExportEncoding encoding);
bool containerSupports(ExportContainer container, ExportEncoding encoding);

// A whole number of frames per second as an integer ("30"), any other rate with three decimals
// ("29.970").
QString frameRateText(double framesPerSecond);

// Labels of the audio bit depth ("24-bit"), image format ("TIFF (16-bit)") and colour profile
// ("Display P3") as the summaries and pickers show them.
QString exportAudioBitDepthLabel(ExportAudioBitDepth depth);
QString exportImageFormatLabel(ExportImageFormat format);
QString exportImageColorProfileLabel(ExportImageColorProfile profile);

// The shape a platform preset expects; none for matchProject, reviewCopy and custom.
std::optional<ExportAspectRatio> platformAspectRatio(ExportPreset preset);
// Width and height of the shape, e.g. 16 and 9; 239 and 100 for Scope.
QSize aspectRatioShape(ExportAspectRatio aspect);
// 720, 1080, 1440 or 2160: the short side of the frame.
int shortSide(ExportResolution resolution);
// The tier whose short side is nearest to the size's; a tie keeps the smaller tier.
ExportResolution nearestExportResolution(qint64 width, qint64 height);
// The shape nearest to width / height; a tie keeps the earlier shape, a zero height gives 16:9.
ExportAspectRatio nearestExportAspectRatio(qint64 width, qint64 height);
// Reads free colour-space text such as the timeline's "Rec. 2020 PQ" or "Display-P3"; Rec. 709 when
// nothing matches.
ExportColorSpace exportColorSpace(const QString& colorDescription);
inline bool isHDR(ExportColorSpace space) {
  return space == ExportColorSpace::rec2020HLG || space == ExportColorSpace::rec2020PQ;
}

struct ExportRange {
  ExportRangeKind kind = ExportRangeKind::entireProject;
  double startTime = 0;
  double endTime = 0;
  friend bool operator==(const ExportRange&, const ExportRange&) = default;

  // The end and the length of the range within a timeline of `total` seconds (a negative or NaN
  // total counts as 0). Only a custom range reads its times: its start is clamped into the timeline
  // and its end to between that start and the timeline's end.
  double end(double clampedTo) const;
  double duration(double clampedTo) const;

  static ExportRange fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
};

struct ExportAudioSettings {
  ExportAudioCodec codec = ExportAudioCodec::aac;
  ExportAudioChannels channels = ExportAudioChannels::stereo;
  ExportAudioBitDepth bitDepth = ExportAudioBitDepth::sixteen;
  ExportAudioSampleRate sampleRate = ExportAudioSampleRate::k48;
  bool normalizeLoudness = false;
  double loudnessTargetLUFS = -14;
  friend bool operator==(const ExportAudioSettings&, const ExportAudioSettings&) = default;

  static ExportAudioSettings fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
};

struct ExportImageSettings {
  ExportImageFormat format = ExportImageFormat::png;
  ExportImageColorProfile colorProfile = ExportImageColorProfile::sRGB;
  bool includeAlpha = false;
  friend bool operator==(const ExportImageSettings&, const ExportImageSettings&) = default;

  static ExportImageSettings fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
};

struct ExportOptions {
  ExportPreset preset = ExportPreset::matchProject;
  // The preset a custom record was derived from; equal to `preset` while the record is not custom.
  ExportPreset sourcePreset = ExportPreset::matchProject;
  ExportOutputType outputType = ExportOutputType::video;
  ExportResolution resolution = ExportResolution::p1080;
  ExportAspectRatio aspectRatio = ExportAspectRatio::landscape16x9;
  ExportEncoding encoding = ExportEncoding::h264;
  ExportContainer container = ExportContainer::mp4;
  ExportFrameRate frameRate = ExportFrameRate::matchProject;
  ExportQuality quality = ExportQuality::high;
  std::optional<double> customBitrateMbps;
  ExportColorSpace colorSpace = ExportColorSpace::rec709;
  ExportBitDepth bitDepth = ExportBitDepth::eight;
  bool includeAlpha = false;
  bool writeHDRMetadata = false;
  // Moves the movie's index to the front so it can play while it downloads.
  bool fastStart = true;
  ExportRange range;
  ExportAudioSettings audio;
  ExportImageSettings image;
  // Hints of whoever prepares the export: the project's frames per second and source channel count,
  // for a still the playhead in seconds, and the native size of an exported card's media.
  std::optional<double> projectFrameRate;
  std::optional<int> projectAudioChannelCount;
  std::optional<double> playheadTime;
  std::optional<QSizeF> nativeAssetSize;
  // Render at `nativeAssetSize` instead of `resolution` and `aspectRatio`.
  bool useNativeAssetSize = false;

  ExportOptions() = default;
  // The project's default record: tier and shape nearest to the project's size, H.264 8-bit Rec. 709
  // MP4 at high quality, AAC stereo at 256 kbit/s and 48 kHz, PNG sRGB with alpha, no hints.
  ExportOptions(const ProjectResolution& projectResolution, const ExportRange& range);
  // The same for the timeline's colour-space text and bit depth: HDR colour spaces and depths above 8
  // bits choose HEVC at 10 or 12 bits and HDR ones write HDR metadata.
  ExportOptions(const ProjectResolution& projectResolution, const QString& colorSpace, qint64 bitDepth,
                const ExportRange& range);

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

  // The nearest record that can be exported as chosen, with the conflicting settings of its output
  // type resolved; the fields of the other output types and the hints stay as they are.
  ExportOptions normalized() const;
  // A copy in which an audio output's FLAC reads ALAC.
  ExportOptions withALACForFLAC() const;
  // Exportable as chosen: normalising changes nothing beyond FLAC to ALAC.
  bool isCompatible() const;
  bool isHDR() const { return vorn::isHDR(colorSpace); }

  // The frame in pixels, even in both directions: the native size when asked for and known, else
  // the tier's short side in the chosen shape.
  QSizeF outputPixelSize() const;
  QSize outputDimensions() const;

  // "mov", "mp4" or "m4v" for video; "m4a", "wav" or "flac" for audio; "png", "jpg", "heic" or "tiff"
  // for a still.
  QString fileExtension() const;
  // The second of the frame a still export renders in a timeline of `duration` seconds: the playhead
  // when known, else the start of a custom range, else 0; always within the timeline.
  double stillFrameTime(double duration) const;

  // The one warning the options screen shows for these settings, the first that applies; none when
  // the settings export as chosen without a surprise.
  std::optional<QString> compatibilityWarning() const;
  // Chooses a preset: sets both preset fields and the preset's tier, shape, encoding and container,
  // nothing else. Match Project and Review Copy follow the project's size when one is given.
  void apply(ExportPreset chosen, const std::optional<ProjectResolution>& projectResolution);

  // Rules of thumb from fixed tables for the options screen; they never look at the media. The
  // duration is the exported length in seconds (0 for a still); negative or NaN counts as 0.
  qint64 audioBitsPerSecond() const;
  // Whole megabytes, at least 1.
  qint64 estimatedSizeMB(double duration) const;
  double estimatedRenderSeconds(double duration) const;
  // "<1s render", "~27s render" or "~4 min render".
  QString renderTimeText(double duration) const;
  bool isLargeFile(double duration) const;
  std::optional<QString> largeFileNote(double duration) const;
  // "AAC · 256 kbps", "WAV · 24-bit PCM", "PNG · sRGB · alpha", "YouTube, modified".
  QString audioSummary() const;
  QString imageSummary() const;
  QString presetSummary() const;

  // The JSON form never carries the hints: a decoded record has none and does not render natively.
  static ExportOptions fromJson(const JsonObjectReader& reader);
  void toJson(JsonObjectWriter& writer) const;
};

}  // namespace vorn
