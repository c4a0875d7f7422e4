/*
 * Shows a card that asks whether to open a project read-only or take it over while another
 * computer holds its lease. The constructor builds the labels and buttons once, and apply() then
 * writes what depends on m_options; setOptions() and setTakingOver() change m_options and go
 * through apply() again. The card neither requests the lease nor closes itself: the buttons run
 * the callbacks from the options, and the caller reports progress back with setTakingOver().
 */
#include "editor/support/LeaseCollisionDialog.h"

#include "backend/BackendClock.h"
#include "design/controls/ActionButton.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/VornIcon.h"
#include "design/interaction/BlockingInteractionLayer.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/MainThread.h"
#include "platform/PlatformText.h"
#include "platform/RelativeTimePhrase.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

constexpr int kLeaseCardRadius = 14;
constexpr int kLeaseCardPadding = 20;

// Plain text is forced because project and device names end up in these labels: with Qt's
// automatic format, a name such as "<b>Cut</b>" would be drawn as markup. The colour goes into
// WindowText, the palette role a QLabel draws its text with.
QLabel* makeLeaseLabel(const VornTypography::Role& role, const QColor& colour, bool wraps, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setFont(role.font());
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(wraps);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, colour);
  label->setPalette(palette);
  return label;
}

}  // namespace

// The second paragraph is set here because it depends on no option; the title, the first paragraph
// and the button states wait for apply().
LeaseCollisionDialog::LeaseCollisionDialog(Options options, QWidget* parent)
    : QWidget(parent), m_options(std::move(options)) {
  assertMainThread();
  setObjectName(QStringLiteral("editor.lease-collision-modal"));
  setAccessibleName(tr("This project is open on %1").arg(PlatformText::anotherComputer()));
  setMaximumWidth(kMaxWidth);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kLeaseCardPadding, kLeaseCardPadding, kLeaseCardPadding, kLeaseCardPadding);
  column->setSpacing(14);

  auto* header = new QHBoxLayout;
  header->setSpacing(10);
  auto* glyph = new QLabel(this);
  glyph->setFixedSize(22, 22);
  // 44 pixels at a ratio of 2 make 22 points, the size of the label, so the glyph stays sharp on
  // high-density screens. The painter works in points, which puts the middle at 11, 11.
  QPixmap pixmap(44, 44);
  pixmap.setDevicePixelRatio(2);
  pixmap.fill(Qt::transparent);
  {
    // The inner scope ends the painter before the pixmap is handed to the label; a pixmap should
    // not be copied while it is being painted on.
    QPainter painter(&pixmap);
    VornIcon(QStringLiteral("person.2.fill"), 16, Palette::textSecondary()).paint(painter, QPointF(11, 11));
  }
  glyph->setPixmap(pixmap);
  header->addWidget(glyph, 0, Qt::AlignTop);
  m_title = makeLeaseLabel(VornTypography::system15Semibold, Palette::textPrimary(), true, this);
  m_title->setObjectName(QStringLiteral("editor.lease-collision.title"));
  header->addWidget(m_title, 1);
  column->addLayout(header);

  auto* paragraphs = new QVBoxLayout;
  paragraphs->setSpacing(8);
  m_first = makeLeaseLabel(VornTypography::system13, Palette::textSecondary(), true, this);
  m_second = makeLeaseLabel(VornTypography::system13, Palette::textTertiary(), true, this);
  m_second->setText(secondParagraph());
  paragraphs->addWidget(m_first);
  paragraphs->addWidget(m_second);
  column->addLayout(paragraphs);

  auto* footer = new QHBoxLayout;
  footer->setSpacing(8);
  footer->addStretch(1);
  ActionButtonOptions readOnly;
  readOnly.title = QStringLiteral("Open Read-Only");
  readOnly.role = ActionButtonRole::secondary;
  readOnly.size = ActionButtonSize::compact;
  readOnly.accessibilityIdentifier = QStringLiteral("editor.lease-collision.open-read-only");
  m_openReadOnly = new ActionButton(readOnly, this);
  ActionButtonOptions takeOver;
  takeOver.title = QStringLiteral("Take Over");
  takeOver.role = ActionButtonRole::primary;
  takeOver.size = ActionButtonSize::compact;
  takeOver.accessibilityIdentifier = QStringLiteral("editor.lease-collision.take-over");
  m_takeOver = new ActionButton(takeOver, this);
  // The filled answer is the one Return gives, wherever the card is laid.
  m_takeOver->setProperty(VornFoundation::kDefaultButtonProperty, true);
  footer->addWidget(m_openReadOnly);
  footer->addWidget(m_takeOver);
  column->addLayout(footer);
  // Has to come last, since apply() uses both labels and both buttons without checking that they
  // exist.
  apply();
}

// Replaces everything, the callbacks and isTakingOver included, so options passed during a
// takeover must carry the flag or the buttons become active again.
void LeaseCollisionDialog::setOptions(Options options) {
  m_options = std::move(options);
  apply();
}

// Changes the one flag and keeps the other options. As apply() reads the time again, the "since"
// phrase is refreshed too.
void LeaseCollisionDialog::setTakingOver(bool takingOver) {
  m_options.isTakingOver = takingOver;
  apply();
}

QString LeaseCollisionDialog::titleText(const QString& projectName) {
  return QStringLiteral("\u201C") + projectName + QStringLiteral("\u201D is open on ") +
         PlatformText::anotherComputer();
}

// A name that is empty or only spaces gives the general phrase, in sentence case because this
// label opens the first paragraph. Otherwise the trimmed name is quoted.
QString LeaseCollisionDialog::deviceLabel(const QString& deviceName) {
  const QString trimmed = deviceName.trimmed();
  if (trimmed.isEmpty()) return PlatformText::anotherComputer(PlatformText::LetterCase::sentence);
  return QStringLiteral("\u201C") + trimmed + QStringLiteral("\u201D");
}

// The start is taken as 90 seconds before the lease expires. With both clocks in agreement, an
// expiry of 12:01:30 gives 12:00:00; if now is 11:59:50, the earlier of the two is used and the
// phrase describes the present moment.
QString LeaseCollisionDialog::sincePhrase(const LeaseHolder& holder, const QDateTime& now) {
  // The lease's expiry is the back end's time: read against its clock, so this computer's own running slow or fast
  // does not show, and never as a moment still to come.
  const QDateTime since = BackendClock::shared().toLocal(holder.expiresAt.addSecs(-90));
  return relativeTimePhrase(std::min(since, now), now);
}

QString LeaseCollisionDialog::firstParagraph(const LeaseHolder& holder, const QDateTime& now) {
  return deviceLabel(holder.deviceName) + QStringLiteral(" has been editing this project since ") +
         sincePhrase(holder, now) +
         QStringLiteral(". Two computers editing at once is how a version gets lost, so Vorn asks first.");
}

QString LeaseCollisionDialog::secondParagraph() {
  return QStringLiteral(
      "Take Over and the other computer finishes saving, then switches to read-only. Open Read-Only and you can play, "
      "inspect and export, but not edit.");
}

// Read from the label, so the time phrase is the one from the last apply(), not one worked out for
// this call.
QString LeaseCollisionDialog::firstParagraphShown() const { return m_first->text(); }

// Safe to repeat, as it sets every dependent value from m_options. The options may supply their
// own clock; without one the current UTC time is used.
void LeaseCollisionDialog::apply() {
  assertMainThread();
  const QDateTime now = m_options.now ? m_options.now() : QDateTime::currentDateTimeUtc();
  m_title->setText(titleText(m_options.projectName));
  m_first->setText(firstParagraph(m_options.holder, now));

  // Starts from the button's present options so that the title, role, size and identifier given in
  // the constructor survive. During a takeover both buttons are disabled, so neither answer can be
  // given twice, and only Take Over shows loading.
  ActionButtonOptions readOnly = m_openReadOnly->options();
  readOnly.isEnabled = !m_options.isTakingOver;
  readOnly.action = m_options.onOpenReadOnly;
  m_openReadOnly->setOptions(readOnly);
  ActionButtonOptions takeOver = m_takeOver->options();
  takeOver.isEnabled = !m_options.isTakingOver;
  takeOver.isLoading = m_options.isTakingOver;
  takeOver.action = m_options.onTakeOver;
  m_takeOver->setOptions(takeOver);
}

// The labels wrap, so the height depends on the width: it is asked for at kMaxWidth, the width the
// hint proposes. QWidget returns -1 when the layout has no such dependence, and then the ordinary
// hint's height serves.
QSize LeaseCollisionDialog::sizeHint() const {
  const QSize hint = QWidget::sizeHint();
  return QSize(kMaxWidth, heightForWidth(kMaxWidth) > 0 ? heightForWidth(kMaxWidth) : hint.height());
}

void LeaseCollisionDialog::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Half a point in on each side keeps the one-point outline, which is centred on its path, inside
  // the widget; on the edge itself its outer half would be clipped.
  const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.8), 1));
  painter.setBrush(Palette::surface());
  painter.drawRoundedRect(card, kLeaseCardRadius, kLeaseCardRadius);
}

// QWidget ignores a press by default, which would pass it on to the parent. Presses on the labels
// arrive here as well, since a label without text interaction ignores them.
void LeaseCollisionDialog::mousePressEvent(QMouseEvent* event) {
  // The card swallows clicks in its empty parts; a choice is the only way out.
  event->accept();
}

}  // namespace vorn
