/*
 * Exercises SystemPromptsStore against a real JSON file in a temporary folder, with a clock the
 * tests set. A newly built store loads from that file, so a second store over the same path shows
 * what reached the disk while the first shows the list in memory. setPrompts changes memory alone;
 * update, duplicate, create and remove also write the file, and save writes it on request. The
 * cases cover lenient reading, unreadable files, filtering, change signals and writes that fail.
 */
#include "generation/SystemPromptsStore.h"

#include "support/LogCapture.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace vorn {
namespace {

// Gives empty bytes both for an empty file and for one that cannot be opened, so tests that care
// whether the file is there ask QFile::exists instead.
QByteArray fileBytes(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

// QUuid compares by value, so these lower-case constants also equal the ids that the files hold in
// upper case.
const QUuid kFirst(QStringLiteral("6f1c2a3e-0d4b-4c5a-9e8f-112233445566"));
const QUuid kSecond(QStringLiteral("7a2b3c4d-5e6f-4a1b-8c9d-aabbccddeeff"));
const QUuid kThird(QStringLiteral("8b3c4d5e-6f70-4b2c-9dae-0123456789ab"));

struct SystemPromptsStoreFixture : ::testing::Test {
  // GoogleTest builds a new fixture for each test, so every test starts with its own folder and
  // the same clock.
  test::TempDir folder;
  QDateTime clock = QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

  QString file() const { return folder.path(QStringLiteral("Vorn/system-prompts.json")); }
  std::unique_ptr<SystemPromptsStore> makeStore() {
    // The lambda reads clock each time it is called, so moving clock on also affects a store that
    // already exists. It captures the fixture, which therefore has to outlive the store.
    return std::make_unique<SystemPromptsStore>(file(), nullptr, [this] { return clock; });
  }
  // The fixed 2025 date differs from clock, so a prompt that was stamped anew can be told from one
  // left alone.
  SystemPrompt prompt(const QUuid& id, const QString& name, const QString& text, const QString& category) const {
    return {id, name, text, category, QDateTime(QDate(2025, 1, 1), QTime(0, 0), Qt::UTC)};
  }
  // The list is only assigned, which does not write: the file stays absent until a test saves or
  // makes a change that saves itself.
  std::unique_ptr<SystemPromptsStore> storeWithThree() {
    auto store = makeStore();
    store->setPrompts({prompt(kFirst, "Storyboard", "Plan the shots.", "Video"),
                       prompt(kSecond, "Narrator", "Speak calmly about NATURE.", "Voice"),
                       prompt(kThird, "LOUD TITLES", "Use capitals.", "General")});
    return store;
  }
  QStringList names(const QList<SystemPrompt>& prompts) const {
    QStringList result;
    for (const SystemPrompt& p : prompts) result << p.name;
    return result;
  }
};

TEST_F(SystemPromptsStoreFixture, ReadsLenientMembersAndWritesEveryMemberCompactly) {
  // Lower-case ids, members in any order, no category or date, and an unknown member.
  folder.write(QStringLiteral("Vorn/system-prompts.json"),
               R"([ {"prompt": " keep  blanks ", "name": "A", "id": "6f1c2a3e-0d4b-4c5a-9e8f-112233445566",
                     "extra": 1},
                    {"id": "7A2B3C4D-5E6F-4A1B-8C9D-AABBCCDDEEFF", "name": "B", "prompt": "", "category": null,
                     "updatedAt": 1.5} ])");
  auto store = makeStore();
  ASSERT_EQ(store->prompts().size(), 2);
  EXPECT_EQ(store->prompts()[0], (SystemPrompt{kFirst, "A", " keep  blanks ", "General", SystemPrompt::distantPast()}));
  EXPECT_EQ(store->prompts()[1].category, "General");
  // Dates in the file count seconds from the start of 2001 in UTC, so 1.5 is one and a half
  // seconds into that year.
  EXPECT_EQ(store->prompts()[1].updatedAt, QDateTime(QDate(2001, 1, 1), QTime(0, 0, 1, 500), Qt::UTC));

  ASSERT_TRUE(store->save());
  const QByteArray written = fileBytes(file());
  // Compact JSON has no line break and no blank after a colon. None of the names and texts here
  // contains either, so the search can only hit formatting.
  EXPECT_FALSE(written.contains('\n'));
  EXPECT_FALSE(written.contains(": "));
  const QJsonArray array = QJsonDocument::fromJson(written).array();
  ASSERT_EQ(array.size(), 2);
  // Five members in each entry: the unknown "extra" is dropped, and the absent category and date
  // are filled in.
  for (const QJsonValue& value : array) EXPECT_EQ(value.toObject().keys().size(), 5);
  EXPECT_EQ(array[0]["id"].toString(), "6F1C2A3E-0D4B-4C5A-9E8F-112233445566");
  EXPECT_EQ(array[0]["category"].toString(), "General");
  // The missing date is held as distantPast() and written as a number like the others: 2,000 years
  // of 365.2425 days, in seconds, before 2001.
  EXPECT_DOUBLE_EQ(array[0]["updatedAt"].toDouble(), -63113904000.0);
  EXPECT_DOUBLE_EQ(array[1]["updatedAt"].toDouble(), 1.5);
  // What it writes it reads back unchanged.
  EXPECT_EQ(makeStore()->prompts(), store->prompts());
}

// A file the store cannot take starts an empty list; the first save moves the file aside under a dated name
// instead of overwriting the user's prompts, and says so in the log.
TEST_F(SystemPromptsStoreFixture, RejectedFilesStartEmptyAndAreMovedAsideBeforeTheFirstSave) {
  // One bad entry rejects the whole file: in the first row the valid prompt A is refused as well,
  // because B has no id. The other rows hold an id that is no UUID, a category and a date of the
  // wrong type, an object in place of the array, and JSON that breaks off.
  const QList<QByteArray> rejected = {
      R"([{"id": "6F1C2A3E-0D4B-4C5A-9E8F-112233445566", "name": "A", "prompt": "x"}, {"name": "B", "prompt": "y"}])",
      R"([{"id": "not-a-uuid", "name": "A", "prompt": "x"}])",
      R"([{"id": "6F1C2A3E-0D4B-4C5A-9E8F-112233445566", "name": "A", "prompt": "x", "category": 3}])",
      R"([{"id": "6F1C2A3E-0D4B-4C5A-9E8F-112233445566", "name": "A", "prompt": "x", "updatedAt": "today"}])",
      R"({"prompts": []})",
      R"([{"id": "6F1C2A3E)",
  };
  for (const QByteArray& content : rejected) {
    // Also clears the copy set aside in the previous round. The clock stands still, so the next
    // copy gets the same name.
    QDir(folder.path(QStringLiteral("Vorn"))).removeRecursively();
    folder.write(QStringLiteral("Vorn/system-prompts.json"), content);
    // Has to exist before the store is built, or the message about the rejected file would be
    // missed and the count below would be one short.
    test::LogCapture log;
    auto store = makeStore();
    EXPECT_TRUE(store->prompts().isEmpty()) << content.toStdString();
    EXPECT_EQ(fileBytes(file()), content) << "loading never writes";

    ASSERT_TRUE(store->save());
    EXPECT_EQ(fileBytes(file()), "[]");
    const QStringList aside = QDir(folder.path(QStringLiteral("Vorn")))
                                  .entryList({QStringLiteral("system-prompts.unreadable-*")}, QDir::Files);
    ASSERT_EQ(aside.size(), 1) << content.toStdString();
    // The name carries the injected clock, 4 March 2026 at 05:06:07.
    EXPECT_EQ(aside[0], "system-prompts.unreadable-20260304-050607.json");
    EXPECT_EQ(fileBytes(folder.path(QStringLiteral("Vorn/") + aside[0])), content);
    EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.persistence")).size(), 2);  // rejected, moved

    // Only the first save moves anything.
    ASSERT_TRUE(store->save());
    EXPECT_EQ(QDir(folder.path(QStringLiteral("Vorn"))).entryList(QDir::Files).size(), 2);
  }
}

TEST_F(SystemPromptsStoreFixture, MissingFileStartsEmptyAndAnEmptyListIsWrittenAsAnArray) {
  auto store = makeStore();
  EXPECT_TRUE(store->prompts().isEmpty());
  EXPECT_FALSE(QFile::exists(file()));
  ASSERT_TRUE(store->save());
  EXPECT_EQ(fileBytes(file()), "[]");
  // A missing file is not an unreadable one, so nothing is set aside.
  EXPECT_EQ(QDir(folder.path(QStringLiteral("Vorn"))).entryList(QDir::Files).size(), 1);
}

TEST_F(SystemPromptsStoreFixture, FiltersByNameCategoryThenPromptIgnoringCase) {
  auto store = storeWithThree();
  // Blank queries return the whole list, and matches keep the list's order. The query "a" finds
  // LOUD TITLES although that name has no such letter: its category "General" and its text "Use
  // capitals." both do.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {"", {"Storyboard", "Narrator", "LOUD TITLES"}},
      {"  \n ", {"Storyboard", "Narrator", "LOUD TITLES"}},
      {"nature", {"Narrator"}},     // only in the prompt text, written in capitals
      {" loud ", {"LOUD TITLES"}},  // trimmed, lower case finds capitals
      {"voice", {"Narrator"}},      // the category
      {"a", {"Storyboard", "Narrator", "LOUD TITLES"}},
      {"zebra", {}},
  };
  for (const auto& [query, expected] : cases) {
    EXPECT_EQ(names(store->filteredPrompts(query)), expected) << query.toStdString();
  }
}

TEST_F(SystemPromptsStoreFixture, UpdateNormalisesStampsAndSavesInPlace) {
  auto store = storeWithThree();
  QSignalSpy changed(store.get(), &SystemPromptsStore::promptsChanged);
  // Blank name and category fall back to their defaults, while the text keeps its outer blanks.
  // The invalid date passed in is ignored: the store stamps the prompt from its clock.
  store->update({kSecond, "  \n", "  spaced text  ", "   ", QDateTime()});
  EXPECT_EQ(store->prompts()[1],
            (SystemPrompt{kSecond, "Untitled System Prompt", "  spaced text  ", "General", clock}));
  EXPECT_EQ(changed.count(), 1);
  // No save() was called here, so an equal list in a new store shows that update wrote the file
  // itself.
  EXPECT_EQ(makeStore()->prompts(), store->prompts());

  // The same texts again still take the time of the update.
  clock = clock.addSecs(60);
  store->update(store->prompts()[1]);
  EXPECT_EQ(store->prompts()[1].updatedAt, clock);

  // An unknown id changes and writes nothing.
  QFile::remove(file());
  store->update({QUuid::createUuid(), "X", "Y", "Z", QDateTime()});
  EXPECT_FALSE(QFile::exists(file()));
  // Two signals for the two updates that matched. The second counts although only its date
  // changed.
  EXPECT_EQ(changed.count(), 2);
}

TEST_F(SystemPromptsStoreFixture, DuplicateAppendsACopyWithAFreshIdentity) {
  auto store = storeWithThree();
  const std::optional<SystemPrompt> copy = store->duplicate(kFirst);
  ASSERT_TRUE(copy);
  ASSERT_EQ(store->prompts().size(), 4);
  EXPECT_EQ(store->prompts()[3], *copy);
  EXPECT_NE(copy->id, kFirst);
  EXPECT_EQ(copy->name, "Storyboard Copy");
  EXPECT_EQ(copy->prompt, "Plan the shots.");
  EXPECT_EQ(copy->category, "Video");
  EXPECT_EQ(copy->updatedAt, clock);
  // Copying a copy adds the suffix again instead of numbering it.
  EXPECT_EQ(store->duplicate(copy->id)->name, "Storyboard Copy Copy");
  // Three prompts and two copies, read from disk: each duplicate saved itself.
  EXPECT_EQ(makeStore()->prompts().size(), 5);

  // With the file gone, any write would create it again, so its absence afterwards shows that
  // nothing was saved.
  QFile::remove(file());
  EXPECT_FALSE(store->duplicate(QUuid::createUuid()));
  EXPECT_FALSE(QFile::exists(file()));
}

TEST_F(SystemPromptsStoreFixture, CreateTrimsNamesAppendsAndSaves) {
  auto store = storeWithThree();
  const SystemPrompt made =
      store->create(QStringLiteral("  Noir \n"), QStringLiteral("  keep as typed\n"), QStringLiteral(" Film ")).value();
  ASSERT_EQ(store->prompts().size(), 4);
  EXPECT_EQ(store->prompts()[3], made);
  EXPECT_EQ(made.name, "Noir");
  EXPECT_EQ(made.prompt, "  keep as typed\n");
  EXPECT_EQ(made.category, "Film");
  EXPECT_EQ(made.updatedAt, clock);
  // The default name differs from the one update gives: "New Prompt" here, "Untitled System
  // Prompt" there. Empty prompt text is accepted.
  const SystemPrompt blank = store->create(QStringLiteral(" "), QString(), QString()).value();
  EXPECT_EQ(blank.name, "New Prompt");
  EXPECT_EQ(blank.category, "General");
  EXPECT_NE(blank.id, made.id);
  EXPECT_EQ(makeStore()->prompts().size(), 5);
}

TEST_F(SystemPromptsStoreFixture, DeleteSignalsAndSavesEvenWhenNothingMatched) {
  auto store = storeWithThree();
  QSignalSpy changed(store.get(), &SystemPromptsStore::promptsChanged);
  // Unlike update and duplicate, remove does not stop at an unknown id: it still signals and
  // writes. The list had only been assigned until now, so the file read below was made by this
  // call.
  store->remove(QUuid::createUuid());
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(makeStore()->prompts(), store->prompts()) << "the unchanged list is written";

  store->remove(kSecond);
  EXPECT_EQ(names(store->prompts()), (QStringList{"Storyboard", "LOUD TITLES"}));
  EXPECT_EQ(makeStore()->prompts(), store->prompts());
}

TEST_F(SystemPromptsStoreFixture, AssigningAnEqualListIsSilent) {
  auto store = storeWithThree();
  QSignalSpy changed(store.get(), &SystemPromptsStore::promptsChanged);
  store->setPrompts(QList<SystemPrompt>(store->prompts()));
  EXPECT_EQ(changed.count(), 0);
  QList<SystemPrompt> edited = store->prompts();
  // One second on one date is enough to make the lists unequal, since the comparison covers every
  // field used here and not just ids and texts.
  edited[2].updatedAt = edited[2].updatedAt.addSecs(1);
  store->setPrompts(edited);
  EXPECT_EQ(changed.count(), 1);
  EXPECT_FALSE(QFile::exists(file())) << "assigning does not save";
}

// A change whose write fails (the store's folder cannot be written: here a file stands where it should be) leaves the
// list as the file last held it, says nothing changed, and is not written with the next change once the folder is
// back: what the person sees is what the next launch reads.
TEST_F(SystemPromptsStoreFixture, AChangeWhoseWriteFailsLeavesTheListAsStoredAndIsNotWrittenLater) {
  struct Case {
    const char* what;
    // Brings the different return types down to one answer: true means the change was stored.
    std::function<bool(SystemPromptsStore&)> change;
  };
  const std::vector<Case> cases = {
      {"update",
       [](SystemPromptsStore& store) {
         return store.update({kSecond, "Renamed", "New text", "Voice", {}});
       }},
      {"duplicate", [](SystemPromptsStore& store) { return store.duplicate(kFirst).has_value(); }},
      {"create", [](SystemPromptsStore& store) { return store.create("Made", "Body", "Film").has_value(); }},
      {"remove", [](SystemPromptsStore& store) { return store.remove(kThird); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // In the first round nothing has created the folder yet; removeRecursively also answers true
    // for a folder that does not exist.
    ASSERT_TRUE(QDir(folder.path(QStringLiteral("Vorn"))).removeRecursively());
    QFile::remove(folder.path(QStringLiteral("Vorn")));
    auto store = storeWithThree();
    // The list has to be on disk before the write is made to fail, otherwise there would be no
    // stored state to return to.
    ASSERT_TRUE(store->save());
    const QList<SystemPrompt> stored = store->prompts();
    const QByteArray bytes = fileBytes(file());
    ASSERT_TRUE(QDir(folder.path(QStringLiteral("Vorn"))).removeRecursively());
    folder.write(QStringLiteral("Vorn"), "not a folder");

    test::LogCapture log;
    // Log capture and spy start after the setup, so they record just the failing change.
    QSignalSpy changed(store.get(), &SystemPromptsStore::promptsChanged);
    EXPECT_FALSE(c.change(*store)) << "answered as stored";
    EXPECT_EQ(store->prompts(), stored);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(log.texts(QStringLiteral("studio.vorn.editor.persistence")).size(), 1);

    // The folder is back, with the file as it was: the next change stores itself alone.
    ASSERT_TRUE(QFile::remove(folder.path(QStringLiteral("Vorn"))));
    folder.write(QStringLiteral("Vorn/system-prompts.json"), bytes);
    ASSERT_TRUE(store->create("After", "Body", "General").has_value());
    // Only "After" joins the three stored prompts. A failed rename, copy, creation or removal that
    // had been kept for later would show up in this list.
    EXPECT_EQ(names(makeStore()->prompts()).join(", ").toStdString(), "Storyboard, Narrator, LOUD TITLES, After");
    EXPECT_EQ(names(store->prompts()), names(makeStore()->prompts()));
  }
}

}  // namespace
}  // namespace vorn
