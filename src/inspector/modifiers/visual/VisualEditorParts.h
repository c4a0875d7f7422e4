#pragma once

#include "design/foundation/ControlConventions.h"
#include "design/tokens/Typography.h"

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QGraphicsOpacityEffect;
class QVariantAnimation;

namespace vorn::inspector {

// The colours and type roles the visual modifier editors share, by the names their layouts use.
namespace VisualEditorStyle {
QColor surface();
QColor raisedSurface();
QColor elevatedSurface();
QColor track();
QColor border();
QColor mutedText();
QColor tertiaryText();
QColor secondaryText();
QColor primaryText();
QColor blue();
QColor rose();
QColor violet();
QColor green();
QColor amber();

QFont labelFont();        // 10 pt medium
QFont smallFont();        // 9 pt medium
QFont smallBoldFont();    // 9 pt semibold
QFont rowFont();          // 11 pt regular
QFont smallDigitsFont();  // 9 pt medium with digits of equal width

// The colour between `from` (t = 0) and `to` (t = 1), opacity included.
QColor blend(const QColor& from, const QColor& to, double t);

// A one-line text in `font` and `color`, its colour changeable later with setLabelColor().
QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent);
void setLabelColor(QLabel* label, const QColor& color);
// A 1-point hairline in the border colour at `opacity`; it takes no clicks.
QWidget* makeDivider(double opacity, QWidget* parent);
// The whole-number text of a value, halves away from zero: "0", "+12", "-7"; a value that is not finite or too
// large for a 64-bit integer reads "0".
QString signedWholeNumber(double value);
}  // namespace VisualEditorStyle

// Calls the environment's value-editing callbacks, when there are any, around a one-shot edit.
void callEditingBegan(const QWidget* widget);
void callEditingEnded(const QWidget* widget);

// A flat button painted by its owner: the label at 0.76 opacity while pressed. Keyboard focus never lands on it.
class PaintedEditorButton : public QAbstractButton {
  Q_OBJECT

 public:
  using Painter = std::function<void(QPainter&, const QRectF&, const PaintedEditorButton&)>;
  PaintedEditorButton(Painter painter, QWidget* parent);
  QSize sizeHint() const override { return {120, 28}; }
  QSize minimumSizeHint() const override { return {28, 28}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  Painter m_painter;
};

// The editors' inline text button: a symbol and a title in the label font, in `tint` while enabled and muted text
// otherwise, at least 28 points high, aligned to the leading edge.
class ModifierInlineButton final : public PaintedEditorButton {
  Q_OBJECT

 public:
  ModifierInlineButton(const QString& systemImage, const QString& title, const QColor& tint,
                       const QString& accessibilityIdentifier, QWidget* parent);
  const QString& systemImage() const { return m_systemImage; }
  // The symbol and title side by side, so a button that is not stretched keeps its label at its trailing edge.
  QSize sizeHint() const override;

 private:
  QString m_systemImage;
  QColor m_tint;
};

// A disclosure row: a chevron turned a quarter while open, a caption, and a trailing badge text.
class DisclosureRow final : public PaintedEditorButton {
  Q_OBJECT

 public:
  DisclosureRow(const QString& caption, QWidget* parent);
  void setState(bool open, const QString& badge, const QColor& badgeColor);
  bool isOpen() const { return m_open; }
  const QString& badge() const { return m_badge; }

 private:
  QString m_caption;
  bool m_open = false;
  QString m_badge;
  QColor m_badgeColor;
};

// A section that fades in when it is shown and out before it hides, over the effects-scaled state duration.
// isShown() is the target state and changes at once.
class FadingSection final : public QWidget {
  Q_OBJECT

 public:
  explicit FadingSection(QWidget* parent = nullptr);
  void setShown(bool shown);
  bool isShown() const { return m_shown; }

 private:
  void finish();

  bool m_shown = true;
  QPointer<QGraphicsOpacityEffect> m_effect;
  QVariantAnimation* m_animation = nullptr;
};

}  // namespace vorn::inspector
