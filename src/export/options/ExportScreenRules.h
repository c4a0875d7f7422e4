#pragma once

#include "model/CardKind.h"
#include "model/ProjectResolution.h"
#include "render/export/ExportOptions.h"
#include "render/export/ExportScope.h"

#include <QList>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <optional>

namespace vorn {

class EditorPlayer;

// The widths of the export options screen's side columns for a columns area `width` points wide; the
// preview column takes the rest.
struct ExportColumnWidths {
  double recipes = 0;
  double settings = 0;
  double preview = 0;
};
ExportColumnWidths exportColumnWidths(double width);

// The output type a card of this kind fixes for a card export: video and image cards their own, audio
// and music cards audio; none for notes and text, for a missing card and for every other scope.
std::optional<ExportOutputType> lockedExportOutputType(const ExportScope& scope, std::optional<CardKind> cardKind);
// The locked type when there is one, else the one the options ask for.
ExportOutputType effectiveExportOutputType(const ExportScope& scope, std::optional<CardKind> cardKind,
                                           const ExportOptions& options);
// The options as they would be exported: the locked output type replaces the asked-for one.
ExportOptions effectiveExportOptions(const ExportScope& scope, std::optional<CardKind> cardKind,
                                     const ExportOptions& options);
// The exported length: a custom range's length within `duration`, else `duration`.
double effectiveExportDuration(const ExportOptions& options, double duration);
// The time a still export takes its frame from: the ready player's time when no card is previewed,
// else the options' playhead, else 0; unusable (negative, not finite) times are skipped.
double exportStillFrameSeconds(bool hasPreviewCard, const EditorPlayer* player, const ExportOptions& options);

// "%02d:%02d" of whole minutes and seconds; minutes are not wrapped into hours. The timecode is of the frame the
// time falls in at the project's `frameRate`, as every timecode counts it (frameTimecode), and writes a negative or
// non-finite time as "00:00"; the duration counts it as 0.
QString exportTimecodeText(double seconds, std::optional<double> frameRate);
QString exportDurationText(double seconds);

// The texts after the status dot of the header's summary chip, for the effective options.
QStringList exportSummaryItems(const ExportOptions& effective, double effectiveDuration, double stillFrameSeconds);

// The Output card's summary of the effective options: what the file holds (frame size, or channels and
// rate) and how it is written.
struct ExportOutputSummary {
  QString title;
  QString subtitle;
  // The settings worth pointing out because they differ from the usual, in order.
  QStringList lines;
};
ExportOutputSummary exportOutputSummary(const ExportOptions& effective, double stillFrameSeconds);
// The render-time text as the estimate tile shows it, without the word "render".
QString exportRenderTileText(const QString& renderTimeText);
QString exportFrameRateName(ExportFrameRate rate);
QString exportColorSpaceName(ExportColorSpace space);

// The names the summaries give a setting's case.
QString exportChannelsName(ExportAudioChannels channels);
QString exportSampleRateName(ExportAudioSampleRate rate);
QString exportCodecName(ExportAudioCodec codec);
QString exportOutputTypeName(ExportOutputType type);
QString exportOutputTypeSymbol(ExportOutputType type);

// The preset cards opening a whole-project video export, in order.
QList<ExportPreset> exportPresetCardPresets();
// The platform presets offered under the preset cards, in order.
QList<ExportPreset> exportPlatformPresets();
// The options follow a platform's preset: the preset itself, or the one a customised preset came from.
bool exportIsPlatformPresetActive(const ExportOptions& options);
// What a preset card says its preset produces, e.g. "1920 × 1080 · project settings".
QString exportPresetSubtitle(ExportPreset preset, const ProjectResolution& projectResolution);
// The short name a platform chip shows ("Reels", "Shorts"); its full title stays the accessible name.
QString exportPresetChipText(ExportPreset preset);
// The preset's frame shape as drawn beside it: the longer side 22 points, neither side below 8.
QSizeF exportPresetGlyphSize(ExportPreset preset);

// The audio and image settings sets offered in the recipes column.
enum class ExportDeliveryRecipe {
  streamingMix,
  reviewAudio,
  losslessMaster,
  productionPCM,
  currentFrame,
  thumbnail,
  masterStill,
  socialCover
};
QList<ExportDeliveryRecipe> allExportDeliveryRecipes();
QString exportRawValue(ExportDeliveryRecipe recipe);
QString exportRecipeTitle(ExportDeliveryRecipe recipe);
QString exportRecipeSummary(ExportDeliveryRecipe recipe);
QString exportRecipeSymbol(ExportDeliveryRecipe recipe);
ExportOutputType exportRecipeOutputType(ExportDeliveryRecipe recipe);
// Writes the recipe's settings: an audio recipe the whole audio record; an image recipe the image
// record, tier and shape, marking the preset as customised. Never normalises.
void applyExportRecipe(ExportDeliveryRecipe recipe, ExportOptions& options);
// The options hold exactly the recipe's settings for its output type.
bool exportRecipeMatches(ExportDeliveryRecipe recipe, const ExportOptions& options);
// The recipes listed for an audio or image export, in order; none for video.
QList<ExportDeliveryRecipe> exportRecipesFor(ExportOutputType type);

}  // namespace vorn
