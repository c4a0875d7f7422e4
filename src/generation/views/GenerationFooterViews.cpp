/*
 * Builds and paints the footer of the generation panel: the submit button, a warning row and a
 * notice that leads to the plans. Both buttons draw themselves with the shared helpers below and
 * take the angle of their spinner from a RingSpin. The submit button gets its content from one
 * fields record: setFields() stores it and starts the easings, and paintEvent() blends the looks
 * from wherever those easings stand. The row and the notice are laid out once in their
 * constructors, and later calls change only the message or the loading state.
 */
#include "generation/views/GenerationFooterViews.h"

#include "design/SymbolImage.h"
#include "design/controls/ActivityRing.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/EasedValue.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "generation/views/GenerationPanelLook.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {
namespace {

using VornTypography::Family;
using VornTypography::Role;
using VornTypography::TextStyle;
using VornTypography::Weight;

constexpr Role kSubmitTitle{Family::system, 13, Weight::semibold, TextStyle::subheadline, false, false};
constexpr Role kSubmitBadge{Family::systemMonospaced, 11, Weight::semibold, TextStyle::caption, false, true};
constexpr Role kReadinessGlyph{Family::system, 9, Weight::semibold, TextStyle::caption2, false, false};
constexpr Role kReadinessText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};
constexpr Role kNoticeText{Family::system, 11, Weight::regular, TextStyle::caption, false, false};

QColor brightText() { return Palette::paper(); }
QColor dimText() { return Palette::textTertiary(); }
QColor accentFill() { return Palette::accent(); }
QColor accentBorder() { return Palette::accentDeep(); }
QColor warningText() { return Palette::warning(); }

// Blends each channel linearly, alpha included, so translucent colours can be mixed too: alpha
// 0.52 to 0.76 at t = 0.25 gives 0.58. At or beyond either end the colour itself is returned, so t
// needs no clamping by the caller.
QColor mixColour(const QColor& from, const QColor& to, double t) {
  if (t <= 0) return from;
  if (t >= 1) return to;
  const auto mix = [t](double a, double b) { return a + (b - a) * t; };
  return QColor::fromRgbF(float(mix(from.redF(), to.redF())), float(mix(from.greenF(), to.greenF())),
                          float(mix(from.blueF(), to.blueF())), float(mix(from.alphaF(), to.alphaF())));
}

QPainterPath roundedShape(const QRectF& rect, double radius) {
  QPainterPath shape;
  shape.addRoundedRect(rect, radius, radius);
  return shape;
}

// A small indeterminate spinner in one colour, centred in `frame`.
void paintSpinner(QPainter& painter, const QRectF& frame, double diameter, double turns, const QColor& color) {
  VornFoundation::Surface::ActivityRingOptions ring;
  ring.indeterminate = true;
  ring.diameter = diameter;
  ring.lineWidth = 1.5;
  // Placed from the centre, so the ring may be smaller than its frame: a diameter of 12 in a frame
  // of 14 leaves 1 on each side.
  const QRectF square(frame.center() - QPointF(diameter / 2, diameter / 2), QSizeF(diameter, diameter));
  VornFoundation::Surface::ActivityRing::paintRing(painter, square, ring, turns, Palette::withOpacity(color, 0.2),
                                                   color, Qt::transparent);
}

// The plans notice's button: "sparkles" and "Choose a plan", or a spinner and "Loading plans…".
class PlanButton : public QAbstractButton {
 public:
  explicit PlanButton(QWidget* parent) : QAbstractButton(parent), m_spin(new VornFoundation::RingSpin(this)) {
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(44);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }
  void setLoading(bool loading) {
    m_loading = loading;
    // Spins only while the button is visible. A load that begins while it is hidden is remembered
    // in m_loading and picked up by showEvent().
    m_spin->setSpinning(loading && isVisible());
    update();
  }
  QSize sizeHint() const override { return {388, 44}; }

 protected:
  void showEvent(QShowEvent* event) override {
    QAbstractButton::showEvent(event);
    m_spin->setSpinning(m_loading);
  }
  void hideEvent(QHideEvent* event) override {
    QAbstractButton::hideEvent(event);
    m_spin->setSpinning(false);
  }
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the middle of the 1-pixel outline inside the widget, so its outer
    // half is not clipped at the edges.
    const QPainterPath shape = roundedShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8);
    painter.fillPath(shape, accentFill());
    painter.setPen(QPen(Palette::withOpacity(accentBorder(), 0.8), 1));
    painter.drawPath(shape);
    const QString text = m_loading ? QStringLiteral("Loading plans…") : QStringLiteral("Choose a plan");
    const QFont font = kSubmitTitle.font();
    const QFontMetricsF metrics(font);
    const double glyph = 14;
    // Glyph, gap and text are centred as one group. In a button 388 wide, a text of 90 gives a
    // total of 112 and a start at x = 138.
    const double total = glyph + 8 + metrics.horizontalAdvance(text);
    const double x = (width() - total) / 2;
    const double mid = height() / 2.0;
    const QRectF glyphFrame(x, mid - glyph / 2, glyph, glyph);
    if (m_loading)
      paintSpinner(painter, glyphFrame, 12, m_spin->turns(), brightText());
    else
      SymbolImage::draw(painter, QStringLiteral("sparkles"), glyphFrame.adjusted(1, 1, -1, -1), brightText());
    painter.setFont(font);
    painter.setPen(brightText());
    painter.drawText(QRectF(x + glyph + 8, 0, width() - x - glyph - 8, height()), Qt::AlignLeft | Qt::AlignVCenter,
                     text);
  }

 private:
  bool m_loading = false;
  VornFoundation::RingSpin* m_spin;
};

}  // namespace

// ---- Generate button ----------------------------------------------------------------------------------------------

GenerateDraftSubmitButton::GenerateDraftSubmitButton(QWidget* parent)
    : QAbstractButton(parent),
      m_spin(new VornFoundation::RingSpin(this)),
      m_enabledness(new VornFoundation::EasedValue(this, 0.0)),
      m_hoverness(new VornFoundation::EasedValue(this, 0.0)),
      m_loadingness(new VornFoundation::EasedValue(this, 0.0)) {
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("generation-generate"));
  setFocusPolicy(Qt::TabFocus);
  setMinimumHeight(44);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_Hover);
  // Agrees with m_enabledness starting at 0; the button stays disabled until setFields() enables
  // it.
  setEnabled(false);
  // The spinner stops once it has faded away.
  m_loadingness->setOnStep([this] {
    // The isLoading test matters at the start of a fade-in, when the number can still be 0 and the
    // spinner must keep going.
    if (!m_fields.isLoading && m_loadingness->number() <= 0) m_spin->setSpinning(false);
  });
}

void GenerateDraftSubmitButton::setFields(const GenerateDraftSubmitFields& fields) {
  // Equal fields return early, so a repeated refresh neither restarts the easings nor repaints.
  if (fields == m_fields) return;
  // Compared before m_fields is overwritten, but signalled at the end, when listeners can already
  // read the new fields.
  const bool accessibility = fields.accessibilityValue != m_fields.accessibilityValue;
  m_fields = fields;
  setAccessibleName(m_fields.title);
  setEnabled(m_fields.isEnabled);
  setCursor(m_fields.isEnabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // A button that turns disabled under the pointer drops its hover look with it.
  if (!m_fields.isEnabled) setHovered(false);
  // The enabled and loading looks ease in and out; the spinner keeps turning while it fades away.
  const int milliseconds = VornFoundation::effectsScaledMilliseconds();
  m_enabledness->animateTo(m_fields.isEnabled ? 1.0 : 0.0, milliseconds);
  m_loadingness->animateTo(m_fields.isLoading ? 1.0 : 0.0, milliseconds);
  // When loading ends, the number above 0 keeps the spinner turning through the fade; the step
  // handler set in the constructor stops it afterwards.
  m_spin->setSpinning(m_fields.isLoading || m_loadingness->number() > 0);
  update();
  if (accessibility) Q_EMIT accessibilityChanged();
}

bool GenerateDraftSubmitButton::isSpinning() const { return m_spin->isSpinning(); }

double GenerateDraftSubmitButton::enabledProgress() const { return m_enabledness->number(); }
double GenerateDraftSubmitButton::hoverProgress() const { return m_hoverness->number(); }
double GenerateDraftSubmitButton::loadingProgress() const { return m_loadingness->number(); }

void GenerateDraftSubmitButton::setHovered(bool hovered) {
  if (hovered == m_isHovered) return;
  m_isHovered = hovered;
  m_hoverness->animateTo(hovered ? 1.0 : 0.0, VornFoundation::effectsScaledMilliseconds());
  update();
}

void GenerateDraftSubmitButton::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // A disabled button passes false here, so the pointer entering it starts no hover look.
  setHovered(m_fields.isEnabled);
}

void GenerateDraftSubmitButton::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  setHovered(false);
}

void GenerateDraftSubmitButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Each look is drawn part of the way between its two states, as far as its easing has got.
  const double enabled = m_enabledness->number();
  // Hover never shows more strongly than the enabled look. If the button is disabled under the
  // pointer, a hover of 0.8 with enabled at 0.3 is drawn as 0.3.
  const double hovered = std::min(m_hoverness->number(), enabled);
  const double loading = m_loadingness->number();
  const QColor text = mixColour(dimText(), brightText(), enabled);
  const QPainterPath shape = roundedShape(QRectF(rect()), kCornerRadius);
  painter.fillPath(shape, mixColour(Palette::surfaceRaised(), accentFill(), enabled));
  if (hovered > 0) painter.fillPath(shape, Palette::withOpacity(brightText(), 0.1 * hovered));
  // Hover strengthens only the enabled border, from opacity 0.76 to 0.92; halfway it is 0.84. The
  // disabled border stays at 0.52.
  const QColor border = mixColour(Palette::withOpacity(Palette::border(), 0.52),
                                  Palette::withOpacity(accentBorder(), 0.76 + (0.92 - 0.76) * hovered), enabled);
  painter.setPen(QPen(border, 1));
  // The radius shrinks by the same half pixel as the rectangle, which keeps the outline's corners
  // concentric with the fill.
  painter.drawPath(roundedShape(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));

  const double mid = height() / 2.0;
  // Holds the right limit of the space still free. The badge is placed against it first and moves
  // it left, and the title gets what remains. At width 388 with a label 40 wide, the badge is 56
  // wide and starts at 316, the limit becomes 308, and the title runs from 42 to there.
  double right = width() - 16;
  if (m_fields.estimateLabel) {
    const QFont badgeFont = kSubmitBadge.font();
    const double badgeWidth = QFontMetricsF(badgeFont).horizontalAdvance(*m_fields.estimateLabel) + 16;
    const QRectF badge(right - badgeWidth, mid - 11, badgeWidth, 22);
    painter.fillPath(roundedShape(badge, 5), mixColour(Palette::withOpacity(Palette::textPrimary(), 0.08),
                                                       Palette::withOpacity(brightText(), 0.13), enabled));
    painter.setFont(badgeFont);
    painter.setPen(mixColour(dimText(), Palette::withOpacity(brightText(), 0.88), enabled));
    painter.drawText(badge, Qt::AlignCenter, *m_fields.estimateLabel);
    right = badge.left() - 8;
  }
  const QRectF glyph(16, mid - 9, 18, 18);
  // The arrow and the spinner cross-fade.
  if (loading > 0) {
    // Saved and restored around each glyph so that its opacity does not carry over to what is
    // painted next.
    painter.save();
    painter.setOpacity(loading);
    paintSpinner(painter, glyph, 18 * 0.72, m_spin->turns(), text);
    painter.restore();
  }
  if (loading < 1) {
    painter.save();
    painter.setOpacity(1 - loading);
    SymbolImage::draw(painter, QStringLiteral("arrow.right"), glyph.adjusted(3, 3, -3, -3), text);
    painter.restore();
  }
  const QFont titleFont = kSubmitTitle.font();
  painter.setFont(titleFont);
  painter.setPen(text);
  const double titleX = glyph.right() + 8;
  // In a very narrow button the badge can push the limit left of the title's start; the width then
  // becomes 0 instead of negative.
  const double titleWidth = std::max(0.0, right - titleX);
  painter.drawText(QRectF(titleX, 0, titleWidth, height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(titleFont).elidedText(m_fields.title, Qt::ElideRight, titleWidth));
}

// ---- Readiness row ------------------------------------------------------------------------------------------------

GenerationReadinessRow::GenerationReadinessRow(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("generation-readiness-message"));
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(1, 0, 1, 0);
  layout->setSpacing(6);
  auto* glyph = new QLabel(this);
  glyph->setPixmap(GenerationPanelLook::symbolPixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                                     kReadinessGlyph.size, warningText()));
  // The icon is decoration for assistive tools; the row's accessible name carries the message.
  VornFoundation::setAccessibilityHidden(glyph, true);
  layout->addWidget(glyph, 0, Qt::AlignVCenter);
  m_text = GenerationPanelLook::makeLabel(QString(), kReadinessText, warningText(), this);
  m_text->setWordWrap(true);
  // Plain text shows the message literally, so a "<" in it is not read as markup.
  m_text->setTextFormat(Qt::PlainText);
  layout->addWidget(m_text, 1);
}

void GenerationReadinessRow::setMessage(const QString& message) {
  // The label is the only store of the message, and message() reads it back from there. The
  // accessible name must change along with it.
  if (m_text->text() == message) return;
  m_text->setText(message);
  setAccessibleName(message);
}

QString GenerationReadinessRow::message() const { return m_text->text(); }

// ---- Plans notice -------------------------------------------------------------------------------------------------

GenerationPlansNotice::GenerationPlansNotice(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("generation-plans-notice"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  auto* explanation = new QWidget(this);
  explanation->setObjectName(QStringLiteral("generation-plans-notice-explanation"));
  // Repeats as one plain sentence the wording that the label below splits into two styled spans. A
  // change to either text has to be made in both.
  explanation->setAccessibleName(
      QStringLiteral("Generating runs on credits. Editing, import, timeline, and export stay free."));
  auto* row = new QHBoxLayout(explanation);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  auto* lock = new QLabel(explanation);
  lock->setPixmap(GenerationPanelLook::symbolPixmap(QStringLiteral("lock.fill"), 10, GenerationPanelLook::violet()));
  lock->setContentsMargins(0, 1, 0, 0);
  VornFoundation::setAccessibilityHidden(lock, true);
  // Aligned to the top, so the lock stays beside the first line when the text wraps.
  row->addWidget(lock, 0, Qt::AlignTop);
  auto* text = new QLabel(explanation);
  // Rich text lets one label wrap as a single paragraph while its two sentences differ in colour
  // and weight. The colours go in as "#rrggbb" names, which carry no alpha.
  text->setTextFormat(Qt::RichText);
  text->setWordWrap(true);
  text->setFont(kNoticeText.font());
  text->setText(QStringLiteral("<span style=\"color:%1\">Generating runs on credits. </span>"
                               "<span style=\"color:%2; font-weight:600\">Editing, import, timeline, and export "
                               "stay free.</span>")
                    .arg(GenerationPanelLook::secondaryText().name(), GenerationPanelLook::primaryText().name()));
  row->addWidget(text, 1);
  layout->addWidget(explanation);

  auto* button = new PlanButton(this);
  // Kept under its base type because PlanButton is known only in this source file. setLoading()
  // casts it back, which holds as long as the button created here is a PlanButton.
  m_button = button;
  VornFoundation::setAccessibility(button, QStringLiteral("generation-upgrade-plan"), QStringLiteral("Choose a plan"));
  connect(button, &QAbstractButton::clicked, this, &GenerationPlansNotice::openPlans);
  layout->addWidget(button);
}

void GenerationPlansNotice::setLoading(bool loading) {
  if (loading == m_loading) return;
  m_loading = loading;
  static_cast<PlanButton*>(m_button)->setLoading(loading);
  // Disabled while the plans load, so a click cannot emit openPlans again until loading ends.
  m_button->setEnabled(!loading);
  // The visible text is painted, not set on the button, so the accessible name has to follow the
  // loading state by hand.
  m_button->setAccessibleName(loading ? QStringLiteral("Loading generation plans") : QStringLiteral("Choose a plan"));
}

}  // namespace vorn
