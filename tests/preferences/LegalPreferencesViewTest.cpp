/*
 * Exercises the legal documents pane against a local fake back end. Showing the pane starts a
 * fetch; the tests wait for loading to end and then compare the visible labels, the buttons and
 * the page made for each document. Replies scripted on the back end, or no origin at all, produce
 * failures and unusual documents. A scripted reply has to be in place before the appearance that
 * is meant to receive it.
 */
#include "design/controls/ActionButton.h"
#include "design/shared/LegalDocumentPage.h"
#include "design/shared/LegalDocumentViewer.h"
#include "preferences/LegalPreferencesView.h"
#include "preferences/PreferencesFakes.h"
#include "support/FakeBackend.h"
#include "support/QtPrinters.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using VornFoundation::ActionButton;
using Response = test::FakeHttpServer::Response;

// The pane on screen against the fake back end (none when `reachable` is false).
class LegalPaneFixture : public ::testing::Test {
 protected:
  // The origin is set before the pane is shown because showing it fetches. With no origin the fake
  // service fails without contacting a server.
  void open(bool reachable = true) {
    if (reachable) services.backendOrigin = backend.url();
    pane = std::make_unique<LegalPreferencesView>(services);
    pane->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(pane.get()));
  }
  // Keeps the event loop running while it waits, for at most 5000 ms, and returns false if loading
  // has not ended by then.
  bool waitUntilLoaded() {
    return QTest::qWaitFor([&] { return !pane->isLoading(); }, 5000);
  }
  // Leaves out labels that were explicitly hidden. The order is that of the child widgets, and the
  // tests rely on it to compare whole rows.
  QStringList texts() const {
    QStringList result;
    for (auto* label : pane->findChildren<QLabel*>()) {
      if (!label->isHidden()) result << label->text();
    }
    return result;
  }
  QList<ActionButton*> viewButtons() const { return pane->findChildren<ActionButton*>(); }

  // Destroyed in reverse order: the pane goes first, then the services, then the back end they
  // talk to.
  test::FakeBackend backend;
  test::FakePreferencesServices services;
  std::unique_ptr<LegalPreferencesView> pane;
};

TEST_F(LegalPaneFixture, ShowsLoadingThenOneRowPerDocumentInOrderWithoutSigningIn) {
  open();
  EXPECT_TRUE(pane->isLoading());
  EXPECT_TRUE(texts().contains(QStringLiteral("Loading…")));
  ASSERT_TRUE(waitUntilLoaded());
  // One appearance makes one request, and the request carries no credentials.
  ASSERT_EQ(backend.requests().size(), 1);
  EXPECT_FALSE(backend.requests().first().headers.contains("authorization"));
  // A document without an effective date shows its version alone, as the last row does.
  EXPECT_EQ(texts(), (QStringList{QStringLiteral("Legal documents"), QStringLiteral("Terms of Service"),
                                  QStringLiteral("Version 2026-01 · Effective January 1, 2026"),
                                  QStringLiteral("Privacy Policy"),
                                  QStringLiteral("Version 2026-01 · Effective January 1, 2026"),
                                  QStringLiteral("Subprocessors"), QStringLiteral("Version 3")}));
  // Every page is made (and loading) as soon as the list arrives, below the web host.
  ASSERT_EQ(pane->documentPages().size(), 3u);
  EXPECT_EQ(pane->documentPages().at(QStringLiteral("terms"))->documentURL(),
            QUrl(QStringLiteral("https://127.0.0.1:1/legal/terms")));
  ASSERT_EQ(viewButtons().size(), 3);
  for (auto* button : viewButtons()) EXPECT_TRUE(button->isEnabled());
}

TEST_F(LegalPaneFixture, AnUnreachableBackEndShowsTheMessageInPlaceOfTheList) {
  open(false);
  ASSERT_TRUE(waitUntilLoaded());
  EXPECT_EQ(pane->errorMessage(), std::optional<QString>(QStringLiteral("Could not load legal documents.")));
  auto* error = pane->findChild<QLabel*>(QStringLiteral("preferences.legal.error"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->text(), QStringLiteral("Could not load legal documents."));
  EXPECT_TRUE(viewButtons().isEmpty());
}

// Each appearance fetches again; a failure then keeps the list on screen without a message, and a later success
// clears the failure.
TEST_F(LegalPaneFixture, AFailedRefetchKeepsTheListAndAnotherAppearanceFetchesAgain) {
  open();
  ASSERT_TRUE(waitUntilLoaded());
  // The scripted failure serves one request only: the second appearance gets it and the third gets
  // the normal list again.
  backend.script("GET", QStringLiteral("/v1/legal"), Response::errorEnvelope(500, QStringLiteral("INTERNAL")));
  pane->hide();
  pane->show();
  ASSERT_TRUE(waitUntilLoaded());
  EXPECT_EQ(services.legalFetches, 2);
  // The failure is remembered but not drawn, because the earlier three documents are still there
  // to show.
  EXPECT_TRUE(pane->errorMessage().has_value());
  EXPECT_EQ(pane->documents().size(), 3);
  EXPECT_FALSE(pane->findChild<QLabel*>(QStringLiteral("preferences.legal.error")));
  EXPECT_EQ(viewButtons().size(), 3);
  pane->hide();
  pane->show();
  ASSERT_TRUE(waitUntilLoaded());
  EXPECT_FALSE(pane->errorMessage().has_value());
}

TEST_F(LegalPaneFixture, TitlesSubtitlesAndAddressesFollowEachDocument) {
  // The three documents cover a kind in capitals with a relative address, a known kind with a full
  // address, and a kind without an address.
  backend.script("GET", QStringLiteral("/v1/legal"),
                 Response::json(200, R"([{"kind":"COOKIE POLICY","version":"7","effectiveDate":"","url":"cookies"},)"
                                     R"({"kind":"terms","version":"1","url":"https://127.0.0.2:1/t"},)"
                                     R"({"kind":"dpa","version":"2","effectiveDate":"May 2","url":""}])"));
  open();
  ASSERT_TRUE(waitUntilLoaded());
  // mid(1) skips the heading. A known kind gets its fixed title and other kinds are recapitalised,
  // so "dpa" becomes "Dpa". An empty date leaves out the second half of the subtitle, and "May 2"
  // is shown as it came.
  EXPECT_EQ(texts().mid(1), (QStringList{QStringLiteral("Cookie Policy"), QStringLiteral("Version 7"),
                                         QStringLiteral("Terms of Service"), QStringLiteral("Version 1"),
                                         QStringLiteral("Dpa"), QStringLiteral("Version 2 · Effective May 2")}));
  // Pages are keyed by the kind exactly as received, not by the title shown. A relative address is
  // resolved against the web host; a full one is kept.
  EXPECT_EQ(pane->documentPages().at(QStringLiteral("COOKIE POLICY"))->documentURL(),
            QUrl(QStringLiteral("https://127.0.0.1:1/cookies")));
  EXPECT_EQ(pane->documentPages().at(QStringLiteral("terms"))->documentURL(),
            QUrl(QStringLiteral("https://127.0.0.2:1/t")));
  // No address can be formed: no page, and its button stays disabled.
  EXPECT_EQ(pane->documentPages().count(QStringLiteral("dpa")), 0u);
  const QList<ActionButton*> buttons = viewButtons();
  ASSERT_EQ(buttons.size(), 3);
  EXPECT_TRUE(buttons[0]->isEnabled());
  EXPECT_TRUE(buttons[1]->isEnabled());
  EXPECT_FALSE(buttons[2]->isEnabled());
}

TEST_F(LegalPaneFixture, ViewShowsTheViewerOverThePaneAndDismissingItPresentsNothing) {
  open();
  ASSERT_TRUE(waitUntilLoaded());
  // The buttons follow the order of the rows, so index 1 is the privacy policy.
  QTest::mouseClick(viewButtons().at(1), Qt::LeftButton);
  ASSERT_TRUE(pane->viewer());
  EXPECT_TRUE(pane->viewer()->isVisible());
  // The viewer takes the page that was made when the list arrived rather than making another.
  EXPECT_EQ(pane->viewer()->content(), pane->documentPages().at(QStringLiteral("privacy")).get());
  QTest::keyClick(pane->viewer(), Qt::Key_Escape);
  // viewer() is null again after Escape, so nothing is left presented over the pane.
  EXPECT_FALSE(pane->viewer());
}

}  // namespace
}  // namespace vorn
