/*
 * Predicts an export's size, render time and summary texts from the options and a duration in
 * seconds alone, with nothing rendered or encoded. Fixed tables give a rate per codec, format or
 * resolution, which the ExportOptions methods scale by time or pixels. The size estimate feeds the
 * large-file test, which in turn decides whether there is a note, so changing a table value can
 * also change which exports are called large.
 */
#include "render/export/ExportOptions.h"
#include "render/export/ExportSettings.h"

#include <cmath>
#include <limits>

namespace vorn {

namespace {

constexpr double kLargeFileMB = 600;

// Lengths the caller could not measure count as nothing.
double estimateDuration(double duration) { return duration > 0 ? duration : 0; }

// A double rounded half away from zero into 64 bits: an infinite or huge estimate saturates instead
// of turning into an arbitrary integer, and NaN reads as 0.
qint64 saturatedRound(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  // 2^63 is the first double beyond qint64.
  if (rounded >= 9223372036854775808.0) return std::numeric_limits<qint64>::max();
  // Strictly below, because -2^63 itself fits in qint64.
  if (rounded < -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return static_cast<qint64>(rounded);
}

// AAC stores no sample depth, so the depth option serves here as a choice of bit rate.
int aacBitsPerSecond(ExportAudioBitDepth depth) {
  switch (depth) {
    case ExportAudioBitDepth::sixteen:
      return 128000;
    case ExportAudioBitDepth::twentyFour:
      return 256000;
    case ExportAudioBitDepth::thirtyTwoFloat:
      return 320000;
  }
  return 256000;
}

double imageBytesPerPixel(ExportImageFormat format) {
  switch (format) {
    case ExportImageFormat::png:
      return 1.5;
    case ExportImageFormat::jpeg:
      return 0.4;
    case ExportImageFormat::heif:
      return 0.6;
    case ExportImageFormat::tiff16:
      return 8.0;
  }
  return 1.5;
}

double videoBaseMbps(ExportResolution resolution) {
  switch (resolution) {
    case ExportResolution::p720:
      return 5;
    case ExportResolution::p1080:
      return 10;
    case ExportResolution::p1440:
      return 16;
    case ExportResolution::p2160:
      return 35;
  }
  return 10;
}

// Multiplies the H.264 rate of videoBaseMbps: HEVC at 1080p counts as 10 × 0.6 = 6 Mbps.
double videoSizeFactor(ExportEncoding encoding) {
  switch (encoding) {
    case ExportEncoding::h264:
      return 1;
    case ExportEncoding::hevc:
      return 0.6;
    case ExportEncoding::proRes422:
      return 8;
    case ExportEncoding::proRes4444:
      return 12;
  }
  return 1;
}

// Seconds of rendering per second of timeline at 1080p, where the resolution's own factor is 1.
double renderFactor(ExportEncoding encoding) {
  switch (encoding) {
    case ExportEncoding::h264:
      return 0.45;
    case ExportEncoding::hevc:
      return 1.1;
    case ExportEncoding::proRes422:
      return 0.85;
    case ExportEncoding::proRes4444:
      return 1.3;
  }
  return 1;
}

double renderFactor(ExportResolution resolution) {
  switch (resolution) {
    case ExportResolution::p720:
      return 0.6;
    case ExportResolution::p1080:
      return 1.0;
    case ExportResolution::p1440:
      return 1.55;
    case ExportResolution::p2160:
      return 2.8;
  }
  return 1;
}

bool isProResEncoding(ExportEncoding encoding) {
  return encoding == ExportEncoding::proRes422 || encoding == ExportEncoding::proRes4444;
}

}  // namespace

qint64 ExportOptions::audioBitsPerSecond() const {
  if (audio.codec == ExportAudioCodec::aac) return aacBitsPerSecond(audio.bitDepth);
  // Widened to 64 bits before multiplying. 48000 Hz in 2 channels at 24 bits gives 2,304,000 bits
  // per second.
  const qint64 pcm = qint64{exportAudioSampleRate(audio.sampleRate)} * exportAudioChannelCount(audio.channels) *
                     exportAudioBitDepth(audio.bitDepth);
  if (audio.codec == ExportAudioCodec::lpcm) return pcm;
  // ALAC and FLAC sizes depend on the sound itself, so a flat 60% of the PCM rate stands in:
  // 2,304,000 becomes 1,382,400.
  return static_cast<qint64>(0.6 * static_cast<double>(pcm));
}

qint64 ExportOptions::estimatedSizeMB(double duration) const {
  const double seconds = estimateDuration(duration);
  double megabytes = 0;
  switch (outputType) {
    case ExportOutputType::image: {
      const QSize size = outputDimensions();
      // The double comes first, so width times height is never multiplied as int. A 3840 × 2160
      // PNG gives 1.5 × 8,294,400 bytes, shown as 12 MB; the duration plays no part.
      megabytes = imageBytesPerPixel(image.format) * size.width() * size.height() / 1'000'000.0;
      break;
    }
    case ExportOutputType::audio:
      megabytes = seconds * static_cast<double>(audioBitsPerSecond()) / 8.0 / 1'000'000.0;
      break;
    case ExportOutputType::video:
      // Megabits to megabytes: 60 s of 1080p HEVC is 60 × 6 × 0.125 = 45 MB.
      megabytes = seconds * (videoBaseMbps(resolution) * videoSizeFactor(encoding)) * 0.125;
      break;
  }
  // At least 1, so a tiny file or an empty timeline never reads as 0 MB.
  return std::max<qint64>(saturatedRound(megabytes), 1);
}

double ExportOptions::estimatedRenderSeconds(double duration) const {
  const double seconds = estimateDuration(duration);
  switch (outputType) {
    case ExportOutputType::image:
      return 0.3;
    case ExportOutputType::audio:
      return seconds * (audio.normalizeLoudness ? 0.1 : 0.05);
    case ExportOutputType::video:
      // One minute of 2160p HEVC takes 60 × 1.1 × 2.8 = 184.8 s, which renderTimeText shows as "~3
      // min render".
      return seconds * renderFactor(encoding) * renderFactor(resolution);
  }
  return 0;
}

// Picks the unit from the unrounded seconds and rounds only for display, halves upwards: 89 s
// reads as 1 min, 90 s as 2 min.
QString ExportOptions::renderTimeText(double duration) const {
  const double seconds = estimatedRenderSeconds(duration);
  if (seconds < 1) return QStringLiteral("<1s render");
  if (seconds < 60) return QStringLiteral("~%1s render").arg(saturatedRound(seconds));
  return QStringLiteral("~%1 min render").arg(saturatedRound(seconds / 60));
}

bool ExportOptions::isLargeFile(double duration) const {
  switch (outputType) {
    case ExportOutputType::image:
      return false;
    case ExportOutputType::audio:
      return estimatedSizeMB(duration) > kLargeFileMB;
    case ExportOutputType::video:
      // ProRes and 2160p count as large at any length; other movies must exceed the limit after
      // rounding. 1080p H.264 runs at 1.25 MB per second, so 480 s gives exactly 600 and is not
      // large, while 481 s is.
      return isProResEncoding(encoding) || resolution == ExportResolution::p2160 ||
             estimatedSizeMB(duration) > kLargeFileMB;
  }
  return false;
}

std::optional<QString> ExportOptions::largeFileNote(double duration) const {
  if (!isLargeFile(duration)) return std::nullopt;
  if (outputType == ExportOutputType::video) {
    // Tested before the resolution, so a 2160p ProRes movie gets the editing master note rather
    // than the 4K one.
    if (isProResEncoding(encoding)) return QStringLiteral("large file · editing master");
    if (resolution == ExportResolution::p2160) return QStringLiteral("large file · 4K");
  }
  return QStringLiteral("large file");
}

QString ExportOptions::audioSummary() const {
  switch (audio.codec) {
    case ExportAudioCodec::aac:
      return QStringLiteral("AAC · %1 kbps").arg(aacBitsPerSecond(audio.bitDepth) / 1000);
    case ExportAudioCodec::lpcm:
      return QStringLiteral("WAV · %1 PCM").arg(exportAudioBitDepthLabel(audio.bitDepth));
    case ExportAudioCodec::alac:
      return QStringLiteral("ALAC · %1").arg(exportAudioBitDepthLabel(audio.bitDepth));
    case ExportAudioCodec::flac:
      return QStringLiteral("FLAC · %1").arg(exportAudioBitDepthLabel(audio.bitDepth));
  }
  return {};
}

QString ExportOptions::imageSummary() const {
  // JPEG has no alpha channel, so the summary says "no alpha" even while the option is on.
  const bool alpha = image.includeAlpha && image.format != ExportImageFormat::jpeg;
  return QStringLiteral("%1 · %2 · %3")
      .arg(exportImageFormatLabel(image.format), exportImageColorProfileLabel(image.colorProfile),
           alpha ? QStringLiteral("alpha") : QStringLiteral("no alpha"));
}

QString ExportOptions::presetSummary() const {
  if (preset != ExportPreset::custom) return exportPresetTitle(preset);
  // A custom preset is described by the one in sourcePreset, with a suffix marking that the
  // settings differ.
  return exportPresetTitle(sourcePreset) + QStringLiteral(", modified");
}

}  // namespace vorn
