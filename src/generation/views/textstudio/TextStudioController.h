#pragma once

#include "generation/TextRewriteJob.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "generation/textstudio/TextStudioState.h"
#include "generation/views/textstudio/TextStudioCandidates.h"
#include "model/CanonicalField.h"
#include "model/CanvasCard.h"
#include "model/TextCardVersion.h"
#include "platform/CancellationToken.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

namespace vorn {

class EditorState;
class GenerationService;
class SystemPromptsStore;

// What the Text Studio panel does with the studio of its card, kept apart from its widgets: the rewrite, estimate
// and regenerate-estimate runs against the back end (at most one of each; a new one cancels the old, and a
// cancelled one writes nothing), the panel's actions (begin, submit, cancel, keep, dismiss, retry, restore, revise
// and Escape) and the candidates its inputs section offers. The panel makes one while it is shown and lets it go
// when it disappears. Every continuation holds the controller weakly and checks its cancellation before it writes.
// Main thread.
class TextStudioController : public QObject {
  Q_OBJECT

 public:
  using RewriteRunner = std::function<QCoro::Task<TextRewriteJob::Result>(
      GenerationRequest request, std::optional<ModelDescriptor> descriptor, GenerationService* service,
      CancellationToken cancel)>;
  struct Dependencies {
    // Runs one rewrite job; unset: the application's TextRewriteJob.
    RewriteRunner runRewrite;
    // Refreshes the account's credit balance after a proposal; unset: the refresh the editor's generation service
    // was given.
    std::function<QCoro::Task<void>()> refreshCredits;
  };

  static constexpr std::chrono::milliseconds kEstimateDebounce{320};
  static constexpr std::chrono::milliseconds kNotAppliedToastTime{5000};
  static inline const QString kEmptyResultMessage = QStringLiteral("The model returned an empty result.");
  static inline const QString kTimedOutMessage = QStringLiteral("The rewrite is taking longer than expected.");
  static inline const QString kNotAppliedMessage =
      QStringLiteral("The text changed while the rewrite was running, so it wasn't applied.");

  TextStudioController(EditorState& editor, TextStudioState& studio, Dependencies dependencies = {},
                       QObject* parent = nullptr);
  // The panel going away: see panelDidDisappear().
  ~TextStudioController() override;

  TextStudioState* studio() const { return m_studio; }

  // --- The panel's lifecycle --------------------------------------------------------------------------------------
  // Shown: seeds the card's first version, asks for the regenerate quote and refreshes the estimate whenever the
  // estimate key changes from now on.
  void panelDidAppear();
  // Gone: cancels all three runs. A rewrite cancelled this way leaves the studio reading, its instruction kept, so
  // that the panel shown again does not wait on a run that no longer exists.
  void panelDidDisappear();
  bool isRewriteRunning() const { return m_rewrite.isActive(); }
  bool isEstimateRunning() const { return m_estimate.isActive() || m_estimateTimer.has_value(); }

  // --- Runs ---------------------------------------------------------------------------------------------------------
  // What an estimate is for while composing: model, trimmed instruction, the range and the inputs' fingerprint;
  // empty in every other phase.
  QString estimateKey() const;
  // Cancels an older run, moves to running, selects the passage in the reader when it fits and starts the job.
  void startRewrite(const GenerationRequest& request, const TextStudioScope& scope, const QString& summary);
  // Prices the request being composed 0.32 s from now, unless a newer refresh or another fingerprint comes first.
  void refreshEstimate();
  // Prices regenerating the card from its text request once; silent on failure.
  void refreshRegenerateEstimate();

  // --- Actions --------------------------------------------------------------------------------------------------
  void beginRewrite();
  void submitRewrite(const TextStudioScope& scope);
  void cancelComposing();
  void keepProposal();
  void dismissResult();
  void retryRewrite();
  void restoreVersion(const TextCardVersion& version);
  void reviseCard(bool regenerate);
  // Escape in the panel: cancels a run (back to reading), leaves a result or composing, or ends direct editing.
  void escape();

  // --- Candidates -----------------------------------------------------------------------------------------------
  QList<TextStudioReferenceCandidate> referenceCandidates() const;
  std::optional<TextStudioReferenceCandidate> referenceCandidate(const CanvasCard& card) const;
  QList<TextStudioPropertyCandidate> propertyCandidates() const;
  static std::optional<TextStudioPropertyCandidate> propertyCandidate(const CanonicalField& field);
  static GenerationPropertyValue propertyCandidateDefault(const CanonicalField& field, const QList<QString>& options);
  // The inputs of the card's own generation request; empty without one.
  TextStudioRewriteInputs inheritedRewriteInputs() const;
  // The project asset's name, else the label of a card showing the asset, else "Reference image".
  QString referenceImageLabel(const QUuid& assetID) const;

 private:
  // One run: its token, and the number that tells it from a later one.
  struct Run {
    CancellationToken token;
    std::uint64_t serial = 0;
    bool active = false;
    bool isActive() const { return active; }
  };
  static QCoro::Task<void> runRewrite(QPointer<TextStudioController> self, std::uint64_t serial,
                                      GenerationRequest request, std::optional<ModelDescriptor> descriptor,
                                      TextStudioScope scope, QString summary, CancellationToken cancel);
  static QCoro::Task<void> runEstimate(QPointer<TextStudioController> self, std::uint64_t serial,
                                       GenerationEstimateSnapshot snapshot, CancellationToken cancel);
  static QCoro::Task<void> runRegenerateEstimate(QPointer<TextStudioController> self, std::uint64_t serial,
                                                 GenerationRequest request, CancellationToken cancel);
  Run& begin(Run& run);
  void end(Run& run, std::uint64_t serial);
  static void cancel(Run& run);
  void cancelEstimate();
  // The run is still the controller's latest of its kind and was not cancelled.
  bool isCurrent(const Run& run, std::uint64_t serial) const;
  // The estimate may still be written for this fingerprint.
  bool estimateStillWanted(std::uint64_t serial, const QString& fingerprint) const;
  void failRun(const TextStudioScope& scope, const QString& message, bool isKnownUncharged);
  void estimateKeyMayHaveChanged();
  std::optional<CanvasCard> card() const;
  QString cardText() const;

  QPointer<EditorState> m_editor;
  QPointer<TextStudioState> m_studio;
  Dependencies m_dependencies;
  Run m_rewrite;
  Run m_estimate;
  Run m_regenerateEstimate;
  std::optional<std::uint64_t> m_estimateTimer;
  std::uint64_t m_nextSerial = 0;
  bool m_isShown = false;
  QString m_lastEstimateKey;
};

}  // namespace vorn
