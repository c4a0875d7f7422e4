/*
 * Drives the sign-in screen as a loop: host signals, typed text and clicks change members or host
 * fields, and refresh() redraws the card from them. step() derives the current step from the
 * host's tokens and one local flag; its rows are rebuilt only when step, mode or code kind
 * changes. Changes made through the screen's own controls go through withFormChange(), which
 * starts the cross-fade before the change and refreshes after it. applyReveal() decides separately
 * whether hero, card and loading status are present. The legal documents load in a coroutine whose
 * answer counts only while its generation is current.
 */
#include "backend/views/SignInView.h"

#include "backend/VornError.h"
#include "backend/views/AuthLegalLink.h"
#include "backend/views/SignInFieldGroup.h"
#include "backend/views/SignInHost.h"
#include "design/controls/ActionButton.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/Badge.h"
#include "design/controls/SegmentedControl.h"
#include "design/foundation/ControlConventions.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/interaction/FocusScope.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/Logging.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>
#include <utility>

namespace vorn {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;

namespace {

// Length of the reveal and of a mode change before the host's effects intensity scales it. Step
// changes start from kStateAnimationSeconds instead.
constexpr double kFormAnimationBaseSeconds = 0.32;
constexpr double kCardCornerRadius = 16;
constexpr double kCardShadowRadius = 24;
// Also widens the room under the card in shadowRoom(), so a larger offset moves the shadow and
// makes the widget taller by the same amount.
constexpr double kCardShadowOffset = 12;
// The gap seen between the hero and the card's edge. The layout spacing is smaller where the card
// widget carries shadow room above that edge.
constexpr double kColumnSpacing = 32;

// User-perceived characters, so an accented letter typed as two code points counts once.
int characterCount(const QString& text) {
  // The finder starts at 0 and each call moves to the end of the next grapheme, giving -1 once
  // there is none. An "e" followed by a combining accent counts 1, and an empty text counts 0.
  QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
  int count = 0;
  while (finder.toNextBoundary() != -1) ++count;
  return count;
}

// Trims spaces and tabs but not line breaks.
QString trimmedOfSpacesAndTabs(const QString& text) {
  // A tab is a control character, not a space separator, so it needs its own test. Line breaks
  // match neither test and stay: " \tAda\n" becomes "Ada\n", and a text of blanks only becomes
  // empty.
  auto isBlank = [](QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; };
  qsizetype start = 0;
  qsizetype end = text.size();
  while (start < end && isBlank(text.at(start))) ++start;
  while (end > start && isBlank(text.at(end - 1))) --end;
  return text.mid(start, end - start);
}

// Takes a widget out of the tree at once and deletes it once the handlers that may be running on it have returned.
void retireWidget(QWidget* widget) {
  // Null is accepted, so callers need not test first. The pointer comes by value: a caller that
  // keeps it in a member has to overwrite that member afterwards, or it would point at a widget
  // about to be deleted.
  if (!widget) return;
  widget->hide();
  widget->setParent(nullptr);
  widget->deleteLater();
}

// The form's frame: a rounded fill, a hairline and, on the entry canvas, a soft shadow under it. The shadow's room
// is part of the widget, outside the card.
class SignInCard : public QWidget {
 public:
  SignInCard(SignInPresentation presentation, QWidget* parent) : QWidget(parent), m_presentation(presentation) {}

  // The single source for the space around the card: buildCard() adds it to width and margins, the
  // constructor takes it off the column spacing, and the cross-fade gets it to find the card's
  // real edge.
  QMargins shadowRoom() const {
    if (m_presentation == SignInPresentation::standalone) return {};
    // The shadow is shifted down by 12, so the bottom needs 24 + 12 = 36 while the other sides
    // keep 24.
    return QMargins(24, 24, 24, 24 + static_cast<int>(kCardShadowOffset));
  }
  QRectF cardRect() const { return QRectF(rect()).marginsRemoved(QMarginsF(shadowRoom())); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF card = cardRect();
    const bool onCanvas = m_presentation == SignInPresentation::entryCanvas;
    if (onCanvas) {
      // Painted before the fill, so that the card covers the part of the shadow that lies under
      // it.
      VornFoundation::SoftShadow::paint(painter, card, kCardCornerRadius, QColor(0, 0, 0, 61), kCardShadowRadius,
                                        QPointF(0, kCardShadowOffset));
    }
    QPainterPath shape;
    shape.addRoundedRect(card, kCardCornerRadius, kCardCornerRadius);
    painter.fillPath(shape, onCanvas ? Palette::withOpacity(Palette::background(), 0.96)
                                     : Palette::withOpacity(Palette::surface(), 0.9));
    QPainterPath outline;
    // Inset by 0.25, half the 0.5 pen width, so that the stroke's outer edge falls on the card's
    // edge instead of reaching past it.
    outline.addRoundedRect(card.adjusted(0.25, 0.25, -0.25, -0.25), kCardCornerRadius, kCardCornerRadius);
    painter.setPen(QPen(Palette::withOpacity(Palette::textPrimary(), 0.12), 0.5));
    painter.drawPath(outline);
  }

 private:
  SignInPresentation m_presentation;
};

// "Back to sign in": centred text in a 28-point frame that fills the width; the whole frame takes clicks.
class BackToSignInButton : public QAbstractButton {
 public:
  explicit BackToSignInButton(QWidget* parent) : QAbstractButton(parent) {
    setText(QStringLiteral("Back to sign in"));
    // Tab reaches the button, but a click does not move the keyboard focus to it.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(28);
    setAccessibleName(text());
  }
  QSize sizeHint() const override { return QSize(120, 28); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    // Disabled is tested first, so a button that is both disabled and down is drawn at 0.48.
    painter.setOpacity(!isEnabled() ? 0.48 : isDown() ? 0.7 : 1.0);
    painter.setFont(VornTypography::system12Medium.font());
    painter.setPen(Palette::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, text());
  }
};

// A hairline, "or continue with email", a hairline.
class EmailDivider : public QWidget {
 public:
  EmailDivider(QColor textColor, QWidget* parent) : QWidget(parent), m_textColor(textColor) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(kText);
  }
  QSize sizeHint() const override {
    return QSize(200, static_cast<int>(std::ceil(QFontMetricsF(VornTypography::system10Medium.font()).height())));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    const QFont font = VornTypography::system10Medium.font();
    const QFontMetricsF metrics(font);
    const double textWidth = metrics.horizontalAdvance(kText);
    // What is left after the text and an 8-point gap on each side, shared by the two lines. At
    // width 372 with text 120 wide each line is (372 - 120 - 16) / 2 = 118: lines at 0 to 118 and
    // 254 to 372, text at 126 to 246. The lower bound of 0 keeps a narrow widget from getting
    // lines of negative width.
    const double lineWidth = std::max(0.0, (width() - textWidth - 16) / 2);
    const double middle = height() / 2.0;
    const QColor hairline = Palette::withOpacity(Palette::border(), 0.4);
    // Raised by 0.25, half the line's thickness, so that the line is centred on the middle of the
    // text's height.
    painter.fillRect(QRectF(0, middle - 0.25, lineWidth, 0.5), hairline);
    painter.fillRect(QRectF(width() - lineWidth, middle - 0.25, lineWidth, 0.5), hairline);
    painter.setFont(font);
    painter.setPen(m_textColor);
    painter.drawText(QRectF(lineWidth + 8, 0, textWidth, height()), Qt::AlignCenter, kText);
  }

 private:
  // The same string is measured, drawn and given as the accessible name, so the three cannot drift
  // apart.
  static inline const QString kText = QStringLiteral("or continue with email");
  QColor m_textColor;
};

QWidget* brandLockup(QWidget* parent) {
  auto* lockup = new QWidget(parent);
  auto* row = new QHBoxLayout(lockup);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(new BrandWordmark(VornTypography::wordmarkSignIn, VornTypography::wordmarkSignInItalic, lockup), 0,
                 Qt::AlignVCenter);
  row->addWidget(
      new VornFoundation::Badge({QStringLiteral("Experimental"), VornFoundation::BadgeStyle::accent}, lockup), 0,
      Qt::AlignVCenter);
  return lockup;
}

// The callers pass `enabled` as true; refresh() then sets it from the host's busy state on each
// pass, so the value given here holds only until the first refresh after the step is built.
ActionButtonOptions textButtonOptions(const QString& title, const QString& identifier, std::optional<QString> label,
                                      bool enabled, std::function<void()> action) {
  ActionButtonOptions options;
  options.title = title;
  options.role = ActionButtonRole::text;
  options.size = ActionButtonSize::compact;
  options.isEnabled = enabled;
  options.isLoading = false;
  options.minimumWidth = 0;
  options.fillWidth = false;
  options.accessibilityLabel = std::move(label);
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

// The form's main buttons: the auth size, as wide as the card's rows.
ActionButtonOptions cardButtonOptions(const QString& title, ActionButtonRole role, double width,
                                      std::optional<QString> label, std::optional<QString> identifier,
                                      std::function<void()> action) {
  // Fields not set here, such as isEnabled and isLoading, keep the defaults of the options type
  // until refresh() fills them in for the button concerned.
  ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.size = ActionButtonSize::auth;
  options.minimumWidth = width;
  options.accessibilityLabel = std::move(label);
  options.accessibilityIdentifier = std::move(identifier);
  options.action = std::move(action);
  return options;
}

// The child is added with an alignment and no stretch, so it keeps its own width instead of
// filling the row. Centred is only the default: "Forgot password?" passes Qt::AlignRight.
QWidget* centredInRow(QWidget* child, QWidget* parent, Qt::Alignment alignment = Qt::AlignHCenter) {
  auto* frame = new QWidget(parent);
  auto* row = new QHBoxLayout(frame);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  row->addWidget(child, 0, alignment);
  return frame;
}

}  // namespace

// Used both as the mode picker's segment title and, through submitTitle(), as the submit button's
// title on the credentials step; a change of wording here changes both.
QString SignInView::rawValue(AuthMode mode) {
  return mode == AuthMode::register_ ? QStringLiteral("Create account") : QStringLiteral("Sign in");
}

SignInView::SignInView(SignInHost* host, SignInPresentation presentation, bool animatesOnAppear, AuthMode mode,
                       bool isForgotPasswordMode, QWidget* parent)
    : QWidget(parent),
      m_host(host),
      m_mode(mode),
      m_isForgotPasswordMode(isForgotPasswordMode),
      m_focus(std::make_shared<VornFoundation::FocusGroup<Field>>()),
      m_presentation(presentation),
      m_animatesOnAppear(animatesOnAppear),
      m_network(new QNetworkAccessManager(this)) {
  VornFoundation::installAccessibilityFactory();
  VornFoundation::setAccessibility(this, QStringLiteral("auth-sign-in-root"), QStringLiteral("Authentication"));
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);

  m_column = new QWidget(this);
  m_column->setObjectName(QStringLiteral("auth-content-column"));
  auto* column = new QVBoxLayout(m_column);
  column->setContentsMargins(0, 0, 0, 0);
  // Hero and card are built before the spacing is set, because the spacing depends on the card's
  // shadow room.
  buildHero();
  buildCard();
  // On the entry canvas 32 - 24 = 8, as the card's own 24 points of shadow room make up the rest;
  // standalone there is no room and the full 32 is used.
  column->setSpacing(static_cast<int>(kColumnSpacing) - static_cast<SignInCard*>(m_card)->shadowRoom().top());
  column->addWidget(m_hero, 0, Qt::AlignHCenter);
  column->addWidget(m_card, 0, Qt::AlignHCenter);
  buildLoadingStatus();

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(16, 16, 16, 16);
  // The form column and the loading status share one grid cell, so they lie over each other at the
  // same centre and applyReveal() can swap them without a move.
  grid->addWidget(m_column, 0, 0, Qt::AlignCenter);
  grid->addWidget(m_loadingStatus, 0, 0, Qt::AlignCenter);
  for (QWidget* part : {m_hero, m_card, m_loadingStatus}) {
    // reveal() hides parts that are not present. Keeping their size in the layout stops the rest
    // of the column from shifting when the hero, card or status comes or goes.
    QSizePolicy policy = part->sizePolicy();
    policy.setRetainSizeWhenHidden(true);
    part->setSizePolicy(policy);
  }

  // Seeded from the host, so that a challenge already pending when the screen is made is
  // recognised as ended when its token goes.
  m_hadMFAToken = m_host->pendingMFAToken().has_value();
  auto redraw = [this] { refresh(); };
  connect(m_host, &SignInHost::isAuthenticatingChanged, this, [this] {
    // True when a flow has ended without an error, the last action started here was the reset
    // request and its step is still shown. m_pendingAuthAction is not cleared when a flow ends,
    // which is what makes this test possible.
    const bool sentResetEmail = !m_host->isAuthenticating() && !m_host->authError() &&
                                m_pendingAuthAction == AuthPendingAction::forgotPassword &&
                                step() == Step::forgotPassword;
    // Has to come before the focus is given back: it enables the inputs again, and Qt gives no
    // keyboard focus to a disabled widget.
    refresh();
    if (!m_host->isAuthenticating()) returnFocusAfterRefusal();
    // The field was disabled while the e-mail went, which took its focus: it comes back to the address, where the
    // notice below it is read and a mistyped address is mended.
    if (sentResetEmail && isVisible()) moveFocus(Field::email);
  });
  connect(m_host, &SignInHost::authErrorChanged, this, redraw);
  connect(m_host, &SignInHost::pendingPasswordResetTokenChanged, this, redraw);
  connect(m_host, &SignInHost::pendingVerificationEmailChanged, this, redraw);
  connect(m_host, &SignInHost::isResendingVerificationEmailChanged, this, redraw);
  connect(m_host, &SignInHost::authNoticeChanged, this, [this] {
    // Runs before the redraw because it can change mode and step; refresh() then builds the
    // resulting step directly instead of first drawing the one being left.
    handleAuthNoticeChange();
    refresh();
  });
  connect(m_host, &SignInHost::pendingMFATokenChanged, this, [this] {
    // Clears the code before the redraw, so that the fields are drawn from the cleared values.
    handleMFAChallengeChange();
    refresh();
  });
  connect(m_host, &SignInHost::hasCompletedInitialSessionValidationChanged, this, [this] {
    // Validation changes only which parts are present, so the card's contents need no refresh()
    // here.
    applyReveal(true);
    Q_EMIT stateChanged();
  });
  // Builds the first step and fills every slot, after which applyReveal() sets the starting
  // presence of the parts without a fade.
  refresh();
  applyReveal(false);
}

SignInView::~SignInView() {
  // An answer still on its way finds a newer generation and leaves the screen alone.
  ++m_legalGeneration;
}

// --- Computed values -------------------------------------------------------------------------------------------

SignInView::Step SignInView::step() const {
  // The order is a priority: a pending second factor wins over a reset token, and both win over
  // the local forgot-password flag. With the flag set and a reset token present the step is
  // newPassword; once that token is cleared, the same flag shows forgotPassword.
  if (m_host->pendingMFAToken()) return Step::mfa;
  if (m_host->pendingPasswordResetToken()) return Step::newPassword;
  if (m_isForgotPasswordMode) return Step::forgotPassword;
  return Step::credentials;
}

bool SignInView::isSecondaryStep() const { return step() != Step::credentials; }

// Surrounding white space is ignored, as submit() trims the code too. " 123456 " passes as an
// authenticator code, and "abcd-efgh-ijkl" passes as a recovery code because its 12 letters count
// and its dashes do not.
bool SignInView::isMFACodeValid(const QString& code, bool usesRecoveryCode) {
  const QString trimmed = code.trimmed();
  if (!usesRecoveryCode) {
    // Both tests are needed: the first counts user-perceived characters, while the loop looks at
    // code points. A digit with a combining mark counts once here but fails below on the mark.
    if (characterCount(trimmed) != 6) return false;
    for (const char32_t point : trimmed.toUcs4()) {
      if (!QChar::isNumber(point)) return false;
    }
    return true;
  }
  int counted = 0;
  for (const char32_t point : trimmed.toUcs4()) {
    if (QChar::isLetter(point) || QChar::isNumber(point)) ++counted;
  }
  // At least 12 letters or digits. Separators may be typed or left out, since they are skipped in
  // the count and not rejected.
  return counted > 11;
}

// The one rule for sending the form: refresh() enables the submit button by it, submitIfValid()
// tests it for the Return key, and validationMessage() gives no hint once it holds.
bool SignInView::canSubmit() const {
  // An '@' anywhere is the whole local check of an address; anything further is left to the host's
  // flow.
  const bool hasAt = m_email.contains(QLatin1Char('@'));
  switch (step()) {
    case Step::mfa:
      return isMFACodeValid(m_mfaCode, m_usesRecoveryCode);
    case Step::newPassword:
      // The length is counted in user-perceived characters, but the comparison is of the exact
      // strings.
      return characterCount(m_newPassword) >= 8 && m_newPassword == m_confirmPassword;
    case Step::forgotPassword:
      return hasAt;
    case Step::credentials:
      if (m_mode == AuthMode::register_) {
        // The minimum length applies only when an account is created. Signing in below asks just
        // for a non-empty password and does not measure an existing one.
        return hasAt && characterCount(m_password) >= 8 && !trimmedOfSpacesAndTabs(m_displayName).isEmpty();
      }
      return hasAt && !m_password.isEmpty();
  }
  return false;
}

// No message does not mean that the form can be sent. It is also empty while a flow runs and for
// some incomplete input: on the forgot-password step "ada" gives no hint, yet the button stays
// disabled for want of an '@'.
std::optional<QString> SignInView::validationMessage() const {
  if (canSubmit() || m_host->isAuthenticating()) return std::nullopt;
  switch (step()) {
    case Step::mfa:
      return m_usesRecoveryCode ? QStringLiteral("Enter one of your recovery codes")
                                : QStringLiteral("Enter your 6-digit authentication code");
    case Step::newPassword:
      // Length comes before equality, so the person is told about one thing at a time: "abc" and
      // "abd" give the length message, and two different passwords of 8 or more characters give
      // the match message.
      if (characterCount(m_newPassword) <= 7) return QStringLiteral("Password must be 8+ characters");
      if (m_newPassword != m_confirmPassword) return QStringLiteral("Passwords must match");
      return std::nullopt;
    case Step::forgotPassword:
      if (m_email.isEmpty()) return QStringLiteral("Enter your email");
      return std::nullopt;
    case Step::credentials:
      if (m_mode == AuthMode::register_) {
        // The length hint waits until a name has been entered, so an untouched create-account form
        // shows no hint.
        if (!trimmedOfSpacesAndTabs(m_displayName).isEmpty() && characterCount(m_password) < 8) {
          return QStringLiteral("Password must be 8+ characters");
        }
        return std::nullopt;
      }
      // With both filled in, what still blocks sending is the missing '@', and that case gets no
      // message.
      if (!m_email.isEmpty() && !m_password.isEmpty()) return std::nullopt;
      return QStringLiteral("Enter your email and password");
  }
  return std::nullopt;
}

QString SignInView::pendingActionLabel() const {
  // With no action recorded the label falls back to the credentials wording, so a flow that was
  // not started from this screen still gets a text.
  switch (m_pendingAuthAction.value_or(AuthPendingAction::credentials)) {
    case AuthPendingAction::google:
      return QStringLiteral("Connecting to Google…");
    case AuthPendingAction::apple:
      return QStringLiteral("Connecting to Apple…");
    case AuthPendingAction::mfa:
      return QStringLiteral("Verifying code…");
    case AuthPendingAction::forgotPassword:
      return QStringLiteral("Sending reset email…");
    case AuthPendingAction::passwordReset:
      return QStringLiteral("Resetting password…");
    case AuthPendingAction::credentials:
      break;
  }
  return m_mode == AuthMode::register_ ? QStringLiteral("Creating account…") : QStringLiteral("Signing in…");
}

QString SignInView::submitTitle() const {
  switch (step()) {
    case Step::mfa:
      return QStringLiteral("Verify Code");
    case Step::newPassword:
      return QStringLiteral("Reset Password");
    case Step::forgotPassword:
      return QStringLiteral("Send Reset Email");
    // The credentials step takes its title from the mode, so it leaves the switch and shares the
    // picker's words.
    case Step::credentials:
      break;
  }
  return rawValue(m_mode);
}

double SignInView::formAnimationSeconds(double intensity) {
  return VornFoundation::effectsScaledDuration(kFormAnimationBaseSeconds, intensity);
}

double SignInView::stepAnimationSeconds(double intensity) {
  return VornFoundation::effectsScaledDuration(VornFoundation::kStateAnimationSeconds, intensity);
}

// The intensity is read from the host on each call, so a changed setting applies from the next
// animation on. The overloads that take the value do not touch the host.
double SignInView::formAnimationSeconds() const { return formAnimationSeconds(m_host->effectsIntensity()); }
double SignInView::stepAnimationSeconds() const { return stepAnimationSeconds(m_host->effectsIntensity()); }

// The width of the rows inside the card; buildCard() adds inset and shadow room on top. The main
// buttons use this value as their minimum width.
double SignInView::cardWidth() const { return m_presentation == SignInPresentation::entryCanvas ? 372 : 320; }
double SignInView::cardInset() const { return m_presentation == SignInPresentation::entryCanvas ? 24 : 16; }

QColor SignInView::mutedTextColor() const {
  return m_presentation == SignInPresentation::entryCanvas ? Palette::withOpacity(Palette::textSecondary(), 0.78)
                                                           : Palette::textTertiary();
}

// --- Actions ---------------------------------------------------------------------------------------------------

void SignInView::submit() {
  // An address pasted with a line break or a space around it is still the address; a password is sent as typed,
  // since its spaces may be part of it.
  const QString email = m_email.trimmed();
  // The fields are disabled while the request runs, which takes the focus from them: a refusal gives it back to
  // the field the person was in, or the one most likely wrong.
  m_focusAfterRefusal = m_focus->focused;
  // No field has the focus, for example when the form was sent from the button. The fallback is
  // one field per step; for credentials it is the password.
  if (!m_focusAfterRefusal) {
    switch (step()) {
      case Step::mfa:
        m_focusAfterRefusal = Field::mfa;
        break;
      case Step::newPassword:
        m_focusAfterRefusal = Field::newPassword;
        break;
      case Step::forgotPassword:
        m_focusAfterRefusal = Field::email;
        break;
      case Step::credentials:
        m_focusAfterRefusal = Field::password;
        break;
    }
  }
  // Clears a Google attempt's mark, which returnFocusAfterRefusal() would otherwise prefer to the
  // field chosen above.
  m_googleAfterRefusal = false;
  switch (step()) {
    case Step::mfa:
      // In each case the action is recorded before the host is called. The host may signal from
      // inside the call, and the refresh() that follows picks the progress text and the loading
      // button by it.
      m_pendingAuthAction = AuthPendingAction::mfa;
      // Trimmed in the same way as in isMFACodeValid(), so what is sent is what was checked.
      m_host->verifyMFA(m_mfaCode.trimmed());
      break;
    case Step::newPassword:
      m_pendingAuthAction = AuthPendingAction::passwordReset;
      m_host->resetPassword(m_newPassword);
      break;
    case Step::credentials:
      m_pendingAuthAction = AuthPendingAction::credentials;
      if (m_mode == AuthMode::register_) {
        m_host->registerAccount(email, m_password, m_displayName);
      } else {
        m_host->signIn(email, m_password);
      }
      break;
    case Step::forgotPassword:
      m_pendingAuthAction = AuthPendingAction::forgotPassword;
      m_host->requestPasswordReset(email);
      break;
  }
  // Redraws once more, so the screen is up to date even when the call raised no signal.
  refresh();
}

void SignInView::returnFocusAfterRefusal() {
  // Both targets are taken and cleared before any return. A flow that succeeds therefore leaves
  // nothing behind that a later, unrelated error could use to move the focus.
  const std::optional<Field> field = std::exchange(m_focusAfterRefusal, std::nullopt);
  const bool google = std::exchange(m_googleAfterRefusal, false);
  // Only a flow that ended with an error gives the focus back, and a hidden screen does not take
  // it.
  if (!m_host->authError() || !isVisible()) return;
  if (google) {
    // The refusal may have come with a step on which the button is hidden; the focus then stays
    // where it is.
    if (m_googleButton->isVisible() && m_googleButton->isEnabled()) m_googleButton->setFocus(Qt::OtherFocusReason);
    return;
  }
  // A step the refusal moved on to has no such field, and none takes it.
  if (field) moveFocus(*field);
}

// The way in for the Return key, which works even while the submit button is disabled. submit()
// makes no check of its own, so a new caller should come through here unless its control follows
// canSubmit().
void SignInView::submitIfValid() {
  if (canSubmit()) submit();
}

void SignInView::moveFocus(Field field) {
  // Focus is stated in the group that the fields share, not set on a widget. The refresh() after
  // it goes through the fields of the current step.
  m_focus->focused = field;
  refresh();
}

void SignInView::setMode(AuthMode mode) {
  // Remembered before the change, because m_mode already has the new value when the load is
  // reconsidered below.
  const bool wasRegister = m_mode == AuthMode::register_;
  // The mode change runs inside the form animation: the card's look and height ease to the other mode's.
  withFormChange(mode == m_mode ? 0.0 : formAnimationSeconds(), [this, mode] {
    // Choosing the current mode again gets a zero duration but still runs this: it leaves the
    // forgot-password step and clears error and notice.
    m_mode = mode;
    m_isForgotPasswordMode = false;
    m_host->clearAuthError();
    m_host->clearAuthNotice();
  });
  // The legal documents' load follows whether the mode is create-account: a change restarts it.
  if (wasRegister != (m_mode == AuthMode::register_)) {
    // Makes an answer on its way stale. finishLegal() drops a stale run before it resets the
    // loading flag, so the flag has to be reset here, or no later load could start.
    ++m_legalGeneration;
    m_isLoadingLegal = false;
    // Before the first show nothing is loaded; showEvent() starts the load for whatever mode is
    // set by then.
    if (m_hasAppeared) loadLegalDocumentsIfNeeded();
  }
}

void SignInView::continueWithGoogle() {
  // A refusal of this flow returns the focus to the Google button, so a field left over from an
  // earlier submit() must not compete with it.
  m_focusAfterRefusal.reset();
  m_googleAfterRefusal = true;
  m_pendingAuthAction = AuthPendingAction::google;
  m_host->signInWithGoogle();
  refresh();
}

void SignInView::resendVerification() { m_host->resendVerificationEmail(); }

// Sets the two appeared flags and leaves the rest to applyReveal(), which also waits for session
// validation. If the flags are set first, the parts stay hidden until the host's signal arrives
// and then come in together.
void SignInView::revealOnAppear() {
  if (!m_animatesOnAppear) {
    m_brandAppeared = true;
    m_formAppeared = true;
    applyReveal(false);
    return;
  }
  m_brandAppeared = true;
  applyReveal(true);
  // The timer is tied to this widget, so its callback does not run once the screen is destroyed.
  QTimer::singleShot(kFormRevealDelayMilliseconds, this, [this] {
    m_formAppeared = true;
    applyReveal(true);
  });
}

void SignInView::loadLegalDocumentsIfNeeded() {
  // Documents already received are kept for the life of the screen. After a failure both the
  // documents and the loading flag are unset, so the next switch to create-account tries again.
  if (m_mode != AuthMode::register_ || m_legalDocuments || m_isLoadingLegal) return;
  m_isLoadingLegal = true;
  // Each run gets its own number; finishLegal() compares it with the latest to tell whether the
  // run still counts.
  const quint64 generation = ++m_legalGeneration;
  // The returned task is not kept: a QCoro task starts at once and runs to its end without its
  // handle. The view goes in as a QPointer because the answer can arrive after the view is gone.
  fetchLegal(QPointer<SignInView>(this), generation, m_host->fetchLegalDocuments());
}

// The parameters are taken by value, so they live in the coroutine's frame across the wait. A
// reference to a caller's local would dangle once the caller returned at the first suspension.
QCoro::Task<> SignInView::fetchLegal(QPointer<SignInView> self, quint64 generation,
                                     QCoro::Task<LegalDocumentsResponse> request) {
  std::optional<LegalDocumentsResponse> response;
  QString failure;
  try {
    response = co_await request;
  } catch (...) {
    // The exception becomes text here, while it is still the current one. No exception leaves the
    // request's wait, so finishLegal() hears of failures as well as answers.
    failure = describeError(std::current_exception());
  }
  // Tested after the wait, not before: the pointer turns null if the view was destroyed in the
  // meantime.
  if (self) self->finishLegal(generation, std::move(response), failure);
}

void SignInView::finishLegal(quint64 generation, std::optional<LegalDocumentsResponse> response,
                             const QString& failure) {
  // A run the mode change or the screen's end cancelled ends without a word.
  if (generation != m_legalGeneration) return;
  m_isLoadingLegal = false;
  // A failure is only logged. The links keep having no document, and the rest of the form stays
  // usable.
  if (!response) {
    logNonFatal(logAuth(), QStringLiteral("Could not load signup legal links"), failure);
    return;
  }
  // The pages are made from the response before the next line moves it into the member; the other
  // order would read a moved-from object.
  m_legalDocumentPages = VornFoundation::LegalDocumentPage::pages(response->documents, m_host->webHost(), m_network);
  m_legalDocuments = std::move(response);
  refresh();
}

void SignInView::clearAuthError() { m_host->clearAuthError(); }

void SignInView::toggleRecoveryCode() {
  // The two kinds of code have different formats, so what was typed is dropped. The kind is part
  // of the StepKey, so the refresh() after this rebuilds the step with the other label,
  // placeholder and symbol.
  withStepAnimation([this] {
    m_usesRecoveryCode = !m_usesRecoveryCode;
    m_mfaCode.clear();
    m_host->clearAuthError();
  });
}

void SignInView::cancelMFAChallenge() {
  withStepAnimation([this] {
    m_mfaCode.clear();
    m_usesRecoveryCode = false;
    // The host's fields are touched only while a challenge is pending, so a late click does not
    // wipe an error or notice that belongs to another step.
    if (m_host->pendingMFAToken()) {
      m_host->clearPendingMFAToken();
      m_host->clearAuthError();
      m_host->clearAuthNotice();
    }
  });
}

void SignInView::requestNewResetEmail() {
  withStepAnimation([this] {
    m_newPassword.clear();
    m_confirmPassword.clear();
    // Set before the token is cleared. If the host signals from inside that call, step() already
    // answers forgotPassword; in the other order the credentials step would be built for a moment.
    m_isForgotPasswordMode = true;
    m_host->clearPendingPasswordResetToken();
    m_host->clearAuthError();
    m_host->clearAuthNotice();
  });
}

void SignInView::showForgotPassword(bool shown) {
  withStepAnimation([this, shown] {
    // The address is the same member on both steps, so what was typed on one is there on the
    // other.
    m_isForgotPasswordMode = shown;
    m_host->clearAuthError();
    m_host->clearAuthNotice();
    // The button that had the focus goes with its step: back on sign-in the person goes on where the address leaves
    // them.
    if (!shown) m_focus->focused = credentialsFocus();
  });
}

SignInView::Field SignInView::credentialsFocus() const {
  return m_email.trimmed().isEmpty() ? Field::email : Field::password;
}

void SignInView::withStepAnimation(const std::function<void()>& change) {
  // The form fades from one step to the next, and the card's height eases from one step's to the other's.
  withFormChange(stepAnimationSeconds(), change);
}

// The order is fixed: start the cross-fade while the old rows are still in the card, make the
// change, then refresh() to the new look. A change made before the call would leave no old look to
// fade from.
void SignInView::withFormChange(double seconds, const std::function<void()>& change) {
  // Before the first show there is nothing on screen to fade from, so the change is made directly.
  if (m_hasAppeared) {
    // The old rows are shown inside the card as it is at each frame: a card that shrinks covers them at its edge.
    VornFoundation::crossFadeResizing(m_card, VornFoundation::PresenceTransition::fade(),
                                      VornFoundation::motionMilliseconds(seconds),
                                      {static_cast<SignInCard*>(m_card)->shadowRoom(), kCardCornerRadius});
  }
  change();
  // The cross-fade covers every row that comes or goes, the validation hint among them: the hint takes its new place
  // in the new look at once, or it would keep its room through a fade of its own and the card would jump once that
  // ended.
  const bool wasInFormChange = std::exchange(m_inFormChange, true);
  refresh();
  // Puts back the earlier value instead of false, so a change nested in another one does not end
  // the outer one's state early.
  m_inFormChange = wasInFormChange;
}

void SignInView::openLegalDocument(const LegalDocumentDTO& document) {
  // The pages are filled in by finishLegal() and looked up by the document's kind. A kind without
  // a page leaves nothing to present, and no viewer is made.
  const auto page = m_legalDocumentPages.find(document.kind);
  m_presentedLegalDocument = page == m_legalDocumentPages.end() ? nullptr : page->second;
  if (m_viewer) retireWidget(m_viewer);
  if (m_presentedLegalDocument) {
    m_viewer = new VornFoundation::LegalDocumentViewer(
        m_presentedLegalDocument, [this] { dismissLegalDocument(); }, this);
    // The viewer is a child of the screen but not in its layout, so its size is set by hand here
    // and again in resizeEvent(). It is raised so that it lies over the form.
    m_viewer->setGeometry(rect());
    m_viewer->show();
    m_viewer->raise();
  }
  Q_EMIT stateChanged();
}

void SignInView::dismissLegalDocument() {
  m_presentedLegalDocument.reset();
  // Dismissed from the viewer's own handlers: it leaves the tree now and goes once they have returned.
  retireWidget(m_viewer);
  // resizeEvent() tests this pointer, so it must not keep the address of a widget that is waiting
  // to be deleted.
  m_viewer = nullptr;
  Q_EMIT stateChanged();
}

// --- Reactions -------------------------------------------------------------------------------------------------

void SignInView::handleAuthNoticeChange() {
  const std::optional<AuthNotice> notice = m_host->authNotice();
  if (notice && notice->kind == AuthNotice::Kind::passwordResetComplete && m_isForgotPasswordMode) {
    // The notice says to sign in with the new password: the card shows the sign-in step it means, not the reset
    // request the person came through.
    m_isForgotPasswordMode = false;
    // The password is set now, so both copies are dropped from the screen's state and the password
    // field on sign-in keeps its own value.
    m_newPassword.clear();
    m_confirmPassword.clear();
    m_focus->focused = credentialsFocus();
    return;
  }
  // setMode() is not used for the switch below, because it would clear the very notice being
  // handled.
  if (!notice || notice->kind != AuthNotice::Kind::checkEmailVerification || m_mode != AuthMode::register_) return;
  // After a registration that needs its address verified, the person lands on sign-in with the address kept.
  m_mode = AuthMode::signIn;
  // The passwords go while m_email stays, which leaves only the password to be typed again.
  m_password.clear();
  m_confirmPassword.clear();
  // The documents are wanted only in create-account mode. As in setMode(), the number makes a
  // running load stale and the flag is reset by hand, so a return to that mode can load again.
  ++m_legalGeneration;
  m_isLoadingLegal = false;
}

void SignInView::handleMFAChallengeChange() {
  const bool hasToken = m_host->pendingMFAToken().has_value();
  // Acts only when a token goes from present to absent. A token replaced by another keeps the
  // typed code and the chosen kind.
  if (m_hadMFAToken && !hasToken) {
    m_mfaCode.clear();
    m_usesRecoveryCode = false;
  }
  m_hadMFAToken = hasToken;
}

bool SignInView::focusNextPrevChild(bool next) {
  // Tab goes round the screen's controls in the order the card shows them (the steps are ordered on each rebuild,
  // see refresh()). The window's own order would not: a text field's frame hands its focus to the field, and stays
  // where the frame was made when the field is ordered, so Tab past the step's last control met the frame again and
  // went back to its field, never reaching the mode picker and Google.
  if (VornFoundation::FocusScope::moveFocus(this, next)) return true;
  // Qt's own order is the fallback when the scope did not move the focus.
  return QWidget::focusNextPrevChild(next);
}

void SignInView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A widget is shown again each time its window returns from being hidden; the reveal and the
  // first load belong to the first time only.
  if (m_hasAppeared) return;
  // From here on withFormChange() cross-fades and the validation hint fades; before this both
  // change at once.
  m_hasAppeared = true;
  revealOnAppear();
  loadLegalDocumentsIfNeeded();
}

void SignInView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  if (m_viewer) m_viewer->setGeometry(rect());
}

void SignInView::paintEvent(QPaintEvent*) {
  // On the entry canvas the screen draws no ground of its own, and what lies behind it shows
  // around the card.
  if (m_presentation != SignInPresentation::standalone) return;
  QPainter painter(this);
  // The canvas colour has opacity 0.72 at the centre and 0.22 midway, and the shade is clear at a
  // radius of 350.
  m_backdrop.paint(painter, QRectF(rect()), {0.72, 0.22, 350});
}

// --- Reveal ----------------------------------------------------------------------------------------------------

double SignInView::heroOpacity() const { return VornFoundation::presenceProgress(m_hero); }

double SignInView::formOpacity() const { return VornFoundation::presenceProgress(m_card); }

void SignInView::reveal(QWidget* widget, bool shown, bool grows, double seconds) {
  // A part that has gone is hidden, so it neither takes clicks nor reaches assistive technology; the hero and the
  // form grow from 97 % about their centres as they fade in.
  const VornFoundation::PresenceTransition transition =
      grows ? VornFoundation::PresenceTransition::scaled(kRevealScale, VornFoundation::PresenceAnchor::centre)
            : VornFoundation::PresenceTransition::fade();
  VornFoundation::setPresent(widget, shown, transition, VornFoundation::motionMilliseconds(seconds));
}

// Puts three conditions into effect. Before validation only the loading status is present. After
// it the status goes, and hero and card come in as soon as their own appeared flag is set, the
// hero's being set first. It can be called again at any change of these inputs.
void SignInView::applyReveal(bool animate) {
  const bool validated = m_host->hasCompletedInitialSessionValidation();
  const double seconds = animate ? formAnimationSeconds() : 0;
  reveal(m_hero, m_brandAppeared && validated, true, seconds);
  reveal(m_card, m_formAppeared && validated, true, seconds);
  reveal(m_loadingStatus, !validated, false, seconds);
  // Until the stored session is checked the form takes no clicks; afterwards the status takes none.
  m_column->setAttribute(Qt::WA_TransparentForMouseEvents, !validated);
  // The status shares the form's grid cell and keeps its size when hidden, so it must let clicks
  // through to the form once validation is done.
  m_loadingStatus->setAttribute(Qt::WA_TransparentForMouseEvents, validated);
}

// --- Building --------------------------------------------------------------------------------------------------

void SignInView::buildLoadingStatus() {
  m_loadingStatus = new QWidget(this);
  VornFoundation::setAccessibility(m_loadingStatus, QStringLiteral("auth-loading-status"),
                                   QStringLiteral("Restoring your session"));
  auto* column = new QVBoxLayout(m_loadingStatus);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(16);
  column->addWidget(brandLockup(m_loadingStatus), 0, Qt::AlignHCenter);
  auto* text =
      authLabel(QStringLiteral("Restoring your session…"), VornTypography::system12, mutedTextColor(), m_loadingStatus);
  VornFoundation::Surface::ActivityRingOptions ring;
  // The ring only shows that something is going on, as the host reports no progress for the
  // session check.
  ring.indeterminate = true;
  ring.diameter = 16;
  auto* indicator = new VornFoundation::Surface::ActivityRing(ring, m_loadingStatus);
  // The entry canvas has the ring above the text, the standalone screen has it below.
  if (m_presentation == SignInPresentation::entryCanvas) {
    column->addWidget(indicator, 0, Qt::AlignHCenter);
    column->addWidget(text, 0, Qt::AlignHCenter);
  } else {
    column->addWidget(text, 0, Qt::AlignHCenter);
    column->addWidget(indicator, 0, Qt::AlignHCenter);
  }
}

void SignInView::buildHero() {
  m_hero = new QWidget(m_column);
  m_hero->setObjectName(QStringLiteral("auth-hero"));
  auto* column = new QVBoxLayout(m_hero);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(brandLockup(m_hero), 0, Qt::AlignHCenter);
  // The label is made without a parent; adding it to the layout gives it to m_hero, which then
  // owns it.
  column->addWidget(
      authLabel(QStringLiteral("Professional AI video studio"), VornTypography::system13, Palette::textTertiary()), 0,
      Qt::AlignHCenter);
}

void SignInView::buildCard() {
  auto* card = new SignInCard(m_presentation, m_column);
  m_card = card;
  m_card->setObjectName(QStringLiteral("auth-form-card"));
  const QMargins room = card->shadowRoom();
  const int inset = static_cast<int>(cardInset());
  // On the entry canvas 372 + 2 * 24 + 24 + 24 = 468, standalone 320 + 2 * 16 = 352. The row
  // margins below take off the same amounts, which leaves cardWidth() for the rows.
  m_card->setFixedWidth(static_cast<int>(cardWidth()) + 2 * inset + room.left() + room.right());
  auto* rows = new QVBoxLayout(m_card);
  rows->setContentsMargins(room.left() + inset, room.top() + inset, room.right() + inset, room.bottom() + inset);
  rows->setSpacing(12);
  // The card's size limits follow its rows, so it gets taller or shorter as rows are shown, hidden
  // or rebuilt.
  rows->setSizeConstraint(QLayout::SetMinAndMaxSize);

  // The pieces of the credential step only: mode picker, header, Google, divider.
  m_primaryPieces = new QWidget(m_card);
  // These pieces share one parent, so refresh() can show or hide them with a single call.
  auto* primary = new QVBoxLayout(m_primaryPieces);
  primary->setContentsMargins(0, 0, 0, 0);
  primary->setSpacing(0);
  QList<VornFoundation::SegmentOf<AuthMode>> segments;
  for (AuthMode mode : {AuthMode::signIn, AuthMode::register_})
    segments.append({mode, rawValue(mode), std::nullopt, false, std::nullopt});
  // The picker holds no mode of its own: it reads m_mode through the binding, and a choice goes
  // through setMode() with its cleanup and animation.
  m_modePicker = VornFoundation::SegmentedControlOf<AuthMode>::make(
      segments,
      VornFoundation::Binding<AuthMode>([this] { return m_mode; }, [this](const AuthMode& mode) { setMode(mode); }), 76,
      true, 40, 48, QStringLiteral("auth-mode-picker"), m_primaryPieces);
  // Inside this piece the form's 12-point row spacing is added by hand, with each piece's own space above it.
  primary->addWidget(m_modePicker);
  // The row spacing of 12 plus the header's own 12 makes 24. The layout's spacing is 0, so each
  // gap here is written out in full.
  primary->addSpacing(12 + 12);
  auto* header = new QWidget(m_primaryPieces);
  auto* headerColumn = new QVBoxLayout(header);
  headerColumn->setContentsMargins(0, 0, 0, 0);
  headerColumn->setSpacing(6);
  m_modeTitle = authLabel({}, VornTypography::system14Medium, Palette::textPrimary(), header);
  m_modeSubtitle = authLabel({}, VornTypography::system12, mutedTextColor(), header);
  m_modeSubtitle->setWordWrap(true);
  headerColumn->addWidget(m_modeTitle);
  headerColumn->addWidget(m_modeSubtitle);
  primary->addWidget(header);
  primary->addSpacing(4 + 12);
  m_googleButton =
      new ActionButton(cardButtonOptions(QStringLiteral("Continue with Google"), ActionButtonRole::secondary,
                                         cardWidth(), QStringLiteral("Continue with Google"),
                                         QStringLiteral("auth-google-button"), [this] { continueWithGoogle(); }),
                       m_primaryPieces);
  primary->addWidget(m_googleButton);
  primary->addSpacing(4 + 12);
  primary->addWidget(new EmailDivider(mutedTextColor(), m_primaryPieces));
  // Only the 4 is added, since this is the last piece: the card's own row spacing of 12 follows
  // it, which gives the same 16 as above.
  primary->addSpacing(4);
  rows->addWidget(m_primaryPieces);

  // The step's slot; the step is built anew when it changes.
  m_stepSlot = new QWidget(m_card);
  auto* stepLayout = new QVBoxLayout(m_stepSlot);
  stepLayout->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(m_stepSlot);

  // The resend button stays in this slot for good and is shown or hidden, while the banner above
  // it is made and removed as the message changes.
  m_noticeSlot = new QWidget(m_card);
  auto* notice = new QVBoxLayout(m_noticeSlot);
  notice->setContentsMargins(0, 0, 0, 0);
  notice->setSpacing(12);
  m_resendButton = new ActionButton(
      cardButtonOptions(QStringLiteral("Resend verification email"), ActionButtonRole::secondary, cardWidth(),
                        QStringLiteral("Resend verification email"), QStringLiteral("auth-resend-verification-button"),
                        [this] { resendVerification(); }),
      m_noticeSlot);
  notice->addWidget(m_resendButton);
  rows->addWidget(m_noticeSlot);

  // Errors have a slot of their own, so an error and a notice can be on screen together and each
  // row can be hidden by itself.
  m_errorSlot = new QWidget(m_card);
  auto* error = new QVBoxLayout(m_errorSlot);
  error->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(m_errorSlot);

  // Its title, label and identifier follow the step (refresh()).
  m_submitButton = new ActionButton(
      cardButtonOptions({}, ActionButtonRole::primary, cardWidth(), std::nullopt, std::nullopt, [this] { submit(); }),
      m_card);
  rows->addWidget(m_submitButton);

  m_validationHint = authLabel({}, VornTypography::system11, mutedTextColor(), m_card);
  m_validationHint->setObjectName(QStringLiteral("auth-validation-hint"));
  m_validationHint->setAlignment(Qt::AlignCenter);
  m_validationHint->setMaximumWidth(320);
  rows->addWidget(m_validationHint, 0, Qt::AlignHCenter);

  m_legalConsent = buildLegalConsent();
  rows->addWidget(m_legalConsent);
}

QWidget* SignInView::buildLegalConsent() {
  auto* consent = new QWidget(m_card);
  consent->setObjectName(QStringLiteral("auth-legal-consent"));
  auto* column = new QVBoxLayout(consent);
  column->setContentsMargins(12, 0, 12, 0);
  column->setSpacing(2);
  auto* sentence =
      authLabel(QStringLiteral("By creating an account, you agree to"), VornTypography::system9, mutedTextColor());
  sentence->setAlignment(Qt::AlignCenter);
  column->addWidget(sentence, 0, Qt::AlignHCenter);
  auto* row = new QHBoxLayout;
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(2);
  // Passed as a function and not as a number, so that a link can ask for the length when it
  // animates and follow a changed intensity.
  auto stepSeconds = [this] { return stepAnimationSeconds(); };
  auto open = [this](const LegalDocumentDTO& document) { openLegalDocument(document); };
  // The links exist from the start, while the documents arrive later; refresh() hands them over
  // through setDocument().
  m_termsLink = new AuthLegalLink({QStringLiteral("Terms of Service"), std::nullopt, Palette::accent(),
                                   Palette::textPrimary(), QStringLiteral("auth-terms-link"), open},
                                  m_host->webHost(), stepSeconds, consent);
  m_privacyLink = new AuthLegalLink({QStringLiteral("Privacy Policy"), std::nullopt, Palette::accent(),
                                     Palette::textPrimary(), QStringLiteral("auth-privacy-link"), open},
                                    m_host->webHost(), stepSeconds, consent);
  // Equal stretches at both ends keep the two links and the "and" together in the middle of the
  // row.
  row->addStretch(1);
  row->addWidget(m_termsLink, 0, Qt::AlignVCenter);
  row->addWidget(authLabel(QStringLiteral("and"), VornTypography::system9, mutedTextColor()), 0, Qt::AlignVCenter);
  row->addWidget(m_privacyLink, 0, Qt::AlignVCenter);
  row->addStretch(1);
  column->addLayout(row);
  return consent;
}

// The subtitle is returned empty through the pointer, which must not be null, and the caller fills
// it in. The header has no parent until the caller adds it to a layout.
QWidget* SignInView::buildStepHeader(const QString& title, QLabel** subtitle) {
  auto* header = new QWidget;
  auto* column = new QVBoxLayout(header);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(3);
  column->addWidget(authLabel(title, VornTypography::system13Semibold, Palette::textPrimary()));
  *subtitle = authLabel({}, VornTypography::system11, mutedTextColor());
  (*subtitle)->setWordWrap(true);
  column->addWidget(*subtitle);
  return header;
}

// The binding keeps `value` as a plain pointer and uses it for as long as the field lives. It has
// to point at a member of this screen; the address of a local would dangle after the step is
// built.
VornFoundation::TextFieldOptions SignInView::fieldOptions(Field field, QString* value) const {
  VornFoundation::TextFieldOptions options;
  // The method is const, but the setter it builds changes the screen later, when the person types.
  SignInView* self = const_cast<SignInView*>(this);
  options.text = VornFoundation::Binding<QString>([value] { return *value; },
                                                  [self, value](const QString& text) {
                                                    *value = text;
                                                    // The text is stored before the host is told, so a
                                                    // refresh() caused by a host signal already judges
                                                    // the new text.
                                                    self->m_host->noteFormEdited();
                                                    // Typing removes the last refusal's message, so an
                                                    // old error does not stand beside corrected input.
                                                    self->clearAuthError();
                                                    // Needed even when there was no error to clear,
                                                    // because the submit button and the hint depend on
                                                    // the text. The text is not part of the StepKey, so
                                                    // a keystroke by itself does not rebuild the field
                                                    // being typed in.
                                                    self->refresh();
                                                  });
  options.presentation = m_presentation == SignInPresentation::entryCanvas
                             ? VornFoundation::TextFieldPresentation::entryCanvas
                             : VornFoundation::TextFieldPresentation::standard;
  // The fields share one focus group and each answers to its own Field value, so a single
  // assignment to the group names the field to have the focus.
  options.focus = VornFoundation::TextFieldFocus::of(m_focus, field);
  return options;
}

SignInFieldGroup* SignInView::makeFieldGroup(const FieldRow& row, QWidget* parent) {
  auto* group = new SignInFieldGroup(Palette::textSecondary(), mutedTextColor(), parent);
  VornFoundation::TextFieldOptions options = fieldOptions(row.field, row.value);
  options.placeholder = row.placeholder;
  options.kind = row.secure ? VornFoundation::TextFieldKind::secure : VornFoundation::TextFieldKind::text;
  options.systemImage = row.systemImage;
  options.accessibilityLabel = row.label;
  options.accessibilityIdentifier = row.identifier;
  // The look has to be complete before this call, since configure() makes the field from the
  // options and takes them over.
  group->configure(row.label, row.hint, std::move(options));
  // May be empty, as for the new-password field; Return then does nothing in that field.
  group->setReturnAction(row.returnAction);
  return group;
}

// Besides returning the content, it adds the step's fields and buttons to m_fieldGroups and
// m_stepButtons, through which refresh() enables and disables them. The caller has to empty both
// lists first and give the returned widget its parent.
QWidget* SignInView::buildStep(Step step) {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  const QString sampleEmail = QStringLiteral("you@example.com");
  // Goes through the check, because Return can be pressed while the submit button is disabled.
  auto submitAction = [this] { submitIfValid(); };
  switch (step) {
    case Step::mfa: {
      QLabel* subtitle = nullptr;
      column->addWidget(buildStepHeader(QStringLiteral("Two-factor authentication"), &subtitle));
      subtitle->setText(m_usesRecoveryCode
                            ? QStringLiteral("Enter one of the recovery codes you saved when you turned 2FA on. "
                                             "Each one works once.")
                            : QStringLiteral("Enter the code from your authenticator app."));
      // Label, placeholder and symbol follow the kind of code. Both placeholders satisfy
      // isMFACodeValid() for their kind: six digits, or twelve letters with dashes between them.
      const QString label =
          m_usesRecoveryCode ? QStringLiteral("Recovery code") : QStringLiteral("Authentication code");
      m_fieldGroups.push_back(
          makeFieldGroup({Field::mfa,
                          &m_mfaCode,
                          label,
                          {},
                          m_usesRecoveryCode ? QStringLiteral("abcd-efgh-ijkl") : QStringLiteral("123456"),
                          false,
                          m_usesRecoveryCode ? QStringLiteral("key") : QStringLiteral("number"),
                          QStringLiteral("auth-mfa-code-field"),
                          submitAction},
                         content));
      column->addWidget(m_fieldGroups.back());
      m_stepButtons.push_back(new ActionButton(textButtonOptions(
          m_usesRecoveryCode ? QStringLiteral("Use my authenticator app") : QStringLiteral("Use a recovery code"),
          QStringLiteral("auth-mfa-recovery-toggle"), std::nullopt, true, [this] { toggleRecoveryCode(); })));
      column->addWidget(centredInRow(m_stepButtons.back(), content));
      auto* cancel = new BackToSignInButton(content);
      cancel->setObjectName(QStringLiteral("auth-mfa-cancel-button"));
      connect(cancel, &QAbstractButton::clicked, this, [this] { cancelMFAChallenge(); });
      // Kept in the same list as the action buttons, so that it too is disabled while a flow runs.
      m_stepButtons.push_back(cancel);
      column->addWidget(cancel);
      break;
    }
    case Step::newPassword: {
      QLabel* subtitle = nullptr;
      column->addWidget(buildStepHeader(QStringLiteral("Reset password"), &subtitle));
      subtitle->setText(QStringLiteral("Choose a new password for your Vorn Studio account."));
      m_fieldGroups.push_back(makeFieldGroup({Field::newPassword,
                                              &m_newPassword,
                                              QStringLiteral("New password"),
                                              {},
                                              QStringLiteral("Create a new password"),
                                              true,
                                              QStringLiteral("lock"),
                                              QStringLiteral("auth-new-password-field"),
                                              {}},
                                             content));
      column->addWidget(m_fieldGroups.back());
      // Only this second field sends the form on Return, since the passwords can match only after
      // it is filled in.
      m_fieldGroups.push_back(makeFieldGroup({Field::confirmPassword,
                                              &m_confirmPassword,
                                              QStringLiteral("Confirm password"),
                                              {},
                                              QStringLiteral("Enter the password again"),
                                              true,
                                              QStringLiteral("lock"),
                                              QStringLiteral("auth-confirm-password-field"),
                                              submitAction},
                                             content));
      column->addWidget(m_fieldGroups.back());
      m_stepButtons.push_back(new ActionButton(
          textButtonOptions(QStringLiteral("Send a new reset email"), QStringLiteral("auth-new-reset-email-button"),
                            QStringLiteral("Send a new reset email"), true, [this] { requestNewResetEmail(); })));
      column->addWidget(centredInRow(m_stepButtons.back(), content));
      break;
    }
    case Step::forgotPassword: {
      QLabel* subtitle = nullptr;
      column->addWidget(buildStepHeader(QStringLiteral("Reset password"), &subtitle));
      subtitle->setText(QStringLiteral("We'll email you a secure reset link."));
      // Uses the same Field value and the same text as the email field of the credentials step.
      // The two do not meet, because only one step is built at a time.
      m_fieldGroups.push_back(makeFieldGroup({Field::email,
                                              &m_email,
                                              QStringLiteral("Email"),
                                              {},
                                              sampleEmail,
                                              false,
                                              QStringLiteral("envelope"),
                                              QStringLiteral("auth-email-field"),
                                              submitAction},
                                             content));
      column->addWidget(m_fieldGroups.back());
      auto* back = new BackToSignInButton(content);
      back->setObjectName(QStringLiteral("auth-back-to-sign-in-button"));
      connect(back, &QAbstractButton::clicked, this, [this] { showForgotPassword(false); });
      m_stepButtons.push_back(back);
      column->addWidget(back);
      break;
    }
    case Step::credentials: {
      const bool registering = m_mode == AuthMode::register_;
      if (registering) {
        // Return leads through the form: name to email, email to password, and password to submit.
        m_fieldGroups.push_back(makeFieldGroup({Field::name,
                                                &m_displayName,
                                                QStringLiteral("Name"),
                                                {},
                                                QStringLiteral("Ada Lovelace"),
                                                false,
                                                QStringLiteral("person"),
                                                QStringLiteral("auth-name-field"),
                                                [this] { moveFocus(Field::email); }},
                                               content));
        column->addWidget(m_fieldGroups.back());
      }
      m_fieldGroups.push_back(makeFieldGroup({Field::email,
                                              &m_email,
                                              QStringLiteral("Email"),
                                              {},
                                              sampleEmail,
                                              false,
                                              QStringLiteral("envelope"),
                                              QStringLiteral("auth-email-field"),
                                              [this] { moveFocus(Field::password); }},
                                             content));
      column->addWidget(m_fieldGroups.back());
      // The hint states the minimum that canSubmit() enforces for a new account. In sign-in mode
      // it is empty, and the field group hides it.
      m_fieldGroups.push_back(
          makeFieldGroup({Field::password, &m_password, QStringLiteral("Password"),
                          registering ? QStringLiteral("8 characters minimum") : QString(),
                          registering ? QStringLiteral("Create a password") : QStringLiteral("Enter your password"),
                          true, QStringLiteral("lock"), QStringLiteral("auth-password-field"), submitAction},
                         content));
      column->addWidget(m_fieldGroups.back());
      // A person creating an account has no password to recover, so the link belongs to sign-in
      // only.
      if (!registering) {
        m_stepButtons.push_back(new ActionButton(
            textButtonOptions(QStringLiteral("Forgot password?"), QStringLiteral("auth-forgot-password-button"),
                              QStringLiteral("Forgot password"), true, [this] { showForgotPassword(true); })));
        column->addWidget(centredInRow(m_stepButtons.back(), content, Qt::AlignRight));
      }
      break;
    }
  }
  return content;
}

// --- Refresh ---------------------------------------------------------------------------------------------------

void SignInView::refresh() {
  // The whole screen is drawn again from the host and the members, whatever changed. Widgets are
  // rebuilt only where a comparison below finds a difference, which lets it run on every keystroke
  // and signal.
  const bool busy = m_host->isAuthenticating();
  const Step current = step();
  const bool secondary = current != Step::credentials;
  const std::optional<AuthNotice> notice = m_host->authNotice();

  // The step, built anew when it or its look changes.
  const StepKey key{current, m_mode, m_usesRecoveryCode};
  if (!m_builtStep || *m_builtStep != key) {
    // Stored before the old step is taken away: a refresh() set off in the middle of the rebuild
    // finds the key equal and does not build a second time.
    m_builtStep = key;
    retireWidget(m_stepContent);
    // The lists point into the content just retired. They are emptied before buildStep() adds the
    // new step's entries, so no loop below touches a widget waiting for deletion.
    m_fieldGroups.clear();
    m_stepButtons.clear();
    m_stepContent = buildStep(current);
    m_stepContent->setParent(m_stepSlot);
    m_stepSlot->layout()->addWidget(m_stepContent);
    m_stepContent->show();
    // A step made after the rows below it would come after them in the Tab order: the order follows the card.
    VornFoundation::FocusScope::chainRegions(
        {m_primaryPieces, m_stepSlot, m_noticeSlot, m_errorSlot, m_submitButton, m_legalConsent});
  }
  for (SignInFieldGroup* group : m_fieldGroups) {
    group->field()->setEnabled(!busy);
    // Members such as m_mfaCode are cleared and the focus is reassigned without touching any
    // widget, so each field is refreshed on every pass.
    group->field()->refresh();
  }
  for (QAbstractButton* button : m_stepButtons) {
    // An action button carries its enabled state in its options, so it is changed there; the plain
    // back button takes Qt's own setter.
    if (auto* action = qobject_cast<ActionButton*>(button)) {
      ActionButtonOptions options = action->options();
      options.isEnabled = !busy;
      action->setOptions(options);
    } else {
      button->setEnabled(!busy);
    }
  }

  // The credential step's own pieces.
  m_primaryPieces->setVisible(!secondary);
  // m_mode can change without the picker, as after a registration, so the picker is told to read
  // it again.
  m_modePicker->refresh();
  m_modePicker->setEnabled(!busy);
  m_modeTitle->setText(m_mode == AuthMode::signIn ? QStringLiteral("Welcome back")
                                                  : QStringLiteral("Create your studio"));
  m_modeSubtitle->setText(m_mode == AuthMode::signIn
                              ? QStringLiteral("Continue to your projects and active edits.")
                              : QStringLiteral("Start editing locally. Add AI when you need it."));
  {
    ActionButtonOptions google = m_googleButton->options();
    // The button shows progress only for its own flow; during another one it is just disabled.
    const bool loading = busy && m_pendingAuthAction == AuthPendingAction::google;
    google.isLoading = loading;
    google.title = loading ? pendingActionLabel() : QStringLiteral("Continue with Google");
    google.isEnabled = !busy;
    // The options are read back from the button, so the picture is made on the first pass and
    // found there on later ones.
    if (google.leadingImage.isNull()) google.leadingImage = authArtwork(QStringLiteral("google-logo"), QSize(32, 32));
    m_googleButton->setOptions(google);
    m_googleButton->setAccessibleDescription(loading ? pendingActionLabel()
                                                     : QStringLiteral("Authenticates with Google"));
  }

  // The notice banner and the resend button.
  std::optional<QString> noticeText;
  bool showsResend = false;
  if (notice) {
    using Kind = AuthNotice::Kind;
    // Only these two kinds put words on the screen. The kinds for a resent e-mail and a still
    // unverified address bring up the resend button below without a banner.
    if (notice->kind == Kind::checkEmailVerification || notice->kind == Kind::passwordResetEmailSent) {
      noticeText = notice->message();
    }
    // Needs an address to send to as well as a fitting notice. A reset e-mail that was sent
    // therefore shows its banner without the button.
    showsResend = m_host->pendingVerificationEmail().has_value() &&
                  (notice->kind == Kind::checkEmailVerification || notice->kind == Kind::verificationEmailResent ||
                   notice->kind == Kind::emailStillUnverified);
  }
  // A banner's message is fixed when it is made, so new words need a new banner; with the same
  // words the present one is kept across refreshes.
  if (!noticeText || !m_noticeBanner || m_noticeBanner->message() != *noticeText) {
    retireWidget(m_noticeBanner);
    m_noticeBanner = nullptr;
    if (noticeText) {
      m_noticeBanner = new AnnouncedBanner(false, *noticeText, QStringLiteral("auth-notice-banner"),
                                           QStringLiteral("Authentication status"), m_noticeSlot);
      // Placed at index 0, above the resend button that stays in the slot.
      static_cast<QVBoxLayout*>(m_noticeSlot->layout())->insertWidget(0, m_noticeBanner);
      // A child added to a slot already on screen is not shown with it.
      m_noticeBanner->show();
    }
  }
  {
    // Resending has its own state in the host, so this button follows that and not the sign-in
    // flow's busy state.
    const bool resending = m_host->isResendingVerificationEmail();
    ActionButtonOptions resend = m_resendButton->options();
    resend.title = resending ? QStringLiteral("Sending…") : QStringLiteral("Resend verification email");
    resend.isLoading = resending;
    resend.isEnabled = !resending;
    m_resendButton->setOptions(resend);
    m_resendButton->setVisible(showsResend);
  }
  // An empty slot is hidden and not just left empty, since a visible one would still cost the card
  // a row spacing.
  m_noticeSlot->setVisible(noticeText.has_value() || showsResend);

  // The error banner.
  const std::optional<QString> error = m_host->authError();
  // The same rule as for the notice: the banner is replaced only when the message differs, and
  // removed when there is none.
  if (!error || !m_errorBanner || m_errorBanner->message() != *error) {
    retireWidget(m_errorBanner);
    m_errorBanner = nullptr;
    if (error) {
      m_errorBanner = new AnnouncedBanner(true, *error, QStringLiteral("auth-error-banner"),
                                          QStringLiteral("Authentication error"), m_errorSlot);
      m_errorSlot->layout()->addWidget(m_errorBanner);
      m_errorBanner->show();
    }
  }
  m_errorSlot->setVisible(error.has_value());

  // The submit button and the hint under it.
  const std::optional<QString> validation = validationMessage();
  {
    ActionButtonOptions submitOptions = m_submitButton->options();
    // The Google and Apple flows do not show progress here. With no action recorded the comparison
    // holds, so a flow begun elsewhere shows on this button with the credentials wording.
    const bool loading =
        busy && m_pendingAuthAction != AuthPendingAction::google && m_pendingAuthAction != AuthPendingAction::apple;
    submitOptions.isLoading = loading;
    submitOptions.title = loading ? pendingActionLabel() : submitTitle();
    submitOptions.isEnabled = canSubmit() && !busy;
    // The label keeps naming the action while the visible title changes to the progress text;
    // assistive technology gets the progress from the description below.
    submitOptions.accessibilityLabel = submitTitle();
    submitOptions.accessibilityIdentifier = m_host->pendingPasswordResetToken()
                                                ? QStringLiteral("auth-password-reset-submit-button")
                                                : QStringLiteral("auth-submit-button");
    m_submitButton->setOptions(submitOptions);
    m_submitButton->setAccessibleDescription(
        busy ? pendingActionLabel() : validation.value_or(QStringLiteral("Submits the current authentication form")));
  }
  // The hint fades in and out; a leaving hint keeps its last words while it fades.
  if (validation) m_validationHint->setText(*validation);
  // The fade is skipped before the first show and inside a form change, where the cross-fade
  // already covers the hint.
  reveal(m_validationHint, validation.has_value(), false,
         m_hasAppeared && !m_inFormChange ? stepAnimationSeconds() : 0);

  // The consent, in create-account mode outside the secondary steps.
  m_legalConsent->setVisible(m_mode == AuthMode::register_ && !secondary);
  // Without loaded documents the links are given none, which also covers a load that failed.
  m_termsLink->setDocument(m_legalDocuments ? m_legalDocuments->document(QStringLiteral("terms")) : std::nullopt);
  m_privacyLink->setDocument(m_legalDocuments ? m_legalDocuments->document(QStringLiteral("privacy")) : std::nullopt);

  // Rows came and went: the card and the column take their new heights now, not at the next event loop turn.
  for (QWidget* level : {m_stepSlot, m_card, m_column, static_cast<QWidget*>(this)}) level->layout()->activate();
  // Sent last, so that listeners find widgets and layout already in the new state.
  Q_EMIT stateChanged();
}

}  // namespace vorn
