#pragma once

#include "backend/APIEnvironment.h"
#include "backend/auth/AccountEndpoints.h"
#include "generation/SystemPromptsStore.h"
#include "media/FakeAudioDevices.h"
#include "media/ManualAudioSource.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/recording/AudioInputLevelMonitor.h"
#include "platform/SuspendInto.h"
#include "preferences/PreferencesAccount.h"
#include "preferences/PreferencesServices.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"

#include <QList>
#include <QPointer>
#include <QSettings>

#include <chrono>
#include <coroutine>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vorn::test {

// The agent switch, recording what the pane hands it.
struct FakeAgentAccess : AgentAccessControl {
  bool enabled = false;
  QList<bool> applied;
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool value) override {
    applied.append(value);
    enabled = value;
  }
};

// The preview cache: every operation waits until the test finishes it, then reports `totalBytes`.
struct FakePreviewCache : PreviewCacheControl {
  std::int64_t totalBytes = 0;
  QList<std::int64_t> caps;
  int clears = 0;
  int measures = 0;
  QList<std::function<void()>> waiting;

  void measure(Done done) override {
    ++measures;
    waiting.append([this, done] { done(totalBytes); });
  }
  void setCapBytes(std::int64_t capBytes, Done done) override {
    caps.append(capBytes);
    waiting.append([this, done] { done(totalBytes); });
  }
  void clear(Done done) override {
    ++clears;
    waiting.append([this, done] {
      totalBytes = 0;
      done(totalBytes);
    });
  }
  void finishAll() {
    const QList<std::function<void()>> now = std::exchange(waiting, {});
    for (const auto& finish : now) finish();
  }
};

// GET "/v1/legal" of the back end at `origin`; without one it fails at once, as an unreachable back end does.
inline QCoro::Task<LegalDocumentsResponse> fetchLegalDocumentsFrom(std::optional<QUrl> origin) {
  if (!origin) throw std::runtime_error("no back end");
  const AccountEndpoints endpoints(APIEnvironment::fixed(*origin));
  co_return co_await endpoints.fetchLegalDocuments();
}

// The signed-in account: the user the test sets, and consent changes that succeed (answering `consentAnswer`, or
// what was asked) or fail, at once or, while `holdAnswers` is set, when the test calls release().
struct FakePreferencesAccount : PreferencesAccount {
  std::optional<UserDTO> user;
  QList<NotificationConsentDTO> consentRequests;
  std::optional<NotificationConsentDTO> consentAnswer;
  bool consentFails = false;
  bool holdAnswers = false;
  std::coroutine_handle<> waiting;

  std::optional<UserDTO> currentUser() const override { return user; }
  void setUser(std::optional<UserDTO> value) {
    user = std::move(value);
    Q_EMIT currentUserChanged();
  }
  QCoro::Task<NotificationConsentDTO> updateNotificationPreferences(bool transactional, bool marketing) override {
    consentRequests.append({transactional, marketing});
    return answerConsent(this, {transactional, marketing});
  }
  static QCoro::Task<NotificationConsentDTO> answerConsent(FakePreferencesAccount* self, NotificationConsentDTO asked) {
    if (self->holdAnswers) {
      SuspendInto suspend{self->waiting};
      co_await suspend;
    }
    if (self->consentFails) throw std::runtime_error("refused");
    NotificationConsentDTO answer = self->consentAnswer.value_or(asked);
    co_return answer;
  }
  // Sessions: the answer (none fails), held like a consent change while `holdAnswers` is set.
  std::optional<AuthSessionsResponse> sessionsAnswer = AuthSessionsResponse{};
  int sessionFetches = 0;
  QStringList revoked;
  bool revokeFails = false;
  QStringList savedNames;
  bool saveFails = false;
  int userRefreshes = 0;
  QList<std::pair<QString, QString>> deletions;
  bool deleteFails = false;
  int signOuts = 0;
  std::function<void()> onSignOut;

  QCoro::Task<AuthSessionsResponse> fetchSessions() override {
    ++sessionFetches;
    return answerSessions(this);
  }
  static QCoro::Task<AuthSessionsResponse> answerSessions(FakePreferencesAccount* self) {
    if (self->holdAnswers) {
      SuspendInto suspend{self->waiting};
      co_await suspend;
    }
    if (!self->sessionsAnswer) throw std::runtime_error("sessions refused");
    // A copy: co_return of a named value may move from it.
    AuthSessionsResponse answer = *self->sessionsAnswer;
    co_return answer;
  }
  QCoro::Task<void> revokeSession(QString id) override {
    revoked.append(id);
    return succeedUnless(revokeFails);
  }
  QCoro::Task<void> updateDisplayName(QString name) override {
    savedNames.append(name);
    return succeedUnless(saveFails);
  }
  QCoro::Task<void> refreshCurrentUser() override {
    ++userRefreshes;
    if (userAfterRefresh) setUser(*std::exchange(userAfterRefresh, std::nullopt));
    return succeedUnless(false);
  }
  QCoro::Task<void> deleteAccount(QString password, QString code) override {
    deletions.append({password, code});
    return succeedUnless(deleteFails);
  }
  void signOut() override {
    ++signOuts;
    if (onSignOut) onSignOut();
    setUser(std::nullopt);
  }
  // Two-factor: each call is recorded and answers the set value (none fails), held like the others while
  // `holdAnswers` is set. `userAfterRefresh`, when set, becomes the user at the next refresh.
  std::optional<MFATOTPSetupResponse> setupAnswer = MFATOTPSetupResponse{
      QStringLiteral("otpauth://totp/Vorn:ada%40example.com?secret=JBSWY3DPEHPK3PXP&issuer=Vorn"),
      QStringLiteral("JBSWY3DPEHPK3PXP")};
  std::optional<MFARecoveryCodesResponse> codesAnswer =
      MFARecoveryCodesResponse{{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"), QStringLiteral("w5h1-8nc3")}};
  bool disableFails = false;
  int setups = 0;
  QStringList confirmedCodes;
  QList<MFADisableBody> disables;
  int regenerations = 0;
  std::optional<std::optional<UserDTO>> userAfterRefresh;

  QCoro::Task<MFATOTPSetupResponse> beginTOTPSetup() override {
    ++setups;
    return answerHeld(this, setupAnswer);
  }
  QCoro::Task<MFARecoveryCodesResponse> confirmTOTPSetup(QString code) override {
    confirmedCodes.append(code);
    return answerHeld(this, codesAnswer);
  }
  QCoro::Task<void> disableMFA(MFADisableBody body) override {
    disables.append(body);
    return answerHeldVoid(this, disableFails);
  }
  QCoro::Task<MFARecoveryCodesResponse> regenerateRecoveryCodes() override {
    ++regenerations;
    return answerHeld(this, codesAnswer);
  }
  template <typename T>
  static QCoro::Task<T> answerHeld(FakePreferencesAccount* self, std::optional<T> answer) {
    if (self->holdAnswers) {
      SuspendInto suspend{self->waiting};
      co_await suspend;
    }
    if (!answer) throw std::runtime_error("refused");
    T value = *answer;
    co_return value;
  }
  static QCoro::Task<void> answerHeldVoid(FakePreferencesAccount* self, bool fails) {
    if (self->holdAnswers) {
      SuspendInto suspend{self->waiting};
      co_await suspend;
    }
    if (fails) throw std::runtime_error("refused");
  }

  static QCoro::Task<void> succeedUnless(bool fails) {
    if (fails) throw std::runtime_error("refused");
    co_return;
  }

  // Answers the held call.
  void release() {
    if (auto handle = std::exchange(waiting, {})) handle.resume();
  }
};

// Settings, prompts, agent switch, cache, back end, account and audio devices of a pane under test, all in a temporary
// folder; the level meters it makes capture from a source the test feeds, on a manual clock.
struct FakePreferencesServices : PreferencesServices {
  TempDir folder;
  QSettings settings{folder.path(QStringLiteral("settings.ini")), QSettings::IniFormat};
  SystemPromptsStore store{folder.path(QStringLiteral("Vorn/system-prompts.json"))};
  FakeAgentAccess access;
  bool hasAgentAccess = true;
  FakePreviewCache cache;

  QSettings& defaults() override { return settings; }
  SystemPromptsStore& systemPrompts() override { return store; }
  AgentAccessControl* agentAccess() override { return hasAgentAccess ? &access : nullptr; }
  PreviewCacheControl& previewCache() override { return cache; }

  std::optional<QUrl> backendOrigin;
  int legalFetches = 0;
  QUrl webHostURL{QStringLiteral("https://127.0.0.1:1/")};
  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() override {
    ++legalFetches;
    return fetchLegalDocumentsFrom(backendOrigin);
  }
  QUrl webHost() override { return webHostURL; }

  FakePreferencesAccount signedIn;
  PreferencesAccount& account() override { return signedIn; }

  std::shared_ptr<FakeAudioDeviceList> deviceList = std::make_shared<FakeAudioDeviceList>();
  std::shared_ptr<QSettings> audioSettings =
      std::make_shared<QSettings>(folder.path(QStringLiteral("audio.ini")), QSettings::IniFormat);
  AudioDeviceStore devices{audioSettings, deviceList};
  std::shared_ptr<ManualAudioSource> source = std::make_shared<ManualAudioSource>();
  std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
  MicrophoneAuthorization::Status microphoneStatus = MicrophoneAuthorization::Status::authorized;
  QPointer<AudioInputLevelMonitor> lastMonitor;
  AudioDeviceStore& audioDevices() override { return devices; }
  std::unique_ptr<AudioInputLevelMonitor> makeInputLevelMonitor() override {
    using namespace std::chrono_literals;
    MicrophoneAuthorization authorization{[this] { return microphoneStatus; },
                                          [](std::function<void(bool)> answer) { answer(true); }};
    auto monitor =
        std::make_unique<AudioInputLevelMonitor>([this] { return source; }, authorization, 33ms, scheduler);
    lastMonitor = monitor.get();
    return monitor;
  }
};

}  // namespace vorn::test
