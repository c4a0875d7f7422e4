/*
 * Derives the values a generation panel shows from a draft and its sources, and computes the
 * edited drafts that follow from a change. Nothing mutable is kept: the functions read their
 * arguments and return new values, so an edit takes effect only once the caller stores the result.
 * Most model-dependent answers start at `selectedModelID`, then go through the matching option for
 * capabilities or through the descriptor for property fields. The `conformed` functions return a
 * draft only when something has to change, and none means the present draft can stay. The `with`
 * functions always return the edited copy.
 */
#include "generation/views/GenerationDraftValues.h"

#include "design/tokens/Palette.h"
#include "generation/GenerationDraftModelSync.h"
#include "model/GraphemeText.h"

#include <QStringList>

#include <cmath>
#include <limits>

namespace vorn::GenerationDraftValues {
namespace {

// Whitespace of any sort, line breaks included, counts as blank.
bool isBlank(const QString& text) { return text.trimmed().isEmpty(); }

std::optional<CardKind> draftKind(const std::optional<PromptDraft>& draft) {
  return draft ? std::optional<CardKind>(draft->kind) : std::nullopt;
}

// A base-10 whole number with an optional sign, after trimming spaces and tabs; none when it has anything else or
// does not fit 64 bits.
std::optional<qint64> parseWholeNumber(QStringView piece) {
  qsizetype begin = 0;
  qsizetype end = piece.size();
  const auto isBlankChar = [](QChar c) { return c == u' ' || c == u'\t'; };
  while (begin < end && isBlankChar(piece[begin])) ++begin;
  while (end > begin && isBlankChar(piece[end - 1])) --end;
  // Two checks for emptiness are needed: this one for blank text, the one after the sign for a
  // lone "+" or "-".
  if (begin == end) return std::nullopt;
  bool negative = false;
  if (piece[begin] == u'+' || piece[begin] == u'-') {
    negative = piece[begin] == u'-';
    ++begin;
  }
  if (begin == end) return std::nullopt;
  // Accumulated as a negative number so the most negative value fits too.
  qint64 value = 0;
  constexpr qint64 kMin = std::numeric_limits<qint64>::min();
  for (qsizetype i = begin; i < end; ++i) {
    const char16_t c = piece[i].unicode();
    // Accepts ASCII digits alone; digits of other scripts make the whole piece invalid.
    if (c < u'0' || c > u'9') return std::nullopt;
    const int digit = c - u'0';
    // Tests before multiplying, since signed overflow is undefined. Division truncates toward
    // zero, which for negatives gives the smallest value that still fits. With value
    // -922337203685477580, digit 8 passes and lands exactly on the minimum, while digit 9 raises
    // the bound to -922337203685477579 and is refused.
    if (value < (kMin + digit) / 10) return std::nullopt;
    value = value * 10 - digit;
  }
  if (negative) return value;
  // The minimum has no positive counterpart in 64 bits, so negating it would overflow.
  if (value == kMin) return std::nullopt;
  return -value;
}

// Two positive numbers separated by `separator` (empty pieces dropped), or none.
std::optional<std::pair<qint64, qint64>> parsePair(const QString& text, QChar separator) {
  // Dropping empty pieces makes "16::9" read like "16:9"; "1:2:3" still fails for having three
  // pieces.
  const QStringList pieces = text.split(separator, Qt::SkipEmptyParts);
  if (pieces.size() != 2) return std::nullopt;
  const std::optional<qint64> first = parseWholeNumber(pieces[0]);
  const std::optional<qint64> second = parseWholeNumber(pieces[1]);
  // Requiring positive numbers also keeps a zero out of the divisor in `alignedSide`.
  if (!first || !second || *first <= 0 || *second <= 0) return std::nullopt;
  return std::make_pair(*first, *second);
}

// `numerator × side ÷ denominator` rounded to a multiple of 8 (halves away from zero), at least 8; none past 64 bits.
std::optional<qint64> alignedSide(qint64 numerator, qint64 side, qint64 denominator) {
  // Computed in doubles so the product cannot overflow an integer. For 9 × 1000 ÷ 16 the exact
  // side is 562.5, which is 70.3 eighths and becomes 560; 1 × 48 ÷ 16 = 3 would round to 0 and is
  // lifted to 8.
  const double exact = double(numerator) * double(side) / double(denominator);
  const double rounded = std::round(exact / 8.0) * 8.0;
  // 2^63 is the first double past the 64-bit range.
  if (!std::isfinite(rounded) || rounded >= 9223372036854775808.0) return std::nullopt;
  return std::max<qint64>(8, qint64(rounded));
}

// A value of another type reads as missing. The case check must precede `std::get`, which throws
// on the wrong alternative.
std::optional<QString> stringValue(const QMap<QString, GenerationPropertyValue>& values, const QString& key) {
  const auto found = values.constFind(key);
  if (found == values.constEnd() || found->valueCase() != GenerationPropertyValue::Case::string)
    return std::nullopt;
  return std::get<QString>(found->value);
}

}  // namespace

// Keys withheld from `propertyFields`, and through it from the active, addable and single-key
// lookups, even when a model's descriptor lists them. The set is built on first use and the
// reference stays valid afterwards.
const QSet<QString>& excludedPropertyKeys() {
  static const QSet<QString> keys{QStringLiteral("prompt"), QStringLiteral("voice"), QStringLiteral("voiceName"),
                                  QStringLiteral("speakerMode")};
  return keys;
}

GenerationRequest::Kind generationKind(const std::optional<PromptDraft>& draft) {
  if (!draft) return GenerationRequest::Kind::image;
  // Sticky notes are generated as text, so they are settled before the general card mapping is
  // asked.
  if (draft->kind == CardKind::stickyNote) return GenerationRequest::Kind::text;
  return generationKindOfCard(draft->kind);
}

// The draft's own choice wins over the default. The id is not checked against the options, so it
// may name a model that `selectedModelOption` does not find.
std::optional<QString> selectedModelID(const GenerationDraftSources& sources) {
  if (sources.draft && sources.draft->selectedModel) return sources.draft->selectedModel;
  return sources.defaultModelID;
}

std::optional<ModelOption> selectedModelOption(const GenerationDraftSources& sources) {
  const std::optional<QString> id = selectedModelID(sources);
  if (!id) return std::nullopt;
  for (const ModelOption& option : sources.modelOptions) {
    if (option.value == *id) return option;
  }
  return std::nullopt;
}

// A property is active when it has a value or when its key is kept as unset, the state
// `withPropertyAuto` leaves behind.
QSet<QString> activePropertyKeys(const std::optional<PromptDraft>& draft) {
  if (!draft) return {};
  QSet<QString> keys = draft->unsetPropertyKeys;
  for (auto it = draft->extraProperties.constBegin(); it != draft->extraProperties.constEnd(); ++it)
    keys.insert(it.key());
  return keys;
}

// Keeps the descriptor's order. The list is empty without a model id, a descriptor lookup or a
// descriptor for that id.
QList<CanonicalField> propertyFields(const GenerationDraftSources& sources) {
  const std::optional<QString> id = selectedModelID(sources);
  if (!id || !sources.descriptor) return {};
  const std::optional<ModelDescriptor> descriptor = sources.descriptor(*id);
  if (!descriptor) return {};
  QList<CanonicalField> fields;
  for (const CanonicalField& field : descriptor->fields) {
    if (!excludedPropertyKeys().contains(field.key)) fields.append(field);
  }
  return fields;
}

QList<CanonicalField> activePropertyFields(const GenerationDraftSources& sources) {
  const QSet<QString> active = activePropertyKeys(sources.draft);
  QList<CanonicalField> fields;
  for (const CanonicalField& field : propertyFields(sources)) {
    // Required fields are listed even when the draft holds nothing for them.
    // `addablePropertyFields` uses the exact opposite condition, so for the same sources each
    // field falls into one of the two lists; change both together.
    if (field.required || active.contains(field.key)) fields.append(field);
  }
  return fields;
}

QList<CanonicalField> addablePropertyFields(const GenerationDraftSources& sources) {
  const QSet<QString> active = activePropertyKeys(sources.draft);
  QList<CanonicalField> fields;
  for (const CanonicalField& field : propertyFields(sources)) {
    if (!field.required && !active.contains(field.key)) fields.append(field);
  }
  return fields;
}

std::optional<CanonicalField> propertyField(const GenerationDraftSources& sources, const QString& key) {
  for (const CanonicalField& field : propertyFields(sources)) {
    if (field.key == key) return field;
  }
  return std::nullopt;
}

// Cards whose kind cannot be looked up are not counted, and an id attached twice counts twice.
int attachedImageCount(const GenerationDraftSources& sources) {
  if (!sources.draft || !sources.cardKind) return 0;
  int count = 0;
  for (const QUuid& id : sources.draft->attachedCardIDs) {
    if (sources.cardKind(id) == CardKind::image) ++count;
  }
  return count;
}

// An unknown model or a missing limit gives 0, meaning no images; -1 is passed through and means
// unlimited to the callers here.
qint64 referenceImageLimit(const GenerationDraftSources& sources) {
  const std::optional<ModelOption> option = selectedModelOption(sources);
  if (option && option->capabilities && option->capabilities->maxReferenceImages)
    return *option->capabilities->maxReferenceImages;
  return 0;
}

bool exceedsReferenceLimit(const GenerationDraftSources& sources) {
  const qint64 limit = referenceImageLimit(sources);
  // The limit itself is still allowed: with a limit of 4, four images pass and five exceed. The -1
  // test has to come first, as every count is greater than -1.
  return limit != -1 && attachedImageCount(sources) > limit;
}

bool showsAttachmentsSection(const GenerationDraftSources& sources) {
  const CardKind kind = sources.draft ? sources.draft->kind : CardKind::image;
  if (kind == CardKind::video) return true;
  const QSet<CardKind> accepted = acceptedInputKinds(kind);
  if (accepted.isEmpty()) return false;
  // Kinds that take inputs but no images show the section whatever the model. Where images are
  // accepted the model decides: a limit of 0 or none stated hides it, while -1 shows it.
  if (!accepted.contains(CardKind::image)) return true;
  const std::optional<ModelOption> option = selectedModelOption(sources);
  return option && option->capabilities && option->capabilities->maxReferenceImages &&
         *option->capabilities->maxReferenceImages != 0;
}

bool hasPromptInput(const std::optional<PromptDraft>& draft) {
  if (!draft) return false;
  // A chosen system prompt suffices even when the typed prompt is blank.
  return !isBlank(draft->prompt) || draft->selectedSystemPromptID.has_value();
}

bool hasTitle(const std::optional<PromptDraft>& draft) { return draft && !isBlank(draft->title); }

// Returns the snapshot's fingerprint when there is a paid plan, some prompt input and no excess of
// reference images, otherwise a key made of those conditions, the model and the prompt length. The
// fingerprint callback is run only after the other conditions hold. With a paid plan but no draft
// and no default model the result is "inactive-true-false-none-0".
QString estimateTaskKey(const GenerationDraftSources& sources, bool hasPaidPlan,
                        const std::function<std::optional<QString>()>& snapshotFingerprint) {
  const bool input = hasPromptInput(sources.draft);
  const bool exceeds = exceedsReferenceLimit(sources);
  if (hasPaidPlan && input && !exceeds && snapshotFingerprint) {
    // A snapshot without a fingerprint falls through to the inactive key.
    if (const std::optional<QString> fingerprint = snapshotFingerprint()) return *fingerprint;
  }
  const auto flag = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
  const std::optional<QString> model = selectedModelID(sources);
  // Counts characters as a reader sees them, so replacing one character by another leaves the
  // inactive key unchanged.
  const qsizetype length = sources.draft ? userPerceivedCharacterCount(sources.draft->prompt) : 0;
  return QStringLiteral("inactive-%1-%2-%3-%4")
      .arg(flag(hasPaidPlan), flag(input && !exceeds), model.value_or(QStringLiteral("none")))
      .arg(length);
}

// Replaces a video draft's resolution that the model does not list with the first one it does:
// "4k" against "720p" and "1080p" becomes "720p". A missing or non-string value is left alone, as
// is the draft when the model states no resolutions.
std::optional<PromptDraft> conformedResolution(const GenerationDraftSources& sources) {
  if (!sources.draft || sources.draft->kind != CardKind::video) return std::nullopt;
  const std::optional<ModelOption> option = selectedModelOption(sources);
  if (!option || !option->capabilities || !option->capabilities->supportedResolutions ||
      option->capabilities->supportedResolutions->isEmpty())
    return std::nullopt;
  const QStringList& supported = *option->capabilities->supportedResolutions;
  const std::optional<QString> resolution =
      stringValue(sources.draft->extraProperties, QStringLiteral("resolution"));
  if (!resolution || supported.contains(*resolution)) return std::nullopt;
  PromptDraft draft = *sources.draft;
  draft.extraProperties.insert(QStringLiteral("resolution"), GenerationPropertyValue::string(supported.first()));
  return draft;
}

std::optional<PromptDraft> conformedAttachments(const GenerationDraftSources& sources) {
  if (!sources.draft || sources.draft->attachedCardIDs.isEmpty()) return std::nullopt;
  const std::optional<ModelOption> option = selectedModelOption(sources);
  // Without known capabilities the limit would read as 0 and strip the images, so the attachments
  // are left untouched instead.
  if (!option || !option->capabilities) return std::nullopt;
  const qint64 limit = referenceImageLimit(sources);
  const bool shown = showsAttachmentsSection(sources);
  // No image limit and a visible section mean that the loop would keep every card.
  if (limit == -1 && shown) return std::nullopt;
  QList<QUuid> kept;
  qint64 images = 0;
  for (const QUuid& id : sources.draft->attachedCardIDs) {
    const std::optional<CardKind> kind = sources.cardKind ? sources.cardKind(id) : std::nullopt;
    // Images are kept in draft order up to the limit; other cards, including those of unknown
    // kind, stay as long as the section is shown. With a limit of 2, image A, audio B, image C and
    // image D become A, B, C.
    if (kind == CardKind::image) {
      if (limit == -1 || images < limit) {
        kept.append(id);
        ++images;
      }
    } else if (shown) {
      kept.append(id);
    }
  }
  // `kept` is a subset in the same order, so an equal size means nothing was dropped.
  if (kept.size() >= sources.draft->attachedCardIDs.size()) return std::nullopt;
  PromptDraft draft = *sources.draft;
  draft.attachedCardIDs = kept;
  return draft;
}

std::optional<QString> alignedCustomImageSize(const QString& aspectRatio, const QString& customImageSize) {
  const auto ratio = parsePair(aspectRatio, u':');
  // Lowercased first so that "1024X768" is read as well.
  const auto size = parsePair(customImageSize.toLower(), u'x');
  if (!ratio || !size) return std::nullopt;
  const auto [ratioWidth, ratioHeight] = *ratio;
  // The longer side of the given size is kept as it is and becomes the longer side of the result,
  // even if the orientation flips; the other is derived from the ratio. "16:9" with "1000x500"
  // gives "1000x560", and "9:16" with "1024x1024" gives "576x1024".
  const qint64 longSide = std::max(size->first, size->second);
  qint64 width = longSide;
  qint64 height = longSide;
  if (ratioWidth < ratioHeight) {
    const std::optional<qint64> aligned = alignedSide(ratioWidth, longSide, ratioHeight);
    if (!aligned) return std::nullopt;
    width = *aligned;
  } else {
    const std::optional<qint64> aligned = alignedSide(ratioHeight, longSide, ratioWidth);
    if (!aligned) return std::nullopt;
    height = *aligned;
  }
  return QStringLiteral("%1x%2").arg(width).arg(height);
}

PromptDraft withPropertyValue(PromptDraft draft, const QString& key, const GenerationPropertyValue& value) {
  const QString aspectRatioKey = QStringLiteral("aspectRatio");
  const QString customSizeKey = QStringLiteral("customImageSize");
  // Must be read before the insert below, after which the key is always present.
  const bool hadValue = draft.extraProperties.contains(key);
  draft.extraProperties.insert(key, value);
  // A key with a value may not stay marked as unset.
  draft.unsetPropertyKeys.remove(key);
  const bool isString = value.valueCase() == GenerationPropertyValue::Case::string;
  if (key == aspectRatioKey && isString) {
    // A new ratio reshapes the custom size already stored. If either text cannot be parsed, the
    // size stays as it was.
    if (const std::optional<QString> size = stringValue(draft.extraProperties, customSizeKey)) {
      if (const std::optional<QString> aligned = alignedCustomImageSize(std::get<QString>(value.value), *size))
        draft.extraProperties.insert(customSizeKey, GenerationPropertyValue::string(*aligned));
    }
  } else if (key == customSizeKey && !hadValue && isString) {
    // A size typed over an existing one stays as typed; only the first one follows the ratio.
    if (const std::optional<QString> ratio = stringValue(draft.extraProperties, aspectRatioKey)) {
      // A first size of "1024x1024" under a stored ratio of "16:9" is saved as "1024x576".
      if (const std::optional<QString> aligned = alignedCustomImageSize(*ratio, std::get<QString>(value.value)))
        draft.extraProperties.insert(customSizeKey, GenerationPropertyValue::string(*aligned));
    }
  }
  return draft;
}

// Drops the value but remembers the key as unset, so the field remains in the active list without
// a value.
PromptDraft withPropertyAuto(PromptDraft draft, const QString& key) {
  draft.extraProperties.remove(key);
  draft.unsetPropertyKeys.insert(key);
  return draft;
}

// Clears both places, which returns an optional field to the addable list; a required one stays
// active regardless.
PromptDraft withoutProperty(PromptDraft draft, const QString& key) {
  draft.extraProperties.remove(key);
  draft.unsetPropertyKeys.remove(key);
  return draft;
}

PromptDraft withModel(PromptDraft draft, const QString& modelID, const std::optional<ModelDescriptor>& descriptor) {
  draft.selectedModel = modelID;
  // The old model's values are replaced as a whole, not merged, and without a descriptor none
  // remain. The set of unset keys is carried over unchanged.
  draft.extraProperties =
      descriptor ? GenerationDraftModelSync::defaultProperties(*descriptor) : QMap<QString, GenerationPropertyValue>{};
  return draft;
}

QString panelTitle(const std::optional<PromptDraft>& draft) {
  // A missing draft reads as an image draft, in line with `generationKind`. The return after the
  // switch covers a value that matches no case and uses the image wording too.
  switch (draftKind(draft).value_or(CardKind::image)) {
    case CardKind::video: return QStringLiteral("New video generation");
    case CardKind::image: return QStringLiteral("New image generation");
    case CardKind::audio: return QStringLiteral("New audio generation");
    case CardKind::music: return QStringLiteral("New music generation");
    case CardKind::text: return QStringLiteral("New text generation");
    case CardKind::stickyNote: return QStringLiteral("New generation");
  }
  return QStringLiteral("New image generation");
}

QColor kindAccentColor(const std::optional<PromptDraft>& draft) {
  switch (draftKind(draft).value_or(CardKind::image)) {
    case CardKind::video:
      return Palette::tintPurple();
    case CardKind::image:
      return Palette::tintGreen();
    case CardKind::audio:
      return Palette::tintBlue();
    case CardKind::music:
      return Palette::cardKindMusic();
    case CardKind::text:
      return Palette::textSecondary();
    case CardKind::stickyNote:
      return Palette::cardKindStickyNote();
  }
  // Same colour as the image case, so an unmatched kind looks like a missing draft.
  return Palette::tintGreen();
}

QString promptLabel(const std::optional<PromptDraft>& draft) {
  switch (draftKind(draft).value_or(CardKind::image)) {
    case CardKind::video: return QStringLiteral("Shot description");
    case CardKind::image: return QStringLiteral("Creation prompt");
    case CardKind::music: return QStringLiteral("Music brief");
    // Audio shares its label with text and sticky notes here, although `promptPlaceholder` gives
    // it a wording of its own.
    case CardKind::audio:
    case CardKind::text:
    case CardKind::stickyNote: return QStringLiteral("Script");
  }
  return QStringLiteral("Creation prompt");
}

QString promptPlaceholder(const std::optional<PromptDraft>& draft) {
  switch (draftKind(draft).value_or(CardKind::image)) {
    case CardKind::video: return QStringLiteral("Describe the shot, camera movement, pacing, and mood...");
    case CardKind::image: return QStringLiteral("Describe the image, subject, composition, lighting, and style...");
    case CardKind::audio: return QStringLiteral("Describe the sound, voice, pacing, texture, and delivery...");
    case CardKind::music: return QStringLiteral("Describe the music, genre, instrumentation, tempo, and arc...");
    case CardKind::text:
    case CardKind::stickyNote: return QStringLiteral("Write the script, structure, tone, and constraints...");
  }
  return QStringLiteral("Describe the image, subject, composition, lighting, and style...");
}

QString promptGlyph(const std::optional<PromptDraft>& draft) {
  const std::optional<CardKind> kind = draftKind(draft);
  // Compares the optional directly rather than defaulting to image; an empty one equals neither
  // kind, so a missing draft gets the pencil.
  return kind == CardKind::audio || kind == CardKind::text ? QStringLiteral("text.quote") : QStringLiteral("pencil");
}

}  // namespace vorn::GenerationDraftValues
