#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

namespace vorn {

class EditorState;

namespace VornFoundation {
class ActionButton;
class BlockingInteractionLayer;
}

// The recovery panel's two ways out.
struct ProjectLoadRecoveryActions {
  std::function<void()> onRetry;
  std::function<void()> onBack;
};

// The editor's wiring: Retry asks the editor to load again on the next turn of the main loop (the button returns
// at once, and a retry that finds nothing to retry does nothing); Back runs `closeProject`, the application's way
// out of the editor to the project list.
ProjectLoadRecoveryActions editorProjectLoadRecoveryActions(EditorState& state, std::function<void()> closeProject);

// What a failed project load leaves on the canvas area: a scrim over all of its parent that swallows every click,
// and centred on it a 420-point card with a warning, the title "Project couldn't load", the failure message
// (wrapping onto as many lines as it needs) and the buttons "Back to Projects" and "Retry". It is a modal layer
// and holds the keyboard as one: the first button has the focus when it opens and Tab goes round the card.
class ProjectLoadRecoveryPanel final : public QWidget {
 public:
  static constexpr int kCardWidth = 420;

  ProjectLoadRecoveryPanel(QString message, ProjectLoadRecoveryActions actions, QWidget* parent);

  const QString& message() const { return m_message; }
  QWidget* card() const { return m_card; }
  VornFoundation::ActionButton* retryButton() const { return m_retry; }
  VornFoundation::ActionButton* backButton() const { return m_back; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void paintScrim(QPainter& painter, const QRectF& area) const;

  QString m_message;
  ProjectLoadRecoveryActions m_actions;
  QWidget* m_card;
  VornFoundation::ActionButton* m_back;
  VornFoundation::ActionButton* m_retry;
  VornFoundation::BlockingInteractionLayer* m_layer;
};

}  // namespace vorn
