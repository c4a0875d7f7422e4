#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/inputs/FieldChrome.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QPlainTextEdit;

namespace vorn::VornFoundation {

class EasedValue;

class FocusReleaseObserver;

enum class MultilineEditorTone { standard, recessed };

// Fields of a MultilineEditor, in order.
struct MultilineEditorOptions {
  QString placeholder;  // also the accessibility label and the source of the default identifier
  Binding<QString> text;
  double minHeight = 72.0;
  double maxHeight = 160.0;
  MultilineEditorTone backgroundTone = MultilineEditorTone::standard;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-multiline-" + slug of placeholder
  std::function<void(bool)> onFocusChange;
  // After the editor gave the focus up by a key (Escape, Ctrl+Return) rather than a click: where the keyboard
  // goes next is the caller's.
  std::function<void()> onKeyboardRelease;
};

// A boxed, multi-line plain-text editor that writes the caller's text at every keystroke. Its height follows the
// text between the minimum and the maximum, past which the text scrolls inside. A painted placeholder shows while
// the text is empty. While focused it shows the accent border and a faint outer glow, and it gives the focus up by
// itself on Escape (which goes no further), on Ctrl+Return, or on a press elsewhere in its window (which still
// reaches its target). Tab and Shift+Tab leave it for the next or previous control.
// Text with a run of hundreds of characters without a space wraps anywhere, so that its layout stays linear in
// its length.
class MultilineEditor : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr double kGlowOutset = 2.5;

  explicit MultilineEditor(MultilineEditorOptions options, QWidget* parent = nullptr);

  const MultilineEditorOptions& options() const { return m_options; }
  // Re-reads the text binding.
  void refresh();

  QPlainTextEdit* editor() const { return m_editor; }
  FocusReleaseObserver* focusReleaseObserver() const { return m_observer; }
  FieldState fieldState() const;
  bool isPlaceholderShown() const;
  QString accessibilityValue() const;
  // The drawn box: the widget less the room kept around it for the focus glow.
  QRectF boxRect() const;
  // What the box draws now: the border colour and the focus glow's strength (0 to 1) ease to each new field state,
  // the opacity to the disabled dimming and back.
  QColor drawnBorderColor() const;
  double drawnGlow() const;
  double drawnOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void updateHeight();
  // Wraps at word boundaries unless the text holds a run too long for that to stay cheap.
  void followWrapMode(const QString& text);
  void followState();
  void setFocused(bool focused);
  void releaseFocus(bool byKey);
  int boxHeight() const;

  MultilineEditorOptions m_options;
  QPlainTextEdit* m_editor;
  FocusReleaseObserver* m_observer;
  bool m_focused = false;
  bool m_hovered = false;
  EasedValue* m_border;
  EasedValue* m_glow;
  EasedValue* m_enabledOpacity;
};

}  // namespace vorn::VornFoundation
