/*
 * Shows the signed-in user's profile, two-factor settings, sessions, sign-out and account
 * deletion, or a placeholder when nobody is signed in. The widgets are built once, in the
 * constructor; afterwards the handlers change member state and call refresh() or
 * refreshSessions(), which copy that state and the account's user into the widgets. Requests to
 * the account run in coroutines that hold a QPointer to the view and test it after each wait,
 * because the view may be deleted meanwhile. Confirmed sign-out and successful deletion both end
 * in closeWindowThenSignOut().
 */
#include "preferences/AccountPreferencesView.h"

#include "backend/UserFacingErrorMessage.h"
#include "backend/auth/TOTPEnrollment.h"
#include "design/SymbolImage.h"
#include "design/controls/ActionButton.h"
#include "design/controls/GlyphButton.h"
#include "design/shared/AccountProfilePopover.h"
#include "design/shared/Avatar.h"
#include "design/shared/ProfileAvatarImageLoader.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "platform/MainThread.h"
#include "preferences/AccountPaneLook.h"
#include "preferences/PreferencesAccount.h"
#include "preferences/PreferencesLook.h"
#include "preferences/TwoFactorSection.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using VornFoundation::ActionButtonOptions;
using VornFoundation::ActionButtonRole;
using VornFoundation::ActionButtonSize;
using VornFoundation::Avatar;
using VornFoundation::GlyphButton;
using VornFoundation::GlyphButtonOptions;
using VornFoundation::Surface::ConfirmationModal;
using VornFoundation::Surface::ConfirmationModalOptions;

using AccountPaneLook::sectionColumn;
using AccountPaneLook::sectionHeader;
using AccountPaneLook::symbolPixmap;

// A plain QFrame fills no background by itself, so auto-fill is switched on and the line's colour
// goes in as the palette's Window role.
QWidget* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, Palette::withOpacity(Palette::border(), 0.3));
  line->setPalette(palette);
  return line;
}

// One signed-in session on its rounded panel.
class SessionRow : public QWidget {
 public:
  SessionRow(const AuthSessionDTO& session, std::function<void()> revoke) {
    setObjectName(QStringLiteral("preferences.account.session-row-") + session.id);
    // Without a device label the accessible name falls back to the session's id, which still tells
    // such rows apart, while the visible title below falls back to one general wording.
    setAccessibleName(QStringLiteral("Session ") + session.deviceLabel.value_or(session.id));
    setAccessibleDescription(AccountPreferencesView::sessionSubtitle(session));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(12);
    auto* icon = new QLabel;
    icon->setFixedWidth(20);
    icon->setPixmap(symbolPixmap(QStringLiteral("desktopcomputer"), 14, Palette::textTertiary()));
    layout->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(3);
    text->addWidget(PreferencesLook::label(session.deviceLabel.value_or(QStringLiteral("Vorn Studio session")),
                                           VornTypography::system12Medium, Palette::textPrimary()));
    // One line, elided at the end when the row is too narrow for it.
    m_detailText = AccountPreferencesView::sessionSubtitle(session);
    m_detail = PreferencesLook::label(m_detailText, VornTypography::system11, Palette::textTertiary());
    // The label's width hint is ignored, so a long subtitle cannot force the row wider; the label
    // takes the width it is given and resizeEvent() shortens the text to fit.
    m_detail->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // The tooltip keeps the whole subtitle within reach when the label shows it cut.
    m_detail->setToolTip(m_detailText);
    text->addWidget(m_detail);
    layout->addLayout(text, 1);
    GlyphButtonOptions options;
    options.systemImage = QStringLiteral("xmark");
    options.size = 28;
    options.glyphSize = 13;
    options.weight = VornTypography::Weight::medium;
    options.activeTint = Palette::accent();
    options.accessibilityLabel = QStringLiteral("Revoke session");
    options.action = std::move(revoke);
    auto* button = new GlyphButton(options);
    button->setToolTip(QStringLiteral("Revoke session"));
    layout->addWidget(button);
  }

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    // The layout has already placed the label when this runs, so its width is the new one. Eliding
    // starts from the full m_detailText rather than from the label's current text; otherwise a row
    // made narrow and then wide again would not get its lost characters back.
    m_detail->setText(m_detail->fontMetrics().elidedText(m_detailText, Qt::ElideRight, m_detail->width()));
  }
  // The panel is painted by hand so that the corners outside the 5-point rounding stay unpainted
  // and show what lies behind the row.
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 5, 5);
    painter.fillPath(path, Palette::withOpacity(Palette::surface(), 0.65));
  }

 private:
  // The whole subtitle; m_detail may be showing a shortened form of it.
  QString m_detailText;
  QLabel* m_detail = nullptr;
};

}  // namespace

// `account` is borrowed and has to outlive the view.
AccountPreferencesView::AccountPreferencesView(PreferencesAccount& account, QWidget* parent)
    : QWidget(parent), m_account(account) {
  assertMainThread();
  setObjectName(QStringLiteral("preferences.account"));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->setSpacing(0);

  // The placeholder and the signed-in content both stay in the layout for the life of the view;
  // refresh() shows one and hides the other.
  m_placeholder = new QWidget;
  m_placeholder->setObjectName(QStringLiteral("preferences.account.placeholder"));
  auto* placeholder = new QVBoxLayout(m_placeholder);
  placeholder->setSpacing(16);
  auto* symbol = new QLabel;
  symbol->setAlignment(Qt::AlignCenter);
  symbol->setPixmap(symbolPixmap(QStringLiteral("person.crop.circle.badge.questionmark"), 36,
                                        Palette::textTertiary()));
  placeholder->addWidget(symbol);
  QLabel* notSignedIn =
      PreferencesLook::label(QStringLiteral("Not signed in"), VornTypography::system13, Palette::textSecondary());
  notSignedIn->setAlignment(Qt::AlignCenter);
  placeholder->addWidget(notSignedIn);
  layout->addWidget(m_placeholder);

  m_signedIn = buildSignedIn();
  layout->addWidget(m_signedIn);
  layout->addStretch(1);

  connect(&m_account, &PreferencesAccount::currentUserChanged, this, [this] {
    // m_wasSignedIn still holds what the last refresh() saw, so it has to be tested before the
    // refresh() below updates it. A change to a user who was already signed in skips appear() and
    // leaves a half-typed name alone. A hidden view skips it too, and showEvent() catches up
    // later.
    const bool signedIn = m_account.currentUser().has_value();
    // The signed-in content appearing again seeds the draft and loads the sessions, as on an appearance.
    if (signedIn && !m_wasSignedIn && isVisible()) appear();
    refresh();
  });
  refresh();
}

// Later: the modal is the window's child, and the window may be deleting its children right now.
AccountPreferencesView::~AccountPreferencesView() {
  if (!m_signOutModal) return;
  m_signOutModal->hide();
  m_signOutModal->deleteLater();
}

// Both checks use the trimmed draft, and a missing current name counts as empty. With the current
// name "Ann", the draft " Ann " trims to the same text and cannot be saved, "Anna" can, and a
// draft of spaces cannot.
bool AccountPreferencesView::canSaveProfile(const QString& draft, const std::optional<QString>& currentName) {
  const QString trimmed = draft.trimmed();
  return !trimmed.isEmpty() && trimmed != currentName.value_or(QString());
}

// The password only has to be non-empty and is not trimmed, since spaces may be part of it. The
// code counts just when two-factor is on, where it has to parse as a second factor; with
// two-factor off, a password alone is enough whatever the code field holds.
bool AccountPreferencesView::canDeleteAccount(const QString& password, const QString& mfaCode, bool mfaEnabled) {
  if (password.isEmpty()) return false;
  return !mfaEnabled || parseSecondFactor(mfaCode).has_value();
}

// A missing part is left out together with its separator: without `ip` and `lastUsedAt` the result
// is just the "created" part. The times go in as the session carries them, without reformatting.
QString AccountPreferencesView::sessionSubtitle(const AuthSessionDTO& session) {
  QStringList parts;
  if (session.ip) parts << *session.ip;
  parts << QStringLiteral("created ") + session.createdAt;
  if (session.lastUsedAt) parts << QStringLiteral("last used ") + *session.lastUsedAt;
  return parts.join(QStringLiteral(" / "));
}

QString AccountPreferencesView::initials(const UserDTO& user) {
  return VornFoundation::AccountProfilePopover::initials(user.effectiveDisplayName()).toUpper();
}

// Creates the signed-in content with its user-dependent parts blank. refresh() writes to widgets
// from several of these sections, so they all have to exist before its first call at the end of
// the constructor.
QWidget* AccountPreferencesView::buildSignedIn() {
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(20);

  auto* header = new QWidget;
  auto* headerLayout = new QVBoxLayout(header);
  headerLayout->setContentsMargins(0, 0, 0, 0);
  headerLayout->setSpacing(16);
  m_avatar = new Avatar(Avatar::Options{QString(), QImage(), QUrl(), 64, Palette::surfaceRaised(),
                                        Palette::textSecondary(), VornTypography::system22Medium.font(),
                                        Palette::withOpacity(Palette::border(), 0.3), 0.5},
                        &VornFoundation::ProfileAvatarImageLoader::shared());
  headerLayout->addWidget(m_avatar, 0, Qt::AlignHCenter);
  auto* identity = new QVBoxLayout;
  identity->setSpacing(4);
  m_name = PreferencesLook::label(QString(), VornTypography::system14Medium, Palette::textPrimary());
  m_email = PreferencesLook::label(QString(), VornTypography::system12, Palette::textTertiary());
  identity->addWidget(m_name, 0, Qt::AlignHCenter);
  identity->addWidget(m_email, 0, Qt::AlignHCenter);
  headerLayout->addLayout(identity);
  column->addWidget(header);
  column->addWidget(divider());

  m_message = PreferencesLook::label(QString(), VornTypography::system12, Palette::success());
  m_message->setObjectName(QStringLiteral("preferences.account.message"));
  m_message->setWordWrap(true);
  column->addWidget(m_message);

  column->addWidget(buildProfile());
  column->addWidget(divider());
  // The two-factor section reports through the pane's own message line; a report without text
  // clears it. refresh() goes on to call the section's refresh(), so a report made from inside
  // that method would go round without end.
  m_twoFactor = new TwoFactorSection(m_account, [this](std::optional<QString> text, bool isError) {
    m_accountMessage = std::move(text);
    m_accountMessageIsError = isError;
    refresh();
  });
  column->addWidget(m_twoFactor);
  column->addWidget(divider());
  column->addWidget(buildSessions());
  column->addWidget(divider());
  column->addWidget(buildSignOut());
  column->addWidget(divider());
  column->addWidget(buildDeletion());
  return content;
}

QWidget* AccountPreferencesView::buildProfile() {
  auto* section = new QWidget;
  QVBoxLayout* layout = sectionColumn(section);
  layout->addWidget(sectionHeader(QStringLiteral("Profile"), QStringLiteral("Your display name")));
  auto* row = new QHBoxLayout;
  row->setSpacing(8);
  m_displayName = AccountPaneLook::field(QStringLiteral("Display name"), QStringLiteral("preferences.account.displayName"));
  // Typing re-evaluates the Save button. Setting the text in code does the same, so leave the
  // field's text alone while the sections are still being built: refresh() would reach widgets
  // that do not exist yet.
  connect(m_displayName, &QLineEdit::textChanged, this, [this] { refresh(); });
  row->addWidget(m_displayName, 1);
  ActionButtonOptions save;
  save.title = QStringLiteral("Save");
  save.size = ActionButtonSize::compact;
  save.accessibilityIdentifier = QStringLiteral("preferences.account.displayName.save");
  save.action = [this] { saveProfile(); };
  m_saveProfile = new ActionButton(save);
  row->addWidget(m_saveProfile);
  layout->addLayout(row);
  return section;
}

QWidget* AccountPreferencesView::buildSessions() {
  auto* section = new QWidget;
  QVBoxLayout* layout = sectionColumn(section);
  auto* heading = new QHBoxLayout;
  heading->setSpacing(8);
  heading->addWidget(
      sectionHeader(QStringLiteral("Sessions"), QStringLiteral("Devices currently signed in to your account")));
  heading->addStretch(1);
  // Blank for now: refreshSessions() supplies the glyph, the enabled state and the action, first
  // when loadSessions() calls it.
  m_refreshSessions = new GlyphButton(GlyphButtonOptions{});
  m_refreshSessions->setToolTip(QStringLiteral("Refresh sessions"));
  heading->addWidget(m_refreshSessions);
  layout->addLayout(heading);
  // Reserved for refreshSessions(), which deletes whatever it finds in this layout before filling
  // it again.
  m_sessionRows = new QVBoxLayout;
  m_sessionRows->setSpacing(8);
  layout->addLayout(m_sessionRows);
  return section;
}

QWidget* AccountPreferencesView::buildSignOut() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(sectionHeader(QStringLiteral("Session"), QStringLiteral("Signed in")));
  layout->addStretch(1);
  ActionButtonOptions signOut;
  signOut.title = QStringLiteral("Sign Out");
  signOut.size = ActionButtonSize::compact;
  signOut.accessibilityIdentifier = QStringLiteral("preferences.account.signOut");
  signOut.action = [this] { requestSignOut(); };
  layout->addWidget(new ActionButton(signOut));
  return row;
}

// Holds both stages of deletion, the opening button and the form with the warning and fields.
// m_showDeleteFields chooses which one refresh() shows.
QWidget* AccountPreferencesView::buildDeletion() {
  auto* section = new QWidget;
  QVBoxLayout* layout = sectionColumn(section);
  layout->addWidget(sectionHeader(QStringLiteral("Delete account"),
                                  QStringLiteral("Permanently delete your account and all associated data")));
  ActionButtonOptions open;
  open.title = QStringLiteral("Delete Account…");
  open.role = ActionButtonRole::destructive;
  open.size = ActionButtonSize::compact;
  open.accessibilityIdentifier = QStringLiteral("preferences.account.delete");
  open.action = [this] { showDeleteFields(); };
  m_deleteButton = new ActionButton(open);
  layout->addWidget(m_deleteButton, 0, Qt::AlignLeft);

  m_deleteForm = new QWidget;
  auto* form = new QVBoxLayout(m_deleteForm);
  form->setContentsMargins(0, 0, 0, 0);
  form->setSpacing(8);
  QLabel* warning = PreferencesLook::label(
      QStringLiteral("This permanently deletes your account. Your remaining credit balance is forfeited, any active "
                     "subscription ends, and locally-stored projects and library media are not recoverable from the "
                     "server."),
      VornTypography::system12, Palette::textSecondary());
  warning->setWordWrap(true);
  form->addWidget(warning);
  m_deletePassword = AccountPaneLook::field(QStringLiteral("Account password"));
  m_deletePassword->setEchoMode(QLineEdit::Password);
  connect(m_deletePassword, &QLineEdit::textChanged, this, [this] { refresh(); });
  form->addWidget(m_deletePassword);
  m_deleteMfaCode = AccountPaneLook::field(QStringLiteral("Authenticator code"), QStringLiteral("preferences.account.delete.mfaCode"));
  connect(m_deleteMfaCode, &QLineEdit::textChanged, this, [this] { refresh(); });
  form->addWidget(m_deleteMfaCode);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  ActionButtonOptions cancel;
  cancel.title = QStringLiteral("Cancel");
  cancel.size = ActionButtonSize::compact;
  cancel.action = [this] { cancelAccountDeletion(); };
  buttons->addWidget(new ActionButton(cancel));
  // refresh() gives this button its title, state and action, and does so again at each keystroke
  // in the two fields above.
  m_confirmDelete = new ActionButton(ActionButtonOptions{});
  buttons->addWidget(m_confirmDelete);
  buttons->addStretch(1);
  form->addLayout(buttons);
  layout->addWidget(m_deleteForm);
  return section;
}

// Runs at each show, so text left unsaved in the name field gives way to the account's name and
// the sessions are fetched again.
void AccountPreferencesView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_account.currentUser()) appear();
  refresh();
}

// Needs a signed-in user, because currentUser() is dereferenced unchecked; both callers test for
// one first. Setting a different text also triggers refresh() through textChanged.
void AccountPreferencesView::appear() {
  m_displayName->setText(m_account.currentUser()->displayName.value_or(QString()));
  loadSessions();
}

// Lets one load run at a time; a call during a load does nothing. The previous error is dropped
// but m_sessions is kept, so rows already known stay on screen while the new answer is awaited.
void AccountPreferencesView::loadSessions() {
  if (m_isLoadingSessions) return;
  m_isLoadingSessions = true;
  m_sessionsError.reset();
  refreshSessions();
  // The returned task can be dropped: a QCoro coroutine starts at once and runs to its end without
  // anyone holding it.
  runLoadSessions(QPointer<AccountPreferencesView>(this), m_account.fetchSessions());
}

// Works through `self` instead of `this`, as the view may be gone when the answer comes. The
// parameters are taken by value so that they live in the coroutine's own frame across the wait.
QCoro::Task<> AccountPreferencesView::runLoadSessions(QPointer<AccountPreferencesView> self,
                                                      QCoro::Task<AuthSessionsResponse> call) {
  std::optional<AuthSessionsResponse> answer;
  try {
    answer = co_await call;
  } catch (...) {
    // Any failure reads the same in place of the list.
  }
  if (!self) co_return;
  // A failure leaves the last good list in m_sessions; the error merely takes precedence over it
  // in refreshSessions().
  if (answer) {
    self->m_sessions = std::move(answer->sessions);
  } else {
    self->m_sessionsError = QString::fromLatin1(kSessionsFailedMessage);
  }
  // Has to come before refreshSessions(), which draws the hourglass and disables the button from
  // this flag.
  self->m_isLoadingSessions = false;
  self->refreshSessions();
}

void AccountPreferencesView::revokeSession(const QString& id) {
  runRevoke(QPointer<AccountPreferencesView>(this), m_account.revokeSession(id));
}

// After a successful revocation the list is fetched again rather than edited here, so what is
// shown comes from the account's answer.
QCoro::Task<> AccountPreferencesView::runRevoke(QPointer<AccountPreferencesView> self, QCoro::Task<void> call) {
  std::exception_ptr error;
  try {
    co_await call;
  } catch (...) {
    // Carried out of the handler so that a single test of `self` covers success and failure alike.
    error = std::current_exception();
  }
  if (!self) co_return;
  if (error) {
    // The message stands in place of the list until the next load clears it.
    self->m_sessionsError = userFacingMessage(error, ErrorMessageContext::account);
    self->refreshSessions();
  } else {
    self->loadSessions();
  }
}

void AccountPreferencesView::saveProfile() {
  if (m_isSavingProfile) return;
  m_isSavingProfile = true;
  // Disables Save while the request is out, as refresh() reads the flag just set.
  refresh();
  // The field keeps what was typed; only the request carries the trimmed name.
  runSaveProfile(QPointer<AccountPreferencesView>(this), &m_account,
                 m_account.updateDisplayName(m_displayName->text().trimmed()));
}

QCoro::Task<> AccountPreferencesView::runSaveProfile(QPointer<AccountPreferencesView> self,
                                                     PreferencesAccount* account, QCoro::Task<void> call) {
  std::exception_ptr error;
  try {
    co_await call;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  if (!error) {
    // The user is read again before success is reported, because refresh() compares the draft with
    // the account's name. Once that name has gone from "Ann" to "Anna", the draft "Anna" equals it
    // and Save stays disabled.
    co_await account->refreshCurrentUser();
    // The second wait gives the view another chance to go away, so the earlier test no longer
    // counts.
    if (!self) co_return;
    self->setMessage(QString::fromLatin1(kProfileUpdatedMessage), false);
  } else {
    self->setMessage(userFacingMessage(error, ErrorMessageContext::account), true);
  }
  self->m_isSavingProfile = false;
  self->refresh();
}

// A modal already open makes this a no-op, so repeated presses do not stack dialogs.
void AccountPreferencesView::requestSignOut() {
  if (m_signOutModal) return;
  ConfirmationModalOptions options;
  options.title = QStringLiteral("Sign out of Vorn Studio?");
  options.message = QStringLiteral("You'll need to sign in again to access generation features.");
  // Work under way that signing out leaves going (an export) is said, so that nobody takes it for lost.
  if (const std::optional<QString> note = m_account.signOutNote()) options.message += QLatin1Char(' ') + *note;
  options.confirmTitle = QStringLiteral("Sign Out");
  options.cancelTitle = QStringLiteral("Cancel");
  options.confirmRole = ActionButtonRole::destructive;
  options.confirmSystemImage = QStringLiteral("trash");
  // Both callbacks capture the bare `this` while the modal belongs to the window, which is why the
  // destructor hides a modal that is still open.
  options.onConfirm = [this] { confirmSignOut(); };
  options.onCancel = [this] { dismissSignOut(); };
  // Over the whole settings window.
  m_signOutModal = new ConfirmationModal(std::move(options), window());
  m_signOutModal->show();
  m_signOutModal->raise();
  // refresh() is not run here, so the signal has to be sent separately.
  Q_EMIT stateChanged();
}

void AccountPreferencesView::dismissSignOut() {
  if (!m_signOutModal) return;
  // Called from the modal's own buttons: it goes once they have returned.
  m_signOutModal->hide();
  m_signOutModal->deleteLater();
  // Cleared at once rather than when the modal is really deleted, so that requestSignOut() can
  // open a new one straight away.
  m_signOutModal = nullptr;
  Q_EMIT stateChanged();
}

// The modal is taken down first, since the next call closes the window it lies over.
void AccountPreferencesView::confirmSignOut() {
  dismissSignOut();
  closeWindowThenSignOut();
}

// window() returns the view itself when it has no parent window, and then nothing is closed. The
// result of close() is not looked at, so signing out goes ahead even if the window stays open.
void AccountPreferencesView::closeWindowThenSignOut() {
  if (QWidget* settings = window(); settings != this) settings->close();
  m_account.signOut();
}

void AccountPreferencesView::showDeleteFields() {
  m_showDeleteFields = true;
  refresh();
}

void AccountPreferencesView::cancelAccountDeletion() {
  m_showDeleteFields = false;
  // Emptying the fields keeps the password from waiting in the hidden form. Each clear() that
  // removes text triggers refresh(), which already finds m_showDeleteFields false.
  m_deletePassword->clear();
  m_deleteMfaCode->clear();
  // Needed even so: fields that were already empty send no textChanged, and the form would stay
  // visible.
  refresh();
}

// Bars a second request but does not repeat the checks of canDeleteAccount(); those act through
// the enabled state of the confirm button. Both texts are sent exactly as typed.
void AccountPreferencesView::deleteAccount() {
  if (m_isDeleting) return;
  m_isDeleting = true;
  refresh();
  runDelete(QPointer<AccountPreferencesView>(this),
            m_account.deleteAccount(m_deletePassword->text(), m_deleteMfaCode->text()));
}

QCoro::Task<> AccountPreferencesView::runDelete(QPointer<AccountPreferencesView> self, QCoro::Task<void> call) {
  std::exception_ptr error;
  try {
    co_await call;
  } catch (...) {
    error = std::current_exception();
  }
  if (!self) co_return;
  // Cleared before either refresh() below, so that the confirm button stops showing its loading
  // state.
  self->m_isDeleting = false;
  // After a failure the form stays open with its contents, ready for another try, and the user
  // remains signed in.
  if (error) {
    self->setMessage(userFacingMessage(error, ErrorMessageContext::account), true);
    self->refresh();
    co_return;
  }
  self->refresh();
  // Kept last because it closes the window and signs out; nothing touches `self` afterwards.
  self->closeWindowThenSignOut();
}

// Stores the message without showing it, so callers have to follow with refresh(). It stays until
// another message replaces it or the two-factor section reports none.
void AccountPreferencesView::setMessage(const QString& text, bool isError) {
  m_accountMessage = text;
  m_accountMessageIsError = isError;
}

// Brings everything but the session rows in line with the current state, and can be called
// repeatedly. It writes to none of this view's text fields, because their textChanged signals lead
// back here. The rows are left to refreshSessions() so that typing does not rebuild them.
void AccountPreferencesView::refresh() {
  const std::optional<UserDTO> user = m_account.currentUser();
  m_wasSignedIn = user.has_value();
  m_placeholder->setVisible(!user);
  m_signedIn->setVisible(user.has_value());
  if (user) {
    // Starts from the options already set, so the size, colours and font chosen in buildSignedIn()
    // survive and just the initials and picture change.
    Avatar::Options avatar = m_avatar->options();
    avatar.initials = initials(*user);
    avatar.imageURL = user->avatarURL.value_or(QUrl());
    m_avatar->setOptions(avatar);
    m_name->setText(user->effectiveDisplayName());
    m_email->setText(user->email);
  }
  m_message->setVisible(m_accountMessage.has_value());
  if (m_accountMessage) {
    m_message->setText(*m_accountMessage);
    PreferencesLook::setTextColor(m_message, m_accountMessageIsError ? Palette::danger() : Palette::success());
  }
  m_twoFactor->refresh();
  m_saveProfile->setEnabled(!m_isSavingProfile && user &&
                            canSaveProfile(m_displayName->text(), user->displayName));

  // An unknown two-factor state counts as off: the code field is hidden and canDeleteAccount()
  // asks for no code.
  const bool mfaEnabled = user && user->mfaEnabled.value_or(false);
  m_deleteButton->setVisible(!m_showDeleteFields);
  m_deleteForm->setVisible(m_showDeleteFields);
  m_deleteMfaCode->setVisible(mfaEnabled);
  // Filled from scratch at each call, so a setting left out here would fall back to its default on
  // the button.
  ActionButtonOptions confirm;
  confirm.title = QStringLiteral("Permanently Delete");
  confirm.role = ActionButtonRole::destructive;
  confirm.size = ActionButtonSize::compact;
  confirm.isLoading = m_isDeleting;
  confirm.isEnabled =
      !m_isDeleting && canDeleteAccount(m_deletePassword->text(), m_deleteMfaCode->text(), mfaEnabled);
  confirm.accessibilityIdentifier = QStringLiteral("preferences.account.delete.confirm");
  confirm.action = [this] { deleteAccount(); };
  m_confirmDelete->setOptions(confirm);
  Q_EMIT stateChanged();
}

// Redraws the refresh button and rebuilds the rows from m_sessions, m_sessionsError and
// m_isLoadingSessions. Call it after changing one of these, since refresh() does not look at them.
void AccountPreferencesView::refreshSessions() {
  // Inside this method `refresh` names these options and hides the method of the same name.
  GlyphButtonOptions refresh;
  refresh.systemImage = m_isLoadingSessions ? QStringLiteral("hourglass") : QStringLiteral("arrow.clockwise");
  refresh.size = 28;
  refresh.glyphSize = 13;
  refresh.weight = VornTypography::Weight::medium;
  refresh.isEnabled = !m_isLoadingSessions;
  refresh.activeTint = Palette::accent();
  refresh.accessibilityLabel = QStringLiteral("Refresh sessions");
  refresh.accessibilityIdentifier = QStringLiteral("preferences.account.sessions.refresh");
  refresh.action = [this] { loadSessions(); };
  m_refreshSessions->setOptions(refresh);

  // takeAt() hands over the layout item, and deleting an item does not delete its widget, so both
  // are deleted here. Otherwise the old rows would stay visible beneath the new ones.
  while (QLayoutItem* item = m_sessionRows->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  // An error wins over known sessions, and those win over the empty text. With three sessions
  // known and a reload that fails, just the error shows; the next load clears it, and the three
  // rows return until the answer arrives.
  if (m_sessionsError) {
    QLabel* error = PreferencesLook::label(*m_sessionsError, VornTypography::system12, Palette::danger());
    error->setObjectName(QStringLiteral("preferences.account.sessions.error"));
    error->setWordWrap(true);
    m_sessionRows->addWidget(error);
  } else if (!m_sessions.isEmpty()) {
    for (const AuthSessionDTO& session : m_sessions) {
      // `session` refers into m_sessions, which the next load replaces, so the row's action keeps
      // its own copy of the id.
      const QString id = session.id;
      m_sessionRows->addWidget(new SessionRow(session, [this, id] { revokeSession(id); }));
    }
  } else {
    // Reached with no sessions and no error, so the loading text appears just when there are no
    // earlier rows to keep showing.
    QLabel* empty = PreferencesLook::label(m_isLoadingSessions
                                               ? QStringLiteral("Loading sessions...")
                                               : QStringLiteral("No active sessions returned by the backend."),
                                           VornTypography::system12, Palette::textTertiary());
    empty->setObjectName(QStringLiteral("preferences.account.sessions.empty"));
    m_sessionRows->addWidget(empty);
  }
  Q_EMIT stateChanged();
}

}  // namespace vorn
