#pragma once

#include "design/tokens/Typography.h"
#include "projects/ProjectListView.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;

namespace vorn {

namespace VornFoundation {
class ActionButton;
class IconButton;
}  // namespace VornFoundation

// The line that tells why opening a project failed: the message in the error red on a faint red rounded
// ground, as wide as its text. The list hides it while it has no message; an empty message still shows.
class ProjectOpenErrorBanner : public QWidget {
  Q_OBJECT

 public:
  explicit ProjectOpenErrorBanner(QWidget* parent = nullptr);

  QString message() const;
  void setMessage(const QString& message);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* m_text;
};

// The two words of the application's name, side by side: "Vorn" upright, "Studio" in italics.
QWidget* makeProjectListWordmark(QWidget* parent);

// The heading "Projects" with the "Experimental" badge.
QWidget* makeProjectListHeading(QWidget* parent);
// A line of the launcher's text in a typography role and colour.
QLabel* projectListLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent);

// The keyboard hints of the header: "Return opens" and the New Project shortcut, as this platform names it.
QStringList projectListKeyboardHintTexts();

// What the header's buttons run.
struct ProjectLauncherActions {
  std::function<void()> feedback;
  std::function<void()> library;
  std::function<void()> open;
  std::function<void()> newProject;
};

// The standalone list's header row: the heading with the count of compositions under it, the keyboard hints
// and the Feedback (only for users allowed to send it), Library, Open and New Project buttons.
class ProjectLauncherHeader : public QWidget {
  Q_OBJECT

 public:
  ProjectLauncherHeader(ProjectListPresentation presentation, ProjectLauncherActions actions,
                        QWidget* parent = nullptr);

  // "%1 compositions", or "%1 of %2 compositions" while searching.
  static QString countText(qsizetype shown, qsizetype all, bool searching);

  QLabel* countLabel() const { return m_count; }
  VornFoundation::IconButton* feedbackButton() const { return m_feedback; }
  void setCount(const QString& text);
  void setFeedback(bool available, bool presented);

 private:
  ProjectLauncherActions m_actions;
  QLabel* m_count;
  VornFoundation::IconButton* m_feedback;
};

// The entry canvas's toolbar buttons after the view-mode and sort controls: Feedback (only for users allowed
// to send it), Library, Open and New Project.
struct ProjectToolbarButtons {
  VornFoundation::ActionButton* feedback = nullptr;
  VornFoundation::ActionButton* library = nullptr;
  VornFoundation::ActionButton* open = nullptr;
  VornFoundation::ActionButton* newProject = nullptr;
};
ProjectToolbarButtons makeProjectToolbarButtons(const ProjectLauncherActions& actions, QWidget* parent);

}  // namespace vorn
