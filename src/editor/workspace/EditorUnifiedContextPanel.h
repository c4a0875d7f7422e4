#pragma once

#include "inspector/pane/InspectorPaneView.h"
#include "model/CanvasCard.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace vorn {

class EditorState;
class InspectorHeaderView;

// The editor's side panel for one selected media card: the inspector's header for the card (name, rename, close)
// above a rule and the inspector pane without its own header. Renaming goes through the editor (trimmed, ignored
// when empty, no undo step when unchanged); closing clears both selections, committing a board title being edited
// and closing the transition inspector. Keeps no state of its own.
class EditorUnifiedContextPanel : public QWidget {
  Q_OBJECT

 public:
  EditorUnifiedContextPanel(EditorState& state, const CanvasCard& card,
                            std::optional<InspectorSelectionTab> initialCardPaneTab,
                            InspectorPaneFactories factories = {}, QWidget* parent = nullptr);

  const CanvasCard& card() const { return m_card; }
  InspectorHeaderView* header() const { return m_header; }
  InspectorPaneView* pane() const { return m_pane; }

  // What the header's callbacks do.
  void rename(const QString& name);
  void close();
  // Where the keyboard goes when the panel closes with it inside, before the card is let go of: given the panel and
  // the card it is about. Unset, the keyboard goes as the panel's going sends it.
  void setKeyboardHome(std::function<void(QWidget* panel, const QUuid& card)> home) {
    m_keyboardHome = std::move(home);
  }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  // Hands the keyboard to where it goes when the panel closes, when it is in the panel.
  void sendKeyboardHome();

  QPointer<EditorState> m_state;
  std::function<void(QWidget*, const QUuid&)> m_keyboardHome;
  CanvasCard m_card;
  InspectorHeaderView* m_header = nullptr;
  InspectorPaneView* m_pane = nullptr;
};

}  // namespace vorn
