/*
 * Checks the project card at two levels. The plain tests call its static helpers for status text,
 * colour, padding and border, read the names it derives from its title, and compare pictures drawn
 * with and without a kept ground. The fixture tests put a live card inside a popup portal
 * container, drive it with window-level mouse events, and read back a log of the callbacks that
 * ran. Each fixture test calls makeCard first, because the helpers for hovering and reading the
 * bar dereference the card it stores.
 */
#include "OverlayTestSupport.h"
#include "design/controls/ActivityRing.h"
#include "design/controls/GlyphButton.h"
#include "design/editor/ProjectCard.h"
#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "design/surfaces/PopupRow.h"
#include "design/tokens/Palette.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn::VornFoundation::Editor {
namespace {

// Leaves the callbacks of the returned context unset. A test that expects a callback must get it
// from makeCard or assign it itself.
ProjectCardCloudContext cardCloudWith(ProjectSyncBadge badge, bool downloaded = true,
                                      std::optional<QString> leaseHolder = std::nullopt) {
  ProjectCardCloudContext cloud;
  cloud.badge = badge;
  cloud.isDownloaded = downloaded;
  cloud.leaseHolderName = std::move(leaseHolder);
  return cloud;
}

ProjectCardOptions cardTitled(const QString& title, const QString& date) {
  ProjectCardOptions options;
  options.title = title;
  options.date = date;
  return options;
}

// The rows pin an order of precedence. Transfers, a full cloud and failures are reported even when
// someone holds the lease; the lease holder comes next and replaces the date or "In cloud"; the
// date is what remains. Percentages are rounded to the nearest whole number: 0.456 is 45.6 and
// reads 46%, 0.005 is 0.5 and reads 1%, and 0.004 reads 0%.
TEST(ProjectCardStatus, ReadsTheBadgeLeaseAndDate) {
  const QString date = QStringLiteral("12 Mar 2026");
  const QString office = QStringLiteral("Office Mac");
  // NaN compares false with everything, so a clamp made of plain comparisons can let it through.
  // The table expects it to read as 0%, while the infinities go to the nearer end of the range.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    ProjectCardCloudContext cloud;
    const char* expected;
  } cases[] = {
      {cardCloudWith(ProjectSyncBadge::syncing(0.456)), "Syncing 46%"},
      {cardCloudWith(ProjectSyncBadge::syncing(0.005)), "Syncing 1%"},
      {cardCloudWith(ProjectSyncBadge::syncing(0.004)), "Syncing 0%"},
      {cardCloudWith(ProjectSyncBadge::downloading(1.0), false, office), "Downloading 100%"},
      // A bad progress report is clamped before it is written.
      {cardCloudWith(ProjectSyncBadge::syncing(nan)), "Syncing 0%"},
      {cardCloudWith(ProjectSyncBadge::syncing(inf)), "Syncing 100%"},
      {cardCloudWith(ProjectSyncBadge::downloading(-inf), false), "Downloading 0%"},
      {cardCloudWith(ProjectSyncBadge::downloading(1e300), false), "Downloading 100%"},
      {cardCloudWith(ProjectSyncBadge::syncing(-0.3)), "Syncing 0%"},
      {cardCloudWith(ProjectSyncBadge::local()), "12 Mar 2026"},
      {cardCloudWith(ProjectSyncBadge::local(), true, office), "Open on Office Mac"},
      {cardCloudWith(ProjectSyncBadge::synced(), true, office), "Open on Office Mac"},
      {cardCloudWith(ProjectSyncBadge::offlinePending()), "12 Mar 2026"},
      {cardCloudWith(ProjectSyncBadge::overQuota(), true, office), "Cloud full"},
      {cardCloudWith(ProjectSyncBadge::failed(), true, office), "Sync failed"},
      {cardCloudWith(ProjectSyncBadge::notDownloaded(), false), "In cloud"},
      {cardCloudWith(ProjectSyncBadge::notDownloaded(), false, office), "Open on Office Mac"},
      {cardCloudWith(ProjectSyncBadge::downloadFailed(), false, office), "Download failed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ProjectCard::statusText(c.cloud, date), QString::fromUtf8(c.expected)) << c.expected;
}

TEST(ProjectCardStatus, ColourFollowsTheBadge) {
  EXPECT_EQ(ProjectCard::statusColor(ProjectSyncBadge::failed()), Palette::danger());
  EXPECT_EQ(ProjectCard::statusColor(ProjectSyncBadge::downloadFailed()), Palette::danger());
  EXPECT_EQ(ProjectCard::statusColor(ProjectSyncBadge::overQuota()), Palette::warning());
  EXPECT_EQ(ProjectCard::statusColor(ProjectSyncBadge::syncing(0.5)), Palette::textTertiary());
  EXPECT_EQ(ProjectCard::statusColor(ProjectSyncBadge::notDownloaded()), Palette::textTertiary());
}

// Changing just the third argument moves the padding by 36, from 116 to 80. A true first argument
// or a false second one brings it down to 12 whatever the third says.
TEST(ProjectCardLayout, TrailingPaddingAndBorderFollowTheState) {
  EXPECT_EQ(ProjectCard::trailingPadding(false, true, true), 116);
  EXPECT_EQ(ProjectCard::trailingPadding(false, true, false), 80);
  EXPECT_EQ(ProjectCard::trailingPadding(false, false, true), 12);
  EXPECT_EQ(ProjectCard::trailingPadding(true, true, true), 12);

  // The flags overlap on purpose: the first row sets all three and still expects the accent
  // colour, so opening outranks both focus and hover. The resting border is also the one with half
  // the width.
  struct Case {
    bool opening, focused, hovered;
    QColor color;
    double width;
  } cases[] = {
      {true, true, true, Palette::accent(), 1},
      {false, true, true, Palette::withOpacity(Palette::info(), 0.85), 1},  // focus beats hover
      {false, false, true, Palette::withOpacity(Palette::textSecondary(), 0.78), 1},
      {false, false, false, Palette::withOpacity(Palette::border(), 0.55), 0.5},
  };
  for (const Case& c : cases) {
    const ProjectCard::Border border = ProjectCard::border(c.opening, c.focused, c.hovered);
    EXPECT_EQ(border.color, c.color) << c.opening << c.focused << c.hovered;
    EXPECT_EQ(border.width, c.width) << c.opening << c.focused << c.hovered;
  }
}

// The slug is the title in lower case with its space turned into a hyphen, so "My Film" becomes
// "my-film". It ends both the card's own identifier and that of its delete action.
TEST(ProjectCardIdentity, DefaultsComeFromTheTitleSlug) {
  ProjectCard film(cardTitled(QStringLiteral("My Film"), QStringLiteral("Today")));
  EXPECT_EQ(film.objectName(), QStringLiteral("vorn-foundation-project-card-my-film"));
  EXPECT_EQ(film.accessibleName(), QStringLiteral("Open My Film"));
  EXPECT_EQ(film.accessibilityValue(), QStringLiteral("Today"));
  EXPECT_EQ(film.deleteIdentifier(), QStringLiteral("vorn-foundation-project-card-delete-my-film"));
  EXPECT_EQ(film.height(), ProjectCard::kHeight);

  // An empty title has no slug, and "control" takes its place so the identifiers do not end in a
  // bare hyphen. The accessible name keeps the trailing space after "Open".
  ProjectCard untitled(cardTitled(QString(), QString()));
  EXPECT_EQ(untitled.objectName(), QStringLiteral("vorn-foundation-project-card-control"));
  EXPECT_EQ(untitled.deleteIdentifier(), QStringLiteral("vorn-foundation-project-card-delete-control"));
  EXPECT_EQ(untitled.accessibleName(), QStringLiteral("Open "));

  // Each value given in the options replaces its derived default, even though the title still has
  // a usable slug. A given width sets the card's width and leaves the height at kHeight.
  ProjectCardOptions given = cardTitled(QStringLiteral("My Film"), QStringLiteral("Today"));
  given.accessibilityIdentifier = QStringLiteral("project-7");
  given.accessibilityLabel = QStringLiteral("Film seven");
  given.accessibilityValue = QStringLiteral("Edited today");
  given.deleteAccessibilityIdentifier = QStringLiteral("project-7-delete");
  given.width = 240;
  ProjectCard named(given);
  EXPECT_EQ(named.objectName(), QStringLiteral("project-7"));
  EXPECT_EQ(named.accessibleName(), QStringLiteral("Film seven"));
  EXPECT_EQ(named.accessibilityValue(), QStringLiteral("Edited today"));
  EXPECT_EQ(named.deleteIdentifier(), QStringLiteral("project-7-delete"));
  EXPECT_EQ(named.size(), QSize(240, ProjectCard::kHeight));
}

// One card in a popup portal container in a shown window, with every callback counted.
class ProjectCardTest : public OverlayWindowFixture {
 protected:
  // The container gets the same 420 by 320 as the window and sits at its origin, so positions in
  // one are positions in the other.
  void SetUp() override {
    OverlayWindowFixture::SetUp();
    window.resize(420, 320);
    content = new QWidget;
    portal = new PopupPortal;
    container = new PopupPortalContainer(portal, content, &window);
    container->setGeometry(0, 0, 420, 320);
  }

  // Overwrites the four cloud callbacks of the context passed in, so a caller chooses just the
  // badge, the download state and the lease holder. The callbacks append to one list, which keeps
  // the order in which they ran.
  ProjectCard* makeCard(ProjectCardCloudContext cloud, bool focused = false, bool opening = false) {
    cloud.onDownload = [this] { calls << QStringLiteral("download"); };
    cloud.onCancelDownload = [this] { calls << QStringLiteral("cancel-download"); };
    cloud.onDeleteFromCloud = [this] { calls << QStringLiteral("delete-from-cloud"); };
    cloud.onMoveToCloud = [this] { calls << QStringLiteral("move-to-cloud"); };
    ProjectCardOptions options = cardTitled(QStringLiteral("My Film"), QStringLiteral("Today"));
    options.width = 300;
    options.isKeyboardFocused = focused;
    options.isOpening = opening;
    options.renameAccessibilityIdentifier = QStringLiteral("rename-my-film");
    options.revealAccessibilityIdentifier = QStringLiteral("reveal-my-film");
    options.moreAccessibilityIdentifier = QStringLiteral("more-my-film");
    options.cloud = std::move(cloud);
    options.onOpen = [this] { calls << QStringLiteral("open"); };
    options.onEdit = [this] { calls << QStringLiteral("edit"); };
    options.onReveal = [this] { calls << QStringLiteral("reveal"); };
    // The lambda reads the card member when it runs, not when it is built, so it can be set up
    // before the card exists. It records whether the menu was still open at that moment, which
    // lets a test tell closing before acting from closing after.
    options.onDelete = [this] {
      calls << (card->isMoreActionsPresented() ? QStringLiteral("delete-while-open") : QStringLiteral("delete"));
    };
    card = new ProjectCard(options, content);
    card->setGeometry(20, 20, 300, ProjectCard::kHeight);
    card->show();  // a child made after the window was shown stays hidden until told
    // The mouse helpers send to the window's native handle, which does not exist until the window
    // has been created, so showing comes before the first move.
    showWindow();
    // The pointer may still rest where an earlier test left it; start every card with it off the card.
    QTest::mouseMove(window.windowHandle(), QPoint(410, 310));
    return card;
  }

  // Names are listed in bar order, so comparing the list checks the arrangement of the buttons as
  // well as which ones are there.
  QStringList barIdentifiers() const {
    QStringList names;
    for (const GlyphButton* button : card->barButtons()) names << button->objectName();
    return names;
  }
  void hover() {
    QTest::mouseMove(window.windowHandle(), QPoint(410, 310));  // off the card first, so the move enters it
    QTest::mouseMove(window.windowHandle(), card->mapTo(&window, QPoint(150, 60)));
  }
  // Sends the click to the window at the mapped position and leaves Qt to find the receiver. A
  // widget lying over the target would take the click, as it would for a user.
  void clickAt(const QWidget* widget, QPoint point) {
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, widget->mapTo(&window, point));
  }
  // Null while the container has no overlay host, so tests assert it before searching inside.
  QWidget* menu() const { return container->host() ? container->host()->content() : nullptr; }

  QWidget* content = nullptr;
  PopupPortal* portal = nullptr;
  PopupPortalContainer* container = nullptr;
  ProjectCard* card = nullptr;
  QStringList calls;
};

TEST_F(ProjectCardTest, BarButtonsFollowTheCloudStateAndRunTheirCallbacks) {
  // Each row gives the expected bar from left to right and the callback of its first button. The
  // more button ends the bar in every state.
  const struct {
    const char* name;
    ProjectCardCloudContext cloud;
    QStringList bar;
    const char* firstCall;
  } cases[] = {
      {"downloaded",
       cardCloudWith(ProjectSyncBadge::local()),
       {"rename-my-film", "reveal-my-film", "more-my-film"},
       "edit"},
      {"in cloud",
       cardCloudWith(ProjectSyncBadge::notDownloaded(), false),
       {"vorn-foundation-glyph-download", "more-my-film"},
       "download"},
      {"downloading",
       cardCloudWith(ProjectSyncBadge::downloading(0.3), false),
       {"vorn-foundation-glyph-stop-downloading", "more-my-film"},
       "cancel-download"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    makeCard(c.cloud);
    EXPECT_FALSE(card->isBarShown());
    EXPECT_TRUE(card->barButtons().isEmpty());
    hover();
    // The bar is empty without hover here, and taking the first button of an empty list is
    // invalid, so the test stops if the hover did not register.
    ASSERT_TRUE(card->isHovered());
    EXPECT_EQ(barIdentifiers(), c.bar);
    GlyphButton* first = card->barButtons().first();
    EXPECT_EQ(first->size(), QSize(ProjectCard::kBarButtonSize, ProjectCard::kBarButtonSize));
    // The bar sits 8 from the card's trailing and bottom edges.
    const QRect more = QRect(card->moreButton()->mapTo(card, QPoint(0, 0)), card->moreButton()->size());
    // QRect::right() is the last pixel inside the rectangle, hence the added 1. On a card 300 wide
    // the button's edge must be at 292, so right() is 291.
    EXPECT_EQ(more.right() + 1, card->width() - 8);
    EXPECT_EQ(more.bottom() + 1, card->height() - 8);
    clickAt(first, first->rect().center());
    EXPECT_EQ(calls, QStringList{QString::fromUtf8(c.firstCall)});
    calls.clear();
    // Deleting the card also removes it from its parent. Otherwise the next round would place its
    // card over this one, at the same position in the same content widget.
    delete card;
    card = nullptr;
  }
}

TEST_F(ProjectCardTest, KeyboardFocusShowsTheBarAndAClickOpens) {
  makeCard(cardCloudWith(ProjectSyncBadge::syncing(0.456)), true);
  EXPECT_FALSE(card->isHovered());
  EXPECT_EQ(card->barButtons().size(), 3);
  ASSERT_TRUE(card->activityRing());
  // The ring gets the raw fraction 0.456, not the 46% that the status text shows after rounding.
  EXPECT_EQ(card->activityRing()->options().value, 0.456);
  EXPECT_EQ(card->activityRing()->size(), QSize(14, 14));
  clickAt(card, QPoint(60, 40));
  EXPECT_EQ(calls, QStringList{QStringLiteral("open")});
}

// The button is held down across an options update, and the release must still count as a click on
// it. That works only if the update keeps the same widget; a rebuilt button would not have seen
// the press.
TEST_F(ProjectCardTest, AProgressTickKeepsTheBarButtonsUnderThePointer) {
  makeCard(cardCloudWith(ProjectSyncBadge::downloading(0.2), false), true);
  GlyphButton* stop = card->barButtons().first();
  const QPoint centre = stop->mapTo(&window, stop->rect().center());
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
  ProjectCardOptions ticked = card->options();
  ticked.cloud = cardCloudWith(ProjectSyncBadge::downloading(0.3), false);
  // The line above replaced the whole cloud context, and with it the callback from makeCard, so it
  // has to be assigned again for the release to be logged.
  ticked.cloud.onCancelDownload = [this] { calls << QStringLiteral("cancel-download"); };
  card->setOptions(ticked);
  EXPECT_EQ(card->barButtons().first(), stop);
  // The empty date does not matter here, because a running download takes precedence over it.
  EXPECT_EQ(ProjectCard::statusText(card->options().cloud, QString()), QStringLiteral("Downloading 30%"));
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_EQ(calls, QStringList{QStringLiteral("cancel-download")});
  // When the download ends the bar changes its buttons.
  ticked.cloud = cardCloudWith(ProjectSyncBadge::synced(), true);
  card->setOptions(ticked);
  EXPECT_EQ(barIdentifiers(), (QStringList{QStringLiteral("rename-my-film"), QStringLiteral("reveal-my-film"),
                                           QStringLiteral("more-my-film")}));
}

// Focus and hover would each show the bar, and both are present here, so this checks that opening
// overrides them. The click would otherwise log "open".
TEST_F(ProjectCardTest, AnOpeningCardShowsNoBarAndIgnoresClicks) {
  makeCard(cardCloudWith(ProjectSyncBadge::local()), true, true);
  hover();
  EXPECT_FALSE(card->isBarShown());
  EXPECT_TRUE(card->barButtons().isEmpty());
  clickAt(card, QPoint(60, 40));
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_FALSE(card->activityRing());
}

TEST_F(ProjectCardTest, TheMenuOffersCloudRowsAndDeleteAndClosesBeforeActing) {
  makeCard(cardCloudWith(ProjectSyncBadge::local()));
  hover();
  clickAt(card->moreButton(), card->moreButton()->rect().center());
  ASSERT_TRUE(card->isMoreActionsPresented());
  EXPECT_TRUE(card->moreButton()->options().isActive);
  ASSERT_TRUE(menu());
  EXPECT_TRUE(menu()->findChild<QWidget*>(QStringLiteral("vorn-foundation-project-card-move-to-cloud-my-film")));
  // findChild returns null if no child has both this type and this name, so the row is asserted
  // before it is used.
  auto* remove = menu()->findChild<Surface::PopupRow*>(QStringLiteral("vorn-foundation-project-card-delete-my-film"));
  ASSERT_TRUE(remove);
  EXPECT_TRUE(remove->options().isDestructive);
  // The pointer leaving the card for the menu keeps the bar while the menu is open.
  QTest::mouseMove(window.windowHandle(), QPoint(400, 300));
  EXPECT_FALSE(card->isHovered());
  EXPECT_TRUE(card->isBarShown());
  remove->click();
  // A plain "delete" means the card already reported its menu closed when the callback ran;
  // otherwise the log would hold "delete-while-open".
  EXPECT_EQ(calls, QStringList{QStringLiteral("delete")});
  EXPECT_FALSE(card->isMoreActionsPresented());
  EXPECT_FALSE(portal->isPresented());
  // The pointer left the card earlier and this card has no keyboard focus, so once the menu closes
  // nothing holds the bar open.
  EXPECT_FALSE(card->isBarShown());
  EXPECT_FALSE(card->moreButton()->options().isActive);
}

TEST_F(ProjectCardTest, ACloudOnlyProjectsMenuHasNoDeleteRow) {
  // Keyboard focus keeps the bar up without the pointer, so the more button is still there for the
  // second click after the menu has closed.
  makeCard(cardCloudWith(ProjectSyncBadge::notDownloaded(), false), true);
  clickAt(card->moreButton(), card->moreButton()->rect().center());
  ASSERT_TRUE(menu());
  EXPECT_TRUE(menu()->findChild<QWidget*>(QStringLiteral("vorn-foundation-project-card-download-my-film")));
  EXPECT_FALSE(menu()->findChild<QWidget*>(QStringLiteral("vorn-foundation-project-card-delete-my-film")));
  auto* download =
      menu()->findChild<Surface::PopupRow*>(QStringLiteral("vorn-foundation-project-card-download-my-film"));
  download->click();
  EXPECT_EQ(calls, QStringList{QStringLiteral("download")});
  EXPECT_FALSE(card->isMoreActionsPresented());
  // A second click on the more button opens it again.
  clickAt(card->moreButton(), card->moreButton()->rect().center());
  EXPECT_TRUE(card->isMoreActionsPresented());
}

TEST_F(ProjectCardTest, ACardHandedToAnotherProjectKeepsItsBarButtonsUnlessAPressIsHeld) {
  makeCard(cardCloudWith(ProjectSyncBadge::local()), true);
  const QList<GlyphButton*> before = card->barButtons();
  ASSERT_EQ(before.size(), 3);
  // The copy keeps everything that is not reassigned, including the identifier of the more button.
  // That is why "more-my-film" stays in the expected lists after the title changes.
  ProjectCardOptions other = card->options();
  other.title = QStringLiteral("Other Film");
  other.renameAccessibilityIdentifier = QStringLiteral("rename-other-film");
  other.revealAccessibilityIdentifier = QStringLiteral("reveal-other-film");
  card->setOptions(other);
  // Compares pointers, so it holds only if the same button widgets are reused in the same order.
  // The check after it shows that their names were updated all the same.
  EXPECT_EQ(card->barButtons(), before);
  EXPECT_EQ(barIdentifiers(), (QStringList{QStringLiteral("rename-other-film"), QStringLiteral("reveal-other-film"),
                                           QStringLiteral("more-my-film")}));

  // A press on one project's button must not end as a click for the project the card shows next.
  QPointer<GlyphButton> rename = card->barButtons().first();
  const QPoint centre = rename->mapTo(&window, rename->rect().center());
  QTest::mousePress(window.windowHandle(), Qt::LeftButton, {}, centre);
  other.renameAccessibilityIdentifier = QStringLiteral("rename-third-film");
  other.revealAccessibilityIdentifier = QStringLiteral("reveal-third-film");
  card->setOptions(other);
  // Deferred deletions wait for the event loop, which this test does not enter here. Sending them
  // now destroys the replaced button, and the QPointer then turns null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_FALSE(rename);
  // The button now at this point did not receive the press, so the release must not run a callback
  // for the new project.
  QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, centre);
  EXPECT_TRUE(calls.isEmpty());
  EXPECT_EQ(barIdentifiers(), (QStringList{QStringLiteral("rename-third-film"), QStringLiteral("reveal-third-film"),
                                           QStringLiteral("more-my-film")}));
}

// Paints a flat colour under whatever it holds, as the project list paints its ground under its cards.
class CardGroundHost : public QWidget {
 public:
  // The size leaves room for the widest look: a card 301 wide placed at x 17 ends at 318, inside
  // 340.
  explicit CardGroundHost(QColor ground) : m_ground(ground) { resize(340, 260); }

 protected:
  // The temporary painter ends with the statement, so it has let go of the widget before the
  // function returns.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), m_ground); }

 private:
  QColor m_ground;
};

QImage cardCover(QSize size, bool translucent) {
  QImage image(size, translucent ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
  // A new QImage has undefined pixels. The translucent gradient blends with what lies beneath it,
  // so without this fill the cover could differ from run to run.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, size.width(), size.height());
  gradient.setColorAt(0, QColor(40, 120, 200, translucent ? 90 : 255));
  gradient.setColorAt(1, QColor(220, 90, 40, translucent ? 200 : 255));
  painter.fillRect(image.rect(), gradient);
  painter.setPen(QPen(Qt::white, 3));
  // The diagonal crosses the whole cover, so a picture scaled, cropped or shifted differently
  // shows up in an exact comparison.
  painter.drawLine(0, 0, size.width(), size.height());
  return image;
}

// The order of the looks matters, because one card passes through them all and brings along what
// it kept from the look before. Neighbouring rows change the badge, width, cover, tone or state,
// and a ground wrongly reused from the previous row would differ from the fresh card's picture.
TEST(ProjectCardGround, AKeptGroundDrawsExactlyWhatADirectPaintDraws) {
  const QColor ground = Palette::background();
  const QImage wide = cardCover(QSize(768, 432), false);
  const QImage tall = cardCover(QSize(300, 500), false);
  const QImage translucent = cardCover(QSize(640, 360), true);
  struct Look {
    const char* name;
    QImage thumbnail;
    ProjectTone tone;
    bool focused;
    bool opening;
    bool hovered;
    ProjectSyncBadge badge;
    int width;
  } looks[] = {
      {"wide cover", wide, ProjectTone::Vorn, false, false, false, ProjectSyncBadge::local(), 283},
      {"same cover again", wide, ProjectTone::Vorn, false, false, false, ProjectSyncBadge::synced(), 283},
      {"narrower", wide, ProjectTone::Vorn, false, false, false, ProjectSyncBadge::local(), 262},
      {"tall cover", tall, ProjectTone::Vorn, false, false, false, ProjectSyncBadge::local(), 283},
      {"translucent cover", translucent, ProjectTone::Vorn, false, false, false, ProjectSyncBadge::failed(), 301},
      {"placeholder", QImage(), ProjectTone::Ember, false, false, false, ProjectSyncBadge::syncing(0.4), 283},
      {"other tone", QImage(), ProjectTone::Grove, false, false, false, ProjectSyncBadge::local(), 283},
      {"focused", wide, ProjectTone::Vorn, true, false, false, ProjectSyncBadge::local(), 283},
      {"opening", wide, ProjectTone::Vorn, false, true, false, ProjectSyncBadge::local(), 283},
      {"hovered", QImage(), ProjectTone::Oak, false, false, true, ProjectSyncBadge::local(), 283},
  };
  // One card that keeps its grounds goes through every look in turn; each picture is compared with a fresh card
  // that paints directly, at an offset that is not a multiple of anything.
  CardGroundHost keptHost(ground);
  auto* kept = new ProjectCard({}, &keptHost);
  int index = 0;
  for (const Look& look : looks) {
    SCOPED_TRACE(look.name);
    // The number makes every title different, so text left over from the previous look would break
    // the match.
    ProjectCardOptions options = cardTitled(QStringLiteral("Card %1 with a title long enough to elide").arg(index++),
                                            QStringLiteral("12 Mar 2026"));
    options.thumbnail = look.thumbnail;
    options.tone = look.tone;
    options.isKeyboardFocused = look.focused;
    options.isOpening = look.opening;
    options.cloud = cardCloudWith(look.badge);
    // Built anew for each look and destroyed with its card at the end of the round, so nothing
    // carries over into the expected picture. The kept host outlives the loop.
    CardGroundHost directHost(ground);
    auto* direct = new ProjectCard(options, &directHost);
    // Set after the direct card has been built from the same options, which makes it the one
    // option in which the two cards differ. Moving it up would give both cards a ground and leave
    // no direct paint to compare with.
    options.opaqueGround = ground;
    kept->setOptions(options);
    for (ProjectCard* card : {kept, direct}) {
      card->setGeometry(17, 23, look.width, ProjectCard::kHeight);
      if (look.hovered) {
        // The hosts are not shown, so no real pointer can enter the cards. Both get the same
        // event, which keeps the hovered look equal on the two sides.
        QEnterEvent enter(QPointF(60, 40), QPointF(60, 40), QPointF(60, 40));
        QCoreApplication::sendEvent(card, &enter);
      }
    }
    const QImage expected = directHost.grab().toImage();
    // The first paint draws the ground and keeps it; the second copies what was kept.
    EXPECT_EQ(keptHost.grab().toImage(), expected);
    EXPECT_EQ(keptHost.grab().toImage(), expected);
    // The kept card goes on to any look that follows, so its hover has to be undone by hand. The
    // direct card needs no such step, because it goes away with its host.
    if (look.hovered) {
      QEvent leave(QEvent::Leave);
      QCoreApplication::sendEvent(kept, &leave);
    }
  }
}

}  // namespace
}  // namespace vorn::VornFoundation::Editor
