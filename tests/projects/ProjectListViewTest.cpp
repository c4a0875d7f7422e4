/*
 * Drives a real, shown project list through typing, clicks, keys, scrolling and resizing, and
 * checks what it displays and reports. The fixture's show() builds a fresh state and a view over
 * it; tests then act on the view's widgets or on the state, and read the results back through the
 * view. Opened projects come back by name through a callback. The two painting tests also put
 * animations on a manual clock, which must be run to rest before paints are counted or images
 * compared.
 */
#include "design/ManualAnimationClock.h"
#include "design/controls/SegmentedControl.h"
#include "design/editor/ProjectCard.h"
#include "design/inputs/SearchField.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectListView.h"
#include "projects/ProjectRow.h"
#include "projects/ProjectViewModeToggle.h"

#include <QSignalSpy>

#include "support/QtPrinters.h"
#include "support/Waits.h"

#include <QAbstractAnimation>
#include <QAbstractButton>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace vorn {
namespace {

// The id is a version 5 UUID of the name and the url is built from it too, so equal names give
// equal projects and a test needs distinct names to get distinct library IDs. The day must be a
// valid day of March.
ProjectStub listedProject(const QString& name, int day) {
  ProjectStub stub;
  stub.id = QUuid::createUuidV5(QUuid(), name);
  stub.name = name;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/%1.vornproj").arg(name));
  stub.libraryID = ProjectStub::LibraryID::make(stub.id, stub.url);
  stub.createdAt = QDateTime(QDate(2026, 3, day), QTime(9, 0), QTimeZone::utc());
  stub.resolution = {1920, 1080};
  return stub;
}

// A shown list over a list state holding `projects`; items load no thumbnails.
class ProjectListViewTest : public ::testing::Test {
 protected:
  // Can be called repeatedly in one test: each call replaces the state and the view, so highlight,
  // search and view mode start afresh, while `opened` keeps its entries. Pointers to widgets from
  // an earlier call must not be used afterwards.
  void show(QList<ProjectStub> projects, ProjectListPresentation presentation = ProjectListPresentation::standalone,
            QSize size = QSize(640, 720)) {
    state = std::make_unique<ProjectListState>(ProjectListState::Actions{}, nullptr, std::move(projects));
    ProjectListView::Options options;
    options.presentation = presentation;
    options.onOpenProject = [this](const ProjectStub& project) { opened.append(project.name); };
    options.thumbnailLoader = thumbnailLoader;
    view = std::make_unique<ProjectListView>(state.get(), std::move(options));
    view->resize(size);
    view->show();
    // Layout and paint checks need a window that is really on screen. A failed ASSERT here leaves
    // only show(), not the calling test.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  // Runs the shown list's animations to their ends on the manual clock.
  void settleAnimations(VornFoundation::ManualAnimationClock& clock) {
    // Looks the animations up anew at each step, because finishing one may start or create
    // another.
    const auto running = [this] {
      const QList<QAbstractAnimation*> animations = view->findChildren<QAbstractAnimation*>();
      return std::any_of(animations.begin(), animations.end(),
                         [](QAbstractAnimation* animation) { return animation->state() == QAbstractAnimation::Running; });
    };
    // Fifty steps of 100 cover 5000 milliseconds of animation time; the bound turns an animation
    // that never ends into a failure instead of a hang.
    for (int step = 0; step < 50 && running(); ++step) clock.advanceBy(100);
    ASSERT_FALSE(running());
    // Delivers the layout requests and updates that the last steps may have posted.
    QCoreApplication::processEvents();
  }
  // Searched for on each call rather than cached, since the line exists only while a search
  // matches nothing; null means it is absent.
  QLabel* noMatchLine() const { return view->findChild<QLabel*>(QStringLiteral("project-search-no-match")); }
  QWidget* emptyState() const { return view->findChild<QWidget*>(QStringLiteral("project-list-empty-state")); }

  const QList<ProjectStub> threeProjects = {listedProject(QStringLiteral("Rough Cut"), 1),
                                            listedProject(QStringLiteral("Harbour Film"), 2),
                                            listedProject(QStringLiteral("Trailer"), 3)};
  // The view holds a plain pointer to the state. Members are destroyed in reverse order, so the
  // state must stay declared before the view to outlive it.
  std::unique_ptr<ProjectListState> state;
  std::unique_ptr<ProjectListView> view;
  QStringList opened;
  // Never calls its callback, so cards stay without an image. show() copies the loader into the
  // options, so a test that wants another one has to assign it before calling show().
  ProjectThumbnailLoader thumbnailLoader = [](const ProjectStub&, std::function<void(QImage)>) {};
};

TEST_F(ProjectListViewTest, TypingASearchFiltersTheResultsAndTheCount) {
  show(threeProjects);
  EXPECT_EQ(view->objectName(), QStringLiteral("project-list-root"));
  EXPECT_EQ(view->searchField()->objectName(), QStringLiteral("project-search-field"));
  struct Case {
    QString typed;
    QString value;
    int shown;
    QString noMatch;  // empty: no line
  };
  // The value names a total alone when no search is in force and "n of total" otherwise. "ROUGH"
  // finds "Rough Cut", so case is ignored.
  const Case cases[] = {
      {QStringLiteral(""), QStringLiteral("3 projects"), 3, {}},
      {QStringLiteral("ROUGH"), QStringLiteral("1 of 3 projects"), 1, {}},
      // Blank text is no search at all.
      {QStringLiteral("   "), QStringLiteral("3 projects"), 3, {}},
      // The line quotes the text as typed, spaces included.
      {QStringLiteral(" zz "), QStringLiteral("0 of 3 projects"), 0, QStringLiteral("No projects match \" zz \"")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed.toStdString());
    QLineEdit* edit = view->searchField()->lineEdit();
    // Each case starts from an empty field, as keyClicks adds to the text already there.
    edit->clear();
    QTest::keyClicks(edit, c.typed);
    EXPECT_EQ(view->searchText(), c.typed);
    EXPECT_EQ(view->accessibilityValue(), c.value);
    EXPECT_EQ(view->resultItems().size(), c.shown);
    if (c.noMatch.isEmpty()) {
      EXPECT_EQ(noMatchLine(), nullptr);
    } else {
      ASSERT_NE(noMatchLine(), nullptr);
      EXPECT_EQ(noMatchLine()->text(), c.noMatch);
    }
    // A search without matches must not be mistaken for a library without projects.
    EXPECT_EQ(emptyState(), nullptr);
  }
}

TEST_F(ProjectListViewTest, WithoutProjectsShowsTheEmptyStateWhateverTheSearch) {
  show({});
  ASSERT_NE(emptyState(), nullptr);
  EXPECT_EQ(emptyState()->accessibleName(), QStringLiteral("No projects yet"));
  auto* hint = view->findChild<QWidget*>(QStringLiteral("project-list-empty-hint"));
  ASSERT_NE(hint, nullptr);
  // The hint names the shortcut this platform's New Project command really has.
  EXPECT_EQ(hint->accessibleName(), QStringLiteral("Press Ctrl+N to create your first project"));
  // With no projects at all the empty state wins over the no-match line, even though the search
  // also finds nothing. The value still takes the search form.
  QTest::keyClicks(view->searchField()->lineEdit(), QStringLiteral("zz"));
  EXPECT_NE(emptyState(), nullptr);
  EXPECT_EQ(noMatchLine(), nullptr);
  EXPECT_EQ(view->accessibilityValue(), QStringLiteral("0 of 0 projects"));
}

TEST_F(ProjectListViewTest, ShowsCardsInAGridOrRowsInAListAndOpensTheClickedOne) {
  show(threeProjects);
  ASSERT_EQ(view->resultItems().size(), 3);
  for (QWidget* item : view->resultItems()) EXPECT_NE(qobject_cast<ProjectCard*>(item), nullptr);
  // Item positions are only valid once the pending layout has run, so events are processed before
  // any geometry is read.
  QApplication::processEvents();
  // About 580 wide: two columns at least 260 wide sharing the width.
  const QList<QWidget*> cards = view->resultItems();
  // The expected positions come from the real parent width, which may vary with the style. For a
  // width of 580 the columns are (580 - 16) / 2 = 282 wide, the second card starts 298 to the
  // right of the first, and the third wraps to the next row.
  const double columnWidth = (cards[0]->parentWidget()->width() - 16) / 2.0;
  EXPECT_GE(columnWidth, 260);
  EXPECT_EQ(cards[0]->width(), qRound(columnWidth));
  EXPECT_EQ(cards[1]->x() - cards[0]->x(), qRound(columnWidth + 16));
  EXPECT_EQ(cards[2]->x(), cards[0]->x());
  EXPECT_EQ(cards[2]->y() - cards[0]->y(), ProjectCard::kHeight + 16);

  state->setViewMode(ProjectListState::ViewMode::list);
  ASSERT_EQ(view->resultItems().size(), 3);
  for (QWidget* item : view->resultItems()) EXPECT_NE(qobject_cast<ProjectRow*>(item), nullptr);
  QApplication::processEvents();
  // Fetched again after the mode change, because switching replaces the cards with rows.
  auto* second = view->resultItems()[1];
  QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(60, second->height() / 2));
  // The expected name is read from filteredProjects(), whose order the items follow, so the test
  // does not depend on how projects are sorted.
  EXPECT_EQ(opened, QStringList{view->filteredProjects()[1].name});
}

TEST_F(ProjectListViewTest, ViewModeToggleSwitchesBetweenCardsAndRows) {
  show(threeProjects);
  auto* toggle = view->findChild<ProjectViewModeToggle*>(QStringLiteral("project-view-mode-toggle"));
  ASSERT_NE(toggle, nullptr);
  EXPECT_EQ(toggle->accessibilityValue(), QStringLiteral("Grid"));
  // The spy is connected before the click, so its size is a running total for the whole test.
  QSignalSpy changes(state.get(), &ProjectListState::viewModeChanged);

  VornFoundation::SegmentedControl* control = toggle->control();
  QAbstractButton* listSegment = control->segmentButtons()[1];
  QTest::mouseClick(listSegment, Qt::LeftButton, {}, listSegment->rect().center());
  EXPECT_EQ(state->viewMode(), ProjectListState::ViewMode::list);
  EXPECT_EQ(toggle->accessibilityValue(), QStringLiteral("List"));
  // value(0) yields null for an empty list, which makes this check fail rather than crash.
  EXPECT_NE(qobject_cast<ProjectRow*>(view->resultItems().value(0)), nullptr);
  EXPECT_EQ(changes.size(), 1);

  struct Case {
    QString action;
    ProjectListState::ViewMode mode;
    int changes;
  };
  // The counts are cumulative and start from the one change made by the click: asking for the list
  // again leaves 1, the grid makes it 2, and asking for the grid twice leaves it at 2.
  const Case cases[] = {
      {QStringLiteral("Show List View"), ProjectListState::ViewMode::list, 1},  // already the mode: no change
      {QStringLiteral("Show Grid View"), ProjectListState::ViewMode::grid, 2},
      {QStringLiteral("Show Grid View"), ProjectListState::ViewMode::grid, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action.toStdString());
    toggle->performAccessibilityAction(c.action);
    EXPECT_EQ(state->viewMode(), c.mode);
    EXPECT_EQ(changes.size(), c.changes);
  }
  // Changing the mode through the action must also move the control's selection back to the first
  // segment.
  EXPECT_EQ(control->selectedIndex(), 0);
  EXPECT_NE(qobject_cast<ProjectCard*>(view->resultItems().value(0)), nullptr);
}

QList<ProjectStub> eightProjects() {
  QList<ProjectStub> projects;
  for (int i = 0; i < 8; ++i) projects.append(listedProject(QStringLiteral("Reel %1").arg(i), i + 1));
  return projects;
}

TEST_F(ProjectListViewTest, ArrowKeysMoveTheHighlightByTheLayoutsRowStep) {
  using Mode = ProjectListState::ViewMode;
  struct Case {
    const char* name;
    ProjectListPresentation presentation;
    Mode mode;
    int start;  // -1: nothing highlighted
    QList<Qt::Key> keys;
    int expected;
  };
  const auto standalone = ProjectListPresentation::standalone;
  const auto entryCanvas = ProjectListPresentation::entryCanvas;
  // Up and Down move by one row, Left and Right by one item, and the result is held within 0 to 7.
  // From 6 in rows of three, Down would reach 9 and stops at 7; from 1, Up would reach -2 and
  // stops at 0. Right, Right, Left from 6 goes 7, 7, 6. The canvas has four columns at this size,
  // so 1 becomes 5.
  const Case cases[] = {
      {"first key highlights the first", standalone, Mode::grid, -1, {Qt::Key_Down}, 0},
      {"grid rows of three", standalone, Mode::grid, 1, {Qt::Key_Down}, 4},
      {"down stops at the last", standalone, Mode::grid, 6, {Qt::Key_Down}, 7},
      {"up stops at the first", standalone, Mode::grid, 1, {Qt::Key_Up}, 0},
      {"left and right step one", standalone, Mode::grid, 6, {Qt::Key_Right, Qt::Key_Right, Qt::Key_Left}, 6},
      {"left stops at the first", standalone, Mode::grid, 0, {Qt::Key_Left}, 0},
      {"list rows of one", standalone, Mode::list, 1, {Qt::Key_Down}, 2},
      {"entry canvas rows of four", entryCanvas, Mode::grid, 1, {Qt::Key_Down}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    show(eightProjects(), c.presentation, QSize(1600, 1000));
    state->setViewMode(c.mode);
    const QList<ProjectStub> order = view->filteredProjects();
    // The start is reached by keys alone: the first Down only highlights item 0, then each Right
    // advances by one, in list mode too. The assertion keeps a wrong start from being taken for a
    // wrong step.
    if (c.start >= 0) {
      QTest::keyClick(view.get(), Qt::Key_Down);
      for (int i = 0; i < c.start; ++i) QTest::keyClick(view.get(), Qt::Key_Right);
      ASSERT_EQ(view->keyboardFocusedProjectID(), order[c.start].libraryID);
    }
    for (Qt::Key key : c.keys) QTest::keyClick(view.get(), key);
    EXPECT_EQ(view->keyboardFocusedProjectID(), order[c.expected].libraryID);
    // Works for both modes; an item must be a card or a row, as the row pointer is used unchecked
    // when the card cast fails.
    const auto highlighted = [](QWidget* item) {
      auto* card = qobject_cast<ProjectCard*>(item);
      auto* row = qobject_cast<ProjectRow*>(item);
      return card ? card->inputs().isKeyboardFocused : row->inputs().isKeyboardFocused;
    };
    // Looks at every built item, so a highlight left behind on the old one fails as well as a
    // missing one.
    for (int i = 0; i < view->resultItems().size(); ++i) {
      EXPECT_EQ(highlighted(view->resultItems()[i]), i == c.expected) << i;
    }
  }
}

TEST_F(ProjectListViewTest, ReturnOpensTheHighlightedProjectAndASearchHidingItClearsIt) {
  show(eightProjects());
  // Return with nothing highlighted is taken by the list and opens nothing.
  QKeyEvent bareReturn(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  // Qt events start out accepted. Clearing the flag first means that finding it set afterwards
  // proves the key was handled.
  bareReturn.ignore();
  QApplication::sendEvent(view.get(), &bareReturn);
  EXPECT_TRUE(bareReturn.isAccepted());
  EXPECT_TRUE(opened.isEmpty());

  QTest::keyClick(view.get(), Qt::Key_Down);
  QTest::keyClick(view.get(), Qt::Key_Right);
  // A copy, because the searches below change what filteredProjects() returns.
  const ProjectStub second = view->filteredProjects()[1];
  QTest::keyClick(view.get(), Qt::Key_Return);
  EXPECT_EQ(opened, QStringList{second.name});
  EXPECT_EQ(view->openingProjectID(), second.libraryID);

  // A search that keeps the project keeps the highlight; one that hides it clears it.
  QTest::keyClicks(view->searchField()->lineEdit(), second.name);
  EXPECT_EQ(view->keyboardFocusedProjectID(), second.libraryID);
  // The added letter makes the text longer than the name it matched, so no project fits any more
  // and the highlighted one is hidden.
  QTest::keyClicks(view->searchField()->lineEdit(), QStringLiteral("x"));
  EXPECT_EQ(view->keyboardFocusedProjectID(), std::nullopt);
}

TEST_F(ProjectListViewTest, BuildsOnlyTheItemsNearTheShownPartOfALongList) {
  QList<ProjectStub> many;
  // The number is padded to four digits, as in "Reel 0007", so that alphabetical order equals
  // numeric order. All share one day, since 2000 different days would not fit in a month.
  for (int i = 0; i < 2000; ++i)
    many.append(listedProject(QStringLiteral("Reel %1").arg(i, 4, 10, QLatin1Char('0')), 1));
  for (const auto mode : {ProjectListState::ViewMode::grid, ProjectListState::ViewMode::list}) {
    SCOPED_TRACE(int(mode));
    show(many);
    state->setViewMode(mode);
    // The scroll range follows the new results once their layout has run.
    QApplication::processEvents();
    const QList<ProjectStub> order = view->filteredProjects();
    const auto itemProject = [](QWidget* item) {
      auto* card = qobject_cast<ProjectCard*>(item);
      return card ? card->inputs().project.libraryID : qobject_cast<ProjectRow*>(item)->inputs().project.libraryID;
    };
    ASSERT_FALSE(view->resultItems().isEmpty());
    // A generous bound: the exact number depends on the window height and item size, but it must
    // stay far below 2000.
    EXPECT_LT(view->resultItems().size(), 100);
    EXPECT_EQ(itemProject(view->resultItems().first()), order.first().libraryID);

    auto* scroll = view->findChild<QScrollArea*>();
    // No events are processed between this and the checks, so the built items have to be exchanged
    // while the scroll bar changes its value.
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    EXPECT_LT(view->resultItems().size(), 100);
    EXPECT_EQ(itemProject(view->resultItems().last()), order.last().libraryID);
    // Items that scrolled out of reach must be dropped, not just joined by new ones.
    EXPECT_NE(itemProject(view->resultItems().first()), order.first().libraryID);

    // The arrow keys bring the highlight into view, building its item.
    scroll->verticalScrollBar()->setValue(0);
    QTest::keyClick(view.get(), Qt::Key_Down);
    // After the first Down has highlighted item 0, thirty more go to item 30 in the list, and
    // further in the grid, where each press moves by a whole row. Either lies well below the part
    // shown at the top.
    for (int i = 0; i < 30; ++i) QTest::keyClick(view.get(), Qt::Key_Down);
    const QList<QWidget*> built = view->resultItems();
    const auto highlighted = std::find_if(built.begin(), built.end(), [&](QWidget* item) {
      return itemProject(item) == *view->keyboardFocusedProjectID();
    });
    ASSERT_NE(highlighted, built.end());
    // Being built is not enough, as items near the visible part are built too; a non-empty visible
    // region shows that the list really scrolled to it.
    EXPECT_TRUE((*highlighted)->visibleRegion().boundingRect().height() > 0);
  }
}

TEST_F(ProjectListViewTest, EntryCanvasPanelFollowsTheWindow) {
  show(threeProjects, ProjectListPresentation::entryCanvas, QSize(1000, 700));
  // The left margin, band, panel width and panel height that EntryCanvasGeometry gives for this
  // window size, as x, y, width and height.
  EXPECT_EQ(view->entryCanvasPanelGeometry(), QRect(80, 96, 840, 580));
  EXPECT_EQ(view->entryCanvasGridColumnCount(), 2);
  view->resize(1600, 1000);
  EXPECT_EQ(view->entryCanvasPanelGeometry(), QRect(210, 110, 1180, 866));
  EXPECT_EQ(view->entryCanvasGridColumnCount(), 4);
}

// A list that nothing changes paints nothing: its cards once set their look on every paint, which asked for
// the next paint, so the shown list redrew itself (and the dots behind it) for as long as it was shown.
TEST_F(ProjectListViewTest, AListNothingChangesDoesNotRepaint) {
  VornFoundation::ManualAnimationClock clock;
  show(threeProjects, ProjectListPresentation::entryCanvas, QSize(1000, 700));
  settleAnimations(clock);  // the cards' entry effects and lifts

  struct PaintCounter : QObject {
    QObject* list = nullptr;
    int listPaints = 0;
    int cardPaints = 0;
    bool eventFilter(QObject* watched, QEvent* event) override {
      // The conditional picks which counter to increment: whatever is not the list is one of the
      // cards, the only other widgets given this filter. Returning false lets the paint go ahead,
      // so counting does not alter it.
      if (event->type() == QEvent::Paint) ++(watched == list ? listPaints : cardPaints);
      return false;
    }
  } counter;
  counter.list = view.get();
  // These are the inner design cards, which do their own painting, not the ProjectCard widgets
  // that the other tests cast to.
  const QList<VornFoundation::Editor::ProjectCard*> cards =
      view->findChildren<VornFoundation::Editor::ProjectCard*>();
  ASSERT_EQ(cards.size(), 3);
  for (QWidget* card : cards) card->installEventFilter(&counter);
  view->installEventFilter(&counter);
  // Paints are handed out in passes: the list's corner, asked for after everything else, is painted in the pass
  // that paints whatever was asked for before it, or in a later one.
  const auto paintPassAfterNow = [&] {
    const int before = counter.listPaints;
    view->update(QRect(0, 0, 1, 1));
    // Waits for a newer list paint than the one counted before, and gives false after five seconds
    // without one.
    return QTest::qWaitFor([&] { return counter.listPaints > before; }, 5000);
  };
  ASSERT_TRUE(paintPassAfterNow());  // what settling the entry effects asked for
  // Everything painted once; a card that asks for the next paint whenever it paints asks for it now.
  view->repaint();
  ASSERT_GT(counter.cardPaints, 0);
  // Taken after the forced repaint, so any later card paint can only come from a request made
  // during or after it.
  const int cardPaints = counter.cardPaints, listPaints = counter.listPaints;
  ASSERT_TRUE(paintPassAfterNow());
  EXPECT_EQ(counter.cardPaints, cardPaints);
  EXPECT_EQ(counter.listPaints, listPaints + 1) << "only the corner asked for";

  // A change still shows: the card under the pointer lifts.
  QTest::mouseMove(cards.first(), cards.first()->rect().center());
  // Animation time stands still until the clock is advanced, so the lift needs this step before it
  // can show.
  clock.advanceBy(50);
  EXPECT_TRUE(QTest::qWaitFor([&] { return counter.cardPaints > cardPaints; }, test::kHangMilliseconds));
}

// Standalone, the cards keep their drawn grounds on the list's own ground; whatever the presentation, the list
// must look exactly as it does when every card paints itself directly.
TEST_F(ProjectListViewTest, CardsThatKeepTheirGroundsLookAsCardsPaintedDirectly) {
  QImage cover(640, 360, QImage::Format_RGB32);
  cover.fill(QColor(70, 110, 150));
  {
    QPainter painter(&cover);
    painter.setPen(QPen(QColor(230, 200, 120), 9));
    painter.drawEllipse(cover.rect().adjusted(40, 20, -40, -20));
  }
  // Answers at once, inside the call, and gives "Trailer" a null image, so cards with and without
  // a cover are both compared.
  thumbnailLoader = [cover](const ProjectStub& project, std::function<void(QImage)> done) {
    done(project.name == QStringLiteral("Trailer") ? QImage() : cover);
  };
  VornFoundation::ManualAnimationClock clock;
  for (const ProjectListPresentation presentation :
       {ProjectListPresentation::standalone, ProjectListPresentation::entryCanvas}) {
    SCOPED_TRACE(presentation == ProjectListPresentation::standalone ? "standalone" : "entry canvas");
    show(threeProjects, presentation, QSize(1000, 700));
    settleAnimations(clock);  // the entry effects
    const QList<ProjectCard*> cards = view->findChildren<ProjectCard*>();
    ASSERT_EQ(cards.size(), 3);
    EXPECT_EQ(cards.first()->designCard()->options().opaqueGround.has_value(),
              presentation == ProjectListPresentation::standalone);
    // With animations settled and the clock not advanced again, nothing but the options changes
    // between the two grabs, so they can be compared pixel by pixel.
    const QImage kept = view->grab().toImage();
    for (ProjectCard* card : cards) {
      VornFoundation::Editor::ProjectCardOptions options = card->designCard()->options();
      // Removing the ground makes a standalone card paint itself directly. On the canvas it is
      // already unset, so there the comparison checks that setting the options again changes
      // nothing visible.
      options.opaqueGround.reset();
      card->designCard()->setOptions(std::move(options));
    }
    EXPECT_EQ(view->grab().toImage(), kept);
  }
}

}  // namespace
}  // namespace vorn
