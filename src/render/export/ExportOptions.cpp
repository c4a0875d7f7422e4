#include "render/export/ExportOptions.h"

#include <cmath>

namespace vorn {

namespace {

constexpr ExportAspectRatio kAllAspectRatios[] = {
    ExportAspectRatio::landscape16x9, ExportAspectRatio::portrait9x16,  ExportAspectRatio::square1x1,
    ExportAspectRatio::classic4x3,    ExportAspectRatio::portrait3x4,   ExportAspectRatio::landscape5x4,
    ExportAspectRatio::portrait4x5,   ExportAspectRatio::cinematic21x9, ExportAspectRatio::cinematic239x1,
};

bool isPortrait(ExportAspectRatio aspect) {
  return aspect == ExportAspectRatio::portrait9x16 || aspect == ExportAspectRatio::portrait3x4 ||
         aspect == ExportAspectRatio::portrait4x5;
}

// Rounded half away from zero, then raised to the next even number when odd.
double evenRounded(double value) {
  const double whole = std::round(value);
  return std::fmod(whole, 2.0) != 0 ? whole + 1 : whole;
}

bool isProRes(ExportEncoding encoding) {
  return encoding == ExportEncoding::proRes422 || encoding == ExportEncoding::proRes4444;
}

bool isMPEG4Family(ExportContainer container) {
  return container == ExportContainer::mp4 || container == ExportContainer::m4v;
}

// A combination the encoders cannot write as chosen. While a record has one, its aspect ratio is left
// alone, so that the user sees one change at a time.
bool hasEncodingIssue(const ExportOptions& options) {
  const bool hdr = options.isHDR();
  switch (options.encoding) {
    case ExportEncoding::h264:
      return hdr || options.bitDepth != ExportBitDepth::eight;
    case ExportEncoding::hevc:
      return hdr && options.bitDepth == ExportBitDepth::eight;
    case ExportEncoding::proRes422:
      return options.includeAlpha || isMPEG4Family(options.container);
    case ExportEncoding::proRes4444:
      return isMPEG4Family(options.container);
  }
  return false;
}

}  // namespace

std::optional<ExportAspectRatio> platformAspectRatio(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::cinematicMaster:
      return ExportAspectRatio::cinematic239x1;
    case ExportPreset::youtube:
    case ExportPreset::x:
      return ExportAspectRatio::landscape16x9;
    case ExportPreset::youtubeShorts:
    case ExportPreset::instagramReels:
    case ExportPreset::instagramStory:
    case ExportPreset::tikTok:
      return ExportAspectRatio::portrait9x16;
    case ExportPreset::instagramPost:
      return ExportAspectRatio::square1x1;
    case ExportPreset::matchProject:
    case ExportPreset::reviewCopy:
    case ExportPreset::custom:
      return std::nullopt;
  }
  return std::nullopt;
}

QSize aspectRatioShape(ExportAspectRatio aspect) {
  switch (aspect) {
    case ExportAspectRatio::landscape16x9:
      return {16, 9};
    case ExportAspectRatio::portrait9x16:
      return {9, 16};
    case ExportAspectRatio::square1x1:
      return {1, 1};
    case ExportAspectRatio::classic4x3:
      return {4, 3};
    case ExportAspectRatio::portrait3x4:
      return {3, 4};
    case ExportAspectRatio::landscape5x4:
      return {5, 4};
    case ExportAspectRatio::portrait4x5:
      return {4, 5};
    case ExportAspectRatio::cinematic21x9:
      return {21, 9};
    case ExportAspectRatio::cinematic239x1:
      return {239, 100};
  }
  return {16, 9};
}

int shortSide(ExportResolution resolution) {
  switch (resolution) {
    case ExportResolution::p720:
      return 720;
    case ExportResolution::p1080:
      return 1080;
    case ExportResolution::p1440:
      return 1440;
    case ExportResolution::p2160:
      return 2160;
  }
  return 1080;
}

ExportResolution nearestExportResolution(qint64 width, qint64 height) {
  const double side = static_cast<double>(std::min(width, height));
  ExportResolution best = ExportResolution::p720;
  double bestDistance = std::abs(720 - side);
  for (const ExportResolution tier : {ExportResolution::p1080, ExportResolution::p1440, ExportResolution::p2160}) {
    const double distance = std::abs(shortSide(tier) - side);
    if (distance < bestDistance) {
      best = tier;
      bestDistance = distance;
    }
  }
  return best;
}

ExportAspectRatio nearestExportAspectRatio(qint64 width, qint64 height) {
  if (height == 0) return ExportAspectRatio::landscape16x9;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  ExportAspectRatio best = kAllAspectRatios[0];
  double bestDistance = INFINITY;
  for (const ExportAspectRatio aspect : kAllAspectRatios) {
    const QSize shape = aspectRatioShape(aspect);
    const double distance = std::abs(static_cast<double>(shape.width()) / shape.height() - ratio);
    if (distance < bestDistance) {
      best = aspect;
      bestDistance = distance;
    }
  }
  return best;
}

ExportColorSpace exportColorSpace(const QString& colorDescription) {
  QString text = colorDescription.toLower();
  text.remove(QLatin1Char('.'));
  text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
  if (text.contains(QLatin1String("display p3")) || text == QLatin1String("p3")) return ExportColorSpace::displayP3;
  if (text.contains(QLatin1String("2020"))) {
    return text.contains(QLatin1String("pq")) ? ExportColorSpace::rec2020PQ : ExportColorSpace::rec2020HLG;
  }
  if (text.contains(QLatin1String("srgb"))) return ExportColorSpace::sRGB;
  return ExportColorSpace::rec709;
}

ExportOptions::ExportOptions(const ProjectResolution& projectResolution, const ExportRange& range)
    : resolution(nearestExportResolution(projectResolution.width, projectResolution.height)),
      aspectRatio(nearestExportAspectRatio(projectResolution.width, projectResolution.height)),
      range(range) {
  audio = {ExportAudioCodec::aac,
           ExportAudioChannels::stereo,
           ExportAudioBitDepth::twentyFour,
           ExportAudioSampleRate::k48,
           false,
           -14.0};
  image = {ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
}

ExportOptions::ExportOptions(const ProjectResolution& projectResolution, const QString& colorSpace, qint64 bitDepth,
                             const ExportRange& range)
    : ExportOptions(projectResolution, range) {
  this->colorSpace = exportColorSpace(colorSpace);
  const bool hdr = vorn::isHDR(this->colorSpace);
  encoding = hdr || bitDepth > 8 ? ExportEncoding::hevc : ExportEncoding::h264;
  if (bitDepth >= 11) {
    this->bitDepth = ExportBitDepth::twelve;
  } else if (bitDepth >= 9 || hdr) {
    this->bitDepth = ExportBitDepth::ten;
  } else {
    this->bitDepth = ExportBitDepth::eight;
  }
  writeHDRMetadata = hdr;
}

ExportOptions ExportOptions::normalized() const {
  ExportOptions result = *this;
  switch (result.outputType) {
    case ExportOutputType::audio:
      // FLAC stays FLAC: this platform's encoders write it (the compatibility test still treats FLAC
      // and ALAC alike, as the options screen expects).
      if (result.audio.codec == ExportAudioCodec::aac && result.audio.sampleRate == ExportAudioSampleRate::k96) {
        result.audio.sampleRate = ExportAudioSampleRate::k48;
      }
      break;
    case ExportOutputType::image:
      if (result.image.format == ExportImageFormat::jpeg) {
        result.image.includeAlpha = false;
        if (result.image.colorProfile == ExportImageColorProfile::rec2020) {
          result.image.colorProfile = ExportImageColorProfile::sRGB;
        }
      }
      break;
    case ExportOutputType::video: {
      if (result.encoding == ExportEncoding::proRes422 && result.includeAlpha) {
        result.encoding = ExportEncoding::proRes4444;
        if (result.bitDepth == ExportBitDepth::eight) result.bitDepth = ExportBitDepth::ten;
      }
      if (isProRes(result.encoding) && isMPEG4Family(result.container)) result.container = ExportContainer::mov;
      if (result.encoding == ExportEncoding::h264) {
        result.bitDepth = ExportBitDepth::eight;
        if (result.isHDR()) {
          result.encoding = ExportEncoding::hevc;
          result.bitDepth = ExportBitDepth::ten;
        }
      } else if (result.encoding == ExportEncoding::hevc && result.isHDR() &&
                 result.bitDepth == ExportBitDepth::eight) {
        result.bitDepth = ExportBitDepth::ten;
      }
      if (result.encoding == ExportEncoding::proRes4444 && result.includeAlpha &&
          result.bitDepth == ExportBitDepth::eight) {
        result.bitDepth = ExportBitDepth::ten;
      }
      const ExportPreset effective = preset == ExportPreset::custom ? sourcePreset : preset;
      if (const auto platform = platformAspectRatio(effective);
          platform && *platform != result.aspectRatio && !hasEncodingIssue(*this)) {
        result.aspectRatio = *platform;
      }
      break;
    }
  }
  return result;
}

ExportOptions ExportOptions::withALACForFLAC() const {
  ExportOptions result = *this;
  if (result.outputType == ExportOutputType::audio && result.audio.codec == ExportAudioCodec::flac) {
    result.audio.codec = ExportAudioCodec::alac;
  }
  return result;
}

bool ExportOptions::isCompatible() const { return withALACForFLAC() == normalized().withALACForFLAC(); }

QSizeF ExportOptions::outputPixelSize() const {
  if (useNativeAssetSize && nativeAssetSize && nativeAssetSize->width() > 0 && nativeAssetSize->height() > 0) {
    return {evenRounded(nativeAssetSize->width()), evenRounded(nativeAssetSize->height())};
  }
  const double side = shortSide(resolution);
  const QSize shape = aspectRatioShape(aspectRatio);
  if (aspectRatio == ExportAspectRatio::square1x1) return {side, side};
  if (isPortrait(aspectRatio)) return {side, evenRounded(side * shape.height() / shape.width())};
  return {evenRounded(side * shape.width() / shape.height()), side};
}

QSize ExportOptions::outputDimensions() const {
  const QSizeF size = outputPixelSize();
  return {static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))};
}

}  // namespace vorn
