#pragma once

#include "projects/ProjectItemPresentation.h"

#include <QAbstractButton>
#include <QList>
#include <QStringList>

#include <memory>

class QHBoxLayout;
class QVariantAnimation;

namespace vorn {

namespace VornFoundation {
class GlyphButton;
class Popup;
namespace Surface {
class ActivityRing;
}
}  // namespace VornFoundation

// The list presentation of one project in the project list: a 58-high row with a small cover, the name, a
// status line (cloud state or date, then resolution and aspect ratio) beside its status icon, and at the
// trailing end the project's action buttons or, while it opens, an "Opening" badge. The whole row opens the
// project and is one element for assistive technologies; it loads its cover like the card.
class ProjectRow : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames NOTIFY accessibilityChanged)

 public:
  static constexpr int kHeight = 58;
  static constexpr int kCoverSide = 42;
  static constexpr int kCloudActionsWidth = 208;

  // `effectsIntensity` sets how long the opening state takes to come and go.
  explicit ProjectRow(ProjectItemInputs inputs, ProjectThumbnailLoader loader = defaultProjectThumbnailLoader(),
                      double effectsIntensity = 1.0, QWidget* parent = nullptr);
  ~ProjectRow() override;

  const ProjectItemInputs& inputs() const { return m_inputs; }
  // Keeps the row's own state (the cloud actions popup, the thumbnail) across a rebuild of its inputs.
  void setInputs(ProjectItemInputs inputs);

  QString statusText() const;
  QColor statusColor() const;
  // The colour and width of the border in the row's current state.
  struct Border {
    QColor color;
    double width;
  };
  Border border() const;
  QColor background() const;
  int openingAnimationMilliseconds() const;

  // The trailing buttons in order; hidden with their bar while the project opens.
  QList<VornFoundation::GlyphButton*> actionButtons() const { return m_buttons; }
  VornFoundation::Surface::ActivityRing* activityRing() const { return m_ring; }
  bool isCloudActionsPresented() const { return *m_cloudActionsPresented; }
  void setCloudActionsPresented(bool presented);
  const QImage& thumbnail() const { return m_thumbnail->image(); }

  QString accessibilityValue() const;
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void apply();
  void rebuildButtons();
  void layoutChildren();
  QWidget* buildCloudActions();

  ProjectItemInputs m_inputs;
  double m_effectsIntensity;
  ProjectItemThumbnailTask* m_thumbnail;
  std::shared_ptr<bool> m_cloudActionsPresented = std::make_shared<bool>(false);
  QWidget* m_trailing;
  QHBoxLayout* m_trailingLayout;
  QList<VornFoundation::GlyphButton*> m_buttons;
  // The buttons' titles and the project they were built for, so a refresh keeps the same buttons.
  QStringList m_buttonTitles;
  QString m_buttonProject;
  VornFoundation::Popup* m_popup = nullptr;
  VornFoundation::Surface::ActivityRing* m_ring;
  // 0 to 1: how far the row shows its opening state.
  double m_opening = 0;
  QVariantAnimation* m_openingAnimation;
};

}  // namespace vorn
