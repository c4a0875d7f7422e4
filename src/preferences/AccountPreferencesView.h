#pragma once

#include "backend/records/AccountRecords.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace vorn {

class PreferencesAccount;
class TwoFactorSection;

namespace VornFoundation {
class ActionButton;
class Avatar;
class GlyphButton;
namespace Surface {
class ConfirmationModal;
}
}  // namespace VornFoundation

// The Account tab of the settings window: for the signed-in user an identity header, a message line, the display
// name, two-factor authentication, the signed-in sessions with refresh and revoke, sign-out behind a confirmation, and immediate account
// deletion behind a form; a placeholder while nobody is signed in. Every call goes through the account interface;
// each operation is single-flight through its busy flag, except revokes. Main thread.
class AccountPreferencesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kSessionsFailedMessage[] = "Could not load active sessions.";
  static constexpr char kProfileUpdatedMessage[] = "Profile updated.";

  explicit AccountPreferencesView(PreferencesAccount& account, QWidget* parent = nullptr);
  ~AccountPreferencesView() override;

  // Whether Save may send `draft`: not blank once trimmed and not the current name apart from surrounding spaces.
  static bool canSaveProfile(const QString& draft, const std::optional<QString>& currentName);
  // Whether the deletion form is complete: a password as typed (spaces count) and, with two-factor on, a code.
  static bool canDeleteAccount(const QString& password, const QString& mfaCode, bool mfaEnabled);
  // The detail line of a session: its address, "created …" and "last used …", joined with " / ".
  static QString sessionSubtitle(const AuthSessionDTO& session);
  // The initials of the identity header.
  static QString initials(const UserDTO& user);

  const QList<AuthSessionDTO>& sessions() const { return m_sessions; }
  const std::optional<QString>& sessionsError() const { return m_sessionsError; }
  bool isLoadingSessions() const { return m_isLoadingSessions; }
  const std::optional<QString>& accountMessage() const { return m_accountMessage; }
  bool accountMessageIsError() const { return m_accountMessageIsError; }
  bool isSavingProfile() const { return m_isSavingProfile; }
  bool isDeleting() const { return m_isDeleting; }
  bool showsDeleteFields() const { return m_showDeleteFields; }
  VornFoundation::Surface::ConfirmationModal* signOutConfirmation() const { return m_signOutModal; }
  // The two-factor section, which shares the message line.
  TwoFactorSection* twoFactor() const { return m_twoFactor; }

  void loadSessions();
  void revokeSession(const QString& id);
  void saveProfile();
  void requestSignOut();
  void confirmSignOut();
  void showDeleteFields();
  void cancelAccountDeletion();
  void deleteAccount();

 Q_SIGNALS:
  void stateChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  static QCoro::Task<> runLoadSessions(QPointer<AccountPreferencesView> self, QCoro::Task<AuthSessionsResponse> call);
  static QCoro::Task<> runRevoke(QPointer<AccountPreferencesView> self, QCoro::Task<void> call);
  static QCoro::Task<> runSaveProfile(QPointer<AccountPreferencesView> self, PreferencesAccount* account,
                                      QCoro::Task<void> call);
  static QCoro::Task<> runDelete(QPointer<AccountPreferencesView> self, QCoro::Task<void> call);

  QWidget* buildSignedIn();
  QWidget* buildProfile();
  QWidget* buildSessions();
  QWidget* buildSignOut();
  QWidget* buildDeletion();
  void appear();
  void setMessage(const QString& text, bool isError);
  void dismissSignOut();
  void closeWindowThenSignOut();
  void refresh();
  void refreshSessions();

  PreferencesAccount& m_account;
  bool m_wasSignedIn = false;
  QList<AuthSessionDTO> m_sessions;
  std::optional<QString> m_sessionsError;
  bool m_isLoadingSessions = false;
  std::optional<QString> m_accountMessage;
  bool m_accountMessageIsError = false;
  bool m_isSavingProfile = false;
  bool m_showDeleteFields = false;
  bool m_isDeleting = false;

  QWidget* m_placeholder = nullptr;
  QWidget* m_signedIn = nullptr;
  VornFoundation::Avatar* m_avatar = nullptr;
  QLabel* m_name = nullptr;
  QLabel* m_email = nullptr;
  QLabel* m_message = nullptr;
  QLineEdit* m_displayName = nullptr;
  TwoFactorSection* m_twoFactor = nullptr;
  VornFoundation::ActionButton* m_saveProfile = nullptr;
  VornFoundation::GlyphButton* m_refreshSessions = nullptr;
  QVBoxLayout* m_sessionRows = nullptr;
  VornFoundation::ActionButton* m_deleteButton = nullptr;
  QWidget* m_deleteForm = nullptr;
  QLineEdit* m_deletePassword = nullptr;
  QLineEdit* m_deleteMfaCode = nullptr;
  VornFoundation::ActionButton* m_confirmDelete = nullptr;
  QPointer<VornFoundation::Surface::ConfirmationModal> m_signOutModal;
};

}  // namespace vorn
