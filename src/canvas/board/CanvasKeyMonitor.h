#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace vorn {

class EditorState;
namespace VornFoundation {
class HotkeyRegistry;
}

// What the Delete and Backspace keys do, from the state of the editor when they are pressed.
namespace CanvasDeleteKey {

struct Facts {
  bool canvasSectionActive = true;
  bool editingCardInline = false;
  bool fullscreenPreview = false;
  bool textInputFocused = false;
  bool timelineClipsSelected = false;
  int selectedCards = 0;
  bool arrowSelected = false;
  bool boardSelected = false;
};

enum class Outcome {
  passOn,           // the key goes on untouched, to the text editor or the preview
  toRegistry,       // the key is offered to the hotkey registry
  deleteCards,      // fewer than kConfirmationCount cards go at once
  confirmDeletion,  // the confirmation dialog asks first
  deleteArrow,
  deleteBoard,
};

// Deleting this many cards or more at once asks first.
inline constexpr int kConfirmationCount = 4;

Outcome outcome(const Facts& facts);
bool isDeleteKey(const QKeyEvent& event);
// Widgets that take the key for text of their own: editable line edits, text edits and spin boxes.
bool isTextInput(const QWidget* widget);

}  // namespace CanvasDeleteKey

// The modal question before many cards are deleted: a backdrop over the whole host that swallows clicks,
// and a card with the title, the note, Cancel and Delete. Return and keypad Enter delete, Escape cancels.
class CanvasDeleteConfirmationDialog final : public QWidget {
 public:
  CanvasDeleteConfirmationDialog(int count, std::function<void()> onCancel, std::function<void()> onDelete,
                                 QWidget* host);
  ~CanvasDeleteConfirmationDialog() override;

  static QString title(int count);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::function<void()> m_onCancel;
  std::function<void()> m_onDelete;
  QWidget* m_card = nullptr;
  bool m_watchingKeys = false;
};

// The editor window's keyboard entry for the canvas: an application event filter that sees every key press
// before the widgets do. Delete and Backspace delete the canvas selection when nothing else claims them;
// every other key press goes to the window's hotkey registry. Key presses of windows without a registered
// interaction coordinator, and of windows other than the host's, are left alone.
class CanvasKeyMonitor final : public QObject {
 public:
  // The dialog is shown over `host`; the monitor works while it lives.
  CanvasKeyMonitor(EditorState& editor, VornFoundation::HotkeyRegistry& registry, QWidget* host);
  ~CanvasKeyMonitor() override;

  CanvasDeleteConfirmationDialog* confirmationDialog() const { return m_dialog; }
  // The facts of the editor right now, with the focus widget as the first responder.
  CanvasDeleteKey::Facts currentFacts() const;
  // Acts on a key press of a coordinated window; true when it is consumed.
  bool handleKeyPress(QKeyEvent& event);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void showConfirmation();
  void closeConfirmation();

  EditorState& m_editor;
  VornFoundation::HotkeyRegistry& m_registry;
  QPointer<QWidget> m_host;
  QPointer<CanvasDeleteConfirmationDialog> m_dialog;
};

}  // namespace vorn
