#pragma once

#include "backend/auth/TOTPEnrollment.h"
#include "backend/records/SecondFactorRecords.h"

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QLineEdit;

namespace vorn {

class PreferencesAccount;

namespace VornFoundation {
class ActionButton;
namespace Surface {
class ConfirmationModal;
}
}  // namespace VornFoundation

// What the two-factor section asks of the desktop: the clipboard, opening an otpauth link in whatever authenticator
// app claims it, and the save panel for the recovery codes. Tests replace each one.
struct TwoFactorDesktop {
  std::function<void(const QString& text)> copyText;
  std::function<void(const QUrl& url)> openURL;
  // The file the user chose, or none when the panel was cancelled.
  std::function<std::optional<QString>(QWidget* parent, const QString& proposedName)> chooseSaveFile;

  static TwoFactorDesktop system();
};

// The two-factor section of the Account pane: turning an authenticator app on (the QR code, the key to type by hand,
// confirmation with the first code), the recovery codes on show with copy and save, a new set of codes and turning it
// off, both behind a confirmation. Whether two-factor is on is the signed-in account's flag, read afresh on every
// refresh; the section reloads the account after each change of it. Outcomes go to the pane's message line through
// `MessageSink`. The setup secret, the codes and the password are never logged; the codes reach a file only when the
// user saves them. Each back-end operation is single-flight through its own busy flag. Main thread.
class TwoFactorSection : public QWidget {
  Q_OBJECT
 public:
  enum class RecoveryCodesOrigin { enrollment, regenerated };
  enum class Confirmation { disable, regenerateRecoveryCodes };
  // Replaces the pane's message line (none clears it), then redraws the pane.
  using MessageSink = std::function<void(std::optional<QString> text, bool isError)>;

  static constexpr double kQRCodeSide = 148;
  static constexpr char kRecoveryCodesFileName[] = "vorn-studio-recovery-codes.txt";
  static constexpr char kEnabledMessage[] = "Two-factor authentication is on.";
  static constexpr char kDisabledMessage[] = "Two-factor authentication is off.";
  static constexpr char kSetupKeyCopiedMessage[] = "Setup key copied.";
  static constexpr char kRecoveryCodesCopiedMessage[] = "Recovery codes copied.";
  static constexpr char kRecoveryCodesSavedMessage[] = "Recovery codes saved.";
  static constexpr char kWriteFailedMessage[] = "Could not write that file.";

  TwoFactorSection(PreferencesAccount& account, MessageSink message, QWidget* parent = nullptr);
  ~TwoFactorSection() override;

  void setDesktop(TwoFactorDesktop desktop) { m_desktop = std::move(desktop); }

  // Whether the typed confirmation code, trimmed, is six numeric characters of any script.
  static bool canConfirmEnrollment(const QString& code);
  // Whether turning off has a proof: a code or recovery code, or a password as typed (spaces count).
  static bool canDisableMFA(const QString& code, const QString& password);
  // The body that turns two-factor off: the code field read as a code or a recovery code (at most one of them), and
  // the password; each trimmed, and left out when empty.
  static MFADisableBody disableBody(const QString& code, const QString& password);
  // The recovery-codes file: a heading, the account's address, a note, then one code a line, each line ending in a
  // line feed.
  static QString recoveryCodesFileText(const QString& email, const QStringList& codes);

  const std::optional<TOTPEnrollment>& enrollment() const { return m_enrollment; }
  const QStringList& recoveryCodes() const { return m_recoveryCodes; }
  RecoveryCodesOrigin recoveryCodesOrigin() const { return m_recoveryCodesOrigin; }
  bool isBeginningEnrollment() const { return m_isBeginningEnrollment; }
  bool isConfirmingEnrollment() const { return m_isConfirmingEnrollment; }
  bool isDisablingMFA() const { return m_isDisablingMFA; }
  bool isRegeneratingRecoveryCodes() const { return m_isRegeneratingRecoveryCodes; }
  std::optional<Confirmation> pendingConfirmation() const { return m_pendingConfirmation; }
  VornFoundation::Surface::ConfirmationModal* confirmationModal() const { return m_modal; }

  void beginEnrollment();
  void confirmEnrollment();
  // Return in the code field: confirms only a code of the right form.
  void submitEnrollmentCode();
  void cancelEnrollment();
  void copySetupKey();
  void openInAuthenticator();
  void copyRecoveryCodes();
  void saveRecoveryCodes();
  void acknowledgeRecoveryCodes();
  // Lays the confirmation of `action` over the window; its confirm starts the action, its cancel drops it.
  void requestConfirmation(Confirmation action);
  void confirmPendingAction();
  void cancelPendingAction();
  void disableMFA();
  void regenerateRecoveryCodes();

  // Redraws from the signed-in account and the section's state.
  void refresh();

 Q_SIGNALS:
  void stateChanged();

 private:
  static QCoro::Task<> runBegin(QPointer<TwoFactorSection> self, QCoro::Task<MFATOTPSetupResponse> call);
  static QCoro::Task<> runConfirm(QPointer<TwoFactorSection> self, PreferencesAccount* account,
                                  QCoro::Task<MFARecoveryCodesResponse> call);
  static QCoro::Task<> runDisable(QPointer<TwoFactorSection> self, PreferencesAccount* account,
                                  QCoro::Task<void> call);
  static QCoro::Task<> runRegenerate(QPointer<TwoFactorSection> self, QCoro::Task<MFARecoveryCodesResponse> call);

  void buildOn(QWidget* box);
  void buildEnrollment(QWidget* panel);
  void buildRecovery(QWidget* panel);
  void showEnrollment();
  void showRecoveryCodes();
  void setMessage(std::optional<QString> text, bool isError);
  void fail(const std::exception_ptr& error);
  void dismissModal();

  PreferencesAccount& m_account;
  MessageSink m_message;
  TwoFactorDesktop m_desktop = TwoFactorDesktop::system();

  std::optional<TOTPEnrollment> m_enrollment;
  QStringList m_recoveryCodes;
  RecoveryCodesOrigin m_recoveryCodesOrigin = RecoveryCodesOrigin::enrollment;
  bool m_isBeginningEnrollment = false;
  bool m_isConfirmingEnrollment = false;
  bool m_isDisablingMFA = false;
  bool m_isRegeneratingRecoveryCodes = false;
  std::optional<Confirmation> m_pendingConfirmation;

  QLabel* m_subtitle = nullptr;
  QWidget* m_on = nullptr;
  VornFoundation::ActionButton* m_regenerate = nullptr;
  QLineEdit* m_disableCode = nullptr;
  QLineEdit* m_disablePassword = nullptr;
  VornFoundation::ActionButton* m_disable = nullptr;
  VornFoundation::ActionButton* m_setUp = nullptr;
  QWidget* m_enrollmentPanel = nullptr;
  QLabel* m_accountLabel = nullptr;
  QWidget* m_qrCode = nullptr;
  QWidget* m_qrUnavailable = nullptr;
  QLabel* m_secret = nullptr;
  VornFoundation::ActionButton* m_open = nullptr;
  QLineEdit* m_enrollmentCode = nullptr;
  VornFoundation::ActionButton* m_confirm = nullptr;
  VornFoundation::ActionButton* m_cancel = nullptr;
  QWidget* m_recoveryPanel = nullptr;
  QLabel* m_recoveryTitle = nullptr;
  QGridLayout* m_recoveryGrid = nullptr;
  QPointer<VornFoundation::Surface::ConfirmationModal> m_modal;
};

}  // namespace vorn
