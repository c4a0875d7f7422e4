#pragma once

#include "backend/CaughtErrors.h"
#include "backend/auth/IdentityProviders.h"
#include "platform/SystemBrowser.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace vorn {

// A failure of the browser sign-in itself (not of its configuration): `localizedDescription` is the sentence the
// user reads, `description` what the log gets (never a code, a token or the client secret).
class GoogleSignInFailure : public DescribedFailure {
 public:
  enum class Reason {
    // The desktop could not start a browser.
    browserUnavailable,
    // The loopback listener for the browser's redirect could not be opened.
    listenerUnavailable,
    // Left unfinished in the browser for too long, or superseded by a new sign-in.
    notCompleted,
    // The redirect carried another state than the one this sign-in sent: not our request.
    stateMismatch,
    // The user refused consent or closed the flow.
    denied,
    // Google answered the authorization or the code exchange with an error.
    rejected,
  };

  static constexpr char kBrowserUnavailable[] = "Couldn't open your web browser for Google sign-in.";
  static constexpr char kNotCompleted[] = "Google sign-in wasn't completed in the browser.";
  static constexpr char kDenied[] = "Google sign-in was cancelled.";
  static constexpr char kFailed[] = "Google sign-in failed. Please try again.";

  GoogleSignInFailure(Reason reason, QString description);

  Reason reason;
};

// Where the browser sign-in goes: Google's own endpoints, or a fake's in tests.
struct GoogleSignInEndpoints {
  QUrl authorization = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
  QUrl token = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
};

// The OAuth client the sign-in runs as, read once from the build's information dictionary.
struct GoogleSignInConfiguration {
  QString clientID;
  // Asked as the ID token's audience, so that the back end's own client is named in it.
  std::optional<QString> serverClientID;
  // Sent only when set: Google issues desktop clients one, and a build carries it as a setting.
  std::optional<QString> clientSecret;
};

// Google sign-in on this platform: the OAuth authorization-code flow with PKCE (S256) in the user's default browser,
// whose redirect is caught by a listener on the loopback interface only. The state sent is checked on the way back,
// the code is exchanged at the token endpoint and the "id_token" of that answer is the result. A sign-in left
// unfinished in the browser ends after `completionTimeout` (or when a new one starts) with kNotCompleted, so the
// sign-in screen never stays busy. The sign-in service holds it as its GoogleIdentityProviding. Main thread.
class GoogleSignInIdentityProvider final : public QObject, public GoogleIdentityProviding {
  Q_OBJECT

 public:
  // Offered every opened URL that is no deep link. The browser's redirect comes back to the loopback listener, never
  // as an opened URL, so none is taken here.
  static bool handleOpenURL(const QUrl& url);

  static constexpr char kClientIDKey[] = "GoogleOAuthClientID";
  static constexpr char kServerClientIDKey[] = "GoogleOAuthServerClientID";
  static constexpr char kClientSecretKey[] = "GoogleOAuthClientSecret";
  static constexpr char kScopes[] = "openid email profile";
  static constexpr char kNoIDToken[] = "Google sign-in did not return an ID token.";
  static constexpr std::chrono::minutes kCompletionTimeout{5};

  // Calls `fire` once `delay` has passed, unless `context` is destroyed first.
  using TimerStarter =
      std::function<void(std::chrono::milliseconds delay, QObject* context, std::function<void()> fire)>;

  struct Options {
    // The build's information dictionary: kClientIDKey and the two optional keys.
    QVariantMap infoDictionary;
    GoogleSignInEndpoints endpoints{};
    SystemBrowserOpener openBrowser = &openInSystemBrowser;
    TimerStarter startTimer{};  // none: a QTimer
    std::chrono::milliseconds completionTimeout = kCompletionTimeout;
  };

  explicit GoogleSignInIdentityProvider(Options options, QObject* parent = nullptr);
  ~GoogleSignInIdentityProvider() override;

  // The ID token. Throws VornError::configuration for a missing client identifier or a missing ID token,
  // GoogleSignInFailure for the browser flow's own failures, VornError::configuration("cancelled") after cancel().
  QCoro::Task<QString> signIn(QWindow* presenting) override;
  // Ends the sign-in in progress, if any, as cancelled.
  void cancel();
  bool isSigningIn() const;

  // Reads the client once; later calls keep what the first one read. Throws as signIn() does.
  const GoogleSignInConfiguration& configureIfNeeded();

  // The entry's text trimmed; none when it is missing, not text, blank, or an unexpanded "$(" build reference.
  static std::optional<QString> infoPlistString(const QVariantMap& info, const QString& key);
  // The same, or VornError::configuration("<key> is not configured.").
  static QString requiredInfoPlistString(const QVariantMap& info, const QString& key);

 private:
  class Attempt;

  Options m_options;
  std::optional<GoogleSignInConfiguration> m_configuration;
  QNetworkAccessManager* m_network;
  std::shared_ptr<Attempt> m_attempt;
};

// The "GoogleOAuthClientID", "GoogleOAuthServerClientID" and "GoogleOAuthClientSecret" values this build was
// configured with (the VORN_GOOGLE_OAUTH_* cache settings); only those that are set.
QVariantMap googleSignInBuildSettings();

// The application's Google provider: Google's endpoints, the system browser, the build's settings.
std::shared_ptr<GoogleSignInIdentityProvider> makeGoogleIdentityProvider(
    const QVariantMap& infoDictionary = googleSignInBuildSettings());

}  // namespace vorn
