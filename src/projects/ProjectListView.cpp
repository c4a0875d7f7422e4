#include "projects/ProjectListView.h"

#include "design/inputs/SearchField.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectRow.h"
#include "projects/EntryCanvasGeometry.h"
#include "projects/ProjectViewModeToggle.h"
#include "projects/UniformFlowGrid.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

constexpr int kStandaloneGridMinItemWidth = 260;
constexpr int kGridSpacing = 16;
constexpr int kSearchFieldMaxWidth = 320;

// One key of a shortcut, drawn as a small rounded cap.
class ProjectListKeyCap : public QWidget {
 public:
  ProjectListKeyCap(const QString& key, QWidget* parent) : QWidget(parent), m_key(key) {
    setFont(VornTypography::captionEmphasis.font());
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  QSize sizeHint() const override {
    const int textWidth = fontMetrics().horizontalAdvance(m_key);
    return QSize(std::max(20, textWidth + 2 * 2 + 6), 20);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setBrush(Palette::withOpacity(Palette::surfaceRaised(), 0.7));
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.7), 0.5));
    painter.drawRoundedRect(box, 5, 5);
    painter.setPen(Palette::textSecondary());
    painter.drawText(rect(), Qt::AlignCenter, m_key);
  }

 private:
  QString m_key;
};

// The empty state's icon: a tile with a stack of cards and a plus.
class ProjectListEmptyTile : public QWidget {
 public:
  explicit ProjectListEmptyTile(QWidget* parent) : QWidget(parent) { setFixedSize(46, 46); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25);
    painter.setBrush(Palette::surfaceRaised());
    painter.setPen(QPen(Palette::withOpacity(Palette::border(), 0.6), 0.5));
    painter.drawRoundedRect(box, 8, 8);
    painter.setPen(QPen(Palette::textSecondary(), 1.4));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(13, 18, 16, 13), 2, 2);
    painter.drawLine(QPointF(15, 15), QPointF(27, 15));
    painter.drawLine(QPointF(31, 27), QPointF(35, 27));
    painter.drawLine(QPointF(33, 25), QPointF(33, 29));
  }
};

QLabel* projectListLabel(const QString& text, const VornTypography::Role& role, const QColor& color, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setFont(role.font());
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

}  // namespace

ProjectListView::ProjectListView(ProjectListState* listState, Options options, QWidget* parent)
    : QWidget(parent), m_listState(listState), m_options(std::move(options)) {
  Q_ASSERT(listState);
  setObjectName(QStringLiteral("project-list-root"));
  setAccessibleName(tr("Projects"));
  setFocusPolicy(Qt::StrongFocus);

  QWidget* sections = buildSections();
  if (m_options.presentation == ProjectListPresentation::standalone) {
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(sections);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_scroll);
  } else {
    // The panel's content scrolls under a fixed header; for now the whole panel scrolls.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(sections);
    m_panel = m_scroll;
  }
  m_scroll->viewport()->setAutoFillBackground(false);
  sections->setAutoFillBackground(false);

  connect(listState, &ProjectListState::projectsChanged, this, &ProjectListView::rebuildResults);
  connect(listState, &ProjectListState::sortOrderChanged, this, &ProjectListView::rebuildResults);
  connect(listState, &ProjectListState::viewModeChanged, this, &ProjectListView::rebuildResults);
  rebuildResults();
}

ProjectListView::~ProjectListView() = default;

QWidget* ProjectListView::buildSections() {
  auto* sections = new QWidget;
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(24, 20, 24, 40);
  column->setSpacing(20);

  VornFoundation::SearchFieldOptions search;
  search.placeholder = tr("Search projects");
  search.text = VornFoundation::Binding<QString>([this] { return m_searchText; },
                                                 [this](const QString& text) { setSearchText(text); });
  search.accessibilityIdentifier = QStringLiteral("project-search-field");
  m_searchField = new VornFoundation::SearchField(std::move(search), sections);
  m_searchField->setMaximumWidth(kSearchFieldMaxWidth);
  column->addWidget(m_searchField);

  auto* controls = new QHBoxLayout;
  controls->setSpacing(12);
  controls->addWidget(new ProjectViewModeToggle(m_listState, sections));
  controls->addStretch(1);
  column->addLayout(controls);

  m_resultsContent = new QWidget(sections);
  m_resultsLayout = new QVBoxLayout(m_resultsContent);
  m_resultsLayout->setContentsMargins(0, 0, 0, 0);
  m_resultsLayout->setSpacing(0);
  column->addWidget(m_resultsContent);
  column->addStretch(1);
  return sections;
}

QWidget* ProjectListView::buildEmptyState() {
  auto* empty = new QWidget;
  empty->setObjectName(QStringLiteral("project-list-empty-state"));
  empty->setAccessibleName(tr("No projects yet"));
  auto* stack = new QVBoxLayout(empty);
  stack->setContentsMargins(20, 20 + 32, 20, 20 + 32);
  stack->setSpacing(16);
  stack->setAlignment(Qt::AlignHCenter);

  stack->addWidget(new ProjectListEmptyTile(empty), 0, Qt::AlignHCenter);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(3);
  QLabel* title = projectListLabel(tr("No projects yet"), VornTypography::bodyEmphasis, Palette::textPrimary(), empty);
  title->setObjectName(QStringLiteral("project-list-empty-title"));
  texts->addWidget(title, 0, Qt::AlignHCenter);
  QLabel* body = projectListLabel(tr("Start your first project to storyboard, edit on the canvas, and export."),
                                  VornTypography::caption, Palette::textSecondary(), empty);
  body->setFont(VornTypography::body.font(12));
  body->setWordWrap(true);
  body->setAlignment(Qt::AlignHCenter);
  body->setFixedWidth(340);
  body->setMinimumHeight(body->heightForWidth(340));
  texts->addWidget(body, 0, Qt::AlignHCenter);
  stack->addLayout(texts);

  // The New Project command's shortcut on this platform is Ctrl-N.
  auto* hint = new QWidget(empty);
  hint->setObjectName(QStringLiteral("project-list-empty-hint"));
  hint->setAccessibleName(tr("Press Ctrl-N to create your first project"));
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 4, 0, 0);
  hintRow->setSpacing(4);
  hintRow->addWidget(new ProjectListKeyCap(tr("Ctrl"), hint));
  hintRow->addWidget(new ProjectListKeyCap(QStringLiteral("N"), hint));
  const QColor hintColor = m_options.presentation == ProjectListPresentation::entryCanvas
                               ? Palette::withOpacity(Palette::textSecondary(), 0.72)
                               : Palette::textQuaternary();
  QLabel* hintText = projectListLabel(tr("to create your first project"), VornTypography::caption, hintColor, hint);
  hintText->setFont(VornTypography::body.font(12));
  hintText->setContentsMargins(2, 0, 0, 0);
  hintRow->addWidget(hintText);
  stack->addWidget(hint, 0, Qt::AlignHCenter);
  return empty;
}

void ProjectListView::setSearchText(const QString& text) {
  if (text == m_searchText) return;
  m_searchText = text;
  if (m_searchField && m_searchField->lineEdit()->text() != text) m_searchField->refresh();
  rebuildResults();
}

bool ProjectListView::isSearching() const { return !m_searchText.trimmed().isEmpty(); }

QList<ProjectStub> ProjectListView::filteredProjects() const {
  if (!m_listState) return {};
  return m_listState->filteredProjects(m_listState->projects(), m_searchText);
}

QString ProjectListView::accessibilityValue() const {
  const qsizetype all = m_listState ? m_listState->projects().size() : 0;
  if (isSearching()) return tr("%1 of %2 projects").arg(filteredProjects().size()).arg(all);
  return tr("%1 projects").arg(all);
}

ProjectItemInputs ProjectListView::itemInputs(const ProjectStub& project) {
  ProjectItemInputs inputs;
  inputs.project = project;
  inputs.isKeyboardFocused = m_keyboardFocusedID == project.libraryID;
  inputs.isOpening = m_openingID == project.libraryID;
  inputs.onOpen = [this, project] { open(project); };
  return inputs;
}

void ProjectListView::open(ProjectStub project) {
  // A project without a local bundle has to be downloaded before it can open; that path is not wired yet.
  if (!project.isDownloaded()) return;
  m_openingID = project.libraryID;
  refreshItemStates();
  if (m_options.onOpenProject) m_options.onOpenProject(project);
}

void ProjectListView::refreshItemStates() {
  for (QWidget* item : std::as_const(m_items)) {
    if (auto* card = qobject_cast<ProjectCard*>(item)) {
      card->setInputs(itemInputs(card->inputs().project));
    } else if (auto* row = qobject_cast<ProjectRow*>(item)) {
      row->setInputs(itemInputs(row->inputs().project));
    }
  }
}

void ProjectListView::moveKeyboardFocus(int key) {
  const QList<ProjectStub> shown = filteredProjects();
  if (shown.isEmpty()) return;
  qsizetype index = -1;
  for (qsizetype i = 0; i < shown.size() && m_keyboardFocusedID; ++i) {
    if (shown[i].libraryID == *m_keyboardFocusedID) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    m_keyboardFocusedID = shown.first().libraryID;
  } else {
    // Up and down move a whole row of the grid.
    const bool list = m_listState->viewMode() == ProjectListState::ViewMode::list;
    const qsizetype rowStep = list ? 1
                              : m_options.presentation == ProjectListPresentation::entryCanvas
                                  ? m_entryCanvasGridColumnCount
                                  : 3;
    qsizetype offset = 0;
    if (key == Qt::Key_Up) offset = -rowStep;
    if (key == Qt::Key_Down) offset = rowStep;
    if (key == Qt::Key_Left) offset = -1;
    if (key == Qt::Key_Right) offset = 1;
    m_keyboardFocusedID = shown[std::clamp<qsizetype>(index + offset, 0, shown.size() - 1)].libraryID;
  }
  refreshItemStates();
}

void ProjectListView::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Left:
    case Qt::Key_Right:
      moveKeyboardFocus(event->key());
      event->accept();
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter: {
      // Return belongs to the list even with nothing highlighted, so it never reaches a default button.
      event->accept();
      if (!m_keyboardFocusedID) return;
      for (const ProjectStub& project : filteredProjects()) {
        if (project.libraryID == *m_keyboardFocusedID) {
          open(project);
          return;
        }
      }
      return;
    }
    default:
      QWidget::keyPressEvent(event);
  }
}

void ProjectListView::rebuildResults() {
  if (!m_resultsLayout) return;
  // The old results go later, since the click that changed the list may still be running in one of them;
  // until then they are out of the tree.
  while (QLayoutItem* item = m_resultsLayout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
  m_items.clear();

  const QList<ProjectStub> shown = filteredProjects();
  // A highlight on a project that is no longer shown goes away.
  if (m_keyboardFocusedID && std::none_of(shown.begin(), shown.end(), [this](const ProjectStub& project) {
        return project.libraryID == *m_keyboardFocusedID;
      })) {
    m_keyboardFocusedID.reset();
  }
  if (!m_listState || m_listState->projects().isEmpty()) {
    m_resultsLayout->addWidget(buildEmptyState());
  } else if (shown.isEmpty() && isSearching()) {
    QLabel* line = projectListLabel(tr("No projects match \"%1\"").arg(m_searchText), VornTypography::caption,
                                    Palette::textQuaternary(), m_resultsContent);
    line->setObjectName(QStringLiteral("project-search-no-match"));
    line->setFont(VornTypography::body.font(12));
    line->setAlignment(Qt::AlignHCenter);
    line->setContentsMargins(0, 32, 0, 32);
    m_resultsLayout->addWidget(line);
  } else if (m_listState->viewMode() == ProjectListState::ViewMode::list) {
    auto* rows = new QWidget(m_resultsContent);
    auto* rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(8);
    for (const ProjectStub& project : shown) {
      auto* row = new ProjectRow(itemInputs(project), m_options.thumbnailLoader, 1.0, rows);
      rowsLayout->addWidget(row);
      m_items.append(row);
    }
    m_resultsLayout->addWidget(rows);
  } else {
    const int minItemWidth = m_options.presentation == ProjectListPresentation::entryCanvas
                                 ? int(EntryCanvasGeometry::kGridMinItemWidth)
                                 : kStandaloneGridMinItemWidth;
    auto* cards = new QWidget(m_resultsContent);
    auto* grid = new UniformFlowGrid(minItemWidth, kGridSpacing, cards);
    for (const ProjectStub& project : shown) {
      auto* card = new ProjectCard(itemInputs(project), m_options.thumbnailLoader, cards);
      card->setFixedHeight(ProjectCard::kHeight);
      grid->addWidget(card);
      m_items.append(card);
    }
    m_resultsLayout->addWidget(cards);
  }

  const QString value = accessibilityValue();
  if (value != m_lastAccessibilityValue) {
    m_lastAccessibilityValue = value;
    Q_EMIT accessibilityValueChanged();
  }
}

QRect ProjectListView::entryCanvasPanelGeometry() const {
  const EntryCanvasGeometry geometry = EntryCanvasGeometry::forSize(QSizeF(size()));
  return geometry.panel().toAlignedRect();
}

void ProjectListView::placeEntryCanvasPanel() {
  if (m_options.presentation != ProjectListPresentation::entryCanvas) return;
  const EntryCanvasGeometry geometry = EntryCanvasGeometry::forSize(QSizeF(size()));
  m_entryCanvasGridColumnCount = geometry.columnCount();
  if (m_panel) m_panel->setGeometry(geometry.panel().toAlignedRect());
}

void ProjectListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeEntryCanvasPanel();
}

void ProjectListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeEntryCanvasPanel();
}

void ProjectListView::paintEvent(QPaintEvent*) {
  // Over the entry canvas the canvas shows through; standalone the list has its own ground.
  if (m_options.presentation != ProjectListPresentation::standalone) return;
  QPainter painter(this);
  painter.fillRect(rect(), Palette::background());
}

}  // namespace vorn
