#pragma once

#include "backend/records/AccountRecords.h"

#include <QPointer>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

class QLabel;

namespace vorn {

class PreferencesAccount;

namespace VornFoundation::Input {
class Switch;
}

// The Notifications tab of the settings window: the signed-in account's transactional and marketing consents.
// The switches start from the user record each time the pane appears (no request); a change sends both values at
// once, the form stays disabled until the answer, the answer is what the switches then show, and a failure puts
// them back with a message. Signed out, the switches are disabled under a sign-in hint. Main thread.
class NotificationsPreferencesView : public QWidget {
  Q_OBJECT
 public:
  static constexpr char kSaveFailedMessage[] = "Could not update notification preferences.";
  static constexpr char kSignedOutHint[] = "Sign in to manage notification preferences.";

  explicit NotificationsPreferencesView(PreferencesAccount& account, QWidget* parent = nullptr);

  bool transactional() const { return m_transactional; }
  bool marketing() const { return m_marketing; }
  bool isLoaded() const { return m_isLoaded; }
  bool isSaving() const { return m_isSaving; }
  const std::optional<QString>& errorMessage() const { return m_errorMessage; }

  void setTransactional(bool on);
  void setMarketing(bool on);

 Q_SIGNALS:
  void stateChanged();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void load();
  void save();
  static QCoro::Task<> send(QPointer<NotificationsPreferencesView> self, QCoro::Task<NotificationConsentDTO> request);
  void finish(std::optional<NotificationConsentDTO> answer);
  void refresh();

  PreferencesAccount& m_account;
  bool m_transactional = true;
  bool m_marketing = false;
  // What the back end last said it holds; a switch brought back to it sends nothing.
  bool m_serverTransactional = true;
  bool m_serverMarketing = false;
  bool m_isLoaded = false;
  bool m_isSaving = false;
  std::optional<QString> m_errorMessage;

  QWidget* m_form = nullptr;
  VornFoundation::Input::Switch* m_transactionalSwitch = nullptr;
  VornFoundation::Input::Switch* m_marketingSwitch = nullptr;
  QLabel* m_message = nullptr;
};

}  // namespace vorn
