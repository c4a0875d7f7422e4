#pragma once

#include "projects/ProjectItemPresentation.h"

#include <QGraphicsEffect>

class QSequentialAnimationGroup;
class QVariantAnimation;

namespace vorn {

// The staggered fade-in of one card or row when the project list appears: hidden it is transparent, at 0.9
// scale about its centre and 10 points lower; each change of visibility eases out over 0.22 s after a delay
// that grows with the item's index (the eighth item on shares the last delay). Drawn as a graphics effect, so
// the item's children move and fade with it.
class ProjectItemEntryEffect : public QGraphicsEffect {
  Q_OBJECT

 public:
  explicit ProjectItemEntryEffect(int index, bool isVisible, QObject* parent = nullptr);
  ~ProjectItemEntryEffect() override;

  int index() const { return m_index; }
  void setIndex(int index) { m_index = index; }
  bool isShown() const { return m_isVisible; }
  // Animates towards the new visibility after the index's delay; the same value changes nothing.
  void setShown(bool isVisible);

  ProjectItemPresentation::EntryLook look() const { return ProjectItemPresentation::entryLook(m_visibility); }
  // The running change: its delay followed by the fade; tests step it by hand.
  QSequentialAnimationGroup* animation() const { return m_group; }

 protected:
  void draw(QPainter* painter) override;
  QRectF boundingRectFor(const QRectF& sourceRect) const override;

 private:
  int m_index;
  bool m_isVisible;
  double m_visibility;
  QSequentialAnimationGroup* m_group;
  QVariantAnimation* m_fade;
};

}  // namespace vorn
