/*
 * Turns the state of a generation draft into the answers its footer needs: whether Generate may
 * run, what stands in the way, and what the price reads. The small checks (a pick in progress,
 * missing text, model and references, estimate) return an empty optional when they have nothing to
 * object to, and the combined functions call them in a fixed order. Price answers go through a
 * fingerprint comparison, so a quote or failure counts only while it belongs to the current
 * snapshot. Nothing is stored between calls, apart from one shared number formatter.
 */
#include "generation/views/GenerationReadiness.h"

#include <QLocale>

namespace vorn::GenerationReadiness {
namespace {

// Supplies the noun for the "Add a ..." messages, so an audio draft without text asks for a script
// and a video draft for a shot description.
QString promptNoun(const std::optional<PromptDraft>& draft) {
  if (!draft) return QStringLiteral("prompt");
  switch (draft->kind) {
    case CardKind::video: return QStringLiteral("shot description");
    case CardKind::image: return QStringLiteral("prompt");
    case CardKind::audio: return QStringLiteral("script");
    case CardKind::music: return QStringLiteral("music brief");
    case CardKind::text:
    case CardKind::stickyNote: return QStringLiteral("script");
  }
  return QStringLiteral("prompt");
}

}  // namespace

std::optional<QString> pickInProgressMessage(const GenerationReadinessInputs& inputs) {
  const std::optional<InputSelectionMode>& selection = inputs.inputSelection;
  // A pick blocks only the draft it was started from; a pick with no source draft, or one
  // belonging to another draft, leaves this one free.
  if (!selection || !selection->sourceDraftID || *selection->sourceDraftID != inputs.draftID) return std::nullopt;
  // The frame target is tested before the kind, so a frame pick keeps its own wording whatever the
  // draft makes.
  if (selection->videoFrameTarget) return QStringLiteral("Finish picking a frame to generate");
  if (inputs.sources.draft && inputs.sources.draft->kind == CardKind::audio)
    return QStringLiteral("Finish picking a clip to generate");
  return QStringLiteral("Finish picking references to generate");
}

// Both gaps are named in one message when both exist; after the first return at least one of title
// and prompt is absent.
std::optional<QString> missingInputMessage(const std::optional<PromptDraft>& draft) {
  const bool title = GenerationDraftValues::hasTitle(draft);
  const bool prompt = GenerationDraftValues::hasPromptInput(draft);
  if (title && prompt) return std::nullopt;
  if (title) return QStringLiteral("Add a %1 to generate").arg(promptNoun(draft));
  if (prompt) return QStringLiteral("Add a title to generate");
  return QStringLiteral("Add a title and a %1 to generate").arg(promptNoun(draft));
}

std::optional<QString> modelReferenceMessage(const GenerationDraftSources& sources) {
  if (!GenerationDraftValues::selectedModelOption(sources)) {
    // With no options at all there is nothing to pick from, so no message is given; the request to
    // pick appears only when a choice exists.
    if (sources.modelOptions.isEmpty()) return std::nullopt;
    return QStringLiteral("Pick a model to generate");
  }
  const qint64 limit = GenerationDraftValues::referenceImageLimit(sources);
  const qint64 count = GenerationDraftValues::attachedImageCount(sources);
  // A limit of -1 means no limit and must be tested first, since as a plain number it would be
  // smaller than any count. Past this line count exceeds limit, so the number to remove is at
  // least 1: limit 3 with 5 attached asks to remove 2.
  if (limit == -1 || limit >= count) return std::nullopt;
  if (limit == 0) return QStringLiteral("This model takes no references \u2014 remove them to generate");
  if (limit == 1)
    return QStringLiteral("This model takes 1 reference \u2014 remove %1 to generate").arg(count - 1);
  return QStringLiteral("This model takes %1 references \u2014 remove %2 to generate").arg(limit).arg(count - limit);
}

std::optional<QString> estimateFailureMessage(const GenerationDraftEstimateState& estimate,
                                              const std::optional<QString>& fingerprint) {
  if (!fingerprint || estimate.kind != GenerationDraftEstimateState::Kind::failed) return std::nullopt;
  // A failure for an earlier state of the draft is dropped here; isEstimatePending then treats the
  // price as still to come.
  if (estimate.fingerprint != *fingerprint) return std::nullopt;
  return estimate.message;
}

// The one gate for a usable price: canGenerate, the badge and the accessibility text all read it.
// A quote for fingerprint A gives nothing once the snapshot is B, so an outdated price can't be
// shown or enable the button.
std::optional<qint64> quotedCredits(const GenerationReadinessInputs& inputs) {
  if (!inputs.snapshotFingerprint || inputs.estimate.kind != GenerationDraftEstimateState::Kind::quoted)
    return std::nullopt;
  if (inputs.estimate.fingerprint != *inputs.snapshotFingerprint) return std::nullopt;
  return inputs.estimate.credits;
}

// Pending means a price is still expected, not that a request is running: an idle state or an
// outdated quote counts too. The early returns rule out the cases where waiting won't help, namely
// no plan, too many references, no prompt, a needed sign-in or a current failure.
bool isEstimatePending(const GenerationReadinessInputs& inputs) {
  if (!inputs.hasPaidPlan) return false;
  if (GenerationDraftValues::exceedsReferenceLimit(inputs.sources) ||
      !GenerationDraftValues::hasPromptInput(inputs.sources.draft))
    return false;
  if (inputs.estimate.kind == GenerationDraftEstimateState::Kind::authenticationRequired) return false;
  if (estimateFailureMessage(inputs.estimate, inputs.snapshotFingerprint)) return false;
  // Without any snapshot (a sticky note) the estimate stays pending.
  return !quotedCredits(inputs).has_value();
}

// The button needs a current quote as well as complete input, so it turns off when an edit changes
// the fingerprint and on again when the matching quote arrives.
bool canGenerate(const GenerationReadinessInputs& inputs) {
  return inputs.hasPaidPlan && GenerationDraftValues::hasTitle(inputs.sources.draft) &&
         GenerationDraftValues::hasPromptInput(inputs.sources.draft) &&
         !GenerationDraftValues::exceedsReferenceLimit(inputs.sources) && !pickInProgressMessage(inputs) &&
         quotedCredits(inputs).has_value();
}

QString generateButtonTitle(const std::optional<PromptDraft>& draft) {
  if (!draft) return QStringLiteral("Generate Image");
  switch (draft->kind) {
    case CardKind::video: return QStringLiteral("Generate Video");
    case CardKind::image: return QStringLiteral("Generate Image");
    case CardKind::audio: return QStringLiteral("Generate Audio");
    case CardKind::music: return QStringLiteral("Generate Music");
    case CardKind::text: return QStringLiteral("Generate Text");
    case CardKind::stickyNote: return QStringLiteral("Generate");
  }
  return QStringLiteral("Generate");
}

QString creditsLabel(qint64 credits) {
  // One formatter for the process, independent of the desktop's locale: always "1,250".
  static const QLocale formatter(QLocale::English, QLocale::UnitedStates);
  QString number = formatter.toString(credits);
  if (number.isEmpty()) number = QString::number(credits);
  return number + (credits == 1 ? QStringLiteral(" credit") : QStringLiteral(" credits"));
}

// The order differs from readinessMessage: a current price is read out before missing input is
// considered, and a pending estimate hides a missing title. A missing prompt still gets through,
// because isEstimatePending is false without one. The last text covers what remains, such as a
// needed sign-in.
QString generateAccessibilityValue(const GenerationReadinessInputs& inputs) {
  if (!inputs.hasPaidPlan) return QStringLiteral("Choose a plan to generate");
  if (std::optional<QString> picking = pickInProgressMessage(inputs)) return *picking;
  if (std::optional<qint64> credits = quotedCredits(inputs)) return creditsLabel(*credits);
  if (isEstimatePending(inputs)) return QStringLiteral("Loading credit estimate");
  if (std::optional<QString> missing = missingInputMessage(inputs.sources.draft)) return *missing;
  if (std::optional<QString> failure = estimateFailureMessage(inputs.estimate, inputs.snapshotFingerprint))
    return *failure;
  return QStringLiteral("Waiting for credit estimate");
}

std::optional<QString> readinessMessage(const GenerationReadinessInputs& inputs) {
  if (std::optional<QString> message = pickInProgressMessage(inputs)) return message;
  if (std::optional<QString> message = missingInputMessage(inputs.sources.draft)) return message;
  if (std::optional<QString> message = modelReferenceMessage(inputs.sources)) return message;
  return estimateFailureMessage(inputs.estimate, inputs.snapshotFingerprint);
}

// Must test in the same order as readinessMessage, or the number would describe a different
// message from the one shown.
int readinessMessageKind(const GenerationReadinessInputs& inputs) {
  if (pickInProgressMessage(inputs)) return 1;
  if (missingInputMessage(inputs.sources.draft)) return 2;
  if (modelReferenceMessage(inputs.sources)) return 3;
  return estimateFailureMessage(inputs.estimate, inputs.snapshotFingerprint) ? 4 : 0;
}

std::optional<QString> estimateLabel(const GenerationReadinessInputs& inputs) {
  if (std::optional<qint64> credits = quotedCredits(inputs)) return creditsLabel(*credits);
  if (isEstimatePending(inputs)) return QStringLiteral("Estimating");
  return std::nullopt;
}

}  // namespace vorn::GenerationReadiness
