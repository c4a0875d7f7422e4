#pragma once

#include "design/surfaces/Modals.h"
#include "editor/EditorGenerationGate.h"

#include <functional>

namespace vorn {

// Why a generation could not start, over the whole editor, in the design system's compact dialog frame: the
// reason's title and message, the plans button (absent without `onShowPlans`; busy while the plans load) and
// Dismiss. A backdrop click and Escape dismiss too. The editor view makes one while the editor holds a gate reason,
// follows the plans' loading with `setPlansLoading`, and fades it out with `dismiss` when the reason clears. Main
// thread.
class GenerationGateDialog final : public VornFoundation::CompactModal {
  Q_OBJECT

 public:
  static constexpr double kWidth = VornFoundation::CompactModal::kWidth;
  static inline const QString kPlansButtonID = QStringLiteral("generation-gate-view-plans");
  static inline const QString kDismissButtonID = QStringLiteral("generation-gate-dismiss");

  GenerationGateDialog(const EditorGenerationGate& reason, bool isLoadingPlans, std::function<void()> onShowPlans,
                       std::function<void()> onDismiss, QWidget* parent = nullptr);

  // "Buy credits" for a credit shortfall, "View plans" otherwise.
  static QString primaryTitle(const EditorGenerationGate& reason);
  VornFoundation::ActionButton* plansButton() const { return m_plans; }
  VornFoundation::ActionButton* dismissButton() const { return m_dismiss; }

  // The plans button cannot be pressed and shows its busy state while the plans load.
  Q_INVOKABLE void setPlansLoading(bool loading);
  Q_INVOKABLE void dismiss() { CompactModal::dismiss(); }

 private:
  GenerationGateDialog(const EditorGenerationGate& reason, bool isLoadingPlans, std::function<void()> onShowPlans,
                       std::function<void()> onDismiss, QWidget* footer, QWidget* parent);

  VornFoundation::ActionButton* m_plans = nullptr;
  VornFoundation::ActionButton* m_dismiss = nullptr;
};

}  // namespace vorn
