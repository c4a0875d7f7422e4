/*
 * Picks the picture a media card shows and keeps a version with its previewable modifiers applied.
 * `refresh` compares the source image and modifiers with the last pair seen and, on a change, can
 * hand a render to the scheduler; its completion stores the result and calls the change callback.
 * `displayedImage` starts no render and takes the best picture at hand, so a face can paint while
 * one is running. `paintCardPicture` draws a picture, or a symbol when there is none.
 */
#include "canvas/cards/CardMediaPicture.h"

#include "canvas/cards/CardFaceText.h"
#include "canvas/cards/ImageCardMediaSurface.h"
#include "editor/ContentHash.h"
#include "model/Hasher.h"
#include "modifiers/visual/CropRotateCanvasLayer.h"
#include "render/export/ModifierPreviewPipeline.h"
#include "storage/SaveScheduler.h"

#include <QColor>
#include <QPainter>
#include <QPointer>
#include <QSizeF>

#include <memory>
#include <utility>

namespace vorn {

CardMediaPicture::CardMediaPicture(const CanvasCard& card, std::optional<QImage> snapshotThumbnail,
                                   std::optional<QImage> snapshotModifierPreviewThumbnail,
                                   std::function<void()> onChanged)
    : m_cardID(card.id),
      m_previewable(ModifierPreviewPipeline::previewableModifiers(card.modifiers)),
      m_snapshotThumbnail(std::move(snapshotThumbnail)),
      m_snapshotModifierPreviewThumbnail(std::move(snapshotModifierPreviewThumbnail)),
      m_onChanged(std::move(onChanged)) {
  Hasher hasher;
  ContentHash(card).hash(hasher);
  m_content = hasher.finalize();
}

std::optional<QImage> CardMediaPicture::sourceImage(const std::optional<QImage>& loaded) const {
  if (loaded) return loaded;
  // The snapshot preview stands in for the modified picture, so the plain thumbnail is not offered
  // as a source to be filtered again.
  if (!m_previewable.isEmpty() && m_snapshotModifierPreviewThumbnail) return std::nullopt;
  return m_snapshotThumbnail;
}

CardMediaPicture::PreviewKey CardMediaPicture::previewKey(const QImage& source) const {
  return PreviewKey{m_content, source.width(), source.height()};
}

std::optional<QImage> CardMediaPicture::filteredImage(const QImage& source) const {
  if (m_previewable.isEmpty()) return std::nullopt;
  // The result held here counts only for the same content hash and pixel size; otherwise the
  // pipeline's cache is asked.
  if (m_filteredThumbnail && m_lastFilterKey == previewKey(source)) return m_filteredThumbnail;
  return ModifierPreviewPipeline::cachedPreview(source, m_previewable, m_cardID, m_content);
}

// Falls from the filtered picture to the snapshot preview, then the loaded image, then the plain
// thumbnail. While a loaded image still waits for its filtered version, a snapshot preview is
// therefore shown ahead of the unmodified image.
std::optional<QImage> CardMediaPicture::displayedImage(const std::optional<QImage>& loaded) const {
  if (const std::optional<QImage> source = sourceImage(loaded)) {
    if (std::optional<QImage> filtered = filteredImage(*source)) return filtered;
  }
  if (!m_previewable.isEmpty() && m_snapshotModifierPreviewThumbnail) return m_snapshotModifierPreviewThumbnail;
  if (loaded) return loaded;
  return m_snapshotThumbnail;
}

void CardMediaPicture::refresh(const std::optional<QImage>& loaded, bool rendersMediaPixels, SaveScheduler& scheduler,
                               QObject* owner) {
  const std::optional<QImage> source = sourceImage(loaded);
  // Zero stands for no source, so gaining or losing one also counts as a change.
  const RebuildKey key{source ? source->cacheKey() : 0, m_previewable};
  if (!m_rebuildKey || !(*m_rebuildKey == key)) startRebuild(key, source, rendersMediaPixels, scheduler, owner);
}

void CardMediaPicture::startRebuild(const RebuildKey& key, const std::optional<QImage>& source, bool rendersMediaPixels,
                                    SaveScheduler& scheduler, QObject* owner) {
  m_rebuildKey = key;
  // Raised before the early returns, so even a change that starts no render makes an older one's
  // result stale.
  const std::uint64_t token = ++m_rebuildToken;
  if (!rendersMediaPixels) return;
  if (!source) return;
  if (m_previewable.isEmpty()) {
    if (m_filteredThumbnail) {
      m_filteredThumbnail.reset();
      m_lastFilterKey.reset();
      if (m_onChanged) m_onChanged();
    }
    return;
  }
  const PreviewKey previewKeyNow = previewKey(*source);
  if (m_lastFilterKey == previewKeyNow && m_filteredThumbnail) return;
  const QImage image = *source;
  const QList<Modifier> modifiers = m_previewable;
  const QUuid cardID = m_cardID;
  const std::uint64_t content = m_content;
  // The render runs to its end even when superseded; its result stays in the pipeline's shared cache.
  auto preview = std::make_shared<QImage>();
  const QPointer<QObject> guard(owner);
  scheduler.runInBackground(
      [preview, image, modifiers, cardID, content] {
        *preview = ModifierPreviewPipeline::render(image, modifiers, cardID, content);
      },
      [this, guard, preview, token, previewKeyNow] {
        // `guard` is tested first because the token is read through `this`: once the owner is
        // gone, no member may be touched. The owner must therefore not outlive this object, and a
        // null owner discards the result.
        if (!guard || token != m_rebuildToken) return;
        m_filteredThumbnail = std::move(*preview);
        m_lastFilterKey = previewKeyNow;
        if (m_onChanged) m_onChanged();
      });
}

void paintCardPicture(QPainter& painter, const QRectF& area, const std::optional<QImage>& image,
                      const QList<Modifier>& modifiers, const QString& symbol, double symbolSize,
                      const QColor& placeholder, bool clipToArea) {
  if (!image || image->isNull()) {
    drawCardSymbol(painter, symbol, symbolSize, placeholder, area.center());
    return;
  }
  // The crop dialog and the export frame the picture the same way, so all three show one picture.
  if (const std::optional<Modifier> cropRotate = imageCropRotateModifier(modifiers)) {
    CropRotateCanvasLayer(*image, QString(), *cropRotate).paint(painter, area);
    return;
  }
  // Fill the area keeping the aspect ratio.
  const QSizeF fitted = QSizeF(image->size()).scaled(area.size(), Qt::KeepAspectRatioByExpanding);
  const QRectF target(area.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
  painter.save();
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  if (clipToArea) painter.setClipRect(area, Qt::IntersectClip);
  painter.drawImage(target, *image);
  painter.restore();
}

}  // namespace vorn
