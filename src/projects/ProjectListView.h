#pragma once

#include "cloud/ProjectListState.h"
#include "projects/ProjectItemPresentation.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vorn {

namespace VornFoundation {
class SearchField;
}

class UniformFlowGrid;

enum class ProjectListPresentation { standalone, entryCanvas };

// The project launcher: a search field over the projects of the list state as rows or cards, the empty state
// when there are none and a line saying so when a search matches none. Standalone it fills the window as one
// scrolling column; over the entry canvas it is a panel placed from the window's size. The root is one element
// for assistive technologies whose value counts the projects shown. Main thread only.
class ProjectListView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityValueChanged)

 public:
  struct Options {
    ProjectListPresentation presentation = ProjectListPresentation::standalone;
    // How an opened project is handed over.
    std::function<void(const ProjectStub&)> onOpenProject;
    ProjectThumbnailLoader thumbnailLoader = defaultProjectThumbnailLoader();
  };

  ProjectListView(ProjectListState* listState, Options options, QWidget* parent = nullptr);
  ~ProjectListView() override;

  ProjectListState* listState() const { return m_listState; }
  ProjectListPresentation presentation() const { return m_options.presentation; }

  QString searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  // The search is on only when the text is not blank once trimmed.
  bool isSearching() const;
  QList<ProjectStub> filteredProjects() const;

  // "N projects", or "M of N projects" while searching.
  QString accessibilityValue() const;
  // The card columns of the entry-canvas grid for the current size; 1 until the launcher is first laid out.
  int entryCanvasGridColumnCount() const { return m_entryCanvasGridColumnCount; }
  QRect entryCanvasPanelGeometry() const;

  // The project the arrow keys have highlighted, if it is still shown.
  std::optional<ProjectStub::LibraryID> keyboardFocusedProjectID() const { return m_keyboardFocusedID; }
  std::optional<ProjectStub::LibraryID> openingProjectID() const { return m_openingID; }

  VornFoundation::SearchField* searchField() const { return m_searchField; }
  // The item widgets of the results, in order (cards in grid mode, rows in list mode).
  QList<QWidget*> resultItems() const { return m_items; }

 Q_SIGNALS:
  void accessibilityValueChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* buildSections();
  QWidget* buildEmptyState();
  void rebuildResults();
  void placeEntryCanvasPanel();
  ProjectItemInputs itemInputs(const ProjectStub& project);
  // Takes its own copy: the item whose action calls it is given new inputs while it runs.
  void open(ProjectStub project);
  void moveKeyboardFocus(int key);
  void refreshItemStates();

  QPointer<ProjectListState> m_listState;
  Options m_options;
  QString m_searchText;
  QString m_lastAccessibilityValue;
  int m_entryCanvasGridColumnCount = 1;
  std::optional<ProjectStub::LibraryID> m_keyboardFocusedID;
  std::optional<ProjectStub::LibraryID> m_openingID;
  VornFoundation::SearchField* m_searchField = nullptr;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_panel = nullptr;
  QVBoxLayout* m_resultsLayout = nullptr;
  QWidget* m_resultsContent = nullptr;
  QList<QWidget*> m_items;
};

}  // namespace vorn
