/*
 * Wraps the drawn editor card in a button that adds clicks, accessibility and thumbnail loading
 * for one project. New inputs, a new thumbnail and a new ground colour all end in apply(), which
 * rebuilds the inner card's options from the current members. The thumbnail is asked for while the
 * card is visible and cancelled when it hides.
 */
#include "projects/ProjectCard.h"

#include "design/editor/ProjectCard.h"
#include "design/foundation/FoundationAccessibility.h"

#include <QResizeEvent>

#include <functional>

namespace vorn {

using ProjectItemPresentation::idText;

ProjectCard::ProjectCard(ProjectItemInputs inputs, ProjectThumbnailLoader loader, QWidget* parent)
    : QAbstractButton(parent),
      m_inputs(std::move(inputs)),
      m_thumbnail(new ProjectItemThumbnailTask(std::move(loader), this)),
      m_card(new VornFoundation::Editor::ProjectCard({}, this)) {
  VornFoundation::installAccessibilityFactory();
  setFocusPolicy(Qt::NoFocus);
  setFixedHeight(kHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  connect(m_thumbnail, &ProjectItemThumbnailTask::imageChanged, this, [this] {
    // An image arriving while setInputs updates the task is left to the apply() that ends
    // setInputs.
    if (!m_settingInputs) apply();
  });
  connect(this, &QAbstractButton::clicked, this, [this] {
    // A project already opening ignores further clicks, and an unset callback is never called.
    if (m_inputs.isOpening || !m_inputs.onOpen) return;
    // A copy: the opening may give this item new inputs (the list shown again reuses its items), which would
    // destroy the function while it runs.
    const std::function<void()> open = m_inputs.onOpen;
    open();
  });
  apply();
}

ProjectCard::~ProjectCard() = default;

// A hidden card only stores its inputs; showEvent asks for the thumbnail later from what is stored
// here.
void ProjectCard::setInputs(ProjectItemInputs inputs) {
  m_inputs = std::move(inputs);
  // The thumbnail may change (or come back at once) while it is updated; the card takes it all in once.
  if (isVisible()) {
    m_settingInputs = true;
    m_thumbnail->update(m_inputs.project);
    m_settingInputs = false;
  }
  apply();
}

void ProjectCard::setOpaqueGround(std::optional<QColor> ground) {
  // An unchanged ground skips the full rebuild in apply().
  if (ground == m_opaqueGround) return;
  m_opaqueGround = std::move(ground);
  apply();
}

void ProjectCard::apply() {
  // Worked out once, so the value, cloud context and hint below describe the same state.
  const ProjectCloudBadge badge = m_inputs.badge();
  const QString id = idText(m_inputs.project.id);
  const QString identifier = QStringLiteral("project-card-") + id;
  VornFoundation::Editor::ProjectCardOptions options;
  options.title = m_inputs.project.name;
  options.date = m_inputs.project.lastOpened;
  options.thumbnail = m_thumbnail->image();
  options.tone = ProjectItemPresentation::tone(m_inputs.project.tone);
  options.isKeyboardFocused = m_inputs.isKeyboardFocused;
  options.isOpening = m_inputs.isOpening;
  options.accessibilityIdentifier = identifier;
  options.accessibilityLabel = ProjectItemPresentation::label(m_inputs);
  options.accessibilityValue = ProjectItemPresentation::value(m_inputs, badge);
  options.renameAccessibilityIdentifier = QStringLiteral("project-card-rename-") + id;
  options.revealAccessibilityIdentifier = QStringLiteral("project-card-reveal-in-finder-") + id;
  options.moreAccessibilityIdentifier = QStringLiteral("project-card-more-actions-") + id;
  options.deleteAccessibilityIdentifier = QStringLiteral("project-card-delete-") + id;
  options.cloud = ProjectItemPresentation::cloudContext(m_inputs, badge, QStringLiteral("project-card-"));
  options.onOpen = m_inputs.onOpen;
  options.onEdit = m_inputs.onEdit;
  options.onReveal = m_inputs.onReveal;
  options.onDelete = m_inputs.onDelete;
  options.opaqueGround = m_opaqueGround;
  m_card->setOptions(std::move(options));
  VornFoundation::setAccessibility(this, identifier, ProjectItemPresentation::label(m_inputs),
                                   ProjectItemPresentation::hint(m_inputs, badge));
  // Sent on every rebuild, whether or not a spoken text has changed.
  Q_EMIT accessibilityChanged();
}

QString ProjectCard::accessibilityValue() const { return ProjectItemPresentation::value(m_inputs, m_inputs.badge()); }

QStringList ProjectCard::accessibilityActionNames() const {
  const ProjectCloudBadge badge = m_inputs.badge();
  return ProjectItemPresentation::actionNames(
      m_inputs, ProjectItemPresentation::cloudContext(m_inputs, badge, QStringLiteral("project-card-")));
}

// Builds the same cloud context from the same inputs as accessibilityActionNames, so the names
// offered there and the ones acted on here stay in step. Keep the two calls alike.
void ProjectCard::performAccessibilityAction(const QString& name) {
  const ProjectCloudBadge badge = m_inputs.badge();
  ProjectItemPresentation::performAction(
      m_inputs, ProjectItemPresentation::cloudContext(m_inputs, badge, QStringLiteral("project-card-")), name);
}

QSize ProjectCard::sizeHint() const { return QSize(m_card->sizeHint().width(), kHeight); }

// QAbstractButton leaves this pure virtual, so an override is required; the child card does the
// drawing.
void ProjectCard::paintEvent(QPaintEvent*) {}

void ProjectCard::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  // There is no layout, so the inner card is made to fill the button by hand.
  m_card->setGeometry(rect());
}

void ProjectCard::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  // Also picks up a project set while the card was hidden.
  m_thumbnail->update(m_inputs.project);
}

void ProjectCard::hideEvent(QHideEvent* event) {
  QAbstractButton::hideEvent(event);
  // Ends the thumbnail work for a card out of view; the next show asks again.
  m_thumbnail->cancel();
}

}  // namespace vorn
