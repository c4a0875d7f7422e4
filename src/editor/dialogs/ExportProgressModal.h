#pragma once

#include "editor/dialogs/EditorModalDialogFrame.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vorn {

class EditorExport;

// Builds the export progress card that follows the editor's export; its Choose Again dismisses the export status
// and then runs `onChooseAgain`.
using ExportProgressViewFactory =
    std::function<QWidget*(EditorExport& state, std::function<void()> onChooseAgain, QWidget* parent)>;

// What the progress modal needs from the editor view.
struct ExportProgressServices {
  ExportProgressViewFactory makeProgressView;
  // Reopens the export dialog after a failed export.
  std::function<void()> onChooseAgain;
};

// The modal that follows the editor's export while its state is not idle: the export progress card in the editor
// modal frame at the card's own size. A backdrop click does nothing; Escape dismisses the export status, which
// leaves a running export to finish on its own and returns the state to idle, so the editor view removes the modal.
class ExportProgressModal final : public EditorModalDialogFrame {
  Q_OBJECT

 public:
  // None, after logging and dismissing the export status, when there is no progress card to host.
  static ExportProgressModal* present(EditorExport& state, ExportProgressServices services, QWidget* parent);

  ExportProgressModal(EditorExport& state, ExportProgressServices services, QWidget* parent);

  QWidget* progressView() const { return m_view; }

  // Drops the editor's handle to its export, without stopping it, and returns the export state to idle.
  void dismiss();

 private:
  QPointer<EditorExport> m_state;
  ExportProgressServices m_services;
  QWidget* m_view = nullptr;
};

}  // namespace vorn
