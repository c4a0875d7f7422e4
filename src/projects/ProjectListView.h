#pragma once

#include "backend/records/CloudProjectRecords.h"
#include "cloud/ProjectDownloadFailure.h"
#include "cloud/ProjectListState.h"
#include "projects/ProjectItemPresentation.h"
#include "projects/ProjectListHost.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QUrl>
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

class AccountColumn;
class ProjectAccountRow;
class ProjectAccountSummaryHeader;
class ProjectGetPlanCTA;
struct ProjectLauncherActions;
class ProjectLauncherHeader;
class ProjectLazyItemArea;
class ProjectListHost;
class ProjectOpenErrorBanner;
class ProjectSortMenu;
class UniformFlowGrid;

enum class ProjectListPresentation { standalone, entryCanvas };

// The project launcher: a header, a search field and the list controls over the projects of the list state as
// rows or cards, the empty state when there are none and a line saying so when a search matches none.
// Standalone it fills the window under a title bar as one scrolling column; over the entry canvas it is a
// panel placed from the window's size whose header parts fade in once the entry animation reaches the list.
// The root is one element for assistive technologies whose value counts the projects shown.
//
// The application reaches it through its host: the New Project and Send Feedback menu flags, the signed-in
// account (the cloud list is refreshed for each account), the library route, the open panel and cloud
// downloads. Without a host the list only shows its state (the design gallery, item tests). Main thread only.
class ProjectListView : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QString accessibilityValue READ accessibilityValue NOTIFY accessibilityValueChanged)

 public:
  struct Options {
    ProjectListPresentation presentation = ProjectListPresentation::standalone;
    // How an opened project is handed over; the host's openProject when absent.
    std::function<void(const ProjectStub&)> onOpenProject;
    ProjectThumbnailLoader thumbnailLoader = defaultProjectThumbnailLoader();
    ProjectListHost* host = nullptr;
    // Shows a bundle in the file manager.
    std::function<void(const QUrl&)> revealBundle;
    // Shows the form that changes a local project; without it the items offer no edit.
    std::function<void(const ProjectStub&)> onEditProject;
  };

  // A failed download the list explains; one at a time.
  struct DownloadFailureCandidate {
    ProjectStub project;
    ProjectDownloadFailure failure;
  };

  ProjectListView(ProjectListState* listState, Options options, QWidget* parent = nullptr);
  ~ProjectListView() override;

  ProjectListState* listState() const { return m_listState; }
  ProjectListPresentation presentation() const { return m_options.presentation; }

  QString searchText() const { return m_searchText; }
  void setSearchText(const QString& text);
  // The search is on only when the text is not blank once trimmed.
  bool isSearching() const;
  // The local bundles merged with the host's cloud projects (the local bundles alone without a host).
  QList<ProjectStub> listedProjects() const;
  QList<ProjectStub> filteredProjects() const;

  // "N projects", or "M of N projects" while searching.
  QString accessibilityValue() const;
  // The card columns of the entry-canvas grid for the current size; 1 until the launcher is first laid out.
  int entryCanvasGridColumnCount() const { return m_entryCanvasGridColumnCount; }
  QRect entryCanvasPanelGeometry() const;

  // The project the arrow keys have highlighted, if it is still shown.
  std::optional<ProjectStub::LibraryID> keyboardFocusedProjectID() const { return m_keyboardFocusedID; }
  std::optional<ProjectStub::LibraryID> openingProjectID() const { return m_openingID; }

  // The error line under the controls; absent hides it, an empty text still shows it.
  const std::optional<QString>& openErrorMessage() const { return m_openErrorMessage; }
  void setOpenErrorMessage(const std::optional<QString>& message);

  // The new-project form: turning this on asks the host for the form once; its dismissal turns it off.
  bool isShowingNewProject() const { return m_showingNewProject; }
  void setShowingNewProject(bool showing);
  // The feedback form: turning this on asks the host for the form once; its dismissal turns it off.
  bool isFeedbackPresented() const { return m_feedbackPresented; }
  void setFeedbackPresented(bool presented);
  // A user is signed in and may send feedback.
  bool canSubmitFeedback() const;
  // Shows the feedback form only while feedback is allowed.
  void presentFeedback();
  void openLibrary();
  void presentOpenPanel();

  bool isSortMenuPresented() const { return m_sortMenuPresented; }
  void setSortMenuPresented(bool presented);
  // Sets the order only when it differs, and closes the sort menu in every case.
  void selectSortOrder(ProjectListState::SortOrder order);

  // A project without a local bundle is downloaded and then opened; a local one is marked as opening and
  // handed over. Takes its own copy: the item whose action calls it is given new inputs while it runs.
  void open(ProjectStub project);
  // Downloads a cloud project unless one of it is already running; opens it afterwards when asked.
  void startDownload(const ProjectStub& project, bool openWhenDone);
  void cancelDownload(const ProjectStub& project);
  // Shows a local project's bundle in the file manager; a cloud-only project has none.
  void revealInFileManager(const ProjectStub& project);
  // The project whose move to the Trash is being confirmed; the confirmation shows while one is set.
  const std::optional<ProjectStub>& deleteCandidate() const { return m_deleteCandidate; }
  // A card's or row's Delete: asks for the confirmation.
  void requestDelete(const ProjectStub& project);
  // The confirmation's Cancel.
  void cancelDelete();
  // The confirmation's Move to Trash: the confirmation closes at once, then the bundle goes to the Trash and the
  // list drops it. A failure is logged and leaves the project listed; a project without a bundle is left alone.
  void trashProject(const ProjectStub& project);
  QWidget* deleteConfirmation() const { return m_deleteConfirmation; }
  const std::optional<DownloadFailureCandidate>& downloadFailureCandidate() const { return m_downloadFailure; }
  // The dialog that explains the pending failed download, over the list; none without one (or for a cancelled
  // download, which is no failure).
  QWidget* downloadFailureDialog() const { return m_downloadFailureDialog; }
  // The dialog's Close: the failure is no longer pending.
  void dismissDownloadFailure();

  // --- The overlay layer: forms, confirmations and dialogs over the list, each in front of those with a lower
  // stacking value whatever order they arrived in. ---
  static constexpr double kNewProjectZ = 1000;
  static constexpr double kEditProjectZ = 1001;
  static constexpr double kDeleteConfirmationZ = 1002;
  static constexpr double kMoveToCloudZ = 1003;
  static constexpr double kFeedbackZ = 1004;
  static constexpr double kDeleteFromCloudZ = 1005;
  static constexpr double kDownloadFailureZ = 1006;
  // Shows `overlay` over the list at stacking value `z`; it leaves the layer when it is deleted or hidden.
  void presentOverlay(QWidget* overlay, double z);
  // The overlays shown now, back to front.
  QList<QWidget*> overlayStack() const;

  // A card's or row's Move to Cloud: the list's move dialog shows over it (signed out, the open-error line says
  // what is needed instead). The dialog records a failed move on the list, which then shows the card's failed
  // badge, and reloads the list; the failure's message goes to the open-error line, once.
  void requestMoveToCloud(const ProjectStub& project);
  // The project whose move is being confirmed; the dialog shows while one is set.
  const std::optional<ProjectStub>& moveToCloudCandidate() const { return m_moveToCloudCandidate; }
  QWidget* moveToCloudDialog() const { return m_moveToCloudDialog; }
  // The dialog's dismissal.
  void dismissMoveToCloud();
  static inline const QString kMoveNeedsSignInMessage =
      QStringLiteral("Sign in to move projects to the cloud. Your projects stay on this computer until you do.");
  // The project whose removal from the cloud is being confirmed; the confirmation shows while one is set.
  const std::optional<ProjectStub>& deleteFromCloudCandidate() const { return m_deleteFromCloudCandidate; }
  void requestDeleteFromCloud(const ProjectStub& project);
  void cancelDeleteFromCloud();
  QWidget* deleteFromCloudConfirmation() const { return m_deleteFromCloudConfirmation; }
  // The confirmation's Remove: closes it at once, then deletes the cloud copy. A refusal is logged; the cloud list
  // is refreshed and the list reloaded either way.
  void deleteFromCloud(const ProjectStub& project);
  // The first cloud project listed with `id`.
  std::optional<CloudProjectDTO> remoteProject(const QUuid& id) const;
  // What the list's line says when a removal from the cloud failed.
  static QString removeFromCloudFailedText(const QString& projectName);
  // The failure dialog's Remove from Cloud: the dialog makes way for the removal's confirmation.
  void removeFailedDownloadFromCloud();

  // --- The account header, the plan prompt and the account strip (over the entry canvas) ---
  bool isAccountPopoverPresented() const { return m_accountPopoverPresented; }
  void setAccountPopoverPresented(bool presented);
  ProjectAccountSummaryHeader* accountHeader() const { return m_accountHeader; }
  // Present for a signed-in user without a paid plan.
  ProjectGetPlanCTA* getPlanCallToAction() const { return m_planCTA; }
  // Present while it has a column: credits on a paid plan, storage for a signed-in user.
  ProjectAccountRow* accountStatusStrip() const { return m_accountRow; }
  // The credit balance is refreshed at most once per list, when the strip shows on a paid plan.
  bool didRequestCreditRefresh() const { return m_didRequestCreditRefresh; }
  void openPlansFromAccountHeader();
  void openPlansForCredits();
  void openCloudStoragePanel();

  // "N compositions", or "M of N compositions" while searching.
  QString countText() const;

  VornFoundation::SearchField* searchField() const { return m_searchField; }
  ProjectSortMenu* sortMenu() const { return m_sortMenu; }
  ProjectOpenErrorBanner* openErrorBanner() const { return m_banner; }
  // The item widgets of the results that exist now, in order (cards in grid mode, rows in list mode).
  QList<QWidget*> resultItems() const { return m_items; }

 Q_SIGNALS:
  void accessibilityValueChanged();
  void openErrorMessageChanged();
  void showingNewProjectChanged();
  void feedbackPresentedChanged();
  void downloadFailureCandidateChanged();
  void deleteCandidateChanged();
  void deleteFromCloudCandidateChanged();
  void moveToCloudCandidateChanged();
  void accountPopoverPresentedChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;

 private:
  void buildStandalone();
  void buildEntryCanvas();
  QWidget* buildSearchField(QWidget* parent);
  QWidget* buildListControls(QWidget* parent, bool withToolbarButtons);
  QWidget* buildEmptyState();
  ProjectLauncherActions launcherActions();
  void connectHost();
  void rebuildResults();
  void refreshHeader();
  void refreshHeader(qsizetype shown);
  // How many projects the search shows; 0 without a search, where neither text needs it.
  qsizetype shownCount() const;
  QString countTextFor(qsizetype shown) const;
  QString accessibilityValueFor(qsizetype shown) const;
  void refreshEntryAppearance();
  // Whether the entry-canvas items are drawn: once the entry is revealed, and beneath a screen leaving over the list.
  bool entryItemsShown() const;
  void takeKeyboardOnReveal();
  void takeKeyboardWhenListed();
  // Whether the keyboard is on another shown control of this window, where it stays.
  bool keyboardIsElsewhere() const;
  // Takes the keyboard, told by the current project; already holding it, tells that project again.
  void takeKeyboard();
  void refreshCloudForAccount();
  void placeEntryCanvasPanel();
  ProjectItemInputs itemInputs(const ProjectStub& project);
  // Whether the project is another account's cloud project for the account signed in, which may then only open
  // and reveal it (CloudLinkage::isAnotherAccountsFor, by what the account's cloud lists).
  bool isAnotherAccounts(const ProjectStub& project) const;
  void handOver(const ProjectStub& project);
  void downloadFinished(const ProjectStub& project, bool openWhenDone, const std::optional<QUrl>& bundle,
                        const std::optional<ProjectDownloadFailure>& failure);
  void moveKeyboardFocus(int key);
  void setDeleteCandidate(std::optional<ProjectStub> project);
  void setDownloadFailure(std::optional<DownloadFailureCandidate> candidate);
  void refreshItemStates();
  // Names the highlighted project's item as the list's current one for assistive technology.
  void refreshAccessibleFocusItem();
  void setDeleteFromCloudCandidate(std::optional<ProjectStub> project);
  void setMoveToCloudCandidate(std::optional<ProjectStub> project);
  void restackOverlays();
  void refreshAccount();
  void rebuildAccountParts(const ProjectListAccount& account);
  void refreshCreditsOnce();
  bool eventFilter(QObject* watched, QEvent* event) override;

  QPointer<ProjectListState> m_listState;
  Options m_options;
  QPointer<ProjectListHost> m_host;
  QString m_searchText;
  QString m_lastAccessibilityValue;
  int m_entryCanvasGridColumnCount = 1;
  std::optional<ProjectStub::LibraryID> m_keyboardFocusedID;
  // The project to make current once it is listed (see takeKeyboardOnReveal).
  std::optional<ProjectStub::LibraryID> m_highlightWhenListed;
  std::optional<ProjectStub::LibraryID> m_openingID;
  std::optional<QString> m_openErrorMessage;
  bool m_showingNewProject = false;
  bool m_feedbackPresented = false;
  bool m_sortMenuPresented = false;
  std::optional<DownloadFailureCandidate> m_downloadFailure;
  QPointer<QWidget> m_downloadFailureDialog;
  std::optional<ProjectStub> m_deleteCandidate;
  QPointer<QWidget> m_deleteConfirmation;
  std::optional<ProjectStub> m_deleteFromCloudCandidate;
  QPointer<QWidget> m_deleteFromCloudConfirmation;
  std::optional<ProjectStub> m_moveToCloudCandidate;
  QPointer<QWidget> m_moveToCloudDialog;
  struct Overlay {
    QPointer<QWidget> widget;
    double z = 0;
  };
  QList<Overlay> m_overlays;
  bool m_accountPopoverPresented = false;
  bool m_didRequestCreditRefresh = false;
  // The paid-plan flag the strip's refresh last ran for; unset while no strip is shown.
  std::optional<bool> m_creditRefreshKey;
  // What the account parts show now; they are built again only when it changes.
  std::optional<ProjectListAccount> m_shownAccount;
  QWidget* m_titleRow = nullptr;
  ProjectAccountSummaryHeader* m_accountHeader = nullptr;
  QWidget* m_planSlot = nullptr;
  QWidget* m_stripSlot = nullptr;
  ProjectGetPlanCTA* m_planCTA = nullptr;
  ProjectAccountRow* m_accountRow = nullptr;
  // The account the cloud list was last refreshed for; unset until the list first appears.
  std::optional<std::optional<QString>> m_cloudRefreshKey;
  bool m_appeared = false;
  // Whether the entry had reached the list at the last look, so that the list takes the keyboard when it does.
  bool m_wasRevealed = false;
  // The entry has reached the list, which takes the keyboard once it is on screen itself.
  bool m_takesKeyboardWhenShown = false;
  // The list waits for the project just left to be listed before it takes the keyboard.
  bool m_takesKeyboardWhenListed = false;
  VornFoundation::SearchField* m_searchField = nullptr;
  ProjectLauncherHeader* m_header = nullptr;
  QWidget* m_toolbarFeedback = nullptr;
  ProjectSortMenu* m_sortMenu = nullptr;
  ProjectOpenErrorBanner* m_banner = nullptr;
  QList<QWidget*> m_entryHeaderItems;
  QScrollArea* m_scroll = nullptr;
  QWidget* m_panel = nullptr;
  QWidget* m_headerBlock = nullptr;
  QVBoxLayout* m_resultsLayout = nullptr;
  QWidget* m_resultsContent = nullptr;
  QPointer<ProjectLazyItemArea> m_resultArea;
  // Whether the area's items are rows (the list view) rather than cards.
  bool m_resultAreaShowsRows = false;
  QList<QWidget*> m_items;
};

}  // namespace vorn
