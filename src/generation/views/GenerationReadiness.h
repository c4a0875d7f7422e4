#pragma once

#include "editor/InputSelectionMode.h"
#include "generation/views/GenerationDraftValues.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// What the generation panel knows of the price of its draft. Quotes and failures carry the fingerprint of the
// estimate body they answer; readers compare it with the current snapshot's, so a result for an older version of
// the draft reads as nothing.
struct GenerationDraftEstimateState {
  enum class Kind { idle, loading, quoted, failed, authenticationRequired };
  Kind kind = Kind::idle;
  QString fingerprint;
  qint64 credits = 0;
  QString message;

  static GenerationDraftEstimateState idle() { return {}; }
  static GenerationDraftEstimateState loading(QString fingerprint) {
    return {Kind::loading, std::move(fingerprint), 0, QString()};
  }
  static GenerationDraftEstimateState quoted(QString fingerprint, qint64 credits) {
    return {Kind::quoted, std::move(fingerprint), credits, QString()};
  }
  static GenerationDraftEstimateState failed(QString fingerprint, QString message) {
    return {Kind::failed, std::move(fingerprint), 0, std::move(message)};
  }
  static GenerationDraftEstimateState authenticationRequired() {
    return {Kind::authenticationRequired, QString(), 0, QString()};
  }

  friend bool operator==(const GenerationDraftEstimateState&, const GenerationDraftEstimateState&) = default;
};

// Everything the footer's readiness rules read, gathered once per refresh.
struct GenerationReadinessInputs {
  GenerationDraftSources sources;
  QUuid draftID;
  std::optional<InputSelectionMode> inputSelection;
  bool hasPaidPlan = false;
  GenerationDraftEstimateState estimate;
  // The fingerprint of the current estimate snapshot; none when the editor builds no snapshot for the draft.
  std::optional<QString> snapshotFingerprint;
};

// The readiness of a draft for Generate: what blocks it, the price and the button's texts, as plain functions of
// the inputs. The generation panel's footer shows them; nothing here is cached.
namespace GenerationReadiness {

std::optional<QString> pickInProgressMessage(const GenerationReadinessInputs& inputs);
std::optional<QString> missingInputMessage(const std::optional<PromptDraft>& draft);
std::optional<QString> modelReferenceMessage(const GenerationDraftSources& sources);
std::optional<QString> estimateFailureMessage(const GenerationDraftEstimateState& estimate,
                                              const std::optional<QString>& fingerprint);
std::optional<qint64> quotedCredits(const GenerationReadinessInputs& inputs);
bool isEstimatePending(const GenerationReadinessInputs& inputs);
bool canGenerate(const GenerationReadinessInputs& inputs);
QString generateButtonTitle(const std::optional<PromptDraft>& draft);
// "1 credit", "1,250 credits": grouped, locale-independent.
QString creditsLabel(qint64 credits);
QString generateAccessibilityValue(const GenerationReadinessInputs& inputs);
// The message under the button: picking, missing input, model and references, then the estimate failure.
std::optional<QString> readinessMessage(const GenerationReadinessInputs& inputs);
// Which of those the message is: 1 picking, 2 missing input, 3 model and references, 4 estimate failure; 0 none.
int readinessMessageKind(const GenerationReadinessInputs& inputs);
// The price badge: the quote, else "Estimating" while pending, else none.
std::optional<QString> estimateLabel(const GenerationReadinessInputs& inputs);

}  // namespace GenerationReadiness

}  // namespace vorn
