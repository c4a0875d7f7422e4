#include "DesignGallery.h"

#include "agent/AgentClient.h"
#include "generation/SystemPromptsStore.h"
#include "media/FakeAudioDevices.h"
#include "media/ManualAudioSource.h"
#include "media/devices/AudioDeviceStore.h"
#include "media/recording/AudioInputLevelMonitor.h"
#include "preferences/AccountPreferencesView.h"
#include "preferences/AgentConnectSection.h"
#include "preferences/AudioInputLevelMeter.h"
#include "preferences/AudioPreferencesView.h"
#include "preferences/GeneralPreferencesView.h"
#include "preferences/LegalPreferencesView.h"
#include "preferences/NotificationsPreferencesView.h"
#include "preferences/PreferencesAccount.h"
#include "preferences/PreferencesServices.h"
#include "preferences/PreferencesView.h"
#include "preferences/SystemPromptsPreferencesView.h"
#include "preferences/TwoFactorSection.h"
#include "storage/SaveScheduler.h"

#include "design/foundation/DarkLook.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorn::DesignGallery {
namespace {

// The settings window's surroundings for a picture: settings and prompts in a temporary folder, an agent
// switch and a preview cache that answer at once.
struct GalleryAgentAccess : AgentAccessControl {
  bool enabled = false;
  bool isEnabled() const override { return enabled; }
  void setEnabled(bool value) override { enabled = value; }
};

// The callbacks run before the call returns, on the caller's own stack, so a view gets its answer
// inside the very call that asked for it.
struct GalleryPreviewCache : PreviewCacheControl {
  std::int64_t totalBytes = 1'284'000'000;
  bool holdClears = false;
  void measure(Done done) override { done(totalBytes); }
  // The cap is ignored and nothing is trimmed: the same total comes back whatever size is asked
  // for.
  void setCapBytes(std::int64_t, Done done) override { done(totalBytes); }
  void clear(Done done) override {
    // With holdClears set the callback is dropped and never called, so the clear stays unanswered
    // for as long as the picture lasts. Otherwise it reports 0 bytes, but totalBytes is left
    // alone, and a later measure gives 1'284'000'000 again.
    if (!holdClears) done(0);
  }
};

// How the back end answers the Legal pane in a picture.
enum class GalleryLegalAnswer { documents, failure, pending };

// The entries differ in what they carry: two have a date and a path, the third has no date at all,
// and the last has a date and a path that are present but empty. A missing date and an empty one
// are separate cases for the pane.
LegalDocumentsResponse galleryLegalDocuments() {
  return {{{QStringLiteral("terms"), QStringLiteral("2026-01"), QStringLiteral("January 1, 2026"),
            QStringLiteral("/legal/terms")},
           {QStringLiteral("privacy"), QStringLiteral("2026-01"), QStringLiteral("January 1, 2026"),
            QStringLiteral("/legal/privacy")},
           {QStringLiteral("subprocessors"), QStringLiteral("3"), std::nullopt, QStringLiteral("/legal/subprocessors")},
           {QStringLiteral("COOKIE POLICY"), QStringLiteral("1"), QString(), QString()}}};
}

// Fetches a "pending" picture leaves waiting; each goes on, to fail, when the picture's surroundings go, so no
// coroutine stays suspended past the picture. (A queued wait for the holder's own destroyed() would never run: Qt
// drops what was queued for an object being destroyed.)
class GalleryPendingAnswers {
 public:
  GalleryPendingAnswers() = default;
  // A copy would hold the same handles, and both destructors would resume them, while a suspended
  // coroutine may be resumed just once.
  GalleryPendingAnswers(const GalleryPendingAnswers&) = delete;
  GalleryPendingAnswers& operator=(const GalleryPendingAnswers&) = delete;
  ~GalleryPendingAnswers() {
    // The handles are moved out first, so a coroutine that waits here again while being resumed
    // adds to the emptied member and not to the vector being walked. Each resumed coroutine runs
    // on this stack, inside the destructor, until it ends or suspends again.
    for (std::coroutine_handle<> waiting : std::exchange(m_waiting, {})) waiting.resume();
  }

  // Makes the object itself awaitable. Awaiting it suspends without a condition, leaves the handle
  // in m_waiting and, once resumed, yields no value.
  auto operator co_await() {
    struct Awaiter {
      // Held by reference, so the owner must exist for as long as something waits on it. Its
      // destructor ends the waits, which keeps that true.
      GalleryPendingAnswers& owner;
      bool await_ready() const noexcept { return false; }
      void await_suspend(std::coroutine_handle<> waiting) { owner.m_waiting.push_back(waiting); }
      // Reads nothing from the owner, which is already in its destructor when this runs.
      void await_resume() const noexcept {}
    };
    return Awaiter{*this};
  }

 private:
  // Bare handles own nothing. One that was dropped without being resumed would leave its coroutine
  // suspended for good.
  std::vector<std::coroutine_handle<>> m_waiting;
};

// A pending answer ends, as a failure, when `pending` goes away with the picture.
QCoro::Task<LegalDocumentsResponse> galleryLegalFetch(GalleryLegalAnswer answer, GalleryPendingAnswers& pending) {
  // After the wait the answer is still pending and so not documents, which sends it into the throw
  // below. That is how a waiting fetch ends as a failure, while a documents answer passes both
  // lines.
  if (answer == GalleryLegalAnswer::pending) co_await pending;
  // Thrown inside a coroutine, so the exception is kept in the task and reaches whoever awaits it,
  // not the code that merely calls fetchLegalDocuments().
  if (answer != GalleryLegalAnswer::documents) throw std::runtime_error("offline");
  co_return galleryLegalDocuments();
}

// The signed-in account of a picture: a consent change answers at once, or fails when asked to.
struct GalleryAccount : PreferencesAccount {
  std::optional<UserDTO> user;
  // Read at the moment a change is asked for, so a step can set it after the pane has been built
  // and shown, and the next change fails.
  bool consentFails = false;
  std::optional<UserDTO> currentUser() const override { return user; }
  QCoro::Task<NotificationConsentDTO> updateNotificationPreferences(bool transactional, bool marketing) override {
    // The flag and the choice are passed by value to a static coroutine, which therefore keeps no
    // pointer to this account.
    return answerConsent(consentFails, {transactional, marketing});
  }
  static QCoro::Task<NotificationConsentDTO> answerConsent(bool fails, NotificationConsentDTO asked) {
    if (fails) throw std::runtime_error("offline");
    co_return asked;
  }
  QCoro::Task<AuthSessionsResponse> fetchSessions() override { return gallerySessions(); }
  static QCoro::Task<AuthSessionsResponse> gallerySessions() {
    // One session has its fields filled in, and the other has its three optional ones empty, so
    // the pane's list shows both cases.
    co_return AuthSessionsResponse{
        {{QStringLiteral("s1"), QStringLiteral("Studio workstation"), QStringLiteral("203.0.113.7"),
          QStringLiteral("2026-03-01T09:00:00Z"), QStringLiteral("2026-05-04T18:12:00Z")},
         {QStringLiteral("s2"), std::nullopt, std::nullopt, QStringLiteral("2026-04-11T07:30:00Z"), std::nullopt}}};
  }
  // The changes here succeed without changing anything: after revokeSession the list from
  // fetchSessions is the same as before, and deleteAccount leaves the user in place.
  QCoro::Task<void> revokeSession(QString) override { return done(); }
  QCoro::Task<void> updateDisplayName(QString) override { return done(); }
  QCoro::Task<void> refreshCurrentUser() override { return done(); }
  QCoro::Task<void> deleteAccount(QString, QString) override { return done(); }
  void signOut() override {}
  // What the sign-out's question says of work under way.
  std::optional<QString> note;
  std::optional<QString> signOutNote() const override { return note; }
  // The URI is read when the setup begins, so twoFactorSection can empty it beforehand. The setup
  // text beside it is fixed in gallerySetup and is returned in either case.
  QCoro::Task<MFATOTPSetupResponse> beginTOTPSetup() override { return gallerySetup(provisioningURI); }
  QCoro::Task<MFARecoveryCodesResponse> confirmTOTPSetup(QString) override { return galleryCodes(); }
  QCoro::Task<void> disableMFA(MFADisableBody) override { return done(); }
  QCoro::Task<MFARecoveryCodesResponse> regenerateRecoveryCodes() override { return galleryCodes(); }
  // Percent-encoded, as a URI needs: %20 is a space and %40 the @ of the account's address. The
  // secret in the query is the same text that gallerySetup returns separately, and the address is
  // that of galleryUser(), so a change to one has to be made in the other.
  QString provisioningURI =
      QStringLiteral("otpauth://totp/Vorn%20Studio:ada.lovelace%40example.com?secret=JBFHX9CSUMMI2IFV&issuer=Vorn");
  static QCoro::Task<MFATOTPSetupResponse> gallerySetup(QString uri) {
    co_return MFATOTPSetupResponse{uri, QStringLiteral("JBFHX9CSUMMI2IFV")};
  }
  // Confirming a setup and regenerating the codes both end here, so the pictures of first codes
  // and of new codes show the same eight.
  static QCoro::Task<MFARecoveryCodesResponse> galleryCodes() {
    co_return MFARecoveryCodesResponse{{QStringLiteral("k7f2-9xq4"), QStringLiteral("p3m8-2vd6"),
                                        QStringLiteral("w5h1-8nc3"), QStringLiteral("b2j7-4rt9"),
                                        QStringLiteral("q6x3-1lm8"), QStringLiteral("d9s5-7fy2"),
                                        QStringLiteral("n4c8-3gh6"), QStringLiteral("z1v6-5kp4")}};
  }
  // Shared by the calls that have no result to give. It has nothing to wait for, so it finishes
  // without suspending.
  static QCoro::Task<void> done() { co_return; }
};

// Consent starts with transactional on and marketing off, so switching marketing on in the
// change-failed picture is a real change. Two-factor is not set here; twoFactorSection does that
// for its own copy.
UserDTO galleryUser() {
  UserDTO user;
  user.id = QStringLiteral("u-gallery");
  user.email = QStringLiteral("ada.lovelace@example.com");
  user.displayName = QStringLiteral("Ada Lovelace");
  user.notifications = NotificationConsentDTO{true, false};
  return user;
}

// The order of the members matters. They are built from top to bottom: folder comes before
// settings, store and devices, whose files lie in it, and deviceList before devices, which is
// given it. They are destroyed in reverse, so the folder goes last, after the members that use its
// files.
struct GalleryPreferencesServices : PreferencesServices {
  QTemporaryDir folder;
  // An explicit file in INI format keeps the pictures away from the settings of the user who runs
  // the gallery.
  QSettings settings{folder.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat};
  SystemPromptsStore store{folder.filePath(QStringLiteral("Vorn/system-prompts.json"))};
  GalleryAgentAccess access;
  GalleryPreviewCache cache;
  GalleryLegalAnswer legalAnswer = GalleryLegalAnswer::documents;
  // Fetches wait on this member by reference. Its destructor resumes them while the members
  // declared above it, such as store and settings, still exist.
  GalleryPendingAnswers pendingLegal;
  // The lambda is called on the spot, so the list is filled before devices, further down, receives
  // it. The default input is the second one listed, so the default, the first in the list and the
  // usb input that audioPane selects do not all coincide.
  std::shared_ptr<test::FakeAudioDeviceList> deviceList = [] {
    auto list = std::make_shared<test::FakeAudioDeviceList>();
    list->inputs = {{QStringLiteral("usb"), QStringLiteral("USB Microphone")},
                    {QStringLiteral("built-in"), QStringLiteral("Built-in Microphone")}};
    list->outputs = {{QStringLiteral("headphones"), QStringLiteral("Headphones")}};
    list->defaultInput = list->inputs[1];
    list->defaultOutput = list->outputs[0];
    return list;
  }();
  AudioDeviceStore devices{
      std::make_shared<QSettings>(folder.filePath(QStringLiteral("audio.ini")), QSettings::IniFormat), deviceList};
  // Kept as a member so that audioPane can set a start failure on the same source that the monitor
  // will be handed later.
  std::shared_ptr<test::ManualAudioSource> source = std::make_shared<test::ManualAudioSource>();

  QSettings& defaults() override { return settings; }
  SystemPromptsStore& systemPrompts() override { return store; }
  AgentAccessControl* agentAccess() override { return &access; }
  PreviewCacheControl& previewCache() override { return cache; }
  QCoro::Task<LegalDocumentsResponse> fetchLegalDocuments() override {
    return galleryLegalFetch(legalAnswer, pendingLegal);
  }
  // Loopback and closed: the pages preloaded for a picture load nothing.
  QUrl webHost() override { return QUrl(QStringLiteral("https://127.0.0.1:1/")); }
  GalleryAccount signedIn;
  PreferencesAccount& account() override { return signedIn; }
  AudioDeviceStore& audioDevices() override { return devices; }
  std::unique_ptr<AudioInputLevelMonitor> makeInputLevelMonitor() override {
    using namespace std::chrono_literals;
    // The lambda captures this, so a monitor must not outlive these services. It hands out the
    // shared source on every call and makes no new one.
    return std::make_unique<AudioInputLevelMonitor>([this] { return source; }, MicrophoneAuthorization::live(), 33ms,
                                                    std::make_shared<QtSaveScheduler>());
  }
};

// Holds the surroundings for as long as the picture's widgets live, and goes after them.
class PreferencesGalleryHost final : public QWidget {
 public:
  PreferencesGalleryHost() : services(std::make_unique<GalleryPreferencesServices>()) {}
  // The base class would delete the children only after the members of this class, services among
  // them, were gone, and the views were made with references into those services. Deleting them in
  // the destructor's body puts the views first. Direct children are enough, as nested widgets go
  // with their parents.
  ~PreferencesGalleryHost() override { qDeleteAll(findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)); }
  // Meant to be called once per host, since a widget takes a single layout. Adding the content to
  // that layout makes the host its parent, which is how the destructor above finds it.
  void hold(QWidget* content, const QString& name, QSize size) {
    setObjectName(name);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    // The settings window's own look, as PreferencesView gives it to the panes inside it.
    setPalette(VornFoundation::darkPalette());
    setAutoFillBackground(true);
    // The minimum is what carries the size through settle(), which resizes the host to its minimum
    // size. With the resize below alone, the size asked for here would be lost there.
    setMinimumSize(size);
    resize(size);
  }
  std::unique_ptr<GalleryPreferencesServices> services;
};

// The same path is written out in the JSON in agentHome. The two have to match for those files to
// list this bridge.
const QString kBridge = QStringLiteral("/usr/lib/vorn-studio/vorn-mcp");

// A home folder for the agent apps' files, with Claude Desktop and Claude Code listing the bridge.
QString agentHome(bool connected) {
  // One folder for the whole run, made at the first call and removed when the program ends. The
  // pictures share it, so whatever is written under either root is still there for the next one
  // that uses that root.
  static QTemporaryDir home;
  const QString root = home.path() + (connected ? QStringLiteral("/connected") : QStringLiteral("/empty"));
  if (connected) {
    // Creates the root on the way, which the second file below needs too, as it lies directly in
    // the root.
    QDir().mkpath(root + QStringLiteral("/.config/Claude"));
    const QByteArray entry = R"({"mcpServers": {"vorn-studio": {"command": "/usr/lib/vorn-studio/vorn-mcp"}}})";
    for (const QString& file : {root + QStringLiteral("/.config/Claude/claude_desktop_config.json"),
                                root + QStringLiteral("/.claude.json")}) {
      QFile out(file);
      // WriteOnly empties a file that exists, so building several connected pictures leaves one
      // entry in it and not a row of them. A file that cannot be opened is passed over.
      if (out.open(QIODevice::WriteOnly)) out.write(entry);
    }
  } else {
    QDir().mkpath(root);
  }
  return root;
}

// The overrides stay set after a picture is done. That is why window(), generalPane() and
// agentSection() set them afresh before making their views, also when nothing is to be connected.
void useAgentHome(bool connected) {
  AgentClient::setHomeFolderOverride(agentHome(connected));
  AgentClient::setBridgeExecutableOverride(kBridge);
}

// Two entries depend on this list. The editing-unsaved picture takes the first prompt and types a
// new version of the name Storyboard Planner, and the filtered one searches for voice, a word that
// of these three prompts only the second holds, in its category.
void seedPrompts(SystemPromptsStore& store) {
  // A fixed time in UTC, so the prompts do not carry the time of the run. The ids are new on every
  // call and so have to be read back from the store, never written out.
  const QDateTime then(QDate(2026, 2, 1), QTime(10, 0), Qt::UTC);
  store.setPrompts({
      {QUuid::createUuid(), QStringLiteral("Storyboard Planner"),
       QStringLiteral("Break the brief into shots of three to five seconds, each with framing and motion."),
       QStringLiteral("Video"), then},
      {QUuid::createUuid(), QStringLiteral("Calm Narrator"),
       QStringLiteral("Speak slowly and warmly; keep sentences short."), QStringLiteral("Voice"), then},
      {QUuid::createUuid(), QStringLiteral("Title Cards"), QStringLiteral("Short, upper-case titles."),
       QStringLiteral("General"), then},
  });
}

// Shown off screen, so layouts and popups settle as they do in a window.
void settle(QWidget* widget) {
  // This function can be run again on the same widget, and steps do so after a change that needs
  // more room. show() then does nothing new, and the size can grow but not shrink, as the old
  // minimum is part of the new one.
  widget->setAttribute(Qt::WA_DontShowOnScreen);
  widget->show();
  // Sections that appear when shown (the agent connection) relayout their ancestors one level per round.
  for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
  // expandedTo takes the larger value for width and for height. A host held at 480 by 120 whose
  // content asks for 480 by 700 becomes 480 by 700, while a smaller hint changes nothing. The
  // sizes passed to hold() are therefore lower bounds.
  widget->setMinimumSize(widget->minimumSize().expandedTo(widget->sizeHint()));
  widget->resize(widget->minimumSize());
  // The new size sets off resize and layout events of its own, so the rounds are repeated for
  // them.
  for (int round = 0; round < 6; ++round) QCoreApplication::processEvents();
}

// The prompts, the switch and the home folder are in place before the view is made, so it finds
// them from the start. One flag drives two things here: it turns agent access on and also picks
// the home folder that lists the bridge.
QWidget* window(PreferencesTab tab, bool agentAccess = false) {
  auto* host = new PreferencesGalleryHost;
  seedPrompts(host->services->store);
  host->services->access.enabled = agentAccess;
  useAgentHome(agentAccess);
  // The view takes the navigation by reference. Making the host its parent keeps it alive without
  // a further owner.
  auto* navigation = new PreferencesNavigation(host);
  navigation->setTab(tab);
  host->hold(new PreferencesView(*host->services, *navigation), QStringLiteral("preferences.root"),
             QSize(PreferencesView::kMinimumWidth, PreferencesView::kMinimumHeight));
  return host;
}

// Unlike window(), this takes the switch and the connection as separate flags, so access can be on
// with or without a connected app.
QWidget* generalPane(bool agentAccess, bool connected) {
  auto* host = new PreferencesGalleryHost;
  host->services->access.enabled = agentAccess;
  host->services->settings.setValue(PreviewDiskCachePreference::kStorageKey, QStringLiteral("gb10"));
  useAgentHome(connected);
  host->hold(new GeneralPreferencesView(*host->services), QStringLiteral("preferences.general"),
             QSize(480, agentAccess ? 560 : 420));
  return host;
}

QWidget* agentSection(bool connected) {
  auto* host = new PreferencesGalleryHost;
  useAgentHome(connected);
  auto* section = new AgentConnectSection;
  // Shown without the settings window round it, the section gets a portal of its own for the
  // picker and the row menu that two of the entries open.
  host->hold(new VornFoundation::PopupPortalContainer(new VornFoundation::PopupPortal, section),
             QStringLiteral("preferences.general.agent-connect"), QSize(432, 360));
  return host;
}

QWidget* legalPane(GalleryLegalAnswer answer) {
  auto* host = new PreferencesGalleryHost;
  // Set before the view exists, because fetchLegalDocuments() reads the answer when it is called,
  // and a fetch already started would keep the old one.
  host->services->legalAnswer = answer;
  host->hold(new LegalPreferencesView(*host->services), QStringLiteral("preferences.legal"), QSize(600, 360));
  return host;
}

QWidget* notificationsPane(bool signedIn) {
  auto* host = new PreferencesGalleryHost;
  // Without a user, currentUser() returns an empty optional, and that is what signed out means to
  // the pane.
  if (signedIn) host->services->signedIn.user = galleryUser();
  host->hold(new NotificationsPreferencesView(host->services->signedIn), QStringLiteral("preferences.notifications"),
             QSize(600, 240));
  return host;
}

QWidget* accountPane(bool signedIn) {
  auto* host = new PreferencesGalleryHost;
  if (signedIn) host->services->signedIn.user = galleryUser();
  host->hold(new AccountPreferencesView(host->services->signedIn), QStringLiteral("preferences.account"),
             QSize(600, signedIn ? 860 : 240));
  return host;
}

// The two-factor section alone, in the Account pane's 480-point column; signed in with two-factor on or off.
QWidget* twoFactorSection(bool mfaOn, bool withQRCode = true) {
  auto* host = new PreferencesGalleryHost;
  UserDTO user = galleryUser();
  user.mfaEnabled = mfaOn;
  host->services->signedIn.user = user;
  // Emptied before a step begins the enrolment and asks for it. The setup then comes back with no
  // URI to draw a code from, but still with the text to type in.
  if (!withQRCode) host->services->signedIn.provisioningURI.clear();
  auto* column = new QWidget;
  // Less the margins of 24 on either side, 480 leaves 432 for the section, the width that
  // agentSection gives its host.
  column->setFixedWidth(480);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(24, 24, 24, 24);
  layout->addWidget(new TwoFactorSection(host->services->signedIn, {}));
  // Takes up the spare height, so the section stays at the top at its own height instead of being
  // stretched.
  layout->addStretch(1);
  host->hold(column, QStringLiteral("preferences.account.mfa"), QSize(480, 120));
  return host;
}

// Gives null when the tree holds no such section. The steps use the result without a test, so they
// go with builders whose tree has one: twoFactorSection and the signed-in accountPane.
TwoFactorSection* twoFactorIn(QWidget* host) { return host->findChild<TwoFactorSection*>(); }

// Set up and confirmed; `accountSaysOn` is the account reloaded afterwards.
void confirmTwoFactor(QWidget* host, bool accountSaysOn) {
  settle(host);
  TwoFactorSection* section = twoFactorIn(host);
  // The order counts: the enrolment has to begin before the code field is looked up, and the code
  // has to be in the field before it is confirmed. No event loop turn is needed between these
  // calls, because the gallery account's tasks finish without waiting.
  section->beginEnrollment();
  host->findChild<QLineEdit*>(QStringLiteral("preferences.account.mfa.confirm.code"))->setText(QStringLiteral("123456"));
  section->confirmEnrollment();
  if (accountSaysOn) {
    auto& account = static_cast<PreferencesGalleryHost*>(host)->services->signedIn;
    // Both builders paired with this step sign a user in, so the optional holds a value here. The
    // change is made before the signal and the refresh, which have the views read the account
    // again.
    account.user->mfaEnabled = true;
    // The pane redraws on the signal; the section alone is told directly.
    Q_EMIT account.currentUserChanged();
    section->refresh();
  }
  settle(host);
}

QWidget* audioPane(bool inputFails) {
  auto* host = new PreferencesGalleryHost;
  // The devices are read before one is chosen, so the choice of usb falls on a list that already
  // holds it.
  host->services->devices.refresh();
  host->services->devices.setSelectedInputUID(QStringLiteral("usb"));
  if (inputFails) {
    // This only prepares the failure. It is met when the monitor starts, which the
    // input-unavailable entry does in its own step.
    host->services->source->startFailure = RecordingError{RecordingError::Kind::engineStartFailed,
                                                          AudioError{QStringLiteral("QAudio"), 1, QStringLiteral("busy")}};
  }
  host->hold(new AudioPreferencesView(*host->services), QStringLiteral("preferences.audio"), QSize(600, 420));
  return host;
}

// The pane as it meters a voice: the level in the amber band with the held peak above it.
void showLiveLevel(QWidget* host) {
  settle(host);
  // The values go straight to the meter, so neither sound nor a running monitor is needed. They
  // are set after settling, so the events run there cannot come between them and the picture.
  host->findChild<AudioInputLevelMeter*>()->setLevels(-10.5f, -4.0f, true);
}

AgentConnectSection* sectionIn(QWidget* host) { return host->findChild<AgentConnectSection*>(); }

QWidget* promptsPane(bool seeded) {
  auto* host = new PreferencesGalleryHost;
  if (seeded) seedPrompts(host->services->store);
  host->hold(new SystemPromptsPreferencesView(host->services->store), QStringLiteral("preferences.systemPrompts"),
             QSize(600, 400));
  return host;
}

// The builders are lambdas without captures, so nothing is made until one is called, and every
// call makes a new host with its own temporary folder. Steps that look up a child or open a form
// settle the host first, so that they work on a pane that has been shown and laid out.
void addPreferences(QList<Entry>& entries) {
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("general"),
                  [] { return window(PreferencesTab::Case::general); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("general-agent-access-on"),
                  [] { return window(PreferencesTab::Case::general, true); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("system-prompts"),
                  [] { return window(PreferencesTab::Case::systemPrompts); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("audio"),
                  [] { return window(PreferencesTab::Case::audio); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("legal"),
                  [] { return window(PreferencesTab::Case::legal); }, &settle});
  entries.append({QStringLiteral("Preferences window"), QStringLiteral("account-signed-out"),
                  [] { return window(PreferencesTab::Case::account); }, &settle});

  entries.append({QStringLiteral("Legal pane"), QStringLiteral("documents"),
                  [] { return legalPane(GalleryLegalAnswer::documents); }, &settle});
  entries.append({QStringLiteral("Legal pane"), QStringLiteral("loading"),
                  [] { return legalPane(GalleryLegalAnswer::pending); }, &settle});
  entries.append({QStringLiteral("Legal pane"), QStringLiteral("failed"),
                  [] { return legalPane(GalleryLegalAnswer::failure); }, &settle});

  entries.append({QStringLiteral("Notifications pane"), QStringLiteral("signed-in"),
                  [] { return notificationsPane(true); }, &settle});
  entries.append({QStringLiteral("Notifications pane"), QStringLiteral("signed-out"),
                  [] { return notificationsPane(false); }, &settle});
  entries.append({QStringLiteral("Notifications pane"), QStringLiteral("change-failed"),
                  [] { return notificationsPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    // The failure is switched on after settling and just before the change, so it
                    // is this change that meets it. The cast holds because notificationsPane
                    // returns a PreferencesGalleryHost.
                    static_cast<PreferencesGalleryHost*>(host)->services->signedIn.consentFails = true;
                    host->findChild<NotificationsPreferencesView*>()->setMarketing(true);
                  }});

  entries.append({QStringLiteral("Account pane"), QStringLiteral("signed-in"), [] { return accountPane(true); },
                  &settle});
  entries.append({QStringLiteral("Account pane"), QStringLiteral("signed-out"), [] { return accountPane(false); },
                  &settle});
  entries.append({QStringLiteral("Account pane"), QStringLiteral("deletion-form"), [] { return accountPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    host->findChild<AccountPreferencesView*>()->showDeleteFields();
                  }});
  entries.append({QStringLiteral("Account pane"), QStringLiteral("sign-out-confirmation"),
                  [] { return accountPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    host->findChild<AccountPreferencesView*>()->requestSignOut();
                  }});
  // An export runs on: the question says it goes on after the sign-out.
  entries.append({QStringLiteral("Account pane"), QStringLiteral("sign-out-confirmation-while-exporting"),
                  [] { return accountPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    // The note has to be in place before the sign-out is requested, since the
                    // question takes its text from the account.
                    static_cast<PreferencesGalleryHost*>(host)->services->signedIn.note =
                        QStringLiteral("The export of \u201cHarbour at dusk\u201d goes on after you sign out.");
                    host->findChild<AccountPreferencesView*>()->requestSignOut();
                  }});

  entries.append({QStringLiteral("Account pane"), QStringLiteral("two-factor-enrolling"),
                  [] { return accountPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    twoFactorIn(host)->beginEnrollment();
                    // Beginning the enrolment adds content to the pane. Settling again lets the
                    // host grow to the new size hint.
                    settle(host);
                  }});
  entries.append({QStringLiteral("Account pane"), QStringLiteral("two-factor-turned-on"),
                  [] { return accountPane(true); }, [](QWidget* host) { confirmTwoFactor(host, true); }});

  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("off"), [] { return twoFactorSection(false); },
                  &settle});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("enrolling"),
                  [] { return twoFactorSection(false); },
                  [](QWidget* host) {
                    settle(host);
                    twoFactorIn(host)->beginEnrollment();
                    host->findChild<QLineEdit*>(QStringLiteral("preferences.account.mfa.confirm.code"))
                        ->setText(QStringLiteral("123456"));
                    settle(host);
                  }});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("enrolling-without-qr-code"),
                  [] { return twoFactorSection(false, false); },
                  [](QWidget* host) {
                    settle(host);
                    twoFactorIn(host)->beginEnrollment();
                    settle(host);
                  }});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("on"), [] { return twoFactorSection(true); },
                  &settle});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("recovery-codes"),
                  [] { return twoFactorSection(false); }, [](QWidget* host) { confirmTwoFactor(host, true); }});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("new-recovery-codes"),
                  [] { return twoFactorSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    // Called directly, without the question that the regenerate-confirmation entry
                    // below shows.
                    twoFactorIn(host)->regenerateRecoveryCodes();
                    settle(host);
                  }});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("turn-off-confirmation"),
                  [] { return twoFactorSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    // The code field for turning two-factor off has its own name and is not the
                    // one used during the enrolment.
                    host->findChild<QLineEdit*>(QStringLiteral("preferences.account.mfa.disable.code"))
                        ->setText(QStringLiteral("123456"));
                    twoFactorIn(host)->requestConfirmation(TwoFactorSection::Confirmation::disable);
                  }});
  entries.append({QStringLiteral("Two-factor section"), QStringLiteral("regenerate-confirmation"),
                  [] { return twoFactorSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    twoFactorIn(host)->requestConfirmation(TwoFactorSection::Confirmation::regenerateRecoveryCodes);
                  }});

  entries.append({QStringLiteral("Audio pane"), QStringLiteral("not-monitoring"), [] { return audioPane(false); },
                  &settle});
  entries.append({QStringLiteral("Audio pane"), QStringLiteral("live-level"), [] { return audioPane(false); },
                  &showLiveLevel});
  entries.append({QStringLiteral("Audio pane"), QStringLiteral("input-unavailable"), [] { return audioPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    // audioPane(true) has left a start failure in the source, and starting the
                    // monitor is what brings it up in the pane.
                    host->findChild<AudioPreferencesView*>()->monitor().start();
                  }});

  entries.append({QStringLiteral("General pane"), QStringLiteral("agent-access-off"),
                  [] { return generalPane(false, false); }, &settle});
  entries.append({QStringLiteral("General pane"), QStringLiteral("agent-access-on-connected"),
                  [] { return generalPane(true, true); }, &settle});
  // With no step, this pane is not put through settle() as its neighbours are, so this entry
  // neither shows it nor runs events for it.
  entries.append(
      {QStringLiteral("General pane"), QStringLiteral("measuring"), [] { return generalPane(false, false); }, {}});
  entries.append({QStringLiteral("General pane"), QStringLiteral("clearing"), [] { return generalPane(false, false); },
                  [](QWidget* host) {
                    settle(host);
                    // Held back after settling and before the clear is asked for. The cache then
                    // never calls back, and the pane stays in the middle of clearing.
                    static_cast<PreferencesGalleryHost*>(host)->services->cache.holdClears = true;
                    host->findChild<GeneralPreferencesView*>()->clearDiskCache();
                    QCoreApplication::processEvents();
                  }});
  entries.append({QStringLiteral("General pane"), QStringLiteral("updates-off"),
                  [] {
                    // generalPane returns a plain QWidget, but what it makes is a
                    // PreferencesGalleryHost, so the cast holds. The two settings are written
                    // after the view is made and before settle() shows it; installing is left on
                    // while checking is off.
                    auto* host = static_cast<PreferencesGalleryHost*>(generalPane(false, false));
                    host->services->settings.setValue(GeneralPreferencesView::kAutoCheckKey, false);
                    host->services->settings.setValue(GeneralPreferencesView::kAutoInstallKey, true);
                    return host;
                  },
                  &settle});

  entries.append({QStringLiteral("Agent connection"), QStringLiteral("nothing-connected"),
                  [] { return agentSection(false); }, &settle});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("connected-bridge-missing"),
                  [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->connectClient(AgentClient::Case::claudeDesktop);
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("command-detail"),
                  [] { return agentSection(false); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->connectClient(AgentClient::Case::codex);
                    // Delivers the events already posted, such as layout requests, so that the
                    // opened detail takes its place before the step returns.
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("manual-detail"),
                  [] { return agentSection(false); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->showManualDetail();
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("picker-open"), [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->setPickerPresented(true);
                    QCoreApplication::sendPostedEvents();
                  }});
  entries.append({QStringLiteral("Agent connection"), QStringLiteral("row-menu-open"),
                  [] { return agentSection(true); },
                  [](QWidget* host) {
                    settle(host);
                    sectionIn(host)->setRowMenuClient(AgentClient::Case::claudeCode);
                    QCoreApplication::sendPostedEvents();
                  }});

  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("nothing-selected"),
                  [] { return promptsPane(true); }, &settle});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("editing-unsaved"),
                  [] { return promptsPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    auto* pane = host->findChild<SystemPromptsPreferencesView*>();
                    // The store has been seeded by promptsPane(true), so there is a first prompt.
                    // It is selected before the name is typed, which makes the new text an edit to
                    // that prompt, and nothing saves it afterwards.
                    pane->setSelectedID(static_cast<PreferencesGalleryHost*>(host)->services->store.prompts()[0].id);
                    host->findChild<QLineEdit*>(QStringLiteral("preferences.systemPrompts.name"))
                        ->setText(QStringLiteral("Storyboard Planner v2"));
                  }});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("filtered"), [] { return promptsPane(true); },
                  [](QWidget* host) {
                    settle(host);
                    // Written in lower case, while the category it is meant to find is stored as
                    // Voice.
                    host->findChild<SystemPromptsPreferencesView*>()->setSearchText(QStringLiteral("voice"));
                  }});
  entries.append({QStringLiteral("System prompts pane"), QStringLiteral("empty-list"),
                  [] { return promptsPane(false); }, &settle});
}

// Only the address of addPreferences is handed over here; the entries' builders and steps run
// later, when they are called.
const bool preferencesRegistered = addSection(QStringLiteral("63-preferences"), &addPreferences);

}  // namespace
}  // namespace vorn::DesignGallery
