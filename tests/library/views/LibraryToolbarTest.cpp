/*
 * Checks the library toolbar's search field, layout switch, add menu and back button by clicking
 * and typing, then reading what reached the fixture through bindings and callbacks. The add menu
 * is shown by a popup portal whose container is built around the toolbar, so its entries are
 * looked up in the container's host and not under the toolbar. The menu callbacks note whether the
 * menu was still open when they ran, which pins down the order: close first, then act.
 */
#include "LibraryViewsFixture.h"

#include "design/overlay/OverlayHost.h"
#include "design/overlay/PopupPortal.h"
#include "design/overlay/PopupPortalContainer.h"
#include "library/views/LibraryToolbar.h"

#include <QAccessible>
#include <QLineEdit>

namespace vorn::test {
namespace {

class LibraryToolbarView : public LibraryViewsFixture {
 protected:
  // Sets toolbar, portal and container, which are null until then, so a test has to call this
  // before it uses any of them.
  LibraryToolbar* makeToolbar() {
    LibraryToolbar::Options options;
    options.title = QStringLiteral("Library");
    options.onBack = [this] { events.append(QStringLiteral("back")); };
    options.search = VornFoundation::Binding<QString>::stored(QString());
    // Taken before options is moved away. Both copies of the binding stand for the same stored
    // text, so what is typed in the field can be read here.
    searchText = options.search;
    options.layoutMode = VornFoundation::Binding<LibraryLayoutMode>([this] { return mode; },
                                                                    [this](const LibraryLayoutMode& next) {
                                                                      mode = next;
                                                                      ++modeWrites;
                                                                    });
    // menuState() is asked when the callback runs, not when it is set up, so the text records the
    // menu at that very moment.
    options.onImportFromDisk = [this] { events.append(QStringLiteral("import, menu %1").arg(menuState())); };
    options.onNewTextSnippet = [this] { events.append(QStringLiteral("snippet, menu %1").arg(menuState())); };
    toolbar = new LibraryToolbar(std::move(options));
    portal = new VornFoundation::PopupPortal;
    container = place(new VornFoundation::PopupPortalContainer(portal, toolbar));
    // Qt would otherwise leave the layout to a later event; the clicks need the widgets in their
    // final places now.
    layout->activate();
    return toolbar;
  }
  // Says closed only if the toolbar and the portal agree, so one of them lagging behind shows up
  // as open.
  QString menuState() const {
    return toolbar->isAddMenuShown() || portal->isPresented() ? QStringLiteral("open") : QStringLiteral("closed");
  }
  // Returns null when there is no host, no content or no such entry, which lets the caller's
  // assertion report it by name.
  QWidget* menuEntry(const QString& identifier) const {
    QWidget* content = container->host() ? container->host()->content() : nullptr;
    return content ? content->findChild<QWidget*>(identifier) : nullptr;
  }
  static QString valueOf(QWidget* widget) {
    return QAccessible::queryAccessibleInterface(widget)->text(QAccessible::Value);
  }

  LibraryToolbar* toolbar = nullptr;
  VornFoundation::PopupPortal* portal = nullptr;
  VornFoundation::PopupPortalContainer* container = nullptr;
  VornFoundation::Binding<QString> searchText;
  LibraryLayoutMode mode = LibraryLayoutMode::grid;
  // Counts the setter's calls, as a write of the same mode would leave no trace in mode itself.
  int modeWrites = 0;
  QStringList events;
};

TEST_F(LibraryToolbarView, TheClearButtonAppearsWithTextAndEmptiesIt) {
  makeToolbar();
  EXPECT_FALSE(toolbar->clearSearchButton()->isVisible());
  toolbar->searchField()->setFocus();
  QTest::keyClicks(toolbar->searchField(), QStringLiteral("s"));
  EXPECT_EQ(searchText.get(), QStringLiteral("s"));
  ASSERT_TRUE(toolbar->clearSearchButton()->isVisible());
  EXPECT_EQ(toolbar->clearSearchButton()->objectName(), QStringLiteral("library.toolbar.clearSearch"));
  clickCentre(toolbar->clearSearchButton());
  // The binding and the field are checked apart, because clearing just one of them would leave the
  // shown text and the search text different.
  EXPECT_EQ(searchText.get(), QString());
  EXPECT_EQ(toolbar->searchField()->text(), QString());
  EXPECT_FALSE(toolbar->clearSearchButton()->isVisible());
}

TEST_F(LibraryToolbarView, TheLayoutSwitchWritesTheModeAndReadsItBack) {
  makeToolbar();
  struct Step {
    // A pointer to the accessor, so the table can name a segment and the loop fetches it from the
    // toolbar when it clicks.
    LibraryToolbarButton* (LibraryToolbar::*segment)() const;
    LibraryLayoutMode mode;
    const char* switchValue;
    const char* gridValue;
    const char* listValue;
  };
  const std::vector<Step> steps = {
      {&LibraryToolbar::listSegment, LibraryLayoutMode::list, "List", "Not selected", "Selected"},
      // Pressing the selected segment writes the same mode again.
      {&LibraryToolbar::listSegment, LibraryLayoutMode::list, "List", "Not selected", "Selected"},
      {&LibraryToolbar::gridSegment, LibraryLayoutMode::grid, "Grid", "Selected", "Not selected"},
  };
  int writes = 0;
  for (const Step& step : steps) {
    clickCentre((toolbar->*step.segment)());
    // Asks for exactly one write at each click: modeWrites has to be 1, 2 and 3 after the three
    // steps, the repeated one included.
    EXPECT_EQ(modeWrites, ++writes);
    EXPECT_EQ(mode, step.mode);
    EXPECT_EQ(valueOf(toolbar->layoutSwitch()), QString::fromUtf8(step.switchValue));
    EXPECT_EQ(valueOf(toolbar->gridSegment()), QString::fromUtf8(step.gridValue));
    EXPECT_EQ(valueOf(toolbar->listSegment()), QString::fromUtf8(step.listValue));
  }
  EXPECT_EQ(toolbar->gridSegment()->objectName(), QStringLiteral("library.toolbar.layout.grid"));
  EXPECT_EQ(toolbar->listSegment()->accessibleName(), QStringLiteral("List view"));
}

TEST_F(LibraryToolbarView, TheAddButtonTogglesTheMenuWhoseEntriesCloseItBeforeTheyRun) {
  makeToolbar();
  LibraryToolbarButton* add = toolbar->addButton();
  EXPECT_EQ(valueOf(add), QStringLiteral("Collapsed"));
  // Hovering opens nothing.
  hover(add, add->rect().center());
  EXPECT_FALSE(portal->isPresented());

  clickCentre(add);
  EXPECT_EQ(valueOf(add), QStringLiteral("Expanded"));
  EXPECT_TRUE(portal->isPresented());
  // The second click must leave the menu closed. If the press dismissed the menu and the same
  // click then toggled it, it would be open again and the value "Expanded".
  clickCentre(add);
  EXPECT_EQ(valueOf(add), QStringLiteral("Collapsed"));
  EXPECT_FALSE(portal->isPresented());

  struct Entry {
    const char* identifier;
    const char* label;
    const char* event;
  };
  const std::vector<Entry> entries = {
      {"library.toolbar.add.import", "Import from disk", "import, menu closed"},
      {"library.toolbar.add.textSnippet", "New text snippet", "snippet, menu closed"},
  };
  for (const Entry& entry : entries) {
    events.clear();
    // Opens the menu anew in each round, since the entry chosen in the round before has closed it.
    clickCentre(add);
    // Lets pending events run so that the menu's content is in place before it is searched.
    QCoreApplication::processEvents();
    QWidget* chosen = menuEntry(QString::fromUtf8(entry.identifier));
    ASSERT_NE(chosen, nullptr) << entry.identifier;
    EXPECT_EQ(chosen->accessibleName(), QString::fromUtf8(entry.label));
    // Calls click by name, because the entry is known here only as a QWidget; its class has to
    // offer click as a slot or invokable method. In the same thread the call is direct, so events
    // is filled when it returns.
    QMetaObject::invokeMethod(chosen, "click");
    // Comparing the whole list also shows that the other entry's callback did not run.
    EXPECT_EQ(events, QStringList{QString::fromUtf8(entry.event)});
    EXPECT_EQ(valueOf(add), QStringLiteral("Collapsed"));
  }
}

TEST_F(LibraryToolbarView, TheBackButtonLeads) {
  makeToolbar();
  EXPECT_EQ(toolbar->backButton()->objectName(), QStringLiteral("library.toolbar.back"));
  EXPECT_EQ(toolbar->backButton()->accessibleName(), QStringLiteral("Back to projects"));
  clickCentre(toolbar->backButton());
  // A list of exactly one entry: a click that called onBack twice would fail here.
  EXPECT_EQ(events, QStringList{QStringLiteral("back")});
}

}  // namespace
}  // namespace vorn::test
