#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace vorn {

class QuitUploadCoordinator;

// The quit coordinator's question while cloud projects upload: the question and its paragraphs while
// the stage is `confirm`, the waiting view with the live upload list while it is `finishing`. It is
// shown while the coordinator has a stage and hides when the stage clears; its buttons and its
// dismissal (Escape or closing it) call the coordinator, and it keeps no state of its own.
class QuitWhileUploadingDialog : public QDialog {
  Q_OBJECT
 public:
  static constexpr int kMaximumWidth = 400;
  // A window of its own that shows and hides itself with the stage, or a plain widget inside a layer whose owner
  // shows it while the stage lasts (the main window's root).
  enum class Presentation { window, embedded };

  explicit QuitWhileUploadingDialog(QuitUploadCoordinator* coordinator, QWidget* parent = nullptr,
                                    Presentation presentation = Presentation::window);

  void reject() override;

 private:
  void followStage();
  void rebuildContent();
  QWidget* makeParagraphList(const QStringList& paragraphs);
  QWidget* makeUploadRow(const QString& name, const QString& progress);

  QuitUploadCoordinator* m_coordinator;
  Presentation m_presentation;
  QLabel* m_title;
  QWidget* m_content = nullptr;
  QVBoxLayout* m_contentLayout;
};

}  // namespace vorn
