/*
 * Translates the choices in the export options into the numbers, flags and labels the export works
 * with. The functions hold no state and depend only on their arguments. The video bitrate passes
 * through three of them: targetBitrateMbps() looks up a table value, exportBitrate() prefers a
 * usable custom value and converts to bits per second, and effectiveVideoBitrateMbps() turns that
 * result back into megabits. The returns after the switches answer for a value outside the
 * enumerators.
 */
#include "render/export/ExportSettings.h"

#include <cmath>
#include <limits>

namespace vorn {

ExportBackend exportBackend(const ExportOptions& options) {
  switch (options.outputType) {
    case ExportOutputType::audio:
      return ExportBackend::audio;
    case ExportOutputType::image:
      return ExportBackend::image;
    case ExportOutputType::video:
      break;
  }
  return ExportBackend::writer;
}

std::optional<double> exportFramesPerSecond(ExportFrameRate rate) {
  switch (rate) {
    case ExportFrameRate::matchProject:
      return std::nullopt;
    case ExportFrameRate::fps23_976:
      // The exact fraction, about 23.97602; a rounded 23.976 would drift from it over a long
      // movie.
      return 24000.0 / 1001.0;
    case ExportFrameRate::fps24:
      return 24;
    case ExportFrameRate::fps25:
      return 25;
    case ExportFrameRate::fps29_97:
      return 30000.0 / 1001.0;
    case ExportFrameRate::fps30:
      return 30;
    case ExportFrameRate::fps50:
      return 50;
    case ExportFrameRate::fps59_94:
      return 60000.0 / 1001.0;
    case ExportFrameRate::fps60:
      return 60;
  }
  return std::nullopt;
}

bool exportNeedsFrameRateResample(const ExportOptions& options) {
  const std::optional<double> fps = exportFramesPerSecond(options.frameRate);
  // The tolerance lets a project rate stored as 23.976 match 24000/1001, while 24 against it
  // differs by about 0.024 and needs resampling. With either rate unknown the answer is no.
  return fps && options.projectFrameRate && std::abs(*options.projectFrameRate - *fps) > 0.01;
}

double targetBitrateMbps(ExportResolution resolution, ExportEncoding encoding, ExportQuality quality) {
  // ProRes gets one fixed figure, whatever the resolution and quality.
  if (encoding == ExportEncoding::proRes422 || encoding == ExportEncoding::proRes4444) return 100;
  static constexpr double kH264[4][4] = {{3, 5, 8, 12}, {6, 10, 16, 24}, {12, 18, 28, 40}, {30, 45, 65, 90}};
  static constexpr double kHEVC[4][4] = {{2, 3, 5, 8}, {4, 7, 10, 16}, {8, 12, 18, 28}, {18, 28, 40, 60}};
  // The enum values index the tables directly, resolution as the row and quality as the column, so
  // reordering either enum would silently change the bitrates.
  const int row = static_cast<int>(resolution);
  // Custom has no column of its own and borrows the third: H.264 in the second row then gives 16.
  const int column = quality == ExportQuality::custom ? 2 : static_cast<int>(quality);
  return encoding == ExportEncoding::h264 ? kH264[row][column] : kHEVC[row][column];
}

std::int64_t exportBitrate(const ExportOptions& options) {
  if (options.quality == ExportQuality::custom && options.customBitrateMbps && *options.customBitrateMbps > 0) {
    const double bits = *options.customBitrateMbps * 1'000'000.0;
    // The bound lies just under the largest 64-bit integer, about 9.22e18, since converting a
    // larger double is undefined. A value that fails falls through to the table; 12.5 gives
    // 12,500,000.
    if (std::isfinite(bits) && bits < 9.2e18) return static_cast<std::int64_t>(bits);
  }
  return static_cast<std::int64_t>(targetBitrateMbps(options.resolution, options.encoding, options.quality) *
                                   1'000'000.0);
}

double effectiveVideoBitrateMbps(const ExportOptions& options) {
  // Derived from exportBitrate() so that a custom value it rejects shows up here as the table's
  // figure.
  return static_cast<double>(exportBitrate(options)) / 1'000'000.0;
}

int exportAudioSampleRate(ExportAudioSampleRate rate) {
  switch (rate) {
    case ExportAudioSampleRate::k44_1:
      return 44100;
    case ExportAudioSampleRate::k48:
      return 48000;
    case ExportAudioSampleRate::k96:
      return 96000;
  }
  return 48000;
}

int exportAudioChannelCount(ExportAudioChannels channels) {
  switch (channels) {
    case ExportAudioChannels::mono:
      return 1;
    case ExportAudioChannels::stereo:
      return 2;
    case ExportAudioChannels::surround51:
      return 6;
  }
  return 2;
}

// Relies on the order of the enum: 0 gives 16 bits, 1 gives 24 and 2 gives 32.
int exportAudioBitDepth(ExportAudioBitDepth depth) { return 16 + 8 * static_cast<int>(depth); }

int audioOnlyChannelCount(int sourceChannelCount, const ExportOptions& options) {
  // A source with fewer than six channels cannot fill 5.1, so a stereo source asked for surround
  // is exported as stereo. Mono and stereo requests do not look at the source.
  if (options.audio.channels == ExportAudioChannels::surround51 && sourceChannelCount < 6) return 2;
  return exportAudioChannelCount(options.audio.channels);
}

bool movieAudioIsPCM(const ExportOptions& options) {
  // ProRes means PCM in whatever container; for the other encodings the container decides, so
  // H.264 has it in MOV but not in MP4.
  return options.encoding == ExportEncoding::proRes422 || options.encoding == ExportEncoding::proRes4444 ||
         options.container == ExportContainer::mov;
}

QString encodingLabel(ExportEncoding encoding) {
  switch (encoding) {
    case ExportEncoding::h264:
      return QStringLiteral("H.264");
    case ExportEncoding::hevc:
      return QStringLiteral("HEVC");
    case ExportEncoding::proRes422:
      return QStringLiteral("ProRes 422");
    case ExportEncoding::proRes4444:
      return QStringLiteral("ProRes 4444");
  }
  return {};
}

QString containerLabel(ExportContainer container) {
  // Without a default case, compilers can warn when a new container is added but gets no label
  // here.
  switch (container) {
    case ExportContainer::mov:
      return QStringLiteral("MOV");
    case ExportContainer::mp4:
      return QStringLiteral("MP4");
    case ExportContainer::m4v:
      return QStringLiteral("M4V");
  }
  return {};
}

}  // namespace vorn
