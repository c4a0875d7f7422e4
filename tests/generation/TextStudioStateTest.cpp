// The Text Studio's rewrite state, the request it builds for a passage and the inputs it sends along.

#include "generation/textstudio/TextStudioState.h"
#include "generation/textstudio/TextStudioText.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace vorn {
namespace {

using Range = TextStudioRange;
using Reference = TextStudioRewriteInputs::Reference;

QString repeated(QChar c, qsizetype count) { return QString(count, c); }

// 2,000 units whose every unit says where it is: unit i is the letter 'a' + i % 26.
QString numberedText(qsizetype length) {
  QString text;
  // Neighbouring units always differ, so a cut that is off by one gives a different string. A text
  // of one repeated letter would hide such a slip.
  for (qsizetype i = 0; i < length; ++i) text.append(QChar(static_cast<char16_t>(u'a' + i % 26)));
  return text;
}

TEST(TextStudioScope, CutsThePassageAndUpTo900UnitsOnEachSide) {
  const QString two = numberedText(2000);
  const QString astral = QStringLiteral("A\U0001F600B");  // the emoji is two UTF-16 units
  struct Row {
    const char* name;
    QString text;
    // A start and a length, not a start and an end, both in UTF-16 units: {1, 1} in "abc" is "b".
    Range range;
    // Passage, text before and text after, or nullopt when the range is empty, starts below zero
    // or runs past the end. {2, 2} in "abc" is one unit too long and is refused, not shortened.
    std::optional<TextStudioScope> scope;
  };
  // For {950, 10} the text before covers units 50 to 949 and the text after 960 to 1859, 900 each.
  // For {100, 10} only 100 units precede the passage, so that side is shorter. The row with the
  // largest qint64 as its start would overflow if start and length were simply added, and it must
  // still be refused.
  const QList<Row> rows = {
      {"middle character", QStringLiteral("abc"), {1, 1},
       TextStudioScope{{1, 1}, QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c")}},
      {"whole text", QStringLiteral("abc"), {0, 3}, TextStudioScope{{0, 3}, QStringLiteral("abc"), {}, {}}},
      {"past the end", QStringLiteral("abc"), {2, 2}, std::nullopt},
      {"empty", QStringLiteral("abc"), {0, 0}, std::nullopt},
      {"negative", QStringLiteral("abc"), {-1, 2}, std::nullopt},
      {"not found", QStringLiteral("abc"), {std::numeric_limits<qint64>::max(), 1}, std::nullopt},
      {"far in", two, {950, 10}, TextStudioScope{{950, 10}, two.mid(950, 10), two.mid(50, 900), two.mid(960, 900)}},
      {"near the start", two, {100, 10}, TextStudioScope{{100, 10}, two.mid(100, 10), two.left(100), two.mid(110, 900)}},
      {"an astral character counts two units", astral, {1, 2},
       TextStudioScope{{1, 2}, QStringLiteral("\U0001F600"), QStringLiteral("A"), QStringLiteral("B")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextStudioScope::cut(row.range, row.text), row.scope);
  }
}

TEST(TextStudioPrompt, WrapsThePassageInItsContextAndEndsWithTheInstruction) {
  struct Row {
    const char* name;
    TextStudioScope scope;
    QString message;
  };
  // Empty context drops its block altogether, tags included, while two blanks still make a block.
  // One empty line separates the blocks, and the instruction comes last.
  const QList<Row> rows = {
      {"whole text: two blocks", {{0, 3}, QStringLiteral("abc"), {}, {}},
       QStringLiteral("<passage_to_rewrite>\nabc\n</passage_to_rewrite>\n\nInstruction: shorter")},
      {"at the start", {{0, 1}, QStringLiteral("a"), {}, QStringLiteral("bc")},
       QStringLiteral("<passage_to_rewrite>\na\n</passage_to_rewrite>\n\n<document_after>\nbc\n</document_after>\n\n"
                      "Instruction: shorter")},
      {"white space context is sent", {{2, 1}, QStringLiteral("c"), QStringLiteral("  "), {}},
       QStringLiteral("<document_before>\n  \n</document_before>\n\n<passage_to_rewrite>\nc\n</passage_to_rewrite>\n\n"
                      "Instruction: shorter")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextStudioText::rewritePrompt(row.scope, QStringLiteral("shorter")), row.message);
  }
  // The system prompt is pinned by its size in UTF-8 bytes and its number of line breaks, not by
  // its words. An edit that changes either one needs the numbers here changed too.
  const QByteArray system = TextStudioText::rewriteSystemPrompt().toUtf8();
  EXPECT_EQ(system.size(), 529);
  EXPECT_EQ(system.count('\n'), 4);
  EXPECT_FALSE(system.startsWith('\n') || system.endsWith('\n'));
}

TEST(TextStudioPrompt, SummariesKeep64CharactersAndCutLongerOnesTo63AndAnEllipsis) {
  const QString sixtyFour = repeated(u'x', 64);
  const QString sixtyFive = repeated(u'y', 65);
  // A letter with a combining mark is one character however many units it takes.
  const QString combined = QString(64, u'e').replace(0, 1, QStringLiteral("e\u0301"));
  struct Row {
    QString instruction;
    QString summary;
  };
  // The limit applies to the instruction alone, without the "Rewrite — " in front. 65 letters
  // become 63 and an ellipsis, which makes 64 again. Outer white space is dropped, and a blank
  // instruction is replaced by the word "rewrite".
  const QList<Row> rows = {
      {QStringLiteral("  Make it warmer\n"), QStringLiteral("Rewrite — Make it warmer")},
      {QStringLiteral(" \n "), QStringLiteral("Rewrite — rewrite")},
      {sixtyFour, QStringLiteral("Rewrite — ") + sixtyFour},
      {sixtyFive, QStringLiteral("Rewrite — ") + repeated(u'y', 63) + QStringLiteral("…")},
      {combined, QStringLiteral("Rewrite — ") + combined},
  };
  for (const Row& row : rows) EXPECT_EQ(TextStudioText::rewriteSummary(row.instruction), row.summary);
}

TEST(TextStudioState, BuildsATextRequestOnlyWithAModel) {
  TextStudioState studio(QUuid::createUuid(), std::nullopt);
  studio.setInstruction(QStringLiteral("  tighter \n"));
  const TextStudioScope scope{{0, 3}, QStringLiteral("abc"), {}, {}};
  EXPECT_FALSE(studio.rewriteRequest(scope)) << "no model, no request";

  studio.setModelID(QStringLiteral("openai:gpt-text"));
  TextStudioRewriteInputs inputs;
  const QUuid image = QUuid::createUuid();
  const QUuid start = QUuid::createUuid();
  inputs.addReference(Reference::text(QStringLiteral("notes"), QStringLiteral("Notes"), false));
  inputs.addReference(Reference::image(image, QStringLiteral("Pic"), false));
  inputs.setProperty(QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("calm")));
  // Setting a key a second time replaces its value, so skillConfig below holds a single "tone"
  // with "bold".
  inputs.setProperty(QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("bold")));
  inputs.videoStartFrameAssetID = start;
  studio.setInputs(inputs);
  const std::optional<GenerationRequest> request = studio.rewriteRequest(scope);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->kind, GenerationRequest::Kind::text);
  EXPECT_EQ(request->model, QStringLiteral("openai:gpt-text"));
  // The state keeps the instruction as typed and the request trims it: "  tighter \n" ends the
  // prompt as "tighter".
  EXPECT_TRUE(request->prompt.endsWith(QStringLiteral("\n\nInstruction: tighter")));
  EXPECT_EQ(request->systemPrompt, TextStudioText::rewriteSystemPrompt());
  // The references are split by kind: a text travels as its content, an image as its asset id.
  EXPECT_EQ(request->attachedTextContents, QList<QString>{QStringLiteral("notes")});
  EXPECT_EQ(request->referenceImageAssetIDs, QList<QUuid>{image});
  EXPECT_EQ(request->videoStartFrameAssetID, start);
  EXPECT_EQ(request->skillConfig,
            (QMap<QString, GenerationPropertyValue>{{QStringLiteral("tone"),
                                                     GenerationPropertyValue::string(QStringLiteral("bold"))}}));
}

TEST(TextStudioState, SubmitsAndShowsAQuoteOnlyWhenTheyBelongToTheRequestBeingComposed) {
  TextStudioState studio(QUuid::createUuid(), QStringLiteral("m"));
  EXPECT_EQ(studio.phase(), TextStudioPhase::reading());
  const TextStudioScope scope{{0, 1}, QStringLiteral("a"), {}, {}};
  studio.setInstruction(QStringLiteral("go"));
  // canSubmit needs three things at once: the composing phase, an instruction that is not blank
  // and a model id. The checks below take them away one at a time.
  EXPECT_FALSE(studio.canSubmit()) << "reading";
  studio.setPhase(TextStudioPhase::composing(scope));
  EXPECT_TRUE(studio.canSubmit());
  studio.setInstruction(QStringLiteral(" \n\t"));
  EXPECT_FALSE(studio.canSubmit()) << "blank instruction";
  studio.setInstruction(QStringLiteral("go"));
  studio.setModelID(QString());
  EXPECT_TRUE(studio.canSubmit()) << "an empty model id still counts as one";
  studio.setModelID(std::nullopt);
  EXPECT_FALSE(studio.canSubmit());

  struct Row {
    TextStudioEstimate estimate;
    std::optional<QString> fingerprint;
    std::optional<qint64> shown;
  };
  // An estimate carries the fingerprint of the request it was made for, and its credits show only
  // while the current fingerprint is the same. A quote of 4 for "A" is hidden once the request has
  // become "B" or has no fingerprint. Loading and unavailable estimates match here too but have no
  // amount to show.
  const QList<Row> rows = {
      {TextStudioEstimate::quoted(QStringLiteral("A"), 4), QStringLiteral("A"), 4},
      {TextStudioEstimate::quoted(QStringLiteral("A"), 4), QStringLiteral("B"), std::nullopt},
      {TextStudioEstimate::quoted(QStringLiteral("A"), 4), std::nullopt, std::nullopt},
      {TextStudioEstimate::loading(QStringLiteral("A")), QStringLiteral("A"), std::nullopt},
      {TextStudioEstimate::unavailable(QStringLiteral("A")), QStringLiteral("A"), std::nullopt},
  };
  for (const Row& row : rows) {
    studio.setEstimate(row.estimate);
    studio.setEstimateFingerprint(row.fingerprint);
    EXPECT_EQ(studio.quotedCredits(), row.shown);
  }
}

TEST(TextStudioState, CancelsOnlyComposingAndStaysSilentOnEqualWrites) {
  TextStudioState studio(QUuid::createUuid(), QStringLiteral("m"));
  const TextStudioScope scope{{0, 1}, QStringLiteral("a"), {}, {}};
  studio.setSelection(TextStudioSelection{{0, 1}, QStringLiteral("a"), QRectF(1, 2, 3, 4)});
  studio.setInstruction(QStringLiteral("go"));
  studio.setEstimateFingerprint(QStringLiteral("F"));
  studio.setPhase(TextStudioPhase::running(scope));
  studio.cancelComposing();
  EXPECT_EQ(studio.phase(), TextStudioPhase::running(scope)) << "a run is not cancelled from here";
  EXPECT_EQ(studio.instruction(), QStringLiteral("go"));

  // The spies start after the setup, so they see only the writes below. Writing an equal phase or
  // selection must not signal.
  QSignalSpy phase(&studio, &TextStudioState::phaseChanged);
  QSignalSpy selection(&studio, &TextStudioState::selectionChanged);
  studio.setPhase(TextStudioPhase::running(scope));
  studio.setSelection(TextStudioSelection{{0, 1}, QStringLiteral("a"), QRectF(1, 2, 3, 4)});
  EXPECT_EQ(phase.count(), 0);
  EXPECT_EQ(selection.count(), 0);
  studio.setSelection(TextStudioSelection{{0, 1}, QStringLiteral("a"), QRectF(1, 2, 3, 5)});
  EXPECT_EQ(selection.count(), 1) << "the rectangle counts too";

  studio.setPhase(TextStudioPhase::composing(scope));
  studio.setInputs(TextStudioRewriteInputs::inheriting(GenerationRequest{}, {}));
  // Acts now that the phase is composing: it returns to reading and resets the instruction,
  // inputs, estimate and fingerprint together.
  studio.cancelComposing();
  EXPECT_EQ(studio.phase(), TextStudioPhase::reading());
  EXPECT_EQ(studio.instruction(), QString());
  EXPECT_EQ(studio.inputs(), TextStudioRewriteInputs{});
  EXPECT_EQ(studio.estimate(), TextStudioEstimate::idle());
  EXPECT_EQ(studio.estimateFingerprint(), std::nullopt);
  EXPECT_TRUE(studio.selection()) << "the selection and the model stay";
  EXPECT_EQ(studio.modelID(), QStringLiteral("m"));
}

TEST(TextStudioRewriteInputs, InheritsImagesThenTextsThenSortedValuesAllMarkedInherited) {
  const QUuid first = QUuid::createUuid();
  const QUuid second = QUuid::createUuid();
  const QUuid end = QUuid::createUuid();
  GenerationRequest request;
  // The first image is listed twice on purpose. Inheriting copies the request's list as it is,
  // while addReference further down refuses an id that is already there.
  request.referenceImageAssetIDs = {first, second, first};
  request.attachedTextContents = {QStringLiteral("\n\n# Opening scene\nmore")};
  // A QMap iterates in key order, so the properties come out as a, b, c although they are written
  // here as b, a, c.
  request.skillConfig = {{QStringLiteral("b"), GenerationPropertyValue::integer(2)},
                         {QStringLiteral("a"), GenerationPropertyValue::boolean(true)},
                         {QStringLiteral("c"), GenerationPropertyValue::number(0.5)}};
  request.videoEndFrameAssetID = end;
  // Names the images only. The text gets its label, "Opening scene", from its own first line that
  // is not empty.
  const auto label = [&](const QUuid& id) { return id == first ? QStringLiteral("First") : QStringLiteral("Second"); };
  TextStudioRewriteInputs inputs = TextStudioRewriteInputs::inheriting(request, label);

  QStringList labels;
  for (const Reference& reference : inputs.references) {
    EXPECT_TRUE(reference.isInherited);
    labels << reference.label;
  }
  EXPECT_EQ(labels, (QStringList{"First", "Second", "First", "Opening scene"}));
  // An image's id is built from its asset id, as upper-case hex without braces, so the same image
  // gives the same id whatever its label or flag.
  EXPECT_EQ(inputs.references.first().id, QStringLiteral("image:") + first.toString(QUuid::WithoutBraces).toUpper());
  EXPECT_EQ(inputs.references.first().id, inputs.references.at(2).id) << "the same image twice keeps both";
  EXPECT_TRUE(inputs.references.last().id.startsWith(QStringLiteral("text:")));
  QStringList keys;
  for (const auto& property : inputs.properties) {
    EXPECT_TRUE(property.isInherited);
    keys << property.key;
  }
  EXPECT_EQ(keys, (QStringList{"a", "b", "c"}));
  EXPECT_EQ(inputs.videoEndFrameAssetID, end);
  // With no request to inherit from, the result equals default inputs and the label function does
  // not matter.
  EXPECT_EQ(TextStudioRewriteInputs::inheriting(std::nullopt, label), TextStudioRewriteInputs{});

  // Staging: a staged id is not added again, a new id always is; a value set in place keeps its flag.
  inputs.addReference(Reference::image(first, QStringLiteral("Again"), false));
  EXPECT_EQ(inputs.references.size(), 4);
  // A text's id follows from its content, not its label, so the same text is refused even under
  // the name "Dup".
  inputs.addReference(Reference::text(QStringLiteral("\n\n# Opening scene\nmore"), QStringLiteral("Dup"), false));
  EXPECT_EQ(inputs.references.size(), 4) << "one text has one id";
  inputs.addReference(Reference::text(QStringLiteral("other"), QStringLiteral("Other"), false));
  EXPECT_EQ(inputs.references.last().label, QStringLiteral("Other"));
  // Replaces the value at index 1 without moving it to the end, and it stays marked as inherited.
  // The new key "z" is appended and is not marked.
  inputs.setProperty(QStringLiteral("b"), GenerationPropertyValue::integer(9));
  EXPECT_EQ(inputs.properties.at(1).value, GenerationPropertyValue::integer(9));
  EXPECT_TRUE(inputs.properties.at(1).isInherited);
  inputs.setProperty(QStringLiteral("z"), GenerationPropertyValue::boolean(false));
  EXPECT_FALSE(inputs.properties.last().isInherited);
}

TEST(TextStudioRewriteInputs, LabelsATextByItsFirstLineWithoutMarks) {
  struct Row {
    QString content;
    QString label;
  };
  // Empty lines at the top are skipped, but a line of blanks counts as the first line and gives
  // "Text" even though words follow. Marks such as #, >, *, - and quotes are stripped, from the
  // end as well as the start. Up to 28 characters are kept; 29 letters become 27 and an ellipsis,
  // 28 in all.
  const QList<Row> rows = {
      {QStringLiteral("\n\n# Two words\nrest"), QStringLiteral("Two words")},
      {QStringLiteral("- -- - "), QStringLiteral("Text")},
      {QStringLiteral("   \nwords later"), QStringLiteral("Text")},
      {QStringLiteral("> *\"Quoted\"*"), QStringLiteral("Quoted")},
      {repeated(u'a', 28), repeated(u'a', 28)},
      {repeated(u'b', 29), repeated(u'b', 27) + QStringLiteral("…")},
  };
  for (const Row& row : rows) EXPECT_EQ(TextStudioRewriteInputs::textReferenceLabel(row.content), row.label);
}

TEST(TextStudioRewriteInputs, FingerprintFollowsReferenceOrderButNotPropertyOrder) {
  // Four parts joined by three bars: references, properties, the start frame and a last part that
  // is empty throughout this test. Default inputs leave just the bars.
  EXPECT_EQ(TextStudioRewriteInputs{}.fingerprint(), QStringLiteral("|||"));
  TextStudioRewriteInputs one;
  one.setProperty(QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("calm")));
  one.setProperty(QStringLiteral("steps"), GenerationPropertyValue::integer(4));
  TextStudioRewriteInputs other;
  other.setProperty(QStringLiteral("steps"), GenerationPropertyValue::integer(4));
  other.setProperty(QStringLiteral("tone"), GenerationPropertyValue::string(QStringLiteral("calm")));
  EXPECT_EQ(one.fingerprint(), other.fingerprint());
  EXPECT_NE(one, other) << "the order is still part of the value";
  // Properties are sorted by key, so "steps" comes first although "tone" was set first. Each value
  // is written with its type, which keeps an integer 4 apart from a number 4.
  EXPECT_EQ(one.fingerprint(), QStringLiteral("|steps=int(4),tone=string(\"calm\")||"));
  other.setProperty(QStringLiteral("steps"), GenerationPropertyValue::number(4));
  EXPECT_NE(one.fingerprint(), other.fingerprint()) << "a double is not the int of the same number";

  const QUuid a = QUuid::createUuid();
  const QUuid b = QUuid::createUuid();
  TextStudioRewriteInputs ab;
  // The labels are left empty, so the two lists differ in nothing but the order of the ids.
  ab.addReference(Reference::image(a, {}, false));
  ab.addReference(Reference::image(b, {}, false));
  TextStudioRewriteInputs ba;
  ba.addReference(Reference::image(b, {}, false));
  ba.addReference(Reference::image(a, {}, false));
  EXPECT_NE(ab.fingerprint(), ba.fingerprint());
  ab.videoStartFrameAssetID = a;
  // The id stands between the second and third bar in the same upper-case form that reference ids
  // use, and the empty last part follows it.
  EXPECT_TRUE(ab.fingerprint().endsWith(QStringLiteral("|") + a.toString(QUuid::WithoutBraces).toUpper() +
                                        QStringLiteral("|")));
}

TEST(TextStudioRewriteOutput, TakesTheAnswerOutOfFencesAndOuterQuotes) {
  struct Row {
    const char* name;
    QString output;
    // The text being replaced. It decides only about the quotes: if it began with one itself, the
    // quotes in the answer belong to it and stay.
    QString passage;
    QString cleaned;
  };
  // A fence around the whole answer goes together with its language tag, and so does white space
  // around the answer. An outer pair of quotes is removed only when there are no quotes between
  // them, since otherwise the first and last may not belong together. A lone quote is not a pair
  // and stays.
  const QList<Row> rows = {
      {"fence with a language tag", QStringLiteral("\n```markdown\nNew *words*\nhere\n```  \n"),
       QStringLiteral("old"), QStringLiteral("New *words*\nhere")},
      {"fence whose end has trailing spaces", QStringLiteral("```\nplain\n```\t "), QStringLiteral("old"),
       QStringLiteral("plain")},
      {"only an empty fence", QStringLiteral("```\n```"), QStringLiteral("old"), QString()},
      {"outer quotes", QStringLiteral("\"Brighter now\""), QStringLiteral("old"), QStringLiteral("Brighter now")},
      {"quotes inside", QStringLiteral("\"She said \"hi\" twice\""), QStringLiteral("old"),
       QStringLiteral("\"She said \"hi\" twice\"")},
      {"the passage was quoted", QStringLiteral("\"Hi\""), QStringLiteral(" \"Hey\""), QStringLiteral("\"Hi\"")},
      {"a lone quote", QStringLiteral("\""), QStringLiteral("old"), QStringLiteral("\"")},
      {"white space only", QStringLiteral(" \n\t"), QStringLiteral("old"), QString()},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(TextStudioText::cleanRewriteOutput(row.output, row.passage), row.cleaned);
  }
  // The short name is the last piece between colons that is not empty: "a::b:" splits into "a",
  // "", "b" and "", which gives "b". When every piece is empty, as in ":::", the id is returned
  // unchanged.
  EXPECT_EQ(TextStudioText::modelShortName(QStringLiteral("anthropic:claude-x")), QStringLiteral("claude-x"));
  EXPECT_EQ(TextStudioText::modelShortName(QStringLiteral("plain")), QStringLiteral("plain"));
  EXPECT_EQ(TextStudioText::modelShortName(QStringLiteral("a::b:")), QStringLiteral("b"));
  EXPECT_EQ(TextStudioText::modelShortName(QStringLiteral(":::")), QStringLiteral(":::"));
}

}  // namespace
}  // namespace vorn
