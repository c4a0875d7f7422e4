#pragma once

#include "model/CanvasCard.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QPainter;

class QVariantAnimation;

namespace vorn {

class ImageThumbnailCache;
class ReferenceThumbnailSlot;

// How a card kind reads on an attachment tile: its badge text, its placeholder symbol and its accent.
struct GenerationAttachmentKindLook {
  QString text;
  QString symbol;
  QColor accent;
};
GenerationAttachmentKindLook generationAttachmentKindLook(CardKind kind);

// The file of an asset, or none; the editor's asset lookup.
using GenerationAssetResolver = std::function<std::optional<QUrl>(const QUuid& assetID)>;

// Loads the picture of a card for a small tile: image and video cards are read through the shared thumbnail cache,
// scaled so the picture covers `sidePixels` square, never decoded whole; a video file gives up at its header and
// keeps the placeholder. The load is keyed by the card's asset: loading the same asset again keeps the picture,
// and a result for an asset that is no longer the card's is dropped. Main thread.
// `thumbnails` is the image cache to read through; none: the process's.
void loadGenerationCardPicture(ReferenceThumbnailSlot& picture, std::optional<QUuid>& loadedAsset,
                               const CanvasCard* card, const GenerationAssetResolver& resolve, int sidePixels,
                               ImageThumbnailCache* thumbnails = nullptr);

// Draws `picture` over `bounds` keeping its shape, cropped to cover it whole (the tiles' and frame slots' fill).
void drawGenerationCardPicture(QPainter& painter, const QRectF& bounds, const QImage& picture);

// One attached card of a generation draft as a small square: its picture or its kind's symbol, a kind badge, an
// outline in the kind's accent and, while hovered, a round remove button (only with a remove action). Made by the
// attachment tile grid. Main thread.
class GenerationAttachmentTile : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue CONSTANT)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames CONSTANT)

 public:
  GenerationAttachmentTile(const CanvasCard& card, std::function<void()> onRemove, GenerationAssetResolver resolve,
                           QWidget* parent = nullptr);

  // Shows another card (or the same one changed); the picture is read again only when the asset changed.
  void setCard(const CanvasCard& card);
  void setOnRemove(std::function<void()> onRemove);
  const CanvasCard& card() const { return m_card; }
  bool isHovered() const { return m_hovered; }
  // Hovering raises the outline and fades the remove button in, growing it from 0.86; leaving reverses both.
  // The change takes the design system's state-animation length, none with reduced motion.
  void setHovered(bool hovered);
  // How far the hover transition has come: 0 not hovered, 1 hovered.
  double hoverPresence() const { return m_hoverPresence; }
  bool isHoverAnimating() const;
  bool hasPicture() const;
  const std::optional<QImage>& picture() const;
  QAbstractButton* removeButton() const;

  QString accessibilityValue() const;
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return width; }
  QSize sizeHint() const override { return {100, 100}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  void applyCard();
  void reload();

  CanvasCard m_card;
  std::function<void()> m_onRemove;
  GenerationAssetResolver m_resolve;
  ReferenceThumbnailSlot* m_picture = nullptr;
  std::optional<QUuid> m_loadedAsset;
  QAbstractButton* m_remove = nullptr;
  bool m_hovered = false;
  double m_hoverPresence = 0;
  QVariantAnimation* m_hoverTransition = nullptr;
};

// The attached cards of a draft as tiles in draft order, in columns of 78 to 120 points with 6 points between
// tiles and rows. An id without a canvas card gets no tile and leaves no gap. Tiles are kept across updates by
// card id, so their pictures stay. Made by the attachments section and the pick cue. Main thread.
class GenerationAttachmentTileGrid : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMinimumColumn = 78;
  static constexpr int kMaximumColumn = 120;
  static constexpr int kSpacing = 6;

  explicit GenerationAttachmentTileGrid(GenerationAssetResolver resolve, QWidget* parent = nullptr);

  // `onRemove` none: the tiles cannot be removed.
  void set(const QList<QUuid>& attachedIDs, const QList<CanvasCard>& cards,
           std::function<void(const QUuid&)> onRemove);
  const QList<GenerationAttachmentTile*>& tiles() const { return m_tiles; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct Columns {
    int count = 1;
    int width = kMinimumColumn;
  };
  Columns columns(int width) const;
  void placeTiles();

  GenerationAssetResolver m_resolve;
  QList<GenerationAttachmentTile*> m_tiles;
};

}  // namespace vorn
