/*
 * Builds and paints the notice strip as one row: symbol, title, detail, buttons. Both public
 * constructors delegate to the private one, which lays out the row with m_buttons still empty,
 * then add their buttons and call elide(). m_detailText keeps the whole detail while the m_detail
 * label holds the cut version, worked out again on each resize.
 */
#include "cloud/views/CloudNoticeBanner.h"

#include "cloud/views/CloudViewPieces.h"
#include "design/controls/ActionButton.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace vorn {
namespace {

constexpr VornTypography::Role kBannerTitle{VornTypography::Family::system,     12,    VornTypography::Weight::semibold,
                                            VornTypography::TextStyle::callout, false, false};
constexpr VornTypography::Role kBannerDetail{VornTypography::Family::system,     11,    VornTypography::Weight::regular,
                                             VornTypography::TextStyle::caption, false, false};

}  // namespace

// Both strings are moved into members first, so the body reads m_title and m_detailText, not the
// parameters.
CloudNoticeBanner::CloudNoticeBanner(bool isFork, QString title, QString detail, QWidget* parent)
    : QWidget(parent), m_isFork(isFork), m_title(std::move(title)), m_detailText(std::move(detail)) {
  assertMainThread();
  setObjectName(isFork ? QStringLiteral("editor.cloud-forked-banner") : QStringLiteral("editor.cloud-detached-banner"));
  // Takes the full detail, so a screen reader gets the whole sentence even while the label shows a
  // cut one.
  setAccessibleName(m_title + QStringLiteral(". ") + m_detailText);
  // Qt no longer clears the background first, so paintEvent() has to cover the whole rect itself.
  setAttribute(Qt::WA_OpaquePaintEvent);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(12, 6, 12, 6);
  layout->setSpacing(8);
  layout->addWidget(
      new CloudViewSymbol(VornIcon(isFork ? QStringLiteral("arrow.triangle.branch") : QStringLiteral("icloud.slash"),
                                   11, isFork ? Palette::accent() : Palette::textSecondary()),
                          QSize(16, 16), this));
  m_titleLabel = cloudViewLine(m_title, kBannerTitle, Palette::textPrimary(), this);
  m_titleLabel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  layout->addWidget(m_titleLabel);
  m_detail = cloudViewLine(m_detailText, kBannerDetail, Palette::textSecondary(), this);
  m_detail->setObjectName(QStringLiteral("editor.cloud-banner.detail"));
  // The detail gives way first: it is cut to fit, the title and buttons never are.
  m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  // With the Ignored policy this lets the layout shrink the detail to nothing, and keeps a newly
  // cut text from changing the width it was cut for.
  m_detail->setMinimumWidth(0);
  layout->addWidget(m_detail, 1);
  layout->addSpacing(4);  // at least 12 points before the buttons, with the row's spacing
  m_buttons = new QWidget(this);
  auto* buttons = new QHBoxLayout(m_buttons);
  buttons->setContentsMargins(0, 0, 0, 0);
  buttons->setSpacing(8);
  layout->addWidget(m_buttons);
}

CloudNoticeBanner::CloudNoticeBanner(const CloudDetachNotice& notice, std::function<void()> onDismiss, QWidget* parent)
    : CloudNoticeBanner(false, notice.title, notice.detail, parent) {
  addButton(QStringLiteral("Dismiss"), false, QStringLiteral("editor.cloud-detached.dismiss"), std::move(onDismiss));
  elide();
}

CloudNoticeBanner::CloudNoticeBanner(const CloudForkNotice& notice, std::function<void()> onShowCopy,
                                     std::function<void()> onDismiss, QWidget* parent)
    : CloudNoticeBanner(true, notice.title, notice.detail, parent) {
  addButton(QStringLiteral("Show Copy"), true, QStringLiteral("editor.cloud-forked.show-copy"), std::move(onShowCopy));
  addButton(QStringLiteral("Dismiss"), false, QStringLiteral("editor.cloud-forked.dismiss"), std::move(onDismiss));
  elide();
}

// Buttons stand in the order of the calls. An empty action is allowed: the button is still shown
// and a click does nothing.
void CloudNoticeBanner::addButton(const QString& title, bool primary, const QString& identifier,
                                  std::function<void()> action) {
  auto* button = new VornFoundation::ActionButton(
      {title, primary ? VornFoundation::ActionButtonRole::primary : VornFoundation::ActionButtonRole::secondary,
       std::nullopt, QImage(), VornFoundation::ActionButtonSize::compact, true, false, 0.0, false, std::nullopt,
       identifier,
       [action = std::move(action)] {
         if (action) action();
       }},
      m_buttons);
  m_buttons->layout()->addWidget(button);
}

QString CloudNoticeBanner::shownDetail() const { return m_detail->text(); }

// Cuts from m_detailText, not from the label's present text, so widening the strip brings back
// words cut earlier.
void CloudNoticeBanner::elide() {
  const int width = std::max(0, m_detail->width());
  m_detail->setText(QFontMetrics(m_detail->font()).elidedText(m_detailText, Qt::ElideRight, width));
}

QSize CloudNoticeBanner::sizeHint() const {
  // The whole detail on one line, whatever part of it is shown now.
  QSize hint = layout()->sizeHint();
  const QFontMetrics metrics(m_detail->font());
  hint.setWidth(hint.width() - metrics.horizontalAdvance(m_detail->text()) + metrics.horizontalAdvance(m_detailText));
  return hint;
}

// The detail counts for no width here, so the minimum is the symbol, title, buttons and gaps. The
// height stays the row's preferred one.
QSize CloudNoticeBanner::minimumSizeHint() const {
  QSize hint = layout()->minimumSize();
  hint.setHeight(layout()->sizeHint().height());
  return hint;
}

void CloudNoticeBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Palette::surfaceRaised());
  // The hairline lies on the last pixel row: in a strip 32 high it starts at y 31.
  painter.fillRect(QRectF(0, height() - 1, width(), 1), Palette::withOpacity(Palette::border(), 0.55));
}

void CloudNoticeBanner::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // Qt lets the layout handle a resize before this handler runs, so m_detail already has its new
  // width.
  elide();
}

// QWidget ignores a press by default, which passes it on to the parent; accepting it ends it here.
void CloudNoticeBanner::mousePressEvent(QMouseEvent* event) { event->accept(); }

}  // namespace vorn
