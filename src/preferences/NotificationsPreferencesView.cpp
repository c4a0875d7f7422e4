/*
 * Keeps two consent switches in step with the back end, holding for each the value shown and the
 * value last known from the server. A flip goes through the switch's binding to its setter, which
 * starts save() when the two differ; send() awaits the answer and finish() makes them equal again.
 * refresh() is what carries state into the widgets, so it follows every change of state.
 */
#include "preferences/NotificationsPreferencesView.h"

#include "design/controls/Switch.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"
#include "preferences/PreferencesAccount.h"
#include "preferences/PreferencesLook.h"

#include <QLabel>
#include <QVBoxLayout>

namespace vorn {

using VornFoundation::Binding;
using VornFoundation::Input::Switch;
using VornFoundation::Input::SwitchOptions;

// The bindings read the members whenever a switch refreshes, so the switches need no starting
// value here. A change of user only calls refresh(); the consents themselves are read in load().
NotificationsPreferencesView::NotificationsPreferencesView(PreferencesAccount& account, QWidget* parent)
    : QWidget(parent), m_account(account) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.notifications"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(12);

  // Holds both rows so that one setEnabled() covers them. The message label stays outside and is
  // not greyed out with the form.
  m_form = new QWidget;
  auto* rows = new QVBoxLayout(m_form);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setSpacing(6);
  m_transactionalSwitch = new Switch(SwitchOptions{
      std::nullopt, Binding<bool>([this] { return m_transactional; }, [this](const bool& on) { setTransactional(on); }),
      QStringLiteral("preferences.notifications.transactional"), Palette::accent()});
  m_marketingSwitch = new Switch(SwitchOptions{
      std::nullopt, Binding<bool>([this] { return m_marketing; }, [this](const bool& on) { setMarketing(on); }),
      QStringLiteral("preferences.notifications.marketing"), Palette::accent()});
  rows->addWidget(PreferencesLook::settingRow(
      PreferencesLook::label(QStringLiteral("Transactional notifications (jobs, billing)"), VornTypography::system12,
                             Palette::textPrimary()),
      m_transactionalSwitch));
  rows->addWidget(PreferencesLook::settingRow(
      PreferencesLook::label(QStringLiteral("Product updates and marketing"), VornTypography::system12,
                             Palette::textPrimary()),
      m_marketingSwitch));
  layout->addWidget(PreferencesLook::section(QStringLiteral("Notifications"), m_form));

  m_message = PreferencesLook::label(QString(), VornTypography::system12, Palette::textTertiary());
  m_message->setObjectName(QStringLiteral("preferences.notifications.message"));
  m_message->setWordWrap(true);
  layout->addWidget(m_message);
  layout->addStretch(1);

  connect(&m_account, &PreferencesAccount::currentUserChanged, this, [this] { refresh(); });
  refresh();
}

void NotificationsPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  load();
}

void NotificationsPreferencesView::load() {
  const std::optional<UserDTO> user = m_account.currentUser();
  if (user && user->notifications) {
    // Shown and server values are set together, so nothing counts as changed. Without a user or a
    // consent record, the previous values stay.
    m_transactional = m_serverTransactional = user->notifications->transactional;
    m_marketing = m_serverMarketing = user->notifications->marketing;
  }
  m_isLoaded = true;
  refresh();
}

void NotificationsPreferencesView::setTransactional(bool on) {
  // A value already shown ends here, with no refresh, signal or request.
  if (on == m_transactional) return;
  m_transactional = on;
  refresh();
  // Before the first load() a change stays local. Afterwards, with the server at true, switching
  // off gives false != true and saves.
  if (m_isLoaded && on != m_serverTransactional) save();
}

void NotificationsPreferencesView::setMarketing(bool on) {
  if (on == m_marketing) return;
  m_marketing = on;
  refresh();
  // Same rule as for the other consent: with the server at false, switching on saves.
  if (m_isLoaded && on != m_serverMarketing) save();
}

void NotificationsPreferencesView::save() {
  // One request at a time, since its answer overwrites both switches.
  if (m_isSaving) return;
  m_isSaving = true;
  // Disables the form before the request is made.
  refresh();
  QCoro::Task<NotificationConsentDTO> request = m_account.updateNotificationPreferences(m_transactional, m_marketing);
  send(QPointer<NotificationsPreferencesView>(this), std::move(request));
}

// Static for the same reason as any coroutine that may outlive its widget: it touches the pane
// only through `self`, which is null once the pane is destroyed.
QCoro::Task<> NotificationsPreferencesView::send(QPointer<NotificationsPreferencesView> self,
                                                 QCoro::Task<NotificationConsentDTO> request) {
  std::optional<NotificationConsentDTO> answer;
  try {
    answer = co_await request;
  } catch (...) {
    // Every failure reads the same; the error is neither shown nor logged.
  }
  if (self) self->finish(answer);
}

void NotificationsPreferencesView::finish(std::optional<NotificationConsentDTO> answer) {
  // The server values change before the switches, so neither branch starts another save.
  if (answer) {
    m_serverTransactional = answer->transactional;
    m_serverMarketing = answer->marketing;
    m_errorMessage.reset();
  } else {
    m_errorMessage = QString::fromLatin1(kSaveFailedMessage);
  }
  // Runs on success and failure alike. If the server holds true and switching off fails,
  // m_serverTransactional is still true and the switch returns to on.
  m_transactional = m_serverTransactional;
  m_marketing = m_serverMarketing;
  // Cleared before refresh(), which would otherwise leave the form disabled.
  m_isSaving = false;
  refresh();
}

void NotificationsPreferencesView::refresh() {
  const bool signedIn = m_account.currentUser().has_value();
  m_form->setEnabled(signedIn && !m_isSaving);
  m_transactionalSwitch->refresh();
  m_marketingSwitch->refresh();
  // The sign-in hint takes precedence over a save error. With neither, the old text stays in the
  // label, which is hidden below.
  if (!signedIn) {
    m_message->setText(QString::fromLatin1(kSignedOutHint));
    PreferencesLook::setTextColor(m_message, Palette::textTertiary());
  } else if (m_errorMessage) {
    m_message->setText(*m_errorMessage);
    PreferencesLook::setTextColor(m_message, Palette::danger());
  }
  m_message->setVisible(!signedIn || m_errorMessage.has_value());
  Q_EMIT stateChanged();
}

}  // namespace vorn
