/*
 * Builds the fixed parts around the project list: the wordmark, the heading, the launcher header,
 * the toolbar buttons and the banner for a failed open. Their plain text goes through
 * projectListLabel and their titled buttons mostly through launcherButton, so fonts, colours and
 * sizes are settled in one place. Widgets belong to the parent they are given. The header and the
 * banner start without their changing text, and their setters fill it in later. Clicks only run
 * the functions of ProjectLauncherActions, so no list state is kept here.
 */
#include "projects/ProjectListSections.h"

#include "design/controls/ActionButton.h"
#include "design/controls/Badge.h"
#include "design/controls/IconButton.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/PlatformText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace vorn {

namespace {

// The action is taken by value and moved into the options, so the button holds its own copy and
// later changes to the caller's function do not reach it. An empty tool tip leaves the button
// without one.
VornFoundation::ActionButton* launcherButton(const QString& title, VornFoundation::ActionButtonRole role,
                                             const QString& symbol, const QString& toolTip,
                                             std::function<void()> action, QWidget* parent) {
  VornFoundation::ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.systemImage = symbol;
  options.size = VornFoundation::ActionButtonSize::compact;
  options.action = std::move(action);
  auto* button = new VornFoundation::ActionButton(std::move(options), parent);
  if (!toolTip.isEmpty()) button->setToolTip(toolTip);
  return button;
}

}  // namespace

// The Maximum policy keeps a layout from stretching the banner beyond its text, so the painted box
// hugs the message. The label is empty until setMessage is called.
ProjectOpenErrorBanner::ProjectOpenErrorBanner(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("project-open-error"));
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 0, 12, 0);
  m_text = projectListLabel({}, VornTypography::caption, Palette::danger(), this);
  // Lets the user select and copy the error; a plain QLabel does not allow that.
  m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
  layout->addWidget(m_text, 0, Qt::AlignLeft | Qt::AlignVCenter);
  setMinimumHeight(28);
}

QString ProjectOpenErrorBanner::message() const { return m_text->text(); }

// The label is the only store of the message, which message() reads back. The accessible name has
// to change with it, or a screen reader would announce the former error.
void ProjectOpenErrorBanner::setMessage(const QString& message) {
  m_text->setText(message);
  setAccessibleName(message);
  updateGeometry();
}

void ProjectOpenErrorBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Inset by half of the 0.5 pen, so the outline is not clipped at the widget's edge: at a width
  // of 200 the box runs from 0.25 to 199.75 and its stroke reaches exactly 0 and 200.
  const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  painter.setBrush(Palette::withOpacity(Palette::danger(), 0.12));
  painter.setPen(QPen(Palette::withOpacity(Palette::danger(), 0.35), 0.5));
  painter.drawRoundedRect(box, 5, 5);
}

// The colour goes into the label's own palette as a fixed value, so a label has to be given a new
// one to change its colour later.
QLabel* projectListLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QWidget* makeProjectListWordmark(QWidget* parent) {
  auto* wordmark = new QWidget(parent);
  wordmark->setObjectName(QStringLiteral("project-list-wordmark"));
  // Names the two labels as a whole, since each holds only one word of the name.
  wordmark->setAccessibleName(QStringLiteral("Vorn Studio"));
  auto* row = new QHBoxLayout(wordmark);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(
      projectListLabel(QStringLiteral("Vorn"), VornTypography::wordmarkCompact, Palette::textPrimary(), wordmark));
  row->addWidget(projectListLabel(QStringLiteral("Studio"), VornTypography::wordmarkCompactItalic, Palette::textSecondary(),
                              wordmark));
  return wordmark;
}

QWidget* makeProjectListHeading(QWidget* parent) {
  auto* heading = new QWidget(parent);
  heading->setObjectName(QStringLiteral("project-list-heading"));
  auto* row = new QHBoxLayout(heading);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(projectListLabel(QObject::tr("Projects"), VornTypography::pageTitle, Palette::textPrimary(), heading));
  // The alignment keeps the badge at its own height; without it the layout would stretch it to the
  // height of the title.
  row->addWidget(new VornFoundation::Badge({QObject::tr("Experimental"), VornFoundation::BadgeStyle::accent}, heading),
                 0, Qt::AlignVCenter);
  // Takes up the spare width, so the badge stays beside the title when the heading is widened.
  row->addStretch(1);
  return heading;
}

QStringList projectListKeyboardHintTexts() {
  // The shortcut is filled in at run time, so translations hold only the words around it and the
  // keys come from PlatformText.
  return {QObject::tr("Return opens"),
          QObject::tr("%1 creates").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_N))};
}

// Lays out one row: heading and count on the left, then a stretch that pushes the keyboard hints
// and the buttons to the right.
ProjectLauncherHeader::ProjectLauncherHeader(ProjectListPresentation presentation, ProjectLauncherActions actions,
                                             QWidget* parent)
    : QWidget(parent), m_actions(std::move(actions)) {
  setObjectName(QStringLiteral("project-list-header"));
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);

  auto* title = new QVBoxLayout;
  title->setSpacing(2);
  title->addWidget(makeProjectListHeading(this));
  m_count = projectListLabel({}, VornTypography::caption, Palette::textSecondary(), this);
  m_count->setObjectName(QStringLiteral("project-list-count"));
  title->addWidget(m_count);
  row->addLayout(title);
  row->addStretch(1);

  auto* hints = new QHBoxLayout;
  hints->setSpacing(8);
  // The entry canvas gets the secondary text colour at 0.72 opacity; other presentations use the
  // quaternary one.
  const QColor hintColor = presentation == ProjectListPresentation::entryCanvas
                               ? Palette::withOpacity(Palette::textSecondary(), 0.72)
                               : Palette::textQuaternary();
  for (const QString& text : projectListKeyboardHintTexts()) {
    QLabel* hint = projectListLabel(text, VornTypography::caption, hintColor, this);
    hint->setObjectName(QStringLiteral("project-list-keyboard-hint"));
    hints->addWidget(hint);
  }
  row->addLayout(hints);

  VornFoundation::IconButtonOptions feedback;
  feedback.systemImage = QStringLiteral("ellipsis.bubble");
  feedback.accessibilityLabel = tr("Send Feedback");
  feedback.accessibilityIdentifier = QStringLiteral("project-feedback-button");
  // Looks the function up at the moment of the click and does nothing when none was given.
  // Capturing this holds because the button is a child of the header and goes with it.
  feedback.action = [this] {
    if (m_actions.feedback) m_actions.feedback();
  };
  m_feedback = new VornFoundation::IconButton(std::move(feedback), this);
  m_feedback->setToolTip(tr("Send Feedback"));
  // Stays hidden until setFeedback reports that feedback is available.
  m_feedback->hide();
  row->addWidget(m_feedback);

  using Role = VornFoundation::ActionButtonRole;
  // The functions come from m_actions, because the constructor's parameter was already moved from
  // in the initializer list.
  VornFoundation::ActionButton* library = launcherButton(tr("Library"), Role::ghost, QStringLiteral("books.vertical"),
                                                         tr("Open Library"), m_actions.library, this);
  row->addWidget(library);
  VornFoundation::ActionButton* open = launcherButton(tr("Open..."), Role::ghost, QStringLiteral("folder"),
                                                      tr("Open existing project"), m_actions.open, this);
  row->addWidget(open);
  VornFoundation::ActionButton* create = launcherButton(tr("New Project"), Role::primary, QStringLiteral("plus"),
                                                        tr("New Project"), m_actions.newProject, this);
  row->addWidget(create);
}

// With 3 matches among 12 projects a search gives "3 of 12 compositions"; without a search, shown
// is ignored and the text is "12 compositions".
QString ProjectLauncherHeader::countText(qsizetype shown, qsizetype all, bool searching) {
  if (searching) return tr("%1 of %2 compositions").arg(shown).arg(all);
  return tr("%1 compositions").arg(all);
}

void ProjectLauncherHeader::setCount(const QString& text) { m_count->setText(text); }

// Visibility is set before the early return, so a change of availability takes effect even when
// the variant stays the same.
void ProjectLauncherHeader::setFeedback(bool available, bool presented) {
  m_feedback->setVisible(available);
  // Starts from the button's present options, so its symbol, label and action survive when only
  // the variant changes.
  VornFoundation::IconButtonOptions options = m_feedback->options();
  const auto variant =
      presented ? VornFoundation::IconButtonVariant::selected : VornFoundation::IconButtonVariant::plain;
  if (options.variant == variant) return;
  options.variant = variant;
  m_feedback->setOptions(std::move(options));
}

// Returns the buttons without placing them in a layout, which is left to the caller. The feedback
// button is put together here because launcherButton takes no accessibility label or identifier,
// and its spoken label is longer than its title.
ProjectToolbarButtons makeProjectToolbarButtons(const ProjectLauncherActions& actions, QWidget* parent) {
  using Role = VornFoundation::ActionButtonRole;
  ProjectToolbarButtons buttons;
  VornFoundation::ActionButtonOptions feedback;
  feedback.title = QObject::tr("Feedback");
  feedback.role = Role::secondary;
  feedback.systemImage = QStringLiteral("ellipsis.bubble");
  feedback.size = VornFoundation::ActionButtonSize::compact;
  feedback.accessibilityLabel = QObject::tr("Send Feedback");
  feedback.accessibilityIdentifier = QStringLiteral("project-account-feedback-button");
  feedback.action = actions.feedback;
  buttons.feedback = new VornFoundation::ActionButton(std::move(feedback), parent);
  buttons.feedback->setToolTip(QObject::tr("Send Feedback"));
  buttons.library = launcherButton(QObject::tr("Library"), Role::secondary, QStringLiteral("books.vertical"), {},
                                   actions.library, parent);
  buttons.open =
      launcherButton(QObject::tr("Open"), Role::secondary, QStringLiteral("folder"), {}, actions.open, parent);
  buttons.newProject =
      launcherButton(QObject::tr("New Project"), Role::primary, QStringLiteral("plus"), {}, actions.newProject, parent);
  return buttons;
}

}  // namespace vorn
