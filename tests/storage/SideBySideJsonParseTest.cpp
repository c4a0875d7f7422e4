#include "storage/SideBySideJsonParse.h"

#include "ProjectFixtures.h"
#include "StorageTestSupport.h"
#include "model/CanvasCard.h"
#include "model/Clip.h"
#include "model/JsonCoding.h"
#include "model/Modifier.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectRepairs.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace vorn {
namespace {

// A project as a worked edit leaves it, its strings with quotes, escapes and letters outside ASCII: tracks of
// clips with modifiers and transitions, assets, and a canvas of cards.
Project richProject(int clipsPerTrack) {
  Project project = test::sampleProject(QStringLiteral("Rich \u00E9 \"quoted\" \\ /"));
  for (int a = 0; a < 40; ++a) {
    Asset asset = test::assetAt(a, QUrl::fromLocalFile(QStringLiteral("/media/clip %1 \u4E2D.mov").arg(a)));
    asset.name = QStringLiteral("clip \"%1\"\t\u00E9.mov").arg(a);
    asset.duration = 30 + a * 0.125;
    project.assets.append(asset);
  }
  for (int t = 0; t < 3; ++t) {
    Track track;
    track.id = test::uuid(1000 + t);
    track.name = QStringLiteral("Track %1").arg(t);
    for (int c = 0; c < clipsPerTrack; ++c) {
      Clip clip;
      clip.id = test::uuid(100'000 * (t + 1) + c);
      clip.assetID = project.assets[c % project.assets.size()].id;
      clip.startTime = c * 2.5;
      clip.duration = 2.5;
      clip.sourceStartTime = 0.1 * c;
      clip.sourceDuration = 2.5;
      clip.name = QStringLiteral("Shot \"%1\" \\ \u00E9\n").arg(c);
      Modifier modifier;
      modifier.id = test::uuid(900'000 + 10 * c + t);
      modifier.kindID = QStringLiteral("audio.eq");
      modifier.isEnabled = c % 2 == 0;
      for (int band = 0; band < 4; ++band) {
        modifier.parameters.setValue(QStringLiteral("band%1Gain").arg(band),
                                     ModifierValue::makeDouble(0.25 * band - c));
      }
      clip.modifiers.append(modifier);
      track.clips.append(clip);
    }
    for (int c = 0; c + 1 < clipsPerTrack; c += 7) {
      TimelineTransition transition;
      transition.id = test::uuid(800'000 + 10 * c + t);
      transition.fromClipID = track.clips[c].id;
      transition.toClipID = track.clips[c + 1].id;
      transition.duration = 0.5;
      track.transitions.append(transition);
    }
    project.timeline.tracks.append(track);
  }
  for (int i = 0; i < 300; ++i) {
    CanvasCard card;
    card.id = test::uuid(700'000 + i);
    card.kind = CardKind::text;
    card.worldPosition = {i * 500.0, i * -0.5};
    card.label = QStringLiteral("Card \u201C%1\u201D").arg(i);
    card.metadata.scriptText = QStringLiteral("Scene %1: \"the harbour\"\\dawn").arg(i);
    project.canvas.cards.append(card);
  }
  return project;
}

QJsonObject wholeParse(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
  return document.object();
}

// Documents cut into parts at every level the parse cuts, on one thread and on several, against the tree of one
// whole parse.
TEST(SideBySideJsonParseTest, DocumentsCutIntoPartsGiveTheTreeOfAWholeParse) {
  QRandomGenerator random(20261230);
  const QString alphabet = QStringLiteral("ab\"\\{}[]:, \n\t/\u00E9\u4E2D");
  const auto text = [&] {
    QString made;
    for (int i = int(random.bounded(12)); i > 0; --i) made += alphabet.at(int(random.bounded(alphabet.size())));
    return made;
  };
  std::function<QJsonValue(int)> value = [&](int depth) -> QJsonValue {
    switch (depth > 8 ? int(random.bounded(3)) : int(random.bounded(6))) {
      case 0:
        return text();
      case 1:
        return double(random.bounded(100000)) / 7 - 500;
      case 2:
        return random.bounded(2) == 0 ? QJsonValue(false) : QJsonValue(QJsonValue::Null);
      case 3:
      case 4: {
        QJsonArray array;
        for (int i = int(random.bounded(7)); i > 0; --i) array.append(value(depth + 1));
        return array;
      }
      default: {
        QJsonObject object;
        // Some names with quotes, escapes or letters outside ASCII, which the parts leave to the parser.
        for (int i = int(random.bounded(7)); i > 0; --i) {
          object.insert(random.bounded(5) == 0 ? text() : QStringLiteral("k%1").arg(i), value(depth + 1));
        }
        return object;
      }
    }
  };
  struct Case {
    const char* what;
    QByteArray text;
  };
  std::vector<Case> cases;
  const Project project = richProject(400);
  cases.push_back({"a project's document", ProjectDocumentIO::projectEncoder(project)});
  cases.push_back(
      {"a project's tree, compact", QJsonDocument(encodeJson(project).toObject()).toJson(QJsonDocument::Compact)});
  cases.push_back({"an empty object among spaces", " \n\t{ \r\n }\n\n "});
  for (int round = 0; round < 60; ++round) {
    QJsonObject document;
    for (int i = int(random.bounded(9)); i > 0; --i) document.insert(QStringLiteral("m%1").arg(i), value(0));
    cases.push_back({"random, indented", QJsonDocument(document).toJson(QJsonDocument::Indented)});
    cases.push_back({"random, compact", QJsonDocument(document).toJson(QJsonDocument::Compact)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QJsonObject whole = wholeParse(c.text);
    for (const qsizetype partBytes : {qsizetype(1), qsizetype(64), qsizetype(4096), SideBySideJsonParse::kPartBytes}) {
      for (const int workers : {1, 4}) {
        SCOPED_TRACE(testing::Message() << "parts of " << partBytes << " bytes on " << workers << " threads");
        const std::optional<QJsonObject> parsed = SideBySideJsonParse::parse(c.text, workers, partBytes, 0);
        ASSERT_TRUE(parsed.has_value()) << c.text.left(300).constData();
        EXPECT_EQ(*parsed, whole) << c.text.left(300).constData();
      }
    }
  }
}

// Whatever cannot be parsed in parts exactly as a whole parse would is left to the whole parse, which then tells
// what is wrong in its own words: the damaged, and what the parts cannot tell alike (repeated names, escaped names,
// nesting past the parser's limit). A text the whole parse refuses is never taken in parts; one it takes is taken
// as it takes it, or left to it.
TEST(SideBySideJsonParseTest, TextsThatCannotBeCutExactlyAreLeftToTheWholeParse) {
  const QByteArray document = ProjectDocumentIO::projectEncoder(richProject(200));
  const qsizetype colon = document.indexOf("\"duration\":", document.indexOf("\"clips\"") + 2000) + 10;
  const qsizetype letter = document.indexOf("Shot");
  ASSERT_GT(letter, 0);
  ASSERT_EQ(document[colon], ':');
  // Nesting that passes the parser's limit only with the brackets around it.
  const QByteArray deep = QByteArray(1023, '[') + QByteArray(1023, ']');
  struct Case {
    const char* what;
    QByteArray text;
    bool wholeRefuses;
  };
  const std::vector<Case> cases{
      {"cut short inside a clip", document.left(colon), true},
      {"cut short before the object's closing brace", document.left(document.lastIndexOf('}')), true},
      {"a member's colon missing inside a clip", QByteArray(document).replace(colon, 1, ";"), true},
      {"a byte that is no UTF-8 inside a string", QByteArray(document).replace(letter, 1, "\xff"), false},
      {"a raw control character inside a string", QByteArray(document).replace(letter, 1, "\x01"), false},
      {"something after the object", document + "\n{}", true},
      {"a member without its value", "{\"a\": [1, 2], \"b\": }", true},
      {"a missing comma between elements", "{\"a\": [[1, 2] [3, 4]], \"b\": 2}", true},
      {"nesting past the parser's limit", "{\"a\": [1, 2], \"deep\": [" + deep + "]}", true},
      {"a member name repeated at a level that is cut", "{\"a\": [1, 2, 3], \"b\": {\"c\": 1}, \"a\": [4]}", false},
      {"a member name with an escape", "{\"a\\u0062\": [1, 2], \"c\": [3, 4]}", false},
      {"a member name with a control character", "{\"a\tb\": [1, 2], \"c\": [3, 4]}", false},
      {"an array for the document", "[{\"a\": [1, 2]}, {\"b\": [3, 4]}]", false},
      {"a byte order mark before the object", "\xEF\xBB\xBF{\"a\": [1, 2], \"b\": [3, 4]}", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QJsonParseError error{};
    const QJsonDocument whole = QJsonDocument::fromJson(c.text, &error);
    const bool refused = error.error != QJsonParseError::NoError;
    if (c.wholeRefuses) {
      EXPECT_TRUE(refused);
    }
    for (const qsizetype partBytes : {qsizetype(1), qsizetype(4), qsizetype(4096)}) {
      const std::optional<QJsonObject> parsed = SideBySideJsonParse::parse(c.text, 3, partBytes, 0);
      if (refused) {
        EXPECT_FALSE(parsed.has_value()) << partBytes;
      } else if (parsed) {
        EXPECT_EQ(*parsed, whole.object()) << partBytes;
      }
    }
  }
  // The repeated name is left to the whole parse, which decides which of them counts.
  EXPECT_FALSE(SideBySideJsonParse::parse(cases[9].text, 3, 1, 0).has_value());
  // Nesting at the limit itself parses in parts as it does whole.
  const QByteArray atLimit = "{\"a\": [1, 2], \"deep\": [" + QByteArray(1022, '[') + QByteArray(1022, ']') + "]}";
  ASSERT_TRUE(QJsonDocument::fromJson(atLimit).isObject());
  EXPECT_EQ(SideBySideJsonParse::parse(atLimit, 3, 1, 0), wholeParse(atLimit));
  // Texts of a few megabytes or less are parsed whole unless asked otherwise.
  EXPECT_FALSE(SideBySideJsonParse::parse(document).has_value());
}

// The project read from a large document is the one written, and a damaged one is refused with the words of a
// whole parse, at the same offset.
TEST(SideBySideJsonParseTest, ALargeProjectReadsBackAsWrittenAndADamagedOneIsRefusedAsBefore) {
  test::TempDir dir;
  const QString bundle = dir.path(QStringLiteral("Large.vornproj"));
  Project project = richProject(2500);
  ProjectDocumentIO::write(project, bundle);
  const QByteArray text = test::readFile(bundle + QStringLiteral("/project.json"));
  ASSERT_GT(text.size(), SideBySideJsonParse::kSmallestDocument) << text.size();
  ASSERT_TRUE(SideBySideJsonParse::parse(text).has_value());
  EXPECT_EQ(*SideBySideJsonParse::parse(text), wholeParse(text));
  Project stored = ProjectDocumentIO::relativizingAssetURLs(project, bundle);
  stored.schemaVersion = ProjectDocumentIO::kWrittenSchemaVersion;
  EXPECT_TRUE(decodeJson<Project>(wholeParse(text)) == stored);
  // As a whole parse reads it, with the repairs every read makes.
  Project wholeRead = decodeJson<Project>(wholeParse(text));
  resetCardWorldSizes(wholeRead);
  migrateLegacyModifiers(wholeRead);
  EXPECT_TRUE(ProjectDocumentIO::readProject(bundle) == wholeRead);

  const qsizetype inTrack = text.indexOf("\"duration\":", text.indexOf("\"clips\"", text.size() / 2) + 5000) + 10;
  ASSERT_EQ(text[inTrack], ':');
  for (const QByteArray& damaged : {QByteArray(text).replace(inTrack, 1, "#"), text.left(inTrack),
                                    QByteArray(text).insert(text.lastIndexOf(']'), ",")}) {
    dir.write(QStringLiteral("Large.vornproj/project.json"), damaged);
    QJsonParseError error{};
    QJsonDocument::fromJson(damaged, &error);
    ASSERT_NE(error.error, QJsonParseError::NoError);
    const QString expected = QStringLiteral("The file \u201Cproject.json\u201D isn\u2019t valid JSON: %1 at offset %2.")
                                 .arg(error.errorString())
                                 .arg(error.offset);
    try {
      ProjectDocumentIO::readProject(bundle);
      ADD_FAILURE() << "a damaged document was read";
    } catch (const JsonDecodingError& failure) {
      EXPECT_EQ(failure.description(), expected);
    }
  }
}

}  // namespace
}  // namespace vorn
