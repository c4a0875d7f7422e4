/*
 * Lets the user choose the order of the project list from a popup under a button. The trigger
 * flips the presented flag, the popup reads that same flag, and a chosen row goes through select
 * to the list state. The state's sortOrderChanged signal then leads back to refresh, which updates
 * the title. The flag belongs to the list, so whoever changes it from outside must call refresh
 * for the popup to follow.
 */
#include "projects/ProjectSortMenu.h"

#include "design/controls/ActionButton.h"
#include "design/overlay/Popup.h"
#include "design/surfaces/PopupRow.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace vorn {

namespace {

constexpr int kSortOptionsWidth = 176;
// Also the order of the rows in the popup, from top to bottom.
constexpr ProjectListState::SortOrder kSortOrders[] = {
    ProjectListState::SortOrder::recent, ProjectListState::SortOrder::name, ProjectListState::SortOrder::created};

// The trigger speaks the current order as its value.
class ProjectSortTrigger : public VornFoundation::ActionButton {
 public:
  // Takes a function rather than a text, so the value is worked out when it is asked for and
  // cannot go stale.
  ProjectSortTrigger(VornFoundation::ActionButtonOptions options, std::function<QString()> value, QWidget* parent)
      : ActionButton(std::move(options), parent), m_value(std::move(value)) {}
  QString accessibilityValue() const override { return m_value(); }

 private:
  std::function<QString()> m_value;
};

}  // namespace

// Accepts a null list state: the title then falls back to "Recent", the spoken value is empty and
// choosing an order only closes the popup.
ProjectSortMenu::ProjectSortMenu(ProjectListState* listState, VornFoundation::Binding<bool> isPresented,
                                 QWidget* parent)
    : QWidget(parent), m_listState(listState), m_isPresented(std::move(isPresented)) {
  setObjectName(QStringLiteral("project-sort-menu"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  VornFoundation::ActionButtonOptions trigger;
  trigger.title = label(listState ? listState->sortOrder() : ProjectListState::SortOrder::recent);
  trigger.role = VornFoundation::ActionButtonRole::secondary;
  trigger.systemImage = QStringLiteral("arrow.up.arrow.down");
  trigger.size = VornFoundation::ActionButtonSize::compact;
  trigger.accessibilityLabel = tr("Sort Projects");
  trigger.accessibilityIdentifier = QStringLiteral("project-sort-menu-button");
  trigger.action = [this] {
    m_isPresented.set(!m_isPresented.get());
    refresh();
  };
  // The trigger is a child and goes with this widget, so its closures hold a plain `this`; the
  // popup's content function below uses a guarded pointer instead.
  m_trigger = new ProjectSortTrigger(
      std::move(trigger), [this] { return m_listState ? label(m_listState->sortOrder()) : QString(); }, this);
  m_trigger->setToolTip(tr("Sort projects"));
  layout->addWidget(m_trigger);

  VornFoundation::PopupOptions popup;
  popup.isPresented = m_isPresented;
  popup.alignment = Qt::AlignLeft | Qt::AlignTop;
  popup.popupOffset = QSizeF(0, 36);
  popup.content = [self = QPointer<ProjectSortMenu>(this)]() -> QWidget* {
    return self ? self->buildOptions() : new QWidget;
  };
  m_popup = VornFoundation::Popup::attach(m_trigger, std::move(popup));
  if (listState) connect(listState, &ProjectListState::sortOrderChanged, this, &ProjectSortMenu::refresh);
  // Possible only after the popup is attached, since refresh uses both the trigger and the popup
  // unchecked.
  refresh();
}

ProjectSortMenu::~ProjectSortMenu() = default;

QString ProjectSortMenu::label(ProjectListState::SortOrder order) {
  switch (order) {
    case ProjectListState::SortOrder::recent:
      return tr("Recent");
    case ProjectListState::SortOrder::name:
      return tr("Name");
    case ProjectListState::SortOrder::created:
      return tr("Created");
  }
  return {};
}

// Built from the translated label, so it follows the language; with the label "Recent" it is
// "project-sort-option-recent".
QString ProjectSortMenu::optionIdentifier(ProjectListState::SortOrder order) {
  return QStringLiteral("project-sort-option-") + label(order).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
}

int ProjectSortMenu::zIndex() const { return m_isPresented.get() ? 500 : 0; }

void ProjectSortMenu::refresh() {
  const QString title = label(m_listState ? m_listState->sortOrder() : ProjectListState::SortOrder::recent);
  // Options are replaced only for a new title: the trigger's own click runs this, and replacing its action
  // while that action runs would destroy it.
  if (m_trigger->options().title != title) {
    VornFoundation::ActionButtonOptions options = m_trigger->options();
    options.title = title;
    m_trigger->setOptions(std::move(options));
    // The order is also the trigger's spoken value, so assistive technologies hear of the change
    // along with the title.
    Q_EMIT m_trigger->accessibilityChanged();
  }
  m_popup->refresh();
  // Qt widgets have no z value, only an order among siblings, so any value above 0 means moving to
  // the front. Closing the popup does not move the control back.
  if (zIndex() > 0) raise();
}

// Makes new rows on each call, with the selected one fixed at that moment. The widget has no
// parent, so the caller takes it over.
QWidget* ProjectSortMenu::buildOptions() {
  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("project-sort-options"));
  content->setFixedWidth(kSortOptionsWidth);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(4, 4, 4, 4);
  column->setSpacing(2);
  const ProjectListState::SortOrder current =
      m_listState ? m_listState->sortOrder() : ProjectListState::SortOrder::recent;
  for (ProjectListState::SortOrder order : kSortOrders) {
    VornFoundation::Surface::PopupRowOptions options;
    options.title = label(order);
    options.isSelected = order == current;
    options.action = [self = QPointer<ProjectSortMenu>(this), order] {
      if (self) self->select(order);
    };
    auto* row = new VornFoundation::Surface::PopupRow(std::move(options), content);
    row->setObjectName(optionIdentifier(order));
    row->setAccessibleName(label(order));
    column->addWidget(row);
  }
  return content;
}

// Setting the order comes first: if it differs, the signal refreshes the title while the popup is
// still open. Clearing the flag and refreshing again then closes the popup, also when the order
// stayed the same.
void ProjectSortMenu::select(ProjectListState::SortOrder order) {
  // The state notifies only on a change, so choosing the current order changes nothing.
  if (m_listState) m_listState->setSortOrder(order);
  m_isPresented.set(false);
  refresh();
}

}  // namespace vorn
