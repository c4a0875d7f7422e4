#pragma once

#include "editor/CanvasSearchState.h"
#include "editor/CanvasState.h"
#include "editor/EditingMode.h"
#include "editor/EditorExporter.h"
#include "editor/EditorPlayer.h"
#include "editor/EditorPreviewFrameService.h"
#include "editor/EditorSection.h"
#include "editor/FrameExtraction.h"
#include "editor/ScheduledWork.h"
#include "editor/TimelineState.h"
#include "editor/VideoFrameCache.h"
#include "editor/WaveformCache.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "media/recording/MicrophoneAuthorization.h"
#include "media/recording/RecordingAudioSource.h"
#include "model/CanvasCardDragPayload.h"
#include "model/GenerationRequest.h"
#include "model/LibraryItem.h"
#include "model/Project.h"
#include "modifiers/InspectorKind.h"
#include "platform/WorkActivityRegistry.h"
#include "render/frame/IdleSweepDriver.h"
#include "storage/Autosaver.h"
#include "storage/CloudLinkage.h"
#include "storage/HistoryStore.h"
#include "storage/OpeningTimeline.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectStub.h"
#include "storage/SaveScheduler.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QFileSystemWatcher;

namespace vorn {

class BundleFolder;
class CanvasVoiceRecordingSession;
class EditorCloudLink;
struct EditorCloudEnvironment;
class EditorExport;
class OutlivingExport;
class EditorGeneration;
class EditorInterfaceFlags;
class EditorPlayback;
class GenerationHost;
class GenerationService;
class CacheBudgetCoordinator;
class HardwareProfile;
class ImageThumbnailCache;
class LibraryService;
class SystemPromptsStore;
class TextStudioState;
class TimelineVoiceOverSession;
class VoiceRecorderController;

// The editor of one open project: it opens the project's bundle, owns the live canvas and timeline
// states, the undo history and the autosaver, records an undo step before every edit, keeps the
// project saved, drives the program monitor's player and paused picture, keeps the canvas and timeline
// selections apart and closes in order. The editor view creates one per opened project and releases
// it after close(). Main thread only; every wait goes through the injected scheduler and clock.
class EditorState : public QObject {
  Q_OBJECT

 public:
  // How an editor reaches the cloud for a cloud-linked bundle (editor/EditorCloudLink.h).
  using CloudEnvironment = EditorCloudEnvironment;

  // The services and clocks an editor works with. Player and preview service may be absent (nothing
  // plays and no paused picture is produced); the scheduler and the clock are required.
  struct Environment {
    std::shared_ptr<SaveScheduler> scheduler;
    // Wall-clock seconds, read by the value-gesture folding.
    std::function<double()> wallClock;
    std::shared_ptr<EditorPlayer> player;
    std::shared_ptr<EditorPreviewFrameService> previewFrameService;
    // Observability failure events: the name and its attributes.
    std::function<void(const QString& name, const QVariantMap& attributes)> eventSink;
    // Measures the duration in seconds of a video or audio file; blocks, so it runs off the main thread.
    // Absent until the media services exist: then no durations are backfilled.
    std::function<std::optional<double>(const QUrl& file, Asset::AssetType type)> measureMediaDuration;
    // The machine the history depth and the media caches scale by; required when either joins the cache budget.
    HardwareProfile* hardwareProfile = nullptr;
    // The image thumbnails the editor's views and its canvas decode through; unset: the process's cache (the
    // cache sits in the canvas library, above this one, so the views resolve it).
    ImageThumbnailCache* imageThumbnails = nullptr;
    // The history depth this machine affords (50 scaled by the hardware profile, at least 25).
    int historyDepth = HistoryStore::kBaseDepth;
    // Whether the undo history joins the application's cache budget: registered with the cache budget
    // coordinator, its depth re-read from the hardware profile at every budget change.
    bool historyJoinsCacheBudget = false;
    // The cache budget the history and the media caches join; required when either joins it.
    CacheBudgetCoordinator* cacheBudget = nullptr;
    // Whether the waveform and video frame caches join the cache budget and trim on the hardware profile's
    // budget changes.
    bool mediaCachesJoinCacheBudget = false;
    // Writes the editor's exports; none means the export engine.
    EditorExporter exporter;
    // Counts the source channels of a timeline's master audio mix for the export dialog's hint; none
    // means the export engine's mix.
    ExportChannelCounter exportChannelCounter;
    // Runs the check of an export's media; none means the quick jobs' pool (EditorExport).
    ExportMediaChecker exportMediaChecker;
    // The application's own files outside its standard folders, which no export writes over (EditorExport).
    std::function<QStringList()> moreApplicationFiles;
    // Takes the running exports the editor lets go of (put away, or still running as it closes), which then go on
    // to their ends (EditorExport); unset, the close stops them.
    std::function<void(std::shared_ptr<OutlivingExport>)> receiveOutlivingExport;
    // The input of the editor's voice takes and how its permission is read; unset means the input device
    // chosen in the settings and the platform's permission.
    std::function<std::shared_ptr<RecordingAudioSource>()> microphoneSource;
    std::optional<MicrophoneAuthorization> microphoneAuthorization;
    // The user's media Library; unset means the application's shared one.
    std::function<LibraryService&()> library;
    // Makes the editor's generation client; unset means one on the application's services.
    std::function<std::unique_ptr<GenerationService>()> makeGenerationService;
    // The cloud side of a linked bundle (editor/EditorCloudLink.h); none keeps every project local.
    std::shared_ptr<const CloudEnvironment> cloud;
    // The document the projects library read when it opened the bundle at this path just before (called once, on
    // the main thread, as the first load starts): the load then decodes the bundle again only when it has changed
    // since. Unset, or nothing, reads it afresh.
    std::function<std::optional<ProjectDocumentIO::ReadDocument>(const QString& bundlePath)> openedDocument;
    // Calls `then` on the main thread once the application is no longer opening the bundle at this path (at once
    // when it is not): the first load waits so for the open's read, which it then takes. Unset waits for nothing.
    std::function<void(const QString& bundlePath, std::function<void()> then)> afterOpening;
    // Calls `then` on the main thread with what draws the first picture of the bundle at this path, once the
    // application's open of it has read that from the document's text (at once when it has, even after the open
    // ended), or with nothing when the open reads none or there was none. The program monitor then shows that picture
    // while the rest of the document is decoded. Unset: the first picture waits for the load.
    std::function<void(const QString& bundlePath, std::function<void(std::optional<OpeningTimeline>)> then)>
        openingTimeline;
    // Calls `then` on the main thread once the editor's entrance on the screen has come to rest (at once when it
    // has). The load of a project whose first picture showed ahead of it (a large one) waits so: applying it holds the
    // main thread for a good part of a second on a busy machine, which would stop the entrance's motion midway, and
    // the first picture it brings with it. Unset waits for nothing.
    std::function<void(std::function<void()> then)> afterEntrance;
    // Hands back to the system what the allocator holds freed (called off the main thread, at rest after
    // changes); unset means the platform's releaseFreedMemoryAside.
    std::function<void()> releaseFreedMemory;

    // The real scheduler and the system clock, the machine's history depth in the cache budget and
    // failure events sent to the observability facade, without player or preview service. The machine is
    // `hardware` and the budget `cacheBudget`, the process's profile and coordinator when none.
    static Environment standard(HardwareProfile* hardware = nullptr, CacheBudgetCoordinator* cacheBudget = nullptr);
  };

  // What edits, undo and redo need (editor/EditingMode.h).
  using EditingMode = vorn::EditingMode;

  enum class ProjectLoadPhase { preparing, readingFile, restoringState, finalizing };

  struct TransientMessage {
    enum class Kind { info, success, warning, error };
    // One button offered with the message; `perform` runs on the main thread.
    struct Action {
      enum class Role { primary, secondary };
      QString title;
      Role role = Role::primary;
      std::function<void()> perform;
    };
    QUuid id;
    QString text;
    Kind kind = Kind::info;
    std::optional<Action> action;
  };

  enum class SelectionSurface { canvas, timeline };

  struct ChromaKeyEyedropperRequest {
    QUuid clipID;
    QUuid modifierID;
    friend bool operator==(const ChromaKeyEyedropperRequest&, const ChromaKeyEyedropperRequest&) = default;
  };

  // The open crop and rotate editor; `id` is new for every request and not compared.
  struct CropRotateEditRequest {
    QUuid id;
    QUuid clipID;
    QUuid modifierID;
    friend bool operator==(const CropRotateEditRequest& a, const CropRotateEditRequest& b) {
      return a.clipID == b.clipID && a.modifierID == b.modifierID;
    }
  };

  struct InspectorTarget {
    enum class Kind { none, canvasCard, timelineClip, multipleCards, multipleClips };
    Kind kind = Kind::none;
    QList<QUuid> ids;
    // For multipleCards: the cards' common kind, else generic.
    InspectorKind cardKind = InspectorKind::generic;
    friend bool operator==(const InspectorTarget&, const InspectorTarget&) = default;
  };

  static constexpr std::chrono::milliseconds kInitialLoadDelay{340};
  static constexpr std::chrono::milliseconds kCanvasGesturePoll{120};
  static constexpr std::chrono::milliseconds kWiringDelay{16};
  // The longest a load waits to be applied for the opening's picture still being drawn.
  static constexpr std::chrono::milliseconds kOpeningLookWaitLimit{1500};
  // What the work after a change frees (the history's encoding, the save's text, the journal's write, the
  // re-rendered pictures: several times a large project's size, on many threads) goes back to the system once
  // the project has been left alone this long, by which time its save is written; while changes keep coming,
  // at least once this often.
  static constexpr std::chrono::milliseconds kFreedMemoryRestAfterChange{4000};
  static constexpr std::chrono::milliseconds kFreedMemoryLongestWait{6000};
  static constexpr std::chrono::milliseconds kHydrationCooldown{1800};
  static constexpr std::chrono::milliseconds kFollowUpSettle{450};
  static constexpr std::chrono::milliseconds kSaveFailureToastTime{8000};
  // Long enough to read the names of the clips that reading moved.
  static constexpr std::chrono::milliseconds kLoadRepairToastTime{20000};
  static constexpr double kValueGestureFoldSeconds = 2.0;
  static constexpr double kMinimumZoom = 0.15;
  static constexpr double kMaximumZoom = 2.0;

  EditorState(ProjectStub project, EditorWorkspaceSectionStore workspaceSectionStore, Environment environment,
              QObject* parent = nullptr);
  ~EditorState() override;

  // ---- Project and live states ------------------------------------------------------------------
  const ProjectStub& project() const { return m_project; }
  // Where the bundle is: where it was opened, or where its folder was found after the file manager moved it.
  const std::optional<QString>& projectPath() const { return m_projectPath; }
  const Project& fullProject() const { return m_fullProject; }
  CanvasState& canvasState() { return *m_canvasState; }
  TimelineState& timelineState() { return *m_timelineState; }
  HistoryStore& historyStore() { return *m_historyStore; }
  Autosaver& autosaver() { return *m_autosaver; }
  // The scheduler every wait of this editor goes through; views that wait on the editor's behalf use it too.
  SaveScheduler& scheduler() const { return *m_env.scheduler; }

  // ---- Cloud link ---------------------------------------------------------------------------------
  // The sync engine, the edit lease, the event stream and its pulls, forks and the detach of a deleted cloud copy.
  EditorCloudLink& cloudLink() { return *m_cloudLink; }
  const EditorCloudLink& cloudLink() const { return *m_cloudLink; }

  // ---- Voice recording ---------------------------------------------------------------------------
  // The canvas recorder and the timeline's voice-over, each created with the editor and living as long.
  CanvasVoiceRecordingSession& canvasRecordingSession() { return *m_canvasRecordingSession; }
  TimelineVoiceOverSession& voiceOverSession() { return *m_voiceOverSession; }
  // Whether a recording of the kind may start: the other kind must not be capturing (nor, for the canvas
  // recorder, holding an unplaced take). A refusal shows a warning toast.
  bool canStartRecording(bool canvas);
  // Opens the canvas recorder at a canvas view point; whether it opened.
  bool openCanvasRecorder(const QPointF& screenPoint);
  // A recording dragged from the rail and dropped at a canvas view point.
  bool startRailRecording(const QPointF& screenPoint);
  // A voice recorder on the editor's scheduler and clock that records from `source` (none: the microphone).
  std::unique_ptr<VoiceRecorderController> makeVoiceRecorder(
      std::function<std::shared_ptr<RecordingAudioSource>()> source = {}) const;
  // The microphone permission as it stands; reading it never asks the user.
  MicrophoneAuthorization::Status microphoneAuthorizationStatus() const;

  // ---- Canvas search ------------------------------------------------------------------------------
  CanvasSearchState& canvasSearch() { return *m_canvasSearch; }
  void openCanvasSearch();
  void closeCanvasSearch();
  // Selects the card alone and centres it (when the canvas has a size), then closes the search.
  void revealCanvasSearchResult(const QUuid& cardID);
  QHash<QUuid, QString> tagNamesByID() const;

  // A canvas card started or stopped playing: the idle work restarts its wait.
  void noteCardPlaybackActivity();
  bool isAnyCardPlaying() const;

  // ---- Idle sweep and running work ----------------------------------------------------------------
  // The running work of this editor (preview renders, the idle cache sweep) for the work indicator.
  WorkActivityRegistry& workActivity() { return *m_workActivity; }

  // ---- Media caches -------------------------------------------------------------------------------
  // The project's waveform envelopes and filmstrip frames, for the timeline and the canvas views.
  WaveformCache& waveformCache() { return *m_waveformCache; }
  // The same cache, for views that keep it (or a weak reference to it) beyond one call.
  const std::shared_ptr<WaveformCache>& sharedWaveformCache() const { return m_waveformCache; }
  VideoFrameCache& videoFrameCache() { return *m_videoFrameCache; }
  // The machine the editor scales by and the image thumbnail cache its views decode through, as the environment
  // gave them; none: the views take the process's.
  HardwareProfile* hardwareProfile() const { return m_env.hardwareProfile; }
  ImageThumbnailCache* imageThumbnails() const { return m_env.imageThumbnails; }
  // The idle sweep over the frame engine's disk cache; none without a frame engine or once closed.
  IdleSweepDriver* idleSweepDriver() { return m_idleSweepDriver.get(); }

  // ---- Loading ------------------------------------------------------------------------------------
  bool isLoadingProject() const { return m_isLoadingProject; }
  const std::optional<QString>& projectLoadErrorMessage() const { return m_projectLoadErrorMessage; }
  ProjectLoadPhase projectLoadPhase() const { return m_projectLoadPhase; }
  bool isCanvasHydrating() const { return m_isCanvasHydrating; }
  const QSet<QUuid>& assetIDsAtLoad() const { return m_assetIDsAtLoad; }
  const QSet<QUuid>& missingAssetIDs() const { return m_missingAssetIDs; }
  // The first load, 0.34 s after the view asks; then the retry from the load-error screen.
  void startInitialLoad();
  void retryProjectLoad();
  // Reads a bundle (migration rewrite under the bundle lock). Blocks: runs off the main thread.
  struct BundleContents {
    Project project;
    std::optional<CloudLinkage> cloudLinkage;
    // What reading changed in the document so it could be opened, told to the user once it shows.
    QStringList repairs;
    // The bundle holds this very project: reading it repaired, migrated or rewrote nothing.
    bool heldAsRead = false;
    // Something other than a folder stands at the bundle's "assets": the project saves, but media are not copied in.
    bool assetsFolderBlocked = false;
  };
  // With `opened`, the document read when the project was opened (see Environment::openedDocument): taken as it is
  // when the bundle still holds its bytes. With `opener` (the account signed in, or none), a linked bundle is
  // migrated on disk only when its link names that account, as the projects library's open does
  // (ProjectsLibrary::openBundle); otherwise in memory only.
  static BundleContents readProjectBundle(const QString& bundlePath,
                                          const ProjectDocumentIO::ReadDocument* opened = nullptr,
                                          const std::optional<std::optional<QString>>& opener = std::nullopt);
  // The same reader for a bundle the cloud side changed (a pull, a fork); none when it cannot be read.
  static std::optional<BundleContents> reloadBundle(const QString& bundlePath);

  // ---- Sections -----------------------------------------------------------------------------------
  EditorSection activeSection() const { return m_activeSection; }
  void setActiveSection(EditorSection section);
  bool shouldResolveWorkspaceSectionAfterLoad() const { return m_shouldResolveWorkspaceSectionAfterLoad; }
  // While activeSectionChanged is told of the section a load (or the opening's first picture) chose for the project,
  // rather than one a person or an action chose: the views show it at once.
  bool isSectionChosenByLoad() const { return m_sectionChosenByLoad; }
  void resolveWorkspaceSectionAfterLoad(const Project& project);

  // ---- History ------------------------------------------------------------------------------------
  EditingMode editingMode() const { return m_editingMode; }
  void setEditingMode(const EditingMode& mode);
  bool suppressHistoryRecord() const { return m_suppressHistoryRecord; }
  const std::optional<QString>& agentUndoLabel() const { return m_agentUndoLabel; }
  void setAgentUndoLabel(const std::optional<QString>& label);
  qint64 undoCoalescingDepth() const { return m_undoCoalescingDepth; }
  // Called before every change; false means the change must not happen.
  bool recordHistory(std::optional<EditorSection> section = std::nullopt);
  bool permitsEdit(std::optional<EditorSection> section = std::nullopt) const;
  QString mutationDescription(std::optional<EditorSection> section = std::nullopt) const;
  // Answers the suppress flag as it was, to hand back to the matching end.
  bool beginUndoCoalescing();
  void endUndoCoalescing(bool restoringSuppress);
  // The inspector's value controls arm a gesture when they begin and end it when they end.
  void armValueGesture();
  void endValueGesture();
  bool valueGestureArmed() const { return m_valueGestureArmed; }
  void undo();
  void redo();
  void commitLiveStatesToProject();
  void storeViewportInProject();
  void applyRestoredProject(const Project& project);

  // ---- Saving -------------------------------------------------------------------------------------
  // The Save command and the quit flow; none when refused (loading, failed load, no bundle).
  std::optional<QFuture<void>> saveNow();
  void scheduleSave();
  // After a change: hands freed memory back once the editor has rested (kFreedMemoryRestAfterChange), and
  // while changes keep coming, once the first change not yet followed by a release is kFreedMemoryLongestWait old.
  void releaseFreedMemoryAtRest();
  // Off the main thread; asked for while the project is written, once the write has answered.
  void releaseFreedMemoryNow();
  // While the project is written, what need not share the machine with the write waits: the cards' pictures, the
  // history journal's writes and the hand-back of freed memory.
  void holdBackgroundWorkWhileSaving(bool writing);
  // ---- The bundle's folder --------------------------------------------------------------------------
  // The file manager may move, rename or delete the bundle's folder while the project is open. Every write of the
  // project first looks where the folder is: a folder that moved is followed (the project, its history journal,
  // its sync engine and its thumbnail go with it, and bundleMoved tells the application), and one that is gone
  // stops every write, never making a folder of the old name anew, until it is back. The folder is watched too, so
  // that a move is followed, and a loss told, before the next edit.
  bool isBundleMissing() const { return m_isBundleMissing; }
  // Looks where the folder is and follows it; false while it is gone. Blocking (a few system calls).
  bool locateBundle();
  // The live project written to its bundle at once, wherever the bundle is now; none when nothing is written (it
  // is gone, or there is no project to write).
  std::optional<QFuture<void>> writeProjectNow();
  // What the editor says while the bundle's folder is gone.
  static QString bundleMissingMessage(const QString& folderName);
  // What the editor says of a bundle whose "assets" is not a folder.
  static QString assetsFolderBlockedMessage(const QString& folderName);
  // How long a message shows that stays until the person dismisses it (or the editor replaces it).
  static constexpr std::chrono::milliseconds kUntilDismissed = std::chrono::milliseconds::max();
  void reportSaveFailure(const Autosaver::SaveFailure& failure);
  // What the toast of a failed save says: the reason where the failure tells it (a full disk, a read-only
  // folder, a project another program holds locked), else where to look for it.
  static QString saveFailureMessage(const Autosaver::SaveFailure& failure);
  // While changes are not on disk because their save failed: what the failed save's toast said; none once a save
  // has written them (or when none failed).
  std::optional<QString> unsavedChangesFailure() const;
  const std::optional<TransientMessage>& transientMessage() const { return m_transientMessage; }
  void showTransientMessage(const QString& text, TransientMessage::Kind kind, std::chrono::milliseconds displayTime,
                            std::optional<TransientMessage::Action> action = std::nullopt);
  void dismissTransientMessage();
  const std::optional<QUrl>& projectThumbnailURL() const { return m_projectThumbnailURL; }
  // Changes whenever views must reload the thumbnail although its URL stayed the same.
  const QUuid& thumbnailToken() const { return m_thumbnailToken; }
  // Writes "thumbnail.jpg" into the bundle (longest side at most 1024, JPEG); `done` gets whether it worked.
  void writeProjectThumbnail(const QImage& image, std::function<void(bool)> done = {});
  // The project settings page: the still at the playhead (live compositor, else the player's frame).
  void captureProjectThumbnailFromPlayhead(std::function<void(std::optional<QImage>)> done);
  void removeProjectThumbnail(std::function<void()> done = {});

  // ---- Interface flags ----------------------------------------------------------------------------
  // Which panels and dialogs show; views that follow them connect to its signals.
  EditorInterfaceFlags& interfaceFlags() { return *m_interfaceFlags; }
  const EditorInterfaceFlags& interfaceFlags() const { return *m_interfaceFlags; }
  // The Project Settings command: the page is the inspector's content for an empty selection in the Montage section,
  // so the selection goes, the section and the inspector show, and the page is presented.
  void presentProjectSettings();
  // What a cost estimate needs to know of one input file of a generation.
  using EstimateFileMetadata = GenerationJobEstimateBody::FileMetadata;
  // The file facts of the project assets the request uses as start frame, end frame or reference image;
  // ids the project no longer holds get no entry.
  QHash<QUuid, EstimateFileMetadata> estimateFileMetadata(const GenerationRequest& request) const;
  bool isFullscreenPreviewActive() const { return m_fullscreenPreviewCardID.has_value(); }

  // ---- Asset lookup and placement -----------------------------------------------------------------
  std::optional<QUrl> assetURL(const QUuid& assetID);
  // Adds the asset to the project; the caller has recorded the undo step.
  void appendAsset(const Asset& asset);
  // The project's output size, in the project and in both timeline settings, as one undo step; nothing when the
  // project already has that size or refuses edits.
  void setProjectResolution(qint64 width, qint64 height);
  AssetURLResolver assetURLResolver();
  bool isAssetAvailable(const Asset* asset) const;
  static Timeline timelineRenamingClip(const QUuid& clipID, const Timeline& timeline, const QString& name);
  WorldPoint nextFreePosition(const CanvasCard& rightOf, const WorldSize& size) const;
  static WorldSize placeholderSize(CardKind kind);

  // ---- Saving to the Library ---------------------------------------------------------------------
  // Whether the generated card can be kept in the Library: complete, not saved from this project before,
  // and with text or an existing media file to copy.
  bool canSaveCardToLibrary(const QUuid& cardID);
  // Copies the card into the Library and tells the user the outcome with a toast; returns at once.
  void saveCardToLibrary(const QUuid& cardID);

  // ---- Library placement --------------------------------------------------------------------------
  // The asset metadata key under which an asset made from a Library item keeps the item's id.
  static inline const QString kLibraryItemIDMetadataKey = QStringLiteral("vorn.libraryItemID");
  // Puts a Library item on the canvas at the point (none: the centre of the visible canvas) as one undo
  // step: a text item becomes a text card at once, a media item is imported into the project first and
  // gets its card with the media's real size. `done` gets the new card, or none when nothing was added.
  void addLibraryItemToCanvas(const LibraryItem& item, std::optional<WorldPoint> at,
                              std::function<void(std::optional<CanvasCard>)> done = {});
  // Imports files dropped from outside onto the canvas around the point (none: the centre of the visible
  // canvas) and adds what could be imported as one undo step; `done` gets the cards added.
  void importExternalFiles(const QList<QUrl>& files, std::optional<WorldPoint> at,
                           std::function<void(QList<CanvasCard>)> done = {});
  // Where imported cards go: where the caller put them, or the free spot nearest that (the canvas placement
  // search, counting the cards placed before them), so that files imported together or again never pile up.
  enum class ImportedCardPlacement { asGiven, nearestFreeSpot };
  // Adds imported cards and their assets to the canvas and the project as one undo step; false when the
  // project refused the edit. `cards` is updated to where they went.
  bool addImportedCards(QList<CanvasCard>& cards, const QList<Asset>& assets, ImportedCardPlacement placement);
  // Places a Library item on the timeline at the time as one undo step, reusing the project asset made
  // from the same item earlier: on the given track when it takes the item and has room there, else on
  // the first free compatible track or a new one. Text items and missing files only show a toast. A person's drop
  // lands on the frame grid; an agent's keeps the time it gave.
  void dropLibraryItem(const LibraryItem& item, const std::optional<QUuid>& trackID, double at,
                       TimelineState::PlacedTimes times = TimelineState::PlacedTimes::onFrameGrid);
  // The project's asset made from the Library item by an earlier placement on the timeline or the canvas, the
  // first one in the project's order; none when the item was not placed yet.
  std::optional<Asset> libraryItemAsset(const LibraryItem& item) const;
  // Places a canvas card dragged onto the timeline as one undo step, like a Library item: on the given track
  // when it takes the card and has room, else on the first free compatible track or a new one. Answers the
  // track aimed at, none when nothing was placed (the card left the canvas, changed asset, cannot go on the
  // timeline, or the project is read-only).
  std::optional<QUuid> dropCanvasCard(const CanvasCardDragPayload& payload, const std::optional<QUuid>& trackID,
                                      double at);
  // The length a dragged card gets on the timeline: its asset's duration, else 5 seconds.
  double timelineDropDuration(const CanvasCardDragPayload& payload) const;
  // The drag onto the timeline made from the keyboard or by a screen reader: the same drop, at the playhead (on
  // its frame), on the track the drop rules pick when no lane is under a pointer. The card's answers the track
  // aimed at, none when nothing was placed.
  std::optional<QUuid> placeCardOnTimelineAtPlayhead(const QUuid& cardID);
  // Whether the card could go on the timeline now (the rules of its drag: media with its file, no generation
  // running).
  bool canPlaceCardOnTimeline(const QUuid& cardID) const;
  void placeLibraryItemOnTimelineAtPlayhead(const LibraryItem& item);
  // The world point under the centre of the visible canvas.
  WorldPoint visibleCanvasCenter() const;

  // Video and audio assets with a file but no duration, in project order.
  static QList<Asset> assetsNeedingProbe(const QList<Asset>& assets);
  // Measures them off the main thread and writes each finite positive duration into the project.
  void backfillAssetDurations();

  // ---- Asset integrity ----------------------------------------------------------------------------
  struct MissingAssetFile {
    QUuid assetID;
    QUrl url;
  };
  struct AssetIntegrityProblems {
    QList<MissingAssetFile> missing;
    QSet<QUuid> orphans;
  };
  static AssetIntegrityProblems findAssetIntegrityProblems(const Project& project, const QSet<QUuid>& assetIDsAtLoad);
  static QSet<QUuid> unreachableAssetIDs(const Project& project, const QSet<QUuid>& among,
                                         const std::function<bool(const QString& path)>& fileExists);
  void checkAssetIntegrity();
  void pruneOrphanAssetEntries(QSet<QUuid> ids);

  // ---- Frame extraction ---------------------------------------------------------------------------
  // Takes one frame of a video card's source media, untrimmed and at full size (its last frame when
  // no time is given), writes it into the bundle's assets folder as a PNG and adds it beside the card
  // as an image card joined to it by an arrow: card, asset and arrow in one undo step. The same frame
  // asked again gives the card made before. `done` runs once, on the main thread.
  // `stillWanted`, when given, is asked once more after the file is written: false drops the still.
  void extractFrameCard(const CanvasCard& source, std::optional<double> atSeconds,
                        std::function<void(FrameExtractionOutcome)> done, std::function<bool()> stillWanted = {});

  // ---- Generation drafts / submission and gate / Regenerate and refine / Shot chaining ---------------
  // The generation client, the open draft, the gate and the shot chain.
  EditorGeneration& generation() { return *m_generation; }
  const EditorGeneration& generation() const { return *m_generation; }
  // The world point under a point of the canvas view, at the clamped zoom.
  WorldPoint worldPoint(const QPointF& screenPoint) const;
  // Sets the open draft's tags when it has this id, and the project's tag registry in any case (saved).
  void updateDraftTags(const QUuid& draftID, const QList<QUuid>& tagIDs, const TagRegistry& registry);
  // Hands a generated card back to generation from Text Studio: on the canvas "Regenerate all" regenerates it and
  // "Refine…" opens its refine draft; from the timeline both open the draft and, when it opened, switch to the canvas.
  void reviseGeneratedCard(const QUuid& cardID, bool regenerate, const SystemPromptsStore* systemPrompts);

  // ---- Text Studio (EditorStateTextStudio.cpp) ------------------------------------------------------
  // The rewrite state of the one text card open in Text Studio; none until a card is bound. Not observed: binding
  // notifies no view by itself.
  TextStudioState* textStudio() const { return m_textStudio.get(); }
  // A text card whose text is not being generated.
  static bool qualifiesForTextStudio(const CanvasCard& card);
  // The studio of the card: the stored one when it is for this card (the card is not looked up again), else a new
  // one for a qualifying card, starting on its request's model or the default text model, which replaces and
  // releases the old one. A missing or unqualified card clears the stored studio and gives none.
  TextStudioState* bindTextStudio(const QUuid& cardID);
  // The inspector shows one existing card that qualifies; never creates or clears a studio.
  bool isInspectingTextStudioCard() const;
  // The card's "Open in Text Studio": selects the qualifying card alone, binds it and asks the reader for focus.
  void openTextStudio(const QUuid& cardID);

 private:
  std::unique_ptr<TextStudioState> m_textStudio;

 public:
  // ---- Playback and program monitor ---------------------------------------------------------------
  // What the program monitor plays and shows, the player and the paused picture.
  EditorPlayback& playback() { return *m_playback; }
  const EditorPlayback& playback() const { return *m_playback; }
  // The clip of the live timeline with that id.
  std::optional<Clip> clip(const QUuid& id) const;

  // ---- Selection surfaces and inspector -----------------------------------------------------------
  std::optional<SelectionSurface> activeSelectionSurface() const { return m_activeSelectionSurface; }
  void canvasSelectionDidChange(const QSet<QUuid>& cards);
  void timelineSelectionDidChange(const QSet<QUuid>& clipIDs, const std::optional<QUuid>& trackID);
  // The Library item selected in the media browser.
  const std::optional<LibraryItem>& selectedLibraryItem() const { return m_selectedLibraryItem; }
  void setSelectedLibraryItem(const std::optional<LibraryItem>& item);
  InspectorTarget inspectorTarget() const;
  std::optional<CanvasCard> sourceCard(const QUuid& clipID) const;
  const std::optional<ChromaKeyEyedropperRequest>& chromaKeyEyedropperRequest() const {
    return m_chromaKeyEyedropperRequest;
  }
  void beginChromaKeyEyedropper(const QUuid& modifierID);
  void applyChromaKeySample(double red, double green, double blue, double alpha);
  void cancelChromaKeyEyedropper();
  void setChromaKeyMatteView(const QUuid& modifierID, bool showMatte);
  const std::optional<CropRotateEditRequest>& cropRotateRequest() const { return m_cropRotateRequest; }
  void setCropRotateRequest(const std::optional<CropRotateEditRequest>& request);
  void requestCropRotateEdit(const QUuid& clipID, const QUuid& modifierID);
  void renameCard(const QUuid& id, const QString& name);
  void renameClip(const QUuid& id, const QString& name);
  void updateCardTags(const QUuid& cardID, const QList<QUuid>& tagIDs, const TagRegistry& tagRegistry);
  const std::optional<QUuid>& fullscreenPreviewCardID() const { return m_fullscreenPreviewCardID; }
  void setFullscreenPreviewCardID(const std::optional<QUuid>& id);

  // ---- Export ------------------------------------------------------------------------------------------
  // The export dialog's request and the running export, which goes on past the editor's close when the environment
  // takes it.
  EditorExport& exports() { return *m_export; }
  const EditorExport& exports() const { return *m_export; }

 public:
  // ---- Closing ------------------------------------------------------------------------------------
  bool isClosed() const { return m_isClosed; }
  void close();

 Q_SIGNALS:
  void fullProjectChanged();
  void isLoadingProjectChanged();
  void projectLoadErrorMessageChanged();
  void projectLoadPhaseChanged();
  void isCanvasHydratingChanged();
  void assetIDsAtLoadChanged();
  void missingAssetIDsChanged();
  void activeSectionChanged();
  void editingModeChanged();
  void suppressHistoryRecordChanged();
  void agentUndoLabelChanged();
  void transientMessageChanged();
  void projectThumbnailURLChanged();
  void selectedLibraryItemChanged();
  void chromaKeyEyedropperRequestChanged();
  void cropRotateRequestChanged();
  void fullscreenPreviewCardIDChanged();
  void isClosedChanged();
  void thumbnailTokenChanged();
  void isBundleMissingChanged();
  // The bundle's folder was found at `to` after the file manager moved it from `from`; projectPath() says `to` now.
  void bundleMoved(const QString& from, const QString& to);

 private:
  using Wait = ScheduledWait;

  // Runs `work` on the editor after `delay` unless the editor is gone by then.
  std::uint64_t later(std::chrono::milliseconds delay, std::function<void(EditorState&)> work);
  LibraryService& library() const;
  // The same, kept in `wait` (replacing what it held) so that it can be cancelled.
  void startWait(Wait EditorState::*wait, std::chrono::milliseconds delay, std::function<void(EditorState&)> work);
  void cancelWait(Wait& wait);

  void installWillMutateHooks();
  void installSelectionHooks();
  void installPlaybackHooks();
  void armSaveLoop();
  void armPlaybackLoop();
  void runSaveLoopPass();
  void runPlaybackLoopPass();
  void activeSectionDidChange(EditorSection oldValue);
  void startFollowUpTasks(bool waitForCanvas);
  void runFollowUpWhenCanvasSettles(std::function<void(EditorState&)> work);

  void loadProject(const QString& bundlePath);
  void readBundle(std::uint64_t loadID, const QString& bundlePath);
  struct BundleRead;
  std::shared_ptr<BundleRead> startBundleRead(const QString& bundlePath);
  void readAhead(const QString& bundlePath);
  void readAheadDidFinish(const BundleRead& read);
  // Asks the open of the bundle for what draws its first picture, which the program monitor then shows.
  void lookAtOpening(const QString& bundlePath);
  void openingTimelineDidArrive(const OpeningTimeline& opening);
  void continueLoadAfterRead(std::uint64_t loadID, const QString& bundlePath, BundleContents contents);
  void waitForCanvasGesturesThenApply(std::uint64_t loadID, BundleContents contents);
  void applyLoadedProject(std::uint64_t loadID, const BundleContents& contents);
  void handleProjectLoadFailure(const QString& description, const QString& bundlePath);
  bool loadIsCurrent(std::uint64_t loadID) const;
  // Fits the canvas's camera to what the canvas holds. Before the canvas is laid out on screen, the fit waits for it.
  void fitViewportToContent();

  void stepHistory(bool isUndo);
  void copyLiveStatesIntoProject();
  // The project with the live states in it, as copyLiveStatesIntoProject leaves it, without changing it.
  Project projectWithLiveStates() const;
  // In the turn after the opened project is wired, unless it has been changed by then, the history prepares its first
  // step.
  void prepareHistory();
  void setSuppressHistoryRecord(bool value);
  // The cloud link's way to make a revision (none: no revision) the project's base: no undo step, no save of its own.
  void setBaseRevisionWithoutHistory(std::optional<QUuid> revisionID);
  QCoro::Task<void> continueLoadAfterPull(std::uint64_t loadID, QString bundlePath, BundleContents contents);
  void setFullProject(Project project);
  void setIsLoadingProject(bool value);
  void setIsCanvasHydrating(bool value);
  void setProjectLoadPhase(ProjectLoadPhase phase);
  void setProjectLoadErrorMessage(const std::optional<QString>& message);
  void reportEvent(const QString& name, const QVariantMap& attributes) const;

  void noteIdleActivity();
  void notePlanMayHaveChanged();
  void installIdleSweep();

  // From the end of a load: the folder known by what it is, and watched.
  void holdBundleFolder();
  void watchBundleFolder();
  void followMovedBundle(const QString& to);
  void setBundleMissing(bool missing);

  ProjectStub m_project;
  std::optional<QString> m_projectPath;
  std::shared_ptr<BundleFolder> m_bundleFolder;
  QFileSystemWatcher* m_bundleWatcher = nullptr;
  bool m_isBundleMissing = false;
  Environment m_env;
  EditorWorkspaceSectionStore m_workspaceSectionStore;

  std::unique_ptr<CanvasState> m_canvasState;
  std::unique_ptr<CanvasSearchState> m_canvasSearch;
  std::unique_ptr<TimelineState> m_timelineState;
  std::unique_ptr<CanvasVoiceRecordingSession> m_canvasRecordingSession;
  std::unique_ptr<TimelineVoiceOverSession> m_voiceOverSession;
  // Shared with the cache budget coordinator while it is registered there.
  std::shared_ptr<HistoryStore> m_historyStore;
  std::unique_ptr<Autosaver> m_autosaver;
  Project m_fullProject;

  bool m_isLoadingProject = false;
  std::optional<QString> m_projectLoadErrorMessage;
  ProjectLoadPhase m_projectLoadPhase = ProjectLoadPhase::preparing;
  bool m_isCanvasHydrating = false;
  Wait m_canvasHydrationCooldown;
  // The camera an opened project's fit is waiting to replace, until the canvas is laid out on screen. A camera moved
  // meanwhile is kept.
  std::optional<std::pair<QPointF, double>> m_viewportFitPendingFrom;
  Wait m_initialLoadDelay;
  // The read of the bundle begun during that wait, until the load takes it.
  std::shared_ptr<BundleRead> m_readAhead;
  // The player has the opened timeline whole (read ahead, or loaded): an opening's picture of part of it comes late.
  bool m_hasWholeOpeningTimeline = false;
  // Whether the editor's entrance came to rest before a load was applied (Environment::afterEntrance), and whether
  // the load waited for the opening's picture to be drawn.
  bool m_entranceAtRest = false;
  bool m_awaitedOpeningLook = false;
  // An opening's picture was shown ahead of the load (see openingTimelineDidArrive).
  bool m_openingPictureAhead = false;
  // The opening's picture chose the section the load chooses, before the load: a failed load goes back.
  bool m_sectionChosenByOpening = false;
  // Bumped by every load attempt and by closing; a result of an older attempt is dropped.
  std::uint64_t m_loadID = 0;
  QSet<QUuid> m_assetIDsAtLoad;
  QSet<QUuid> m_missingAssetIDs;
  // The project's media files are followed on disk (MediaFileWatch::show), so that one gone, or back, is counted among
  // the missing, or no longer, as the watch finds it.
  void followAssetFiles();
  void assetFileChanged(const QString& path, bool exists);
  QHash<QString, std::shared_ptr<void>> m_followedAssetFiles;
  std::shared_ptr<void> m_assetFileHearing;

  EditorSection m_activeSection = EditorSection::canvas;
  bool m_shouldResolveWorkspaceSectionAfterLoad = false;
  bool m_sectionChosenByLoad = false;

  EditingMode m_editingMode;
  std::unique_ptr<EditorCloudLink> m_cloudLink;
  // Bumped by every edit, undo and redo that reaches the live states; a pull or a fork that lands after them must
  // not replace them.
  std::uint64_t m_editGeneration = 0;
  std::uint64_t m_editGenerationAtTakeBack = 0;
  bool m_suppressHistoryRecord = false;
  std::optional<QString> m_agentUndoLabel;
  qint64 m_undoCoalescingDepth = 0;
  bool m_valueGestureArmed = false;
  bool m_valueGestureHasRecorded = false;
  double m_valueGestureLastRecordTime = 0;

  bool m_saveLoopArmed = false;
  bool m_saveLoopPending = false;
  bool m_playbackLoopArmed = false;
  bool m_playbackLoopPending = false;
  std::vector<std::uint64_t> m_followUpTimers;
  Wait m_freedMemoryRest;
  Wait m_freedMemoryDeadline;
  // A hand-back of freed memory was asked for while the project was written.
  bool m_freedMemoryAfterSave = false;
  Wait m_historyPreparation;

  std::optional<TransientMessage> m_transientMessage;
  // The message of the last failed save.
  std::optional<QString> m_lastSaveFailure;
  Wait m_transientMessageDismissal;
  std::optional<QUrl> m_projectThumbnailURL;
  QUuid m_thumbnailToken = QUuid::createUuid();

  std::unique_ptr<EditorInterfaceFlags> m_interfaceFlags;
  std::unique_ptr<EditorExport> m_export;
  std::unique_ptr<EditorPlayback> m_playback;
  std::unique_ptr<EditorGeneration> m_generation;

  QHash<QUuid, std::optional<QUrl>> m_assetURLCache;
  // The asset list the cache was built from; any change of it (not only of its length) rebuilds.
  std::optional<QList<Asset>> m_assetURLCacheSource;

  std::unique_ptr<WorkActivityRegistry> m_workActivity = std::make_unique<WorkActivityRegistry>();
  std::shared_ptr<WaveformCache> m_waveformCache;
  std::shared_ptr<VideoFrameCache> m_videoFrameCache;
  QMetaObject::Connection m_budgetObserver;
  std::unique_ptr<IdleSweepDriver> m_idleSweepDriver;

  std::optional<SelectionSurface> m_activeSelectionSurface;
  bool m_isReconcilingSelectionSurfaces = false;
  std::optional<LibraryItem> m_selectedLibraryItem;
  std::optional<ChromaKeyEyedropperRequest> m_chromaKeyEyedropperRequest;
  std::optional<CropRotateEditRequest> m_cropRotateRequest;
  std::optional<QUuid> m_fullscreenPreviewCardID;

  bool m_isClosed = false;
};

}  // namespace vorn
