/*
 * Turns each account operation into one HTTP exchange by choosing a client, a path and a body, and
 * hands back the client's task. Calls that need no session go through unauthenticatedClient, and
 * the user fetch builds a client around the token it is given. Calls for a signed-in account ask
 * the provider for the session's client, nearly all through the authorised helper. The object
 * holds just the environment, the provider and the transport, and no call changes them, so the
 * calls need no particular order among themselves.
 */
#include "backend/auth/AccountEndpoints.h"

#include "backend/auth/AuthSessionCoordinator.h"

#include <QJsonObject>

#include <utility>

namespace vorn {
namespace {

// The session's client is asked for inside the task, so that "nobody signed in" fails the task like any other
// error, before anything is sent.
template <typename T>
QCoro::Task<T> authorised(AccountEndpoints::AuthorizedClientProvider provider,
                          std::function<QCoro::Task<T>(const APIClient&)> request) {
  // The client is a local of the coroutine because the request gets it by reference: it has to
  // live until the answer has been awaited. The provider and the request are taken by value for
  // the same reason, as the caller's copies may be gone by then.
  const APIClient client = provider();
  QCoro::Task<T> sent = request(client);
  T answer = co_await sent;
  co_return answer;
}

// The body of the exchanges that send nothing but must send JSON: the object with no members.
const QJsonObject kEmptyBody;

}  // namespace

AccountEndpoints::AccountEndpoints(APIEnvironment env, AuthorizedClientProvider authorizedClient,
                                   std::shared_ptr<APIClientTransport> transport)
    : m_env(std::move(env)), m_authorizedClient(std::move(authorizedClient)), m_transport(std::move(transport)) {
  // The session is looked up at each call and not when this object is built, so constructing it
  // does not touch the shared coordinator. From here on the provider is never empty, and the
  // authorised calls use it without a test.
  if (!m_authorizedClient) m_authorizedClient = [] { return AuthSessionCoordinator::shared().authorizedClient(); };
}

// The whole unauthenticated group goes through here, so a change to the token or the transport
// reaches sign-in, registration, password reset and sign-out alike.
APIClient AccountEndpoints::unauthenticatedClient() const { return APIClient(m_env, std::nullopt, m_transport); }

// --- Unauthenticated --------------------------------------------------------------------------------------------

QCoro::Task<LegalDocumentsResponse> AccountEndpoints::fetchLegalDocuments() const {
  return unauthenticatedClient().get<LegalDocumentsResponse>(QStringLiteral("/v1/legal"));
}

QCoro::Task<RegisteredResponse> AccountEndpoints::emailRegisterExchange(RegisterBody body,
                                                                        HTTPHeaderFields headers) const {
  return unauthenticatedClient().post<RegisteredResponse>(QStringLiteral("/v1/auth/register"), body, headers);
}

QCoro::Task<AuthSessionResponse> AccountEndpoints::googleOAuthExchange(GoogleOAuthBody body,
                                                                       HTTPHeaderFields headers) const {
  return unauthenticatedClient().post<AuthSessionResponse>(QStringLiteral("/v1/auth/oauth/google"), body, headers);
}

QCoro::Task<AuthSessionResponse> AccountEndpoints::appleOAuthExchange(AppleOAuthBody body,
                                                                      HTTPHeaderFields headers) const {
  return unauthenticatedClient().post<AuthSessionResponse>(QStringLiteral("/v1/auth/oauth/apple"), body, headers);
}

QCoro::Task<TokenPairResponse> AccountEndpoints::mfaVerifyExchange(MFAVerifyBody body,
                                                                   HTTPHeaderFields headers) const {
  // The answer is a plain token pair, whereas the sign-in exchanges return an AuthSessionResponse,
  // which may hold either tokens or a second-factor challenge. This is the second step, so no
  // further challenge is expected.
  return unauthenticatedClient().post<TokenPairResponse>(QStringLiteral("/v1/auth/mfa/verify"), body, headers);
}

QCoro::Task<EmptyResponse> AccountEndpoints::verifyEmailExchange(QString token) const {
  return unauthenticatedClient().post<EmptyResponse>(QStringLiteral("/v1/auth/email/verify"),
                                                     VerifyEmailBody{std::move(token)});
}

QCoro::Task<EmptyResponse> AccountEndpoints::resendEmailVerificationExchange(QString email) const {
  return unauthenticatedClient().post<EmptyResponse>(QStringLiteral("/v1/auth/email/verify/resend"),
                                                     EmailVerifyResendBody{std::move(email)});
}

QCoro::Task<EmptyResponse> AccountEndpoints::passwordForgotExchange(QString email) const {
  return unauthenticatedClient().post<EmptyResponse>(QStringLiteral("/v1/auth/password/forgot"),
                                                     PasswordForgotBody{std::move(email)});
}

QCoro::Task<EmptyResponse> AccountEndpoints::passwordResetExchange(PasswordResetBody body) const {
  return unauthenticatedClient().post<EmptyResponse>(QStringLiteral("/v1/auth/password/reset"), body);
}

QCoro::Task<AuthSessionResponse> AccountEndpoints::signIn(LoginBody body, HTTPHeaderFields deviceHeaders) const {
  return unauthenticatedClient().post<AuthSessionResponse>(QStringLiteral("/v1/auth/login"), body, deviceHeaders);
}

QCoro::Task<EmptyResponse> AccountEndpoints::signOut(LogoutBody body) const {
  // No access token is sent: the body alone tells the back end which session to end, so signing
  // out also works once the access token has expired.
  return unauthenticatedClient().post<EmptyResponse>(QStringLiteral("/v1/auth/logout"), body);
}

// --- Bearer only ------------------------------------------------------------------------------------------------

QCoro::Task<UserDTO> AccountEndpoints::fetchCurrentUser(QString accessToken) const {
  // The same path serves three operations told apart by method: GET reads the user here, while
  // PATCH changes the profile and DELETE removes the account further down.
  return APIClient(m_env, std::move(accessToken), m_transport).get<UserDTO>(QStringLiteral("/v1/me"));
}

// --- Authorised -------------------------------------------------------------------------------------------------

QCoro::Task<AuthSessionsResponse> AccountEndpoints::authSessionsFetcher() const {
  return authorised<AuthSessionsResponse>(m_authorizedClient, [](const APIClient& client) {
    return client.get<AuthSessionsResponse>(QStringLiteral("/v1/auth/sessions"));
  });
}

QCoro::Task<void> AccountEndpoints::authSessionRevoker(QString id) const {
  // Written out because the authorised helper keeps the answer in a variable, which a void task
  // does not have. This method is itself a coroutine, so an error thrown by the provider still
  // ends up in the task.
  const APIClient client = m_authorizedClient();
  // Encoding the identifier as one segment keeps a character such as "/" or "?" in it from
  // changing which resource the DELETE addresses.
  QCoro::Task<void> sent = client.deleteResource(QStringLiteral("/v1/auth/sessions/") + APIClient::pathSegment(id));
  co_await sent;
}

QCoro::Task<MFATOTPSetupResponse> AccountEndpoints::mfaTOTPSetupExchange() const {
  return authorised<MFATOTPSetupResponse>(m_authorizedClient, [](const APIClient& client) {
    return client.post<MFATOTPSetupResponse>(QStringLiteral("/v1/auth/mfa/totp/setup"), kEmptyBody);
  });
}

QCoro::Task<MFARecoveryCodesResponse> AccountEndpoints::mfaConfirmExchange(QString code) const {
  // The lambda owns the code, since this method returns and its parameter goes away while the
  // request may still be under way. The calls below that carry a body do the same.
  return authorised<MFARecoveryCodesResponse>(m_authorizedClient, [code = std::move(code)](const APIClient& client) {
    return client.post<MFARecoveryCodesResponse>(QStringLiteral("/v1/auth/mfa/totp/confirm"), MFAConfirmBody{code});
  });
}

QCoro::Task<EmptyResponse> AccountEndpoints::mfaDisableExchange(MFADisableBody body) const {
  return authorised<EmptyResponse>(m_authorizedClient, [body = std::move(body)](const APIClient& client) {
    // This DELETE carries a body and decodes an answer, unlike the one that revokes a session, so
    // it uses the templated overload.
    return client.deleteResource<EmptyResponse>(QStringLiteral("/v1/auth/mfa/totp"), body);
  });
}

QCoro::Task<MFARecoveryCodesResponse> AccountEndpoints::mfaRecoveryRegenerateExchange() const {
  return authorised<MFARecoveryCodesResponse>(m_authorizedClient, [](const APIClient& client) {
    return client.post<MFARecoveryCodesResponse>(QStringLiteral("/v1/auth/mfa/recovery-codes/regenerate"),
                                                 kEmptyBody);
  });
}

QCoro::Task<EmptyResponse> AccountEndpoints::updateDisplayName(UpdateProfileBody body) const {
  return authorised<EmptyResponse>(m_authorizedClient, [body = std::move(body)](const APIClient& client) {
    return client.patch<EmptyResponse>(QStringLiteral("/v1/me"), body);
  });
}

QCoro::Task<EmptyResponse> AccountEndpoints::deleteAccount(DeleteAccountBody body) const {
  return authorised<EmptyResponse>(m_authorizedClient, [body = std::move(body)](const APIClient& client) {
    return client.deleteResource<EmptyResponse>(QStringLiteral("/v1/me"), body);
  });
}

QCoro::Task<NotificationConsentDTO> AccountEndpoints::updateNotificationConsent(NotificationConsentBody body) const {
  return authorised<NotificationConsentDTO>(m_authorizedClient, [body = std::move(body)](const APIClient& client) {
    return client.patch<NotificationConsentDTO>(QStringLiteral("/v1/me/notifications"), body);
  });
}

}  // namespace vorn
