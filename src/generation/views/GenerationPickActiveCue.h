#pragma once

#include "generation/views/GenerationAttachmentTile.h"
#include "model/CanvasCard.h"

#include <QList>
#include <QUuid>
#include <QWidget>

class QLabel;
class QSequentialAnimationGroup;

namespace vorn {

// What the attachments section shows in place of its tiles while the canvas picks references for its draft: a
// tinted box whose arrow nudges towards the canvas, an instruction, the number staged so far and read-only tiles
// of the staged cards. The arrow stays still when the user asked for less motion. Main thread.
class GenerationPickActiveCue : public QWidget {
  Q_OBJECT

 public:
  GenerationPickActiveCue(GenerationAssetResolver resolve, QWidget* parent = nullptr);
  ~GenerationPickActiveCue() override;

  // `kind`: the draft's kind; `stagedIDs`: the open selection's picks.
  void set(CardKind kind, const QList<QUuid>& stagedIDs, const QList<CanvasCard>& cards);

  static QString title(CardKind kind);
  static QString subtitle(CardKind kind);
  // How far left the arrow is drawn now, 0 to 3 points.
  double arrowOffset() const { return m_arrowOffset; }
  bool isNudging() const;
  QLabel* countBadge() const { return m_count; }
  GenerationAttachmentTileGrid* grid() const { return m_grid; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void setArrowOffset(double offset);

  QWidget* m_arrow = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_subtitle = nullptr;
  QLabel* m_count = nullptr;
  GenerationAttachmentTileGrid* m_grid = nullptr;
  QSequentialAnimationGroup* m_nudge = nullptr;
  double m_arrowOffset = 0;
};

}  // namespace vorn
