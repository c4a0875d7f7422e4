/*
 * Tests a legal document from plain value tables up to a viewer in a shown window. The fixture
 * tests put routes on a loopback server, call present() to create the page, start it and show the
 * viewer, then run the event loop until a flag, a text or a log line changes. Page, server and
 * viewer are fixture members, so a test can swap a route between two loads and compare the page's
 * flags with the widgets. Links that page sends outside land in a list, and error lines are read
 * through a log capture declared at the start of a test.
 */
#include "ShownWindowFixture.h"
#include "design/controls/GlyphButton.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "support/FakeHttpServer.h"

#include <QAbstractButton>
#include <QDeadlineTimer>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>

#include <gtest/gtest.h>

namespace vorn::VornFoundation {
namespace {

using test::FakeHttpServer;

// The middle two values are the same for each document made here, so documents differ just by kind
// and address.
LegalDocumentDTO legalDocumentOf(const QString& kind, const QString& url) {
  return {kind, QStringLiteral("3"), QStringLiteral("2026-01-01"), url};
}

// The error lines of the network category written while it lives.
class LegalLogCapture {
 public:
  // The list is static and outlives a capture, so it is emptied before the handler goes in. Two
  // captures alive at once would share it.
  LegalLogCapture() {
    s_lines.clear();
    m_previous = qInstallMessageHandler(&LegalLogCapture::handle);
  }
  // Restores the handler found at construction, so captures that overlap have to end in reverse
  // order.
  ~LegalLogCapture() { qInstallMessageHandler(m_previous); }
  const QStringList& lines() const { return s_lines; }

 private:
  // Qt takes a plain function pointer as handler, which is why this and the list are static. The
  // category is matched by its ending, and a message that does not match is dropped, not passed to
  // the previous handler.
  static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtCriticalMsg && context.category && QString::fromLatin1(context.category).endsWith(".network"))
      s_lines.append(message);
  }
  static inline QStringList s_lines;
  QtMessageHandler m_previous = nullptr;
};

// Runs the event loop until `done` holds or about five seconds pass.
template <typename Predicate>
bool waitForLegalPage(Predicate done) {
  // The condition is asked before the deadline, so one that already holds returns true without
  // handling a single event.
  const QDeadlineTimer deadline(5000);
  while (!done() && !deadline.hasExpired())
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  return done();
}

// With a host path of "/", an address joins it the same way with or without a leading slash, while
// an absolute one keeps its own host. The unclosed bracket makes an invalid URL, for which
// create() has to give no page.
TEST(LegalDocumentPageAddress, ResolvesAgainstTheWebHost) {
  const QUrl host(QStringLiteral("https://www.vorn.invalid/"));
  const struct {
    const char* url;
    const char* expected;  // empty: no page
  } cases[] = {
      {"/legal/terms", "https://www.vorn.invalid/legal/terms"},
      {"legal/privacy.html", "https://www.vorn.invalid/legal/privacy.html"},
      {"https://docs.example.com/subprocessors", "https://docs.example.com/subprocessors"},
      {"http://[::1", ""},
      {"", ""},
  };
  QNetworkAccessManager network;
  for (const auto& c : cases) {
    const auto page = LegalDocumentPage::create(legalDocumentOf("terms", QString::fromUtf8(c.url)), host, &network);
    // *c.expected is the first character of the expected address, so the comparison asks whether a
    // page is due at all.
    EXPECT_EQ(bool(page), *c.expected != 0) << c.url;
    if (page) {
      EXPECT_EQ(page->documentURL(), QUrl(QString::fromUtf8(c.expected))) << c.url;
      EXPECT_FALSE(page->isLoading()) << c.url;  // made, not started
    }
  }
}

// Three documents go in and one page comes out: the privacy address cannot be parsed and is left
// out, and the second terms document takes the place of the first.
TEST(LegalDocumentPageAddress, PagesKeepTheLaterDocumentOfAKindAndStartLoading) {
  QNetworkAccessManager network;
  const auto pages =
      LegalDocumentPage::pages({legalDocumentOf("terms", "/terms-old"), legalDocumentOf("privacy", "http://[::1"),
                                legalDocumentOf("terms", "/terms-new")},
                               QUrl(QStringLiteral("http://127.0.0.1:9/")), &network);
  ASSERT_EQ(pages.size(), 1u);
  const auto& terms = pages.at(QStringLiteral("terms"));
  EXPECT_EQ(terms->document().url, QStringLiteral("/terms-new"));
  // No event has been handled since pages() returned, so the load is still pending whatever the
  // address would answer.
  EXPECT_TRUE(terms->isLoading());
}

// decide() has two results to check: the policy it returns and whether it calls the opener. A
// clicked mailto link gives both, cancel for the viewer and one call to the opener, while a file
// link is cancelled without that call.
TEST(LegalDocumentNavigation, OnlyTheWebLoadsInsideAndFileLinksNeverLeave) {
  QList<QUrl> opened;
  const LegalDocumentNavigationDecider decider([&opened](const QUrl& url) { opened << url; });
  using Policy = LegalDocumentNavigationDecider::Policy;
  const struct {
    const char* url;
    bool clicked;
    Policy policy;
    bool opensExternally;
  } cases[] = {
      {"https://other.example/page", true, Policy::allow, false},
      {"HTTP://www.vorn.invalid/terms", false, Policy::allow, false},
      {"mailto:legal@vorn.invalid", true, Policy::cancel, true},
      {"mailto:legal@vorn.invalid", false, Policy::cancel, false},  // not a click: only cancelled
      {"file:///usr/bin/xterm", true, Policy::cancel, false},
      {"FILE:///etc/passwd", true, Policy::cancel, false},
      {"relative/path", true, Policy::cancel, false},  // no scheme: the system opener would take it for a file
      {"", true, Policy::cancel, false},
  };
  for (const auto& c : cases) {
    // The decider's callback holds this list by reference across all rows, so it is emptied before
    // each one.
    opened.clear();
    const QUrl url(QString::fromUtf8(c.url));
    EXPECT_EQ(decider.decide(url, c.clicked), c.policy) << c.url;
    EXPECT_EQ(opened, c.opensExternally ? QList<QUrl>{url} : QList<QUrl>{}) << c.url;
  }
}

// The rows agree with taking 48 off each dimension, then keeping the width within 320 to 760 and
// the height within 360 to 760. So 400 × 400 gives a width of 352, while the height of 352 is
// raised to 360.
TEST(LegalDocumentViewerLayout, PanelIsInsetAndClamped) {
  const struct {
    QSizeF available, panel;
  } cases[] = {
      {{1000, 900}, {760, 760}},
      {{400, 400}, {352, 360}},
      {{700, 600}, {652, 552}},
      {{200, 100}, {320, 360}},  // smaller than the minimum: the panel keeps it and overflows
  };
  for (const auto& c : cases) EXPECT_EQ(LegalDocumentViewer::panelSize(c.available), c.panel) << c.available.width();
}

// A terms page served by a loopback server, shown in a viewer over a 1000 × 900 window.
class LegalDocumentViewerTest : public ShownWindowFixture {
 protected:
  void SetUp() override {
    ShownWindowFixture::SetUp();
    // The page holds one link of each sort the navigation policy tells apart: relative web, mail
    // and file. The relative one resolves against /legal/terms to /legal/more.html, the second
    // route.
    server.route(QStringLiteral("/legal/terms"),
                 {200, "text/html; charset=utf-8",
                  "<h1>Terms</h1><p>Read <a href=\"more.html\">more</a>, write to <a "
                  "href=\"mailto:legal@vorn.invalid\">us</a> or see <a href=\"file:///usr/bin/xterm\">this</a>.</p>",
                  false});
    server.route(QStringLiteral("/legal/more.html"), {200, "text/html", "<p>More terms</p>", false});
  }

  // The window gets its size before it is shown, so the panel is laid out for 1000 × 900.
  // Dismissal just counts here and leaves the viewer up, which lets a test try several ways out in
  // a row.
  void present(const QString& url = QStringLiteral("/legal/terms")) {
    page = LegalDocumentPage::create(legalDocumentOf(QStringLiteral("terms"), url), server.url(), &network,
                                     LegalDocumentNavigationDecider([this](const QUrl& link) { opened << link; }));
    ASSERT_TRUE(page);
    page->startLoading();
    m_window.resize(1000, 900);
    viewer = new LegalDocumentViewer(
        page, [this] { ++dismissals; }, &m_window);
    viewer->show();
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window));
  }
  // findChild gives null when no child has both this name and this type, so a renamed control
  // shows up as a null pointer.
  QAbstractButton* button(const char* name) const {
    return viewer->findChild<QAbstractButton*>(QString::fromUtf8(name));
  }
  QWidget* child(const char* name) const { return viewer->findChild<QWidget*>(QString::fromUtf8(name)); }

  FakeHttpServer server;
  // Declared before the page, so it is destroyed after it.
  QNetworkAccessManager network;
  std::shared_ptr<LegalDocumentPage> page;
  LegalDocumentViewer* viewer = nullptr;
  QList<QUrl> opened;
  int dismissals = 0;
};

TEST_F(LegalDocumentViewerTest, LoadsTheDocumentAndShowsItOnlyWhenReady) {
  present();
  EXPECT_EQ(viewer->objectName(), QStringLiteral("legal-document-viewer"));
  // The size panelSize() gives for 1000 × 900, here taken from the widget itself.
  EXPECT_EQ(viewer->panel()->size(), QSize(760, 760));
  EXPECT_TRUE(child("legal-document-loading")->isVisible());
  EXPECT_EQ(child("legal-document-loading")->accessibleName(), QStringLiteral("Loading Terms of Service"));
  EXPECT_EQ(viewer->webContentOpacity(), 0.0);
  EXPECT_FALSE(viewer->webContent()->isVisible());
  ASSERT_TRUE(waitForLegalPage([&] { return page->isReady(); }));
  EXPECT_FALSE(page->loadFailed());
  EXPECT_FALSE(page->isLoading());
  EXPECT_EQ(server.requests().first().path, QStringLiteral("/legal/terms"));
  EXPECT_EQ(viewer->webContentOpacity(), 1.0);
  EXPECT_TRUE(viewer->webContent()->isVisible());
  EXPECT_FALSE(child("legal-document-loading")->isVisible());
  EXPECT_TRUE(viewer->webContent()->toPlainText().contains(QStringLiteral("Terms")));
  EXPECT_EQ(button("legal-document-close")->accessibleName(), QStringLiteral("Close Terms of Service"));
}

TEST_F(LegalDocumentViewerTest, ClickedLinksGoThroughThePolicy) {
  present();
  ASSERT_TRUE(waitForLegalPage([&] { return page->isReady(); }));
  QTextBrowser* browser = viewer->webContent();
  // The signal is emitted directly, so the test does not depend on where the link's text is laid
  // out.
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("mailto:legal@vorn.invalid")));
  EXPECT_EQ(opened, QList<QUrl>{QUrl(QStringLiteral("mailto:legal@vorn.invalid"))});
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("file:///usr/bin/xterm")));
  EXPECT_EQ(opened.size(), 1);
  // A relative web link opens inside the viewer and leaves the flags alone.
  QSignalSpy ready(page.get(), &LegalDocumentPage::isReadyChanged);
  Q_EMIT browser->anchorClicked(QUrl(QStringLiteral("more.html")));
  // Waits for the text because following a link leaves isReady as it was, so that flag could not
  // tell when the new page is in.
  ASSERT_TRUE(waitForLegalPage([&] { return browser->toPlainText().contains(QStringLiteral("More terms")); }));
  EXPECT_EQ(server.requests().last().path, QStringLiteral("/legal/more.html"));
  EXPECT_EQ(ready.count(), 0);
  EXPECT_TRUE(page->isReady());
  EXPECT_EQ(opened.size(), 1);
}

TEST_F(LegalDocumentViewerTest, AFailedLoadOffersTryAgainAndLogsOnce) {
  // Installed before present(), since the load starts in there.
  LegalLogCapture log;
  present(QStringLiteral("/legal/missing"));
  ASSERT_TRUE(waitForLegalPage([&] { return page->loadFailed(); }));
  EXPECT_FALSE(page->isReady());
  EXPECT_EQ(log.lines().size(), 1);
  EXPECT_TRUE(log.lines().value(0).contains(QStringLiteral("kind=terms")));
  EXPECT_TRUE(child("legal-document-failure")->isVisible());
  EXPECT_FALSE(child("legal-document-loading")->isVisible());
  EXPECT_FALSE(viewer->webContent()->isVisible());
  QAbstractButton* retry = button("legal-document-retry");
  ASSERT_TRUE(retry);
  // The address had no route during the first load. Adding it now lets the retry of the same
  // address succeed.
  server.route(QStringLiteral("/legal/missing"), {200, "text/html", "<p>Found</p>", false});
  click(retry, retry->rect().center());
  EXPECT_FALSE(page->loadFailed());
  EXPECT_TRUE(child("legal-document-loading")->isVisible());
  ASSERT_TRUE(waitForLegalPage([&] { return page->isReady(); }));
  EXPECT_TRUE(viewer->webContent()->isVisible());
  // Still the one line from the first failure: the successful retry adds none.
  EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(LegalDocumentViewerTest, ARetryIgnoresTheAbandonedLoadsLateAnswer) {
  LegalLogCapture log;
  // The last value, true here, makes the server hold its answer back until answerStalled().
  server.route(QStringLiteral("/legal/slow"), {200, "text/html", "<p>Slow</p>", true});
  present(QStringLiteral("/legal/slow"));
  // The retry must abandon a request the server already holds. Without this wait the first request
  // might meet the second route and never stall.
  ASSERT_TRUE(waitForLegalPage([&] { return server.stalledCount() == 1; }));
  server.route(QStringLiteral("/legal/slow"), {200, "text/html", "<p>Second</p>", false});
  page->retry();
  ASSERT_TRUE(waitForLegalPage([&] { return page->isReady(); }));
  // The first request's answer arrives after all: a failure that must change nothing.
  server.answerStalled({500, "text/plain", "late", false});
  QCoreApplication::processEvents();
  EXPECT_TRUE(page->isReady());
  EXPECT_FALSE(page->loadFailed());
  EXPECT_TRUE(viewer->webContent()->toPlainText().contains(QStringLiteral("Second")));
  EXPECT_TRUE(log.lines().isEmpty());
}

// A page is held whole to be shown: an answer longer than any legal page fails the load, and a link to one
// leaves the page where it was, whether the head says so or the bytes just keep coming.
TEST_F(LegalDocumentViewerTest, AnAnswerLongerThanAnyPageFailsItsLoadOrItsLink) {
  // 4096 letters and 7 characters of tags make 4103 bytes, well over the limit of 1024 set below.
  const QByteArray longPage = "<p>" + QByteArray(4096, 'x') + "</p>";
  server.route(QStringLiteral("/legal/long"), {200, "text/html", longPage, false});
  FakeHttpServer::Response endless{200, "text/html", longPage};
  endless.holdOpen = true;
  server.route(QStringLiteral("/legal/endless"), endless);
  for (const char* path : {"/legal/long", "/legal/endless"}) {
    SCOPED_TRACE(path);
    // Made anew for each path, so the counts of one and two lines below start from zero.
    LegalLogCapture log;
    const auto held = LegalDocumentPage::create(legalDocumentOf(QStringLiteral("terms"), QString::fromLatin1(path)),
                                                server.url(), &network);
    ASSERT_TRUE(held);
    // Set before the load starts, so that the limit is in place for the first bytes.
    held->setMaxDocumentBytes(1024);
    held->startLoading();
    ASSERT_TRUE(waitForLegalPage([&] { return held->loadFailed(); }));
    EXPECT_FALSE(held->isReady());
    EXPECT_TRUE(held->html().isEmpty());
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().contains(QStringLiteral("the page is longer than 1024 bytes")))
        << log.lines().first().toStdString();

    // This page is 17 bytes long and loads within the same limit, which leaves the link as the one
    // thing that can fail.
    const auto shown = LegalDocumentPage::create(legalDocumentOf(QStringLiteral("terms"), QStringLiteral("/legal/more.html")),
                                                 server.url(), &network);
    ASSERT_TRUE(shown);
    shown->setMaxDocumentBytes(1024);
    shown->startLoading();
    ASSERT_TRUE(waitForLegalPage([&] { return shown->isReady(); }));
    shown->followLink(QUrl(QString::fromLatin1(path)));
    // The first line came from the held page. The second is the sign that the link has failed, as
    // the shown page keeps its content.
    ASSERT_TRUE(waitForLegalPage([&] { return log.lines().size() == 2; }));
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("Could not follow a link")));
    EXPECT_TRUE(log.lines().last().contains(QStringLiteral("the page is longer than 1024 bytes")));
    EXPECT_EQ(shown->html(), QStringLiteral("<p>More terms</p>"));
  }
}

// The address is a valid absolute URL, so create() still makes a page and present() goes on. It is
// the load that fails, with one logged line and nothing asked of the server.
TEST_F(LegalDocumentViewerTest, ADocumentOffTheWebFailsWithoutARequest) {
  LegalLogCapture log;
  present(QStringLiteral("file:///etc/passwd"));
  EXPECT_TRUE(page->loadFailed());
  EXPECT_TRUE(server.requests().isEmpty());
  EXPECT_TRUE(opened.isEmpty());
  EXPECT_EQ(log.lines().size(), 1);
}

TEST_F(LegalDocumentViewerTest, EveryWayOutAsksThePresenterToDismiss) {
  present();
  QAbstractButton* close = button("legal-document-close");
  click(close, close->rect().center());
  EXPECT_EQ(dismissals, 1);
  // Sent to the native window rather than to a widget, so the key takes Qt's own route to whatever
  // handles it.
  QTest::keyClick(m_window.windowHandle(), Qt::Key_Escape);
  EXPECT_EQ(dismissals, 2);
  click(viewer, QPoint(5, 5));  // the dimmed backdrop
  EXPECT_EQ(dismissals, 3);
  viewer->performAccessibilityAction(QStringLiteral("Escape"));
  EXPECT_EQ(dismissals, 4);
  // A click inside the panel is not a backdrop click.
  click(viewer->panel(), QPoint(200, 300));
  EXPECT_EQ(dismissals, 4);
}

}  // namespace
}  // namespace vorn::VornFoundation
