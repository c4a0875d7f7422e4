/*
 * Drives real ProjectRow and ProjectCard widgets with mouse events in a shown window and checks
 * their identifiers, accessibility texts, borders and recorded actions. SetUp builds the popup
 * container around `content`; makeRow or makeCard then adds a widget to it and shows the window,
 * after which a test can click. Clicks are sent to the window, so they reach whichever widget lies
 * at that point. Actions land in `calls`, or in a second list where a test must tell two projects
 * apart.
 */
#include "ProjectItemFixtures.h"

#include "design/OverlayTestSupport.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/editor/ProjectCard.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectRow.h"

#include "support/QtPrinters.h"

#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Kind = ProjectCloudBadge::Kind;
using test::itemInputs;
using test::kItemIDText;
using VornFoundation::GlyphButton;
using VornFoundation::GlyphButtonRole;

// A loader that never answers; the views' thumbnails are covered by the task's own test.
ProjectThumbnailLoader silentLoader() {
  return [](const ProjectStub&, std::function<void(QImage)>) {};
}

// One card or row inside a popup portal container in a shown window, with every action recorded.
class ProjectItemViewsTest : public VornFoundation::OverlayWindowFixture {
 protected:
  // The base fixture is set up first because the lines below use its window. The container covers
  // the whole 560 × 320 area, so popups have room around the row or card inside it.
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    window.resize(560, 320);
    content = new QWidget;
    portal = new VornFoundation::PopupPortal;
    container = new VornFoundation::PopupPortalContainer(portal, content, &window);
    container->setGeometry(0, 0, 560, 320);
  }

  // Overwrites `row` without deleting the previous one. A test that needs a second row deletes the
  // first, or both would lie at the same place in `content` and compete for clicks.
  ProjectRow* makeRow(ProjectItemInputs inputs) {
    row = new ProjectRow(std::move(inputs), silentLoader(), 1.0, content);
    row->setGeometry(20, 200, 520, ProjectRow::kHeight);
    row->show();
    showWindow();
    return row;
  }
  ProjectCard* makeCard(ProjectItemInputs inputs) {
    card = new ProjectCard(std::move(inputs), silentLoader(), content);
    card->setGeometry(20, 20, 300, ProjectCard::kHeight);
    card->show();
    showWindow();
    return card;
  }
  // Keeps the order of actionButtons, so comparisons check the buttons' order as well as their
  // presence.
  QStringList buttonIdentifiers() const {
    QStringList names;
    for (const GlyphButton* button : row->actionButtons()) names << button->objectName();
    return names;
  }
  // Clicks the widget's centre through the window instead of calling the widget directly. A hidden
  // or covered widget therefore misses the click, as it would for a user. The widget must already
  // be laid out, since its position is mapped at the time of the call.
  void clickOn(const QWidget* widget) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, widget->rect().center()));
  }
  // Null while the container has no overlay host, so tests check it before searching the popup.
  QWidget* popupContent() const { return container->host() ? container->host()->content() : nullptr; }

  QWidget* content = nullptr;
  VornFoundation::PopupPortal* portal = nullptr;
  VornFoundation::PopupPortalContainer* container = nullptr;
  ProjectRow* row = nullptr;
  ProjectCard* card = nullptr;
  QStringList calls;
};

// The local copy decides which buttons exist, and the download decides whether the first one
// starts or stops it. The cloud actions button is there in all three cases.
TEST_F(ProjectItemViewsTest, RowButtonsFollowTheLocalCopyAndTheDownload) {
  const QString id = kItemIDText;
  struct Case {
    const char* what;
    ProjectCloudBadge badge;
    bool cloudOnly;
    QStringList identifiers;
    QStringList firstCall;
  };
  const Case cases[] = {
      {"local",
       ProjectCloudBadge::of(Kind::local),
       false,
       {"project-row-rename-" + id, "project-row-reveal-in-finder-" + id, "project-row-cloud-actions-" + id,
        "project-row-delete-" + id},
       {"edit"}},
      {"cloud-only",
       ProjectCloudBadge::of(Kind::notDownloaded),
       true,
       {"project-row-download-" + id, "project-row-cloud-actions-" + id},
       {"download"}},
      {"downloading",
       ProjectCloudBadge::of(Kind::downloading, 0.4),
       true,
       {"project-row-stop-downloading-" + id, "project-row-cloud-actions-" + id},
       {"cancel-download"}},
  };
  for (const Case& c : cases) {
    calls.clear();
    makeRow(itemInputs(&calls, c.badge, c.cloudOnly));
    EXPECT_EQ(row->objectName(), QStringLiteral("project-row-") + id) << c.what;
    EXPECT_EQ(buttonIdentifiers(), c.identifiers) << c.what;
    for (GlyphButton* button : row->actionButtons()) {
      // Just the button that deletes the local project may have the destructive role. The
      // comparison works both ways, so a delete button without the role fails as well as another
      // button with it.
      const bool destructive = button->objectName().startsWith(QStringLiteral("project-row-delete-"));
      EXPECT_EQ(button->options().role == GlyphButtonRole::destructive, destructive) << c.what;
      EXPECT_EQ(button->toolTip(), button->options().accessibilityLabel) << c.what;
    }
    clickOn(row->actionButtons().first());
    EXPECT_EQ(calls, c.firstCall) << c.what;
    // The ring is expected for a running download alone; a project that is merely not downloaded
    // shows none.
    EXPECT_EQ(row->activityRing()->isVisible(), c.badge.kind == Kind::downloading) << c.what;
    // Removes the row before the next case puts its own in the same place.
    delete row;
  }
}

// A scrolling list hands its rows to other projects: the buttons stay and take the new project's identifiers and
// actions, except while a press is held, which must not end as a click for the project the row shows next.
TEST_F(ProjectItemViewsTest, ARowHandedToAnotherProjectKeepsItsButtonsUnlessAPressIsHeld) {
  makeRow(itemInputs(&calls, ProjectCloudBadge::of(Kind::local)));
  // Holds the button pointers themselves, so the later comparison proves that the same objects
  // were kept and not replaced by equal ones.
  const QList<GlyphButton*> before = row->actionButtons();
  // The second project records into its own list. A button still bound to the first project's
  // callbacks would show up in `calls`, which must stay empty.
  QStringList otherCalls;
  ProjectItemInputs other = itemInputs(&otherCalls, ProjectCloudBadge::of(Kind::local));
  other.project.id = QUuid::createUuidV5(QUuid(), QStringLiteral("Other Film"));
  const QString otherID = other.project.id.toString(QUuid::WithoutBraces).toUpper();
  row->setInputs(other);
  EXPECT_EQ(row->actionButtons(), before);
  EXPECT_EQ(buttonIdentifiers(), (QStringList{"project-row-rename-" + otherID, "project-row-reveal-in-finder-" + otherID,
                                              "project-row-cloud-actions-" + otherID, "project-row-delete-" + otherID}));
  clickOn(row->actionButtons().first());
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(otherCalls, QStringList{QStringLiteral("edit")});

  otherCalls.clear();
  // A QPointer becomes null when its object is destroyed, which lets the test see that the pressed
  // button is really gone.
  QPointer<GlyphButton> rename = row->actionButtons().first();
  // Worked out before the press, because the button no longer exists when the release needs the
  // position.
  const QPoint centre = rename->mapTo(&window, rename->rect().center());
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
  row->setInputs(itemInputs(&calls, ProjectCloudBadge::of(Kind::local)));
  // A widget removed with deleteLater lives on until its deferred delete event is handled. Sending
  // those events now makes the check below independent of the event loop.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(rename);
  // The release falls where the new row of buttons now has its rename button. Neither project may
  // record an edit, since the press and the release belong to different buttons.
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_TRUE(otherCalls.isEmpty());
  EXPECT_EQ(buttonIdentifiers().first(), "project-row-rename-" + kItemIDText);
}

TEST_F(ProjectItemViewsTest, CloudActionsOpenAPopupThatClosesBeforeItsRowActs) {
  makeRow(itemInputs(&calls, ProjectCloudBadge::of(Kind::notDownloaded), true));
  GlyphButton* cloudActions = row->actionButtons().last();
  clickOn(cloudActions);
  ASSERT_TRUE(row->isCloudActionsPresented());
  // The buttons are taken from the row again after each click, so the checks stay valid if the row
  // has replaced them in the meantime.
  EXPECT_TRUE(row->actionButtons().last()->options().isActive);
  ASSERT_TRUE(popupContent());
  // The popup's Download row and the row's Download button share one identifier.
  auto* download = popupContent()->findChild<VornFoundation::Surface::PopupRow*>(
      QStringLiteral("project-row-download-") + kItemIDText);
  ASSERT_TRUE(download);
  download->click();
  // Choosing an action must also dismiss the popup; otherwise it would stay open over a row whose
  // state the action may change.
  EXPECT_FALSE(row->isCloudActionsPresented());
  EXPECT_EQ(calls, QStringList{QStringLiteral("download")});

  // The same button opens and closes the popup. The second click must leave it closed, and not
  // close it as an outside click and then open it again.
  clickOn(row->actionButtons().last());
  EXPECT_TRUE(row->isCloudActionsPresented());
  clickOn(row->actionButtons().last());
  EXPECT_FALSE(row->isCloudActionsPresented());
}

TEST_F(ProjectItemViewsTest, RowOpensOnClickExceptWhileOpening) {
  ProjectItemInputs inputs = itemInputs(&calls, ProjectCloudBadge::of(Kind::synced));
  makeRow(inputs);
  // A point near the left end of the row, clear of the action buttons, so the row itself takes the
  // click and records "open".
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->mapTo(&window, QPoint(30, 29)));
  EXPECT_EQ(calls, QStringList{QStringLiteral("open")});
  EXPECT_EQ(row->border().width, 0.5);

  inputs.isKeyboardFocused = true;
  // Keyboard focus changes both the colour and the width of the border, from the resting 0.5 to
  // 1.0.
  row->setInputs(inputs);
  EXPECT_EQ(row->border().color, Palette::withOpacity(Palette::tintBlue(), 0.85));
  EXPECT_EQ(row->border().width, 1.0);

  // Keyboard focus is still set here, so the accent colour shows that opening takes precedence
  // over the focus border.
  inputs.isOpening = true;
  row->setInputs(inputs);
  // The 0.15 s that openingAnimationSeconds gives for intensity 1.0, the value makeRow passes to
  // the row.
  EXPECT_EQ(row->openingAnimationMilliseconds(), 150);
  EXPECT_EQ(row->border().color, Palette::accent());
  // Accepts either way of withdrawing the buttons while the project opens: removing them or hiding
  // them.
  EXPECT_TRUE(row->actionButtons().isEmpty() || !row->actionButtons().first()->isVisible());
  EXPECT_TRUE(row->accessibilityValue().endsWith(QStringLiteral(", opening")));
  QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, row->mapTo(&window, QPoint(30, 29)));
  // Still the single "open" from the first click, so a project that is already opening is not
  // opened twice.
  EXPECT_EQ(calls, QStringList{QStringLiteral("open")});
}

TEST_F(ProjectItemViewsTest, RowDescribesItselfAsOneElementWithNamedActions) {
  ProjectItemInputs linked = itemInputs(&calls, ProjectCloudBadge::of(Kind::synced));
  // The linkage marks the local project as already in the cloud, so its actions start with Remove
  // from Cloud where an unlinked project offers Move to Cloud.
  linked.project.cloudLinkage = CloudLinkage{linked.project.id, std::nullopt, std::nullopt};
  makeRow(linked);
  EXPECT_EQ(row->accessibleName(), QStringLiteral("Open Harbour Film"));
  EXPECT_EQ(row->accessibilityValue(), QStringLiteral("MAR 05, 1920 × 1080, 16:9, synced to cloud"));
  EXPECT_EQ(row->accessibleDescription(), QStringLiteral("Opens this project"));
  EXPECT_EQ(row->accessibilityActionNames(),
            (QStringList{"Remove from Cloud", "Rename Project", "Reveal in File Manager", "Delete Project"}));
  row->performAccessibilityAction(QStringLiteral("Delete Project"));
  EXPECT_EQ(calls, QStringList{QStringLiteral("delete")});
  delete row;

  makeRow(itemInputs(&calls, ProjectCloudBadge::of(Kind::notDownloaded), true));
  EXPECT_EQ(row->accessibilityActionNames(), (QStringList{"Download", "Remove from Cloud"}));
  // Rename Project is not offered without a local copy. Asking for it by name must do nothing, so
  // `calls` still holds just the delete made through the first row.
  row->performAccessibilityAction(QStringLiteral("Rename Project"));
  EXPECT_EQ(calls, QStringList{QStringLiteral("delete")});
}

TEST_F(ProjectItemViewsTest, CardCarriesTheProjectsIdentifiersAndOffersNoLocalActionsWithoutACopy) {
  const QString id = kItemIDText;
  makeCard(itemInputs(&calls, ProjectCloudBadge::of(Kind::notDownloaded), true));
  EXPECT_EQ(card->objectName(), QStringLiteral("project-card-") + id);
  EXPECT_EQ(card->height(), ProjectCard::kHeight);
  const auto& options = card->designCard()->options();
  EXPECT_EQ(options.accessibilityIdentifier, QStringLiteral("project-card-") + id);
  // The rename, reveal and delete identifiers are filled in even though this project offers none
  // of those actions. What is offered follows from isDownloaded and shows in the action names
  // below.
  EXPECT_EQ(options.renameAccessibilityIdentifier, QStringLiteral("project-card-rename-") + id);
  EXPECT_EQ(options.revealAccessibilityIdentifier, QStringLiteral("project-card-reveal-in-finder-") + id);
  EXPECT_EQ(options.moreAccessibilityIdentifier, QStringLiteral("project-card-more-actions-") + id);
  EXPECT_EQ(options.deleteAccessibilityIdentifier, QStringLiteral("project-card-delete-") + id);
  EXPECT_EQ(options.cloud.downloadAccessibilityIdentifier, QStringLiteral("project-card-download-") + id);
  EXPECT_EQ(options.cloud.deleteFromCloudAccessibilityIdentifier,
            QStringLiteral("project-card-delete-from-cloud-") + id);
  EXPECT_FALSE(options.cloud.isDownloaded);
  EXPECT_EQ(options.accessibilityLabel, QStringLiteral("Download Harbour Film"));
  EXPECT_EQ(card->accessibilityActionNames(), (QStringList{"Download", "Remove from Cloud"}));

  ProjectItemInputs opening = itemInputs(&calls, ProjectCloudBadge::of(Kind::local));
  opening.isOpening = true;
  // The same card goes from a cloud-only project to a local one that is opening, so its options
  // must be rebuilt: the move-to-cloud identifier is checked after the switch.
  card->setInputs(opening);
  EXPECT_TRUE(card->designCard()->options().isOpening);
  EXPECT_TRUE(card->accessibilityValue().endsWith(QStringLiteral(", opening")));
  EXPECT_EQ(card->designCard()->options().cloud.moveToCloudAccessibilityIdentifier,
            QStringLiteral("project-card-move-to-cloud-") + id);
}

TEST_F(ProjectItemViewsTest, ViewsLoadTheirCoverOncePerIdentityWhileShown) {
  int loads = 0;
  // Keeps the callback of the latest load, so the cover arrives when the test chooses and not
  // during the request.
  std::function<void(QImage)> pending;
  ProjectItemInputs inputs = itemInputs(&calls);
  inputs.project.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/projects/Harbour.vornproj/thumbnail.jpg"));
  // Built by hand because makeRow uses the silent loader and shows the row at once, while this
  // test has to count loads before the row is visible.
  row = new ProjectRow(
      inputs,
      [&](const ProjectStub&, std::function<void(QImage)> done) {
        ++loads;
        pending = std::move(done);
      },
      1.0, content);
  EXPECT_EQ(loads, 0);  // nothing loads before the row is on screen
  row->setGeometry(20, 200, 520, ProjectRow::kHeight);
  row->show();
  showWindow();
  EXPECT_EQ(loads, 1);
  // Setting equal inputs again keeps the thumbnail identity, so the load already under way is
  // reused and its callback stays valid for the answer below.
  row->setInputs(inputs);
  EXPECT_EQ(loads, 1);
  QImage cover(8, 8, QImage::Format_RGB32);
  cover.fill(Qt::green);
  pending(cover);
  EXPECT_EQ(row->thumbnail(), cover);
}

}  // namespace
}  // namespace vorn
