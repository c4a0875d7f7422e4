// The sign-in screen in each of its steps and states, on the entry canvas and standing alone, and the waitlist.
#include "DesignGallery.h"
#include "backend/views/SignInView.h"
#include "backend/views/WaitlistView.h"
#include "design/tokens/Palette.h"
#include "support/ScriptedSignInHost.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace vorn {
namespace {

using test::ScriptedSignInHost;
using Mode = SignInView::AuthMode;

// Two fixed documents let the create-account step load its legal texts from the scripted host. The
// same answer is given to the host in every sign-in state.
LegalDocumentsResponse galleryLegalDocuments() {
  return {{{QStringLiteral("terms"), QStringLiteral("3"), std::nullopt, QStringLiteral("/legal/terms")},
           {QStringLiteral("privacy"), QStringLiteral("2"), std::nullopt, QStringLiteral("/legal/privacy")}}};
}

// A window-sized frame over the canvas colour holding the screen, with the screen's host living as long as it.
QWidget* authFrame(const QString& name, QWidget* screen, ScriptedSignInHost* host) {
  // The minimum size equals the starting size, so a layout pass can't shrink the picture below 960
  // by 860.
  auto* window = new QWidget;
  window->setObjectName(name);
  window->setMinimumSize(960, 860);
  window->resize(960, 860);
  // Without auto fill the palette's window colour set below might not be painted behind the
  // screen.
  window->setAutoFillBackground(true);
  QPalette palette = window->palette();
  palette.setColor(QPalette::Window, Palette::backgroundDeep());
  window->setPalette(palette);
  auto* layout = new QVBoxLayout(window);
  layout->setContentsMargins(0, 0, 0, 0);
  screen->setParent(window);
  layout->addWidget(screen);
  // The host is parented after the screen. Qt deletes children in the order they were added, so
  // the screen goes first and never holds a pointer to a deleted host.
  host->setParent(window);
  return window;
}

// Types into the screen's field as a person would, so the screen's own state follows.
void typeInto(QWidget* screen, const QString& identifier, const QString& text) {
  // The identifier names the wrapping field, not the line edit, so the lookup takes two steps. If
  // either is missing the call does nothing and the picture simply shows an empty field.
  if (auto* field = screen->findChild<QWidget*>(identifier)) {
    if (auto* edit = field->findChild<QLineEdit*>()) {
      edit->setText(text);
      // QLineEdit emits textEdited only for user input, never for setText, so it is emitted by
      // hand.
      Q_EMIT edit->textEdited(text);
    }
  }
}

// Works in three stages: the host is scripted first, the view is built over it, then the steps a
// person would take are replayed. A state that matches no branch, such as "sign-in", gives the
// plain sign-in screen on the entry canvas.
QWidget* buildSignIn(const QString& state) {
  auto* host = new ScriptedSignInHost;
  host->legalAnswer = galleryLegalDocuments();
  const bool standalone = state == QStringLiteral("standalone");
  const Mode mode = state == QStringLiteral("create-account") ? Mode::register_ : Mode::signIn;
  if (state == QStringLiteral("restoring")) host->validated = false;
  if (state == QStringLiteral("mfa") || state == QStringLiteral("mfa-recovery")) {
    host->mfaToken = QStringLiteral("challenge");
    host->notice = AuthNotice::of(AuthNotice::Kind::mfaRequired);
  }
  if (state == QStringLiteral("new-password")) host->resetToken = QStringLiteral("reset");
  if (state == QStringLiteral("verification-pending")) {
    host->notice = AuthNotice::checkEmailVerification(QStringLiteral("ada@example.com"));
    host->verificationEmail = QStringLiteral("ada@example.com");
  }
  if (state == QStringLiteral("error"))
    host->error = QStringLiteral("Email or password is incorrect. Please try again.");
  auto* view = new SignInView(host, standalone ? SignInPresentation::standalone : SignInPresentation::entryCanvas,
                              false, mode, state == QStringLiteral("forgot-password"));
  view->revealOnAppear();
  if (mode == Mode::register_) view->loadLegalDocumentsIfNeeded();
  if (state == QStringLiteral("mfa-recovery")) view->toggleRecoveryCode();
  // Both states show a filled form, so the typing comes before the Google step or the error below.
  if (state == QStringLiteral("error") || state == QStringLiteral("google-busy")) {
    typeInto(view, QStringLiteral("auth-email-field"), QStringLiteral("ada@example.com"));
    typeInto(view, QStringLiteral("auth-password-field"), QStringLiteral("hunter22"));
  }
  if (state == QStringLiteral("create-account")) {
    typeInto(view, QStringLiteral("auth-name-field"), QStringLiteral("Ada"));
    typeInto(view, QStringLiteral("auth-password-field"), QStringLiteral("short"));
  }
  // Called on the finished view, because the busy look comes from starting the flow and not from a
  // constructor argument.
  if (state == QStringLiteral("google-busy")) view->continueWithGoogle();
  // The message was already on the host when the view was built. Giving it again through the
  // setter makes it the last change, after the typed fields.
  if (state == QStringLiteral("error"))
    host->setError(QStringLiteral("Email or password is incorrect. Please try again."));
  return authFrame(QStringLiteral("auth-sign-in"), view, host);
}

QWidget* buildWaitlist() {
  auto* host = new ScriptedSignInHost;
  host->intensity = 0;
  auto* view = new WaitlistView(host);
  view->animateIn();
  return authFrame(QStringLiteral("waitlist"), view, host);
}

void addAuthScreens(QList<DesignGallery::Entry>& entries) {
  const QStringList states{QStringLiteral("sign-in"),
                           QStringLiteral("create-account"),
                           QStringLiteral("google-busy"),
                           QStringLiteral("error"),
                           QStringLiteral("verification-pending"),
                           QStringLiteral("mfa"),
                           QStringLiteral("mfa-recovery"),
                           QStringLiteral("forgot-password"),
                           QStringLiteral("new-password"),
                           QStringLiteral("restoring"),
                           QStringLiteral("standalone")};
  // Each builder copies the state string, since it can run after this loop and its list are gone.
  for (const QString& state : states) {
    entries.append({QStringLiteral("Sign-in screen"), state, [state] { return buildSignIn(state); }, {}});
  }
  entries.append({QStringLiteral("Waitlist screen"), QStringLiteral("shown"), [] { return buildWaitlist(); }, {}});
}

// Initialising this constant is what registers the section. The builders themselves run later,
// when an entry is drawn.
const bool authScreensRegistered = DesignGallery::addSection(QStringLiteral("66-auth-screens"), &addAuthScreens);

}  // namespace
}  // namespace vorn
