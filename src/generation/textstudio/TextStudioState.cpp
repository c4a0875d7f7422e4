/*
 * Holds the mutable state of one card's rewrite and announces each change. The setters funnel
 * through one helper that stores a value and emits that field's signal only when the value
 * differs. The phase decides whether a submit or a cancel applies. The instruction, model and
 * inputs are combined with a scope the caller supplies to build the generation request, while the
 * estimate counts as a quote only when its fingerprint matches the separately stored one.
 */
#include "generation/textstudio/TextStudioState.h"

#include "generation/textstudio/TextStudioText.h"
#include "platform/MainThread.h"

namespace vorn {
namespace {

// Stores before emitting, so a directly connected slot already reads the new value. The equality
// test also ends loops: a slot that writes the same value back causes no second signal.
template <typename T, typename Signal>
void assign(TextStudioState* state, T& stored, const T& value, Signal changed) {
  assertMainThread();
  if (stored == value) return;
  stored = value;
  Q_EMIT(state->*changed)();
}

}  // namespace

TextStudioState::TextStudioState(const QUuid& cardID, const std::optional<QString>& modelID, QObject* parent)
    : QObject(parent), m_cardID(cardID), m_modelID(modelID) {
  assertMainThread();
}

TextStudioState::~TextStudioState() = default;

void TextStudioState::setPhase(const TextStudioPhase& phase) {
  assign(this, m_phase, phase, &TextStudioState::phaseChanged);
}
void TextStudioState::setSelection(const std::optional<TextStudioSelection>& selection) {
  assign(this, m_selection, selection, &TextStudioState::selectionChanged);
}
void TextStudioState::setInstruction(const QString& instruction) {
  assign(this, m_instruction, instruction, &TextStudioState::instructionChanged);
}
void TextStudioState::setModelID(const std::optional<QString>& modelID) {
  assign(this, m_modelID, modelID, &TextStudioState::modelIDChanged);
}
void TextStudioState::setInputs(const TextStudioRewriteInputs& inputs) {
  assign(this, m_inputs, inputs, &TextStudioState::inputsChanged);
}
void TextStudioState::setEstimate(const TextStudioEstimate& estimate) {
  assign(this, m_estimate, estimate, &TextStudioState::estimateChanged);
}
void TextStudioState::setEstimateFingerprint(const std::optional<QString>& fingerprint) {
  assign(this, m_estimateFingerprint, fingerprint, &TextStudioState::estimateFingerprintChanged);
}
void TextStudioState::setRegenerateCredits(const std::optional<qint64>& credits) {
  assign(this, m_regenerateCredits, credits, &TextStudioState::regenerateCreditsChanged);
}
void TextStudioState::setWantsReaderFocus(bool value) {
  assign(this, m_wantsReaderFocus, value, &TextStudioState::wantsReaderFocusChanged);
}
void TextStudioState::setEditing(bool value) { assign(this, m_isEditing, value, &TextStudioState::isEditingChanged); }

bool TextStudioState::canSubmit() const {
  return m_phase.kind == TextStudioPhase::Kind::composing && !m_instruction.trimmed().isEmpty() && m_modelID;
}

// A quote of 12 credits for fingerprint "a" yields 12 while the stored fingerprint is "a", and
// none as soon as it becomes "b", even though the estimate itself is unchanged.
std::optional<qint64> TextStudioState::quotedCredits() const {
  if (m_estimate.kind != TextStudioEstimate::Kind::quoted || !m_estimateFingerprint ||
      *m_estimateFingerprint != m_estimate.fingerprint)
    return std::nullopt;
  return m_estimate.credits;
}

void TextStudioState::cancelComposing() {
  if (m_phase.kind != TextStudioPhase::Kind::composing) return;
  // The phase changes first, so direct listeners of phaseChanged still see the old instruction and
  // inputs.
  setPhase(TextStudioPhase::reading());
  resetComposition();
}

// The model, selection and regenerate credits survive. Fields that are already clear emit nothing.
void TextStudioState::resetComposition() {
  setInstruction(QString());
  setInputs(TextStudioRewriteInputs{});
  setEstimate(TextStudioEstimate::idle());
  setEstimateFingerprint(std::nullopt);
}

// The scope is a parameter rather than read from the phase, so one held by a proposal or failure
// works too. Neither the phase nor a blank instruction is checked here; canSubmit() tests those.
std::optional<GenerationRequest> TextStudioState::rewriteRequest(const TextStudioScope& scope) const {
  if (!m_modelID) return std::nullopt;
  GenerationRequest request;
  request.kind = GenerationRequest::Kind::text;
  request.model = *m_modelID;
  request.prompt = TextStudioText::rewritePrompt(scope, m_instruction.trimmed());
  request.systemPrompt = TextStudioText::rewriteSystemPrompt();
  request.attachedTextContents = m_inputs.textContents();
  request.referenceImageAssetIDs = m_inputs.imageAssetIDs();
  request.videoStartFrameAssetID = m_inputs.videoStartFrameAssetID;
  request.videoEndFrameAssetID = m_inputs.videoEndFrameAssetID;
  request.skillConfig = m_inputs.propertyValues();
  return request;
}

QString TextStudioState::rewriteSummary() const { return TextStudioText::rewriteSummary(m_instruction); }

}  // namespace vorn
