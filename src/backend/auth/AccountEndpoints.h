#pragma once

#include "backend/APIClient.h"
#include "backend/APIClientTransport.h"
#include "backend/APIEnvironment.h"
#include "backend/EmptyResponse.h"
#include "backend/records/AccountRecords.h"
#include "backend/records/AuthRecords.h"
#include "backend/records/LegalRecords.h"
#include "backend/records/ProfileRecords.h"
#include "backend/records/SecondFactorRecords.h"
#include "platform/network/HTTPHeaderFields.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vorn {

// The back end's account endpoints, one exchange each: the sign-in service installs them as its default exchanges,
// and the application state and the settings screens call them through it. Each call makes a new client of one of
// three kinds:
//  - unauthenticated: this object's environment, no token, no renewal (no "Authorization"; a 401 comes back as
//    VornError::http(401));
//  - bearer only: this object's environment and a token that is not stored yet (fetching the user right after a
//    sign-in), no renewal;
//  - authorised: the session's client (throws VornError::notAuthenticated before sending anything when nobody is
//    signed in; a 401 is "MFA_REQUIRED" or one renewal and one repeat).
// An exchange returns the decoded answer or throws the client's error unchanged; it neither logs nor reports, and
// adds no header of its own. Main thread.
class AccountEndpoints {
 public:
  // The session's authorised client; throws VornError::notAuthenticated when nobody is signed in.
  using AuthorizedClientProvider = std::function<APIClient()>;

  // `authorizedClient` defaults to the process-wide session's.
  explicit AccountEndpoints(APIEnvironment env, AuthorizedClientProvider authorizedClient = {},
                            std::shared_ptr<APIClientTransport> transport = URLSessionTransport::shared());

  // --- Unauthenticated ----------------------------------------------------------------------------------------
  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() const;
  QCoro::Task<RegisteredResponse> emailRegisterExchange(RegisterBody body, HTTPHeaderFields headers) const;
  QCoro::Task<AuthSessionResponse> googleOAuthExchange(GoogleOAuthBody body, HTTPHeaderFields headers) const;
  QCoro::Task<AuthSessionResponse> appleOAuthExchange(AppleOAuthBody body, HTTPHeaderFields headers) const;
  QCoro::Task<TokenPairResponse> mfaVerifyExchange(MFAVerifyBody body, HTTPHeaderFields headers) const;
  QCoro::Task<EmptyResponse> verifyEmailExchange(QString token) const;
  QCoro::Task<EmptyResponse> resendEmailVerificationExchange(QString email) const;
  QCoro::Task<EmptyResponse> passwordForgotExchange(QString email) const;
  QCoro::Task<EmptyResponse> passwordResetExchange(PasswordResetBody body) const;
  // The e-mail and password sign-in, with the device headers.
  QCoro::Task<AuthSessionResponse> signIn(LoginBody body, HTTPHeaderFields deviceHeaders) const;
  // Ends the session on the back end; the caller ignores the answer.
  QCoro::Task<EmptyResponse> signOut(LogoutBody body) const;

  // --- Bearer only --------------------------------------------------------------------------------------------
  QCoro::Task<UserDTO> fetchCurrentUser(QString accessToken) const;

  // --- Authorised ---------------------------------------------------------------------------------------------
  QCoro::Task<AuthSessionsResponse> authSessionsFetcher() const;
  // DELETE "/v1/auth/sessions/<id>" without a body, the identifier as one percent-encoded path segment.
  QCoro::Task<void> authSessionRevoker(QString id) const;
  // Sends the empty object "{}".
  QCoro::Task<MFATOTPSetupResponse> mfaTOTPSetupExchange() const;
  QCoro::Task<MFARecoveryCodesResponse> mfaConfirmExchange(QString code) const;
  QCoro::Task<EmptyResponse> mfaDisableExchange(MFADisableBody body) const;
  // Sends the empty object "{}".
  QCoro::Task<MFARecoveryCodesResponse> mfaRecoveryRegenerateExchange() const;
  QCoro::Task<EmptyResponse> updateDisplayName(UpdateProfileBody body) const;
  QCoro::Task<EmptyResponse> deleteAccount(DeleteAccountBody body) const;
  QCoro::Task<NotificationConsentDTO> updateNotificationConsent(NotificationConsentBody body) const;

 private:
  APIClient unauthenticatedClient() const;

  APIEnvironment m_env;
  AuthorizedClientProvider m_authorizedClient;
  std::shared_ptr<APIClientTransport> m_transport;
};

}  // namespace vorn
