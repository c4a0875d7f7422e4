/*
 * Drives a real FeedbackDialog in a shown window with simulated keys and clicks, then checks the
 * HTTP requests it sends to a fake server and what it shows for the answers. A case scripts its
 * answers first, opens the dialog, fills it, submits, and runs the event loop until enough
 * exchanges have finished. The counters in the fixture run over the whole case, not per dialog, so
 * cases that open several dialogs keep running totals. A request outlives the dialog that sent it,
 * which is why cases that close early still wait for the answer before they end.
 */
#include "editor/view/feedback/FeedbackDialog.h"

#include "backend/auth/AuthSessionCoordinator.h"
#include "backend/auth/EphemeralSessionTokenStore.h"
#include "design/controls/ActionButton.h"
#include "design/controls/Checkbox.h"
#include "design/controls/SegmentedControl.h"
#include "design/inputs/MultilineEditor.h"
#include "design/interaction/InteractionEnvironment.h"
#include "design/interaction/WindowInteractionCoordinator.h"
#include "design/interaction/WindowInteractionHost.h"
#include "design/keyboard/HotkeyRegistry.h"
#include "design/surfaces/Banner.h"
#include "support/FakeAPITransport.h"
#include "support/FakeBackend.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

namespace vorn {
namespace {

using test::FakeBackend;
using test::FakeHttpServer;
using Response = FakeHttpServer::Response;

// Builds a complete success answer. The type is the caller's choice and need not match what the
// form sent, which lets a case tell the two apart.
QByteArray feedbackAnswer(const char* type, const char* id = "fb_42") {
  return QStringLiteral(R"({"id":"%1","type":"%2","subject":"S","description":"D","status":"received",)"
                        R"("createdAt":"2026-05-04T10:00:00Z"})")
      .arg(QLatin1String(id), QLatin1String(type))
      .toUtf8();
}

// Runs this thread's event loop, which the network signals need, until the condition holds or five
// seconds have passed.
template <typename Predicate>
bool waitForFeedback(Predicate done) {
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  // Asked once more after the loop, so a condition met during the last pass still counts as
  // success.
  return done();
}

// A feedback dialog over a shown window, talking to the fake back end on loopback; the waits between attempts are
// recorded instead of slept.
class FeedbackDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.resize(640, 720);
    // Modal layers take the window's clicks through its interaction coordinator, as in the application.
    auto* coordinator = new VornFoundation::WindowInteractionCoordinator(&window);
    // Has to be in place before open() creates a dialog under this window.
    VornFoundation::ViewEnvironment::set(&window, VornFoundation::Environment::windowInteractionCoordinator,
                                         QPointer<VornFoundation::WindowInteractionCoordinator>(coordinator));
    // Owned by the window through its parent argument, like the coordinator.
    new VornFoundation::WindowInteractionHost(coordinator, &window);
    // Counts each finished reply, failed ones included. An automatic retry is a further exchange,
    // so one click can add two.
    QObject::connect(&network, &QNetworkAccessManager::finished, [this] { ++finishedExchanges; });
  }

  // Replaces the dialog pointer. Cases that open more than once delete the previous dialog first,
  // since the window would otherwise keep it as a child. The default pair, editor and feature,
  // starts with the context box ticked.
  FeedbackDialog* open(FeedbackSurface surface = FeedbackSurface::editor,
                       FeedbackType initialType = FeedbackType::feature) {
    FeedbackDialogOptions options;
    options.surface = surface;
    options.initialType = initialType;
    // Returns the same object for either surface; the count shows whether and how often the dialog
    // asked for it.
    options.contextProvider = [this] {
      ++contextCalls;
      return QJsonObject{{QStringLiteral("surface"), QStringLiteral("editor")}};
    };
    // The hook is looked up at the time of the call, so it may be set before or after open(). The
    // count goes up first, even if the hook then releases the dialog.
    options.onDismiss = [this] {
      ++dismissals;
      if (onDismiss) onDismiss();
    };
    // Takes a client from the session on each call, so a sign-out between dialogs takes effect.
    // Its sleep is replaced by the recorder, which keeps a Retry-After pause from costing real
    // time.
    options.authorizedClient = [this] {
      APIClient client = session.authorizedClient();
      client.sleep = waits.sleeper();
      return client;
    };
    dialog = new FeedbackDialog(std::move(options), &window);
    dialog->show();
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    return dialog;
  }

  // Searches all descendants by object name on every call, so no widget pointer is kept beyond a
  // dialog that a case deletes.
  template <typename T>
  T* child(const char* name) const {
    T* found = dialog->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
  }
  QLineEdit* subjectField() const { return child<QLineEdit>("feedback-subject-field"); }
  // The named widget is the wrapper; the keys have to go to the text edit inside it.
  QPlainTextEdit* descriptionField() const {
    return child<VornFoundation::MultilineEditor>("feedback-description-field")->editor();
  }
  VornFoundation::ActionButton* submitButton() const {
    return child<VornFoundation::ActionButton>("feedback-submit-button");
  }
  VornFoundation::ActionButton* cancelButton() const {
    return child<VornFoundation::ActionButton>("feedback-cancel-button");
  }
  QAbstractButton* contextBox() const { return child<QAbstractButton>("feedback-include-context-toggle"); }
  // The joined name is a temporary that lives until the end of this full expression, long enough
  // for the lookup. The labels are those of the segments, so the improvement type is found as
  // "improve".
  QAbstractButton* segment(const char* label) const {
    return child<QAbstractButton>((QByteArray("vorn-foundation-segment-") + label).constData());
  }
  // Uses findChild directly because having no banner is a normal result here, not a failure.
  // Visibility is measured against the dialog, so a banner still counts while the dialog itself is
  // hidden.
  QString bannerText() const {
    auto* banner = dialog->findChild<VornFoundation::Surface::Banner*>(QStringLiteral("feedback-error-banner"));
    return banner && banner->isVisibleTo(dialog) ? banner->options().message : QString();
  }

  // Types the texts; a line break in the description is a press of Return.
  void fill(const QString& subject, const QString& description) {
    subjectField()->setFocus();
    QTest::keyClicks(subjectField(), subject);
    descriptionField()->setFocus();
    // "\nIt froze at 80%.\n" splits into an empty line, the text and another empty line, which
    // types as Return, text, Return.
    const QStringList lines = description.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(descriptionField(), Qt::Key_Return);
      QTest::keyClicks(descriptionField(), lines.at(i));
    }
  }
  // Sends a real click whether or not the button is enabled, so cases can also show that a submit
  // is refused.
  void clickSubmit() { QTest::mouseClick(submitButton(), Qt::LeftButton, {}, submitButton()->rect().center()); }
  // The argument is the total since the case began, not the number of new exchanges. The extra
  // pass afterwards runs what the finished signal left in the event queue, so the dialog has
  // handled the answer before it is checked.
  void waitForAnswer(int exchanges) {
    ASSERT_TRUE(waitForFeedback([&] { return finishedExchanges >= exchanges; }));
    QCoreApplication::processEvents();
  }
  // The index follows the order of arrival over the whole case, automatic retries included.
  QJsonObject sentBody(int index) const { return QJsonDocument::fromJson(server.requests().at(index).body).object(); }

  // The answers of POST "/v1/feedback" after the route's own.
  void scriptFeedback(Response response, int count = 1) {
    // Scripted answers are used up first; with a count of 1 the next request gets the route's own
    // success answer, which the cases that send twice build on.
    server.script("POST", QStringLiteral("/v1/feedback"), std::move(response), count);
  }

  // Declared first and so destroyed last, together with a dialog it still owns.
  QWidget window;
  FakeBackend server;
  test::RecordedWaits waits;
  QNetworkAccessManager network;
  // The application's session over tokens kept in memory, signed in as "token-1" until a case signs out.
  std::shared_ptr<EphemeralSessionTokenStore> store = [] {
    auto signedIn = std::make_shared<EphemeralSessionTokenStore>();
    signedIn->saveAccessToken(QStringLiteral("token-1"));
    signedIn->saveRefreshToken(QStringLiteral("refresh-1"));
    return signedIn;
  }();
  // Goes through the network member, whose finished signal feeds finishedExchanges. The session's
  // refresh exchange shares this transport, so a refresh would be counted too.
  std::shared_ptr<URLSessionTransport> transport = std::make_shared<URLSessionTransport>(URLSession(&network));
  // Has to stay below server, store and transport, because members are initialised in order of
  // declaration and this one uses all three.
  AuthSessionCoordinator session{APIEnvironment::fixed(server.url()), store,
                                 AuthSessionCoordinator::liveRefreshExchange(APIEnvironment::fixed(server.url()),
                                                                             transport),
                                 []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }, transport};
  // Turns null when the dialog is destroyed, which is how a case sees that a presenter released
  // it.
  QPointer<FeedbackDialog> dialog;
  int contextCalls = 0;
  int dismissals = 0;
  int finishedExchanges = 0;
  std::function<void()> onDismiss;
};

// Feature is the type shown with both defaults: ticked over the editor, clear over projects. Bug
// and improvement are ticked even over projects, and other is clear even over the editor.
TEST_F(FeedbackDialogTest, TheContextBoxStartsFromTheTypeAndTheSurface) {
  const struct {
    FeedbackSurface surface;
    FeedbackType type;
    bool ticked;
  } cases[] = {
      {FeedbackSurface::editor, FeedbackType::feature, true},
      {FeedbackSurface::projects, FeedbackType::feature, false},
      {FeedbackSurface::projects, FeedbackType::bug, true},
      {FeedbackSurface::projects, FeedbackType::improvement, true},
      {FeedbackSurface::editor, FeedbackType::other, false},
  };
  for (const auto& c : cases) {
    FeedbackDialog* opened = open(c.surface, c.type);
    EXPECT_EQ(opened->selectedType(), c.type);
    EXPECT_EQ(opened->includeAppContext(), c.ticked) << toString(c.surface).toStdString() << " " << int(c.type);
    delete opened;
  }
}

TEST_F(FeedbackDialogTest, TypeChangesFollowTheDefaultUntilTheUserClicksTheBox) {
  // Opens with the feature type, whose default over projects is clear, so the change to bug has a
  // visible effect.
  open(FeedbackSurface::projects);
  EXPECT_FALSE(dialog->includeAppContext());
  QTest::mouseClick(segment("bug"), Qt::LeftButton);
  EXPECT_TRUE(dialog->includeAppContext());
  EXPECT_EQ(child<QLabel>("feedback-sends-as")->text(), QStringLiteral("Sends as bug"));
  EXPECT_EQ(child<QLabel>("feedback-description-label")->text(), QStringLiteral("What happened?"));
  QTest::mouseClick(segment("other"), Qt::LeftButton);
  EXPECT_FALSE(dialog->includeAppContext());

  // The box goes from clear to ticked by hand. Both other and feature default to clear over
  // projects, so a box that is still ticked at the end shows that the defaults no longer apply.
  QTest::mouseClick(contextBox(), Qt::LeftButton);
  EXPECT_TRUE(dialog->includeAppContext());
  QTest::mouseClick(segment("other"), Qt::LeftButton);
  QTest::mouseClick(segment("feature"), Qt::LeftButton);
  EXPECT_TRUE(dialog->includeAppContext()) << "after a click on the box, types leave it alone";
}

TEST_F(FeedbackDialogTest, SubmitNeedsASubjectAndADescriptionBeyondWhiteSpace) {
  const struct {
    const char* subject;
    const char* description;
    bool enabled;
  } cases[] = {
      {"", "", false},
      {"   ", "It froze", false},
      {"Crash", " \n \n", false},
      {"Crash", "It froze", true},
  };
  for (const auto& c : cases) {
    open();
    fill(QString::fromUtf8(c.subject), QString::fromUtf8(c.description));
    EXPECT_EQ(submitButton()->isEnabled(), c.enabled) << c.subject << "|" << c.description;
    EXPECT_EQ(dialog->canSubmit(), c.enabled);
    // Clicked in every row: where the button is disabled, the click must not start a submit
    // either.
    clickSubmit();
    EXPECT_EQ(dialog->isSubmitting(), c.enabled);
    delete dialog;
  }
  // Only the last row gets through, and its box is ticked by default, so the provider ran once
  // over four dialogs.
  EXPECT_EQ(contextCalls, 1);
  // The accepted request runs on after its dialog went and ends with the back end's answer, as in the application.
  waitForAnswer(1);
}

TEST_F(FeedbackDialogTest, WithTheBoxClearTheRequestHasNoContextAndTheProviderIsNotCalled) {
  // Feature over projects leaves the box clear without a click.
  open(FeedbackSurface::projects);
  fill(QStringLiteral("  Crash on export  "), QStringLiteral("\nIt froze at 80%.\n"));
  clickSubmit();
  waitForAnswer(1);

  EXPECT_EQ(contextCalls, 0);
  ASSERT_EQ(server.requests().size(), 1);
  EXPECT_EQ(server.requests().first().method, "POST");
  EXPECT_EQ(server.requests().first().headers.value("authorization"), "Bearer token-1");
  // Compares the whole body, so a context member would fail here, even an empty one. White space
  // is cut at both ends of each text and kept inside it.
  EXPECT_EQ(sentBody(0), QJsonObject({{QStringLiteral("type"), QStringLiteral("feature")},
                                      {QStringLiteral("subject"), QStringLiteral("Crash on export")},
                                      {QStringLiteral("description"), QStringLiteral("It froze at 80%.")}}));
  EXPECT_EQ(subjectField()->text(), QStringLiteral("  Crash on export  ")) << "the field keeps what was typed";
}

TEST_F(FeedbackDialogTest, WithTheBoxTickedEachAcceptedSubmitCallsTheProviderOnce) {
  // Answers the first submit only. A 500 is not retried by itself: the case counts two requests
  // for two accepted clicks.
  scriptFeedback(Response::errorEnvelope(500, QStringLiteral("X"), QStringLiteral("x")));
  open();
  fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
  clickSubmit();
  clickSubmit();  // refused while the first runs
  waitForAnswer(1);
  // The refused second click did not gather a context either.
  EXPECT_EQ(contextCalls, 1);
  EXPECT_FALSE(bannerText().isEmpty());

  clickSubmit();
  waitForAnswer(2);
  EXPECT_EQ(contextCalls, 2);
  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(sentBody(1).value(QStringLiteral("context")).toObject().value(QStringLiteral("surface")).toString(),
            QStringLiteral("editor"));
  EXPECT_TRUE(dialog->submittedResponse().has_value());
}

// Each row ends in a banner with the typed text kept and the button enabled. A success status is
// not enough to count as sent: the body has to decode as well, so 200 with only an id and 201 with
// a broken body both fail.
TEST_F(FeedbackDialogTest, FailuresShowABannerAndLeaveTheFormReadyToSendAgain) {
  const struct {
    const char* name;
    bool signedIn;
    std::optional<Response> answer;
    QString banner;
  } cases[] = {
      {"no stored token", false, std::nullopt, QStringLiteral("Your session expired. Please sign in again.")},
      {"an answer that does not decode", true, Response::json(200, R"({"id":"fb_1"})"),
       QStringLiteral("Something went wrong. Please try again.")},
      {"an answer that is not JSON", true, Response::html(200),
       QStringLiteral("Something went wrong. Please try again.")},
      {"an answer that breaks off", true, Response::truncatedJSON(201),
       QStringLiteral("Something went wrong. Please try again.")},
  };
  // Goes up only for rows that reach the server, so it ends at 3 for the four rows.
  int exchanges = 0;
  for (const auto& c : cases) {
    if (c.signedIn) {
      // The row without a token clears the session, so the rows after it need their tokens stored
      // again.
      session.storeTokens(QStringLiteral("token-1"), QStringLiteral("refresh-1"));
    } else {
      session.clearSession();
    }
    if (c.answer) scriptFeedback(*c.answer);
    open();
    fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
    clickSubmit();
    // Without a token there is no exchange to wait for; the banner has to be there as soon as the
    // click returns.
    if (c.signedIn) waitForAnswer(++exchanges);
    EXPECT_EQ(bannerText(), c.banner) << c.name;
    EXPECT_FALSE(dialog->submittedResponse().has_value()) << c.name << ": never \"sent\"";
    EXPECT_FALSE(dialog->isSubmitting()) << c.name;
    EXPECT_TRUE(submitButton()->isEnabled()) << c.name;
    EXPECT_EQ(subjectField()->text(), QStringLiteral("Crash")) << c.name;
    delete dialog;
  }
  EXPECT_EQ(server.requests().size(), exchanges) << "no request without a token";
}

TEST_F(FeedbackDialogTest, TheBannerGoesWithAnotherTypeButNotWithTheSameOne) {
  // A submit without a token fails at once, which gives a banner without any traffic.
  session.clearSession();
  open();
  fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
  clickSubmit();
  ASSERT_FALSE(bannerText().isEmpty());
  // Feature is already the selected type, so this click changes nothing and the banner stays.
  QTest::mouseClick(segment("feature"), Qt::LeftButton);
  EXPECT_FALSE(bannerText().isEmpty());
  QTest::mouseClick(segment("improve"), Qt::LeftButton);
  EXPECT_TRUE(bannerText().isEmpty());
}

TEST_F(FeedbackDialogTest, TheConfirmationNamesTheTypeTheBackEndReturned) {
  // The form sends feature and the answer says improvement, so the confirmation can only have
  // taken its type from the answer.
  scriptFeedback(Response::json(201, feedbackAnswer("improvement", "fb_0123456789abcdef")));
  open();
  fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
  EXPECT_EQ(child<QLabel>("feedback-sends-as")->text(), QStringLiteral("Sends as feature"));
  clickSubmit();
  // Checked before waitForAnswer lets the answer in, while the form is still locked for sending.
  EXPECT_EQ(submitButton()->options().title, QStringLiteral("Sending"));
  EXPECT_FALSE(cancelButton()->isEnabled());
  EXPECT_FALSE(subjectField()->isEnabled());
  waitForAnswer(1);

  ASSERT_TRUE(dialog->submittedResponse().has_value());
  EXPECT_TRUE(child<QWidget>("feedback-success-state")->isVisible());
  // The value "improvement" is shown under the same short label as its segment.
  EXPECT_EQ(child<QLabel>("feedback-received-type")->text(), QStringLiteral("Thanks. We received this as improve."));
  EXPECT_EQ(child<QLabel>("feedback-reference")->toolTip(), QStringLiteral("Reference fb_0123456789abcdef"));
  QAbstractButton* done = child<QAbstractButton>("feedback-done-button");
  ASSERT_TRUE(done->isVisible());
  QTest::mouseClick(done, Qt::LeftButton, {}, done->rect().center());
  EXPECT_EQ(dismissals, 1);
}

TEST_F(FeedbackDialogTest, EscapeClosesWhileTypingAndWhileARequestRuns) {
  // This answer is held back until answerStalled, so the request is certain to be running when
  // Escape is pressed.
  scriptFeedback(Response::stalled());
  open();
  const QList<VornFoundation::HotkeyHandler>& handlers = VornFoundation::HotkeyRegistry::shared()->handlers();
  // The handler has to bypass the typing context, because the focus sits in a text field when
  // Escape comes.
  EXPECT_TRUE(std::any_of(handlers.begin(), handlers.end(), [](const VornFoundation::HotkeyHandler& handler) {
    return handler.key == VornFoundation::Keys::escape && handler.bypassTypingContext && handler.priority == 100 &&
           handler.label == QStringLiteral("Close feedback");
  })) << "the registry lists the shortcut";
  subjectField()->setFocus();
  QTest::keyClick(subjectField(), Qt::Key_Escape);
  EXPECT_EQ(dismissals, 1);
  // The fixture's onDismiss only counts, so the case removes the closed dialog itself.
  delete dialog;

  open();
  fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
  clickSubmit();
  // The request has to have reached the server, or answerStalled would have none to answer.
  ASSERT_TRUE(server.waitForRequests(1));
  ASSERT_FALSE(descriptionField()->isEnabled());
  // The fields are disabled while sending, so the key goes to the dialog itself.
  QTest::keyClick(dialog, Qt::Key_Escape);
  EXPECT_EQ(dismissals, 2);
  // The request still runs after the close; it ends with the back end's answer, as it would in the application.
  ASSERT_EQ(server.answerStalled(Response::json(201, feedbackAnswer("bug"))), 1);
  waitForAnswer(1);
}

// Closes the dialog while its request is held, then lets the answer arrive. A presenter may
// release the dialog or only hide it, and neither a success nor a failure may touch it afterwards.
TEST_F(FeedbackDialogTest, AnAnswerAfterClosingChangesNothing) {
  const struct {
    const char* name;
    bool presenterDeletes;
    Response answer;
  } cases[] = {
      {"success, dialog released", true, Response::json(201, feedbackAnswer("bug"))},
      {"failure, dialog released", true, {500, "text/plain", "boom"}},
      {"success, dialog kept hidden", false, Response::json(201, feedbackAnswer("bug"))},
      {"failure, dialog kept hidden", false, {500, "text/plain", "boom"}},
  };
  // Each row makes one request, one dismissal and one exchange, so this single number serves as
  // the expected total for all three.
  int exchanges = 0;
  for (const auto& c : cases) {
    scriptFeedback(Response::stalled());
    onDismiss = [this, deletes = c.presenterDeletes] {
      if (deletes) {
        // Dismissal is called from the dialog's own code, so deleting it at once would destroy an
        // object that is still running.
        dialog->deleteLater();
      } else {
        dialog->hide();
      }
    };
    open();
    fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
    clickSubmit();
    ASSERT_TRUE(server.waitForRequests(++exchanges)) << c.name;
    // Sent to the native window rather than to a widget, so the click is routed as a user's would
    // be.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));  // the backdrop
    EXPECT_EQ(dismissals, exchanges) << c.name;
    // An ordinary processEvents call does not carry out a deleteLater made at this loop level, so
    // the deferred deletion is delivered by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(dialog.isNull(), c.presenterDeletes) << c.name;

    ASSERT_EQ(server.answerStalled(c.answer), 1) << c.name;
    waitForAnswer(exchanges);
    // A released dialog can no longer be asked; for it, getting through the late answer without
    // trouble is the check.
    if (!c.presenterDeletes) {
      EXPECT_FALSE(dialog->submittedResponse().has_value()) << c.name;
      EXPECT_FALSE(dialog->errorMessage().has_value()) << c.name;
      // The state stays as it was at the close, so a late answer does not even end the submit.
      EXPECT_TRUE(dialog->isSubmitting()) << c.name << ": nothing re-enabled";
      EXPECT_FALSE(dialog->isVisible()) << c.name;
      EXPECT_TRUE(dialog->isDismissed()) << c.name;
      delete dialog;
    }
  }
}

TEST_F(FeedbackDialogTest, ARateLimitedSubmitIsSentAgainAfterTheWaitTheBackEndAskedFor) {
  // Scripted for one request only, so the second POST gets the route's own success answer.
  scriptFeedback(Response::errorEnvelope(429, QStringLiteral("RATE_LIMITED"), QStringLiteral("Slow down"))
                     .withHeader("Retry-After", "1"));
  open();
  fill(QStringLiteral("Crash"), QStringLiteral("It froze"));
  clickSubmit();
  // One click leads to two exchanges: the 429 and the retry.
  waitForAnswer(2);

  ASSERT_EQ(server.requests().size(), 2);
  EXPECT_EQ(*waits.seconds, QList<double>{1.0}) << "one pause of the one second asked for, between the two POSTs";
  // The retry repeats the first body byte for byte.
  EXPECT_EQ(server.requests().at(0).body, server.requests().at(1).body);
  EXPECT_EQ(server.requests().at(1).method, "POST");
  ASSERT_TRUE(dialog->submittedResponse().has_value());
  EXPECT_TRUE(child<QWidget>("feedback-success-state")->isVisible());
  EXPECT_EQ(child<QLabel>("feedback-received-type")->text(), QStringLiteral("Thanks. We received this as feature."));
  EXPECT_TRUE(bannerText().isEmpty());
}

}  // namespace
}  // namespace vorn
