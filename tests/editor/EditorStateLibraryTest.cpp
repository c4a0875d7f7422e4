/*
 * Saves cards of a sample project into a Library and checks which cards are offered, what the
 * toast says and what is reported. SetUp() points the Library at the test folder before it loads,
 * and open() starts an editor that borrows this Library by reference, so the editor has to go
 * first. save() drives both the scheduler and the Qt event loop, because the answer passes through
 * both. Tests read the outcome from library->items(), the toast and the recorded events.
 */
#include "editor/EditorStateFixture.h"

#include "library/service/LibraryService.h"
#include "storage/LibrarySnapshot.h"
#include "support/TestUuid.h"

#include <QCoreApplication>
#include <QFile>

namespace vorn::test {
namespace {

using Phase = CanvasCardMetadata::GenerationPhase;

// Generated cards of the sample project saved into a Library kept in the test folder.
class EditorLibrarySave : public EditorStateFixture {
 protected:
  // Ids of what project() adds. They must differ from each other and from the fixture's own, and
  // 99 has to stay free, as a test uses it for a card that does not exist.
  static constexpr int kImageCardID = 11;
  static constexpr int kTextCardID = 12;
  static constexpr int kBlankTextCardID = 13;
  static constexpr int kNoteCardID = 14;
  static constexpr int kGeneratingCardID = 15;
  static constexpr int kFailedCardID = 16;
  static constexpr int kImageAssetID = 41;

  void SetUp() override {
    EditorStateFixture::SetUp();
    m_previousRoot = qgetenv("VORN_LIBRARY_ROOT_FOR_TESTS");
    // Set before the service below loads, because its snapshot calls name no folder themselves.
    // The old value is kept so that TearDown() can put it back for later tests.
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", dir.path(QStringLiteral("home")).toLocal8Bit());
    LibraryServiceEnvironment environment;
    environment.scheduler = scheduler;
    environment.loadSnapshot = [] { return LibrarySnapshot::load(QString()); };
    environment.updateSnapshot = [](const std::function<void(LibrarySnapshot&)>& change) {
      return LibrarySnapshot::update(QString(), change);
    };
    // Both hooks do nothing: no thumbnail is made from the sample's video, and what the service
    // reports itself does not reach `events`, so the failure event tested below comes by another
    // way.
    environment.writeVideoThumbnail = [](const QString&, const QString&, int) {};
    environment.reportFailure = [](const VornObservabilityEvent&, const std::exception_ptr&) {};
    library = std::make_unique<LibraryService>(std::move(environment));
    library->ensureLoaded();
    scheduler->settle();
  }
  void TearDown() override {
    // The editor goes first, since its environment hands out a reference to the library.
    editor.reset();
    library.reset();
    qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", m_previousRoot);
  }

  // Adds one card for each reason to allow or refuse a save. Each call also writes the still to
  // disk again and sets imagePath, which is mutable because this method is const.
  Project project() const {
    Project made = sampleProject();
    made.canvas.cards[0].metadata.generationPhase = Phase::complete();
    imagePath = dir.write(QStringLiteral("media/still.png"), "png");
    Asset image = made.assets[0];
    image.id = uuid(kImageAssetID);
    image.type = Asset::AssetType::image;
    image.url = QUrl::fromLocalFile(imagePath);
    made.assets.append(image);
    const auto card = [&](int id, CardKind kind, std::optional<Phase> phase, const QUuid& asset,
                          std::optional<QString> script = std::nullopt) {
      // Starts from a fresh sample card, so the added cards differ only in the fields set here.
      CanvasCard made = sampleProject().canvas.cards[0];
      made.id = uuid(id);
      made.kind = kind;
      made.assetID = asset;
      made.label = QStringLiteral("Card %1").arg(id);
      made.metadata.generationPhase = phase;
      made.metadata.scriptText = script;
      return made;
    };
    made.canvas.cards.append(card(kImageCardID, CardKind::image, Phase::complete(), image.id));
    made.canvas.cards.append(card(kTextCardID, CardKind::text, Phase::complete(), QUuid(), QStringLiteral("Hi")));
    made.canvas.cards.append(
        card(kBlankTextCardID, CardKind::text, Phase::complete(), QUuid(), QStringLiteral(" \n\t")));
    // Marked complete, so only its kind can rule it out.
    made.canvas.cards.append(card(kNoteCardID, CardKind::stickyNote, Phase::complete(), QUuid()));
    made.canvas.cards.append(card(kGeneratingCardID, CardKind::video, Phase::generating(0.5), made.assets[0].id));
    made.canvas.cards.append(
        card(kFailedCardID, CardKind::video, Phase::failed(QStringLiteral("No")), made.assets[0].id));
    return made;
  }

  // With writeFirst false the bundle on disk is left as it is, for opening the project a second
  // time.
  EditorState& open(bool writeFirst = true) {
    const Project made = project();
    if (writeFirst) writeBundle(made);
    EditorState::Environment env = environment();
    env.library = [this]() -> LibraryService& { return *library; };
    editor = std::make_unique<EditorState>(stubFor(made), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(3000ms);
    return *editor;
  }

  // Runs the save to its end: the Library's file work, then its answer on the event loop.
  void save(int cardID) {
    editor->saveCardToLibrary(uuid(cardID));
    // Settling the scheduler may post to the event loop and the other way round, so the two take
    // turns for a fixed five rounds.
    for (int round = 0; round < 5; ++round) {
      scheduler->settle();
      QCoreApplication::processEvents();
    }
  }
  QString toastText() const { return editor->transientMessage() ? editor->transientMessage()->text : QString(); }

  std::unique_ptr<LibraryService> library;
  mutable QString imagePath;

 private:
  QByteArray m_previousRoot;
};

TEST_F(EditorLibrarySave, OnlyCompleteGeneratedCardsWithSomethingToCopyCanBeSaved) {
  EditorState& state = open();
  // Deleted after the load, so the answer has to come from looking at the disk when asked, not
  // from what was known at opening.
  ASSERT_TRUE(QFile::remove(imagePath));
  const struct {
    const char* name;
    int cardID;
    bool expected;
  } cases[] = {
      {"generated video with its file", kCardID, true},
      {"generated image whose file was deleted", kImageCardID, false},
      {"generated text", kTextCardID, true},
      {"generated text of only white space", kBlankTextCardID, false},
      {"sticky note", kNoteCardID, false},
      {"still generating", kGeneratingCardID, false},
      {"failed generation", kFailedCardID, false},
      {"no such card", 99, false},
  };
  for (const auto& c : cases) EXPECT_EQ(state.canSaveCardToLibrary(uuid(c.cardID)), c.expected) << c.name;
}

TEST_F(EditorLibrarySave, ASavedCardIsNamedInASuccessToastAndNotOfferedAgain) {
  EditorState& state = open();
  save(kCardID);
  ASSERT_EQ(library->items().size(), 1);
  const QString added = QStringLiteral("Added \"%1\" to Library").arg(library->items()[0].name);
  EXPECT_EQ(toastText(), added);
  EXPECT_EQ(state.transientMessage()->kind, EditorState::TransientMessage::Kind::success);
  EXPECT_FALSE(state.canSaveCardToLibrary(uuid(kCardID)));
  EXPECT_FALSE(events.contains(QStringLiteral("library_persistence_failed")));

  // Saved again without asking: the Library answers with the item it holds.
  state.dismissTransientMessage();
  save(kCardID);
  EXPECT_EQ(library->items().size(), 1);
  EXPECT_EQ(toastText(), added);

  // The Library remembers the card for this project across an editor's life.
  state.close();
  // This replaces the editor that `state` refers to, so from here on only `editor` may be used.
  open(false);
  EXPECT_FALSE(editor->canSaveCardToLibrary(uuid(kCardID)));
}

TEST_F(EditorLibrarySave, ARefusedSaveIsReportedAndShownAsAnError) {
  EditorState& state = open();
  // Saves without asking canSaveCardToLibrary() first, so the refusal has to come from the save
  // itself.
  save(kFailedCardID);
  EXPECT_TRUE(library->items().isEmpty());
  EXPECT_EQ(toastText(), QStringLiteral("Failed generations cannot be saved to the Library."));
  EXPECT_EQ(state.transientMessage()->kind, EditorState::TransientMessage::Kind::error);
  EXPECT_EQ(events.value(QStringLiteral("library_persistence_failed")),
            (QVariantMap{{QStringLiteral("operation"), QStringLiteral("save_generated_content")},
                         {QStringLiteral("item_kind"), QStringLiteral("video")},
                         {QStringLiteral("origin"), QStringLiteral("generated_content")}}));
}

}  // namespace
}  // namespace vorn::test
