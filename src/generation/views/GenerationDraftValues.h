#pragma once

#include "backend/records/ModelCatalogRecords.h"
#include "editor/PromptDraft.h"
#include "generation/catalog/ModelCapabilities.h"
#include "model/CanonicalField.h"
#include "model/CardKind.h"
#include "model/GenerationRequest.h"

#include <QColor>
#include <QList>
#include <QSet>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vorn {

// What the generation panel's derived values read besides the draft: the model list and default of the draft's
// generation kind, the catalog's descriptors and the canvas cards. The panel fills it from its editor on every
// refresh; tests fill it by hand.
struct GenerationDraftSources {
  // The draft the panel shows: the editor's open draft with the panel's id, else the host's fallback.
  std::optional<PromptDraft> draft;
  // The service's options and default model for generationKind(draft).
  QList<ModelOption> modelOptions;
  std::optional<QString> defaultModelID;
  // The catalog's descriptor of a public id; empty while the service has no catalog.
  std::function<std::optional<ModelDescriptor>(const QString& publicId)> descriptor;
  // The kind of the first canvas card with an id; none when there is no such card.
  std::function<std::optional<CardKind>(const QUuid& cardID)> cardKind;
};

// The values the generation panel derives from its draft and the model catalog, and the edits it makes to a draft,
// as plain functions: the panel reads them on every refresh and writes the edited copies back by its one
// write-back rule. Nothing here is cached or touches widgets.
namespace GenerationDraftValues {

// Parameters with controls of their own, never shown as property rows: "prompt", "voice", "voiceName",
// "speakerMode".
const QSet<QString>& excludedPropertyKeys();

// The draft's generation kind (a sticky note generates text); image without a draft.
GenerationRequest::Kind generationKind(const std::optional<PromptDraft>& draft);
// The draft's chosen model, else the kind's catalog default.
std::optional<QString> selectedModelID(const GenerationDraftSources& sources);
std::optional<ModelOption> selectedModelOption(const GenerationDraftSources& sources);

QSet<QString> activePropertyKeys(const std::optional<PromptDraft>& draft);
// The selected model's fields in catalog order, without the excluded keys; empty without a model or descriptor.
QList<CanonicalField> propertyFields(const GenerationDraftSources& sources);
// Required fields and fields with a value or set to automatic, in order.
QList<CanonicalField> activePropertyFields(const GenerationDraftSources& sources);
// The other fields, in order: what the add-property menu offers.
QList<CanonicalField> addablePropertyFields(const GenerationDraftSources& sources);
std::optional<CanonicalField> propertyField(const GenerationDraftSources& sources, const QString& key);

// Attached ids whose canvas card is an image; an id listed twice counts twice.
int attachedImageCount(const GenerationDraftSources& sources);
// The model's maxReferenceImages; -1 means no limit; 0 when the model states none.
qint64 referenceImageLimit(const GenerationDraftSources& sources);
bool exceedsReferenceLimit(const GenerationDraftSources& sources);
bool showsAttachmentsSection(const GenerationDraftSources& sources);
// A prompt that is not blank, or a chosen system prompt.
bool hasPromptInput(const std::optional<PromptDraft>& draft);
bool hasTitle(const std::optional<PromptDraft>& draft);
// The identity of the panel's estimate task: the snapshot's fingerprint while an estimate can be asked for, else
// "inactive-<plan>-<input>-<model>-<prompt length>". `snapshotFingerprint` is asked only when the rest allows an
// estimate (building a snapshot costs).
QString estimateTaskKey(const GenerationDraftSources& sources, bool hasPaidPlan,
                        const std::function<std::optional<QString>()>& snapshotFingerprint);

// The model-change conformance: the draft to write back, or none when nothing changes. A video draft's string
// "resolution" the model does not support becomes the model's first resolution.
std::optional<PromptDraft> conformedResolution(const GenerationDraftSources& sources);
// Image attachments beyond the model's reference limit, and other attachments while the section is hidden, leave.
std::optional<PromptDraft> conformedAttachments(const GenerationDraftSources& sources);

// A custom image size ("1024x1024") re-shaped to an aspect ratio ("16:9"), keeping its long side, both sides
// multiples of 8 (at least 8). None when either text does not parse as two positive whole numbers, or the result
// does not fit 64 bits.
std::optional<QString> alignedCustomImageSize(const QString& aspectRatio, const QString& customImageSize);

// The three property writes, on a copy of the draft. Setting "aspectRatio" re-shapes a stored custom size; the first
// custom size set while a ratio is stored is re-shaped to it.
PromptDraft withPropertyValue(PromptDraft draft, const QString& key, const GenerationPropertyValue& value);
PromptDraft withPropertyAuto(PromptDraft draft, const QString& key);
PromptDraft withoutProperty(PromptDraft draft, const QString& key);
// A chosen model: every value becomes the model's defaults (none without a descriptor); automatic keys stay.
PromptDraft withModel(PromptDraft draft, const QString& modelID, const std::optional<ModelDescriptor>& descriptor);

// Texts and colours that follow the draft's kind.
QString panelTitle(const std::optional<PromptDraft>& draft);
QColor kindAccentColor(const std::optional<PromptDraft>& draft);
QString promptLabel(const std::optional<PromptDraft>& draft);
QString promptPlaceholder(const std::optional<PromptDraft>& draft);
QString promptGlyph(const std::optional<PromptDraft>& draft);

}  // namespace GenerationDraftValues

}  // namespace vorn
