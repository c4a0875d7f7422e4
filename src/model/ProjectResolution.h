#pragma once

#include "model/JsonCoding.h"

#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

namespace vorn {

// Resolution tiers offered by the new-project form and the project settings, by the short side of the frame.
enum class ResolutionTier { p360, p720, p1080, p1440, p2160 };

inline constexpr std::array<ResolutionTier, 5> kAllResolutionTiers = {
    ResolutionTier::p360, ResolutionTier::p720, ResolutionTier::p1080, ResolutionTier::p1440, ResolutionTier::p2160};

QString toStoredText(ResolutionTier tier);
std::optional<ResolutionTier> resolutionTierFromStoredText(QStringView text);
// Pixel count of the shorter side of the frame.
qint64 shortSide(ResolutionTier tier);
// The tier whose short side is closest to the smaller of the two sides; ties go to the lower tier.
ResolutionTier nearestResolutionTier(qint64 width, qint64 height);

// Aspect presets offered for a project's frame.
enum class AspectRatioPreset { landscape, portrait, square, classic, portraitClassic, fiveFour, fourFive, cinematic };

inline constexpr std::array<AspectRatioPreset, 8> kAllAspectRatioPresets = {
    AspectRatioPreset::landscape, AspectRatioPreset::portrait,        AspectRatioPreset::square,
    AspectRatioPreset::classic,   AspectRatioPreset::portraitClassic, AspectRatioPreset::fiveFour,
    AspectRatioPreset::fourFive,  AspectRatioPreset::cinematic};

QString toStoredText(AspectRatioPreset preset);
std::optional<AspectRatioPreset> aspectRatioPresetFromStoredText(QStringView text);
// Width part and height part of the preset's ratio, such as (16, 9).
std::pair<double, double> ratio(AspectRatioPreset preset);
// The preset whose ratio is closest to width / height; ties go to the earlier preset; landscape for sides below 1.
AspectRatioPreset nearestAspectRatioPreset(qint64 width, qint64 height);

// Families of presets as the new-project form groups them; never stored.
enum class RatioFamily { sixteenNine, fourThree, fiveFour, square, cinematic };

inline constexpr std::array<RatioFamily, 5> kAllRatioFamilies = {RatioFamily::sixteenNine, RatioFamily::fourThree,
                                                                 RatioFamily::fiveFour, RatioFamily::square,
                                                                 RatioFamily::cinematic};

QString toStoredText(RatioFamily family);
std::optional<RatioFamily> ratioFamilyFromStoredText(QStringView text);
bool hasOrientation(RatioFamily family);
// The family's preset for the chosen orientation; families without an orientation choice ignore it.
AspectRatioPreset preset(RatioFamily family, bool portrait);
// The family a preset belongs to and whether it is the landscape one (square and 21:9 count as landscape).
std::pair<RatioFamily, bool> familyAndOrientation(AspectRatioPreset preset);

// The longest side a project's frame may have. 8K (7680 × 4320) fits, and so does a square frame of that side; a frame
// of that size already takes the preview close to a gigabyte, and the canvas draws no picture larger on a side either
// (CardSnapshotRendering::kMaxRasterSide). Beyond it every frame the editor shows or an agent renders would take
// gigabytes, so no size the project is given or reads is larger.
inline constexpr qint64 kLargestFrameSide = 8192;

// `width` × `height` (each above 0) made to fit kLargestFrameSide on its longer side, its shape kept as nearly as whole
// pixels allow and neither side below 1; unchanged when it fits.
std::pair<qint64, qint64> fittedFrameSize(qint64 width, qint64 height);

// A stored frame size, its "width" and "height" each a whole number of pixels above 0 (or the read fails at the key).
// One larger than kLargestFrameSide is read fitted to it, and the reader notes the repair for the person who opens the
// document, naming the size as `whose` frame size ("project", "timeline").
std::pair<qint64, qint64> readFrameSize(const JsonObjectReader& reader, const char* whose);

// The output frame size of a project, in pixels.
struct ProjectResolution {
  qint64 width = 1920;
  qint64 height = 1080;

  // The frame of a preset at a tier: the long side rounded half away from zero and made even.
  static ProjectResolution fromAspect(AspectRatioPreset aspect, ResolutionTier tier);

  static ProjectResolution fromJson(const JsonObjectReader& reader) {
    const auto [width, height] = readFrameSize(reader, "project");
    return {width, height};
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("width", width);
    writer.put("height", height);
  }

  friend bool operator==(const ProjectResolution&, const ProjectResolution&) = default;
};

std::size_t qHash(const ProjectResolution& resolution, std::size_t seed = 0);

template <>
struct JsonEnumTraits<ResolutionTier> {
  static constexpr const char* typeName = "ResolutionTier";
  static std::optional<ResolutionTier> fromText(QStringView text) { return resolutionTierFromStoredText(text); }
  static QString toText(ResolutionTier tier) { return toStoredText(tier); }
};

template <>
struct JsonEnumTraits<AspectRatioPreset> {
  static constexpr const char* typeName = "AspectRatioPreset";
  static std::optional<AspectRatioPreset> fromText(QStringView text) { return aspectRatioPresetFromStoredText(text); }
  static QString toText(AspectRatioPreset preset) { return toStoredText(preset); }
};

qint64 greatestCommonDivisor(qint64 a, qint64 b);
// The reduced ratio of a size, such as "16:9"; sides below 1 count as 1.
QString aspectRatioLabel(qint64 width, qint64 height);

}  // namespace vorn
