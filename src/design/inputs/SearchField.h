#pragma once

#include "design/foundation/ControlConventions.h"

#include <QString>
#include <QWidget>

#include <optional>

class QAbstractButton;
class QLineEdit;
class QVariantAnimation;

namespace vorn::VornFoundation {

// Fields of a SearchField, in order.
struct SearchFieldOptions {
  QString placeholder;  // also the accessibility label and the source of the default identifier
  Binding<QString> text;
  std::optional<QString> accessibilityIdentifier;  // default: "vorn-foundation-search-" + slug of placeholder
};

// The one-line search box: a magnifier, a frameless line edit bound to the caller's query (written on every
// keystroke, no submit) and a clear button while there is text. The box is drawn 36 high, centred in a 44-point
// widget, and a press anywhere in the widget puts the focus into the line edit. The border takes the focused
// colour while the line edit has focus. Disabled, the whole field is drawn at opacity 0.56. The clear button's
// coming and going and the change to and from disabled ease over the effects-scaled state length.
class SearchField : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue)

 public:
  static constexpr double kVisualHeight = 36.0;
  static constexpr double kMinimumHitHeight = 44.0;

  explicit SearchField(SearchFieldOptions options, QWidget* parent = nullptr);

  const SearchFieldOptions& options() const { return m_options; }
  void setOptions(SearchFieldOptions options);
  // Re-reads the text binding.
  void refresh();

  QLineEdit* lineEdit() const { return m_lineEdit; }
  QString accessibilityValue() const;
  QAbstractButton* clearButton() const { return m_clearButton; }
  QRectF boxRect() const;
  // The opacity the field is drawn at now (1 enabled, 0.56 disabled, between while it changes) and the animations
  // of that change and of the clear button's fade.
  double drawnOpacity() const { return m_enabledOpacity; }
  double clearButtonOpacity() const;
  QVariantAnimation* enabledAnimation() const { return m_enabledAnimation; }
  QVariantAnimation* clearButtonAnimation() const { return m_clearAnimation; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void applyOptions();
  void layoutChildren();
  void updateLook();
  void animateFocus(bool focused);
  void animateEnabled();
  void animateClearButton(bool shown);
  void applyTextOpacity();

  SearchFieldOptions m_options;
  QLineEdit* m_lineEdit;
  QAbstractButton* m_clearButton;
  QVariantAnimation* m_focusAnimation;
  double m_focusProgress = 0.0;  // 0: idle border, 1: focused border
  QVariantAnimation* m_enabledAnimation;
  double m_enabledOpacity = 1.0;
  QVariantAnimation* m_clearAnimation;
  bool m_clearShown = false;  // where the clear button is going; it stays visible while fading out
};

}  // namespace vorn::VornFoundation
