#pragma once

#include "design/surfaces/Modals.h"
#include "storage/ProjectStub.h"

#include <functional>

namespace vorn {

// Fields of a ReplaceCloudCopyConfirmationModal, in order.
struct ReplaceCloudCopyConfirmationOptions {
  // Only its name is shown.
  ProjectStub project;
  std::function<void()> onConfirm;
  // Cancel, and a click on the backdrop.
  std::function<void()> onCancel;
};

// Asks before a project's cloud copy and every earlier version stored there are thrown away and the project is
// uploaded again from this computer. The application root presents it for a pending replace request. It holds no
// state and never closes itself: each button calls its callback once per click.
class ReplaceCloudCopyConfirmationModal : public VornFoundation::Surface::ModalShell {
 public:
  ReplaceCloudCopyConfirmationModal(ReplaceCloudCopyConfirmationOptions options, QWidget* parent);

  VornFoundation::ActionButton* confirmButton() const { return m_confirm; }
  VornFoundation::ActionButton* cancelButton() const { return m_cancel; }

 private:
  VornFoundation::ActionButton* m_confirm = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
};

}  // namespace vorn
