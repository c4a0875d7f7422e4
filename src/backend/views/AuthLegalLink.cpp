/*
 * A text button whose state follows from its document. The constructor and setDocument() both end
 * in applyDocument(), which enables the link only while the document's address is valid. Enter and
 * leave events reach handleHover(), which moves the hover progress between 0 and 1; shownColor()
 * mixes the two colours by it for paintEvent(). A click runs open(), which passes the document to
 * the callback.
 */
#include "backend/views/AuthLegalLink.h"

#include "design/foundation/ControlConventions.h"
#include "design/foundation/PresenceTransition.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vorn {

AuthLegalLink::AuthLegalLink(Options options, QUrl webHost, std::function<double()> stepSeconds, QWidget* parent)
    : QAbstractButton(parent),
      m_options(std::move(options)),
      m_webHost(std::move(webHost)),
      m_stepSeconds(std::move(stepSeconds)),
      m_hoverAnimation(VornFoundation::makeEaseOutAnimation(this)) {
  // Read from m_options, because the parameter has been moved from by now.
  setText(m_options.title);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  VornFoundation::setAccessibility(this, m_options.accessibilityIdentifier, m_options.title,
                                   QStringLiteral("Opens ") + m_options.title + QStringLiteral(" in Vorn Studio"));
  connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
    m_hoverProgress = value.toDouble();
    update();
  });
  connect(this, &QAbstractButton::clicked, this, &AuthLegalLink::open);
  // Sets the first enabled state and cursor; setDocument() would return early for an unchanged
  // document.
  applyDocument();
}

void AuthLegalLink::setDocument(std::optional<LegalDocumentDTO> document) {
  if (m_options.document == document) return;
  m_options.document = std::move(document);
  applyDocument();
}

void AuthLegalLink::applyDocument() {
  const bool active = documentURL().isValid();
  setEnabled(active);
  setCursor(active ? Qt::PointingHandCursor : Qt::ArrowCursor);
  // The pointer may still be inside when the address goes away, so the hover is ended here instead
  // of waiting for a leave event.
  if (!active) handleHover(false);
  update();
}

QUrl AuthLegalLink::documentURL(const std::optional<LegalDocumentDTO>& document, const QUrl& webHost) {
  if (!document) return {};
  return VornFoundation::LegalDocumentPage::documentURL(document->url, webHost);
}

QUrl AuthLegalLink::documentURL() const { return documentURL(m_options.document, m_webHost); }

QColor AuthLegalLink::shownColor() const {
  const QColor& from = m_options.restingColor;
  const QColor& to = m_options.hoveredColor;
  const double t = m_hoverProgress;
  // A linear mix of each channel, alpha included: red going from 0.2 to 0.6 is 0.3 at progress
  // 0.25.
  return QColor::fromRgbF(static_cast<float>(from.redF() + (to.redF() - from.redF()) * t),
                          static_cast<float>(from.greenF() + (to.greenF() - from.greenF()) * t),
                          static_cast<float>(from.blueF() + (to.blueF() - from.blueF()) * t),
                          static_cast<float>(from.alphaF() + (to.alphaF() - from.alphaF()) * t));
}

void AuthLegalLink::handleHover(bool inside) {
  const bool hovered = inside && documentURL().isValid();
  // An unchanged state must not restart a running ease.
  if (hovered == m_isHovered) return;
  m_isHovered = hovered;
  // Calling an empty std::function throws, so a missing one is replaced by 0.15 seconds. A length
  // of zero or less jumps straight to the end colour below.
  const int milliseconds = VornFoundation::motionMilliseconds(m_stepSeconds ? m_stepSeconds() : 0.15);
  m_hoverAnimation->stop();
  if (milliseconds <= 0) {
    m_hoverProgress = hovered ? 1 : 0;
    update();
    return;
  }
  // Starts from the progress reached so far, so a reversal does not jump: leaving at 0.4 eases
  // from 0.4 to 0, over the full duration.
  m_hoverAnimation->setStartValue(m_hoverProgress);
  m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
  m_hoverAnimation->setDuration(milliseconds);
  m_hoverAnimation->start();
}

void AuthLegalLink::open() {
  // Checked again because open() is public and can be called without a click, which a disabled
  // button would not give.
  if (!documentURL().isValid()) return;
  if (m_options.document && m_options.onOpen) m_options.onOpen(*m_options.document);
}

QSize AuthLegalLink::sizeHint() const {
  const QFontMetricsF metrics(VornTypography::system9Semibold.font());
  const double width = metrics.horizontalAdvance(m_options.title) + 2 * kHorizontalPadding;
  // Rounded up so that a fractional text width is not cut: 80.2 plus twice 3 gives 87.
  return QSize(static_cast<int>(std::ceil(width)),
               static_cast<int>(std::ceil(std::max(kMinimumHeight, metrics.height()))));
}

void AuthLegalLink::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  handleHover(true);
}

void AuthLegalLink::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  handleHover(false);
}

void AuthLegalLink::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::TextAntialiasing, true);
  const bool active = documentURL().isValid();
  painter.setOpacity(active ? 1.0 : 0.5);
  QFont font = VornTypography::system9Semibold.font();
  font.setUnderline(active);
  painter.setFont(font);
  painter.setPen(shownColor());
  painter.drawText(QRectF(rect()).adjusted(kHorizontalPadding, 0, -kHorizontalPadding, 0), Qt::AlignCenter,
                   m_options.title);
}

}  // namespace vorn
