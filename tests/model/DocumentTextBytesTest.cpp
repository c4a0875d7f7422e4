// The project document's text, byte for byte as the writer has always written it: a rich document's whole text is
// kept in tests/data/model/written-document.json, a long one's by its SHA-256 (it is tens of megabytes), both written
// by the writer before it was made faster. A change to how the text is made must leave every byte where it was.
#include "model/CanvasCard.h"
#include "model/Clip.h"
#include "model/JsonText.h"
#include "model/Modifier.h"
#include "model/ModifierValue.h"
#include "model/Project.h"
#include "model/ProjectDocumentCoder.h"

#include <QCryptographicHash>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "ProjectTestSupport.h"

namespace vorn {
namespace {

QUuid idOf(const QString& name) { return QUuid::createUuidV5(QUuid(), name); }

// Texts that take every escape: quotes, backslashes, slashes (escaped in project documents), control characters,
// two- three- and four-byte UTF-8 and a lone surrogate.
QString escapedText(int i) {
  return QString::fromUtf16(u"\"quoted\" back\\slash a/b line\nfeed\ttab \u0001\u001f caf\u00e9 \u4e2d \U0001F3AC ") +
         QChar(0xD800) + QString::number(i);
}

// One modifier holding a value of every kind, under names that are escaped or lie beyond ASCII; two of them
// ("\uFF01" and the emoji, a surrogate pair) come in the other order by UTF-16 units than by code points.
Modifier everyKindOfValue(int i) {
  Modifier modifier;
  modifier.id = idOf(QStringLiteral("modifier %1").arg(i));
  modifier.kindID = QStringLiteral("image.colorControls");
  modifier.isEnabled = i % 2 == 0;
  auto& values = modifier.parameters;
  values.setValue(QStringLiteral("brightness"), ModifierValue::makeDouble(0.1 * i - 0.35));
  values.setValue(QStringLiteral("tiny"), ModifierValue::makeDouble(1e-7 * (i + 1)));
  values.setValue(QStringLiteral("huge"), ModifierValue::makeDouble(1.5e21 + i));
  values.setValue(QStringLiteral("negativeZero"), ModifierValue::makeDouble(-0.0));
  values.setValue(QStringLiteral("exactEdge"), ModifierValue::makeDouble(9007199254740993.0));
  // The largest integer, less i: for i = -1 it wraps round to the smallest.
  values.setValue(QStringLiteral("count"),
                  ModifierValue::makeInt(static_cast<qint64>(static_cast<quint64>(std::numeric_limits<qint64>::max()) -
                                                             static_cast<quint64>(i))));
  values.setValue(QStringLiteral("enabled"), ModifierValue::makeBool(i % 3 == 0));
  values.setValue(QStringLiteral("caption"), ModifierValue::makeString(escapedText(i)));
  values.setValue(QStringLiteral("tint"), ModifierValue::makeColor(ModifierColor{1, 0.5, 0.25 * i, 0.125}));
  values.setValue(QStringLiteral("curve"),
                  ModifierValue::makeCurve(CurveData{{{0, 0}, {0.5, 0.6}, {1, 1}}, {{0, 0.1}, {1, 0.9}}, {}, {}}));
  values.setValue(
      QStringLiteral("lut"),
      ModifierValue::makeUrl(QUrl(QStringLiteral("https://example.org/looks/a b/caf\u00e9.cube?i=%1").arg(i))));
  values.setValue(QStringLiteral("crop"), ModifierValue::makeRect(CodableRect{0.1, 0.2, 0.7, 0.6 + i}));
  values.setValue(QStringLiteral("anchor"), ModifierValue::makePoint(CodablePoint{0.5, -0.25}));
  values.setValue(QStringLiteral("a/b \"q\" \\ \n"), ModifierValue::makeDouble(2));
  values.setValue(QString::fromUtf16(u"\uFF01"), ModifierValue::makeDouble(3));
  values.setValue(QString::fromUtf16(u"\U0001F600"), ModifierValue::makeDouble(4));
  values.setValue(QString::fromUtf16(u"\u00fcber"), ModifierValue::makeDouble(5));
  return modifier;
}

// The model's own fixture, every record kind, with escapes and every kind of modifier value added to clips and
// cards; with `clipsPerTrack` and `cards` its lists grow long enough to be written in runs on several threads.
Project richDocument(int clipsPerTrack, int cards) {
  Project project = projectDocumentDecoder().decode<Project>(test::readModelFixture("project-current.json"));
  project.name = escapedText(0);
  for (int t = 0; t < project.timeline.tracks.size(); ++t) {
    Track& track = project.timeline.tracks[t];
    const Clip model = track.clips.isEmpty() ? Clip() : track.clips.back();
    for (int c = 0; !track.clips.isEmpty() && track.clips.size() < clipsPerTrack; ++c) {
      Clip clip = model;
      clip.id = idOf(QStringLiteral("clip %1 %2").arg(t).arg(c));
      clip.startTime = 1000 + c * 2.5;
      clip.duration = c % 3 == 0 ? 0.1 : 2.5;
      clip.sourceStartTime = c % 7 == 0 ? 1e17 : c * 1e-3;
      clip.name = c % 5 == 0 ? escapedText(c) : QStringLiteral("Shot %1").arg(c);
      if (c % 4 == 0) clip.modifiers.append(everyKindOfValue(c));
      track.clips.append(clip);
    }
    if (!track.clips.isEmpty()) track.clips.front().modifiers.append(everyKindOfValue(t));
  }
  const CanvasCard model = project.canvas.cards[1];
  for (int i = 0; i < cards; ++i) {
    CanvasCard card = model;
    card.id = idOf(QStringLiteral("card %1").arg(i));
    card.worldPosition = {i * 0.5, -i * 1e-3};
    card.label = i % 3 == 0 ? escapedText(i) : QStringLiteral("Card %1").arg(i);
    card.metadata.scriptText = escapedText(-i);
    if (i % 5 == 0) card.modifiers.append(everyKindOfValue(i));
    project.canvas.cards.append(card);
  }
  project.canvas.cards[0].modifiers.append(everyKindOfValue(-1));
  return project;
}

QByteArray sha256Of(const QByteArray& text) {
  return QCryptographicHash::hash(text, QCryptographicHash::Sha256).toHex();
}

TEST(DocumentTextBytesTest, TheDocumentsTextIsByteForByteWhatTheWriterHasAlwaysWritten) {
  const Project rich = richDocument(0, 12);
  const Project longDocument = richDocument(4100, 3000);
  const struct {
    const char* what;
    const Project& project;
    JsonTextStyle style;
    // The whole text is in this file, or its SHA-256 is this.
    const char* file;
    const char* sha256;
  } cases[] = {
      {"rich, as saved", rich, kProjectDocumentTextStyle, "written-document.json", nullptr},
      {"rich, slashes plain", rich, JsonTextStyle{true, false, true}, nullptr,
       "6734917a3c18ef30ac76db56689e8e01fc8e41ee5ef629817481503454ca68ea"},
      {"rich, compact", rich, JsonTextStyle{false, true, true}, nullptr,
       "bf7b2e962795edd8c007211d32445b1d7415a1f3e35d693ca8b01f39107fc878"},
      {"rich, compact, members as written", rich, JsonTextStyle{false, false, false}, nullptr,
       "34e4c54182bf00e58b9343e6e32a75adc23f0c5462167ed3cd11fc149f0344e6"},
      {"long, as saved", longDocument, kProjectDocumentTextStyle, nullptr,
       "a6ac4847422185f24fa83cc9530148b01591aff6c999c0cf218c6071d7f317d9"},
      {"long, compact, members as written", longDocument, JsonTextStyle{false, false, false}, nullptr,
       "eb12a246f79477b3166182d1c2312ea5e942c53d3e9dba731848692d5c7a84db"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const QByteArray text = encodeJsonText(c.project, c.style);
    if (c.file) {
      EXPECT_EQ(text, test::readModelFixture(QString::fromLatin1(c.file)));
    } else {
      EXPECT_EQ(sha256Of(text), QByteArray(c.sha256)) << text.size() << " bytes";
    }
    EXPECT_EQ(projectDocumentDecoder().decode<Project>(text), c.project);
  }
}

}  // namespace
}  // namespace vorn
