/*
 * Stateless arithmetic and yes/no rules for the canvas section: callers pass in sizes, zooms,
 * cards and selections and get back lengths, world points or a decision. Nothing is stored between
 * calls, so the order of calls does not matter. The point conversions share clampedZoom(), and the
 * two card choosers build on isPreviewableKind(). An empty optional from a chooser means that
 * nothing is to be shown.
 */
#include "editor/view/canvas/CanvasAreaRules.h"

#include "design/foundation/ControlConventions.h"
#include "editor/CanvasGeometry.h"

#include <algorithm>

namespace vorn::CanvasAreaRules {

namespace {
constexpr double kAreaDockVerticalPadding = 16;
constexpr double kAreaPanelTrailingGap = 6;
constexpr double kAreaPanelEdgeGap = 16;
constexpr double kAreaRailTopReserve = 32;
// Together with the 32 reserved at the top this sets where railScale() reaches 1; changing either
// number moves that threshold.
constexpr double kAreaRailDesignHeight = 480;
}  // namespace

Metrics metrics(const QSizeF& area, double bottomInset, std::optional<double> rightPanelWidth) {
  const double height = std::max(area.height(), 0.0);
  Metrics result;
  // A negative inset would otherwise make the stage taller than the area itself.
  result.stageHeight = bottomInset >= 0 ? std::max(height - bottomInset, 0.0) : height;
  result.contentHeight = std::max(result.stageHeight - kAreaDockVerticalPadding, 0.0);
  // Taken from the full height, not the stage: an area 800 high with a bottom inset of 200 gives a
  // stage of 600, a content height of 584 and a panel height of 784.
  result.panelHeight = std::max(height - kAreaDockVerticalPadding, 0.0);
  // A panel 300 wide keeps 300 + 6 + 16 = 322 free. The test is for a width being present, so a
  // width of 0 still adds the 22 of gaps.
  result.trailingInset = rightPanelWidth ? *rightPanelWidth + kAreaPanelTrailingGap + kAreaPanelEdgeGap : 0;
  return result;
}

double clampedZoom(double zoom) { return std::clamp(zoom, EditorState::kMinimumZoom, EditorState::kMaximumZoom); }

QPointF dropWorldPoint(const QPointF& viewPoint, const QPointF& viewportOffset, double viewportZoom) {
  return canvasgeometry::screenToWorld(viewPoint, viewportOffset, clampedZoom(viewportZoom));
}

QPointF libraryPlacementPoint(const QPointF& viewportOffset, double viewportZoom, const QSizeF& canvasScreenSize) {
  const QPointF centre(canvasScreenSize.width() * 0.5, canvasScreenSize.height() * 0.5);
  return canvasgeometry::screenToWorld(centre, viewportOffset, clampedZoom(viewportZoom));
}

QSizeF zoomBarScreenSize(const QSizeF& canvasScreenSize) {
  return {std::max(canvasScreenSize.width(), 1.0), std::max(canvasScreenSize.height(), 1.0)};
}

double railScale(double stageHeight) {
  const double room = stageHeight - kAreaRailTopReserve;
  // Without this a tiny stage would give a zero or negative scale. Above it, a stage of 392 leaves
  // 360 of room and scales by 0.75.
  if (room <= 0) return 1;
  return std::min(room / kAreaRailDesignHeight, 1.0);
}

double chipRowWidth(double areaWidth, double trailingInset) {
  // A negative inset would widen the row past the area. An area of 1000 with an inset of 322
  // leaves 678.
  if (trailingInset < 0) return areaWidth;
  return std::max(areaWidth - trailingInset, 0.0);
}

double motionDuration(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kSlideAnimationSeconds, effectsIntensity);
}

double fasterMotionDuration(double effectsIntensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, effectsIntensity);
}

bool isPreviewableKind(CardKind kind) {
  return kind == CardKind::video || kind == CardKind::image || kind == CardKind::audio || kind == CardKind::music;
}

bool isGeneratingOrFailed(const CanvasCard& card) {
  if (!card.metadata.generationPhase) return false;
  const auto kind = card.metadata.generationPhase->kind;
  return kind == CanvasCardMetadata::GenerationPhase::Kind::generating ||
         kind == CanvasCardMetadata::GenerationPhase::Kind::failed;
}

bool allowsPanelCard(const PanelDemand& demand) {
  const bool asked = demand.isLibraryPanelOpen || demand.isMarkerSettingsOpenWhileDrawing ||
                     demand.hasGenerationDraft || demand.inspectsCanvasCards;
  // Inspecting cards both asks for the panel and allows it, so it overrides the inspector switch;
  // an open Library with the switch off and no card selected gives false.
  return asked && (demand.inspectsCanvasCards || demand.showInspector);
}

bool isDrawingTool(CanvasState::CanvasTool tool) {
  return tool == CanvasState::CanvasTool::doodle || tool == CanvasState::CanvasTool::eraser;
}

bool inspectsCanvasCards(const EditorState::InspectorTarget& target) {
  using Kind = EditorState::InspectorTarget::Kind;
  return target.kind == Kind::canvasCard || target.kind == Kind::multipleCards;
}

std::optional<CanvasCard> previewPaneCard(EditorSection section, bool showsCompositionPreview,
                                          const std::optional<CanvasCard>& previewingCard,
                                          const EditorState::InspectorTarget& inspectorTarget) {
  if (section != EditorSection::canvas || !showsCompositionPreview || !previewingCard) return std::nullopt;
  if (!isPreviewableKind(previewingCard->kind)) return std::nullopt;
  const auto& phase = previewingCard->metadata.generationPhase;
  // Only a failed card is turned away: one still generating stays in the pane, while
  // fullscreenCard() refuses both.
  if (phase && phase->kind == CanvasCardMetadata::GenerationPhase::Kind::failed) return std::nullopt;
  // The count is tested before first(), which needs a non-empty list. With several cards inspected
  // the pane stays, even if the previewed card is among them.
  if (inspectorTarget.kind == EditorState::InspectorTarget::Kind::canvasCard && inspectorTarget.ids.size() == 1 &&
      inspectorTarget.ids.first() == previewingCard->id) {
    return std::nullopt;
  }
  return previewingCard;
}

std::optional<CanvasCard> fullscreenCard(EditorSection section, const std::optional<CanvasCard>& card) {
  if (section != EditorSection::canvas || !card) return std::nullopt;
  if (!isPreviewableKind(card->kind) || isGeneratingOrFailed(*card)) return std::nullopt;
  return card;
}

bool isCanvasPasteEnabled(const QSet<QUuid>& selectedClipIDs) { return selectedClipIDs.isEmpty(); }

bool canContinueShot(bool cardExists, bool isContinuingShot, bool hasGenerationDraft, bool cardCanContinue) {
  if (!cardExists || isContinuingShot || hasGenerationDraft) return false;
  return cardCanContinue;
}

}  // namespace vorn::CanvasAreaRules
