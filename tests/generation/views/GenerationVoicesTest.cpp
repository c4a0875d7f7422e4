/*
 * Checks how the voice and speaker settings of an audio draft are read, rewritten and shown. The
 * first tests call the GenerationVoices functions on plain drafts; those that change something
 * return a new draft, so no editor is needed. The later ones work the delivery row, the speakers
 * block and the voice menu inside a panel and read the result back from the editor's active draft,
 * while one test puts the row alone in a window and compares pixels. The settings are flat keys
 * such as speakerMode, voice, speaker0name and speaker0voice, numbered from 0 in the draft but
 * from 1 in the widgets' object names.
 */
#include "GenerationPanelFixture.h"
#include "editor/EditorGeneration.h"
#include "generation/views/GenerationMenuWidgets.h"
#include "generation/views/GenerationVoiceViews.h"
#include "generation/views/GenerationVoices.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vorn::test {
namespace {

using Values = QMap<QString, GenerationPropertyValue>;
using Value = GenerationPropertyValue;

// The list is built to hold the awkward cases: only Puck has a sample, the descriptions are
// filled, empty and absent in turn, and two entries share the id "Kore", so a lookup has to settle
// on one of them.
QList<VoiceOption> listedVoices() {
  return {VoiceOption{QStringLiteral("Puck"), QStringLiteral("Puck"), QStringLiteral("Upbeat"),
                      QStringLiteral("https://voices.example/puck.wav")},
          VoiceOption{QStringLiteral("Kore"), QStringLiteral("Kore (firm)"), QString(), std::nullopt},
          VoiceOption{QStringLiteral("Kore"), QStringLiteral("Second Kore"), std::nullopt, std::nullopt}};
}

PromptDraft audioDraft(Values values) {
  PromptDraft draft;
  draft.kind = CardKind::audio;
  draft.extraProperties = std::move(values);
  return draft;
}

// A short way to write drafts whose values are all strings. A key given twice keeps the later
// text, as insert() replaces.
Values stringsOf(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  Values values;
  for (const auto& [key, text] : pairs) values.insert(QString::fromLatin1(key), Value::string(QString::fromUtf8(text)));
  return values;
}

TEST(GenerationVoicesTest, TheMultiSegmentSeedsTheFirstSpeakerOnce) {
  // The seeded voice is the first listed one, Puck, or Kore when no voices are loaded. Whether
  // speaker 0 exists is decided by its name key alone and not by the value's type: the integer 3
  // counts as present, so neither a name nor a voice is added there.
  const struct {
    const char* name;
    Values before;
    QList<VoiceOption> voices;
    Values after;
  } cases[] = {
      {"no speakers", {}, listedVoices(),
       stringsOf({{"speakerMode", "multi"}, {"speaker0name", ""}, {"speaker0voice", "Puck"}})},
      {"no voices loaded", {}, {}, stringsOf({{"speakerMode", "multi"}, {"speaker0name", ""}, {"speaker0voice", "Kore"}})},
      {"a stored first speaker stays", stringsOf({{"speaker0name", "Ann"}, {"speaker0voice", "Kore"}}), listedVoices(),
       stringsOf({{"speakerMode", "multi"}, {"speaker0name", "Ann"}, {"speaker0voice", "Kore"}})},
      {"a first name of another case counts as present", Values{{QStringLiteral("speaker0name"), Value::integer(3)}},
       listedVoices(),
       Values{{QStringLiteral("speaker0name"), Value::integer(3)}, {QStringLiteral("speakerMode"),
                                                                      Value::string(QStringLiteral("multi"))}}},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    // The whole map is compared, so keys that were added or lost without need fail too.
    EXPECT_EQ(GenerationVoices::withMultiSpeakerMode(audioDraft(test.before), test.voices).extraProperties, test.after);
  }
  // Single keeps the speakers for a later return to multi.
  const Values multi = stringsOf({{"speakerMode", "multi"}, {"speaker0name", "Ann"}, {"speaker1name", "Bo"}});
  // The expected map differs from the input in speakerMode alone; both speaker names must survive.
  Values single = multi;
  single.insert(QStringLiteral("speakerMode"), Value::string(QStringLiteral("single")));
  EXPECT_EQ(GenerationVoices::withSingleSpeakerMode(audioDraft(multi)).extraProperties, single);
}

TEST(GenerationVoicesTest, VoicesAndCountsReadOnlyStrings) {
  // No draft at all gives the default voice.
  EXPECT_EQ(GenerationVoices::currentAudioVoiceID(std::nullopt), QStringLiteral("Kore"));
  // An integer under "voice" is treated as if the key were missing.
  EXPECT_EQ(GenerationVoices::currentAudioVoiceID(audioDraft({{QStringLiteral("voice"), Value::integer(2)}})),
            QStringLiteral("Kore"));
  // An empty string is still a string, so it is returned as it is and not replaced by the default.
  EXPECT_EQ(GenerationVoices::currentAudioVoiceID(audioDraft(stringsOf({{"voice", ""}}))), QString());
  // Two entries have this id; the earlier one wins, so the label is "Kore (firm)" and not "Second
  // Kore".
  EXPECT_EQ(GenerationVoices::matchingVoice(listedVoices(), QStringLiteral("Kore"))->label, QStringLiteral("Kore (firm)"));
  // Ids are matched with letter case, so "kore" finds nothing.
  EXPECT_EQ(GenerationVoices::matchingVoice(listedVoices(), QStringLiteral("kore")), std::nullopt);

  // The count never drops below one, since the block shows a first row even when nothing is
  // stored.
  EXPECT_EQ(GenerationVoices::speakerCount({}), 1);
  EXPECT_EQ(GenerationVoices::speakerCount(stringsOf({{"speakerMode", "multi"}, {"speaker0name", ""}})), 1);
  Values three = stringsOf({{"speaker0name", "A"}, {"speaker1name", "B"}, {"speakerXname", "odd"}});
  three.insert(QStringLiteral("speaker2voice"), Value::string(QStringLiteral("Puck")));
  // Two numbered names, one name key without a number and one voice without a name give 3, so the
  // result is not simply the number of speaker keys, which is 4.
  EXPECT_EQ(GenerationVoices::speakerCount(three), 3);
  // A row without a voice shows the first listed voice, else Kore.
  EXPECT_EQ(GenerationVoices::speakerVoiceID(three, 0, listedVoices()), QStringLiteral("Puck"));
  // Speaker 0 has a name but no voice, so with an empty list the last fallback applies.
  EXPECT_EQ(GenerationVoices::speakerVoiceID(three, 0, {}), QStringLiteral("Kore"));
  // A stored voice comes before both fallbacks, even when the list does not contain it.
  EXPECT_EQ(GenerationVoices::speakerVoiceID(three, 2, {}), QStringLiteral("Puck"));
}

TEST(GenerationVoicesTest, RemovingAMiddleSpeakerKeepsTheIndicesContiguous) {
  const QList<VoiceOption> voices = listedVoices();
  // Cy has no voice on purpose, to show what happens to the voice of the speaker whose place Cy
  // takes.
  PromptDraft draft = audioDraft(stringsOf({{"speakerMode", "multi"},
                                            {"speaker0name", "Ann"},
                                            {"speaker0voice", "Kore"},
                                            {"speaker1name", "Bo"},
                                            {"speaker1voice", "Puck"},
                                            {"speaker2name", "Cy"}}));
  // Speaker 2 on screen is index 1.
  draft = GenerationVoices::withoutSpeaker(draft, 1, voices);
  // Cy moves from index 2 to 1. Bo's "Puck" must go as well: a speaker1voice left behind would
  // silently become Cy's voice.
  EXPECT_EQ(draft.extraProperties,
            stringsOf({{"speakerMode", "multi"}, {"speaker0name", "Ann"}, {"speaker0voice", "Kore"},
                       {"speaker1name", "Cy"}}));
  draft = GenerationVoices::withAddedSpeaker(draft, voices);
  // The new speaker goes to the first free index, 2, which is right only because the removal left
  // no gap.
  EXPECT_EQ(GenerationVoices::speakerCount(draft.extraProperties), 3);
  EXPECT_EQ(GenerationVoices::stringValue(draft.extraProperties, QStringLiteral("speaker1name")), QStringLiteral("Cy"));
  EXPECT_EQ(GenerationVoices::stringValue(draft.extraProperties, QStringLiteral("speaker2name")), QString());
  // An added speaker starts with the first listed voice, just as a seeded one does.
  EXPECT_EQ(GenerationVoices::stringValue(draft.extraProperties, QStringLiteral("speaker2voice")), QStringLiteral("Puck"));

  // Removing the last deletes its two keys only.
  draft = GenerationVoices::withoutSpeaker(draft, 2, voices);
  // Nothing stands after index 2, so no keys have to move and speakers 0 and 1 stay as they were.
  EXPECT_EQ(GenerationVoices::speakerCount(draft.extraProperties), 2);
  EXPECT_FALSE(draft.extraProperties.contains(QStringLiteral("speaker2voice")));
}

TEST(GenerationVoicesTest, AMultiDraftWithoutSpeakersIsSeededByTheBlocksFirstWrite) {
  // The mode is multi but no speaker key exists. The block still shows one row, so that row is on
  // screen without being in the draft.
  const PromptDraft bare = audioDraft(stringsOf({{"speakerMode", "multi"}}));
  // Add Speaker: the shown row 0 is stored, and the new speaker is row 1, both shown.
  const PromptDraft added = GenerationVoices::withAddedSpeaker(bare, listedVoices());
  // If row 0 were not stored first, the added speaker would itself become speaker 0 and the user
  // would still see a single row.
  EXPECT_EQ(added.extraProperties, stringsOf({{"speakerMode", "multi"},
                                              {"speaker0name", ""},
                                              {"speaker0voice", "Puck"},
                                              {"speaker1name", ""},
                                              {"speaker1voice", "Puck"}}));
  // Typing a name into the shown row stores it as speaker 0.
  const PromptDraft named = GenerationVoices::withSpeakerName(bare, 0, QStringLiteral("Ann"), {});
  // The voice list passed here is empty, so the seeded voice is Kore and not Puck.
  EXPECT_EQ(named.extraProperties,
            stringsOf({{"speakerMode", "multi"}, {"speaker0name", "Ann"}, {"speaker0voice", "Kore"}}));
}

// ---- The row and the block in the panel --------------------------------------------------------------------------

// Audio models with and without several voices next to the image models, and voices with a sample for the first.
class GenerationVoicePanelTest : public GenerationPanelTest {
 protected:
  // The base set-up runs first because it creates what is extended here, and the catalog is
  // refreshed last so that it takes in both new models.
  void SetUp() override {
    GenerationPanelTest::SetUp();
    // voiceLibrary is the capability that makes the panel offer several speakers; aud-one below is
    // the same kind of model without it.
    models.append(descriptor(QStringLiteral("aud-multi"), BackendModelKind::audio,
                             Object{{QStringLiteral("voiceLibrary"), true}}));
    models.append(descriptor(QStringLiteral("aud-one"), BackendModelKind::audio));
    refreshCatalog();
  }
  // The values go into the active draft before the panel is made, so the panel's first build
  // already sees them. lastDraft is kept equal to the draft that is open.
  GenerationPanel* showAudio(const QString& model, Values values = {}) {
    PromptDraft draft = openDraft(CardKind::audio);
    draft.selectedModel = model;
    draft.extraProperties = std::move(values);
    editor->generation().setActiveGenerationDraft(draft);
    lastDraft = draft;
    return show(draft.id);
  }
  // Reads the active draft without checking that there is one, so a draft must be open.
  Values stored() const { return editor->generation().activeGenerationDraft()->extraProperties; }
};

TEST_F(GenerationVoicePanelTest, TheDeliveryRowFollowsTheModelAndTheMode) {
  editor->generation().generationService().setAvailableVoices(VoicesResponse{listedVoices()});
  // The stored mode asks for multi although the model cannot do it; the model has to win.
  GenerationPanel* panel = showAudio(QStringLiteral("aud-one"), stringsOf({{"speakerMode", "multi"}}));
  GenerationAudioDeliveryRow* row = panel->audioDeliveryRow();
  ASSERT_TRUE(row->isVisible());
  EXPECT_EQ(row->objectName(), QStringLiteral("generation-audio-delivery-row"));
  // Without several voices: the chip, no switch, whatever the mode says. "voice" absent shows Kore's label.
  EXPECT_TRUE(row->voiceTrigger()->isVisible());
  EXPECT_FALSE(row->singleSegment()->isVisible());
  // The label is looked up from the default id "Kore", and the first entry with that id supplies
  // it.
  EXPECT_EQ(row->voiceTrigger()->accessibilityValue(), QStringLiteral("Kore (firm)"));
  // Kore has no sample, and then the button does not exist at all, so callers must allow for null.
  EXPECT_EQ(row->previewButton(), nullptr);
  EXPECT_FALSE(panel->speakersBlock()->isVisible());

  // A voice with a sample gets its preview button.
  panel->selectAudioVoice(QStringLiteral("Puck"));
  // The button is made by the refresh that follows the choice, so it is looked for only after
  // settling.
  settle();
  ASSERT_NE(row->previewButton(), nullptr);
  EXPECT_EQ(row->previewButton()->previewUrl(), QStringLiteral("https://voices.example/puck.wav"));

  // With several voices and no mode: Single is chosen and the chip shows.
  GenerationPanel* multi = showAudio(QStringLiteral("aud-multi"));
  // From here on, row belongs to the second panel.
  row = multi->audioDeliveryRow();
  EXPECT_TRUE(row->singleSegment()->isVisible());
  // The segment is read as a plain button, so its state comes from a dynamic property and not from
  // an accessor.
  EXPECT_EQ(row->singleSegment()->property("accessibilityValue").toString(), QStringLiteral("Selected"));
  clickOn(row->multiSegment());
  // One click stores the mode and seeds speaker 0 with the first listed voice, the same result as
  // withMultiSpeakerMode() gives on a bare draft.
  EXPECT_EQ(stored(), stringsOf({{"speakerMode", "multi"}, {"speaker0name", ""}, {"speaker0voice", "Puck"}}));
  EXPECT_FALSE(row->voiceTrigger()->isVisible());
  ASSERT_TRUE(multi->speakersBlock()->isVisible());
  EXPECT_EQ(multi->speakersBlock()->rowCount(), 1);
  // The first speaker cannot be removed, so its row has no button and the accessor returns null.
  EXPECT_EQ(multi->speakersBlock()->removeButton(0), nullptr);
  // The speaker counts in the Properties header.
  auto* badge = multi->propertiesSlot()->findChild<QLabel*>(QStringLiteral("generation-section-count"));
  ASSERT_NE(badge, nullptr);
  EXPECT_EQ(badge->text(), QStringLiteral("1"));
  clickOn(row->singleSegment());
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("speakerMode")), QStringLiteral("single"));
  // Going back to Single leaves the speakers stored, ready for the next switch to Multi.
  EXPECT_TRUE(stored().contains(QStringLiteral("speaker0name")));
}

// The chosen segment's fill keeps inside the switch's rounded border: the corners outside it show what lies behind.
TEST(GenerationSpeakerSwitchTest, TheChosenSegmentStaysInsideTheRoundedBorder) {
  const QColor behind(230, 26, 26);
  QWidget host;
  // The host fills itself with this colour, so a pixel the row does not cover reads back as
  // exactly that value.
  host.setAutoFillBackground(true);
  QPalette palette = host.palette();
  palette.setColor(QPalette::Window, behind);
  host.setPalette(palette);
  auto* layout = new QVBoxLayout(&host);
  GenerationAudioDeliveryRow::Actions actions;
  // No panel is there to supply the open menu's id, so the row gets a binding with storage of its
  // own, starting with no menu open.
  actions.activeMenuID = VornFoundation::Binding<std::optional<GenerationPromptMenuID>>::stored(std::nullopt);
  auto* row = new GenerationAudioDeliveryRow(actions, &host);
  layout->addWidget(row);
  host.resize(420, 60);
  host.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
  // Both choices are needed: Single lies against one end of the switch and Multi against the
  // other, so each puts different corners at risk.
  for (const bool multi : {false, true}) {
    SCOPED_TRACE(multi ? "Multi chosen" : "Single chosen");
    GenerationAudioDeliveryRow::Model model;
    model.showsSwitch = true;
    model.isMulti = multi;
    row->setModel(model);
    // Applies the layout at once. The positions are read right after this, and the model has just
    // changed which parts show.
    layout->activate();
    QWidget* switchFrame = row->singleSegment()->parentWidget();
    ASSERT_TRUE(switchFrame->isVisible());
    // The picture is taken of the host, so the frame is moved into the host's coordinates. The
    // points are then used directly as image pixels, which match at a device pixel ratio of 1.
    const QRect frame(switchFrame->mapTo(&host, QPoint(0, 0)), switchFrame->size());
    const QImage grab = host.grab().toImage();
    qWarning() << "DEBUG frame" << frame << row->singleSegment()->geometry() << row->multiSegment()->geometry() << grab.pixelColor(frame.topLeft()) << grab.pixelColor(frame.topLeft()+QPoint(1,1)) << grab.pixelColor(frame.topLeft()+QPoint(3,3));
    // The corners of an integer QRect are its outermost pixels within the rectangle (right is left
    // + width - 1), so all four points belong to the switch's own area but lie outside its rounded
    // border.
    for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
      EXPECT_EQ(grab.pixelColor(corner).rgb(), behind.rgb()) << corner.x() << "," << corner.y();
    // Inside, the chosen segment is filled.
    const QAbstractButton* chosen = multi ? row->multiSegment() : row->singleSegment();
    // Halfway along the segment and 3 pixels down: away from the curve of the corners but still
    // near the top edge.
    const QPoint inside = chosen->mapTo(&host, QPoint(chosen->width() / 2, 3));
    EXPECT_NE(grab.pixelColor(inside).rgb(), behind.rgb());
  }
}

TEST_F(GenerationVoicePanelTest, TheVoiceMenuChoosesAndCloses) {
  GenerationPanel* panel = showAudio(QStringLiteral("aud-one"));
  // Absent voices mean that none have been loaded, which is not the same as a response with an
  // empty list.
  editor->generation().generationService().setAvailableVoices(std::nullopt);
  settle();
  clickOn(panel->audioDeliveryRow()->voiceTrigger());
  ASSERT_EQ(panel->activeMenuID(), GenerationPromptMenuID::audioVoice());
  QWidget* menu = find(QStringLiteral("generation-voice-menu"));
  ASSERT_NE(menu, nullptr);
  // With no voices the menu still opens and holds a text instead of rows.
  EXPECT_NE(menu->findChild<QLabel*>(), nullptr);
  EXPECT_TRUE(menu->findChildren<GenerationMenuRow*>().isEmpty());
  // The first menu is closed before the voices arrive, so the next click opens a new one and does
  // not close this one.
  panel->dismissMenu();
  settle();

  editor->generation().generationService().setAvailableVoices(VoicesResponse{listedVoices()});
  settle();
  clickOn(panel->audioDeliveryRow()->voiceTrigger());
  ASSERT_NE(panel->menuOverlay(), nullptr);
  // The search stays within the current overlay, so a menu remaining from the first opening cannot
  // be found by mistake.
  menu = panel->menuOverlay()->findChild<QWidget*>(QStringLiteral("generation-voice-menu"));
  ASSERT_NE(menu, nullptr);
  const QList<GenerationMenuRow*> rows = menu->findChildren<GenerationMenuRow*>();
  // Both entries with the id "Kore" get a row; duplicates are not merged.
  ASSERT_EQ(rows.size(), 3);
  // "voice" absent: nothing is marked, not even Kore; an empty description still makes a two-line row.
  for (GenerationMenuRow* row : rows) EXPECT_FALSE(row->options().isSelected);
  // Row 1 is "Kore (firm)", whose description is present but empty. It keeps the space for a
  // second line, which the height of at least 42 checks.
  EXPECT_EQ(rows[1]->options().subtitle, QString());
  EXPECT_GE(rows[1]->sizeHint().height(), 42);
  clickOn(rows[0]);
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("voice")), QStringLiteral("Puck"));
  // Choosing a voice also closes the menu, with no separate dismissal.
  EXPECT_EQ(panel->activeMenuID(), std::nullopt);
}

TEST_F(GenerationVoicePanelTest, SpeakerRowsEditTheDraft) {
  editor->generation().generationService().setAvailableVoices(VoicesResponse{listedVoices()});
  // The speakers cover the cases for the voice label: Ann and Cy have none stored, and Bo has one
  // that the list does not contain.
  GenerationPanel* panel = showAudio(QStringLiteral("aud-multi"),
                                     stringsOf({{"speakerMode", "multi"},
                                                {"speaker0name", "Ann"},
                                                {"speaker1name", "Bo"},
                                                {"speaker1voice", "Gone"},
                                                {"speaker2name", "Cy"}}));
  GenerationSpeakersBlock* block = panel->speakersBlock();
  ASSERT_EQ(block->rowCount(), 3);
  // Accessors count from 0 and object names from 1, so index 2 is "speaker-3".
  EXPECT_EQ(block->nameField(2)->objectName(), QStringLiteral("generation-speaker-3-name"));
  EXPECT_EQ(block->voiceTrigger(1)->objectName(), QStringLiteral("generation-speaker-2-voice"));
  // An id that is not in the list is shown as it is, so the user can still see what the draft
  // holds.
  EXPECT_EQ(block->voiceTrigger(1)->accessibilityValue(), QStringLiteral("Gone"));
  // Ann has no stored voice, so the trigger shows the first listed one.
  EXPECT_EQ(block->voiceTrigger(0)->accessibilityValue(), QStringLiteral("Puck"));
  EXPECT_EQ(block->removeButton(0), nullptr);
  ASSERT_NE(block->removeButton(1), nullptr);
  EXPECT_EQ(block->removeButton(1)->objectName(), QStringLiteral("generation-speaker-2-remove"));
  auto* badge = panel->propertiesSlot()->findChild<QLabel*>(QStringLiteral("generation-section-count"));
  EXPECT_EQ(badge->text(), QStringLiteral("3"));

  // Typing, then clearing, keeps the key with an empty name.
  QTest::keyClicks(block->nameField(0), QStringLiteral("e"));
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("speaker0name")), QStringLiteral("Anne"));
  block->nameField(0)->clear();
  // QLineEdit does not emit textEdited for clear(), so a space typed and then deleted supplies a
  // user's edit that ends with empty text.
  QTest::keyClick(block->nameField(0), Qt::Key_Space);
  QTest::keyClick(block->nameField(0), Qt::Key_Backspace);
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("speaker0name")), QString());

  // Remove number 2, then add: the rows read 1 to 3, with Cy second and a new empty third.
  clickOn(block->removeButton(1));
  ASSERT_EQ(block->rowCount(), 2);
  // The rows are rebuilt from the renumbered keys: Cy was at index 2 and now fills the place Bo
  // left.
  EXPECT_EQ(block->nameField(1)->text(), QStringLiteral("Cy"));
  clickOn(block->addButton());
  ASSERT_EQ(block->rowCount(), 3);
  // Counts the name keys in the draft, so the new speaker's empty name must really be stored and
  // not merely shown.
  EXPECT_EQ(GenerationVoices::speakerNameKeyCount(stored()), 3);
  EXPECT_EQ(block->nameField(1)->text(), QStringLiteral("Cy"));
  EXPECT_EQ(block->nameField(2)->text(), QString());
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("speaker2voice")), QStringLiteral("Puck"));

  // A speaker's voice menu writes that speaker's voice.
  clickOn(block->voiceTrigger(2));
  // The menu id carries the speaker's index, which is how one kind of menu serves every row.
  ASSERT_EQ(panel->activeMenuID(), GenerationPromptMenuID::speakerVoice(2));
  ASSERT_NE(panel->menuOverlay(), nullptr);
  QWidget* menu = panel->menuOverlay()->findChild<QWidget*>(QStringLiteral("generation-voice-menu"));
  ASSERT_NE(menu, nullptr);
  // Row 1 shows "Kore (firm)", but the draft gets the voice's id "Kore" and not its label.
  clickOn(menu->findChildren<GenerationMenuRow*>().at(1));
  EXPECT_EQ(GenerationVoices::stringValue(stored(), QStringLiteral("speaker2voice")), QStringLiteral("Kore"));
}

}  // namespace
}  // namespace vorn::test
