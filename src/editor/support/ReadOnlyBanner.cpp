/*
 * Lays out and paints one horizontal strip: a lock glyph, a title, a one-line message and a button
 * at the right edge. The constructor, setOptions and setTakingBack all end in apply, which picks
 * the button's wording and callback, places it again and asks for a repaint. The geometry is
 * chained: the button's place follows from its size hint, the message's rectangle from the
 * button's place, and the cut text from that rectangle. So the button must be placed before the
 * message is measured.
 */
#include "editor/support/ReadOnlyBanner.h"

#include "design/controls/ActionButton.h"
#include "design/foundation/VornIcon.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;

namespace {

constexpr double kBannerSideMargin = 12;
constexpr double kBannerVerticalMargin = 6;
constexpr double kBannerSpacing = 8;
constexpr double kBannerGlyphBox = 16;
constexpr double kBannerMinimumGap = 12;
constexpr VornTypography::Role kBannerTitleRole = VornTypography::system12Semibold;
constexpr VornTypography::Role kBannerMessageRole = VornTypography::system11;

}  // namespace

ReadOnlyBanner::ReadOnlyBanner(Options options, QWidget* parent) : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.read-only-banner"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  ActionButtonOptions takeBack;
  takeBack.title = QStringLiteral("Take Back Editing");
  takeBack.role = VornFoundation::ActionButtonRole::primary;
  takeBack.size = VornFoundation::ActionButtonSize::compact;
  takeBack.systemImage = QStringLiteral("arrow.uturn.backward");
  takeBack.accessibilityIdentifier = QStringLiteral("editor.read-only.take-back");
  // Must exist before apply, which starts from this button's own options.
  m_takeBack = new ActionButton(takeBack, this);
  apply();
}

void ReadOnlyBanner::setOptions(Options options) {
  m_options = std::move(options);
  apply();
}

// Changes one busy flag and leaves the rest of the options alone. The flag shows only in the
// take-back form; with anotherAccounts set, apply reads isSavingCopy instead.
void ReadOnlyBanner::setTakingBack(bool takingBack) {
  m_options.isTakingBack = takingBack;
  apply();
}

QString ReadOnlyBanner::messageText(const QString& deviceName) {
  // A name made only of blanks counts as missing, so the sentence never shows an empty pair of
  // quotes.
  const QString trimmed = deviceName.trimmed();
  if (trimmed.isEmpty())
    return PlatformText::anotherComputer(PlatformText::LetterCase::sentence) +
           QStringLiteral(" is editing this project. You can still play, inspect and export it.");
  return QStringLiteral("\u201C") + trimmed +
         QStringLiteral("\u201D is editing this project. You can still play, inspect and export it.");
}

QString ReadOnlyBanner::anotherAccountsMessageText() {
  return QStringLiteral(
      "This is another account's cloud project. You can still play, inspect and export it, or save a copy of your "
      "own to edit.");
}

QString ReadOnlyBanner::unknownOwnerMessageText() {
  return QStringLiteral(
      "This project isn't in the cloud of the account signed in. You can still play, inspect and export it, or save a "
      "copy of your own to edit.");
}

QString ReadOnlyBanner::unansweredOwnerMessageText() {
  return QStringLiteral(
      "The cloud couldn't be asked whether this project is the signed-in account's. You can still play, inspect and "
      "export it, or save a copy of your own to edit.");
}

// The flags nest: ownerUnknown counts only with anotherAccounts, and ownerUnanswered only when
// both are set. With ownerUnanswered alone, the holder's message is still the one shown.
QString ReadOnlyBanner::message() const {
  if (!m_options.anotherAccounts) return messageText(m_options.holder.deviceName);
  if (!m_options.ownerUnknown) return anotherAccountsMessageText();
  return m_options.ownerUnanswered ? unansweredOwnerMessageText() : unknownOwnerMessageText();
}

void ReadOnlyBanner::apply() {
  assertMainThread();
  // Takes the whole message, not the cut one, so a narrow strip still reads out in full.
  setAccessibleName(titleText() + QStringLiteral(". ") + message());
  // Starting from the current options keeps the role and size set in the constructor; both
  // branches then overwrite the same six fields, so nothing of the other form lingers.
  ActionButtonOptions action = m_takeBack->options();
  if (m_options.anotherAccounts) {
    action.title = QStringLiteral("Save a Copy");
    action.systemImage = QStringLiteral("doc.on.doc");
    action.accessibilityIdentifier = QStringLiteral("editor.read-only.save-copy");
    action.isEnabled = !m_options.isSavingCopy;
    action.isLoading = m_options.isSavingCopy;
    action.action = m_options.onSaveCopy;
  } else {
    action.title = QStringLiteral("Take Back Editing");
    action.systemImage = QStringLiteral("arrow.uturn.backward");
    action.accessibilityIdentifier = QStringLiteral("editor.read-only.take-back");
    action.isEnabled = !m_options.isTakingBack;
    action.isLoading = m_options.isTakingBack;
    action.action = m_options.onTakeBack;
  }
  m_takeBack->setOptions(action);
  updateGeometry();
  // A new title can change the button's width while the strip keeps its size, and then Qt sends no
  // resize event. Placing the button here keeps messageRect from using its old left edge. The
  // handler ignores its argument, so null is fine.
  resizeEvent(nullptr);
  update();
}

QSize ReadOnlyBanner::sizeHint() const {
  const QSize button = m_takeBack->sizeHint();
  const double titleWidth = QFontMetricsF(kBannerTitleRole.font()).horizontalAdvance(titleText());
  // The fixed parts add up to 76: margins 24, glyph 16, spacing 24 and gap 12. With a title 60
  // wide and a button 140 wide the sum is 276, and the extra 120 makes 396. messageRect then runs
  // from 104 to 232, which leaves 128 for the message.
  const double width =
      2 * kBannerSideMargin + kBannerGlyphBox + titleWidth + 3 * kBannerSpacing + kBannerMinimumGap + button.width();
  return QSize(static_cast<int>(std::ceil(width)) + 120,
               static_cast<int>(std::ceil(button.height() + 2 * kBannerVerticalMargin)));
}

void ReadOnlyBanner::resizeEvent(QResizeEvent*) {
  const QSize button = m_takeBack->sizeHint();
  m_takeBack->setGeometry(static_cast<int>(width() - kBannerSideMargin) - button.width(),
                          (height() - button.height()) / 2, button.width(), button.height());
}

QRectF ReadOnlyBanner::messageRect() const {
  const double titleWidth = QFontMetricsF(kBannerTitleRole.font()).horizontalAdvance(titleText());
  const double left = kBannerSideMargin + kBannerGlyphBox + kBannerSpacing + titleWidth + kBannerSpacing;
  const double right = m_takeBack->geometry().left() - std::max(kBannerMinimumGap, kBannerSpacing);
  // In a strip too narrow for both, the right end falls left of the start; the width then becomes
  // 0 instead of negative.
  return QRectF(left, 0, std::max(0.0, right - left), height());
}

QString ReadOnlyBanner::shownMessage() const {
  return QFontMetricsF(kBannerMessageRole.font()).elidedText(message(), Qt::ElideRight, messageRect().width());
}

void ReadOnlyBanner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(rect(), Palette::surfaceRaised());
  painter.fillRect(QRectF(0, height() - 1, width(), 1), Palette::withOpacity(Palette::border(), 0.55));

  const double middle = height() / 2.0;
  VornIcon(QStringLiteral("lock.fill"), 11, Palette::warning())
      .paint(painter, QPointF(kBannerSideMargin + kBannerGlyphBox / 2, middle));

  const QFont titleFont = kBannerTitleRole.font();
  const double titleLeft = kBannerSideMargin + kBannerGlyphBox + kBannerSpacing;
  const double titleWidth = QFontMetricsF(titleFont).horizontalAdvance(titleText());
  painter.setFont(titleFont);
  painter.setPen(Palette::textPrimary());
  // The extra pixel gives the title's fractional width some slack, so its last letter is not
  // clipped.
  painter.drawText(QRectF(titleLeft, 0, titleWidth + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, titleText());

  painter.setFont(kBannerMessageRole.font());
  painter.setPen(Palette::textSecondary());
  painter.drawText(messageRect(), Qt::AlignLeft | Qt::AlignVCenter, shownMessage());
}

void ReadOnlyBanner::mousePressEvent(QMouseEvent* event) {
  // The strip is one surface: clicks in its empty parts stop here.
  event->accept();
}

}  // namespace vorn
