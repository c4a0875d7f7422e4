#include "projects/ProjectListView.h"

#include "cloud/views/CloudDownloadFailureDialog.h"
#include "cloud/views/MoveToCloudDialog.h"
#include "design/controls/ActionButton.h"
#include "design/controls/FlowLayout.h"
#include "design/foundation/DarkLook.h"
#include "design/foundation/FoundationAccessibility.h"
#include "design/foundation/PresenceTransition.h"
#include "design/inputs/SearchField.h"
#include "design/shared/ProfileAvatarImageLoader.h"
#include "design/surfaces/Modals.h"
#include "design/tokens/Palette.h"
#include "design/tokens/Typography.h"
#include "platform/FileManagerReveal.h"
#include "platform/Logging.h"
#include "platform/PlatformText.h"
#include "projects/DeleteFromCloudConfirmationModal.h"
#include "projects/EntryCanvasGeometry.h"
#include "projects/ProjectAccountHeader.h"
#include "projects/ProjectAccountStrip.h"
#include "projects/ProjectCard.h"
#include "projects/ProjectItemEntryEffect.h"
#include "projects/ProjectLazyItemArea.h"
#include "projects/ProjectListHost.h"
#include "projects/ProjectListSections.h"
#include "projects/ProjectRow.h"
#include "projects/ProjectSortMenu.h"
#include "projects/ProjectViewModeToggle.h"
#include "projects/UniformFlowGrid.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorn {

namespace {

constexpr int kStandaloneGridMinItemWidth = 260;
constexpr int kGridSpacing = 16;
constexpr int kListRowSpacing = 8;
constexpr int kSearchFieldMaxWidth = 320;
constexpr int kEntryCanvasOverhang = 20;
// Entry items before the first result: the header's title row, search and toolbar, plan prompt and account
// strip; results start at this index.
constexpr int kFirstResultEntryIndex = 2;

// The standalone list's ground: the only thing painted under its results.
const QColor& standaloneListGround() { return Palette::background(); }

// The standalone title bar: the wordmark centred in a bar 48 high with a faint rule over its bottom edge.
class ProjectListTitleBar : public QWidget {
 public:
  explicit ProjectListTitleBar(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("project-list-title-bar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    row->addWidget(makeProjectListWordmark(this), 0, Qt::AlignVCenter);
    setFixedHeight(48);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(QRectF(0, height() - 0.5, width(), 0.5), Palette::withOpacity(Palette::border(), 0.5));
  }
};

// The dark theme's scroll bar, named for the list's tests.
void styleProjectListScrollBar(QScrollArea* scroll) {
  scroll->verticalScrollBar()->setObjectName(QStringLiteral("project-list-scroll-bar"));
  VornFoundation::applyDarkScrollBar(scroll->verticalScrollBar());
}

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

}  // namespace

ProjectListView::ProjectListView(ProjectListState* listState, Options options, QWidget* parent)
    : QWidget(parent), m_listState(listState), m_options(std::move(options)), m_host(m_options.host) {
  Q_ASSERT(listState);
  // Before the name: a screen reader that is listening asks for this view's element right away and keeps it,
  // and only the factory's element reports the project count.
  VornFoundation::installAccessibilityFactory();
  setObjectName(QStringLiteral("project-list-root"));
  setAccessibleName(tr("Projects"));
  setFocusPolicy(Qt::StrongFocus);
  if (!m_options.revealBundle) m_options.revealBundle = [](const QUrl& bundle) { vorn::revealInFileManager(bundle); };

  if (m_options.presentation == ProjectListPresentation::standalone) {
    buildStandalone();
  } else {
    buildEntryCanvas();
  }
  m_scroll->viewport()->setAutoFillBackground(false);
  styleProjectListScrollBar(m_scroll);

  connect(listState, &ProjectListState::projectsChanged, this, &ProjectListView::rebuildResults);
  connect(listState, &ProjectListState::sortOrderChanged, this, &ProjectListView::rebuildResults);
  connect(listState, &ProjectListState::viewModeChanged, this, &ProjectListView::rebuildResults);
  connect(listState, &ProjectListState::isLoadingChanged, this, [this] {
    // Loaded without the project the list waited for: it takes the keyboard all the same.
    if (m_listState && !m_listState->isLoading() && std::exchange(m_takesKeyboardWhenListed, false)) {
      takeKeyboardWhenListed();
    }
  });
  connectHost();
  setOpenErrorMessage(std::nullopt);
  rebuildResults();
  refreshHeader();
  refreshAccount();
}

ProjectListView::~ProjectListView() = default;

void ProjectListView::buildStandalone() {
  auto* root = new QVBoxLayout(this);
  root->setContentsMargins(0, 28, 0, 0);
  root->setSpacing(0);
  auto* titleBar = new ProjectListTitleBar(this);
  root->addWidget(titleBar, 0, Qt::AlignHCenter);

  auto* sections = new QWidget;
  sections->setAutoFillBackground(false);
  auto* column = new QVBoxLayout(sections);
  column->setContentsMargins(24, 20, 24, 40);
  column->setSpacing(20);
  ProjectLauncherActions actions = launcherActions();
  m_header = new ProjectLauncherHeader(m_options.presentation, actions, sections);
  column->addWidget(m_header);
  column->addWidget(buildSearchField(sections), 0, Qt::AlignLeft);
  column->addWidget(buildListControls(sections, false));
  m_banner = new ProjectOpenErrorBanner(sections);
  column->addWidget(m_banner, 0, Qt::AlignLeft);
  m_resultsContent = new QWidget(sections);
  m_resultsLayout = new QVBoxLayout(m_resultsContent);
  m_resultsLayout->setContentsMargins(0, 0, 0, 0);
  m_resultsLayout->setSpacing(0);
  column->addWidget(m_resultsContent);
  column->addStretch(1);

  m_scroll = new QScrollArea(this);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The list itself takes the keyboard (its arrows move between the projects); the area around it is no Tab stop.
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(sections);
  // After setWidget, which gives the content a ground of its own: the list's ground shows through.
  sections->setAutoFillBackground(false);
  root->addWidget(m_scroll, 1);
}

void ProjectListView::buildEntryCanvas() {
  // The panel reaches 20 beyond the launcher's column on both sides so the results scroll under the cards'
  // shadows; the header keeps to the column.
  m_panel = new QWidget(this);
  m_panel->setObjectName(QStringLiteral("project-list-panel"));
  auto* panel = new QVBoxLayout(m_panel);
  panel->setContentsMargins(0, 0, 0, 0);
  panel->setSpacing(16);

  // The header keeps its own height; the results take the rest of the panel.
  m_headerBlock = new QWidget(m_panel);
  m_headerBlock->setObjectName(QStringLiteral("project-list-header-block"));
  auto* header = new QVBoxLayout(m_headerBlock);
  header->setContentsMargins(kEntryCanvasOverhang, 0, kEntryCanvasOverhang, 0);
  header->setSpacing(16);
  auto* titleRow = new QWidget(m_panel);
  titleRow->setObjectName(QStringLiteral("project-list-title-row"));
  auto* titleLayout = new QHBoxLayout(titleRow);
  titleLayout->setContentsMargins(0, 0, 0, 0);
  titleLayout->setSpacing(16);
  titleLayout->addWidget(makeProjectListHeading(titleRow));
  titleLayout->addStretch(1);
  titleLayout->addSpacing(20);
  m_titleRow = titleRow;
  header->addWidget(titleRow);

  auto* searchAndToolbar = new QWidget(m_panel);
  searchAndToolbar->setObjectName(QStringLiteral("project-list-search-and-toolbar"));
  auto* searchColumn = new QVBoxLayout(searchAndToolbar);
  searchColumn->setContentsMargins(0, 0, 0, 0);
  searchColumn->setSpacing(12);
  QWidget* search = buildSearchField(searchAndToolbar);
  search->setMinimumWidth(280);
  searchColumn->addWidget(search, 0, Qt::AlignLeft);
  searchColumn->addWidget(buildListControls(searchAndToolbar, true));
  header->addWidget(searchAndToolbar);

  // The plan prompt and the account strip fill these when the account has them.
  m_planSlot = new QWidget(m_panel);
  m_planSlot->setObjectName(QStringLiteral("project-list-plan-slot"));
  (new QVBoxLayout(m_planSlot))->setContentsMargins(0, 0, 0, 0);
  m_planSlot->hide();
  header->addWidget(m_planSlot);
  m_stripSlot = new QWidget(m_panel);
  m_stripSlot->setObjectName(QStringLiteral("project-list-strip-slot"));
  (new QVBoxLayout(m_stripSlot))->setContentsMargins(0, 0, 0, 0);
  m_stripSlot->hide();
  header->addWidget(m_stripSlot);

  m_banner = new ProjectOpenErrorBanner(m_panel);
  header->addWidget(m_banner, 0, Qt::AlignLeft);
  panel->addWidget(m_headerBlock);
  m_entryHeaderItems = {titleRow, searchAndToolbar, m_planSlot, m_stripSlot, m_banner};

  auto* results = new QWidget;
  results->setAutoFillBackground(false);
  auto* resultsColumn = new QVBoxLayout(results);
  resultsColumn->setContentsMargins(kEntryCanvasOverhang, kEntryCanvasOverhang + 16, kEntryCanvasOverhang,
                                    kEntryCanvasOverhang + 24);
  resultsColumn->setSpacing(12);
  m_resultsContent = new QWidget(results);
  m_resultsLayout = new QVBoxLayout(m_resultsContent);
  m_resultsLayout->setContentsMargins(0, 0, 0, 0);
  m_resultsLayout->setSpacing(0);
  resultsColumn->addWidget(m_resultsContent);
  resultsColumn->addStretch(1);

  m_scroll = new QScrollArea(m_panel);
  m_scroll->setFrameShape(QFrame::NoFrame);
  // The list itself takes the keyboard (its arrows move between the projects); the area around it is no Tab stop.
  m_scroll->setFocusPolicy(Qt::NoFocus);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->setWidget(results);
  // After setWidget, which gives the content a ground of its own: the canvas shows through.
  results->setAutoFillBackground(false);
  panel->addWidget(m_scroll, 1);

  const bool revealed = entryItemsShown();
  for (int index = 0; index < m_entryHeaderItems.size(); ++index) {
    if (QWidget* item = m_entryHeaderItems[index])
      item->setGraphicsEffect(new ProjectItemEntryEffect(index, revealed, item));
  }
}

ProjectLauncherActions ProjectListView::launcherActions() {
  ProjectLauncherActions actions;
  QPointer<ProjectListView> self(this);
  actions.feedback = [self] {
    if (self) self->presentFeedback();
  };
  actions.library = [self] {
    if (self) self->openLibrary();
  };
  actions.open = [self] {
    if (self) self->presentOpenPanel();
  };
  actions.newProject = [self] {
    if (self) self->setShowingNewProject(true);
  };
  return actions;
}

QWidget* ProjectListView::buildSearchField(QWidget* parent) {
  VornFoundation::SearchFieldOptions search;
  search.placeholder = tr("Search projects");
  search.text = VornFoundation::Binding<QString>([this] { return m_searchText; },
                                                 [this](const QString& text) { setSearchText(text); });
  search.accessibilityIdentifier = QStringLiteral("project-search-field");
  m_searchField = new VornFoundation::SearchField(std::move(search), parent);
  m_searchField->setMaximumWidth(kSearchFieldMaxWidth);
  return m_searchField;
}

QWidget* ProjectListView::buildListControls(QWidget* parent, bool withToolbarButtons) {
  auto* controls = new QWidget(parent);
  controls->setObjectName(QStringLiteral("project-list-controls"));
  m_sortMenu =
      new ProjectSortMenu(m_listState,
                          VornFoundation::Binding<bool>([this] { return m_sortMenuPresented; },
                                                        [this](const bool& value) { setSortMenuPresented(value); }),
                          controls);
  auto* toggle = new ProjectViewModeToggle(m_listState, controls);
  if (!withToolbarButtons) {
    auto* row = new QHBoxLayout(controls);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    row->addWidget(m_sortMenu);
    row->addWidget(toggle);
    row->addStretch(1);
    return controls;
  }
  // Over the entry canvas the controls and the launcher's buttons share one toolbar that wraps when narrow.
  auto* flow = new VornFoundation::FlowLayout(12, 12, controls);
  flow->setContentsMargins(0, 0, 0, 0);
  flow->addWidget(toggle);
  flow->addWidget(m_sortMenu);
  const ProjectToolbarButtons buttons = makeProjectToolbarButtons(launcherActions(), controls);
  m_toolbarFeedback = buttons.feedback;
  flow->addWidget(buttons.feedback);
  flow->addWidget(buttons.library);
  flow->addWidget(buttons.open);
  flow->addWidget(buttons.newProject);
  return controls;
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

  auto* hint = new QWidget(empty);
  hint->setObjectName(QStringLiteral("project-list-empty-hint"));
  hint->setAccessibleName(
      tr("Press %1 to create your first project").arg(PlatformText::shortcut(Qt::ControlModifier | Qt::Key_N)));
  auto* hintRow = new QHBoxLayout(hint);
  hintRow->setContentsMargins(0, 4, 0, 0);
  hintRow->setSpacing(4);
  hintRow->addWidget(new ProjectListKeyCap(PlatformText::modifier(Qt::ControlModifier), hint));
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

QList<ProjectStub> ProjectListView::listedProjects() const {
  if (!m_listState) return {};
  if (!m_host) return m_listState->projects();
  return ProjectListState::mergedProjects(m_listState->projects(), m_host->cloudProjects(), m_host->cloudDeviceID(),
                                          QDateTime::currentDateTimeUtc());
}

QList<ProjectStub> ProjectListView::filteredProjects() const {
  if (!m_listState) return {};
  return m_listState->filteredProjects(listedProjects(), m_searchText);
}

QString ProjectListView::accessibilityValue() const { return accessibilityValueFor(shownCount()); }

qsizetype ProjectListView::shownCount() const {
  // Without a search every project is shown, and the texts do not use the count: no filtering needed.
  return isSearching() ? filteredProjects().size() : 0;
}

QString ProjectListView::accessibilityValueFor(qsizetype shown) const {
  const qsizetype all = listedProjects().size();
  if (isSearching()) return tr("%1 of %2 projects").arg(shown).arg(all);
  return tr("%1 projects").arg(all);
}

ProjectItemInputs ProjectListView::itemInputs(const ProjectStub& project) {
  ProjectItemInputs inputs;
  inputs.project = project;
  inputs.isKeyboardFocused = m_keyboardFocusedID == project.libraryID;
  inputs.isOpening = m_openingID == project.libraryID;
  inputs.isAnotherAccounts = isAnotherAccounts(project);
  QPointer<ProjectListView> self(this);
  inputs.onOpen = [self, project] {
    if (self) self->open(project);
  };
  inputs.onReveal = [self, project] {
    if (self) self->revealInFileManager(project);
  };
  // Another account's project offers what its editor allows: opening it, and from there a copy. Nothing that would
  // change or remove the owner's files (her edits would go up into her cloud as hers).
  if (!inputs.isAnotherAccounts) {
    inputs.onDelete = [self, project] {
      if (self) self->requestDelete(project);
    };
  }
  inputs.onMoveToCloud = [self, project] {
    if (self) self->requestMoveToCloud(project);
  };
  if (!inputs.isAnotherAccounts) {
    inputs.onDeleteFromCloud = [self, project] {
      if (self) self->requestDeleteFromCloud(project);
    };
  }
  if (m_options.onEditProject && project.url && !inputs.isAnotherAccounts) {
    inputs.onEdit = [self, project] {
      if (self && self->m_options.onEditProject) self->m_options.onEditProject(project);
    };
  }
  inputs.onDownload = [self, project] {
    if (self) self->startDownload(project, false);
  };
  inputs.onCancelDownload = [self, project] {
    if (self) self->cancelDownload(project);
  };
  if (m_host) {
    // A plan without cloud storage leads the move to the plans instead.
    inputs.routesMoveToCloudToUpgrade = m_host->cloudBadgeInputs().storageLimitBytes == std::optional<qint64>(0);
    if (project.url && !project.cloudLinkage) {
      for (const CloudProjectDTO& remote : m_host->cloudProjects()) {
        if (remote.id == project.id && !remote.deletedAt) {
          inputs.isServerHeldWithoutLink = true;
          break;
        }
      }
    }
    inputs.cloudBadgeSource = [self, project] {
      if (!self || !self->m_listState || !self->m_host) return ProjectCloudBadge{};
      return self->m_listState->cloudBadge(project, self->m_host->cloudBadgeInputs(), self->m_host->isOffline());
    };
  }
  return inputs;
}

bool ProjectListView::isAnotherAccounts(const ProjectStub& project) const {
  // Another account's cloud project is that account's to change or remove: the back end would not know it for this
  // one, and what this one wrote into the bundle would go up into the owner's cloud as hers.
  if (!m_host || !project.cloudLinkage) return false;
  const std::optional<QString> account = m_host->currentUserID();
  if (!account) return false;
  return project.cloudLinkage->isAnotherAccountsFor(SignedInAccount{*account, m_host->listedCloudProjectIDs()});
}

void ProjectListView::open(ProjectStub project) {
  if (!project.isDownloaded()) {
    startDownload(project, true);
    return;
  }
  m_openingID = project.libraryID;
  refreshItemStates();
  handOver(project);
}

void ProjectListView::handOver(const ProjectStub& project) {
  if (m_options.onOpenProject) {
    m_options.onOpenProject(project);
  } else if (m_host) {
    m_host->openProject(project);
  }
}

void ProjectListView::startDownload(const ProjectStub& project, bool openWhenDone) {
  if (!project.remote || !m_host) return;
  // A second download of the same project is never started.
  if (m_host->isDownloading(project.id)) return;
  if (m_listState) m_listState->clearDownloadFailure(project.id);
  setDownloadFailure(std::nullopt);
  QPointer<ProjectListView> self(this);
  m_host->downloadProject(project, [self, project, openWhenDone](std::optional<QUrl> bundle,
                                                                 std::optional<ProjectDownloadFailure> failure) {
    if (self) self->downloadFinished(project, openWhenDone, bundle, failure);
  });
}

void ProjectListView::downloadFinished(const ProjectStub& project, bool openWhenDone, const std::optional<QUrl>& bundle,
                                       const std::optional<ProjectDownloadFailure>& failure) {
  if (failure || !bundle) {
    const ProjectDownloadFailure reason =
        failure.value_or(ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::transport));
    // A cancelled download leaves no trace.
    if (reason.kind == ProjectDownloadFailure::Kind::cancelled) return;
    if (m_listState) m_listState->recordDownloadFailure(reason, project.id);
    setDownloadFailure(DownloadFailureCandidate{project, reason});
    return;
  }
  if (!m_listState) return;
  QPointer<ProjectListView> self(this);
  m_listState->reload([self, project, openWhenDone, bundle = *bundle] {
    if (!self || !openWhenDone || !self->m_listState) return;
    // The new bundle first: another copy of the same project may be listed elsewhere.
    std::optional<ProjectStub> found;
    for (const ProjectStub& listed : self->m_listState->projects()) {
      if (listed.id == project.id && listed.url == bundle) {
        found = listed;
        break;
      }
    }
    for (const ProjectStub& listed : self->m_listState->projects()) {
      if (found) break;
      if (listed.id == project.id) found = listed;
    }
    if (!found) {
      self->setOpenErrorMessage(
          tr("\u201C%1\u201D downloaded, but this computer's project list cannot find it yet.").arg(project.name));
      return;
    }
    self->m_openingID = found->libraryID;
    self->refreshItemStates();
    self->handOver(*found);
  });
}

void ProjectListView::dismissDownloadFailure() { setDownloadFailure(std::nullopt); }

void ProjectListView::setDownloadFailure(std::optional<DownloadFailureCandidate> candidate) {
  const bool changed = candidate.has_value() || m_downloadFailure.has_value();
  m_downloadFailure = std::move(candidate);
  if (m_downloadFailureDialog) {
    m_downloadFailureDialog->hide();
    m_downloadFailureDialog->deleteLater();
    m_downloadFailureDialog = nullptr;
  }
  const std::optional<CloudDownloadFailureDialog::Copy> copy =
      m_downloadFailure ? CloudDownloadFailureDialog::Copy::make(m_downloadFailure->failure,
                                                                 m_downloadFailure->project.name)
                        : std::nullopt;
  if (copy) {
    QPointer<ProjectListView> self(this);
    const ProjectStub project = m_downloadFailure->project;
    CloudDownloadFailureDialogOptions options;
    options.projectName = project.name;
    options.copy = *copy;
    if (copy->offersRetry) {
      options.onRetry = [self, project] {
        if (!self) return;
        self->setDownloadFailure(std::nullopt);
        self->startDownload(project, false);
      };
    }
    if (copy->offersRemoveFromCloud) {
      options.onRemoveFromCloud = [self] {
        if (self) self->removeFailedDownloadFromCloud();
      };
    }
    options.onDismiss = [self] {
      if (self) self->dismissDownloadFailure();
    };
    auto* dialog = new CloudDownloadFailureDialog(std::move(options), this);
    m_downloadFailureDialog = dialog;
    presentOverlay(dialog, kDownloadFailureZ);
  }
  if (changed) Q_EMIT downloadFailureCandidateChanged();
}

void ProjectListView::cancelDownload(const ProjectStub& project) {
  if (m_host) m_host->cancelDownload(project.id);
}

void ProjectListView::revealInFileManager(const ProjectStub& project) {
  if (project.url && m_options.revealBundle) m_options.revealBundle(*project.url);
}

void ProjectListView::requestDelete(const ProjectStub& project) {
  if (isAnotherAccounts(project)) return;
  setDeleteCandidate(project);
}

void ProjectListView::cancelDelete() { setDeleteCandidate(std::nullopt); }

void ProjectListView::trashProject(const ProjectStub& project) {
  setDeleteCandidate(std::nullopt);
  if (!project.url || !m_listState) return;
  m_listState->deleteProject(*project.url, [](const std::optional<QString>& error) {
    if (error) logNonFatal(logLibrary(), QStringLiteral("Failed to move project to Trash"), *error);
  });
}

void ProjectListView::setDeleteCandidate(std::optional<ProjectStub> project) {
  const bool changed = project.has_value() != m_deleteCandidate.has_value() ||
                       (project && m_deleteCandidate && project->libraryID != m_deleteCandidate->libraryID);
  m_deleteCandidate = std::move(project);
  // Like the cloud confirmations, it grows from 98.5 % about its middle as it fades in, and goes the same way.
  const auto transition = VornFoundation::PresenceTransition::scaled(0.985, VornFoundation::PresenceAnchor::centre);
  const int milliseconds = VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds);
  if (m_deleteConfirmation && changed) {
    VornFoundation::dismissPresence(m_deleteConfirmation, transition, milliseconds);
    m_deleteConfirmation = nullptr;
  }
  if (m_deleteCandidate && !m_deleteConfirmation) {
    const ProjectStub candidate = *m_deleteCandidate;
    QPointer<ProjectListView> self(this);
    VornFoundation::Surface::ConfirmationModalOptions confirm;
    confirm.title = QStringLiteral("Move \"%1\" to Trash?").arg(candidate.name);
    confirm.message = QStringLiteral("You can restore it from the Trash in your file manager if you change your mind.");
    confirm.confirmTitle = QStringLiteral("Move to Trash");
    confirm.cancelTitle = QStringLiteral("Cancel");
    confirm.confirmRole = VornFoundation::ActionButtonRole::destructive;
    confirm.confirmSystemImage = QStringLiteral("trash");
    confirm.onConfirm = [self, candidate] {
      if (self) self->trashProject(candidate);
    };
    confirm.onCancel = [self] {
      if (self) self->cancelDelete();
    };
    auto* modal = new VornFoundation::Surface::ConfirmationModal(std::move(confirm), this);
    modal->setObjectName(QStringLiteral("project-delete-confirmation-modal"));
    modal->setAccessibleName(QStringLiteral("Delete Project Confirmation"));
    m_deleteConfirmation = modal;
    presentOverlay(modal, kDeleteConfirmationZ);
    VornFoundation::playPresence(modal, true, transition, milliseconds);
  }
  if (changed) Q_EMIT deleteCandidateChanged();
}

void ProjectListView::setOpenErrorMessage(const std::optional<QString>& message) {
  const bool changed = message != m_openErrorMessage;
  m_openErrorMessage = message;
  if (m_banner) {
    m_banner->setMessage(message.value_or(QString()));
    m_banner->setVisible(message.has_value());
  }
  placeEntryCanvasPanel();
  if (changed) Q_EMIT openErrorMessageChanged();
}

void ProjectListView::setShowingNewProject(bool showing) {
  if (showing == m_showingNewProject) return;
  m_showingNewProject = showing;
  Q_EMIT showingNewProjectChanged();
  if (showing && m_host) m_host->presentNewProjectForm();
}

bool ProjectListView::canSubmitFeedback() const { return m_host && m_host->canSubmitFeedback(); }

void ProjectListView::setFeedbackPresented(bool presented) {
  if (presented == m_feedbackPresented) return;
  m_feedbackPresented = presented;
  refreshHeader();
  Q_EMIT feedbackPresentedChanged();
  if (presented && m_host) m_host->presentFeedbackForm();
}

void ProjectListView::presentFeedback() {
  // Asked again here: the permission may have changed since the button was shown.
  if (canSubmitFeedback()) setFeedbackPresented(true);
}

void ProjectListView::openLibrary() {
  if (m_host) m_host->openLibrary();
}

void ProjectListView::presentOpenPanel() {
  if (m_host) m_host->presentOpenPanel();
}

void ProjectListView::setSortMenuPresented(bool presented) {
  if (presented == m_sortMenuPresented) return;
  m_sortMenuPresented = presented;
  if (m_sortMenu) m_sortMenu->refresh();
}

void ProjectListView::selectSortOrder(ProjectListState::SortOrder order) {
  if (m_listState) m_listState->setSortOrder(order);
  setSortMenuPresented(false);
}

QString ProjectListView::countText() const { return countTextFor(shownCount()); }

QString ProjectListView::countTextFor(qsizetype shown) const {
  const qsizetype all = listedProjects().size();
  return ProjectLauncherHeader::countText(shown, all, isSearching());
}

void ProjectListView::connectHost() {
  if (!m_host) return;
  // Each menu request is taken once and the shared flag put back, so the next request is a change again.
  auto takeNewProjectRequest = [this] {
    if (!m_host || !m_host->showNewProjectSheet()) return;
    setShowingNewProject(true);
    m_host->setShowNewProjectSheet(false);
  };
  connect(m_host, &ProjectListHost::showNewProjectSheetChanged, this, takeNewProjectRequest);
  // A request made on the way here (New Project from an open project) waits for the list that takes it.
  QMetaObject::invokeMethod(this, takeNewProjectRequest, Qt::QueuedConnection);
  connect(m_host, &ProjectListHost::feedbackRequestedChanged, this, [this] {
    if (!m_host || !m_host->feedbackRequested()) return;
    presentFeedback();
    // A request that is not allowed is dropped.
    m_host->setFeedbackRequested(false);
  });
  connect(m_host, &ProjectListHost::currentUserChanged, this, [this] {
    refreshHeader();
    // Whose each linked project is follows the account.
    refreshItemStates();
    refreshCloudForAccount();
  });
  connect(m_host, &ProjectListHost::entryRevealedChanged, this, &ProjectListView::refreshEntryAppearance);
  m_wasRevealed = m_host->isEntryRevealed();
  connect(m_host, &ProjectListHost::entryRevealedChanged, this, [this] {
    const bool revealed = m_host && m_host->isEntryRevealed();
    if (revealed == std::exchange(m_wasRevealed, revealed) || !revealed) return;
    // After the change's turn: the layer the list lies in gives its controls their focus back only then, and
    // shows the list itself (not a picture of it) once its own move in is over.
    m_takesKeyboardWhenShown = true;
    QMetaObject::invokeMethod(this, &ProjectListView::takeKeyboardOnReveal, Qt::QueuedConnection);
  });
  connect(m_host, &ProjectListHost::cloudProjectsChanged, this, &ProjectListView::rebuildResults);
  connect(m_host, &ProjectListHost::cloudBadgesChanged, this, &ProjectListView::refreshItemStates);
  // The strip counts the cloud projects and shows the storage in use.
  for (auto changed : {&ProjectListHost::accountChanged, &ProjectListHost::currentUserChanged,
                       &ProjectListHost::cloudProjectsChanged, &ProjectListHost::cloudBadgesChanged}) {
    connect(m_host, changed, this, &ProjectListView::refreshAccount);
  }
}

void ProjectListView::refreshCloudForAccount() {
  if (!m_host || !m_appeared) return;
  const std::optional<QString> key = m_host->currentUserID();
  // The account's id keys the refresh: the same account signing in again does not list twice.
  if (m_cloudRefreshKey && *m_cloudRefreshKey == key) return;
  m_cloudRefreshKey = key;
  if (key) m_host->refreshCloudProjects({});
}

void ProjectListView::refreshHeader() { refreshHeader(m_header ? shownCount() : 0); }

void ProjectListView::refreshHeader(qsizetype shown) {
  const bool feedback = canSubmitFeedback();
  if (m_header) {
    m_header->setCount(countTextFor(shown));
    m_header->setFeedback(feedback, m_feedbackPresented);
  }
  if (m_toolbarFeedback && m_toolbarFeedback->isVisibleTo(this) != feedback) {
    m_toolbarFeedback->setVisible(feedback);
    placeEntryCanvasPanel();
  }
}

bool ProjectListView::entryItemsShown() const {
  return !m_host || m_host->isEntryRevealed() || m_host->isBeneathLeavingScreen();
}

void ProjectListView::refreshEntryAppearance() {
  if (m_options.presentation != ProjectListPresentation::entryCanvas) return;
  const bool revealed = entryItemsShown();
  for (QWidget* headerItem : std::as_const(m_entryHeaderItems)) {
    if (auto* effect = headerItem ? qobject_cast<ProjectItemEntryEffect*>(headerItem->graphicsEffect()) : nullptr) {
      effect->setShown(revealed);
    }
  }
  for (QWidget* item : std::as_const(m_items)) {
    if (auto* effect = qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect())) effect->setShown(revealed);
  }
  for (int i = 0; m_resultsLayout && i < m_resultsLayout->count(); ++i) {
    QWidget* widget = m_resultsLayout->itemAt(i)->widget();
    if (auto* effect = widget ? qobject_cast<ProjectItemEntryEffect*>(widget->graphicsEffect()) : nullptr) {
      effect->setShown(revealed);
    }
  }
}

void ProjectListView::refreshItemStates() {
  for (QWidget* item : std::as_const(m_items)) {
    if (auto* card = qobject_cast<ProjectCard*>(item)) {
      card->setInputs(itemInputs(card->inputs().project));
    } else if (auto* row = qobject_cast<ProjectRow*>(item)) {
      row->setInputs(itemInputs(row->inputs().project));
    }
  }
  refreshAccessibleFocusItem();
}

void ProjectListView::refreshAccessibleFocusItem() {
  QWidget* current = nullptr;
  for (QWidget* item : std::as_const(m_items)) {
    if (auto* card = qobject_cast<ProjectCard*>(item); card && card->inputs().isKeyboardFocused) current = card;
    if (auto* row = qobject_cast<ProjectRow*>(item); row && row->inputs().isKeyboardFocused) current = row;
  }
  VornFoundation::setAccessibleFocusItem(this, current);
}

void ProjectListView::focusInEvent(QFocusEvent* event) {
  QWidget::focusInEvent(event);
  // Tab comes to a project, not to the list alone: with none highlighted the first shown one is, so that the stop
  // is told by the project's name and Space or Return opens it.
  const bool byTab = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
  // The list itself is announced once the focus has moved; its highlighted project is what the keys act on, and is
  // told after it.
  QMetaObject::invokeMethod(
      this,
      [this, byTab] {
        if (byTab && hasFocus() && !m_keyboardFocusedID) {
          if (const QList<ProjectStub> shown = filteredProjects(); !shown.isEmpty()) {
            // Told as it becomes the current one.
            m_keyboardFocusedID = shown.first().libraryID;
            refreshItemStates();
            return;
          }
        }
        VornFoundation::announceAccessibleFocusItem(this);
      },
      Qt::QueuedConnection);
}

void ProjectListView::takeKeyboardOnReveal() {
  if (!m_takesKeyboardWhenShown || !isVisible() || !m_host || !m_host->isEntryRevealed()) return;
  m_takesKeyboardWhenShown = false;
  // Back from an editor, the keyboard went with it (the layers on the way take no input): the list takes it, as
  // on its first appearance, with the project just left as its current one. A keyboard held elsewhere stays.
  if (keyboardIsElsewhere()) return;
  if (const std::optional<ProjectStub::LibraryID> left = m_host->projectJustLeft(); left && !m_keyboardFocusedID) {
    const QList<ProjectStub> shown = filteredProjects();
    if (std::any_of(shown.begin(), shown.end(), [&](const ProjectStub& project) { return project.libraryID == *left; })) {
      m_keyboardFocusedID = *left;
      refreshItemStates();
    } else {
      m_highlightWhenListed = *left;
    }
  }
  // A project not listed yet (one made in this session, while the list reloads) is waited for: the list takes the
  // keyboard as it lists it, told by that project, or once the list has loaded without it.
  m_takesKeyboardWhenListed = m_highlightWhenListed && m_listState && m_listState->isLoading();
  if (m_takesKeyboardWhenListed) return;
  takeKeyboard();
}

void ProjectListView::takeKeyboardWhenListed() {
  // After the turn the list is built in: the card of the current project is there to be told then.
  QMetaObject::invokeMethod(
      this,
      [this] {
        if (isVisible() && !keyboardIsElsewhere()) takeKeyboard();
      },
      Qt::QueuedConnection);
}

bool ProjectListView::keyboardIsElsewhere() const {
  const QWidget* focus = QApplication::focusWidget();
  return focus && focus->isVisible() && focus->window() == window() && focus != this;
}

void ProjectListView::takeKeyboard() {
  if (!hasFocus()) {
    setFocus(Qt::OtherFocusReason);
  } else {
    // Told once more as the list's current project.
    VornFoundation::announceAccessibleFocusItem(this);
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
    index = std::clamp<qsizetype>(index + offset, 0, shown.size() - 1);
    m_keyboardFocusedID = shown[index].libraryID;
  }
  refreshItemStates();
  // The highlight scrolls into view; its item is built on the way.
  if (m_resultArea && m_scroll && m_scroll->widget()) {
    const QRect item = m_resultArea->itemRect(std::max<qsizetype>(index, 0));
    const QPoint centre = m_resultArea->mapTo(m_scroll->widget(), item.center());
    m_scroll->ensureVisible(centre.x(), centre.y(), 0, item.height() / 2 + kGridSpacing);
  }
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
    case Qt::Key_Space:
      // The current project is heard as a push button, which Space presses as Return does; Space with a modifier
      // is another key's.
      if (event->modifiers() & ~Qt::KeypadModifier) {
        QWidget::keyPressEvent(event);
        return;
      }
      [[fallthrough]];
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
  const QList<ProjectStub> shown = filteredProjects();
  // Results shown again as items keep the area of items there is, whose item widgets become the new ones: thrown away
  // and built anew (the list loaded again as it appears), they would be gone as a screen reader asked about them.
  const bool showsItems = m_listState && !listedProjects().isEmpty() && !(shown.isEmpty() && isSearching()) &&
                          m_resultAreaShowsRows == (m_listState->viewMode() == ProjectListState::ViewMode::list);
  QPointer<ProjectLazyItemArea> keptArea = showsItems ? m_resultArea : nullptr;
  // The old results go later, since the click that changed the list may still be running in one of them;
  // until then they are out of the tree. They are let go of first, so that nothing of them is told as they go.
  for (int i = m_resultsLayout->count() - 1; i >= 0; --i) {
    if (keptArea && m_resultsLayout->itemAt(i)->widget() == keptArea) continue;
    QLayoutItem* item = m_resultsLayout->takeAt(i);
    if (QWidget* widget = item->widget()) {
      VornFoundation::letGo(widget);
      widget->setParent(nullptr);
    }
    delete item;
  }
  if (!keptArea) {
    m_items.clear();
    m_resultArea = nullptr;
  }

  // A highlight on a project that is no longer shown goes away.
  if (m_keyboardFocusedID && std::none_of(shown.begin(), shown.end(), [this](const ProjectStub& project) {
        return project.libraryID == *m_keyboardFocusedID;
      })) {
    m_keyboardFocusedID.reset();
  }
  // The project just left, listed only now (a project made in this session, once the list has reloaded).
  bool highlightArrived = false;
  if (m_highlightWhenListed && !m_keyboardFocusedID &&
      std::any_of(shown.begin(), shown.end(),
                  [this](const ProjectStub& project) { return project.libraryID == *m_highlightWhenListed; })) {
    m_keyboardFocusedID = std::exchange(m_highlightWhenListed, std::nullopt);
    highlightArrived = true;
  }
  if (!m_listState || listedProjects().isEmpty()) {
    QWidget* empty = buildEmptyState();
    if (m_options.presentation == ProjectListPresentation::entryCanvas) empty->setMinimumHeight(220);
    m_resultsLayout->addWidget(empty);
  } else if (shown.isEmpty() && isSearching()) {
    QLabel* line = projectListLabel(tr("No projects match \"%1\"").arg(m_searchText), VornTypography::caption,
                                    Palette::textQuaternary(), m_resultsContent);
    line->setObjectName(QStringLiteral("project-search-no-match"));
    if (m_options.presentation == ProjectListPresentation::entryCanvas) {
      QPalette palette = line->palette();
      palette.setColor(QPalette::WindowText, Palette::withOpacity(Palette::textSecondary(), 0.72));
      line->setPalette(palette);
    }
    line->setFont(VornTypography::body.font(12));
    line->setAlignment(Qt::AlignHCenter);
    line->setContentsMargins(0, 32, 0, 32);
    m_resultsLayout->addWidget(line);
  } else {
    const bool list = m_listState->viewMode() == ProjectListState::ViewMode::list;
    ProjectLazyItemArea::Shape shape;
    if (list) {
      shape = {0, kListRowSpacing, double(ProjectRow::kHeight)};
    } else {
      shape = {m_options.presentation == ProjectListPresentation::entryCanvas ? EntryCanvasGeometry::kGridMinItemWidth
                                                                              : double(kStandaloneGridMinItemWidth),
               double(kGridSpacing), double(ProjectCard::kHeight)};
    }
    const bool entryCanvas = m_options.presentation == ProjectListPresentation::entryCanvas;
    QPointer<ProjectListView> self(this);
    auto factory = [self, shown, list, entryCanvas](qsizetype index, QWidget* parent, QWidget* recycled) -> QWidget* {
      if (!self) return nullptr;
      QWidget* item = recycled;
      if (auto* row = qobject_cast<ProjectRow*>(recycled)) {
        row->setInputs(self->itemInputs(shown[index]));
      } else if (auto* card = qobject_cast<ProjectCard*>(recycled)) {
        card->setInputs(self->itemInputs(shown[index]));
      } else if (list) {
        item = new ProjectRow(self->itemInputs(shown[index]), self->m_options.thumbnailLoader, 1.0, parent);
      } else {
        auto* card = new ProjectCard(self->itemInputs(shown[index]), self->m_options.thumbnailLoader, parent);
        // Standalone, nothing but the list's own ground lies between it and the cards, so they may keep their
        // drawn grounds; over the entry canvas the canvas shows through.
        if (!entryCanvas) card->setOpaqueGround(standaloneListGround());
        item = card;
      }
      if (entryCanvas) {
        const bool revealed = self->entryItemsShown();
        if (auto* effect = qobject_cast<ProjectItemEntryEffect*>(item->graphicsEffect())) {
          effect->setIndex(kFirstResultEntryIndex + int(index));
        } else {
          item->setGraphicsEffect(new ProjectItemEntryEffect(kFirstResultEntryIndex + int(index), revealed, item));
        }
      }
      return item;
    };
    if (keptArea) {
      keptArea->replaceItems(shown.size(), shape, std::move(factory));
    } else {
      m_resultArea = new ProjectLazyItemArea(shown.size(), shape, std::move(factory), m_resultsContent);
      m_resultAreaShowsRows = list;
      connect(m_resultArea, &ProjectLazyItemArea::itemsChanged, this, [this] {
        if (!m_resultArea) return;
        m_items = m_resultArea->items();
        // An item built or reused for another project on the way carries the highlight now.
        refreshAccessibleFocusItem();
      });
      m_resultsLayout->addWidget(m_resultArea);
    }
    // The items are built now for the width the results already have, not once the layout runs later.
    if (m_resultsContent->width() > 0) {
      m_resultArea->resize(m_resultsContent->width(), m_resultArea->heightForWidth(m_resultsContent->width()));
    }
    if (isVisible()) {
      m_resultArea->show();
      m_resultArea->updateItems();
    }
  }

  if (m_options.presentation == ProjectListPresentation::entryCanvas) {
    // Over the entry canvas the results fade in after the header's items, each item a little later.
    const bool revealed = entryItemsShown();
    if (!m_resultArea) {
      for (int i = 0; i < m_resultsLayout->count(); ++i) {
        if (QWidget* widget = m_resultsLayout->itemAt(i)->widget()) {
          widget->setGraphicsEffect(new ProjectItemEntryEffect(kFirstResultEntryIndex, revealed, widget));
        }
      }
    }
  }
  // The results' own count: filtering and sorting the projects again for the header and the value would
  // repeat the work on every keystroke of a search.
  refreshHeader(shown.size());

  const QString value = accessibilityValueFor(shown.size());
  if (value != m_lastAccessibilityValue) {
    m_lastAccessibilityValue = value;
    Q_EMIT accessibilityValueChanged();
  }
  // Told as the list's current project once its card is built.
  if (highlightArrived && std::exchange(m_takesKeyboardWhenListed, false)) {
    takeKeyboardWhenListed();
  } else if (highlightArrived && hasFocus()) {
    QMetaObject::invokeMethod(
        this, [this] { VornFoundation::announceAccessibleFocusItem(this); }, Qt::QueuedConnection);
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
  if (!m_panel) return;
  const QRect panel = geometry.panel().toAlignedRect().adjusted(-kEntryCanvasOverhang, 0, kEntryCanvasOverhang, 0);
  // The header is as high as its items need at the panel's width (the toolbar wraps when narrow); the column
  // layout would give the wrapping toolbar only its one-line height.
  m_headerBlock->setFixedHeight(m_headerBlock->heightForWidth(panel.width()));
  m_panel->setGeometry(panel);
}

void ProjectListView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeEntryCanvasPanel();
}

void ProjectListView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placeEntryCanvasPanel();
  if (m_takesKeyboardWhenShown) {
    QMetaObject::invokeMethod(this, &ProjectListView::takeKeyboardOnReveal, Qt::QueuedConnection);
  }
  if (m_appeared) return;
  m_appeared = true;
  // The list holds the keyboard from its first appearance, so the arrows and Return reach it at once. Back from an
  // editor it takes it once the entry reaches it, with the project just left as its current one
  // (takeKeyboardOnReveal): taken now, it would be told by its own name, before it has a current project.
  if (m_host && m_host->projectJustLeft()) {
    m_takesKeyboardWhenShown = true;
    QMetaObject::invokeMethod(this, &ProjectListView::takeKeyboardOnReveal, Qt::QueuedConnection);
  } else {
    setFocus(Qt::OtherFocusReason);
  }
  // The list state runs its start sequence once however often a list over it appears.
  if (m_host && m_listState) m_listState->start();
  refreshCloudForAccount();
  refreshAccount();
}

void ProjectListView::paintEvent(QPaintEvent*) {
  // Over the entry canvas the canvas shows through; standalone the list has its own ground.
  if (m_options.presentation != ProjectListPresentation::standalone) return;
  QPainter painter(this);
  painter.fillRect(rect(), standaloneListGround());
}

void ProjectListView::presentOverlay(QWidget* overlay, double z) {
  if (!overlay) return;
  if (overlay->parentWidget() != this) overlay->setParent(this);
  m_overlays.removeIf([overlay](const Overlay& shown) { return !shown.widget || shown.widget == overlay; });
  m_overlays.append({overlay, z});
  overlay->installEventFilter(this);
  overlay->show();
  restackOverlays();
}

QList<QWidget*> ProjectListView::overlayStack() const {
  QList<Overlay> shown = m_overlays;
  shown.removeIf([](const Overlay& overlay) { return !overlay.widget || overlay.widget->isHidden(); });
  std::stable_sort(shown.begin(), shown.end(), [](const Overlay& a, const Overlay& b) { return a.z < b.z; });
  QList<QWidget*> stack;
  for (const Overlay& overlay : shown) stack.append(overlay.widget);
  return stack;
}

void ProjectListView::restackOverlays() {
  // Raised back to front, so the highest value ends in front whatever arrived last.
  for (QWidget* overlay : overlayStack()) overlay->raise();
}

bool ProjectListView::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Show) {
    for (const Overlay& overlay : std::as_const(m_overlays)) {
      if (overlay.widget == watched) {
        QMetaObject::invokeMethod(this, &ProjectListView::restackOverlays, Qt::QueuedConnection);
        break;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

void ProjectListView::requestMoveToCloud(const ProjectStub& project) {
  if (!m_host) return;
  if (!m_host->currentUserID()) {
    // A cloud copy belongs to an account: say so rather than doing nothing.
    setOpenErrorMessage(kMoveNeedsSignInMessage);
    return;
  }
  if (!m_host->cloudProjectsService()) return;
  setMoveToCloudCandidate(project);
  // The dialog shows the account's storage use and limit as they are now.
  m_host->refreshCloudProjects({});
}

void ProjectListView::dismissMoveToCloud() { setMoveToCloudCandidate(std::nullopt); }

void ProjectListView::setMoveToCloudCandidate(std::optional<ProjectStub> project) {
  const bool changed = project.has_value() != m_moveToCloudCandidate.has_value() ||
                       (project && m_moveToCloudCandidate && project->libraryID != m_moveToCloudCandidate->libraryID);
  m_moveToCloudCandidate = std::move(project);
  if (m_moveToCloudDialog && changed) {
    m_moveToCloudDialog->hide();
    m_moveToCloudDialog->deleteLater();
    m_moveToCloudDialog = nullptr;
  }
  if (m_moveToCloudCandidate && !m_moveToCloudDialog && m_host) {
    QPointer<ProjectListView> self(this);
    MoveToCloudDialogOptions options;
    options.stub = *m_moveToCloudCandidate;
    options.cloudProjects = m_host->cloudProjectsService();
    // The dialog records the move's failure on the list (the card's failed badge) and reloads it.
    options.listState = m_listState;
    options.isPlansLoading = m_host->account().isLoadingPlans;
    options.onDismiss = [self] {
      if (self) self->dismissMoveToCloud();
    };
    options.onOpenPlans = [self] {
      if (self && self->m_host) self->m_host->openPlansDialog();
    };
    options.onManageStorage = [self] {
      if (self) self->openCloudStoragePanel();
    };
    options.onFinished = [self, outlasting = m_host->moveEndedBySignOutReporter()](MoveToCloudOutcome outcome) {
      if (outcome.kind != MoveToCloudOutcome::Kind::failed) return;
      if (outcome.endedBySignOut && outlasting) {
        outlasting(outcome);
      } else if (self) {
        self->setOpenErrorMessage(outcome.message);
      }
    };
    auto* dialog = new MoveToCloudDialog(std::move(options), this);
    m_moveToCloudDialog = dialog;
    // The plan buttons follow the plans dialog while it is being prepared.
    QPointer<MoveToCloudDialog> shown(dialog);
    connect(m_host, &ProjectListHost::accountChanged, dialog, [self, shown] {
      if (self && shown && self->m_host) shown->setPlansLoading(self->m_host->account().isLoadingPlans);
    });
    presentOverlay(dialog, kMoveToCloudZ);
  }
  if (changed) Q_EMIT moveToCloudCandidateChanged();
}

std::optional<CloudProjectDTO> ProjectListView::remoteProject(const QUuid& id) const {
  if (!m_host) return std::nullopt;
  for (const CloudProjectDTO& remote : m_host->cloudProjects()) {
    if (remote.id == id) return remote;
  }
  return std::nullopt;
}

void ProjectListView::requestDeleteFromCloud(const ProjectStub& project) {
  if (isAnotherAccounts(project)) return;
  setDeleteFromCloudCandidate(project);
}

void ProjectListView::cancelDeleteFromCloud() { setDeleteFromCloudCandidate(std::nullopt); }

void ProjectListView::removeFailedDownloadFromCloud() {
  if (!m_downloadFailure) return;
  const ProjectStub project = m_downloadFailure->project;
  setDownloadFailure(std::nullopt);
  setDeleteFromCloudCandidate(project);
}

void ProjectListView::setDeleteFromCloudCandidate(std::optional<ProjectStub> project) {
  const bool changed = project.has_value() != m_deleteFromCloudCandidate.has_value() ||
                       (project && m_deleteFromCloudCandidate &&
                        project->libraryID != m_deleteFromCloudCandidate->libraryID);
  m_deleteFromCloudCandidate = std::move(project);
  // The confirmation grows from 98.5 % about its middle as it fades in, and goes the same way.
  const auto transition = VornFoundation::PresenceTransition::scaled(0.985, VornFoundation::PresenceAnchor::centre);
  const int milliseconds = VornFoundation::presenceMilliseconds(VornFoundation::kStateAnimationSeconds);
  if (m_deleteFromCloudConfirmation && changed) {
    VornFoundation::dismissPresence(m_deleteFromCloudConfirmation, transition, milliseconds);
    m_deleteFromCloudConfirmation = nullptr;
  }
  if (m_deleteFromCloudCandidate && !m_deleteFromCloudConfirmation) {
    const ProjectStub candidate = *m_deleteFromCloudCandidate;
    const std::optional<CloudProjectDTO> remote = remoteProject(candidate.id);
    QPointer<ProjectListView> self(this);
    DeleteFromCloudConfirmationOptions confirm;
    confirm.projectName = candidate.name;
    confirm.subject = remote && remote->hasNoHeadRevision() ? DeleteFromCloudConfirmationOptions::Subject::strandedReservation
                                                           : DeleteFromCloudConfirmationOptions::Subject::cloudCopy;
    confirm.hasLocalCopy = candidate.url.has_value();
    if (remote) confirm.bytesUsed = remote->bytesUsed;
    confirm.onConfirm = [self, candidate] {
      if (self) self->deleteFromCloud(candidate);
    };
    confirm.onCancel = [self] {
      if (self) self->cancelDeleteFromCloud();
    };
    auto* modal = new DeleteFromCloudConfirmationModal(std::move(confirm), this);
    modal->setObjectName(QStringLiteral("project-delete-from-cloud-confirmation-modal"));
    modal->setAccessibleName(QStringLiteral("Remove from Cloud Confirmation"));
    m_deleteFromCloudConfirmation = modal;
    presentOverlay(modal, kDeleteFromCloudZ);
    VornFoundation::playPresence(modal, true, transition, milliseconds);
  }
  if (changed) Q_EMIT deleteFromCloudCandidateChanged();
}

QString ProjectListView::removeFromCloudFailedText(const QString& projectName) {
  return tr("\u201C%1\u201D couldn't be removed from the cloud. It is as it was, here and in the cloud.")
      .arg(projectName);
}

void ProjectListView::deleteFromCloud(const ProjectStub& project) {
  setDeleteFromCloudCandidate(std::nullopt);
  // Asked again as it is confirmed: the account, or what its cloud lists, may have changed while it was asked.
  if (!m_host || isAnotherAccounts(project)) return;
  // The work outlives the confirmation: it holds the host and the list state, not the dialog.
  QPointer<ProjectListHost> host(m_host.data());
  QPointer<ProjectListState> listState(m_listState.data());
  QPointer<ProjectListView> self(this);
  const QString name = project.name;
  m_host->removeFromCloud(project.id, DetachTarget::fromBundleURL(project.url),
                          [self, host, listState, name](std::optional<QString> error) {
                            if (error) {
                              logNonFatal(logLibrary(),
                                          QStringLiteral("Failed to delete ") + name + QStringLiteral(" from cloud"),
                                          *error);
                              // Said on the list's line: the card stays as it was, and nothing else tells why.
                              if (self) self->setOpenErrorMessage(removeFromCloudFailedText(name));
                            }
                            // Refreshed and reloaded either way, so the list shows the cloud as it now is.
                            if (!host) return;
                            host->refreshCloudProjects([listState] {
                              if (listState) listState->reload();
                            });
                          });
}

void ProjectListView::setAccountPopoverPresented(bool presented) {
  if (presented == m_accountPopoverPresented) return;
  m_accountPopoverPresented = presented;
  Q_EMIT accountPopoverPresentedChanged();
}

void ProjectListView::openPlansFromAccountHeader() {
  if (!m_host) return;
  if (m_host->account().hasPaidPlan) {
    m_host->openPlansDialogOnPlans();
  } else {
    m_host->openPlansDialog();
  }
}

void ProjectListView::openPlansForCredits() {
  if (m_host) m_host->openPlansDialogOnPlans();
}

void ProjectListView::openCloudStoragePanel() {
  if (m_host) m_host->openCloudStoragePanel();
}

void ProjectListView::refreshCreditsOnce() {
  if (!m_host || !m_host->account().hasPaidPlan) return;
  if (m_didRequestCreditRefresh) return;
  m_didRequestCreditRefresh = true;
  m_host->refreshCreditBalance({});
}

void ProjectListView::refreshAccount() {
  if (m_options.presentation != ProjectListPresentation::entryCanvas || !m_titleRow) return;
  const ProjectListAccount account = m_host ? m_host->account() : ProjectListAccount{};
  if (m_shownAccount != account) {
    m_shownAccount = account;
    rebuildAccountParts(account);
  } else if (m_accountHeader) {
    // The same record read again (the account's events ask for it) may come with a new picture at its address.
    m_accountHeader->refreshPicture();
  }
  // The strip's refresh runs when it first shows and again whenever the paid-plan flag changes; the refresh
  // itself runs at most once per list.
  if (!m_accountRow) {
    m_creditRefreshKey.reset();
  } else if (m_appeared && m_creditRefreshKey != account.hasPaidPlan) {
    m_creditRefreshKey = account.hasPaidPlan;
    refreshCreditsOnce();
  }
}

void ProjectListView::rebuildAccountParts(const ProjectListAccount& account) {
  QPointer<ProjectListView> self(this);
  const std::function<double()> intensity = [self] {
    return self && self->m_host ? self->m_host->effectsIntensity() : 1.0;
  };
  const auto openPlans = [self] {
    if (self && self->m_host) self->m_host->openPlansDialog();
  };

  // The title row's account summary.
  ProjectAccountSummaryHeader::Inputs header;
  header.currentUser = account.user;
  header.creditBalanceText = account.creditBalanceText.value_or(QStringLiteral("--"));
  header.scheduledCancellationDate = account.scheduledCancellationDate;
  header.isBillingLoading = account.isLoadingPlans;
  header.isAccountPopoverPresented = VornFoundation::Binding<bool>(
      [self] { return self && self->m_accountPopoverPresented; },
      [self](const bool& presented) {
        if (self) self->setAccountPopoverPresented(presented);
      });
  header.onPlanSelected = [self] {
    if (self) self->openPlansFromAccountHeader();
  };
  header.onRequestPasswordReset = [self](const QString& email) {
    if (self && self->m_host) self->m_host->requestPasswordReset(email);
  };
  if (!m_accountHeader) {
    // The same pictures Settings > Account shows, from the one profile image loader.
    m_accountHeader = new ProjectAccountSummaryHeader(std::move(header), intensity,
                                                      &VornFoundation::ProfileAvatarImageLoader::shared(), m_titleRow);
    m_titleRow->layout()->addWidget(m_accountHeader);
  } else {
    m_accountHeader->setInputs(std::move(header));
  }

  // The plan prompt for a signed-in user without a paid plan.
  const bool wantsPrompt = account.user && !account.hasPaidPlan;
  if (wantsPrompt && !m_planCTA) {
    m_planCTA = new ProjectGetPlanCTA(account.isLoadingPlans, openPlans, intensity, m_planSlot);
    m_planSlot->layout()->addWidget(m_planCTA);
  } else if (!wantsPrompt && m_planCTA) {
    delete m_planCTA;
    m_planCTA = nullptr;
  }
  if (m_planCTA) m_planCTA->setLoading(account.isLoadingPlans);
  m_planSlot->setVisible(m_planCTA != nullptr);

  // The strip: credits on a paid plan, storage for a signed-in user.
  std::optional<AccountColumnModel> credits;
  if (account.hasPaidPlan) {
    credits = ProjectAccountText::creditsColumn(
        account.creditBalanceText,
        ProjectAccountText::creditsRenewalText(account.user, account.scheduledCancellationDate),
        account.isLoadingPlans, [self] {
          if (self) self->openPlansForCredits();
        });
  }
  std::optional<AccountColumnModel> storage;
  if (account.user) {
    storage = ProjectAccountText::storageColumn(
        account.cloudProjectCount, account.cloudBytesUsed, account.storageLimitBytes,
        [self] {
          if (self) self->openCloudStoragePanel();
        },
        openPlans);
    if (account.cloudUnreachable) {
      storage = ProjectAccountText::cloudUnreachableColumn(std::move(*storage));
    } else if (account.cloudListLate) {
      storage = ProjectAccountText::cloudListLateColumn(std::move(*storage));
    }
  }
  if (!credits && !storage) {
    delete m_accountRow;
    m_accountRow = nullptr;
  } else if (!m_accountRow) {
    m_accountRow = new ProjectAccountRow(std::move(credits), std::move(storage), m_stripSlot);
    m_stripSlot->layout()->addWidget(m_accountRow);
  } else {
    m_accountRow->setColumns(std::move(credits), std::move(storage));
  }
  m_stripSlot->setVisible(m_accountRow != nullptr);
  placeEntryCanvasPanel();
}

}  // namespace vorn
