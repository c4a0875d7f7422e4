#pragma once

#include "editor/EditorGenerationGate.h"
#include "editor/InputSelectionMode.h"
#include "editor/PromptDraft.h"
#include "generation/ShotChainSeeding.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"
#include "storage/SaveScheduler.h"

#include <QMap>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <QVariantMap>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vorn {

class EditorState;
class GenerationHost;
class GenerationService;
class SystemPromptsStore;

// Generation in one open project: the generation client, the open prompt draft and the canvas picking for it,
// submission through the gate (connectivity, plan, concurrency, credits), Regenerate and Refine of generated cards,
// and chaining a shot from a video's last frame. The editor owns it; views that draft and submit bind to it. Main
// thread only; setters notify only on change.
class EditorGeneration : public QObject {
  Q_OBJECT

 public:
  // ---- Generation drafts ---------------------------------------------------------------------------
  // What generation works with besides the editor's live states.
  struct Environment {
    // Every wait goes through it; the credit quote's timer too.
    std::shared_ptr<SaveScheduler> scheduler;
    // Makes the generation client; unset means one on the application's services.
    std::function<std::unique_ptr<GenerationService>()> makeGenerationService;
    // Observability failure events: the name and its attributes.
    std::function<void(const QString& name, const QVariantMap& attributes)> eventSink;
  };

  // `editor` owns the generation and outlives it.
  EditorGeneration(EditorState& editor, Environment environment, QObject* parent = nullptr);
  ~EditorGeneration() override;

  // Where every wait of generation runs; views that wait on generation's behalf (a draft's price) wait on it too.
  SaveScheduler& scheduler() const { return *m_env.scheduler; }
  // The generation client of this editor, made with it and working on its canvas; the owner sets its links.
  GenerationService& generationService() { return *m_generationService; }
  // The account's credit balance as the gate reads it; unset, or none, never refuses for credits.
  void setCreditBalanceProvider(std::function<std::optional<qint64>()> provider);
  // After a load: the service's voices and catalog, then the generations the canvas left running are followed
  // again or resubmitted.
  void resumePendingGenerations();

  const std::optional<PromptDraft>& activeGenerationDraft() const { return m_activeGenerationDraft; }
  // The only way the panel edits a draft: the whole edited value.
  void setActiveGenerationDraft(const std::optional<PromptDraft>& draft);
  bool hasActiveGenerationDraft() const { return m_activeGenerationDraft.has_value(); }
  // The open draft when it has this id.
  std::optional<PromptDraft> activeDraft(const QUuid& id) const;
  // The generated card the open draft refines; set only while a refine draft is open.
  const std::optional<QUuid>& refineSourceCardID() const { return m_refineSourceCardID; }
  // A fresh draft with the kind's first catalog model and its default parameters.
  PromptDraft makePromptDraft(CardKind kind, const WorldPoint& at) const;
  // Opens a new draft under the centre of the canvas view.
  void openGenerationDraft(CardKind kind);
  // A card tile dropped from the rail: a sticky note is made at once (one undo step, selected, typed into); the
  // other kinds open a draft at the drop. False when nothing was made.
  bool completeRailDrop(CardKind kind, const QPointF& screenPoint);
  // Opens a draft rebuilt from a generated card's recorded request beside it; false when there is none.
  bool openRefineDraft(const QUuid& cardID, const SystemPromptsStore* systemPrompts, bool handedOffFromRetry);
  // Discards the open draft (nothing is recorded), ending input picking that was for it.
  void closeGenerationDraft();
  void closeGenerationDraft(const QUuid& id);
  // Starts picking input cards, or the start or end frame, for a draft (the open one or the panel's last one;
  // confirming writes only into the open draft with its id). Replaces any picking under way.
  void beginReferenceSelection(const PromptDraft& draft);
  void beginFrameSelection(InputSelectionMode::VideoFrameTarget target, const PromptDraft& draft);
  // Confirms the canvas picking into its draft. A video picked as the start frame is turned into a still of its
  // last frame first; when that gives nothing the picking goes on. `done` runs once it has ended or stopped.
  void confirmInputSelection(std::function<void()> done = {});
  // Keeps the open draft on a model the catalog offers: refreshes the catalog, then resyncs.
  void startDraftModelSync(const QUuid& draftID);
  void resyncDraftModel(const QUuid& draftID);
  // The catalog's name of a model, else one made from its id.
  QString modelDisplayName(const QString& modelID) const;

  // ---- Generation submission and gate --------------------------------------------------------------
  static constexpr std::chrono::milliseconds kGenerationWarningTime{6000};
  static inline const QString kOfflineGenerationMessage =
      QStringLiteral("You're offline. Local editing is still available; reconnect to generate.");
  static inline const QString kNoModelsMessage =
      QStringLiteral("No models available for generation yet. Sign in or try again in a moment.");
  // Generate on the panel: connectivity, the gate, one undo step, the placeholder card (taking the draft's id) and
  // the job. Refusals are shown; the draft stays open.
  void submitDraft(const QUuid& id, const SystemPromptsStore* systemPrompts, std::optional<qint64> estimatedCredits);
  // What the agent path answers: the new card, or why nothing started.
  struct GenerationStart {
    // Why nothing started: the network is away, the gate refused, the project turned read-only while the quote
    // ran, or the editor closed meanwhile.
    enum class Refusal { none, offline, gate, readOnly, closed };
    std::optional<QUuid> cardID;
    QString refusal;
    Refusal refusalKind = Refusal::none;
  };
  // Starts a ready request for an agent, the credit quote bounded by `estimateTimeout`.
  QCoro::Task<GenerationStart> startGeneration(GenerationRequest request, std::optional<WorldPoint> at,
                                               std::chrono::milliseconds estimateTimeout);
  // None when no model is chosen and the catalog offers none of the kind.
  std::optional<GenerationRequest> generationRequest(const PromptDraft& draft,
                                                     const SystemPromptsStore* systemPrompts) const;
  // The open draft's estimate body for the panel's price; none when it cannot be priced.
  std::optional<GenerationEstimateSnapshot> estimateSnapshot(const QUuid& draftID,
                                                             const SystemPromptsStore* systemPrompts);
  static bool isDraftSubmittable(const PromptDraft& draft);
  // False, with the offline message shown, while the network is known to be away.
  bool checkGenerationConnectivity();
  // Plan, then concurrency, then credits; a missing provider, balance or estimate never refuses.
  std::optional<EditorGenerationGate> generationGateReason(bool requiresGeneration,
                                                           std::optional<qint64> estimatedCredits) const;
  WorldPoint placeholderPosition(const PromptDraft& draft, const WorldSize& size) const;
  // The kind's default model when `model` left the catalog's offer; none while it is offered or the catalog offers
  // nothing of the kind.
  std::optional<QString> replacementModel(const QString& model, GenerationRequest::Kind kind) const;
  std::optional<QUuid> frameAssetID(const std::optional<QUuid>& cardID) const;
  struct CreditEstimateOutcome {
    enum class Kind { success, failed, timedOut };
    Kind kind = Kind::timedOut;
    qint64 credits = 0;
  };
  // The quote against a timer; whichever ends first decides.
  QCoro::Task<CreditEstimateOutcome> creditEstimate(GenerationRequest request, std::chrono::milliseconds timeout);
  void reportGenerationGate(const EditorGenerationGate& gate) const;
  // Set while the gate dialog should show; dismissing it sets it back.
  const std::optional<EditorGenerationGate>& generationGate() const { return m_generationGate; }
  void setGenerationGate(const std::optional<EditorGenerationGate>& gate);
  static QString gateRefusalText(const EditorGenerationGate& gate) { return gate.refusalText(); }
  // The trimmed title, else the kind's placeholder name.
  static QString placeholderLabel(const PromptDraft& draft);
  // "GENERATING_VIDEO.MP4", ..., "Note".
  static QString placeholderName(CardKind kind);

  // ---- Regenerate and refine -----------------------------------------------------------------------
  // Submits a generated card's recorded request again into a new card beside it, or hands over to Refine when it
  // cannot run unchanged. The new card's id; none when nothing was submitted.
  std::optional<QUuid> regenerate(const QUuid& cardID, const SystemPromptsStore* systemPrompts);
  bool regenerationRequiresRefine(const QUuid& cardID) const;
  std::optional<PromptDraft> buildRefineDraft(const CanvasCard& card, const SystemPromptsStore* systemPrompts,
                                              bool handedOffFromRetry, const WorldPoint& at);
  struct RefineModelChoice {
    QString model;
    QMap<QString, GenerationPropertyValue> properties;
    std::optional<QString> retiredModel;
  };
  RefineModelChoice refineModelChoice(const GenerationRequest& request, GenerationRequest::Kind kind) const;
  // The values for another model: its defaults, overwritten by the old values except option texts it does not offer.
  QMap<QString, GenerationPropertyValue> carryGenerationProperties(const QMap<QString, GenerationPropertyValue>& values,
                                                                   const QString& model) const;
  std::optional<QUuid> canvasCardID(const QUuid& imageAssetID) const;
  // A new draft of the kind beside the card, with the card (or the selection it belongs to) attached.
  void openDraftAttaching(const QUuid& cardID, CardKind kind);
  static QString modelRetiredMessage(const QString& oldModel, const QString& newModel, bool isRegenerate);

  // ---- Shot chaining -------------------------------------------------------------------------------
  static constexpr std::chrono::milliseconds kShotChainWarningTime{4000};
  static inline const QString kNoStartFrameModelMessage =
      QStringLiteral("No available video model can take a start frame.");
  static inline const QString kSaveBeforeChainingMessage =
      QStringLiteral("Save the project before chaining shots — the frame needs somewhere to live.");
  // A finished (or never tracked) generated video.
  static bool canContinueShot(const CanvasCard& card);
  // The card exists and qualifies, and no draft is open.
  bool canContinueShot(const QUuid& cardID) const;
  // A still of the shot's last frame beside it, then a video draft starting on it; `done` gets whether it opened.
  void continueShot(const QUuid& cardID, std::function<void(bool)> done = {});
  // The card to use as a draft's start frame for a picked card: an image as it is, a video's last frame as a new
  // still while the pick is still wanted.
  void chainFrameCard(const QUuid& pickedCardID, const QUuid& draftID, std::function<void(std::optional<QUuid>)> done);
  QList<ShotChainSeeding::ModelChoice> videoModelChoices() const;
  bool isContinuingShot() const { return m_isContinuingShot; }
  QMap<QString, GenerationPropertyValue> draftProperties(const QMap<QString, GenerationPropertyValue>& carrying,
                                                         const QString& model) const {
    return carryGenerationProperties(carrying, model);
  }
  void scheduleDraftModelSync(const QUuid& draftID) { startDraftModelSync(draftID); }
  // A draft sync still waiting on the catalog never applies once the editor closes.
  void close() { ++m_draftModelSyncTicket; }
  // Drops the client and its link to the editor, so that none of its running jobs reaches a half torn-down editor.
  void releaseService();

 Q_SIGNALS:
  void activeGenerationDraftChanged();
  void refineSourceCardIDChanged();
  void generationGateChanged();
  void isContinuingShotChanged();

 private:
  static QCoro::Task<void> runDraftModelSync(QPointer<EditorGeneration> self, std::uint64_t ticket, QUuid draftID);
  static QCoro::Task<void> runGenerationPreparation(QPointer<EditorGeneration> self);
  void openDraft(const PromptDraft& draft, const std::optional<QUuid>& refineSource);
  void setRefineSourceCardID(const std::optional<QUuid>& id);
  void setContinuingShot(bool value);
  void prepareCanvasForPicking();
  void handOverToRefine(const CanvasCard& card, const SystemPromptsStore* systemPrompts);
  // Runs the frame core for an interface path: refuses (no file, nothing) for an unsaved or read-only project.
  void extractStillForInterface(const CanvasCard& source, std::function<bool()> stillWanted,
                                std::function<void(std::optional<CanvasCard>)> done);

  EditorState& m_editor;
  Environment m_env;
  std::shared_ptr<GenerationHost> m_generationHost;
  std::unique_ptr<GenerationService> m_generationService;
  std::function<std::optional<qint64>()> m_creditBalance;
  std::optional<PromptDraft> m_activeGenerationDraft;
  std::optional<QUuid> m_refineSourceCardID;
  std::uint64_t m_draftModelSyncTicket = 0;
  std::optional<EditorGenerationGate> m_generationGate;
  bool m_isContinuingShot = false;
};

}  // namespace vorn
