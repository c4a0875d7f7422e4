/*
 * Checks the values that a generation panel derives from an optional draft and its sources: the
 * kind and model, the property fields, the attachments, the estimate key, the custom size and the
 * texts. The helpers build one GenerationDraftSources from plain lists, plus two lookups, one from
 * model id to descriptor and one from card id to card kind. Functions that edit a draft return the
 * edited draft, so the tests assign it back or read it from the result. The conforming functions
 * return nullopt when the draft needs no change, which keeps "leave it" apart from "write this".
 */
#include "generation/views/GenerationDraftValues.h"
#include "support/TestUuid.h"

#include "design/tokens/Palette.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace vorn {
namespace {

namespace Values = GenerationDraftValues;

// The label repeats the key because the tests compare keys only. A required field counts as active
// even when the draft holds no value for it.
CanonicalField field(const QString& key, bool required = false) {
  CanonicalField made;
  made.key = key;
  made.label = key;
  made.required = required;
  return made;
}

// There are two ways to state no limit, and they behave differently. With hasCapabilities true and
// maxReferences nullopt, the model has capabilities that name no limit, which counts as 0. With
// hasCapabilities false, the model has no capabilities at all, and both maxReferences and
// resolutions are ignored. The label is the upper-cased id, so code that mixed up label and value
// would fail the id checks.
ModelOption option(const QString& id, std::optional<qint64> maxReferences, bool hasCapabilities = true,
                   std::optional<QStringList> resolutions = std::nullopt) {
  ModelOption made;
  made.label = id.toUpper();
  made.value = id;
  if (hasCapabilities) {
    ModelCapabilities caps;
    caps.maxReferenceImages = maxReferences;
    caps.supportedResolutions = std::move(resolutions);
    made.capabilities = caps;
  }
  return made;
}

using test::uuid;

// Two image cards, a text card; other ids have no card.
std::optional<CardKind> cardKind(const QUuid& id) {
  // Ids 1 to 3 count against a model's reference limit; the text card 9 does not. An id such as 50
  // gives nullopt, as a card that cannot be found would.
  if (id == uuid(1) || id == uuid(2) || id == uuid(3)) return CardKind::image;
  if (id == uuid(9)) return CardKind::text;
  return std::nullopt;
}

// With no options there is no default model either, so the selected model is absent unless the
// draft names one. The first option becomes the default.
GenerationDraftSources sourcesFor(PromptDraft draft, QList<ModelOption> options = {},
                                  QList<CanonicalField> fields = {}) {
  GenerationDraftSources sources;
  sources.draft = std::move(draft);
  sources.modelOptions = std::move(options);
  // Must come after the move above: it reads sources.modelOptions because the options parameter
  // has already been moved from.
  sources.defaultModelID = sources.modelOptions.isEmpty() ? std::nullopt : std::optional(sources.modelOptions[0].value);
  // Captures the fields by value, since the lambda outlives the parameter. It returns the same
  // fields for whatever id is asked.
  sources.descriptor = [fields](const QString& id) -> std::optional<ModelDescriptor> {
    ModelDescriptor descriptor;
    descriptor.publicId = id;
    descriptor.fields = fields;
    return descriptor;
  };
  sources.cardKind = &cardKind;
  return sources;
}

// The draft starts with no prompt, model or attachments set here, so each test adds just what its
// case depends on.
PromptDraft draftOf(CardKind kind) {
  PromptDraft draft;
  draft.id = uuid(100);
  draft.kind = kind;
  return draft;
}

TEST(GenerationDraftValues, KindsAndModelsFollowTheDraft) {
  EXPECT_EQ(Values::generationKind(draftOf(CardKind::stickyNote)), GenerationRequest::Kind::text);
  EXPECT_EQ(Values::generationKind(std::nullopt), GenerationRequest::Kind::image);
  EXPECT_EQ(Values::generationKind(draftOf(CardKind::video)), GenerationRequest::Kind::video);

  // No chosen model: the kind's first catalog model.
  GenerationDraftSources sources = sourcesFor(draftOf(CardKind::image), {option("a", 2), option("b", 0)});
  // The draft names no model, so the answer comes from defaultModelID, which sourcesFor set to the
  // first option.
  EXPECT_EQ(Values::selectedModelID(sources), QStringLiteral("a"));
  // A chosen model the list does not offer gives no option, which hides an image draft's attachments.
  sources.draft->selectedModel = QStringLiteral("gone");
  EXPECT_EQ(Values::selectedModelOption(sources), std::nullopt);
  EXPECT_FALSE(Values::showsAttachmentsSection(sources));
}

// Covers the three ways a field becomes active: style has a stored value, seed is in the automatic
// set and quality is required. Only steps has none of these, so it alone can be added.
TEST(GenerationDraftValues, PropertyFieldsLeaveOutOwnControlsAndSplitActiveFromAddable) {
  PromptDraft draft = draftOf(CardKind::image);
  draft.extraProperties.insert(QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("photo")));
  draft.unsetPropertyKeys.insert(QStringLiteral("seed"));
  // Values of the excluded keys do not make them active either.
  draft.extraProperties.insert(QStringLiteral("voice"), GenerationPropertyValue::string(QStringLiteral("Kore")));
  const GenerationDraftSources sources =
      sourcesFor(draft, {option("a", 0)},
                 {field("prompt"), field("voice"), field("voiceName"), field("speakerMode"), field("style"),
                  field("seed"), field("quality", true), field("steps")});
  const auto keys = [](const QList<CanonicalField>& fields) {
    QStringList out;
    for (const CanonicalField& f : fields) out.append(f.key);
    return out;
  };
  // The result keeps the descriptor's field order, and prompt, voice, voiceName and speakerMode
  // are left out.
  EXPECT_EQ(keys(Values::propertyFields(sources)),
            (QStringList{QStringLiteral("style"), QStringLiteral("seed"), QStringLiteral("quality"),
                         QStringLiteral("steps")}));
  EXPECT_EQ(keys(Values::activePropertyFields(sources)),
            (QStringList{QStringLiteral("style"), QStringLiteral("seed"), QStringLiteral("quality")}));
  EXPECT_EQ(keys(Values::addablePropertyFields(sources)), QStringList{QStringLiteral("steps")});
  // Looking up a single key applies the same exclusions as the list, although the descriptor has a
  // voice field and the draft a value for it.
  EXPECT_EQ(Values::propertyField(sources, QStringLiteral("voice")), std::nullopt);

  // No catalog: nothing to show.
  GenerationDraftSources noCatalog = sources;
  // Empties the lookup itself, which is different from a lookup that returns nullopt: calling an
  // empty std::function throws, so it has to be tested before use.
  noCatalog.descriptor = {};
  EXPECT_TRUE(Values::propertyFields(noCatalog).isEmpty());
}

TEST(GenerationDraftValues, ReferenceLimitsAndTheAttachmentsSection) {
  // A limit of -1 means unlimited, while 0 means no image at all. Exceeding compares the number of
  // attached image entries with the limit: ids 1, 9 and 2 hold two images, which fits a limit of
  // 2, while id 1 listed twice gives 2 against a limit of 1. Showing the section is a separate
  // question: video shows it at limit 0, and a sticky note hides it at limit 4.
  struct Case {
    const char* name;
    CardKind kind;
    std::optional<ModelOption> model;
    QList<QUuid> attached;
    qint64 limit;
    bool exceeds;
    bool shows;
  };
  const QList<Case> cases = {
      {"no limit shows and never exceeds", CardKind::image, option("m", -1), {uuid(1), uuid(2), uuid(3)}, -1, false,
       true},
      {"a missing limit counts as 0", CardKind::image, option("m", std::nullopt), {uuid(1)}, 0, true, false},
      {"within the limit", CardKind::image, option("m", 2), {uuid(1), uuid(9), uuid(2)}, 2, false, true},
      {"an id listed twice counts twice", CardKind::image, option("m", 1), {uuid(1), uuid(1)}, 1, true, true},
      {"video always shows", CardKind::video, option("m", 0), {}, 0, false, true},
      {"audio takes text only and shows", CardKind::audio, std::nullopt, {}, 0, false, true},
      {"a sticky note takes nothing", CardKind::stickyNote, option("m", 4), {}, 4, false, false},
  };
  for (const Case& c : cases) {
    PromptDraft draft = draftOf(c.kind);
    draft.attachedCardIDs = c.attached;
    // A case without a model gets an empty option list, so no default model is set and the limit
    // falls back to 0.
    const GenerationDraftSources sources =
        sourcesFor(draft, c.model ? QList<ModelOption>{*c.model} : QList<ModelOption>{});
    EXPECT_EQ(Values::referenceImageLimit(sources), c.limit) << c.name;
    EXPECT_EQ(Values::exceedsReferenceLimit(sources), c.exceeds) << c.name;
    EXPECT_EQ(Values::showsAttachmentsSection(sources), c.shows) << c.name;
  }
}

TEST(GenerationDraftValues, PromptInputTitleAndTheEstimateKey) {
  PromptDraft draft = draftOf(CardKind::image);
  draft.prompt = QStringLiteral("  \n ");
  // A prompt of spaces and line breaks counts as empty, but a chosen system prompt is enough input
  // by itself.
  EXPECT_FALSE(Values::hasPromptInput(draft));
  draft.selectedSystemPromptID = uuid(7);
  EXPECT_TRUE(Values::hasPromptInput(draft));
  EXPECT_FALSE(Values::hasTitle(draft));
  draft.title = QStringLiteral(" Dusk ");
  EXPECT_TRUE(Values::hasTitle(draft));
  EXPECT_FALSE(Values::hasPromptInput(std::nullopt));

  // With a paid plan, prompt input and a snapshot the key is the fingerprint.
  draft.selectedSystemPromptID.reset();
  // Three plain characters and one family emoji make 4 characters as a reader sees them. The
  // QString holds 11 UTF-16 units, because the family is three surrogate pairs and two joiners, so
  // using size() would give the wrong key.
  draft.prompt = QStringLiteral("hi 👩‍👩‍👧");
  const GenerationDraftSources sources = sourcesFor(draft, {option("m", 1)});
  // Counts the calls, to tell a callback that was skipped from one whose result was thrown away.
  int asked = 0;
  const auto fingerprint = [&]() -> std::optional<QString> {
    ++asked;
    return QStringLiteral("abc");
  };
  EXPECT_EQ(Values::estimateTaskKey(sources, true, fingerprint), QStringLiteral("abc"));
  // A free plan never builds a snapshot; the emoji family counts as one character.
  EXPECT_EQ(Values::estimateTaskKey(sources, false, fingerprint), QStringLiteral("inactive-false-true-m-4"));
  // Only the paid call reached the callback; the free one had to decide without it.
  EXPECT_EQ(asked, 1);
  // Without a snapshot, or past the reference limit, the key stays inactive.
  EXPECT_EQ(Values::estimateTaskKey(sources, true, [] { return std::optional<QString>(); }),
            QStringLiteral("inactive-true-true-m-4"));
  PromptDraft over = draft;
  over.attachedCardIDs = {uuid(1), uuid(2)};
  // The limit is 1 and two images are attached, so the second flag turns false even though the
  // plan is paid and the prompt is filled.
  EXPECT_EQ(Values::estimateTaskKey(sourcesFor(over, {option("m", 1)}), true, fingerprint),
            QStringLiteral("inactive-true-false-m-4"));
  // An empty callback is fine here because an unpaid plan does not reach it. Without a model the
  // key says none, and the empty prompt gives the length 0.
  EXPECT_EQ(Values::estimateTaskKey(sourcesFor(draftOf(CardKind::image)), false, {}),
            QStringLiteral("inactive-false-false-none-0"));
}

// An unsupported resolution is replaced by the first one the model lists, so 4k becomes 720p. The
// other cases return nullopt: a value that is not a string, a resolution the model supports, and a
// draft that is not a video.
TEST(GenerationDraftValues, ResolutionConformsOnlyForAStringValueOfAVideoDraft) {
  const ModelOption model = option("v", 0, true, QStringList{QStringLiteral("720p"), QStringLiteral("1080p")});
  PromptDraft draft = draftOf(CardKind::video);
  draft.extraProperties.insert(QStringLiteral("resolution"), GenerationPropertyValue::string(QStringLiteral("4k")));
  const std::optional<PromptDraft> conformed = Values::conformedResolution(sourcesFor(draft, {model}));
  ASSERT_TRUE(conformed);
  EXPECT_EQ(conformed->extraProperties.value(QStringLiteral("resolution")),
            GenerationPropertyValue::string(QStringLiteral("720p")));

  // Inserting under an existing key replaces its value, so the string from the first case is gone.
  draft.extraProperties.insert(QStringLiteral("resolution"), GenerationPropertyValue::integer(4));
  EXPECT_EQ(Values::conformedResolution(sourcesFor(draft, {model})), std::nullopt);
  draft.extraProperties.insert(QStringLiteral("resolution"), GenerationPropertyValue::string(QStringLiteral("1080p")));
  EXPECT_EQ(Values::conformedResolution(sourcesFor(draft, {model})), std::nullopt);
  PromptDraft image = draftOf(CardKind::image);
  image.extraProperties.insert(QStringLiteral("resolution"), GenerationPropertyValue::string(QStringLiteral("4k")));
  EXPECT_EQ(Values::conformedResolution(sourcesFor(image, {model})), std::nullopt);
}

TEST(GenerationDraftValues, AttachmentsConformToTheModelsLimit) {
  PromptDraft draft = draftOf(CardKind::image);
  // Mixes images 1, 2 and 3 with the text card 9 and the unknown id 50, to show that only images
  // use up the limit.
  draft.attachedCardIDs = {uuid(1), uuid(9), uuid(2), uuid(3), uuid(50)};
  // A limit of 2 keeps the first two images; others stay while the section shows.
  std::optional<PromptDraft> conformed = Values::conformedAttachments(sourcesFor(draft, {option("m", 2)}));
  ASSERT_TRUE(conformed);
  // Image 3 is the third image and is dropped. Cards 9 and 50 stay, and the order of the remaining
  // ids does not change.
  EXPECT_EQ(conformed->attachedCardIDs, (QList<QUuid>{uuid(1), uuid(9), uuid(2), uuid(50)}));
  // No stated limit hides the section: everything goes.
  conformed = Values::conformedAttachments(sourcesFor(draft, {option("m", std::nullopt)}));
  ASSERT_TRUE(conformed);
  EXPECT_TRUE(conformed->attachedCardIDs.isEmpty());
  // No capabilities at all, or no limit with the section shown: nothing changes.
  EXPECT_EQ(Values::conformedAttachments(sourcesFor(draft, {option("m", 0, false)})), std::nullopt);
  // A limit of -1 never removes an image, so all three stay and no new draft is returned.
  EXPECT_EQ(Values::conformedAttachments(sourcesFor(draft, {option("m", -1)})), std::nullopt);
}

// The longer side of the typed size is kept as it is and the other is computed from the ratio,
// rounded to the nearest multiple of 8 and never below 8. For 4:3 and 1000x1000 the height is 750,
// which becomes 752. For 1:1 and 100x50 it is 100, which lies halfway and rounds up to 104, while
// the kept 100 is not rounded. For 9:16 and 1920x1080 the longer side, 1920, becomes the height
// because the ratio is upright.
TEST(GenerationDraftValues, AlignedCustomImageSize) {
  struct Case {
    QString ratio;
    QString size;
    std::optional<QString> expected;
  };
  // Parsing skips empty pieces, trims blanks and accepts a plus sign and a capital X, but needs
  // exactly two positive whole numbers. At the top of the 64-bit range, 1:1 gives nullopt because
  // rounding 9223372036854775807 up to a multiple of 8 no longer fits. With 1:2 the half rounds to
  // 4611686018427387904, which does fit. For 1:1000 and 8x8 the width would round to 0, so the
  // minimum of 8 applies.
  const QList<Case> cases = {
      {QStringLiteral("16:9"), QStringLiteral("1024x1024"), QStringLiteral("1024x576")},
      {QStringLiteral("9:16"), QStringLiteral("1920x1080"), QStringLiteral("1080x1920")},
      {QStringLiteral("4:3"), QStringLiteral("1000x1000"), QStringLiteral("1000x752")},
      {QStringLiteral("1:1"), QStringLiteral("100x50"), QStringLiteral("100x104")},
      {QStringLiteral("16::9"), QStringLiteral("1024x1024"), QStringLiteral("1024x576")},
      {QStringLiteral(" 16 :\t9 "), QStringLiteral("1024x1024"), QStringLiteral("1024x576")},
      {QStringLiteral("+16:9"), QStringLiteral("1024X768"), QStringLiteral("1024x576")},
      {QStringLiteral("1:1000"), QStringLiteral("8x8"), QStringLiteral("8x8")},
      {QStringLiteral("16:9:1"), QStringLiteral("1024x1024"), std::nullopt},
      {QStringLiteral("0:9"), QStringLiteral("1024x1024"), std::nullopt},
      {QStringLiteral("-16:9"), QStringLiteral("1024x1024"), std::nullopt},
      {QStringLiteral("a:b"), QStringLiteral("1024x1024"), std::nullopt},
      {QStringLiteral("16:9"), QStringLiteral("1024*1024"), std::nullopt},
      {QStringLiteral("16:9"), QStringLiteral("1024x768x2"), std::nullopt},
      // Whole numbers of any length: a piece past 64 bits does not parse, and nothing overflows.
      {QStringLiteral("16:9"), QStringLiteral("99999999999999999999x8"), std::nullopt},
      {QStringLiteral("1:1"), QStringLiteral("9223372036854775807x8"), std::nullopt},
      {QStringLiteral("1:2"), QStringLiteral("9223372036854775807x8"), QStringLiteral("4611686018427387904x9223372036854775807")},
      {QStringLiteral("9223372036854775807:1"), QStringLiteral("8x8"), QStringLiteral("8x8")},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Values::alignedCustomImageSize(c.ratio, c.size), c.expected) << c.ratio.toStdString() << " "
                                                                          << c.size.toStdString();
}

// One draft runs through the whole test, so every step depends on the ratio and size the previous
// steps left behind. Changing the order changes the expected sizes.
TEST(GenerationDraftValues, PropertyWritesCoupleTheRatioAndTheCustomSize) {
  const QString ratio = QStringLiteral("aspectRatio");
  const QString size = QStringLiteral("customImageSize");
  const auto text = [](const char* value) { return GenerationPropertyValue::string(QString::fromUtf8(value)); };
  PromptDraft draft = draftOf(CardKind::image);
  draft.unsetPropertyKeys.insert(ratio);

  // A ratio with no stored size changes only the ratio, and leaves the automatic set.
  draft = Values::withPropertyValue(draft, ratio, text("16:9"));
  EXPECT_FALSE(draft.unsetPropertyKeys.contains(ratio));
  EXPECT_FALSE(draft.extraProperties.contains(size));
  // The first custom size follows the ratio; a second one stays as typed.
  draft = Values::withPropertyValue(draft, size, text("2000x2000"));
  // 2000 × 9 / 16 is 1125, and the nearest multiple of 8 is 1128.
  EXPECT_EQ(draft.extraProperties.value(size), text("2000x1128"));
  draft = Values::withPropertyValue(draft, size, text("2000x2000"));
  // A size was already stored, so this write is taken literally even though it no longer matches
  // 16:9.
  EXPECT_EQ(draft.extraProperties.value(size), text("2000x2000"));
  // A new ratio re-shapes the stored size.
  draft = Values::withPropertyValue(draft, ratio, text("1:1"));
  EXPECT_EQ(draft.extraProperties.value(size), text("2000x2000"));
  draft = Values::withPropertyValue(draft, ratio, text("9:16"));
  // The stored longer side of 2000 becomes the height, and the width is 1125 rounded to 1128.
  EXPECT_EQ(draft.extraProperties.value(size), text("1128x2000"));
  // A ratio that does not parse leaves the size.
  draft = Values::withPropertyValue(draft, ratio, text("wide"));
  EXPECT_EQ(draft.extraProperties.value(size), text("1128x2000"));

  // Auto keeps the key on the panel without a value; remove takes it off.
  draft = Values::withPropertyAuto(draft, size);
  // Automatic is recorded as a key in unsetPropertyKeys with no entry in extraProperties. Removing
  // the property clears that key too, so the field can be offered again.
  EXPECT_FALSE(draft.extraProperties.contains(size));
  EXPECT_TRUE(draft.unsetPropertyKeys.contains(size));
  draft = Values::withoutProperty(draft, size);
  EXPECT_FALSE(draft.unsetPropertyKeys.contains(size));
}

// The old values do not survive: style goes from sketch to the default photo, and extra disappears
// because the model has no default for it. The automatic key seed stays, although the schema does
// not list it.
TEST(GenerationDraftValues, ChoosingAModelReplacesValuesAndKeepsAutomaticKeys) {
  PromptDraft draft = draftOf(CardKind::image);
  draft.selectedModel = QStringLiteral("a");
  draft.extraProperties.insert(QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("sketch")));
  draft.extraProperties.insert(QStringLiteral("extra"), GenerationPropertyValue::integer(3));
  draft.unsetPropertyKeys.insert(QStringLiteral("seed"));
  ModelDescriptor descriptor;
  descriptor.publicId = QStringLiteral("a");
  // The default for steps is the double 5.0 and must come out as the integer 5. imageFileId is in
  // both the defaults and the schema, yet must not become a property value.
  descriptor.defaultParams = QMap<QString, BackendJSONValue>{{QStringLiteral("style"), QStringLiteral("photo")},
                                                             {QStringLiteral("steps"), 5.0},
                                                             {QStringLiteral("imageFileId"), QStringLiteral("x")}};
  descriptor.paramSchema = BackendJSONValue::Object{
      {QStringLiteral("properties"),
       BackendJSONValue::Object{{QStringLiteral("style"), BackendJSONValue::Object{}},
                                {QStringLiteral("steps"), BackendJSONValue::Object{}},
                                {QStringLiteral("imageFileId"), BackendJSONValue::Object{}}}}};
  // The same model again still resets every value.
  const PromptDraft chosen = Values::withModel(draft, QStringLiteral("a"), descriptor);
  EXPECT_EQ(chosen.selectedModel, QStringLiteral("a"));
  EXPECT_EQ(chosen.extraProperties,
            (QMap<QString, GenerationPropertyValue>{
                {QStringLiteral("style"), GenerationPropertyValue::string(QStringLiteral("photo"))},
                {QStringLiteral("steps"), GenerationPropertyValue::integer(5)}}));
  EXPECT_EQ(chosen.unsetPropertyKeys, QSet<QString>{QStringLiteral("seed")});
  // Without a descriptor there are no defaults to copy, so the old values are cleared and nothing
  // takes their place.
  EXPECT_TRUE(Values::withModel(draft, QStringLiteral("b"), std::nullopt).extraProperties.isEmpty());
}

TEST(GenerationDraftValues, KindTexts) {
  // A sticky note has its own neutral title, although generationKind treats it as text. A missing
  // draft gets the image title, matching the image kind it falls back to.
  EXPECT_EQ(Values::panelTitle(draftOf(CardKind::stickyNote)), QStringLiteral("New generation"));
  EXPECT_EQ(Values::kindAccentColor(draftOf(CardKind::stickyNote)), Palette::srgb(0.961, 0.812, 0.267));
  EXPECT_EQ(Values::panelTitle(std::nullopt), QStringLiteral("New image generation"));
  EXPECT_EQ(Values::promptLabel(draftOf(CardKind::stickyNote)), QStringLiteral("Script"));
  EXPECT_EQ(Values::promptGlyph(draftOf(CardKind::stickyNote)), QStringLiteral("pencil"));
  EXPECT_EQ(Values::promptGlyph(draftOf(CardKind::text)), QStringLiteral("text.quote"));
}

}  // namespace
}  // namespace vorn
