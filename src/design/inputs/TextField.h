#pragma once

#include "design/foundation/ControlConventions.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLineEdit;

namespace vorn::VornFoundation {

class EasedValue;

class GlyphButton;

// A caller's focus state over several fields: which one (if any) has the focus. Fields write it as the focus moves;
// the caller may set it and then refresh the fields to move the focus itself.
template <typename T>
struct FocusGroup {
  std::optional<T> focused;
};

// The tie between one field and a caller's focus state, with the field's own value erased.
struct TextFieldFocus {
  std::function<bool()> isFocused;
  std::function<void(bool)> setFocused;

  template <typename T>
  static TextFieldFocus of(std::shared_ptr<FocusGroup<T>> group, T value) {
    return {[group, value] { return group->focused.has_value() && *group->focused == value; },
            [group, value](bool focused) {
              if (focused)
                group->focused = value;
              else if (group->focused == value)
                group->focused.reset();
            }};
  }
};

enum class TextFieldKind { text, secure };
enum class TextFieldPresentation { standard, entryCanvas };

// Fields of a TextField, in order.
struct TextFieldOptions {
  QString placeholder;  // also the default accessibility label and the source of the default identifiers
  Binding<QString> text;
  TextFieldKind kind = TextFieldKind::text;
  std::optional<QString> systemImage;
  TextFieldPresentation presentation = TextFieldPresentation::standard;
  std::optional<QString> accessibilityLabel;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-text-field-" + slug of placeholder
  // Absent: the field keeps a focus state of its own.
  std::optional<TextFieldFocus> focus;
};

// The single-line input: a frameless line edit (password echo for a secure field until revealed) in a rounded,
// filled chrome 36 or 44 points high inside at least 44 points of height, with an optional leading symbol and, for
// passwords, a reveal button. The border turns into the accent ring while the field has the focus. It writes the
// caller's text at every keystroke and does nothing on Return.
class TextField : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr double kMinimumHitHeight = 44.0;

  explicit TextField(TextFieldOptions options, QWidget* parent = nullptr);

  const TextFieldOptions& options() const { return m_options; }
  // Re-reads the text binding and the caller's focus state, moving the keyboard focus to match it.
  void refresh();

  bool isFocused() const;
  bool isRevealed() const { return m_revealed; }
  QLineEdit* lineEdit() const { return m_lineEdit; }
  GlyphButton* revealButton() const { return m_revealButton; }
  QString accessibilityValue() const;
  double chromeHeight() const;
  QRectF chromeRect() const;
  QColor borderColor() const;
  double borderWidth() const;
  // What the chrome draws now: border and symbol ease to a focus change, the opacity to an enable change.
  QColor drawnBorderColor() const;
  double drawnBorderWidth() const;
  double drawnOpacity() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void layoutChildren();
  void applyReveal();
  void followFocus();

  TextFieldOptions m_options;
  QLineEdit* m_lineEdit;
  GlyphButton* m_revealButton = nullptr;
  bool m_internallyFocused = false;
  bool m_revealed = false;
  EasedValue* m_focusProgress;  // 0 unfocused, 1 focused
  EasedValue* m_enabledOpacity;
};

}  // namespace vorn::VornFoundation
