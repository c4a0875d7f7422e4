/*
 * Shows the two-factor part of the account pane as a setup button, an enrolment panel or the
 * controls of an enabled account, with a separate panel for fresh recovery codes. refresh()
 * derives what is visible and enabled from the account's user, the running enrolment, the codes on
 * show and one busy flag per request. A request sets its flag, refreshes, and hands its task to a
 * run coroutine, which reports the outcome, clears the flag and refreshes again. Those coroutines
 * hold the section through a QPointer and test it after each await, since it can be deleted
 * meanwhile. Disabling and regenerating first pass through a confirmation modal.
 */
#include "preferences/TwoFactorSection.h"

#include "backend/UserFacingErrorMessage.h"
#include "design/controls/ActionButton.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "platform/FileDialogChoice.h"
#include "platform/FileDialogFolder.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "preferences/AccountPaneLook.h"
#include "preferences/PreferencesAccount.h"
#include "preferences/PreferencesLook.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Surface::ConfirmationModal;
using VornFoundation::Surface::ConfirmationModalOptions;

// What a call threw, if anything (a task cannot answer a bare exception_ptr: it holds its own beside the answer).
struct Thrown {
  // Null when the call ended normally, so callers test it like a bool.
  std::exception_ptr error;
};

// Runs `call` to its end: its answer goes into `answer`.
template <typename T>
QCoro::Task<Thrown> settle(QCoro::Task<T> call, std::optional<T>& answer) {
  try {
    // The reference stays valid because the caller's frame, which holds the optional, is suspended
    // until this task ends. When the call throws, nothing is assigned, so `answer` may be read
    // only after the returned error proves null.
    answer = co_await std::move(call);
  } catch (...) {
    co_return Thrown{std::current_exception()};
  }
  co_return Thrown{};
}

// The same for a call without an answer: a null error is all that tells success.
QCoro::Task<Thrown> settle(QCoro::Task<void> call) {
  try {
    co_await std::move(call);
  } catch (...) {
    co_return Thrown{std::current_exception()};
  }
  co_return Thrown{};
}

// Builds a complete set of options, because refresh() replaces a button's options as a whole, its
// action included. `loading` does not clear `enabled` here, so callers with a busy flag pass it to
// both: negated as enabled, plain as loading.
ActionButtonOptions mfaButton(const QString& title, ActionButtonRole role, const QString& identifier,
                              std::function<void()> action, bool enabled = true, bool loading = false) {
  ActionButtonOptions options;
  options.title = title;
  options.role = role;
  options.size = ActionButtonSize::compact;
  options.isEnabled = enabled;
  options.isLoading = loading;
  options.accessibilityIdentifier = identifier;
  options.action = std::move(action);
  return options;
}

QHBoxLayout* row(int spacing) {
  auto* layout = new QHBoxLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(spacing);
  return layout;
}

// Returns the label it was given, so the call can be nested where the label is added to a layout.
QLabel* wrapping(QLabel* label) {
  label->setWordWrap(true);
  return label;
}

// The rounded panel the enrolment and the recovery codes sit on, its outline drawn inside its edge.
class TwoFactorPanel : public QWidget {
 public:
  explicit TwoFactorPanel(QColor outline) : m_outline(std::move(outline)) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    constexpr double kLine = 0.5;
    QPainterPath path;
    // A stroke runs half to each side of its path. Pulling the path in by 0.25, half of the 0.5
    // line, keeps the outline inside the widget, where it is not clipped.
    path.addRoundedRect(QRectF(rect()).adjusted(kLine / 2, kLine / 2, -kLine / 2, -kLine / 2), 8, 8);
    painter.fillPath(path, Palette::withOpacity(Palette::surface(), 0.8));
    painter.strokePath(path, QPen(m_outline, kLine));
  }

 private:
  QColor m_outline;
};

// A step's number on its small raised disc.
class StepBadge : public QWidget {
 public:
  explicit StepBadge(int number) : m_number(number) { setFixedSize(18, 18); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::surfaceRaised());
    painter.drawEllipse(QRectF(rect()));
    painter.setPen(Palette::textSecondary());
    painter.setFont(VornTypography::system11Medium.font());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(m_number));
  }

 private:
  int m_number;
};

// The QR code on white, its modules left unsmoothed so that every reader sees square edges.
class QRCodeBlock : public QWidget {
 public:
  static constexpr int kMargin = 8;

  QRCodeBlock() {
    setObjectName(QStringLiteral("preferences.account.mfa.qr"));
    setAccessibleName(QStringLiteral("Two-factor setup QR code"));
    // The white border adds 16 to the side of the code, 8 on each edge. QR readers need a light
    // zone around the modules to find them, which the dark pane would not give.
    const int side = int(TwoFactorSection::kQRCodeSide) + 2 * kMargin;
    setFixedSize(side, side);
  }
  void setImage(QImage image) {
    m_image = std::move(image);
    update();
  }
  const QImage& image() const { return m_image; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, Qt::white);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.drawImage(QRectF(kMargin, kMargin, TwoFactorSection::kQRCodeSide, TwoFactorSection::kQRCodeSide), m_image);
  }

 private:
  QImage m_image;
};

// A numbered step: the badge beside its title and, when there is one, a detail line.
QWidget* stepRow(int number, const QString& title, QLabel** detail = nullptr) {
  auto* box = new QWidget;
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  layout->addWidget(new StepBadge(number), 0, Qt::AlignTop);
  auto* text = new QVBoxLayout;
  text->setSpacing(2);
  text->addWidget(PreferencesLook::label(title, VornTypography::system12Medium, Palette::textPrimary()));
  // A caller that passes a pointer gets the still empty label back and fills it later, as
  // showEnrollment does with the account name. Without one the step is a single line.
  if (detail) {
    *detail = wrapping(PreferencesLook::label(QString(), VornTypography::system11, Palette::textTertiary()));
    text->addWidget(*detail);
  }
  layout->addLayout(text, 1);
  return box;
}

}  // namespace

// Gathers the section's contacts with the desktop, the clipboard, link opening and the save
// dialog, as plain functions. The section calls them through m_desktop and not directly.
TwoFactorDesktop TwoFactorDesktop::system() {
  TwoFactorDesktop desktop;
  desktop.copyText = [](const QString& text) { QGuiApplication::clipboard()->setText(text); };
  // Whichever authenticator app the desktop has for otpauth links; without one nothing happens.
  desktop.openURL = [](const QUrl& url) { QDesktopServices::openUrl(url); };
  desktop.chooseSaveFile = [](QWidget* parent, const QString& proposedName) -> std::optional<QString> {
    std::optional<QString> chosen =
        chooseFileToSave(parent, QStringLiteral("Save Recovery Codes"), FileDialogFolder::startPath(proposedName),
                         QStringLiteral("Plain text (*.txt)"));
    // Remembered after a real choice alone, so a cancelled dialog leaves the starting folder as it
    // was.
    if (chosen) FileDialogFolder::remember(*chosen);
    return chosen;
  };
  return desktop;
}

TwoFactorSection::TwoFactorSection(PreferencesAccount& account, MessageSink message, QWidget* parent)
    : QWidget(parent), m_account(account), m_message(std::move(message)) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.account.mfa"));
  QVBoxLayout* layout = AccountPaneLook::sectionColumn(this);
  layout->addWidget(AccountPaneLook::sectionHeader(QStringLiteral("Two-factor authentication"), QString(), &m_subtitle));

  m_on = new QWidget;
  buildOn(m_on);
  layout->addWidget(m_on);

  // Created with empty options; refresh() supplies the title, the action and the state. The same
  // goes for the other buttons whose state changes.
  m_setUp = new ActionButton(ActionButtonOptions{});
  layout->addWidget(m_setUp, 0, Qt::AlignLeft);

  m_enrollmentPanel = new TwoFactorPanel(Palette::withOpacity(Palette::border(), 0.24));
  buildEnrollment(m_enrollmentPanel);
  layout->addWidget(m_enrollmentPanel);

  m_recoveryPanel = new TwoFactorPanel(Palette::withOpacity(Palette::warning(), 0.35));
  buildRecovery(m_recoveryPanel);
  layout->addWidget(m_recoveryPanel);
  // Comes last because it touches widgets made by all the steps above.
  refresh();
}

// Later: the modal is the window's child, and the window may be deleting its children right now.
TwoFactorSection::~TwoFactorSection() {
  // The modal would outlive the section with callbacks that still point to it. Hiding it at once
  // keeps its buttons from being pressed in the time before the deferred delete.
  if (!m_modal) return;
  m_modal->hide();
  m_modal->deleteLater();
}

bool TwoFactorSection::canConfirmEnrollment(const QString& code) { return isSixDigitCode(code); }

// One proof is enough: text that parses as an authenticator or recovery code, or a password that
// is not empty.
bool TwoFactorSection::canDisableMFA(const QString& code, const QString& password) {
  return parseSecondFactor(code).has_value() || !password.isEmpty();
}

// Sorts the typed proofs into the fields of the request. The code text fills either `code` or
// `recoveryCode`, depending on how it parses, and neither when it is no valid entry; a password
// may go along with it. Blank text becomes an absent field, so no empty strings are sent.
MFADisableBody TwoFactorSection::disableBody(const QString& code, const QString& password) {
  auto present = [](const QString& text) -> std::optional<QString> {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
  };
  MFADisableBody body;
  if (const std::optional<SecondFactorEntry> entry = parseSecondFactor(code)) {
    if (entry->kind == SecondFactorEntry::Kind::code) {
      body.code = present(entry->text);
    } else {
      body.recoveryCode = present(entry->text);
    }
  }
  body.password = present(password);
  return body;
}

// Two codes A and B end the text as "A", newline, "B", newline. An empty email leaves the line
// under the title blank.
QString TwoFactorSection::recoveryCodesFileText(const QString& email, const QStringList& codes) {
  return QStringLiteral("Vorn Studio two-factor recovery codes\n") + email +
         QStringLiteral("\n\nEach code signs you in once. Keep this file somewhere only you can reach.\n\n") +
         codes.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

void TwoFactorSection::buildOn(QWidget* box) {
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(12);

  auto* status = new QWidget;
  status->setObjectName(QStringLiteral("preferences.account.mfa.status"));
  QHBoxLayout* statusRow = row(8);
  status->setLayout(statusRow);
  auto* shield = new QLabel;
  shield->setPixmap(AccountPaneLook::symbolPixmap(QStringLiteral("lock.shield"), 14, Palette::success()));
  statusRow->addWidget(shield);
  statusRow->addWidget(PreferencesLook::label(QStringLiteral("Authenticator app enabled"),
                                              VornTypography::system12Medium, Palette::textPrimary()));
  statusRow->addStretch(1);
  m_regenerate = new ActionButton(ActionButtonOptions{});
  statusRow->addWidget(m_regenerate);
  layout->addWidget(status);

  auto* turnOff = new QVBoxLayout;
  turnOff->setSpacing(8);
  turnOff->addWidget(wrapping(PreferencesLook::label(
      QStringLiteral("Turning 2FA off needs proof it's you: a 6-digit code, one of your recovery codes, or your "
                     "account password."),
      VornTypography::system11, Palette::textTertiary())));
  m_disableCode = AccountPaneLook::field(QStringLiteral("Authenticator code or recovery code"),
                                         QStringLiteral("preferences.account.mfa.disable.code"));
  // Whether Disable can be pressed depends on both fields together, so an edit in either one
  // re-evaluates it.
  connect(m_disableCode, &QLineEdit::textChanged, this, [this] { refresh(); });
  turnOff->addWidget(m_disableCode);
  m_disablePassword = AccountPaneLook::field(QStringLiteral("Account password"),
                                             QStringLiteral("preferences.account.mfa.disable.password"));
  m_disablePassword->setEchoMode(QLineEdit::Password);
  connect(m_disablePassword, &QLineEdit::textChanged, this, [this] { refresh(); });
  turnOff->addWidget(m_disablePassword);
  m_disable = new ActionButton(ActionButtonOptions{});
  turnOff->addWidget(m_disable, 0, Qt::AlignLeft);
  layout->addLayout(turnOff);
}

void TwoFactorSection::buildEnrollment(QWidget* panel) {
  panel->setObjectName(QStringLiteral("preferences.account.mfa.enrollment"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);
  layout->addWidget(stepRow(1, QStringLiteral("Scan this with your authenticator app"), &m_accountLabel));

  QHBoxLayout* scan = row(16);
  auto* qr = new QRCodeBlock;
  // Kept as a plain widget pointer, since the QRCodeBlock type is local to this source;
  // showEnrollment casts it back.
  m_qrCode = qr;
  scan->addWidget(qr, 0, Qt::AlignTop);
  // Shares the row with the QR code; showEnrollment makes exactly one of the two visible.
  m_qrUnavailable = new QWidget;
  m_qrUnavailable->setObjectName(QStringLiteral("preferences.account.mfa.qr.unavailable"));
  m_qrUnavailable->setFixedSize(int(kQRCodeSide), int(kQRCodeSide));
  auto* unavailable = new QVBoxLayout(m_qrUnavailable);
  unavailable->setSpacing(4);
  unavailable->addStretch(1);
  auto* symbol = new QLabel;
  symbol->setPixmap(AccountPaneLook::symbolPixmap(QStringLiteral("qrcode"), 14, Palette::textTertiary()));
  unavailable->addWidget(symbol, 0, Qt::AlignHCenter);
  unavailable->addWidget(PreferencesLook::label(QStringLiteral("Use the key instead"), VornTypography::system11,
                                                Palette::textTertiary()),
                         0, Qt::AlignHCenter);
  unavailable->addStretch(1);
  scan->addWidget(m_qrUnavailable, 0, Qt::AlignTop);

  auto* byHand = new QVBoxLayout;
  byHand->setSpacing(8);
  byHand->addWidget(wrapping(PreferencesLook::label(QStringLiteral("Can't scan? Enter this key by hand."),
                                                    VornTypography::system11, Palette::textTertiary())));
  m_secret = wrapping(PreferencesLook::label(QString(), VornTypography::mono12Medium, Palette::textPrimary()));
  m_secret->setObjectName(QStringLiteral("preferences.account.mfa.secret"));
  m_secret->setTextInteractionFlags(Qt::TextSelectableByMouse);
  byHand->addWidget(m_secret);
  // One above the other: beside the QR code the column is too narrow for both in a row.
  byHand->addWidget(new ActionButton(mfaButton(QStringLiteral("Copy Key"), ActionButtonRole::secondary,
                                               QStringLiteral("preferences.account.mfa.secret.copy"),
                                               [this] { copySetupKey(); })),
                    0, Qt::AlignLeft);
  // Kept in a member because showEnrollment hides it when the setup has no usable link. The copy
  // button above does not change after this point, so no pointer to it is held.
  m_open = new ActionButton(mfaButton(QStringLiteral("Open in Authenticator"), ActionButtonRole::secondary,
                                      QStringLiteral("preferences.account.mfa.open"), [this] { openInAuthenticator(); }));
  byHand->addWidget(m_open, 0, Qt::AlignLeft);
  byHand->addStretch(1);
  scan->addLayout(byHand, 1);
  layout->addLayout(scan);

  layout->addWidget(stepRow(2, QStringLiteral("Enter the 6-digit code it shows")));
  QHBoxLayout* confirmRow = row(8);
  m_enrollmentCode = AccountPaneLook::field(QStringLiteral("123456"), QStringLiteral("preferences.account.mfa.confirm.code"));
  connect(m_enrollmentCode, &QLineEdit::textChanged, this, [this] { refresh(); });
  // Return reaches the field even while Confirm is disabled, so it goes through a method that
  // checks the code first.
  connect(m_enrollmentCode, &QLineEdit::returnPressed, this, [this] { submitEnrollmentCode(); });
  confirmRow->addWidget(m_enrollmentCode, 1);
  m_confirm = new ActionButton(ActionButtonOptions{});
  confirmRow->addWidget(m_confirm);
  m_cancel = new ActionButton(ActionButtonOptions{});
  confirmRow->addWidget(m_cancel);
  layout->addLayout(confirmRow);
}

void TwoFactorSection::buildRecovery(QWidget* panel) {
  panel->setObjectName(QStringLiteral("preferences.account.mfa.recovery"));
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(12);
  auto* heading = new QVBoxLayout;
  heading->setSpacing(2);
  m_recoveryTitle = PreferencesLook::label(QString(), VornTypography::system12Medium, Palette::textPrimary());
  m_recoveryTitle->setObjectName(QStringLiteral("preferences.account.mfa.recovery.title"));
  heading->addWidget(m_recoveryTitle);
  heading->addWidget(wrapping(PreferencesLook::label(
      QStringLiteral("Save these now — this is the only time they're shown. Each one signs you in once if you lose "
                     "your authenticator."),
      VornTypography::system11, Palette::warning())));
  layout->addLayout(heading);
  m_recoveryGrid = new QGridLayout;
  m_recoveryGrid->setVerticalSpacing(4);
  // Equal stretch with the same small minimum width lets the two columns share the panel evenly.
  m_recoveryGrid->setColumnStretch(0, 1);
  m_recoveryGrid->setColumnStretch(1, 1);
  m_recoveryGrid->setColumnMinimumWidth(0, 10);
  m_recoveryGrid->setColumnMinimumWidth(1, 10);
  layout->addLayout(m_recoveryGrid);
  QHBoxLayout* buttons = row(8);
  // The buttons of this panel have no busy state, so their options are set once here and refresh()
  // leaves them alone.
  buttons->addWidget(new ActionButton(mfaButton(QStringLiteral("Copy All"), ActionButtonRole::secondary,
                                                QStringLiteral("preferences.account.mfa.recovery.copy"),
                                                [this] { copyRecoveryCodes(); })));
  buttons->addWidget(new ActionButton(mfaButton(QStringLiteral("Save to File…"), ActionButtonRole::secondary,
                                                QStringLiteral("preferences.account.mfa.recovery.save"),
                                                [this] { saveRecoveryCodes(); })));
  buttons->addStretch(1);
  buttons->addWidget(new ActionButton(mfaButton(QStringLiteral("I've Saved These"), ActionButtonRole::primary,
                                                QStringLiteral("preferences.account.mfa.recovery.acknowledge"),
                                                [this] { acknowledgeRecoveryCodes(); })));
  layout->addLayout(buttons);
}

// Fills the panel for a new setup. It is called once per setup and kept out of refresh(), which
// runs on each keystroke in the fields and would draw the same QR code again each time.
void TwoFactorSection::showEnrollment() {
  if (!m_enrollment) return;
  const std::optional<QString> label = m_enrollment->accountLabel();
  // A setup without an account label hides the line, so the incomplete sentence set below is not
  // seen.
  m_accountLabel->setVisible(label.has_value());
  m_accountLabel->setText(QStringLiteral("It will be saved as ") + label.value_or(QString()) + QLatin1Char('.'));
  const std::optional<QImage> image = TOTPEnrollment::qrCodeImage(m_enrollment->provisioningURI, kQRCodeSide);
  // The cast holds because buildEnrollment stores a QRCodeBlock in m_qrCode. Without an image the
  // block gets an empty one, so the code of an earlier setup does not linger in it.
  static_cast<QRCodeBlock*>(m_qrCode)->setImage(image.value_or(QImage()));
  m_qrCode->setVisible(image.has_value());
  m_qrUnavailable->setVisible(!image.has_value());
  m_secret->setText(m_enrollment->formattedSecret());
  m_open->setVisible(m_enrollment->provisioningURL().has_value());
}

// Rebuilds the title and the grid from m_recoveryCodes and m_recoveryCodesOrigin, so both must be
// set before the call. An empty list just clears the grid, which removes the labels holding old
// codes; refresh() then hides the panel.
void TwoFactorSection::showRecoveryCodes() {
  m_recoveryTitle->setText(m_recoveryCodesOrigin == RecoveryCodesOrigin::regenerated
                               ? QStringLiteral("Your new recovery codes")
                               : QStringLiteral("Your recovery codes"));
  // takeAt() hands over the layout item without deleting anything, so the label and the item are
  // both deleted here. It returns null once the grid is empty, which ends the loop.
  while (QLayoutItem* item = m_recoveryGrid->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  for (qsizetype i = 0; i < m_recoveryCodes.size(); ++i) {
    QLabel* code = PreferencesLook::label(m_recoveryCodes.at(i), VornTypography::mono12Medium, Palette::textSecondary());
    code->setObjectName(QStringLiteral("preferences.account.mfa.recovery.code"));
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Fills two columns row by row: the first code goes to row 0, column 0, the second to row 0,
    // column 1, and the fifth (i = 4) to row 2, column 0.
    m_recoveryGrid->addWidget(code, int(i / 2), int(i % 2), Qt::AlignLeft);
  }
}

// Sets visibility and button states from the current data without changing that data, so it can be
// called after any change. The text fields, the QR code and the grid are filled elsewhere.
void TwoFactorSection::refresh() {
  const std::optional<UserDTO> user = m_account.currentUser();
  // A missing user and a missing flag both count as off.
  const bool on = user && user->mfaEnabled.value_or(false);
  m_subtitle->setText(on ? QStringLiteral("Your authenticator app is required to sign in.")
                         : QStringLiteral("Add an authenticator app so a stolen password isn't enough to sign in."));
  m_on->setVisible(on);
  // These conditions leave exactly one of the enabled controls, the setup button and the enrolment
  // panel visible. Once the account reports two-factor as on, that wins over an enrolment still
  // held here.
  m_setUp->setVisible(!on && !m_enrollment);
  m_enrollmentPanel->setVisible(!on && m_enrollment.has_value());
  // Independent of the other three: fresh codes stay on show until they are acknowledged or
  // cleared, whatever the account says.
  m_recoveryPanel->setVisible(!m_recoveryCodes.isEmpty());

  m_setUp->setOptions(mfaButton(QStringLiteral("Set Up Authenticator"), ActionButtonRole::secondary,
                                QStringLiteral("preferences.account.mfa.setup"), [this] { beginEnrollment(); },
                                !m_isBeginningEnrollment, m_isBeginningEnrollment));
  m_regenerate->setOptions(mfaButton(QStringLiteral("Regenerate Recovery Codes"), ActionButtonRole::secondary,
                                     QStringLiteral("preferences.account.mfa.recovery.regenerate"),
                                     [this] { requestConfirmation(Confirmation::regenerateRecoveryCodes); },
                                     !m_isRegeneratingRecoveryCodes, m_isRegeneratingRecoveryCodes));
  m_disable->setOptions(mfaButton(QStringLiteral("Disable"), ActionButtonRole::destructive,
                                  QStringLiteral("preferences.account.mfa.disable"),
                                  [this] { requestConfirmation(Confirmation::disable); },
                                  canDisableMFA(m_disableCode->text(), m_disablePassword->text()) && !m_isDisablingMFA,
                                  m_isDisablingMFA));
  m_confirm->setOptions(mfaButton(QStringLiteral("Confirm"), ActionButtonRole::primary,
                                  QStringLiteral("preferences.account.mfa.confirm"), [this] { confirmEnrollment(); },
                                  canConfirmEnrollment(m_enrollmentCode->text()) && !m_isConfirmingEnrollment,
                                  m_isConfirmingEnrollment));
  m_cancel->setOptions(mfaButton(QStringLiteral("Cancel"), ActionButtonRole::secondary,
                                 QStringLiteral("preferences.account.mfa.cancel"), [this] { cancelEnrollment(); },
                                 !m_isConfirmingEnrollment));
  // Sent on each refresh, even if nothing changed. A slot that led back into refresh() would
  // therefore never come to an end.
  Q_EMIT stateChanged();
}

// The sink may be unset, in which case messages are dropped. Callers pass an empty text when there
// is nothing to report after a success.
void TwoFactorSection::setMessage(std::optional<QString> text, bool isError) {
  if (m_message) m_message(std::move(text), isError);
}

void TwoFactorSection::fail(const std::exception_ptr& error) {
  setMessage(userFacingMessage(error, ErrorMessageContext::account), true);
}

void TwoFactorSection::beginEnrollment() {
  if (m_isBeginningEnrollment) return;
  // The flag and the refresh come before the request, because a QCoro task starts running as soon
  // as it is called. Were it to finish at once, a flag set afterwards would stay on for good.
  m_isBeginningEnrollment = true;
  refresh();
  // The returned task is dropped; the coroutine runs on by itself and reports through the section.
  runBegin(QPointer<TwoFactorSection>(this), m_account.beginTOTPSetup());
}

// Both arguments are taken by value, so they live in the coroutine's frame and not in that of the
// method that started it. Work after an await goes through `self`, never through a bare pointer to
// the section.
QCoro::Task<> TwoFactorSection::runBegin(QPointer<TwoFactorSection> self, QCoro::Task<MFATOTPSetupResponse> call) {
  std::optional<MFATOTPSetupResponse> answer;
  const std::exception_ptr error = (co_await settle(std::move(call), answer)).error;
  // The section may have been deleted while the request ran. The QPointer is null then, and there
  // is nobody left to tell.
  if (!self) co_return;
  // Cleared ahead of the error check, so a failed attempt can be repeated too.
  self->m_isBeginningEnrollment = false;
  if (error) {
    self->fail(error);
    self->refresh();
    co_return;
  }
  // Without an error settle() has filled the answer, so it can be read unchecked.
  self->m_enrollment = TOTPEnrollment::fromSetup(*answer);
  // A code typed for an earlier setup would not match the new secret.
  self->m_enrollmentCode->clear();
  // A new secret makes any codes still on show from an earlier setup moot.
  self->m_recoveryCodes.clear();
  // Both panels are filled before the closing refresh decides which of them is visible.
  self->showEnrollment();
  self->showRecoveryCodes();
  self->setMessage(std::nullopt, false);
  self->refresh();
}

void TwoFactorSection::submitEnrollmentCode() {
  if (canConfirmEnrollment(m_enrollmentCode->text())) confirmEnrollment();
}

void TwoFactorSection::confirmEnrollment() {
  // One confirmation at a time, and only for a setup that is still open.
  if (m_isConfirmingEnrollment || !m_enrollment) return;
  m_isConfirmingEnrollment = true;
  refresh();
  // The code is read and trimmed at this moment, so later edits to the field do not affect the
  // running request.
  runConfirm(QPointer<TwoFactorSection>(this), &m_account,
             m_account.confirmTOTPSetup(m_enrollmentCode->text().trimmed()));
}

// The account comes as a pointer of its own because it is needed again after the first await, to
// reload the user. It has to be alive at that point.
QCoro::Task<> TwoFactorSection::runConfirm(QPointer<TwoFactorSection> self, PreferencesAccount* account,
                                           QCoro::Task<MFARecoveryCodesResponse> call) {
  std::optional<MFARecoveryCodesResponse> answer;
  const std::exception_ptr error = (co_await settle(std::move(call), answer)).error;
  if (!self) co_return;
  if (error) {
    // The setup and the typed code stay, so the code can be corrected and sent again.
    self->m_isConfirmingEnrollment = false;
    self->fail(error);
    self->refresh();
    co_return;
  }
  // Set before showRecoveryCodes, which picks the panel's title by it.
  self->m_recoveryCodesOrigin = RecoveryCodesOrigin::enrollment;
  self->m_recoveryCodes = answer->recoveryCodes;
  // The setup is used up: its secret, key and link are dropped, and the codes take their place.
  self->m_enrollment.reset();
  self->m_enrollmentCode->clear();
  self->showRecoveryCodes();
  self->setMessage(QString::fromLatin1(kEnabledMessage), false);
  // Busy until the account says two-factor is on, so the section never shows the setup button in between.
  co_await account->refreshCurrentUser();
  // The second await gives the section another chance to go away, so the first check does not
  // cover what follows.
  if (!self) co_return;
  self->m_isConfirmingEnrollment = false;
  self->refresh();
}

// Drops the setup on this side; no request is sent. Cancel is disabled while a confirmation runs,
// so the button cannot remove a setup whose code is being checked.
void TwoFactorSection::cancelEnrollment() {
  m_enrollment.reset();
  m_enrollmentCode->clear();
  setMessage(std::nullopt, false);
  refresh();
}

void TwoFactorSection::copySetupKey() {
  if (!m_enrollment) return;
  // The secret as issued; the grouped form is for reading only.
  m_desktop.copyText(m_enrollment->secretBase32);
  setMessage(QString::fromLatin1(kSetupKeyCopiedMessage), false);
}

void TwoFactorSection::openInAuthenticator() {
  if (!m_enrollment) return;
  // A setup without a usable link hides the button; the check here covers the call itself.
  if (const std::optional<QUrl> url = m_enrollment->provisioningURL()) m_desktop.openURL(*url);
}

void TwoFactorSection::copyRecoveryCodes() {
  // Just the codes, one per line, without the heading and the email that the saved file has.
  m_desktop.copyText(m_recoveryCodes.join(QLatin1Char('\n')));
  setMessage(QString::fromLatin1(kRecoveryCodesCopiedMessage), false);
}

void TwoFactorSection::saveRecoveryCodes() {
  const std::optional<QString> path = m_desktop.chooseSaveFile(window(), QString::fromLatin1(kRecoveryCodesFileName));
  // No path means the dialog was cancelled, which is not a failure: the last message stays and
  // nothing is written.
  if (!path || path->isEmpty()) return;
  const std::optional<UserDTO> user = m_account.currentUser();
  // The user may be gone by now; the codes are still worth saving, so the email is simply left
  // empty.
  const QByteArray text = recoveryCodesFileText(user ? user->email : QString(), m_recoveryCodes).toUtf8();
  // Written beside the target and renamed over it, so a failure never leaves half the codes behind.
  QSaveFile file(*path);
  // The codes sign in without the second factor: readable by the account's owner alone, whatever the umask and
  // whatever file was there before.
  const bool written = file.open(QIODevice::WriteOnly) &&
                       file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) &&
                       file.write(text) == text.size() && file.commit();
  // The chain above stops at the first step that fails. Without a successful commit() QSaveFile
  // throws its temporary file away, and a file already at the chosen path keeps its contents.
  if (!written) {
    // The log gets the path and the system's reason, while the user sees a fixed message. The
    // codes stay on show, so saving can be tried again.
    logNonFatal(logPersistence(), QStringLiteral("Could not save the recovery codes to ") + *path, file.errorString());
    setMessage(QString::fromLatin1(kWriteFailedMessage), true);
    return;
  }
  setMessage(QString::fromLatin1(kRecoveryCodesSavedMessage), false);
}

// Forgets the codes, not just the panel: the list and its labels are emptied. After this the
// section can show codes again only by fetching a new set.
void TwoFactorSection::acknowledgeRecoveryCodes() {
  m_recoveryCodes.clear();
  showRecoveryCodes();
  refresh();
}

void TwoFactorSection::requestConfirmation(Confirmation action) {
  // One modal at a time; a second request is ignored while the first is still open.
  if (m_modal) return;
  // Kept beside the modal, so both questions can share the same confirm and cancel callbacks.
  m_pendingConfirmation = action;
  ConfirmationModalOptions options;
  if (action == Confirmation::disable) {
    options.title = QStringLiteral("Turn off two-factor authentication?");
    options.message = QStringLiteral(
        "Your password alone will be enough to sign in, and your current recovery codes stop working.");
    options.confirmTitle = QStringLiteral("Turn Off");
    options.confirmSystemImage = QStringLiteral("lock.open");
  } else {
    options.title = QStringLiteral("Regenerate recovery codes?");
    options.message =
        QStringLiteral("Your existing recovery codes stop working immediately. You'll get a new set to save.");
    options.confirmTitle = QStringLiteral("Regenerate");
    options.confirmSystemImage = QStringLiteral("arrow.clockwise");
  }
  options.cancelTitle = QStringLiteral("Cancel");
  options.confirmRole = ActionButtonRole::destructive;
  // The callbacks hold a bare `this`, and the modal belongs to the window. This is why the
  // destructor has to take an open modal down with the section.
  options.onConfirm = [this] { confirmPendingAction(); };
  options.onCancel = [this] { cancelPendingAction(); };
  // Over the whole settings window.
  m_modal = new ConfirmationModal(std::move(options), window());
  m_modal->show();
  m_modal->raise();
  // Opening the modal does not go through refresh(), so listeners are told here.
  Q_EMIT stateChanged();
}

void TwoFactorSection::dismissModal() {
  // Forgets the pending action, so a caller that still needs it must copy it first.
  m_pendingConfirmation.reset();
  if (m_modal) {
    // Called from the modal's own buttons: it goes once they have returned.
    m_modal->hide();
    m_modal->deleteLater();
    // Cleared at once although the deletion comes later, so a new confirmation can open right
    // away.
    m_modal = nullptr;
  }
  Q_EMIT stateChanged();
}

void TwoFactorSection::confirmPendingAction() {
  // Copied because dismissModal resets the member. The modal is gone before the request starts, so
  // its result appears in the pane itself.
  const std::optional<Confirmation> action = m_pendingConfirmation;
  dismissModal();
  // An empty optional equals neither value, so a confirmation without a pending action does
  // nothing.
  if (action == Confirmation::disable) disableMFA();
  if (action == Confirmation::regenerateRecoveryCodes) regenerateRecoveryCodes();
}

void TwoFactorSection::cancelPendingAction() { dismissModal(); }

void TwoFactorSection::disableMFA() {
  if (m_isDisablingMFA) return;
  m_isDisablingMFA = true;
  refresh();
  // The proofs are read when the user confirms and not when the modal opened.
  runDisable(QPointer<TwoFactorSection>(this), &m_account,
             m_account.disableMFA(disableBody(m_disableCode->text(), m_disablePassword->text())));
}

QCoro::Task<> TwoFactorSection::runDisable(QPointer<TwoFactorSection> self, PreferencesAccount* account,
                                           QCoro::Task<void> call) {
  const std::exception_ptr error = (co_await settle(std::move(call))).error;
  if (!self) co_return;
  if (error) {
    // Both fields keep what was typed.
    self->m_isDisablingMFA = false;
    self->fail(error);
    self->refresh();
    co_return;
  }
  // Clearing a filled field runs refresh(). The busy flag is still set then, so Disable remains
  // busy.
  self->m_disableCode->clear();
  self->m_disablePassword->clear();
  // Codes still on show belonged to the setup that was just turned off.
  self->m_recoveryCodes.clear();
  self->showRecoveryCodes();
  self->setMessage(QString::fromLatin1(kDisabledMessage), false);
  // Still busy while the user is reloaded: until then the account reports two-factor as on and its
  // controls stay visible, and the flag keeps Disable from being pressed a second time.
  co_await account->refreshCurrentUser();
  if (!self) co_return;
  self->m_isDisablingMFA = false;
  self->refresh();
}

void TwoFactorSection::regenerateRecoveryCodes() {
  if (m_isRegeneratingRecoveryCodes) return;
  m_isRegeneratingRecoveryCodes = true;
  refresh();
  // No account pointer is handed over, unlike when confirming or disabling: new codes leave
  // two-factor switched on, so the user is not reloaded afterwards.
  runRegenerate(QPointer<TwoFactorSection>(this), m_account.regenerateRecoveryCodes());
}

QCoro::Task<> TwoFactorSection::runRegenerate(QPointer<TwoFactorSection> self,
                                              QCoro::Task<MFARecoveryCodesResponse> call) {
  std::optional<MFARecoveryCodesResponse> answer;
  const std::exception_ptr error = (co_await settle(std::move(call), answer)).error;
  if (!self) co_return;
  // Cleared straight after the answer for success and failure alike, since no second await
  // follows.
  self->m_isRegeneratingRecoveryCodes = false;
  if (error) {
    // The codes on show, if any, stay.
    self->fail(error);
    self->refresh();
    co_return;
  }
  // Selects the title "Your new recovery codes". As in runConfirm, it has to be in place before
  // the grid is rebuilt.
  self->m_recoveryCodesOrigin = RecoveryCodesOrigin::regenerated;
  // Replaces the whole list, so codes from an earlier set do not stay on show beside the new ones.
  self->m_recoveryCodes = answer->recoveryCodes;
  self->showRecoveryCodes();
  self->setMessage(std::nullopt, false);
  self->refresh();
}

}  // namespace vorn
