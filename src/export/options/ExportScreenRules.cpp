/*
 * Works out what the export options screen shows and exports, from the scope, the card's kind, the
 * player and the chosen options. A locked output type is first merged into the options; the
 * length, the still's time and the summary texts are then built from that effective copy, so
 * callers should resolve it before asking for summaries. Delivery recipes follow a second path:
 * one pair of private tables supplies the settings both for writing a recipe and for recognising
 * it again. The functions keep nothing between calls, and only applyExportRecipe changes an object
 * passed to it.
 */
#include "export/options/ExportScreenRules.h"

#include "editor/EditorPlayer.h"
#include "platform/FrameTimecode.h"
#include "render/export/ExportSettings.h"

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// Separator between the parts of one label: a middle dot with a space on either side, so joined
// parts need no spaces of their own.
const QString kDot = QStringLiteral(" \u00B7 ");

// Maps a card's kind to the only type it can be exported as. Music shares the audio type, while
// text and sticky notes fix nothing and leave the choice to the options. The switch has no
// default, so a compiler that warns about unhandled enumerators will point here when a kind is
// added; the last return serves values outside the enum.
std::optional<ExportOutputType> outputTypeFixedBy(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return ExportOutputType::video;
    case CardKind::image:
      return ExportOutputType::image;
    case CardKind::audio:
    case CardKind::music:
      return ExportOutputType::audio;
    case CardKind::text:
    case CardKind::stickyNote:
      return std::nullopt;
  }
  return std::nullopt;
}

// Expects a count of seconds that is not negative, since the remainder of a negative count would
// print its own minus sign. Minutes simply keep growing: 3725 gives 62 and 5, shown as "62:05".
QString minutesAndSeconds(long long whole) { return QString::asprintf("%02lld:%02lld", whole / 60, whole % 60); }

struct RecipeAudio {
  ExportAudioCodec codec;
  ExportAudioBitDepth bitDepth;
  ExportAudioSampleRate rate;
};

// Builds the complete audio record of a recipe. Channels and loudness are common to the audio
// recipes, and the switch picks codec, depth and rate. The default branch is the streaming mix,
// but an image recipe would land there too, so callers check exportRecipeOutputType first.
ExportAudioSettings recipeAudio(ExportDeliveryRecipe recipe) {
  ExportAudioSettings audio;
  audio.channels = ExportAudioChannels::stereo;
  audio.normalizeLoudness = false;
  // Written even though normalising is off: the whole record replaces the old one when a recipe is
  // applied, so a target set earlier does not survive it.
  audio.loudnessTargetLUFS = -14.0;
  // Takes the three values that vary together, so that a branch cannot set one and forget another.
  // It captures by reference and therefore fills the record returned below.
  const auto set = [&](ExportAudioCodec codec, ExportAudioBitDepth depth, ExportAudioSampleRate rate) {
    audio.codec = codec;
    audio.bitDepth = depth;
    audio.sampleRate = rate;
  };
  switch (recipe) {
    case ExportDeliveryRecipe::reviewAudio:
      set(ExportAudioCodec::aac, ExportAudioBitDepth::sixteen, ExportAudioSampleRate::k44_1);
      break;
    case ExportDeliveryRecipe::losslessMaster:
      set(ExportAudioCodec::alac, ExportAudioBitDepth::twentyFour, ExportAudioSampleRate::k48);
      break;
    case ExportDeliveryRecipe::productionPCM:
      set(ExportAudioCodec::lpcm, ExportAudioBitDepth::twentyFour, ExportAudioSampleRate::k48);
      break;
    default:
      set(ExportAudioCodec::aac, ExportAudioBitDepth::twentyFour, ExportAudioSampleRate::k48);
      break;
  }
  return audio;
}

// An image recipe covers more than the image record: the resolution tier and the shape belong to
// it as well, and all three are applied and compared together.
struct RecipeImage {
  ExportImageSettings image;
  ExportResolution resolution;
  ExportAspectRatio aspect;
};

// The image counterpart of recipeAudio. The default branch is the current frame, and audio recipes
// would also fall into it, so the output type has to be checked before calling.
RecipeImage recipeImage(ExportDeliveryRecipe recipe) {
  using F = ExportImageFormat;
  using P = ExportImageColorProfile;
  switch (recipe) {
    case ExportDeliveryRecipe::thumbnail:
      return {{F::jpeg, P::sRGB, false}, ExportResolution::p720, ExportAspectRatio::landscape16x9};
    case ExportDeliveryRecipe::masterStill:
      return {{F::tiff16, P::displayP3, true}, ExportResolution::p2160, ExportAspectRatio::landscape16x9};
    case ExportDeliveryRecipe::socialCover:
      return {{F::jpeg, P::sRGB, false}, ExportResolution::p1080, ExportAspectRatio::square1x1};
    default:
      return {{F::png, P::sRGB, true}, ExportResolution::p1080, ExportAspectRatio::landscape16x9};
  }
}

}  // namespace

// Each side column takes a share of the width, held between a lower and an upper bound. At 1300
// points, 0.21 gives 273 and 0.29 gives 377, which leaves 650 for the preview. At 500 the bounds
// give 248 and 344, already 592 together, so the subtraction goes negative and the preview is held
// at 0.
ExportColumnWidths exportColumnWidths(double width) {
  ExportColumnWidths widths;
  widths.recipes = std::min(std::max(0.21 * width, 248.0), 292.0);
  widths.settings = std::min(std::max(0.29 * width, 344.0), 390.0);
  widths.preview = std::max(0.0, width - widths.recipes - widths.settings);
  return widths;
}

std::optional<ExportOutputType> lockedExportOutputType(const ExportScope& scope, std::optional<CardKind> cardKind) {
  // A card kind passed along with another scope is ignored, so a caller may hand over the kind
  // without checking the scope itself.
  if (scope.kind != ExportScope::Kind::canvasCard || !cardKind) return std::nullopt;
  return outputTypeFixedBy(*cardKind);
}

ExportOutputType effectiveExportOutputType(const ExportScope& scope, std::optional<CardKind> cardKind,
                                           const ExportOptions& options) {
  return lockedExportOutputType(scope, cardKind).value_or(options.outputType);
}

// Works on a copy, so the type the user asked for stays in the original options and applies again
// once no card locks it. Only the output type is replaced; audio, image and video settings are
// carried over as they are.
ExportOptions effectiveExportOptions(const ExportScope& scope, std::optional<CardKind> cardKind,
                                     const ExportOptions& options) {
  ExportOptions effective = options;
  effective.outputType = effectiveExportOutputType(scope, cardKind, options);
  return effective;
}

double effectiveExportDuration(const ExportOptions& options, double duration) {
  // For a range that is not custom, the given duration is passed on unchanged, without any check
  // for negative or non-finite values.
  if (options.range.kind != ExportRangeKind::custom) return duration;
  return options.range.duration(duration);
}

// The sources are tried in order and the first usable one wins. With a ready player at 12.5 s and
// a playhead at 3 s the result is 12.5, but 3 when a card is previewed, because the timeline
// player's position says nothing about the card.
double exportStillFrameSeconds(bool hasPreviewCard, const EditorPlayer* player, const ExportOptions& options) {
  // The finite test is needed besides the sign test, as positive infinity would pass the latter.
  const auto usable = [](double seconds) { return std::isfinite(seconds) && seconds >= 0; };
  if (!hasPreviewCard && player && player->isReady() && usable(player->currentTime())) return player->currentTime();
  if (options.playheadTime && usable(*options.playheadTime)) return *options.playheadTime;
  return 0;
}

QString exportTimecodeText(double seconds, std::optional<double> frameRate) {
  // A rate that makes no frame (none, or not a positive number) is left to the timecode's own.
  return frameTimecode(seconds, frameRate.value_or(0), TimecodeLayout::minutesSeconds);
}

QString exportDurationText(double seconds) {
  // Has to come before the cast below, because converting NaN or infinity to an integer is
  // undefined.
  if (!std::isfinite(seconds)) return QStringLiteral("00:00");
  // Rounds down, so 59.9 s reads "00:59". A small negative such as -0.5 becomes -1 and is then
  // raised to 0.
  return minutesAndSeconds(std::max(0LL, static_cast<long long>(std::floor(seconds))));
}

// Like the other naming functions without a default branch, this returns an empty string for a
// value outside the enum.
QString exportChannelsName(ExportAudioChannels channels) {
  switch (channels) {
    case ExportAudioChannels::mono:
      return QStringLiteral("Mono");
    case ExportAudioChannels::stereo:
      return QStringLiteral("Stereo");
    case ExportAudioChannels::surround51:
      return QStringLiteral("5.1 Surround");
  }
  return {};
}

QString exportSampleRateName(ExportAudioSampleRate rate) {
  switch (rate) {
    case ExportAudioSampleRate::k44_1:
      return QStringLiteral("44.1 kHz");
    case ExportAudioSampleRate::k48:
      return QStringLiteral("48 kHz");
    case ExportAudioSampleRate::k96:
      return QStringLiteral("96 kHz");
  }
  return {};
}

QString exportCodecName(ExportAudioCodec codec) {
  switch (codec) {
    case ExportAudioCodec::aac:
      return QStringLiteral("AAC");
    case ExportAudioCodec::lpcm:
      // PCM is shown by the name of its file format; the other cases carry the codec's own name.
      // The production PCM recipe's summary uses the same word, so the two should change together.
      return QStringLiteral("WAV");
    case ExportAudioCodec::alac:
      return QStringLiteral("ALAC");
    case ExportAudioCodec::flac:
      return QStringLiteral("FLAC");
  }
  return {};
}

QString exportOutputTypeName(ExportOutputType type) {
  switch (type) {
    case ExportOutputType::video:
      return QStringLiteral("Video");
    case ExportOutputType::audio:
      return QStringLiteral("Audio");
    case ExportOutputType::image:
      return QStringLiteral("Image");
  }
  return {};
}

// Returns a symbol's name, not a picture or a text meant for reading.
QString exportOutputTypeSymbol(ExportOutputType type) {
  switch (type) {
    case ExportOutputType::video:
      return QStringLiteral("film");
    case ExportOutputType::audio:
      return QStringLiteral("waveform");
    case ExportOutputType::image:
      return QStringLiteral("photo");
  }
  return {};
}

// Gives four items for each output type, with the size estimate last. It reads the type from the
// options as passed, so options that were not made effective would describe the wrong kind of file
// for a locked card.
QStringList exportSummaryItems(const ExportOptions& effective, double effectiveDuration, double stillFrameSeconds) {
  const QSizeF size = effective.outputPixelSize();
  const QString pixels =
      QString::asprintf("%lld x %lld", static_cast<long long>(size.width()), static_cast<long long>(size.height()));
  // The duration is a parameter because a still has no length and is estimated with 0, while audio
  // and video use the exported length. The cast drops any fraction of a megabyte.
  const auto estimate = [&](double duration) {
    return QString::asprintf("Est. %lld MB", static_cast<long long>(effective.estimatedSizeMB(duration)));
  };
  switch (effective.outputType) {
    case ExportOutputType::audio:
      return {exportChannelsName(effective.audio.channels) + kDot + exportSampleRateName(effective.audio.sampleRate),
              exportDurationText(effectiveDuration), exportCodecName(effective.audio.codec),
              estimate(effectiveDuration)};
    case ExportOutputType::image:
      return {pixels, QStringLiteral("Frame at ") + exportTimecodeText(stillFrameSeconds, effective.projectFrameRate),
              exportImageFormatLabel(effective.image.format) + kDot +
                  exportImageColorProfileLabel(effective.image.colorProfile),
              estimate(0)};
    // Leaves the switch for the return below it, which also serves a value outside the enum, so
    // every path yields a list.
    case ExportOutputType::video:
      break;
  }
  return {pixels, exportDurationText(effectiveDuration),
          encodingLabel(effective.encoding) + QLatin1Char(' ') + containerLabel(effective.container),
          estimate(effectiveDuration)};
}

QList<ExportPreset> exportPresetCardPresets() {
  return {ExportPreset::matchProject, ExportPreset::reviewCopy, ExportPreset::cinematicMaster};
}

QString exportFrameRateName(ExportFrameRate rate) {
  switch (rate) {
    case ExportFrameRate::matchProject:
      return QStringLiteral("Match Project");
    case ExportFrameRate::fps23_976:
      return QStringLiteral("23.976 fps");
    case ExportFrameRate::fps24:
      return QStringLiteral("24 fps");
    case ExportFrameRate::fps25:
      return QStringLiteral("25 fps");
    case ExportFrameRate::fps29_97:
      return QStringLiteral("29.97 fps");
    case ExportFrameRate::fps30:
      return QStringLiteral("30 fps");
    case ExportFrameRate::fps50:
      return QStringLiteral("50 fps");
    case ExportFrameRate::fps59_94:
      return QStringLiteral("59.94 fps");
    case ExportFrameRate::fps60:
      return QStringLiteral("60 fps");
  }
  return {};
}

QString exportColorSpaceName(ExportColorSpace space) {
  switch (space) {
    case ExportColorSpace::sRGB:
      return QStringLiteral("sRGB");
    case ExportColorSpace::rec709:
      return QStringLiteral("Rec. 709");
    case ExportColorSpace::displayP3:
      return QStringLiteral("Display P3");
    case ExportColorSpace::rec2020HLG:
      return QStringLiteral("Rec. 2020 HLG (HDR)");
    case ExportColorSpace::rec2020PQ:
      return QStringLiteral("Rec. 2020 PQ (HDR)");
  }
  return {};
}

ExportOutputSummary exportOutputSummary(const ExportOptions& effective, double stillFrameSeconds) {
  ExportOutputSummary summary;
  const QSizeF size = effective.outputPixelSize();
  // Formats a number without its fraction. Non-finite values and magnitudes from 1e15 up become
  // "0", which keeps the cast within the range of a 64-bit integer.
  const auto whole = [](double value) {
    return std::isfinite(value) && std::abs(value) < 1e15 ? QString::number(static_cast<qint64>(value))
                                                          : QStringLiteral("0");
  };
  const QString pixels = whole(size.width()) + QStringLiteral(" \u00D7 ") + whole(size.height());
  switch (effective.outputType) {
    case ExportOutputType::video:
      summary.title = pixels;
      summary.subtitle = exportRawValue(effective.encoding) + kDot + exportRawValue(effective.container);
      // This and the next two tests add a line only for a setting away from its usual value:
      // matched frame rate, Rec. 709 and 8-bit. With all three at those values the list stays
      // empty.
      if (effective.frameRate != ExportFrameRate::matchProject) {
        summary.lines.append(QStringLiteral("Frame rate: ") + exportFrameRateName(effective.frameRate));
      }
      if (effective.colorSpace != ExportColorSpace::rec709) {
        summary.lines.append(QStringLiteral("Color: ") + exportColorSpaceName(effective.colorSpace));
      }
      if (effective.bitDepth != ExportBitDepth::eight) {
        // The number is computed from the enumerator's underlying value: 1 gives 10-bit and 2
        // gives 12-bit. Reordering or renumbering ExportBitDepth would therefore change this text.
        summary.lines.append(QStringLiteral("Bit depth: %1-bit").arg(8 + 2 * static_cast<int>(effective.bitDepth)));
      }
      break;
    case ExportOutputType::audio:
      summary.title =
          exportChannelsName(effective.audio.channels) + kDot + exportSampleRateName(effective.audio.sampleRate);
      summary.subtitle = effective.audioSummary();
      if (effective.audio.normalizeLoudness) {
        // The target is cut towards zero, so both -14.0 and -14.5 read "-14".
        summary.lines.append(QStringLiteral("Normalize to %1 LUFS (approx.)")
                                 .arg(whole(std::trunc(effective.audio.loudnessTargetLUFS))));
      }
      break;
    case ExportOutputType::image:
      summary.title = pixels;
      summary.subtitle = effective.imageSummary();
      summary.lines.append(QStringLiteral("Frame at ") +
                           exportTimecodeText(stillFrameSeconds, effective.projectFrameRate));
      break;
  }
  return summary;
}

// Removal happens in place, hence the copy of the const argument. Every occurrence goes together
// with its leading space, so no gap is left at the end; a text without the word comes back
// unchanged.
QString exportRenderTileText(const QString& renderTimeText) {
  QString text = renderTimeText;
  return text.remove(QStringLiteral(" render"));
}

// Serves as the membership list of exportIsPlatformPresetActive as well as the list on offer, so a
// preset added here counts as a platform preset in both.
QList<ExportPreset> exportPlatformPresets() {
  return {ExportPreset::youtube,
          ExportPreset::youtubeShorts,
          ExportPreset::instagramReels,
          ExportPreset::instagramPost,
          ExportPreset::instagramStory,
          ExportPreset::tikTok,
          ExportPreset::x};
}

bool exportIsPlatformPresetActive(const ExportOptions& options) {
  // A customised preset is judged by where it came from: YouTube options changed by an image
  // recipe become custom with YouTube as their source and still count. A custom preset whose
  // source is not in the list does not.
  const ExportPreset effective = options.preset == ExportPreset::custom ? options.sourcePreset : options.preset;
  return exportPlatformPresets().contains(effective);
}

// Only the project-matching text is worked out from the preset itself. The others are fixed
// strings, so a change to what a preset writes has to be repeated here by hand.
QString exportPresetSubtitle(ExportPreset preset, const ProjectResolution& projectResolution) {
  switch (preset) {
    case ExportPreset::matchProject: {
      // The size the preset writes: the export size nearest the project's, which is the project's own only when
      // it is one of the export sizes (a 640 × 360 project is written at 1280 × 720).
      ExportOptions written;
      // Applied to scratch options, so the size comes from the preset's own logic and the user's
      // options stay untouched.
      written.apply(ExportPreset::matchProject, projectResolution);
      const QSize size = written.outputDimensions();
      return QStringLiteral("%1 \u00D7 %2 \u00B7 project settings").arg(size.width()).arg(size.height());
    }
    case ExportPreset::reviewCopy:
      return QStringLiteral("Fast encode \u00B7 smaller file \u00B7 optional watermark");
    case ExportPreset::cinematicMaster:
      return QStringLiteral("2.39:1 \u00B7 4K \u00B7 ProRes 422 \u00B7 MOV");
    case ExportPreset::youtubeShorts:
    case ExportPreset::instagramReels:
    case ExportPreset::instagramStory:
    case ExportPreset::tikTok:
      return QStringLiteral("9:16 \u00B7 1080p \u00B7 H.264");
    case ExportPreset::instagramPost:
      return QStringLiteral("1:1 \u00B7 1080p \u00B7 H.264");
    case ExportPreset::youtube:
    case ExportPreset::x:
    case ExportPreset::custom:
      break;
  }
  return QStringLiteral("16:9 \u00B7 1080p \u00B7 H.264");
}

QString exportPresetChipText(ExportPreset preset) {
  switch (preset) {
    case ExportPreset::youtubeShorts:
      return QStringLiteral("Shorts");
    case ExportPreset::instagramReels:
      return QStringLiteral("Reels");
    case ExportPreset::instagramPost:
      return QStringLiteral("Post");
    case ExportPreset::instagramStory:
      return QStringLiteral("Story");
    default:
      return exportPresetTitle(preset);
  }
}

// Scales the shape by 22 over its longer side, so `longer` must equal the greater of `across` and
// `down`. 16:9 gives 22 by 12.375, 9:16 gives 12.375 by 22, and 2.39:1 gives 22 by about 9.2. The
// floor of 8 would take effect only for a shape narrower than these, and would then distort it
// slightly.
QSizeF exportPresetGlyphSize(ExportPreset preset) {
  double longer = 16, across = 16, down = 9;
  switch (preset) {
    case ExportPreset::cinematicMaster:
      longer = 239, across = 239, down = 100;
      break;
    case ExportPreset::youtubeShorts:
    case ExportPreset::instagramReels:
    case ExportPreset::instagramStory:
    case ExportPreset::tikTok:
      across = 9, down = 16;
      break;
    case ExportPreset::instagramPost:
      longer = 1, across = 1, down = 1;
      break;
    default:
      break;
  }
  return {std::max(22 * across / longer, 8.0), std::max(22 * down / longer, 8.0)};
}

// The order here is the order in which exportRecipesFor lists recipes, and a recipe left out is
// never listed at all.
QList<ExportDeliveryRecipe> allExportDeliveryRecipes() {
  using R = ExportDeliveryRecipe;
  return {R::streamingMix, R::reviewAudio, R::losslessMaster, R::productionPCM,
          R::currentFrame, R::thumbnail,   R::masterStill,    R::socialCover};
}

// The texts are written out rather than derived, so renaming an enumerator leaves them as they
// are.
QString exportRawValue(ExportDeliveryRecipe recipe) {
  switch (recipe) {
    case ExportDeliveryRecipe::streamingMix:
      return QStringLiteral("streamingMix");
    case ExportDeliveryRecipe::reviewAudio:
      return QStringLiteral("reviewAudio");
    case ExportDeliveryRecipe::losslessMaster:
      return QStringLiteral("losslessMaster");
    case ExportDeliveryRecipe::productionPCM:
      return QStringLiteral("productionPCM");
    case ExportDeliveryRecipe::currentFrame:
      return QStringLiteral("currentFrame");
    case ExportDeliveryRecipe::thumbnail:
      return QStringLiteral("thumbnail");
    case ExportDeliveryRecipe::masterStill:
      return QStringLiteral("masterStill");
    case ExportDeliveryRecipe::socialCover:
      return QStringLiteral("socialCover");
  }
  return {};
}

QString exportRecipeTitle(ExportDeliveryRecipe recipe) {
  switch (recipe) {
    case ExportDeliveryRecipe::streamingMix:
      return QStringLiteral("Streaming Mix");
    case ExportDeliveryRecipe::reviewAudio:
      return QStringLiteral("Review Audio");
    case ExportDeliveryRecipe::losslessMaster:
      return QStringLiteral("Lossless Master");
    case ExportDeliveryRecipe::productionPCM:
      return QStringLiteral("Production PCM");
    case ExportDeliveryRecipe::currentFrame:
      return QStringLiteral("Current Frame");
    case ExportDeliveryRecipe::thumbnail:
      return QStringLiteral("Thumbnail");
    case ExportDeliveryRecipe::masterStill:
      return QStringLiteral("Master Still");
    case ExportDeliveryRecipe::socialCover:
      return QStringLiteral("Social Cover");
  }
  return {};
}

// These texts restate the values in recipeAudio and recipeImage and are not built from them, so
// both places must be edited together. The audio bit depth is not mentioned: the review recipe
// uses 16 bits and the other three 24.
QString exportRecipeSummary(ExportDeliveryRecipe recipe) {
  switch (recipe) {
    case ExportDeliveryRecipe::streamingMix:
      return QStringLiteral("Stereo \u00B7 48 kHz \u00B7 AAC");
    case ExportDeliveryRecipe::reviewAudio:
      return QStringLiteral("Stereo \u00B7 44.1 kHz \u00B7 AAC");
    case ExportDeliveryRecipe::losslessMaster:
      return QStringLiteral("Stereo \u00B7 48 kHz \u00B7 ALAC");
    case ExportDeliveryRecipe::productionPCM:
      return QStringLiteral("Stereo \u00B7 48 kHz \u00B7 WAV");
    case ExportDeliveryRecipe::currentFrame:
      return QStringLiteral("Full HD \u00B7 PNG \u00B7 sRGB");
    case ExportDeliveryRecipe::thumbnail:
      return QStringLiteral("720p \u00B7 JPEG \u00B7 sRGB");
    case ExportDeliveryRecipe::masterStill:
      return QStringLiteral("4K \u00B7 TIFF \u00B7 Display P3");
    case ExportDeliveryRecipe::socialCover:
      return QStringLiteral("Square \u00B7 JPEG \u00B7 sRGB");
  }
  return {};
}

QString exportRecipeSymbol(ExportDeliveryRecipe recipe) {
  switch (recipe) {
    case ExportDeliveryRecipe::streamingMix:
      return QStringLiteral("waveform");
    case ExportDeliveryRecipe::reviewAudio:
      return QStringLiteral("link");
    case ExportDeliveryRecipe::losslessMaster:
      return QStringLiteral("waveform.badge.plus");
    case ExportDeliveryRecipe::productionPCM:
      return QStringLiteral("slider.horizontal.3");
    case ExportDeliveryRecipe::currentFrame:
      return QStringLiteral("photo");
    case ExportDeliveryRecipe::thumbnail:
      return QStringLiteral("rectangle.on.rectangle");
    case ExportDeliveryRecipe::masterStill:
      return QStringLiteral("photo.badge.checkmark");
    case ExportDeliveryRecipe::socialCover:
      return QStringLiteral("square");
  }
  return {};
}

// Only the audio recipes are named, and anything else counts as an image. A new audio recipe has
// to be added here, or applying and matching it would go through the image table.
ExportOutputType exportRecipeOutputType(ExportDeliveryRecipe recipe) {
  switch (recipe) {
    case ExportDeliveryRecipe::streamingMix:
    case ExportDeliveryRecipe::reviewAudio:
    case ExportDeliveryRecipe::losslessMaster:
    case ExportDeliveryRecipe::productionPCM:
      return ExportOutputType::audio;
    default:
      return ExportOutputType::image;
  }
}

// Does not touch the output type, so applying a recipe of another type leaves exportRecipeMatches
// false until the type is changed too.
void applyExportRecipe(ExportDeliveryRecipe recipe, ExportOptions& options) {
  if (exportRecipeOutputType(recipe) == ExportOutputType::audio) {
    options.audio = recipeAudio(recipe);
    // An audio recipe stops here and so keeps the preset, resolution and shape, which an image
    // recipe overwrites.
    return;
  }
  const RecipeImage image = recipeImage(recipe);
  options.image = image.image;
  options.resolution = image.resolution;
  options.aspectRatio = image.aspect;
  // The source is recorded only on the first departure from a preset. Going from YouTube to
  // Thumbnail and then to Social Cover keeps YouTube as the source; without this test the second
  // step would overwrite it with custom.
  if (options.preset != ExportPreset::custom) {
    options.sourcePreset = options.preset;
    options.preset = ExportPreset::custom;
  }
}

// Compares against the same tables that applyExportRecipe writes from, so a recipe stops matching
// once one of its compared settings is edited. The preset plays no part. Recipes of one type
// differ in their settings, so at most one of them matches at a time.
bool exportRecipeMatches(ExportDeliveryRecipe recipe, const ExportOptions& options) {
  const ExportOutputType type = exportRecipeOutputType(recipe);
  if (options.outputType != type) return false;
  if (type == ExportOutputType::audio) return options.audio == recipeAudio(recipe);
  const RecipeImage image = recipeImage(recipe);
  return options.image == image.image && options.resolution == image.resolution && options.aspectRatio == image.aspect;
}

// Filters the full list and keeps its order. Video gives an empty list because
// exportRecipeOutputType never returns it.
QList<ExportDeliveryRecipe> exportRecipesFor(ExportOutputType type) {
  QList<ExportDeliveryRecipe> recipes;
  for (ExportDeliveryRecipe recipe : allExportDeliveryRecipes()) {
    if (exportRecipeOutputType(recipe) == type) recipes.append(recipe);
  }
  return recipes;
}

}  // namespace vorn
