/*
 * Builds the waitlist screen and brings it in with a single fade. The constructor stacks symbol,
 * wordmark, messages and button in one column and leaves that column at opacity zero. The first
 * show event starts the entrance, whose ticks repaint the view. Painting reads the opacity off the
 * column's effect, so the backdrop needs no animation of its own. The button's only effect is a
 * sign-out request to the host.
 */
#include "backend/views/WaitlistView.h"

#include "backend/views/SignInHost.h"
#include "design/SymbolImage.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace vorn {
namespace {

// The length before effects intensity is applied; entranceSeconds gives the length that is really
// used.
constexpr double kEntranceBaseSeconds = 0.32;

// The alignment set here centres the lines inside the label, which matters for the two-line lead
// text; the layouts only centre the label as a whole.
QLabel* waitlistLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  QLabel* label = authLabel(text, role, color, parent);
  label->setAlignment(Qt::AlignCenter);
  return label;
}

// The clock with its badge, 48 points, in the body text colour.
class WaitlistSymbol : public QWidget {
 public:
  // The symbol is painted and has no text of its own, so the accessible name is what a screen
  // reader has to go by.
  explicit WaitlistSymbol(QWidget* parent) : QWidget(parent) {
    setFixedSize(48, 48);
    setAccessibleName(QStringLiteral("Waiting"));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    SymbolImage::draw(painter, QStringLiteral("clock.badge"), QRectF(rect()), Palette::textSecondary());
  }
};

}  // namespace

double WaitlistView::entranceSeconds(double intensity) {
  return VornFoundation::effectsScaledDuration(kEntranceBaseSeconds, intensity);
}

// The host is kept as a plain pointer and is not owned. It must be non-null and outlive the view,
// as both the entrance and the button call it.
WaitlistView::WaitlistView(SignInHost* host, QWidget* parent)
    : QWidget(parent), m_host(host), m_column(new QWidget(this)) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("waitlist-root"), QStringLiteral("Waitlist"));
  m_column->setObjectName(QStringLiteral("waitlist-content"));
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  // Extra spacing adds to this value: the gaps below the brand and below the message come to 20 +
  // 8 = 28.
  column->setSpacing(20);
  column->addWidget(new WaitlistSymbol(m_column), 0, Qt::AlignHCenter);

  auto* brand = new QWidget(m_column);
  auto* brandColumn = new QVBoxLayout(brand);
  brandColumn->setContentsMargins(0, 0, 0, 0);
  brandColumn->setSpacing(6);
  brandColumn->addWidget(
      new BrandWordmark(VornTypography::wordmarkWaitlist, VornTypography::wordmarkWaitlistItalic, brand), 0,
      Qt::AlignHCenter);
  QLabel* availability = waitlistLabel(QStringLiteral("Limited availability").toUpper(), VornTypography::system11Medium,
                                       Palette::withOpacity(Palette::accent(), 0.8), brand);
  // Letter spacing is changed on a copy of the label's font, so the role's size and weight stay;
  // it must follow the label's creation, which sets that font.
  QFont tracked = availability->font();
  tracked.setLetterSpacing(QFont::AbsoluteSpacing, 1.5);
  availability->setFont(tracked);
  brandColumn->addWidget(availability, 0, Qt::AlignHCenter);
  column->addWidget(brand, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  auto* message = new QWidget(m_column);
  auto* messageColumn = new QVBoxLayout(message);
  messageColumn->setContentsMargins(0, 0, 0, 0);
  messageColumn->setSpacing(12);
  QLabel* lead = waitlistLabel(QString(), VornTypography::system14Medium, Palette::textSecondary(), message);
  // Rich text only for the line spacing; the words are fixed.
  lead->setTextFormat(Qt::RichText);
  lead->setText(
      QStringLiteral("<div style=\"line-height: 130%\">Vorn Studio is currently available<br>"
                     "to a limited number of users.</div>"));
  // Plain wording of the markup above, with a newline for its line break; a change to one text has
  // to be made in the other too.
  lead->setAccessibleName(QStringLiteral("Vorn Studio is currently available\nto a limited number of users."));
  messageColumn->addWidget(lead, 0, Qt::AlignHCenter);
  messageColumn->addWidget(waitlistLabel(QStringLiteral("We'll reach out when a spot opens up for you."),
                                         VornTypography::system12, Palette::textTertiary(), message),
                           0, Qt::AlignHCenter);
  column->addWidget(message, 0, Qt::AlignHCenter);
  column->addSpacing(8);

  m_button =
      new UnderlinedTextButton(QStringLiteral("Sign in with a different account"), Palette::textTertiary(), m_column);
  VornFoundation::setAccessibility(m_button, QStringLiteral("waitlist-different-account-button"),
                                   QStringLiteral("Sign in with a different account"));
  connect(m_button, &QAbstractButton::clicked, this, &WaitlistView::useDifferentAccount);
  column->addWidget(m_button, 0, Qt::AlignHCenter);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(24, 24, 24, 24);
  outer->addWidget(m_column, 0, Qt::AlignCenter);

  // Absent until it appears: faded out at 97 % of its size.
  m_column->setGraphicsEffect(new VornFoundation::PresenceEffect(entranceTransition(), 0.0, m_column));
}

// Shared by the hidden start state and the animation, so that both use the same scale and anchor
// and the column does not jump when the entrance begins.
VornFoundation::PresenceTransition WaitlistView::entranceTransition() {
  return VornFoundation::PresenceTransition::scaled(kEntranceScale, VornFoundation::PresenceAnchor::centre);
}

// Changes nothing in the view itself; leaving the screen is up to whoever shows it.
void WaitlistView::useDifferentAccount() { m_host->signOut(); }

void WaitlistView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_appeared) animateIn();
}

void WaitlistView::animateIn() {
  // The method is public, so it guards itself as well as being guarded in showEvent. The flag is
  // never reset, and a view hidden and shown again does not replay its entrance.
  if (m_appeared) return;
  m_appeared = true;
  const int milliseconds = VornFoundation::motionMilliseconds(entranceSeconds(m_host->effectsIntensity()));
  // The column grows in as it fades (shown in full it draws without the effect, which would render it off screen
  // on every paint); the backdrop fades in with it: the whole screen comes in with one transition.
  m_entrance = VornFoundation::playPresence(m_column, true, entranceTransition(), milliseconds);
  // Without an animation there are no ticks, and the update below is then the one repaint
  // requested here. The empty overload picks the update that takes no arguments.
  if (m_entrance) connect(m_entrance, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
  update();
}

void WaitlistView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // With the effect at 0.4 the backdrop is drawn at 0.4 too; once the column has no effect, it is
  // drawn in full.
  const VornFoundation::PresenceEffect* entering = VornFoundation::presenceEffect(m_column);
  painter.setOpacity(entering ? entering->opacity() : 1.0);
  m_backdrop.paint(painter, QRectF(rect()), {0.85, 0.3, 400});
}

}  // namespace vorn
