#pragma once

#include "design/surfaces/Modals.h"
#include "projects/ProjectFormState.h"

#include <QWidget>

class QLabel;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class SlidingOptionSelector;
class TextField;
}  // namespace VornFoundation

// The modal form of the project list in which the user creates a project ("New Project") or changes one
// ("Edit Project"): the name field, the cover section, the aspect ratio, orientation and resolution
// selectors, the error line and the Cancel and Create/Save buttons, all over a ProjectFormState that holds
// the values and does the work. The list shows it over itself and removes it when the state dismisses.
class ProjectFormSheet : public VornFoundation::Surface::ModalShell {
  Q_OBJECT

 public:
  // Takes the state (made with the same onDismiss the shell's backdrop calls) as its child.
  ProjectFormSheet(ProjectFormState* state, std::function<void()> onDismiss, QWidget* parent);

  ProjectFormState* state() const { return m_state; }
  VornFoundation::ActionButton* submitButton() const { return m_submit; }
  VornFoundation::ActionButton* cancelButton() const { return m_cancel; }
  VornFoundation::ActionButton* chooseImageButton() const { return m_choose; }
  VornFoundation::ActionButton* removeImageButton() const { return m_remove; }
  QLabel* errorLabel() const { return m_error; }

 private:
  struct Parts;
  ProjectFormSheet(ProjectFormState* state, std::function<void()> onDismiss, const Parts& parts, QWidget* parent);
  static Parts makeParts(ProjectFormState* state, const std::function<void()>& onDismiss);
  void refresh();
  // A create that failed gives the keyboard the window held while the project was made back to the name field.
  void keyboardFollowsSubmit();

  ProjectFormState* m_state = nullptr;
  VornFoundation::TextField* m_nameField = nullptr;
  QWidget* m_tile = nullptr;
  QLabel* m_hint = nullptr;
  VornFoundation::ActionButton* m_choose = nullptr;
  VornFoundation::ActionButton* m_remove = nullptr;
  VornFoundation::SlidingOptionSelector* m_aspect = nullptr;
  QLabel* m_orientationLabel = nullptr;
  VornFoundation::SlidingOptionSelector* m_orientation = nullptr;
  VornFoundation::SlidingOptionSelector* m_resolution = nullptr;
  QLabel* m_error = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
  VornFoundation::ActionButton* m_submit = nullptr;
  bool m_wasSubmitting = false;
};

}  // namespace vorn
