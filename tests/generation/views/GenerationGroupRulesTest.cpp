// The rules behind the inspector's generation groups: which references, settings, buttons and failure texts a
// generated card gives, as plain values.

#include "generation/views/GenerationRecipeActionDock.h"
#include "generation/views/GenerationRecipeRules.h"
#include "generation/views/GenerationReferenceThumbnails.h"
#include "generation/views/GenerationStatusRules.h"
#include "mediasupport/ChangingPicture.h"
#include "model/ModelDisplayName.h"
#include "platform/MediaFileWatch.h"
#include "support/FileChange.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QPromise>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vorn {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;
using V = GenerationPropertyValue;

using test::uuid;

// The number stands for the asset's identity: uuid(n) gives the id, so a card or request built
// from the same number points at this asset. The expected texts below show the form, with uuid(2)
// printed as 00000000-0000-4000-8000-000000000002. These ids therefore share the short form
// 00000000, and a check on a short id can't tell two of them apart. No url is set, so the rules
// have names and ids to work from but no file.
Asset asset(int n, const QString& name, Asset::AssetType type = Asset::AssetType::image) {
  Asset made;
  made.id = uuid(n);
  made.name = name;
  made.type = type;
  return made;
}

// The card's own id is new on every call, so two cards made for one asset stay distinct and are
// tied together by assetID alone. The label is stored untrimmed, which lets the tests see which
// rules trim it.
CanvasCard cardShowing(int assetNumber, const QString& label, CardKind kind = CardKind::image) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.assetID = uuid(assetNumber);
  card.label = label;
  card.kind = kind;
  return card;
}

// Puts the request where the rules read it, in pendingRequest. The card is a video card whatever
// the request's kind, which the headline test relies on to set the two against each other. Passing
// std::nullopt as the phase gives a card with no phase, which is not the same as leaving the
// argument out.
CanvasCard generatedCard(const GenerationRequest& request, std::optional<Phase> phase = Phase::complete()) {
  CanvasCard card;
  card.id = QUuid::createUuid();
  card.kind = CardKind::video;
  card.metadata.pendingRequest = request;
  card.metadata.generationPhase = phase;
  return card;
}

// Turns items into texts such as "Reference 2=2" so that one comparison covers role, asset and
// order. The number is the last byte of the id, so this works for assets numbered up to 255.
QStringList roles(const QList<GenerationRecipeReferenceItem>& items) {
  QStringList shown;
  for (const auto& item : items) shown << item.role + QLatin1Char('=') + QString::number(item.assetID.data4[7]);
  return shown;
}

// Start and end frame come first. The references follow, numbered by their one-based place in the
// request's list, and an asset already shown as a frame is left out without renumbering the rest.
// Here the list is 1, 2, 3, 2 with frames 1 and 3: places 1 and 3 drop out, and asset 2 remains as
// Reference 2 and Reference 4.
TEST(GenerationRecipeRulesTest, ReferenceItemsListFramesFirstThenNumberedReferences) {
  GenerationRequest request;
  request.videoStartFrameAssetID = uuid(1);                               // S
  request.videoEndFrameAssetID = uuid(3);                                 // E
  request.referenceImageAssetIDs = {uuid(1), uuid(2), uuid(3), uuid(2)};  // S, R, E, R
  const QList<Asset> assets{asset(1, "Start"), asset(2, "Ref"), asset(3, "End")};
  const QList<CanvasCard> cards{cardShowing(2, "First"), cardShowing(2, "Second")};
  const auto items = generationRecipeReferenceItems(generatedCard(request), assets, cards);
  EXPECT_EQ(roles(items), (QStringList{"Start frame=1", "End frame=3", "Reference 2=2", "Reference 4=2"}));
  // The id joins the role and the asset id. Asset 2 is attached twice, so the asset id alone would
  // give both items the same identity.
  EXPECT_EQ(items[2].id(), QStringLiteral("Reference 2-00000000-0000-4000-8000-000000000002"));
  EXPECT_NE(items[2].id(), items[3].id());
  ASSERT_TRUE(items[2].sourceCard.has_value());
  EXPECT_EQ(items[2].sourceCard->label, "First") << "the first card in canvas order shows the asset";
  // Asset 1 is in the project but no card shows it, so the item has an asset and no source card.
  // The two are looked up separately.
  EXPECT_FALSE(items[0].sourceCard.has_value());

  // An asset the project no longer has still gives an item, drawn as missing.
  request.referenceImageAssetIDs = {uuid(9)};
  // The frames have to go as well: left set, they would come first, and missing[0] would be the
  // start frame instead of the reference under test.
  request.videoStartFrameAssetID.reset();
  request.videoEndFrameAssetID.reset();
  const auto missing = generationRecipeReferenceItems(generatedCard(request), assets, cards);
  ASSERT_EQ(missing.size(), 1);
  // uuid(9) matches neither an asset nor a card. With no name to show, the texts fall back to the
  // first eight characters of the id.
  EXPECT_TRUE(missing[0].isMissing());
  EXPECT_EQ(missing[0].caption(), "Missing");
  EXPECT_EQ(missing[0].symbolName(), "exclamationmark.triangle.fill");
  EXPECT_EQ(missing[0].accessibilityValue(), "Missing source 00000000");
  EXPECT_EQ(missing[0].tooltip(), "Missing reference 00000000");

  // A card without a recorded request gives an empty list, so callers need no check of their own
  // before asking.
  EXPECT_TRUE(generationRecipeReferenceItems(CanvasCard{}, assets, cards).isEmpty());
}

// The title takes the card's label, then the asset's name, then the role, passing over blank names
// and names that look generated. The caption shows what the title left unsaid: the role under a
// real name, or the file name or short id under a role. The accessibility value trims the label
// but does not pass over generated names, so in the second row the title is Sunset while the value
// is still the UUID file name.
TEST(GenerationRecipeRulesTest, NamesPreferWhatAPersonGave) {
  const QString uuidName = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF.png");
  const struct {
    const char* name;
    // Here std::nullopt means there is no card, or no asset, at all. That differs from an empty
    // text: the third row has an asset whose name is empty, and it is captioned with its short id.
    std::optional<QString> cardLabel;
    std::optional<QString> assetName;
    const char* title;
    const char* caption;
    QString value;
  } cases[] = {
      {"labelled card", "  Beach  ", "beach.png", "Beach", "Reference 1", "Beach"},
      {"UUID card label, readable asset", uuidName, "Sunset", "Sunset", "Reference 1", uuidName},
      {"unnamed asset, no card", std::nullopt, "", "Reference 1", "00000000", "Missing source"},
      {"24 hex digits, no card", std::nullopt, "0123456789abcdef-01234567.jpg", "Reference 1",
       "0123456789abcdef-01234567.jpg", "0123456789abcdef-01234567.jpg"},
      {"23 hex digits read as a name", std::nullopt, "0123456789abcdef0123456", "0123456789abcdef0123456",
       "Reference 1", "0123456789abcdef0123456"},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    // The item is put together by hand, without the lookup in generationRecipeReferenceItems, so a
    // row can combine any label with any asset name.
    GenerationRecipeReferenceItem item{QStringLiteral("Reference 1"), uuid(5), std::nullopt, std::nullopt};
    if (each.assetName) item.asset = asset(5, *each.assetName);
    if (each.cardLabel) item.sourceCard = cardShowing(5, *each.cardLabel);
    EXPECT_EQ(item.title(), QString::fromUtf8(each.title));
    EXPECT_EQ(item.caption(), QString::fromUtf8(each.caption));
    EXPECT_EQ(item.accessibilityValue(), each.value);
  }
}

// Letter case, hyphens and a file extension don't count; what is left must be hex digits and long
// enough. The shortest row that passes has 24 digits, and 23 digits read as a name. The row ending
// in g has 24 characters, but g is not a hex digit, so it fails too. The empty text is not a
// generated name.
TEST(GenerationRecipeRulesTest, GeneratedFileNames) {
  const struct {
    const char* name;
    bool generated;
  } cases[] = {
      {"6f9619ff-8b86-d011-b42d-00c04fc964ff", true},
      {"6F9619FF-8B86-D011-B42D-00C04FC964FF.mov", true},
      {"0123456789abcdef01234567", true},
      {"0123-4567-89ab-cdef-0123-4567.png", true},
      {"0123456789abcdef0123456", false},
      {"0123456789abcdef0123456g", false},
      {"Holiday 2024.png", false},
      {"", false},
  };
  for (const auto& each : cases) {
    EXPECT_EQ(looksLikeGeneratedFileName(QString::fromUtf8(each.name)), each.generated) << each.name;
  }
}

// Texts are trimmed and blank ones dropped, yet the heading keeps the one-based place in the
// request. Of the five texts here the first and third are blank, so the headings begin with Text
// input 2 and Text input 4.
TEST(GenerationRecipeRulesTest, TextSnippetsKeepTheirAttachmentPositions) {
  GenerationRequest request;
  request.attachedTextContents = {QStringLiteral(" "), QStringLiteral("A"), QStringLiteral("\n\n"),
                                  QStringLiteral("\n  B  \n"), QStringLiteral("A")};
  const auto snippets = generationRecipeTextSnippets(request);
  ASSERT_EQ(snippets.size(), 3);
  EXPECT_EQ(snippets[0].heading(), "Text input 2");
  EXPECT_EQ(snippets[1].heading(), "Text input 4");
  EXPECT_EQ(snippets[1].content, "B");
  // The id starts with the zero-based place, 1 for Text input 2, followed by the content. Without
  // the place the two texts "A" would share one id.
  EXPECT_EQ(snippets[0].id(), "1-A");
  EXPECT_NE(snippets[0].id(), snippets[2].id());

  // The failed section numbers only the texts it keeps.
  EXPECT_EQ(GenerationStatusRules::attachedTexts(request), (QStringList{"A", "B", "A"}));
  // Having no request is a valid argument and gives no texts.
  EXPECT_TRUE(GenerationStatusRules::attachedTexts(std::nullopt).isEmpty());
}

// Shows the rows as "label=value" in the order allItems returns them. The config is a QMap, which
// sorts by key, so the order in which a test writes its entries has no influence on the result.
QStringList configRows(const QMap<QString, V>& config) {
  GenerationRequest request;
  request.skillConfig = config;
  QStringList rows;
  for (const auto& item : GenerationRecipeConfig::allItems(request)) rows << item.label + QLatin1Char('=') + item.value;
  return rows;
}

// The rows don't follow key order: Quality comes before Negative Prompt, and Temperature before
// CFG Scale. A number shows without decimals when it is whole and with two when it isn't. A
// duration also gets its unit.
TEST(GenerationRecipeRulesTest, SettingsFollowThePriorityListAndTheirValueRules) {
  EXPECT_EQ(configRows({{"duration", V::integer(8)}}), QStringList{"Duration=8s"});
  EXPECT_EQ(configRows({{"duration", V::number(4.5)}}), QStringList{"Duration=4.50s"});
  EXPECT_EQ(configRows({{"duration", V::string("auto")}}), QStringList{"Duration=auto"});
  // A duration recorded as text is trimmed and read as a number where it can be, so " 5 " shows as
  // 5s. The text "auto" is no number, and -1 is no length of time, so both show as recorded,
  // without the unit.
  EXPECT_EQ(configRows({{"duration", V::string(" 5 ")}}), QStringList{"Duration=5s"});
  EXPECT_EQ(configRows({{"duration", V::string("-1")}}), QStringList{"Duration=-1"});
  // Orientation joins the aspect ratio in one row when both are recorded. The next check has no
  // aspect ratio, and there orientation gets a row of its own.
  EXPECT_EQ(configRows({{"aspectRatio", V::string("16:9")}, {"orientation", V::string("portrait")}}),
            QStringList{QStringLiteral("Aspect Ratio=16:9 \u00B7 portrait")});
  EXPECT_EQ(configRows({{"orientation", V::string("portrait")}, {"seed", V::integer(3)}}),
            (QStringList{"Orientation=portrait", "Seed=3"}));
  // A blank text gives no row at all, not a row with an empty value.
  EXPECT_EQ(configRows({{"prompt", V::string("   ")}}), QStringList{});
  // A false boolean is still a setting and shows as Off. The frame rate is recorded as a
  // floating-point 1000.0 and shows as 1000, with neither decimals nor a thousands separator.
  EXPECT_EQ(configRows({{"seed", V::integer(1)},
                        {"negativePrompt", V::string("blur")},
                        {"zoom", V::boolean(false)},
                        {"fps", V::number(1000.0)},
                        {"quality", V::number(0.1)}}),
            (QStringList{"Quality=0.10", "Negative Prompt=blur", "Fps=1000", "Seed=1", "Zoom=Off"}));
  // Whole numbers past the 64-bit range and infinities show through the shared value text, never cast.
  EXPECT_EQ(configRows({{"cfgScale", V::number(1e300)}, {"temperature", V::number(INFINITY)}}),
            (QStringList{"Temperature=inf", "CFG Scale=1e+300"}));
  // The status group builds its rows through propertyItems, a separate entry point from allItems,
  // so an infinite value has to be checked there as well. Converting it to an integer would be
  // undefined behaviour in C++.
  GenerationRequest infinite;
  infinite.skillConfig = {{"seed", V::number(-std::numeric_limits<double>::infinity())}};
  EXPECT_EQ(GenerationStatusRules::propertyItems(infinite).first().value, "-inf");

  // Seven settings are one more than the collapsed list shows. Orientation must not be among these
  // keys: it would join the aspect ratio's row, and seven keys would give six rows.
  QMap<QString, V> seven;
  for (const char* key : {"aspectRatio", "resolution", "duration", "quality", "seed", "fps", "mode"}) {
    seven.insert(QString::fromUtf8(key), V::string("x"));
  }
  GenerationRequest request;
  request.skillConfig = seven;
  const auto all = GenerationRecipeConfig::allItems(request);
  EXPECT_EQ(GenerationRecipeConfig::visibleItems(all, false).size(), 6);
  EXPECT_EQ(GenerationRecipeConfig::visibleItems(all, true).size(), 7);
  // The argument is the number of hidden rows: 7 - 6 = 1, which takes the singular. The check
  // after it covers the plural.
  EXPECT_EQ(GenerationRecipeConfig::showMoreText(int(all.size()) - 6), "Show 1 more setting");
  EXPECT_EQ(GenerationRecipeConfig::showMoreText(3), "Show 3 more settings");
  // At exactly six rows the collapsed list already shows everything, so nothing is held back.
  request.skillConfig.remove("mode");
  EXPECT_EQ(GenerationRecipeConfig::visibleItems(GenerationRecipeConfig::allItems(request), false).size(), 6);
}

// The settled figure wins whenever it is set, even at zero. With settled 0 and estimate 15 there
// is no credits row: the zero is not replaced by the estimate, and a figure that is not above zero
// is not shown.
TEST(GenerationRecipeRulesTest, ProvenanceShowsTheSettledFigureFirst) {
  GenerationRequest request;
  // The fallback name uses the part after the slash, turns hyphens and underscores into spaces and
  // capitalises the words: fast-draft_v2 becomes Fast Draft V2.
  request.model = QStringLiteral("studio:video/fast-draft_v2");
  const auto values = [&](std::optional<qint64> settled, std::optional<qint64> estimated) {
    CanvasCard card = generatedCard(request);
    card.metadata.settledGenerationCredits = settled;
    card.metadata.estimatedGenerationCredits = estimated;
    card.metadata.generationCreatedAt = QDateTime(QDate(2026, 3, 1), QTime(9, 30), Qt::UTC);
    QStringList shown;
    for (const auto& fact :
         generationRecipeProvenanceFacts(card, request, &fallbackModelDisplayName, QLocale(QLocale::C))) {
      // The date's own text is swapped for a fixed word, so the check covers that the row is there
      // and where it stands, not how a locale writes the date.
      shown << fact.label + QLatin1Char('=') + (fact.label == "Generated" ? QStringLiteral("date") : fact.value);
    }
    return shown;
  };
  EXPECT_EQ(values(12, 15), (QStringList{"Model=Fast Draft V2", "Generated=date", "Credits used=12"}));
  EXPECT_EQ(values(std::nullopt, 15), (QStringList{"Model=Fast Draft V2", "Generated=date", "Credits used=15"}));
  EXPECT_EQ(values(0, 15), (QStringList{"Model=Fast Draft V2", "Generated=date"}));
  EXPECT_EQ(values(-4, std::nullopt), (QStringList{"Model=Fast Draft V2", "Generated=date"}));
}

// Writes a button as its identifier without the common prefix, then a star if it is primary, then
// its tooltip in brackets if it is disabled. The prefix is cut by length and not compared, so an
// identifier with another prefix would show up as a wrong name in the failure text.
QStringList dockButtons(const GenerationRecipeActionDockOptions& options) {
  QStringList shown;
  for (const auto& entry : GenerationRecipeActions::buttons(options)) {
    shown << entry.accessibilityIdentifier.mid(QStringLiteral("inspector-generation-").size()) +
                 (entry.isPrimary ? QStringLiteral("*") : QString()) +
                 (entry.isEnabled ? QString() : QStringLiteral(" [") + entry.tooltip + QLatin1Char(']'));
  }
  return shown;
}

TEST(GenerationRecipeRulesTest, DockButtonsFollowThePhaseAndTheFailureCode) {
  // The rules look at whether an action is set, not at what it does, so one empty function serves
  // for all three.
  const auto noop = [] {};
  // Starts from a card that has every action and may be continued. A button that is missing or
  // disabled in a check is therefore due to the phase, the code, the card kind or a flag changed
  // afterwards.
  const auto options = [&](std::optional<Phase> phase, std::optional<QString> code, CardKind kind = CardKind::video) {
    GenerationRecipeActionDockOptions made;
    made.card.kind = kind;
    made.card.metadata.generationPhase = phase;
    made.card.metadata.generationFailureCode = code;
    made.onRetry = noop;
    made.onRefine = noop;
    made.onContinueShot = noop;
    made.canContinueShot = true;
    return made;
  };
  const QString failedShot =
      QStringLiteral(" [This shot's generation failed \u2014 retry or refine it before continuing.]");
  // On a finished card the retry action is offered as regenerate, and refine is the primary
  // button.
  EXPECT_EQ(dockButtons(options(Phase::complete(), std::nullopt)),
            (QStringList{"refine*", "regenerate", "continue-shot"}));
  // A card without a phase gets the same buttons as a finished one. The image kind removes
  // continue-shot even though canContinueShot is set.
  EXPECT_EQ(dockButtons(options(std::nullopt, std::nullopt, CardKind::image)), (QStringList{"refine*", "regenerate"}));
  // The code is compared without regard to outer spaces, letter case or whether hyphens, spaces or
  // underscores separate its words. For an unavailable model or an invalid input, retry is dropped
  // and refine stays primary.
  EXPECT_EQ(dockButtons(options(Phase::failed("x"), QStringLiteral("  model-unavailable "))),
            (QStringList{"refine*", "continue-shot" + failedShot}));
  EXPECT_EQ(dockButtons(options(Phase::failed("x"), QStringLiteral("invalid input"))),
            (QStringList{"refine*", "continue-shot" + failedShot}));
  // With any other code, or none, the failure can be retried: retry becomes primary and refine
  // gives up that place. Continuing the shot stays disabled after either kind of failure.
  EXPECT_EQ(dockButtons(options(Phase::failed("x"), QStringLiteral("PROVIDER_TIMEOUT"))),
            (QStringList{"refine", "retry*", "continue-shot" + failedShot}));
  EXPECT_EQ(dockButtons(options(Phase::failed("x"), std::nullopt)),
            (QStringList{"refine", "retry*", "continue-shot" + failedShot}));
  const QString active = QStringLiteral(" [Generation is already active.]");
  // While a generation runs the buttons stay in place but are disabled, and all three give the
  // same reason.
  EXPECT_EQ(dockButtons(options(Phase::generating(0.3), std::nullopt)),
            (QStringList{"refine*" + active, "regenerate" + active, "continue-shot" + active}));

  auto panelOpen = options(Phase::complete(), std::nullopt);
  panelOpen.isGenerationPanelOpen = true;
  EXPECT_EQ(dockButtons(panelOpen),
            (QStringList{"refine* [Close the open generation panel before refining.]",
                         "regenerate [Close the open generation panel before regenerating.]",
                         "continue-shot [Close the open generation panel before continuing this shot.]"}));
  // Both reasons now apply to continue-shot. The running chain is named in place of the open
  // panel.
  panelOpen.isContinuingShot = true;
  EXPECT_EQ(dockButtons(panelOpen).last(), "continue-shot [A shot chain is already running.]");

  // Missing actions are not treated alike: without onRetry the regenerate button disappears, while
  // without onRefine the refine button stays, disabled, and says why.
  auto bare = options(Phase::complete(), std::nullopt);
  bare.onRetry = {};
  bare.onRefine = {};
  bare.canContinueShot = false;
  EXPECT_EQ(dockButtons(bare), (QStringList{"refine* [No generation recipe is available to refine.]",
                                            "continue-shot [This shot can't be continued right now.]"}));
}

// A known code decides before the message is read. In the first row the message says "timed out",
// yet the explanation is the one for an unavailable model. An unknown or blank code leaves the
// choice to the message, matched without regard to letter case. "Credit authorisation failed"
// could be read as a matter of credit or of sign-in, and the credit explanation is chosen.
TEST(GenerationStatusRulesTest, FailedTextsFollowTheCodeThenTheMessage) {
  const struct {
    const char* name;
    std::optional<QString> code;
    const char* message;
    // For explanation and advice just the opening words are compared, enough to tell which text
    // was chosen while the rest of the wording stays free to change.
    const char* explanationStart;
    const char* credits;
    const char* creditLine;
    const char* adviceStart;
    bool refineOnly;
  } cases[] = {
      {"model unavailable, lower case with hyphen and spaces", " model-unavailable ", "timed out",
       "The model this recipe records", "None used", "Nothing was charged", "Refine carries", true},
      {"invalid input with a space", "invalid input", "", "The model refused", "Credits refunded", "Refund pending",
       "Refine reopens", true},
      {"other code falls through to the message", "PROVIDER_TIMEOUT", "The request timed out",
       "The render took too long", "8 credits used", "Refund pending", "Retry creates", false},
      {"other code with an empty message", "PROVIDER_TIMEOUT", "", "Vorn did not receive", "8 credits used",
       "Refund pending", "Retry creates", false},
      {"credit before auth", std::nullopt, "Credit authorisation failed", "Vorn could not reserve", "8 credits used",
       "Refund pending", "Retry creates", false},
      {"auth", std::nullopt, "Please SIGN IN again", "Vorn could not confirm", "8 credits used", "Refund pending",
       "Retry creates", false},
      {"network", std::nullopt, "Connection reset", "The connection dropped", "8 credits used", "Refund pending",
       "Retry creates", false},
      {"cancelled", std::nullopt, "Job cancelled", "This generation stopped", "8 credits used", "Refund pending",
       "Retry creates", false},
      {"blank code, empty message", "   ", "", "Vorn did not receive", "8 credits used", "Refund pending",
       "Retry creates", false},
  };
  for (const auto& each : cases) {
    SCOPED_TRACE(each.name);
    CanvasCard card = generatedCard(GenerationRequest{}, Phase::failed(QString::fromUtf8(each.message)));
    card.metadata.generationFailureCode = each.code;
    // No settled figure is set, so the ledger falls back to this estimate and reads "8 credits
    // used". The two refine-only codes replace it with a text of their own, so the 8 must not
    // appear there.
    card.metadata.estimatedGenerationCredits = 8;
    EXPECT_TRUE(GenerationStatusRules::failureExplanation(QString::fromUtf8(each.message), each.code)
                    .startsWith(QString::fromUtf8(each.explanationStart)));
    EXPECT_EQ(GenerationStatusRules::ledgerCreditLabel(card), QString::fromUtf8(each.credits));
    EXPECT_EQ(GenerationStatusRules::creditLine(card).title, QString::fromUtf8(each.creditLine));
    EXPECT_TRUE(GenerationStatusRules::advice(card).startsWith(QString::fromUtf8(each.adviceStart)));
    EXPECT_EQ(GenerationStatusRules::isRefineOnlyFailure(card), each.refineOnly);
  }
}

// The first column is the estimate and the second the settled figure: with 8 and 3 the label says
// 3. Unlike the provenance row, zero is still shown here, in the plural. With neither figure the
// label has no number.
TEST(GenerationStatusRulesTest, LedgerTakesTheSettledFigureBeforeTheEstimate) {
  const struct {
    std::optional<qint64> estimated;
    std::optional<qint64> settled;
    const char* label;
  } cases[] = {
      {1, std::nullopt, "1 credit used"},           {0, std::nullopt, "0 credits used"},
      {std::nullopt, 12, "12 credits used"},        {8, 3, "3 credits used"},
      {std::nullopt, std::nullopt, "Credits used"}, {1500, std::nullopt, "1500 credits used"},
  };
  for (const auto& each : cases) {
    CanvasCard card = generatedCard(GenerationRequest{}, Phase::failed("x"));
    card.metadata.estimatedGenerationCredits = each.estimated;
    card.metadata.settledGenerationCredits = each.settled;
    EXPECT_EQ(GenerationStatusRules::ledgerCreditLabel(card), QString::fromUtf8(each.label));
  }
}

TEST(GenerationStatusRulesTest, HeadlinesFollowTheRequestKindElseTheCardKind) {
  // This card has no request, so its own kind picks the headline and the symbol.
  CanvasCard note;
  note.kind = CardKind::stickyNote;
  EXPECT_EQ(GenerationStatusRules::headline(note), "No text was created");
  EXPECT_EQ(GenerationStatusRules::headerSymbolName(note), "text.alignleft");
  GenerationRequest music;
  music.kind = GenerationRequest::Kind::music;
  // generatedCard makes a video card, but the request asks for music. The headline and symbol
  // follow the request, so the two sources can be told apart.
  CanvasCard video = generatedCard(music);
  EXPECT_EQ(GenerationStatusRules::headline(video), "No music was created");
  EXPECT_EQ(GenerationStatusRules::headerSymbolName(video), "music.note");
}

// Asset 1 is shown first by a video card, which is passed over for the first image card, labelled
// "  A  " and displayed trimmed. Asset 2 is the start frame and is skipped, but the places are
// kept, so the remaining items are Reference 1 and Reference 3. The card for asset 3 has a blank
// label, so its short id is displayed.
TEST(GenerationStatusRulesTest, ReferenceItemsTakeImageCardsAndSkipFrames) {
  GenerationRequest request;
  request.videoStartFrameAssetID = uuid(2);
  request.referenceImageAssetIDs = {uuid(1), uuid(2), uuid(3)};
  const QList<CanvasCard> cards{cardShowing(1, "Video of A", CardKind::video), cardShowing(1, "  A  "),
                                cardShowing(1, "Second A"), cardShowing(3, " \n ")};
  const auto items = GenerationStatusRules::attachedImageItems(generatedCard(request), cards);
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0].role, "Reference 1");
  EXPECT_EQ(items[0].displayName(), "A");
  EXPECT_EQ(items[1].role, "Reference 3");
  EXPECT_EQ(items[1].displayName(), "00000000");
  EXPECT_EQ(items[1].tooltip(), "Reference 3: 00000000");

  // A video card alone does not count as a source: the item is still made, but marked missing.
  // That is different from having no asset id, checked last, where there is no item at all.
  const auto onlyVideo =
      GenerationStatusRules::referenceItem("End frame", uuid(7), {cardShowing(7, "v", CardKind::video)});
  ASSERT_TRUE(onlyVideo.has_value());
  EXPECT_TRUE(onlyVideo->isMissing());
  EXPECT_EQ(onlyVideo->displayName(), "Missing source");
  EXPECT_EQ(onlyVideo->tooltip(), "Missing reference 00000000");
  EXPECT_FALSE(GenerationStatusRules::referenceItem("End frame", std::nullopt, cards).has_value());
}

TEST(GenerationStatusRulesTest, DisplayPromptPrefersTheCardsOwnPrompt) {
  GenerationRequest request;
  request.prompt = QStringLiteral("  From the request \n");
  CanvasCard card = generatedCard(request, Phase::generating(0.2));
  EXPECT_EQ(GenerationStatusRules::displayPrompt(card), "From the request");
  // A prompt that is set but blank still counts as the card's own. The result is no prompt, not a
  // return to the request's text, which is used when the card's prompt is unset.
  card.metadata.prompt = QStringLiteral("  ");
  EXPECT_EQ(GenerationStatusRules::displayPrompt(card), std::nullopt);
  card.metadata.prompt = QStringLiteral("Own");
  EXPECT_EQ(GenerationStatusRules::displayPrompt(card), "Own");
}

// Unlike the recipe's settings, these rows have no priority list. Keys sort by character code,
// which puts capitals before small letters, so Zeta comes before aspectRatio.
TEST(GenerationStatusRulesTest, PropertyAndConfigRowsAreInKeyOrder) {
  GenerationRequest request;
  request.model = QStringLiteral("vendor/model-x");
  request.skillConfig = {{"seed", V::integer(42)},
                         {"aspectRatio", V::string("16:9")},
                         {"generateAudio", V::boolean(true)},
                         {"cfgScale", V::number(7.5)},
                         {"Zeta", V::number(3.0)}};
  QStringList rows;
  for (const auto& item : GenerationStatusRules::propertyItems(request)) {
    rows << item.id + QLatin1Char('|') + item.icon + QLatin1Char('|') + item.label + QLatin1Char('|') + item.value;
  }
  EXPECT_EQ(rows, (QStringList{"Zeta|slider.horizontal.3|Zeta|3", "aspectRatio|aspectratio|Aspect Ratio|16:9",
                               "cfgScale|slider.horizontal.3|CFG Scale|7.50",
                               "generateAudio|speaker.wave.2|Generate Audio|On", "seed|die.face.5|Seed|42"}));
  // The model is put in front of the five settings, which makes six rows. Its display value is the
  // readable name, and the detail value keeps the full recorded id.
  const auto config = GenerationStatusRules::configItems(request, &fallbackModelDisplayName);
  ASSERT_EQ(config.size(), 6);
  EXPECT_EQ(config[0].id, "_model");
  EXPECT_EQ(config[0].displayValue, "Model X");
  EXPECT_EQ(config[0].detailValue, "vendor/model-x");
  EXPECT_EQ(config[1].id, "Zeta");
}

// A tile whose asset changed while its old picture was still decoding ends with the new asset's picture (or its
// placeholder), never the old one.
TEST(ReferenceThumbnailSlotTest, OnlyTheLatestLoadDeliversAndAnEmptyAttemptFallsThrough) {
  ReferenceThumbnailSlot slot;
  // Promises let the test decide when a decode ends, so the old one can finish after the new load
  // has begun without depending on timing.
  QPromise<std::optional<QImage>> oldPicture;
  QPromise<std::optional<QImage>> newPicture;
  oldPicture.start();
  newPicture.start();
  slot.load({[&] { return oldPicture.future(); }});
  // This load replaces the one still running. Its first attempt is ready at once but holds no
  // picture, so the slot has to move on to the second.
  slot.load({[] { return QtFuture::makeReadyFuture(std::optional<QImage>()); }, [&] { return newPicture.future(); }});
  QImage red(4, 4, QImage::Format_RGB32);
  red.fill(Qt::red);
  oldPicture.addResult(std::optional(red));
  oldPicture.finish();
  // A finished future reports through the event loop. Running the loop gives the outdated red
  // picture its chance to arrive before the check that it didn't.
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_FALSE(slot.image().has_value());
  QImage blue(4, 4, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  newPicture.addResult(std::optional(blue));
  newPicture.finish();
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.image().has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(slot.image()->pixelColor(0, 0), QColor(Qt::blue));

  QPromise<std::optional<QImage>> late;
  late.start();
  slot.load({[&] { return late.future(); }});
  EXPECT_FALSE(slot.image().has_value()) << "a new load clears the old picture at once";
  // clear() has to give up the running load as well as the picture, or the red result that
  // finishes next would still appear.
  slot.clear();
  late.addResult(std::optional(red));
  late.finish();
  QCoreApplication::processEvents();
  EXPECT_FALSE(slot.image().has_value());
}

// A reference tile shows its file as it is now: once another program has written the picture anew, the tile's
// attempts run again by themselves and it shows the new picture, the earlier one shown meanwhile with nothing shown as
// under way. It kept the picture it first read.
TEST(ReferenceThumbnailSlotTest, AChangedFileIsShownAnewTheEarlierPictureStandingUntilThen) {
  const QSize size(64, 48);
  test::TempDir dir;
  const QString path =
      dir.write(QStringLiteral("reference.png"), test::changingPictureBytes(test::ChangingPictureKind::png, size, 0));
  ReferenceThumbnailSlot slot;
  slot.load(imageFileThumbnailAttempts(QUrl::fromLocalFile(path), QUuid::createUuid()));
  // The first version must be on show before the file changes. Otherwise there would be no earlier
  // picture to stand while the new one is read.
  ASSERT_TRUE(QTest::qWaitFor([&] { return slot.image() && test::shownPictureVersion(*slot.image()) == 0; },
                              test::kHangMilliseconds));
  // What the tile shows as the change is told, once the slot has heard it.
  std::optional<int> shownAtTheTell;
  bool loadingAtTheTell = false;
  // The connection lasts as long as this object. Declared after the slot and the two recorded
  // values, it is destroyed before them, so the function can't run once the locals it refers to
  // are gone.
  QObject hearing;
  QObject::connect(&MediaFileWatch::shared(), &MediaFileWatch::fileChanged, &hearing, [&](const QString& changed) {
    // The watch is shared, so it may report other files too. Just the first report for this path
    // is kept, since a later one could come when the new picture is already shown.
    if (changed != path || shownAtTheTell) return;
    // -1 stands for no picture. It makes the check for version 0 fail with a readable value
    // instead of reading an empty optional.
    shownAtTheTell = slot.image() ? test::shownPictureVersion(*slot.image()) : -1;
    loadingAtTheTell = slot.isLoading();
  });
  // changeFile returns an error text, and an empty one means that the file was replaced.
  ASSERT_EQ(test::changeFile(path, test::FileChange::renamedOver,
                             test::changingPictureBytes(test::ChangingPictureKind::png, size, 1), 10),
            QString());
  // This wait must stop the test if it fails, because the next check reads the optional's value.
  ASSERT_TRUE(QTest::qWaitFor([&] { return shownAtTheTell.has_value(); }, test::kHangMilliseconds))
      << "the change was not found";
  EXPECT_EQ(*shownAtTheTell, 0);
  EXPECT_FALSE(loadingAtTheTell);
  // The tile is not asked to load again here, so version 1 can appear only if the slot runs its
  // attempts anew by itself.
  EXPECT_TRUE(QTest::qWaitFor([&] { return slot.image() && test::shownPictureVersion(*slot.image()) == 1; },
                              test::kHangMilliseconds))
      << "the tile still shows the earlier picture";
  EXPECT_FALSE(slot.isLoading());
}

}  // namespace
}  // namespace vorn
