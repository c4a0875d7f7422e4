#pragma once

#include "canvas/cards/CardKindRegistry.h"
#include "editor/CanvasCardFidelity.h"
#include "editor/CanvasLOD.h"
#include "model/Asset.h"
#include "model/CanvasCard.h"

#include <QImage>
#include <QPointer>
#include <QSize>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class CanvasState;
class HardwareProfile;
class ImageThumbnailCache;
class WaveformCache;

// The media quality of a snapshot: `full` asks for the larger image thumbnail even below full fidelity.
enum class CardSnapshotMediaQuality { standard, full };

// What the renderer hands with every snapshot request, built afresh for each pass.
struct CardSnapshotRenderContext {
  QPointer<CanvasState> canvasState;
  CanvasLOD lod = CanvasLOD::detail;
  double backingScale = 2;
  std::function<std::optional<QUrl>(const QUuid&)> assetURLResolver;
  std::function<std::optional<Asset>(const QUuid&)> assetResolver;
  std::weak_ptr<WaveformCache> waveformCache;
  // The machine the faces lower their media quality by and the cache image media decode through; none: the
  // process's.
  HardwareProfile* hardwareProfile = nullptr;
  ImageThumbnailCache* imageThumbnails = nullptr;
};

// Turns one card into one raster: loads the media its face would load by itself, adds the preview of
// its image modifiers, and paints the face at the fidelity's render scale with a 16 × s margin for the
// shadows. Main thread only; the media caches and the preview renderer do their work off it.
namespace CardSnapshotRendering {

// The longest side a snapshot raster may have; beyond it the scale is lowered and the layer stretches
// the raster, since a huge card at full fidelity would otherwise want a raster of billions of pixels.
inline constexpr int kMaxRasterSide = 8192;

using MediaReply = std::function<void(std::optional<CardSnapshotMedia>)>;
// Makes the modifier preview of a thumbnail; replies on the main thread with the preview, or the
// source when it cannot make one.
using ModifierPreviewRenderer =
    std::function<void(const QImage& source, const QList<Modifier>& modifiers, const QUuid& cardID,
                       std::uint64_t content, QObject* context, std::function<void(QImage)> reply)>;
// Which of a card's modifiers a preview can show; none by default, until the application installs the
// preview pipeline's filter with installModifierPreview().
using PreviewableFilter = std::function<QList<Modifier>(const QList<Modifier>&)>;
using PreviewKernel = std::function<QImage(const QImage&, const QList<Modifier>&, const QUuid&, std::uint64_t)>;

// Installs the preview pipeline the default preview renderer runs on the thread pool.
void installModifierPreview(PreviewableFilter filter, PreviewKernel kernel);
QList<Modifier> previewableModifiers(const QList<Modifier>& modifiers);
// Runs the installed kernel with QtConcurrent and replies on the context's thread.
ModifierPreviewRenderer defaultModifierPreviewRenderer();

// The thumbnail pixel bound an image card asks for: 2048 at full fidelity or full media quality, else 1024.
int imageThumbnailMaxPixels(CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality);

// Loads the card's media from the thumbnail cache, the poster extractor or the waveform cache; replies
// once on the main thread, with nothing when the medium is unavailable. Text and notes get none.
void loadMedia(const CanvasCard& card, CanvasCardFidelity fidelity, CardSnapshotMediaQuality quality,
               const CardSnapshotRenderContext& context, QObject* replyContext, MediaReply reply);
// Adds the preview of the card's previewable modifiers to image and video media.
void applyModifierPreview(std::optional<CardSnapshotMedia> media, const CanvasCard& card,
                          const ModifierPreviewRenderer& renderer, QObject* replyContext, MediaReply reply);

// The raster's pixel size and the painter scale that fits it (render scale times the renderer scale,
// lowered to keep the longest side within kMaxRasterSide); an empty size when there is nothing to draw.
struct RasterGeometry {
  QSize pixels;
  double pointScale = 1;   // pixels per face point
  double renderScale = 1;  // face points per world unit
};
RasterGeometry rasterGeometry(const CanvasCard& card, CanvasCardFidelity fidelity, double backingScale);

// Paints the face (the generating or failed face, else the kind's face from the registry); a null image
// when the card has no area.
QImage renderImage(const CanvasCard& card, CanvasCardFidelity fidelity, const CardSnapshotRenderContext& context,
                   const std::optional<CardSnapshotMedia>& media);

}  // namespace CardSnapshotRendering

}  // namespace vorn
