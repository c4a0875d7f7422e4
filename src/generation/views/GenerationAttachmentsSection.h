#pragma once

#include "editor/InputSelectionMode.h"
#include "generation/views/GenerationAttachmentTile.h"
#include "model/CanvasCard.h"

#include <QAbstractButton>
#include <QList>
#include <QString>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QHBoxLayout;
class QVBoxLayout;

namespace vorn {

class GenerationAttachmentTileGrid;
class GenerationPickActiveCue;
class VideoFrameSlot;

// What the attachments section shows, read by the generation panel on every refresh.
struct GenerationAttachmentsInput {
  // The panel's draft; without one the section reads as an image draft with nothing attached.
  bool hasDraft = false;
  CardKind kind = CardKind::image;
  QList<QUuid> attachedIDs;
  // The draft's frames, each only while its card is on the canvas.
  std::optional<QUuid> startFrameCardID;
  std::optional<QUuid> endFrameCardID;
  // What the selected model takes.
  bool takesReferences = false;
  bool takesStartFrame = false;
  bool takesEndFrame = false;
  // The canvas is picking references for this draft, and what it has staged.
  bool isPickingReferences = false;
  QList<QUuid> stagedReferenceIDs;
  QList<CanvasCard> cards;
};

// What the section's controls ask the panel to do.
struct GenerationAttachmentsActions {
  std::function<void()> beginReferencePick;
  std::function<void(InputSelectionMode::VideoFrameTarget)> beginFramePick;
  std::function<void()> clearStartFrame;
  std::function<void()> clearEndFrame;
  std::function<void(const QUuid&)> removeAttachment;
};

// "Attach inputs" of a Frames block: a paperclip and the attach title on the control fill, brighter while hovered.
class GenerationAttachInputsButton : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ text NOTIFY accessibilityChanged)

 public:
  explicit GenerationAttachInputsButton(QWidget* parent = nullptr);
  void setTitle(const QString& title);
  QSize sizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The dashed box a References block shows while nothing is attached: a tap starts picking on the canvas.
class GenerationReferenceEmptyState : public QAbstractButton {
  Q_OBJECT

 public:
  explicit GenerationReferenceEmptyState(QWidget* parent = nullptr);

  void setKind(CardKind kind);
  static QString title(CardKind kind);
  static QString hint(CardKind kind);
  bool isHovered() const { return m_hovered; }
  void setHovered(bool hovered);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  bool hitButton(const QPoint& pos) const override;

 private:
  CardKind m_kind = CardKind::image;
  bool m_hovered = false;
};

// The part of the generation panel that lists a draft's inputs and starts picking them on the canvas: a Frames
// block for video drafts (start and end frame slots as the model takes them, the attached cards below, "Attach
// inputs" when the model takes references) and a References block for the other kinds (the attached cards, the
// pick cue while this draft's references are picked, or the empty state). It keeps nothing of the draft: the
// panel hands it the values on every refresh and it calls back for every change. Main thread.
class GenerationAttachmentsSection : public QWidget {
  Q_OBJECT

 public:
  GenerationAttachmentsSection(GenerationAttachmentsActions actions, GenerationAssetResolver resolve,
                               QWidget* parent = nullptr);

  void set(const GenerationAttachmentsInput& input);

  // "Attach", or "Attach (3)" with three attached ids.
  static QString attachButtonTitle(bool hasDraft, qsizetype attachedCount);

  QWidget* header() const { return m_header; }
  GenerationAttachInputsButton* attachInputsButton() const { return m_attachInputs; }
  QAbstractButton* addReferencesButton() const { return m_addReferences; }
  GenerationReferenceEmptyState* emptyState() const { return m_empty; }
  GenerationAttachmentTileGrid* grid() const { return m_grid; }
  GenerationPickActiveCue* cue() const { return m_cue; }
  VideoFrameSlot* startFrameSlot() const { return m_startSlot; }
  VideoFrameSlot* endFrameSlot() const { return m_endSlot; }

 private:
  void setHeader(const QString& title, int count, bool hidesCount, QWidget* accessory);

  GenerationAttachmentsActions m_actions;
  QVBoxLayout* m_layout = nullptr;
  QWidget* m_header = nullptr;
  QString m_headerKey;
  GenerationAttachInputsButton* m_attachInputs = nullptr;
  QAbstractButton* m_addReferences = nullptr;
  QWidget* m_frameRow = nullptr;
  VideoFrameSlot* m_startSlot = nullptr;
  VideoFrameSlot* m_endSlot = nullptr;
  GenerationAttachmentTileGrid* m_grid = nullptr;
  GenerationPickActiveCue* m_cue = nullptr;
  GenerationReferenceEmptyState* m_empty = nullptr;
};

}  // namespace vorn
