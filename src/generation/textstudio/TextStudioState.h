#pragma once

#include "generation/textstudio/TextStudioReader.h"
#include "generation/textstudio/TextStudioRewriteInputs.h"
#include "generation/textstudio/TextStudioScope.h"
#include "model/GenerationRequest.h"

#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace vorn {

// A rewrite's result awaiting keep, discard or retry.
struct TextStudioProposal {
  TextStudioScope scope;
  QString replacement;
  QString modelID;
  // The run's title; recorded with the version when the rewrite is kept.
  QString summary;
  std::optional<qint64> settledCredits;
  friend bool operator==(const TextStudioProposal&, const TextStudioProposal&) = default;
};

// A failed run; a retry reuses its scope.
struct TextStudioFailure {
  TextStudioScope scope;
  QString message;
  // The failure is known to have cost no credits.
  bool isKnownUncharged = false;
  friend bool operator==(const TextStudioFailure&, const TextStudioFailure&) = default;
};

// The credit estimate of the request being composed, tied to the fingerprint of that request's estimate.
struct TextStudioEstimate {
  enum class Kind { idle, loading, quoted, unavailable };
  Kind kind = Kind::idle;
  QString fingerprint;  // all but idle
  qint64 credits = 0;   // quoted

  static TextStudioEstimate idle() { return {}; }
  static TextStudioEstimate loading(const QString& fingerprint) { return {Kind::loading, fingerprint, 0}; }
  static TextStudioEstimate quoted(const QString& fingerprint, qint64 credits) {
    return {Kind::quoted, fingerprint, credits};
  }
  static TextStudioEstimate unavailable(const QString& fingerprint) { return {Kind::unavailable, fingerprint, 0}; }
  friend bool operator==(const TextStudioEstimate&, const TextStudioEstimate&) = default;
};

// Where a rewrite stands.
struct TextStudioPhase {
  enum class Kind { composing, running, proposing, failed, reading };
  Kind kind = Kind::reading;
  std::optional<TextStudioScope> scope;  // composing and running
  std::optional<TextStudioProposal> proposal;
  std::optional<TextStudioFailure> failure;

  static TextStudioPhase reading() { return {}; }
  static TextStudioPhase composing(const TextStudioScope& scope) { return {Kind::composing, scope, {}, {}}; }
  static TextStudioPhase running(const TextStudioScope& scope) { return {Kind::running, scope, {}, {}}; }
  static TextStudioPhase proposing(const TextStudioProposal& proposal) { return {Kind::proposing, {}, proposal, {}}; }
  static TextStudioPhase failed(const TextStudioFailure& failure) { return {Kind::failed, {}, {}, failure}; }
  friend bool operator==(const TextStudioPhase&, const TextStudioPhase&) = default;
};

// Everything Text Studio knows about the text card open in it: the reader's selection, the instruction, model and
// inputs of the rewrite being composed, its credit estimate and the phase of the rewrite. The editor holds at most
// one, for one card; the panel, its strip, its reader and the runs read and change it. Writes of an equal value are
// kept silent. Main thread.
class TextStudioState : public QObject {
  Q_OBJECT

 public:
  TextStudioState(const QUuid& cardID, const std::optional<QString>& modelID, QObject* parent = nullptr);
  ~TextStudioState() override;

  const QUuid& cardID() const { return m_cardID; }
  const TextStudioPhase& phase() const { return m_phase; }
  void setPhase(const TextStudioPhase& phase);
  const std::optional<TextStudioSelection>& selection() const { return m_selection; }
  void setSelection(const std::optional<TextStudioSelection>& selection);
  const QString& instruction() const { return m_instruction; }
  void setInstruction(const QString& instruction);
  const std::optional<QString>& modelID() const { return m_modelID; }
  void setModelID(const std::optional<QString>& modelID);
  const TextStudioRewriteInputs& inputs() const { return m_inputs; }
  void setInputs(const TextStudioRewriteInputs& inputs);
  const TextStudioEstimate& estimate() const { return m_estimate; }
  void setEstimate(const TextStudioEstimate& estimate);
  const std::optional<QString>& estimateFingerprint() const { return m_estimateFingerprint; }
  void setEstimateFingerprint(const std::optional<QString>& fingerprint);
  const std::optional<qint64>& regenerateCredits() const { return m_regenerateCredits; }
  void setRegenerateCredits(const std::optional<qint64>& credits);
  // A one-shot request that the reader take the keyboard focus; the panel sets it back once handled.
  bool wantsReaderFocus() const { return m_wantsReaderFocus; }
  void setWantsReaderFocus(bool value);
  // The reader shows the raw Markdown for direct editing.
  bool isEditing() const { return m_isEditing; }
  void setEditing(bool value);
  TextStudioReader& reader() { return m_reader; }

  // Composing, a non-blank instruction and a model (an empty id counts as one).
  bool canSubmit() const;
  // The quoted credits while the quote belongs to the current estimate fingerprint; none otherwise.
  std::optional<qint64> quotedCredits() const;
  // Composing only: back to reading with the instruction, inputs and estimate cleared.
  void cancelComposing();
  // Clears what a rewrite was composed with: instruction, inputs, estimate and its fingerprint.
  void resetComposition();

  // The text request of a rewrite of `scope` from the model, trimmed instruction and inputs; none without a model.
  std::optional<GenerationRequest> rewriteRequest(const TextStudioScope& scope) const;
  QString rewriteSummary() const;

 Q_SIGNALS:
  void phaseChanged();
  void selectionChanged();
  void instructionChanged();
  void modelIDChanged();
  void inputsChanged();
  void estimateChanged();
  void estimateFingerprintChanged();
  void regenerateCreditsChanged();
  void wantsReaderFocusChanged();
  void isEditingChanged();

 private:
  const QUuid m_cardID;
  TextStudioPhase m_phase;
  std::optional<TextStudioSelection> m_selection;
  QString m_instruction;
  std::optional<QString> m_modelID;
  TextStudioRewriteInputs m_inputs;
  TextStudioEstimate m_estimate;
  std::optional<QString> m_estimateFingerprint;
  std::optional<qint64> m_regenerateCredits;
  bool m_wantsReaderFocus = false;
  bool m_isEditing = false;
  TextStudioReader m_reader;
};

}  // namespace vorn
