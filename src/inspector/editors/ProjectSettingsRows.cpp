/*
 * Provides the rows of the project settings page and the small painted pieces they are made of. A
 * row is a property row whose control is a pill, and the pill holds either a selectable value or a
 * dot with a status. A value text keeps the full string beside the shown one, so cutting it to fit
 * never loses anything. The setters change the text first, then the accessible description, and
 * last force a layout, since the layout has to measure the new text.
 */
#include "inspector/editors/ProjectSettingsRows.h"

#include "design/controls/LimitedText.h"
#include "design/foundation/AccessibilitySlug.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vorn::inspector {

namespace {

using Palette::srgb;
using Palette::withOpacity;
namespace Type = VornTypography;

constexpr Type::Role kReadOnlyValueRole{Type::Family::systemMonospaced, 12,    Type::Weight::semibold,
                                        Type::TextStyle::callout,       false, true};
constexpr Type::Role kStatusValueRole{Type::Family::systemMonospaced, 11,    Type::Weight::semibold,
                                      Type::TextStyle::caption,       false, true};
constexpr int kPillHeight = 24;
constexpr int kPillPadding = 8;

// Both text roles get the colour, so it does not matter which of them the label draws with.
// Working on a copy of the palette leaves its other colours as they were.
void setTextColor(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  palette.setColor(QPalette::Text, color);
  label->setPalette(palette);
}

VornFoundation::Surface::PropertyRowOptions rowOptions(const QString& label, const std::optional<QString>& detail,
                                                       const std::optional<QString>& systemImage, bool showsDivider,
                                                       QWidget* control) {
  return {label, detail, systemImage, showsDivider, control};
}

// The text has no parent yet; it gets one when makeReadOnlyPill adds it to the layout of the pill.
ProjectSettingsValueText* makeReadOnlyValue(const QString& label, const QString& value) {
  auto* text = new ProjectSettingsValueText(value, kReadOnlyValueRole.font());
  text->setObjectName(projectSettingsValueName(label));
  return text;
}

QWidget* makeReadOnlyPill(ProjectSettingsValueText* text) {
  auto* pill =
      new ProjectSettingsPill(withOpacity(Palette::surfaceRaised(), 0.56), withOpacity(Palette::border(), 0.26));
  pill->contentLayout()->addWidget(text);
  pill->setMaximumWidth(ProjectSettingsReadOnlyRow::kMaximumPillWidth);
  text->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  return pill;
}

// A new value changes the pill's width at once, not only after the posted layout requests reach the row, so a page
// drawn before the event loop runs (or read back in the same turn) is already laid out for it.
void relayoutNow(VornFoundation::Surface::PropertyRow* row) {
  if (QLayout* pill = row->control()->layout()) {
    // Drops the size hints the layout has cached, which still belong to the old text, before
    // activate() lays the pill out again.
    pill->invalidate();
    pill->activate();
  }
  row->control()->updateGeometry();
  QEvent request(QEvent::LayoutRequest);
  // Sent and not posted, so the row handles the request before this call returns. That also makes
  // it fine for the event to live on the stack.
  QCoreApplication::sendEvent(row, &request);
}

}  // namespace

QString projectSettingsValueName(const QString& label) {
  return QStringLiteral("project-settings-value-") + VornFoundation::accessibilitySlug(label);
}

// ---- Value text -----------------------------------------------------------------------------------------------------

ProjectSettingsValueText::ProjectSettingsValueText(const QString& text, const QFont& font, QWidget* parent)
    : QLabel(parent), m_fullText(text) {
  setFont(font);
  // Values are shown literally, so one that contains something like "<b>" is not taken for markup.
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setCursor(Qt::IBeamCursor);
  // Has to follow setTextInteractionFlags, which gives a label with mouse selection a click focus
  // policy of its own.
  setFocusPolicy(Qt::NoFocus);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  setTextColor(this, Palette::textPrimary());
  setAccessibleName(text);
  elide();
}

// The accessible name carries the whole text even when the label shows a cut one. updateGeometry
// is needed as well as elide, because the size hint depends on the full text and the shown text
// may come out unchanged.
void ProjectSettingsValueText::setFullText(const QString& text) {
  if (text == m_fullText) return;
  m_fullText = text;
  setAccessibleName(text);
  elide();
  updateGeometry();
}

// Measures the full text and not the shown one; otherwise a label once cut would ask only for its
// cut width and could not grow back.
QSize ProjectSettingsValueText::sizeHint() const {
  // Rounded up, so the full text never measures wider than the width it asks for.
  const QFontMetricsF metrics(font());
  // The 2 added here is the 2 that elide takes off again: a text 100.3 wide asks for 101 + 2 =
  // 103, and elide then has 101 to fit it in, so it stays whole.
  return {int(std::ceil(metrics.horizontalAdvance(m_fullText))) + 2, int(std::ceil(metrics.height()))};
}

QSize ProjectSettingsValueText::minimumSizeHint() const {
  // The value is what the row is for: a long label detail is cut before the value shrinks below this.
  constexpr int kReadableWidth = 88;
  const QSize full = sizeHint();
  // A short value is never cut: one asking for 60 has a minimum of 60, while one asking for 200
  // may shrink to 88.
  return {std::min(full.width(), kReadableWidth), full.height()};
}

void ProjectSettingsValueText::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  elide();
}

void ProjectSettingsValueText::paintEvent(QPaintEvent* event) {
  // A label drawn without being shown (rendered into an image) gets no resize events, so the cut is checked here too.
  elide();
  QLabel::paintEvent(event);
}

void ProjectSettingsValueText::elide() {
  // The middle is cut so that both the start and the end of the value stay readable. The lower
  // bound of 0 covers a label narrower than 2 pixels, whose available width would be negative.
  const QString shown = QFontMetricsF(font()).elidedText(m_fullText, Qt::ElideMiddle, std::max(0, width() - 2));
  // paintEvent comes through here too, so the text is set only when it really differs and a
  // settled label does not ask for another repaint while it is painting.
  if (shown != text()) setText(shown);
}

// ---- Pill -----------------------------------------------------------------------------------------------------------

ProjectSettingsPill::ProjectSettingsPill(QColor fill, std::optional<QColor> border, QWidget* parent)
    : QWidget(parent), m_fill(std::move(fill)), m_border(std::move(border)), m_layout(new QHBoxLayout(this)) {
  m_layout->setContentsMargins(kPillPadding, 0, kPillPadding, 0);
  m_layout->setSpacing(4);
  setFixedHeight(kPillHeight);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

void ProjectSettingsPill::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  // The inset is half the width of the 0.5 border pen, which strokes equally to both sides of the
  // path, so the outline stays inside the widget.
  const QRectF bounds = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
  shape.addRoundedRect(bounds, 5, 5);
  painter.fillPath(shape, m_fill);
  if (m_border) {
    painter.setPen(QPen(*m_border, 0.5));
    painter.drawPath(shape);
  }
}

// ---- Rows -----------------------------------------------------------------------------------------------------------

ProjectSettingsReadOnlyRow::ProjectSettingsReadOnlyRow(const QString& label, const QString& value,
                                                       const std::optional<QString>& detail,
                                                       const std::optional<QString>& systemImage, bool showsDivider,
                                                       QWidget* parent)
    : ProjectSettingsReadOnlyRow(label, makeReadOnlyValue(label, value), detail, systemImage, showsDivider, parent) {}

// The public constructor creates the value text and delegates here, because the base class needs
// the finished pill before m_value can be set. Taking the text as a parameter lets the same object
// go into the pill and be remembered.
ProjectSettingsReadOnlyRow::ProjectSettingsReadOnlyRow(const QString& label, ProjectSettingsValueText* value,
                                                       const std::optional<QString>& detail,
                                                       const std::optional<QString>& systemImage, bool showsDivider,
                                                       QWidget* parent)
    : PropertyRow(rowOptions(label, detail, systemImage, showsDivider, makeReadOnlyPill(value)), parent),
      m_value(value) {
  setAccessibleName(label);
  setAccessibleDescription(value->fullText());
}

QString ProjectSettingsReadOnlyRow::value() const { return m_value->fullText(); }

void ProjectSettingsReadOnlyRow::setValue(const QString& value) {
  m_value->setFullText(value);
  setAccessibleDescription(value);
  relayoutNow(this);
}

void ProjectSettingsReadOnlyRow::setDetail(const QString& detail) {
  // A row that has no detail label ignores the call; none is created here.
  if (detailText()) detailText()->setText(detail);
}

ProjectSettingsStatusRow::ProjectSettingsStatusRow(const QString& label, const QString& value,
                                                   const std::optional<QString>& detail, const QString& systemImage,
                                                   const QColor& tint, bool showsDivider, QWidget* parent)
    : PropertyRow(rowOptions(label, detail, systemImage, showsDivider,
                             new ProjectSettingsPill(withOpacity(Palette::surfaceRaised(), 0.42), std::nullopt)),
                  parent),
      m_tint(tint) {
  // The cast holds because the initialiser above passes a ProjectSettingsPill as the control. The
  // pill goes to the base class empty and is filled here, since m_dot and m_value can only be
  // assigned once the base is built.
  auto* pill = static_cast<ProjectSettingsPill*>(control());
  m_dot = new ProjectSettingsDot(tint, 6, pill);
  m_value = new QLabel(value, pill);
  m_value->setObjectName(projectSettingsValueName(label));
  m_value->setFont(kStatusValueRole.font());
  m_value->setTextFormat(Qt::PlainText);
  setTextColor(m_value, Palette::textPrimary());
  pill->contentLayout()->addWidget(m_dot, 0, Qt::AlignVCenter);
  pill->contentLayout()->addWidget(m_value, 0, Qt::AlignVCenter);
  setAccessibleName(label);
  setAccessibleDescription(value);
}

QString ProjectSettingsStatusRow::value() const { return m_value->text(); }

// Text, detail and colour change together, so the dot never shows the tint of an earlier status.
// As in setDetail, the detail is dropped when the row has no label for it.
void ProjectSettingsStatusRow::setStatus(const QString& value, const QString& detail, const QColor& tint) {
  m_value->setText(value);
  if (detailText()) detailText()->setText(detail);
  m_tint = tint;
  m_dot->setColor(tint);
  setAccessibleDescription(value);
  relayoutNow(this);
}

// ---- Dot, divider and card
// -----------------------------------------------------------------------------------------------

ProjectSettingsDot::ProjectSettingsDot(const QColor& color, int side, QWidget* parent)
    : QWidget(parent), m_color(color) {
  setFixedSize(side, side);
  // Clicks and hovers on the dot reach the widget beneath it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProjectSettingsDot::setColor(const QColor& color) {
  m_color = color;
  update();
}

void ProjectSettingsDot::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(m_color);
  painter.drawEllipse(QRectF(rect()));
}

ProjectSettingsDivider::ProjectSettingsDivider(QWidget* parent) : QWidget(parent) {
  setFixedHeight(1);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void ProjectSettingsDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The colour is fetched on each paint and not stored, so a changed palette value shows at the
  // next repaint.
  painter.fillRect(rect(), withOpacity(Palette::border(), 0.3));
}

ProjectSettingsSectionCard::ProjectSettingsSectionCard(QWidget* parent) : QWidget(parent) {}

// Qt paints a parent before its children, so whatever is placed in the card appears on top of this
// fill.
void ProjectSettingsSectionCard::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), 5, 5);
  painter.fillPath(shape, srgb(0.094, 0.090, 0.086, 0.5));
}

}  // namespace vorn::inspector
