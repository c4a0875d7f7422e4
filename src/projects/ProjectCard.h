#pragma once

#include "projects/ProjectItemPresentation.h"

#include <QAbstractButton>
#include <QColor>
#include <QStringList>

#include <optional>

namespace vorn {

namespace VornFoundation::Editor {
class ProjectCard;
}

// The grid presentation of one project in the project list: the design system's project card filled from the
// project, every identifier derived from the project id, 210 high at the width the grid offers, one element
// for assistive technologies (with the cloud and local actions as named actions) and the cover thumbnail.
class ProjectCard : public QAbstractButton {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityChanged)
  Q_PROPERTY(QStringList accessibilityActionNames READ accessibilityActionNames NOTIFY accessibilityChanged)

 public:
  static constexpr int kHeight = 210;

  explicit ProjectCard(ProjectItemInputs inputs, ProjectThumbnailLoader loader = defaultProjectThumbnailLoader(),
                       QWidget* parent = nullptr);
  ~ProjectCard() override;

  const ProjectItemInputs& inputs() const { return m_inputs; }
  // The list rebuilds its items on every change; the thumbnail loads again only when its identity changed.
  void setInputs(ProjectItemInputs inputs);

  // The opaque colour the list paints under the card, when it paints exactly that; see ProjectCardOptions.
  void setOpaqueGround(std::optional<QColor> ground);

  VornFoundation::Editor::ProjectCard* designCard() const { return m_card; }
  const QImage& thumbnail() const { return m_thumbnail->image(); }

  QString accessibilityValue() const;
  QStringList accessibilityActionNames() const;
  Q_INVOKABLE void performAccessibilityAction(const QString& name);

  QSize sizeHint() const override;

 Q_SIGNALS:
  void accessibilityChanged();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  void apply();

  ProjectItemInputs m_inputs;
  std::optional<QColor> m_opaqueGround;
  bool m_settingInputs = false;
  ProjectItemThumbnailTask* m_thumbnail;
  VornFoundation::Editor::ProjectCard* m_card;
};

}  // namespace vorn
