#pragma once

#include "design/surfaces/Modals.h"

class QLabel;
class QVBoxLayout;

namespace vorn {

class QuitUploadCoordinator;

namespace VornFoundation {
class ActionButton;
}

// The quit coordinator's question while cloud projects upload, in the design system's modal shell over its parent
// (the root's "quit-while-uploading" layer): the question and its paragraphs while the stage is `confirm` (or
// `unsaved`, on changes a save could not write, for a quit or a close of the project), the waiting view with the live
// upload list while it is `finishing`, and nothing while there is no stage. "Quit Anyway" and "Finish Uploading"
// (named for what they do in the stage) call the coordinator; a click on the backdrop or Escape cancels the quit or
// keeps the project open. It keeps no state of its own.
class QuitWhileUploadingDialog : public VornFoundation::Surface::ModalShell {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = 400;

  explicit QuitWhileUploadingDialog(QuitUploadCoordinator* coordinator, QWidget* parent = nullptr);

  QLabel* title() const { return m_title; }
  VornFoundation::ActionButton* quitAnywayButton() const { return m_quitAnyway; }
  VornFoundation::ActionButton* finishButton() const { return m_finish; }

 private:
  void followStage();
  void rebuildContent();
  QWidget* makeParagraphList(const QStringList& paragraphs, QWidget* parent);
  QWidget* makeUploadRow(const QString& name, const QString& progress, QWidget* parent);

  QuitUploadCoordinator* m_coordinator;
  QLabel* m_title = nullptr;
  QWidget* m_contentHolder;
  QVBoxLayout* m_contentLayout;
  QWidget* m_content = nullptr;
  VornFoundation::ActionButton* m_quitAnyway = nullptr;
  VornFoundation::ActionButton* m_finish = nullptr;
};

}  // namespace vorn
