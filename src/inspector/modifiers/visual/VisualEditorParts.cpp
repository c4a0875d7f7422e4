/*
 * Supplies the shared look of the visual modifier editors: colours and fonts taken from the design
 * tokens, small label and number helpers, buttons drawn by a callback, and a section that fades.
 * The two concrete buttons hand a drawing lambda to their base class, whose paintEvent() runs it
 * with the press opacity already set. The fading section keeps its target state apart from the
 * running animation, so a reversed fade goes on from the opacity it has reached.
 */
#include "inspector/modifiers/visual/VisualEditorParts.h"

#include "design/SymbolImage.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"

#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vorn::inspector {

namespace VisualEditorStyle {

QColor surface() { return Palette::background(); }
QColor raisedSurface() { return Palette::surface(); }
QColor elevatedSurface() { return Palette::surfaceRaised(); }
QColor track() { return Palette::surfaceHighlight(); }
QColor border() { return Palette::border(); }
QColor mutedText() { return Palette::textQuaternary(); }
QColor tertiaryText() { return Palette::textTertiary(); }
QColor secondaryText() { return Palette::textSecondary(); }
QColor primaryText() { return Palette::textPrimary(); }
QColor blue() { return Palette::tintBlue(); }
QColor rose() { return Palette::accent(); }
QColor violet() { return Palette::tintPurple(); }
QColor green() { return Palette::tintGreen(); }
QColor amber() { return Palette::warning(); }

namespace {
QFont roleFont(double size, VornTypography::Weight weight, VornTypography::TextStyle style, bool digits = false) {
  return VornTypography::Role{VornTypography::Family::system, size, weight, style, false, digits}.font();
}
}  // namespace

QFont labelFont() { return roleFont(10, VornTypography::Weight::medium, VornTypography::TextStyle::caption2); }
QFont smallFont() { return roleFont(9, VornTypography::Weight::medium, VornTypography::TextStyle::caption2); }
QFont smallBoldFont() { return roleFont(9, VornTypography::Weight::semibold, VornTypography::TextStyle::caption2); }
QFont rowFont() { return roleFont(11, VornTypography::Weight::regular, VornTypography::TextStyle::caption); }
QFont smallDigitsFont() {
  return roleFont(9, VornTypography::Weight::medium, VornTypography::TextStyle::caption2, true);
}

// Mixes each channel on a straight line: alpha 0.2 to 1.0 at t = 0.25 gives 0.2 + 0.8 * 0.25 =
// 0.4. t is not clamped, so callers keep it within 0 to 1.
QColor blend(const QColor& from, const QColor& to, double t) {
  const auto mixed = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(mixed(from.redF(), to.redF())), float(mixed(from.greenF(), to.greenF())),
                          float(mixed(from.blueF(), to.blueF())), float(mixed(from.alphaF(), to.alphaF())));
}

QLabel* makeLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(font);
  // QLabel otherwise guesses the format, and a text that looks like markup would be rendered as
  // rich text instead of shown as typed.
  label->setTextFormat(Qt::PlainText);
  setLabelColor(label, color);
  return label;
}

// Works on a copy of the label's palette, so the other colour roles stay as they are; WindowText
// is the role a QLabel draws its text with.
void setLabelColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}

QWidget* makeDivider(double opacity, QWidget* parent) {
  auto* divider = new QWidget(parent);
  divider->setAttribute(Qt::WA_TransparentForMouseEvents);
  divider->setFixedHeight(1);
  // A plain QWidget does not paint its Window colour by itself; without this the line would stay
  // invisible.
  divider->setAutoFillBackground(true);
  QPalette palette = divider->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(border(), opacity));
  divider->setPalette(palette);
  return divider;
}

QString signedWholeNumber(double value) {
  const double rounded = std::round(value);  // halves away from zero
  // Tested before the cast, because converting a double that does not fit a qint64 is undefined.
  // The limit lies just under 2^63, about 9.223e18; NaN and infinity pass through round()
  // unchanged and end here too.
  if (!std::isfinite(rounded) || std::abs(rounded) >= 9.2e18) return QStringLiteral("0");
  const qint64 whole = static_cast<qint64>(rounded);
  // Catches small negatives as well: -0.4 rounds to -0.0 and reads "0", without a sign.
  if (whole == 0) return QStringLiteral("0");
  // Only the plus is added by hand, since QString::number() writes the minus itself: 2.5 gives
  // "+3" and -2.5 gives "-3".
  return (whole > 0 ? QStringLiteral("+") : QString()) + QString::number(whole);
}

}  // namespace VisualEditorStyle

using namespace VisualEditorStyle;

// Looks the callback up from `widget` at the time of the call, so nothing has to be stored; an
// empty callback is skipped. Pair it with callEditingEnded().
void callEditingBegan(const QWidget* widget) {
  if (const auto began = VornFoundation::ViewEnvironment::value(widget, VornFoundation::Environment::valueEditingBegan))
    began();
}

void callEditingEnded(const QWidget* widget) {
  if (const auto ended = VornFoundation::ViewEnvironment::value(widget, VornFoundation::Environment::valueEditingEnded))
    ended();
}

// `painter` must not be empty, as paintEvent() calls it without a check.
PaintedEditorButton::PaintedEditorButton(Painter painter, QWidget* parent)
    : QAbstractButton(parent), m_painter(std::move(painter)) {
  // Tab can reach the button, while a click leaves the keyboard focus where it was.
  setFocusPolicy(Qt::TabFocus);
  setMinimumHeight(28);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setFont(labelFont());
}

void PaintedEditorButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Set before the callback runs, so the press dims whatever it draws, as long as the callback
  // leaves the opacity alone.
  painter.setOpacity(isDown() ? 0.76 : 1.0);
  m_painter(painter, QRectF(rect()), *this);
}

ModifierInlineButton::ModifierInlineButton(const QString& systemImage, const QString& title, const QColor& tint,
                                           const QString& accessibilityIdentifier, QWidget* parent)
    : PaintedEditorButton(
          [this](QPainter& painter, const QRectF& rect, const PaintedEditorButton& button) {
            // The members read here are initialised after the base class that receives this
            // lambda. That works because the lambda first runs on a paint, once construction is
            // over.
            const QColor ink = button.isEnabled() ? m_tint : mutedText();
            const QFontMetricsF metrics(button.font());
            const double glyph = 11;
            // Centres the symbol on the row: at a height of 28 the centre is 14 and the 11-point
            // symbol starts at 8.5.
            SymbolImage::draw(painter, m_systemImage, QRectF(rect.left(), rect.center().y() - glyph / 2, glyph, glyph),
                              ink);
            painter.setFont(button.font());
            painter.setPen(ink);
            painter.drawText(rect.adjusted(glyph + 4, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, button.text());
          },
          parent),
      m_systemImage(systemImage),
      m_tint(tint) {
  setText(title);
  VornFoundation::setAccessibility(this, accessibilityIdentifier, title);
}

QSize ModifierInlineButton::sizeHint() const {
  const QFontMetricsF metrics(font());
  // Repeats the painter's measures, symbol 11 and gap 4, and must change with them. A title 40.3
  // wide gives ceil(55.3) + 1 = 57.
  return {int(std::ceil(11 + 4 + metrics.horizontalAdvance(text()))) + 1, 28};
}

DisclosureRow::DisclosureRow(const QString& caption, QWidget* parent)
    : PaintedEditorButton(
          [this](QPainter& painter, const QRectF& rect, const PaintedEditorButton&) {
            const double cy = rect.center().y();
            painter.save();
            // Moves the origin to the chevron's middle, so that the rotation turns it in place:
            // its tip at (2, 0) goes to (0, 2) and points down.
            painter.translate(rect.left() + 4, cy);
            if (m_open) painter.rotate(90);
            painter.setPen(QPen(tertiaryText(), 1.3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            painter.drawPolyline(QPolygonF{QPointF(-1.5, -3.5), QPointF(2, 0), QPointF(-1.5, 3.5)});
            // Drops the shift and rotation before the texts are drawn, which would otherwise turn
            // with the chevron.
            painter.restore();
            painter.setFont(labelFont());
            painter.setPen(secondaryText());
            painter.drawText(rect.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, m_caption);
            if (!m_badge.isEmpty()) {
              painter.setFont(smallFont());
              painter.setPen(m_badgeColor);
              painter.drawText(rect, Qt::AlignRight | Qt::AlignVCenter, m_badge);
            }
          },
          parent),
      m_caption(caption) {}

// The row does not toggle itself on a click; its owner passes the new state here.
void DisclosureRow::setState(bool open, const QString& badge, const QColor& badgeColor) {
  m_open = open;
  m_badge = badge;
  m_badgeColor = badgeColor;
  update();
}

FadingSection::FadingSection(QWidget* parent) : QWidget(parent) {
  m_animation = VornFoundation::makeEaseOutAnimation(this);
  connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    // finish() deletes the effect, which clears this guarded pointer, so a value arriving without
    // an effect is ignored.
    if (m_effect) m_effect->setOpacity(value.toDouble());
  });
  connect(m_animation, &QVariantAnimation::finished, this, &FadingSection::finish);
}

void FadingSection::setShown(bool shown) {
  // With no fade running and the target unchanged, only the widget's visibility is brought in
  // line. A running fade goes through the steps below even for the same target.
  if (shown == m_shown && m_animation->state() != QAbstractAnimation::Running) {
    setVisible(shown);
    return;
  }
  m_shown = shown;
  // Stopping does not emit finished(), so finish() cannot hide or show the section halfway through
  // a reversal.
  m_animation->stop();
  const int ms = VornFoundation::effectsScaledMilliseconds();
  // A fade nobody could see, or one of no real length, is skipped and the end state applied at
  // once.
  if (ms <= 1 || !window()->isVisible()) {
    finish();
    return;
  }
  // A new fade starts opposite its target. An effect that still exists belongs to an interrupted
  // fade and keeps its opacity: a hide stopped at 0.6 and turned into a show runs from 0.6 to 1.
  if (!m_effect) {
    m_effect = new QGraphicsOpacityEffect(this);
    m_effect->setOpacity(shown ? 0.0 : 1.0);
    setGraphicsEffect(m_effect);
  }
  // Fading in needs a visible widget from the start; fading out stays visible until finish().
  if (shown) show();
  m_animation->setDuration(ms);
  m_animation->setStartValue(m_effect->opacity());
  m_animation->setEndValue(shown ? 1.0 : 0.0);
  m_animation->start();
}

void FadingSection::finish() {
  // The effect renders the section off screen; it stays only while the fade runs.
  setGraphicsEffect(nullptr);
  // Reads the latest target, so this one handler ends both directions.
  setVisible(m_shown);
}

}  // namespace vorn::inspector
