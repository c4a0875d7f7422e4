#pragma once

#include <QSize>

#include <optional>

namespace vorn {

// The plain values of an export's settings that the export engine reads. The export options screen
// and its normalisation build on these; they hold no behaviour beyond the small helpers below.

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

struct ExportRange {
  ExportRangeKind kind = ExportRangeKind::entireProject;
  double startTime = 0;
  double endTime = 0;
  friend bool operator==(const ExportRange&, const ExportRange&) = default;
};

struct ExportAudioSettings {
  ExportAudioCodec codec = ExportAudioCodec::aac;
  ExportAudioChannels channels = ExportAudioChannels::stereo;
  ExportAudioBitDepth bitDepth = ExportAudioBitDepth::sixteen;
  ExportAudioSampleRate sampleRate = ExportAudioSampleRate::k48;
  bool normalizeLoudness = false;
  double loudnessTargetLUFS = -14;
  friend bool operator==(const ExportAudioSettings&, const ExportAudioSettings&) = default;
};

struct ExportImageSettings {
  ExportImageFormat format = ExportImageFormat::png;
  ExportImageColorProfile colorProfile = ExportImageColorProfile::sRGB;
  bool includeAlpha = false;
  friend bool operator==(const ExportImageSettings&, const ExportImageSettings&) = default;
};

struct ExportOptions {
  ExportOutputType outputType = ExportOutputType::video;
  ExportResolution resolution = ExportResolution::p1080;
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
  // Hints of the caller: the project's frames per second and, for a still, the playhead in seconds.
  std::optional<double> projectFrameRate;
  std::optional<double> playheadTime;

  friend bool operator==(const ExportOptions&, const ExportOptions&) = default;

  // A copy with settings that cannot go together resolved for the output type: ProRes only in
  // QuickTime, alpha only with ProRes 4444, 12 bits as 10 for HEVC, 96 kHz AAC as 48 kHz, no alpha in
  // a JPEG.
  ExportOptions normalized() const;
  bool isHDR() const { return colorSpace == ExportColorSpace::rec2020HLG || colorSpace == ExportColorSpace::rec2020PQ; }
};

}  // namespace vorn
