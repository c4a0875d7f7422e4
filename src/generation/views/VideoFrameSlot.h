#pragma once

#include "generation/views/GenerationAttachmentTile.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QLabel;

namespace vorn {

namespace VornFoundation::Surface {
class ActivityRing;
}
class ReferenceThumbnailSlot;

// The frame of a video frame tile around any content: a rounded recessed fill, a border and a 2-point bar along
// the bottom, filled tiles in lavender, empty ones in hairline and violet, brighter while hovered. The content is
// centred in 58 points square and clipped to the rounded shape. Used by the video frame slot. Main thread.
class VideoFrameSlotShell : public QWidget {
  Q_OBJECT
  // The tile is the slot's one accessibility element: "Empty" or "Attached".
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)

 public:
  static constexpr int kSide = 62;
  static constexpr int kContentSide = 58;

  explicit VideoFrameSlotShell(QWidget* parent = nullptr);

  void setContent(QWidget* content);
  void setFilled(bool filled);
  void setHovered(bool hovered);
  bool isFilled() const { return m_filled; }
  bool isHovered() const { return m_hovered; }
  const QString& accessibilityValue() const { return m_accessibilityValue; }
  void setAccessibilityValue(const QString& value);

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void easeLook();
  QString m_accessibilityValue;
  QWidget* m_content = nullptr;
  bool m_filled = false;
  bool m_hovered = false;
};

// One optional frame of a video draft in the generation panel: a caption over a 62-point tile. Empty, it shows
// its symbol and "optional" and a click asks the owner to start choosing a card; filled, it shows the card's
// picture, a spinner while the picture loads, or the symbol when the load ended without one; hovering a filled
// tile offers a remove button. The slot never changes the draft: it calls onSelect and onRemove. Main thread.
class VideoFrameSlot : public QWidget {
  Q_OBJECT

 public:
  enum class Face { empty, loading, picture, unavailable };

  VideoFrameSlot(QString label, QString icon, std::function<void()> onSelect, std::function<void()> onRemove,
                 GenerationAssetResolver resolve, QWidget* parent = nullptr);

  void set(const std::optional<QUuid>& cardID, const QList<CanvasCard>& cards);
  const std::optional<QUuid>& cardID() const { return m_cardID; }
  Face face() const;
  bool isHovered() const;
  void setHovered(bool hovered);
  VideoFrameSlotShell* tile() const { return m_shell; }
  QAbstractButton* removeButton() const { return m_remove; }

  QString accessibilityValue() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void refreshFace();

  QString m_label;
  QString m_icon;
  std::function<void()> m_onSelect;
  std::function<void()> m_onRemove;
  GenerationAssetResolver m_resolve;
  std::optional<QUuid> m_cardID;
  std::optional<QUuid> m_loadedAsset;
  ReferenceThumbnailSlot* m_picture = nullptr;
  VideoFrameSlotShell* m_shell = nullptr;
  QWidget* m_face = nullptr;
  VornFoundation::Surface::ActivityRing* m_spinner = nullptr;
  QWidget* m_removeLayer = nullptr;
  QAbstractButton* m_remove = nullptr;
};

}  // namespace vorn
