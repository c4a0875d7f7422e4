/*
 * Fills in, repairs and describes a record of export settings for video, audio or still output.
 * The constructors derive settings from a project, and apply overwrites the main format fields
 * from a preset. From there normalized returns a copy with unwritable combinations replaced,
 * isCompatible tests whether that copy differs, and compatibilityWarning words one problem for the
 * user, so these three and hasEncodingIssue must change together. The size, extension and time
 * methods turn the record into concrete values without altering it. They read the record as it
 * stands, so a caller who wants the repaired values has to call normalized first.
 */
#include "render/export/ExportOptions.h"

#include "render/export/ExportSettings.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// nearestExportAspectRatio searches only this list, so a ratio left out of it can never be picked
// for a project. Order matters too: the first entry wins a tie.
constexpr ExportAspectRatio kAllAspectRatios[] = {
    ExportAspectRatio::landscape16x9, ExportAspectRatio::portrait9x16,  ExportAspectRatio::square1x1,
    ExportAspectRatio::classic4x3,    ExportAspectRatio::portrait3x4,   ExportAspectRatio::landscape5x4,
    ExportAspectRatio::portrait4x5,   ExportAspectRatio::cinematic21x9, ExportAspectRatio::cinematic239x1,
};

// Tells outputPixelSize which side the resolution tier fixes: the width for these three, the
// height for the wide shapes.
bool isPortrait(ExportAspectRatio aspect) {
  return aspect == ExportAspectRatio::portrait9x16 || aspect == ExportAspectRatio::portrait3x4 ||
         aspect == ExportAspectRatio::portrait4x5;
}

// Rounded half away from zero, then raised to the next even number when odd.
double evenRounded(double value) {
  // For example 1720.8 rounds to 1721, which is odd, and becomes 1722, while 1920.0 stays as it
  // is. The result is a whole number, which outputDimensions relies on.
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
  // The cases mirror the encoding warnings in compatibilityWarning and the repairs in normalized.
  // A rule added to one of the three needs its counterpart in the others.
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

// A negative or NaN length counts as an empty timeline.
double clampedTotal(double total) { return total >= 0 ? total : 0; }

}  // namespace

// Integrated loudness in LUFS, so values are negative and a higher number is louder.
double loudnessLevel(ExportLoudnessTarget target) {
  switch (target) {
    case ExportLoudnessTarget::streaming:
      return -14;
    case ExportLoudnessTarget::broadcast:
      return -23;
    case ExportLoudnessTarget::loud:
      return -9;
  }
  return -14;
}

// Streaming is the starting candidate and only a strictly smaller distance replaces it, so ties go
// to streaming: -18.5 lies 4.5 from both -14 and -23 and gives streaming. NaN fails the
// comparisons and gives streaming as well.
ExportLoudnessTarget nearestLoudnessTarget(double lufs) {
  ExportLoudnessTarget best = ExportLoudnessTarget::streaming;
  double bestDistance = std::abs(loudnessLevel(best) - lufs);
  for (const ExportLoudnessTarget target : {ExportLoudnessTarget::broadcast, ExportLoudnessTarget::loud}) {
    const double distance = std::abs(loudnessLevel(target) - lufs);
    if (distance < bestDistance) {
      best = target;
      bestDistance = distance;
    }
  }
  return best;
}

// ProRes is offered in MOV alone, which matches the container repair in normalized.
QList<ExportContainer> allowedContainers(ExportEncoding encoding) {
  if (isProRes(encoding)) return {ExportContainer::mov};
  return {ExportContainer::mov, ExportContainer::mp4, ExportContainer::m4v};
}

bool containerSupports(ExportContainer container, ExportEncoding encoding) {
  return allowedContainers(encoding).contains(container);
}

// Rates within 0.001 of a whole number print without decimals, others with three: 30.0004 gives
// "30", 29.97 gives "29.970" and 23.976 gives "23.976".
QString frameRateText(double framesPerSecond) {
  const double whole = std::round(framesPerSecond);
  if (std::abs(framesPerSecond - whole) < 0.001) return QString::number(whole, 'f', 0);
  return QString::asprintf("%.3f", framesPerSecond);
}

QString exportAudioBitDepthLabel(ExportAudioBitDepth depth) {
  switch (depth) {
    case ExportAudioBitDepth::sixteen:
      return QStringLiteral("16-bit");
    case ExportAudioBitDepth::twentyFour:
      return QStringLiteral("24-bit");
    case ExportAudioBitDepth::thirtyTwoFloat:
      return QStringLiteral("32-bit float");
  }
  // Reached only by a value outside the enumeration. The switches have no default label, so a
  // compiler can warn when a new enumerator is not handled.
  return {};
}

QString exportImageFormatLabel(ExportImageFormat format) {
  switch (format) {
    case ExportImageFormat::png:
      return QStringLiteral("PNG");
    case ExportImageFormat::jpeg:
      return QStringLiteral("JPEG");
    case ExportImageFormat::heif:
      return QStringLiteral("HEIF");
    case ExportImageFormat::tiff16:
      return QStringLiteral("TIFF (16-bit)");
  }
  return {};
}

QString exportImageColorProfileLabel(ExportImageColorProfile profile) {
  switch (profile) {
    case ExportImageColorProfile::sRGB:
      return QStringLiteral("sRGB");
    case ExportImageColorProfile::displayP3:
      return QStringLiteral("Display P3");
    case ExportImageColorProfile::rec2020:
      return QStringLiteral("Rec. 2020");
  }
  return {};
}

// The end is first raised to the start and then capped at the total, so a reversed range collapses
// to nothing instead of running backwards. With start 8, end 5 and total 10 the result is 8, and
// duration gives 0.
double ExportRange::end(double clampedTo) const {
  const double total = clampedTotal(clampedTo);
  if (kind != ExportRangeKind::custom) return total;
  // NaN is tested before std::max because std::max would hand a NaN first argument straight back.
  // A start past the total is pulled to the total, so start 12 in a 10 second timeline becomes 10.
  const double start = std::min(std::isnan(startTime) ? 0.0 : std::max(startTime, 0.0), total);
  const double end = std::isnan(endTime) ? start : std::max(endTime, start);
  return std::min(end, total);
}

// Start must be clamped by the same expression as in end. That keeps the difference from going
// negative for finite input, whatever order the two times were given in.
double ExportRange::duration(double clampedTo) const {
  const double total = clampedTotal(clampedTo);
  if (kind != ExportRangeKind::custom) return total;
  const double start = std::min(std::isnan(startTime) ? 0.0 : std::max(startTime, 0.0), total);
  return end(clampedTo) - start;
}

// No value means the preset imposes no shape. normalized then leaves the aspect ratio alone,
// compatibilityWarning has no shape advice, and apply falls back to 16:9 or the project's own
// shape.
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

// Width and height as small whole numbers, to be used as a ratio and not as pixels. QSize holds
// integers, so 2.39:1 is written as 239 by 100.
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

// The tier names the shorter side whatever the orientation, so 1080p in 9:16 is 1080 wide and 1920
// high.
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

// Judged by the shorter side alone, so a 3840 by 1600 project has side 1600 and gets 1440p, being
// 160 away against 560 for 2160p. Ties keep the lower tier: 900 is 180 from both 720 and 1080 and
// gives 720p. Zero or negative sizes also end at 720p.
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
  // Avoids dividing by zero for a project without a height.
  if (height == 0) return ExportAspectRatio::landscape16x9;
  const double ratio = static_cast<double>(width) / static_cast<double>(height);
  ExportAspectRatio best = kAllAspectRatios[0];
  double bestDistance = INFINITY;
  for (const ExportAspectRatio aspect : kAllAspectRatios) {
    const QSize shape = aspectRatioShape(aspect);
    // The distance is the plain difference of the width to height ratios. For 1920 by 1200 the
    // ratio is 1.6, which is 0.178 from 16:9 and 0.267 from 4:3, so 16:9 wins.
    const double distance = std::abs(static_cast<double>(shape.width()) / shape.height() - ratio);
    if (distance < bestDistance) {
      best = aspect;
      bestDistance = distance;
    }
  }
  return best;
}

// Reduces the spelling first and then looks for known fragments, so "Rec.2020", "rec2020" and
// "Display-P3" are recognised alike. Empty or unknown text becomes Rec. 709.
ExportColorSpace exportColorSpace(const QString& colorDescription) {
  QString text = colorDescription.toLower();
  text.remove(QLatin1Char('.'));
  text.replace(QLatin1Char('-'), QLatin1Char(' ')).replace(QLatin1Char('_'), QLatin1Char(' '));
  // A bare "p3" counts only when it is the entire text; otherwise the words "display p3" must
  // appear.
  if (text.contains(QLatin1String("display p3")) || text == QLatin1String("p3")) return ExportColorSpace::displayP3;
  if (text.contains(QLatin1String("2020"))) {
    // A 2020 description that does not mention PQ is taken as HLG, so both results of this branch
    // are Rec. 2020 with a named transfer curve.
    return text.contains(QLatin1String("pq")) ? ExportColorSpace::rec2020PQ : ExportColorSpace::rec2020HLG;
  }
  if (text.contains(QLatin1String("srgb"))) return ExportColorSpace::sRGB;
  return ExportColorSpace::rec709;
}

ExportOptions::ExportOptions(const ProjectResolution& projectResolution, const ExportRange& range)
    : resolution(nearestExportResolution(projectResolution.width, projectResolution.height)),
      aspectRatio(nearestExportAspectRatio(projectResolution.width, projectResolution.height)),
      range(range) {
  // The values are matched by position, here and for image below, so they have to follow the field
  // order of those structs.
  audio = {ExportAudioCodec::aac,
           ExportAudioChannels::stereo,
           ExportAudioBitDepth::twentyFour,
           ExportAudioSampleRate::k48,
           false,
           -14.0};
  image = {ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
}

// Picks encoding and bit depth together so that the new record has none of the conflicts
// hasEncodingIssue looks for between HDR, H.264 and depth. The delegated constructor runs first
// and sets everything that does not depend on colour.
ExportOptions::ExportOptions(const ProjectResolution& projectResolution, const QString& colorSpace, qint64 bitDepth,
                             const ExportRange& range)
    : ExportOptions(projectResolution, range) {
  this->colorSpace = exportColorSpace(colorSpace);
  // The qualification is needed because the member function isHDR hides the free function of the
  // same name.
  const bool hdr = vorn::isHDR(this->colorSpace);
  encoding = hdr || bitDepth > 8 ? ExportEncoding::hevc : ExportEncoding::h264;
  // Depths are rounded up to a supported one: 9 gives 10 and 11 gives 12. An HDR project of 8 bits
  // gets 10 bits, since HEVC in HDR is not accepted at 8.
  if (bitDepth >= 11) {
    this->bitDepth = ExportBitDepth::twelve;
  } else if (bitDepth >= 9 || hdr) {
    this->bitDepth = ExportBitDepth::ten;
  } else {
    this->bitDepth = ExportBitDepth::eight;
  }
  writeHDRMetadata = hdr;
}

// Works on a copy and touches only the settings of the chosen output type, so leftovers in the
// other groups neither change nor make isCompatible fail.
ExportOptions ExportOptions::normalized() const {
  ExportOptions result = *this;
  switch (result.outputType) {
    case ExportOutputType::audio:
      // FLAC stays FLAC: this platform's encoders write it (the compatibility test still treats FLAC
      // and ALAC alike, as the options screen expects).
      if (result.audio.codec == ExportAudioCodec::aac && result.audio.sampleRate == ExportAudioSampleRate::k96) {
        // 96 kHz is lowered for AAC only; the other codecs keep it.
        result.audio.sampleRate = ExportAudioSampleRate::k48;
      }
      break;
    case ExportOutputType::image:
      if (result.image.format == ExportImageFormat::jpeg) {
        // JPEG has no alpha channel. Display P3 is kept for JPEG, and only Rec. 2020 falls back to
        // sRGB.
        result.image.includeAlpha = false;
        if (result.image.colorProfile == ExportImageColorProfile::rec2020) {
          result.image.colorProfile = ExportImageColorProfile::sRGB;
        }
      }
      break;
    case ExportOutputType::video: {
      // Alpha is handled before the container, because the switch to ProRes 4444 still leaves a
      // ProRes encoding that needs MOV. ProRes 422 with alpha, 8 bits and MP4 therefore ends as
      // ProRes 4444, 10 bits and MOV.
      if (result.encoding == ExportEncoding::proRes422 && result.includeAlpha) {
        result.encoding = ExportEncoding::proRes4444;
        if (result.bitDepth == ExportBitDepth::eight) result.bitDepth = ExportBitDepth::ten;
      }
      if (isProRes(result.encoding) && isMPEG4Family(result.container)) result.container = ExportContainer::mov;
      if (result.encoding == ExportEncoding::h264) {
        // Eight bits is set first and overridden if the colour space is HDR. H.264 at 10 bits in
        // SDR stays H.264 at 8 bits, while H.264 in HDR becomes HEVC at 10 bits, even if 12 was
        // chosen.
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
      // A custom record still follows the preset it was derived from, so editing one setting does
      // not lose the platform's shape. compatibilityWarning resolves the preset in the same way.
      const ExportPreset effective = preset == ExportPreset::custom ? sourcePreset : preset;
      // The issue test reads the untouched record, not the repaired copy, in which the conflict
      // would already be gone. A square H.264 record at 10 bits under a 16:9 preset comes back at
      // 8 bits and still square; normalizing that result then makes it 16:9.
      if (const auto platform = platformAspectRatio(effective);
          platform && *platform != result.aspectRatio && !hasEncodingIssue(*this)) {
        result.aspectRatio = *platform;
      }
      break;
    }
  }
  return result;
}

// Lets isCompatible compare records with FLAC and Apple Lossless counted as equal. Records for
// video or images are returned unchanged.
ExportOptions ExportOptions::withALACForFLAC() const {
  ExportOptions result = *this;
  if (result.outputType == ExportOutputType::audio && result.audio.codec == ExportAudioCodec::flac) {
    result.audio.codec = ExportAudioCodec::alac;
  }
  return result;
}

// Compatible means that normalizing would change nothing. The substitution has to be made on both
// sides: normalized keeps FLAC, so replacing it on one side alone would make every FLAC export
// look incompatible. Warnings about frame rate or missing surround channels do not affect this
// result.
bool ExportOptions::isCompatible() const { return withALACForFLAC() == normalized().withALACForFLAC(); }

// Derives the longer side from the tier's shorter side and the shape, rounded to an even number.
// 1080p at 2.39:1 gives 1080 × 239 / 100 = 2581.2, then 2581, then 2582, so the frame is 2582 by
// 1080. The shorter side needs no rounding because the tiers are even.
QSizeF ExportOptions::outputPixelSize() const {
  // The native size replaces both tier and aspect ratio, but only when it is present and both
  // sides are positive; otherwise the calculation below applies. A native 1081 by 1921 becomes
  // 1082 by 1922.
  if (useNativeAssetSize && nativeAssetSize && nativeAssetSize->width() > 0 && nativeAssetSize->height() > 0) {
    return {evenRounded(nativeAssetSize->width()), evenRounded(nativeAssetSize->height())};
  }
  const double side = shortSide(resolution);
  const QSize shape = aspectRatioShape(aspectRatio);
  if (aspectRatio == ExportAspectRatio::square1x1) return {side, side};
  if (isPortrait(aspectRatio)) return {side, evenRounded(side * shape.height() / shape.width())};
  return {evenRounded(side * shape.width() / shape.height()), side};
}

// Follows the settings as they stand, without normalizing. Video uses the container's raw value in
// lower case, so renaming that raw value would also change file names.
QString ExportOptions::fileExtension() const {
  switch (outputType) {
    case ExportOutputType::video:
      return exportRawValue(container).toLower();
    case ExportOutputType::audio:
      switch (audio.codec) {
        case ExportAudioCodec::aac:
        case ExportAudioCodec::alac:
          // Both codecs are stored in an MPEG-4 audio file, so the extension does not tell them
          // apart.
          return QStringLiteral("m4a");
        case ExportAudioCodec::lpcm:
          return QStringLiteral("wav");
        case ExportAudioCodec::flac:
          return QStringLiteral("flac");
      }
      break;
    case ExportOutputType::image:
      switch (image.format) {
        case ExportImageFormat::png:
          return QStringLiteral("png");
        case ExportImageFormat::jpeg:
          return QStringLiteral("jpg");
        case ExportImageFormat::heif:
          return QStringLiteral("heic");
        case ExportImageFormat::tiff16:
          return QStringLiteral("tiff");
      }
      break;
  }
  return {};
}

// The playhead takes precedence over the start of a custom range, and without either the first
// moment is used. Results lie between 0 and the duration: a playhead at 12 in a 10 second timeline
// gives 10. A negative or non-finite duration counts as 0.
double ExportOptions::stillFrameTime(double duration) const {
  const double total = std::isfinite(duration) && duration >= 0 ? duration : 0;
  // The finite test comes first because std::clamp cannot bring NaN into range.
  if (playheadTime && std::isfinite(*playheadTime)) return std::clamp(*playheadTime, 0.0, total);
  if (range.kind == ExportRangeKind::custom && !std::isnan(range.startTime)) {
    return std::clamp(range.startTime, 0.0, total);
  }
  return 0;
}

// Returns only the first problem found, so the order of the checks is their priority: encoding
// conflicts, then frame rate, then the preset's usual shape. No value means there is nothing to
// report, and a warning can also be given for a record that isCompatible accepts.
std::optional<QString> ExportOptions::compatibilityWarning() const {
  switch (outputType) {
    case ExportOutputType::image:
      if (image.format != ExportImageFormat::jpeg) return std::nullopt;
      if (image.includeAlpha)
        return QStringLiteral("JPEG does not carry alpha — transparency will be flattened to black.");
      if (image.colorProfile == ExportImageColorProfile::rec2020) {
        return QStringLiteral("JPEG with Rec.2020 has limited viewer support.");
      }
      return std::nullopt;
    case ExportOutputType::audio:
      if (audio.codec == ExportAudioCodec::aac && audio.sampleRate == ExportAudioSampleRate::k96) {
        return QStringLiteral("AAC doesn't support 96 kHz — sample rate will drop to 48 kHz.");
      }
      // FLAC is written as FLAC here, so it needs no warning of its own.
      if (audio.channels == ExportAudioChannels::surround51 && projectAudioChannelCount &&
          *projectAudioChannelCount < 6) {
        // 5.1 needs six channels. If the project's channel count is unknown, nothing is reported.
        return QStringLiteral("Source audio is stereo — 5.1 will fall back to stereo.");
      }
      return std::nullopt;
    case ExportOutputType::video:
      break;
  }
  const bool hdr = isHDR();
  switch (encoding) {
    case ExportEncoding::h264:
      if (hdr) return QStringLiteral("HDR requires HEVC or ProRes.");
      if (bitDepth != ExportBitDepth::eight) {
        return QStringLiteral("H.264 is 8-bit only — switch to HEVC or ProRes for 10-bit.");
      }
      break;
    case ExportEncoding::hevc:
      if (hdr && bitDepth == ExportBitDepth::eight) {
        return QStringLiteral("HDR requires 10-bit — switch to a higher bit depth.");
      }
      break;
    case ExportEncoding::proRes422:
      if (includeAlpha) return QStringLiteral("ProRes 422 doesn't carry alpha — switch to ProRes 4444.");
      if (isMPEG4Family(container)) return QStringLiteral("ProRes requires the MOV container.");
      break;
    case ExportEncoding::proRes4444:
      if (isMPEG4Family(container)) return QStringLiteral("ProRes requires the MOV container.");
      break;
  }
  // The project rate is tested first because the message dereferences it; without one no
  // resampling warning is possible.
  if (projectFrameRate && exportNeedsFrameRateResample(*this)) {
    return QStringLiteral("Project is %1 fps — export will duplicate or drop frames.")
        .arg(frameRateText(*projectFrameRate));
  }
  const ExportPreset effective = preset == ExportPreset::custom ? sourcePreset : preset;
  const std::optional<ExportAspectRatio> platform = platformAspectRatio(effective);
  if (!platform || *platform == aspectRatio) return std::nullopt;
  // Only presets with a platform shape get this far. The last three labels are listed to keep the
  // switch complete, as they have already returned above.
  switch (effective) {
    case ExportPreset::cinematicMaster:
      return QStringLiteral("Cinematic Master exports are usually 2.39:1 scope.");
    case ExportPreset::youtube:
      return QStringLiteral("YouTube uploads usually perform best as 16:9 landscape.");
    case ExportPreset::youtubeShorts:
      return QStringLiteral("YouTube Shorts exports are usually 9:16 portrait.");
    case ExportPreset::instagramReels:
      return QStringLiteral("Instagram Reels exports are usually 9:16 portrait.");
    case ExportPreset::instagramPost:
      return QStringLiteral("Instagram Post exports are usually 1:1 square.");
    case ExportPreset::instagramStory:
      return QStringLiteral("Instagram Stories are usually 9:16 portrait.");
    case ExportPreset::tikTok:
      return QStringLiteral("TikTok exports are usually 9:16 portrait.");
    case ExportPreset::x:
      return QStringLiteral("X uploads usually perform best as 16:9 landscape.");
    case ExportPreset::matchProject:
    case ExportPreset::reviewCopy:
    case ExportPreset::custom:
      break;
  }
  return std::nullopt;
}

// Starts from H.264 in MP4 at 1080p and then adjusts for the preset, so nothing of an earlier
// preset lingers in these fields. Settings not assigned here, such as colour space, bit depth and
// range, keep their values.
void ExportOptions::apply(ExportPreset chosen, const std::optional<ProjectResolution>& projectResolution) {
  preset = chosen;
  // Remembered separately so that the shape rules still know the origin if preset later becomes
  // custom.
  sourcePreset = chosen;
  encoding = ExportEncoding::h264;
  container = ExportContainer::mp4;
  resolution = ExportResolution::p1080;
  aspectRatio = platformAspectRatio(chosen).value_or(ExportAspectRatio::landscape16x9);
  if (chosen == ExportPreset::cinematicMaster) {
    resolution = ExportResolution::p2160;
    encoding = ExportEncoding::proRes422;
    container = ExportContainer::mov;
  } else if (projectResolution && (chosen == ExportPreset::matchProject || chosen == ExportPreset::reviewCopy)) {
    // Both presets take the project's shape, but only matchProject takes its resolution: a 3840 by
    // 2160 project gives 2160p for matchProject and 1080p for reviewCopy, both 16:9. Without a
    // project resolution they stay at 16:9 and 1080p.
    aspectRatio = nearestExportAspectRatio(projectResolution->width, projectResolution->height);
    if (chosen == ExportPreset::matchProject) {
      resolution = nearestExportResolution(projectResolution->width, projectResolution->height);
    }
  }
}

// outputPixelSize already yields whole numbers, so this changes the type and not the size.
QSize ExportOptions::outputDimensions() const {
  const QSizeF size = outputPixelSize();
  return {static_cast<int>(std::lround(size.width())), static_cast<int>(std::lround(size.height()))};
}

}  // namespace vorn
