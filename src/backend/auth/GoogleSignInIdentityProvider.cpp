#include "backend/auth/GoogleSignInIdentityProvider.h"

#include "backend/VornError.h"
#include "platform/AwaitLatch.h"
#include "platform/MainThread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

#include <array>
#include <coroutine>
#include <utility>
#include <variant>

namespace vorn {
namespace {

// 32 bytes from the system's generator as unpadded base64url: 43 characters, the most PKCE allows a verifier
// made this way, and as much for the state.
QString randomURLSafeText() {
  std::array<quint32, 8> words{};
  QRandomGenerator::system()->fillRange(words.data(), words.size());
  const QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
  return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString pkceChallenge(const QString& verifier) {
  const QByteArray digest = QCryptographicHash::hash(verifier.toLatin1(), QCryptographicHash::Sha256);
  return QString::fromLatin1(digest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::exception_ptr googleFailure(GoogleSignInFailure::Reason reason, QString description) {
  return std::make_exception_ptr(GoogleSignInFailure(reason, std::move(description)));
}

const char* googleFailureSentence(GoogleSignInFailure::Reason reason) {
  using Reason = GoogleSignInFailure::Reason;
  switch (reason) {
    case Reason::browserUnavailable:
      return GoogleSignInFailure::kBrowserUnavailable;
    case Reason::notCompleted:
      return GoogleSignInFailure::kNotCompleted;
    case Reason::denied:
      return GoogleSignInFailure::kDenied;
    case Reason::listenerUnavailable:
    case Reason::stateMismatch:
    case Reason::rejected:
      break;
  }
  return GoogleSignInFailure::kFailed;
}

}  // namespace

GoogleSignInFailure::GoogleSignInFailure(Reason reason, QString description)
    : DescribedFailure(QString::fromUtf8(googleFailureSentence(reason)), std::move(description)), reason(reason) {}

// What the browser shows after a redirect that signs nobody in.
constexpr char kNotSignedInPage[] = "Sign-in with Google didn't go through. Close this page and go back to Vorn Studio.";
constexpr char kStaleSignInPage[] =
    "This sign-in page is out of date. Close it, go back to Vorn Studio and start the sign-in again.";
constexpr int kAnswerFlushMilliseconds = 2000;

// One browser sign-in: the loopback listener, the flow over it and the outcome the waiting signIn() resumes with.
// Finished once; what arrives afterwards (a late redirect, a token answer, the timer) is ignored.
class GoogleSignInIdentityProvider::Attempt final : public QObject {
 public:
  using Outcome = std::variant<std::monostate, QString, std::exception_ptr>;

  Attempt(const GoogleSignInConfiguration& configuration, const Options& options) {
    m_replyHandler = new QOAuthHttpServerReplyHandler(QHostAddress(QHostAddress::LocalHost), 0, this);
    m_replyHandler->setCallbackPath(QStringLiteral("oauth2callback"));
    m_network = new QNetworkAccessManager(this);
    m_flow = new QOAuth2AuthorizationCodeFlow(m_network, this);
    m_flow->setAuthorizationUrl(options.endpoints.authorization);
    m_flow->setAccessTokenUrl(options.endpoints.token);
    m_flow->setClientIdentifier(configuration.clientID);
    if (configuration.clientSecret) m_flow->setClientIdentifierSharedKey(*configuration.clientSecret);
    m_flow->setScope(QString::fromLatin1(kScopes));
    m_flow->setState(m_state);
    m_flow->setReplyHandler(m_replyHandler);

    const QString challenge = pkceChallenge(m_verifier);
    const std::optional<QString> audience = configuration.serverClientID;
    m_flow->setModifyParametersFunction(
        [this, challenge, audience](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant>* parameters) {
          if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->replace(QStringLiteral("code_challenge"), challenge);
            parameters->replace(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
          } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            // Qt 6.4 percent-encodes the code here and again when it writes the form, so a Google code ("4/…")
            // would arrive as "4%252F…" and be refused; undone once, which leaves an unencoded code as it is.
            const QString code = parameters->value(QStringLiteral("code")).toString();
            parameters->replace(QStringLiteral("code"), QUrl::fromPercentEncoding(code.toUtf8()));
            parameters->replace(QStringLiteral("code_verifier"), m_verifier);
            if (audience) parameters->replace(QStringLiteral("audience"), *audience);
          }
        });

    // Connected before the flow connects its own handling of the redirect, so the state is checked first.
    connect(m_replyHandler, &QAbstractOAuthReplyHandler::callbackReceived, this,
            [this](const QVariantMap& values) { onRedirect(values); });
    connect(m_replyHandler, &QAbstractOAuthReplyHandler::tokensReceived, this,
            [this](const QVariantMap& tokens) { onTokenAnswer(tokens); });
    connect(m_network, &QNetworkAccessManager::finished, this, [this](QNetworkReply* reply) {
      if (reply->error() == QNetworkReply::NoError) return;
      const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
      finish(googleFailure(Reason::rejected, QStringLiteral("the code exchange failed (HTTP %1, network error %2)")
                                                 .arg(status)
                                                 .arg(static_cast<int>(reply->error()))));
    });
    connect(m_flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, open = options.openBrowser](const QUrl& url) {
      if (!open || !open(url)) finish(googleFailure(Reason::browserUnavailable, QStringLiteral("no browser opened")));
    });
    connect(m_flow, &QAbstractOAuth2::error, this, [this](const QString& error, const QString&, const QUrl&) {
      const bool denied = error == QLatin1String("access_denied");
      finish(googleFailure(denied ? Reason::denied : Reason::rejected,
                           QStringLiteral("the authorization answered \"%1\"").arg(error.left(64))));
    });
    connect(m_flow, &QAbstractOAuth::granted, this, [this] {
      const QString idToken = m_flow->extraTokens().value(QStringLiteral("id_token")).toString();
      if (idToken.isEmpty())
        return finish(std::make_exception_ptr(VornError::configuration(QString::fromUtf8(kNoIDToken))));
      finish(idToken);
    });
  }

  void start(const Options& options) {
    if (!m_replyHandler->isListening()) {
      return finish(googleFailure(Reason::listenerUnavailable, QStringLiteral("no loopback port to listen on")));
    }
    const std::chrono::milliseconds timeout = options.completionTimeout;
    auto onTimeout = [this] {
      finish(googleFailure(Reason::notCompleted, QStringLiteral("left unfinished in the browser")));
    };
    if (options.startTimer) {
      options.startTimer(timeout, this, onTimeout);
    } else {
      QTimer::singleShot(timeout, this, onTimeout);
    }
    m_flow->grant();
  }

  void finish(Outcome outcome) {
    if (isFinished()) return;
    m_outcome = std::move(outcome);
    // No further redirect can reach a finished sign-in. The listener outlives the attempt a moment, so a page it
    // is answering the browser with (a refusal ends the sign-in before the page is written) still reaches it.
    m_replyHandler->close();
    // Held by the application object meanwhile, so it also goes when the application ends before the page is out.
    m_replyHandler->setParent(QCoreApplication::instance());
    QTimer::singleShot(kAnswerFlushMilliseconds, m_replyHandler, &QObject::deleteLater);
    // Later, so that the flow's own signal handling is off the stack before the sign-in lets go of it.
    m_finished.open(Resumption::queued);
  }

  bool isFinished() const { return !std::holds_alternative<std::monostate>(m_outcome); }
  const Outcome& outcome() const { return m_outcome; }
  // Opens once the outcome is in.
  const AwaitLatch& finished() const { return m_finished; }

 private:
  using Reason = GoogleSignInFailure::Reason;

  // The browser's arrival at the loopback address. A request that carries neither a code nor an error (a browser
  // asking for an icon, say) is not an answer.
  void onRedirect(const QVariantMap& values) {
    const bool answers = values.contains(QStringLiteral("code")) || values.contains(QStringLiteral("error"));
    if (!answers || isFinished()) return;
    const QString state = QUrl::fromPercentEncoding(values.value(QStringLiteral("state")).toByteArray());
    // The page the browser is shown next, written once this answer has been looked at.
    if (state != m_state) {
      m_replyHandler->setCallbackText(QString::fromUtf8(kStaleSignInPage));
      finish(googleFailure(Reason::stateMismatch, QStringLiteral("the redirect carried another state")));
    } else if (values.contains(QStringLiteral("error"))) {
      m_replyHandler->setCallbackText(QString::fromUtf8(kNotSignedInPage));
    }
  }

  void onTokenAnswer(const QVariantMap& tokens) {
    if (tokens.contains(QStringLiteral("error")) || !tokens.contains(QStringLiteral("access_token"))) {
      finish(googleFailure(Reason::rejected, QStringLiteral("the code exchange answered \"%1\"")
                                                 .arg(tokens.value(QStringLiteral("error")).toString().left(64))));
    }
  }

  QString m_state = randomURLSafeText();
  QString m_verifier = randomURLSafeText();
  QOAuthHttpServerReplyHandler* m_replyHandler = nullptr;
  QNetworkAccessManager* m_network = nullptr;
  QOAuth2AuthorizationCodeFlow* m_flow = nullptr;
  Outcome m_outcome;
  AwaitLatch m_finished;
};

GoogleSignInIdentityProvider::GoogleSignInIdentityProvider(Options options, QObject* parent)
    : QObject(parent), m_options(std::move(options)) {}

GoogleSignInIdentityProvider::~GoogleSignInIdentityProvider() { cancel(); }

std::optional<QString> GoogleSignInIdentityProvider::infoPlistString(const QVariantMap& info, const QString& key) {
  const auto it = info.constFind(key);
  if (it == info.constEnd() || it->typeId() != QMetaType::QString) return std::nullopt;
  const QString trimmed = it->toString().trimmed();
  if (trimmed.isEmpty() || trimmed.startsWith(QLatin1String("$("))) return std::nullopt;
  return trimmed;
}

QString GoogleSignInIdentityProvider::requiredInfoPlistString(const QVariantMap& info, const QString& key) {
  if (std::optional<QString> value = infoPlistString(info, key)) return *value;
  throw VornError::configuration(key + QStringLiteral(" is not configured."));
}

const GoogleSignInConfiguration& GoogleSignInIdentityProvider::configureIfNeeded() {
  if (m_configuration) return *m_configuration;
  const QVariantMap& info = m_options.infoDictionary;
  GoogleSignInConfiguration configuration;
  configuration.clientID = requiredInfoPlistString(info, QString::fromLatin1(kClientIDKey));
  configuration.serverClientID = infoPlistString(info, QString::fromLatin1(kServerClientIDKey));
  configuration.clientSecret = infoPlistString(info, QString::fromLatin1(kClientSecretKey));
  m_configuration = std::move(configuration);
  return *m_configuration;
}

bool GoogleSignInIdentityProvider::handleOpenURL(const QUrl&) { return false; }

bool GoogleSignInIdentityProvider::isSigningIn() const { return m_attempt && !m_attempt->isFinished(); }

void GoogleSignInIdentityProvider::cancel() {
  if (m_attempt) m_attempt->finish(std::make_exception_ptr(VornError::configuration(QStringLiteral("cancelled"))));
}

QCoro::Task<QString> GoogleSignInIdentityProvider::signIn(QWindow*) {
  assertMainThread();
  const GoogleSignInConfiguration configuration = configureIfNeeded();
  if (m_attempt) {
    m_attempt->finish(
        googleFailure(GoogleSignInFailure::Reason::notCompleted, QStringLiteral("superseded by a new sign-in")));
  }
  auto attempt = std::make_shared<Attempt>(configuration, m_options);
  m_attempt = attempt;
  attempt->start(m_options);
  const QPointer<GoogleSignInIdentityProvider> self(this);
  const AwaitLatch finished = attempt->finished();
  co_await finished;

  // The provider may be gone by now; only the attempt is certain to be alive.
  if (self && m_attempt == attempt) m_attempt.reset();
  const Attempt::Outcome outcome = attempt->outcome();
  if (const auto* error = std::get_if<std::exception_ptr>(&outcome)) std::rethrow_exception(*error);
  co_return std::get<QString>(outcome);
}

std::shared_ptr<GoogleSignInIdentityProvider> makeGoogleIdentityProvider(const QVariantMap& infoDictionary) {
  GoogleSignInIdentityProvider::Options options;
  options.infoDictionary = infoDictionary;
  return std::make_shared<GoogleSignInIdentityProvider>(std::move(options));
}

}  // namespace vorn
