/*
 * Fills the compact modal's footer with the gate's buttons. The public constructor makes the empty
 * footer widget, and the private one hands it to the modal frame and then lays out the row in it.
 * A later change of the plans' loading state goes through setPlansLoading, which rewrites the
 * plans button's options.
 */
#include "generation/views/GenerationGateDialog.h"

#include <QHBoxLayout>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

ActionButtonOptions buttonOptions(const QString& title, ActionButtonRole role, const QString& identifier,
                                  std::function<void()> action) {
  ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.size = ActionButtonSize::compact;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

}  // namespace

QString GenerationGateDialog::primaryTitle(const EditorGenerationGate& reason) {
  return reason.kind == EditorGenerationGate::Kind::insufficientCredits ? QStringLiteral("Buy credits")
                                                                        : QStringLiteral("View plans");
}

GenerationGateDialog::GenerationGateDialog(const EditorGenerationGate& reason, bool isLoadingPlans,
                                           std::function<void()> onShowPlans, std::function<void()> onDismiss,
                                           QWidget* parent)
    : GenerationGateDialog(reason, isLoadingPlans, std::move(onShowPlans), std::move(onDismiss), new QWidget, parent) {}

// The footer has to exist before the base is constructed and be filled after it, so it comes in as
// a parameter. onDismiss is copied, not moved, into the base, because the Dismiss button below
// needs it too.
GenerationGateDialog::GenerationGateDialog(const EditorGenerationGate& reason, bool isLoadingPlans,
                                           std::function<void()> onShowPlans, std::function<void()> onDismiss,
                                           QWidget* footer, QWidget* parent)
    : CompactModal({reason.title(), reason.message(), onDismiss}, footer, parent) {
  setObjectName(QStringLiteral("generation-gate"));
  auto* row = new QHBoxLayout(footer);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  // An empty onShowPlans makes no plans button and m_plans stays null, which setPlansLoading
  // checks for.
  if (onShowPlans) {
    ActionButtonOptions plans =
        buttonOptions(primaryTitle(reason), ActionButtonRole::primary, kPlansButtonID, std::move(onShowPlans));
    plans.systemImage = QStringLiteral("sparkles");
    plans.isEnabled = !isLoadingPlans;
    plans.isLoading = isLoadingPlans;
    m_plans = new ActionButton(std::move(plans), footer);
    row->addWidget(m_plans);
  }
  // The stretch keeps Dismiss at the right edge even when there is no plans button.
  row->addStretch(1);
  m_dismiss = new ActionButton(
      buttonOptions(QStringLiteral("Dismiss"), ActionButtonRole::ghost, kDismissButtonID, onDismiss), footer);
  row->addWidget(m_dismiss);
  // The card measured the footer while it was empty; the row spans the card, plans at the left, Dismiss at the right.
  footer->updateGeometry();
}

void GenerationGateDialog::setPlansLoading(bool loading) {
  // An unchanged state returns early, so the button's options are set only on a real change.
  if (!m_plans || m_plans->options().isLoading == loading) return;
  ActionButtonOptions plans = m_plans->options();
  plans.isEnabled = !loading;
  plans.isLoading = loading;
  m_plans->setOptions(std::move(plans));
}

}  // namespace vorn
