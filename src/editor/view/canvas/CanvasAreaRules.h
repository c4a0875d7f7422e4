#pragma once

#include "editor/EditorSection.h"
#include "editor/EditorState.h"
#include "model/CanvasCard.h"

#include <QPointF>
#include <QSizeF>
#include <QUuid>

#include <optional>

namespace vorn::CanvasAreaRules {

// Lengths of the canvas section worked out once per layout pass from the space it was given.
struct Metrics {
  double stageHeight = 0;    // the height left above the bottom inset
  double contentHeight = 0;  // the stage less 16 for the docks' vertical padding
  double panelHeight = 0;    // the right side panel's height
  // Room the canvas chrome keeps free at the trailing edge: the right side panel and its gaps, 0 without one.
  double trailingInset = 0;

  friend bool operator==(const Metrics&, const Metrics&) = default;
};

// None of the lengths is ever negative; a negative bottom inset is ignored.
Metrics metrics(const QSizeF& area, double bottomInset, std::optional<double> rightPanelWidth);

// The zoom the canvas conversions use: the stored zoom limited to 0.15…2.
double clampedZoom(double zoom);
// The world point under a point of the board's view.
QPointF dropWorldPoint(const QPointF& viewPoint, const QPointF& viewportOffset, double viewportZoom);
// The world point under the centre of the visible canvas, where a Library item is added.
QPointF libraryPlacementPoint(const QPointF& viewportOffset, double viewportZoom, const QSizeF& canvasScreenSize);
// The zoom bar centres on the canvas's size, at least 1 × 1 so that a canvas not laid out yet divides by no zero.
QSizeF zoomBarScreenSize(const QSizeF& canvasScreenSize);

// The lab rail shrinks with the stage so that it fits: 1 at 512 and above, half at 272; a stage of 32 or less,
// too small to fit anything, keeps 1.
double railScale(double stageHeight);
// The width the input-selection chip is centred in: what the right side panel leaves of the area.
double chipRowWidth(double areaWidth, double trailingInset);

// Ease-out durations in seconds scaled by the effects intensity: 0.0001 s when effects are off, else at least
// 0.05 s. The faster variant drives the preview pane and the left dock.
double motionDuration(double effectsIntensity);
double fasterMotionDuration(double effectsIntensity);

bool isPreviewableKind(CardKind kind);
bool isGeneratingOrFailed(const CanvasCard& card);

// Whether the right side panel may show a card at all: something asks for it (the Library, the marker settings
// while drawing, a generation draft or a selected card) and a card selection or the inspector switch allows it.
struct PanelDemand {
  bool isLibraryPanelOpen = false;
  bool isMarkerSettingsOpenWhileDrawing = false;
  bool hasGenerationDraft = false;
  bool inspectsCanvasCards = false;  // the inspector target is one canvas card or several
  bool showInspector = true;
};
bool allowsPanelCard(const PanelDemand& demand);
bool isDrawingTool(CanvasState::CanvasTool tool);
bool inspectsCanvasCards(const EditorState::InspectorTarget& target);

// The card the movable preview pane shows: only on the canvas section with the composition preview on; a card
// that is no media, or whose generation failed, gives none; and none while the side panel inspects exactly
// that card, whose context panel already plays it.
std::optional<CanvasCard> previewPaneCard(EditorSection section, bool showsCompositionPreview,
                                          const std::optional<CanvasCard>& previewingCard,
                                          const EditorState::InspectorTarget& inspectorTarget);
// The card shown full screen: a media card on the canvas section that is neither generating nor failed.
std::optional<CanvasCard> fullscreenCard(EditorSection section, const std::optional<CanvasCard>& card);

// Pasting cards onto the canvas is off while timeline clips are selected: the paste belongs to the timeline.
bool isCanvasPasteEnabled(const QSet<QUuid>& selectedClipIDs);
// Continuing a shot needs the card, no continuation running and no generation draft open.
bool canContinueShot(bool cardExists, bool isContinuingShot, bool hasGenerationDraft, bool cardCanContinue);

}  // namespace vorn::CanvasAreaRules
