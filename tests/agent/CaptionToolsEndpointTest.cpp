/*
 * Exercises the caption tools through a served MCP endpoint, from the JSON arguments of a call to
 * the JSON reply and the edit it leaves in the project. The fixture swaps real speech recognition
 * for a scripted transcriber and keeps settings in an ini file under the test directory. SetUp
 * starts the endpoint with no project open, and open() then builds and serves one, so a test must
 * call open() before it reads the editor or its history. Most checks pair the reply with the undo
 * count, because a call that changes nothing must add no undo step. The recorded locales serve as
 * a second witness, with one entry for each transcription requested.
 */
#include "EditorEndpointFixture.h"
#include "agent/AgentMCPServer.h"
#include "agent/AgentToolRegistry.h"
#include "agent/tools/CaptionTools.h"
#include "agent/tools/MetaTools.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "media/CaptionTranscription.h"
#include "mediasupport/TestAudio.h"
#include "storage/HistoryStore.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ManualScheduler.h"
#include "support/TempDir.h"
#include "support/TestUuid.h"

#include <QFuture>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::idText;
using test::uuid;

// Seeds for uuid() and idText(), so the same number names an object both in the project and in a
// JSON argument. They must stay distinct from each other and from the bare numbers used in open():
// 1, 2, 31, 33 and 40 to 42. The tests use 98 and 99 for ids that match nothing.
constexpr int kAudioAsset = 5;
constexpr int kAudioClip = 10;
constexpr int kMutedClip = 11;
constexpr int kCaptionClip = 20;
constexpr int kLockedCaptionClip = 21;
constexpr int kTextClip = 22;
constexpr int kBareCaptionClip = 23;
constexpr int kLine = 30;

// Answers every transcription with two spoken words and notes the locales it was asked for.
class ScriptedTranscriber : public CaptionTranscriber {
 public:
  // The future is already finished when it is returned, so captions can be generated without a
  // worker thread or a wait. The two words touch at 0.9 and fit the limit of 4 words, which gives
  // one line running from 0.5 to 1.3. GenerateReportsOnlyTheClipsItCreated depends on those exact
  // times.
  QFuture<CaptionTranscriptionResult> transcribe(const QString&, const QString& locale, Progress) override {
    locales.append(locale);
    const QList<CaptionWord> words{{QStringLiteral("hello"), 0.5, 0.9, false},
                                   {QStringLiteral("there"), 0.9, 1.3, false}};
    return QtFuture::makeReadyFuture(
        CaptionTranscriptionResult{CaptionTranscript{locale, CaptionLine::lines(words, 4), {}}});
  }
  QStringList locales;
};

// Puts all the words into a single line with a known id, so a test can address that line and see
// whether it survives a regroup. The length is fixed at 3 seconds, so word times passed in should
// stay within 0 to 3.
Clip captionClipAt(int id, double start, const QList<CaptionWord>& words, int lineID) {
  Clip clip;
  clip.id = uuid(id);
  clip.assetID = Clip::captionAssetID();
  clip.kind = ClipKind::caption;
  clip.startTime = start;
  clip.duration = 3;
  clip.sourceDuration = 3;
  clip.name = QStringLiteral("Captions");
  clip.captionTranscript = CaptionTranscript{QStringLiteral("en-US"), {CaptionLine{uuid(lineID), words}}, {}};
  return clip;
}

class CaptionToolsEndpoint : public test::EditorEndpointFixture {
 protected:
  void SetUp() override {
    transcriber = std::make_shared<ScriptedTranscriber>();
    defaultsPath = dir.path(QStringLiteral("user-defaults.ini"));
    // Both lambdas read the fixture's members when they are called, not now. The settings factory
    // makes a new object on each call but over the same path, which is how a value written by a
    // test reaches the tool.
    captions = std::make_unique<CaptionTools>(
        [this] { return transcriber; },
        [this] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); });
    startEndpoint({&meta, captions.get()});
  }

  // An audio clip (and a muted one) on track 1; caption clips on an open and a locked text track.
  EditorState& open() {
    const QString audio = dir.path(QStringLiteral("media/voice.wav"));
    QDir().mkpath(QFileInfo(audio).path());
    // 16000 * 2 samples at 16 kHz make 2 seconds, which must agree with the asset duration and the
    // clip durations set below.
    std::vector<float> tone(16000 * 2);
    for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = 0.3f * float(std::sin(double(i) * 0.05));
    EXPECT_EQ(test::writeTestAudio(audio, tone, 1, 16000), QString());

    Project project;
    project.id = uuid(1);
    project.revisionID = uuid(2);
    project.name = QStringLiteral("Talk");
    project.shortID = QStringLiteral("T-0001");
    project.createdAt = QDateTime(QDate(2025, 3, 1), QTime(12, 0), Qt::UTC);
    project.modifiedAt = project.createdAt;
    Asset asset;
    asset.id = uuid(kAudioAsset);
    asset.type = Asset::AssetType::audio;
    asset.name = QStringLiteral("voice");
    asset.url = QUrl::fromLocalFile(audio);
    asset.duration = 2;
    asset.createdAt = project.createdAt;
    project.assets.append(asset);

    Track audioTrack;
    audioTrack.id = uuid(40);
    audioTrack.name = QStringLiteral("AUDIO 1");
    audioTrack.type = Track::TrackType::audio;
    Clip spoken;
    spoken.id = uuid(kAudioClip);
    spoken.assetID = asset.id;
    spoken.mediaKind = CardKind::audio;
    // A start other than zero separates timeline time from time within the audio: a word spoken at
    // 0.5 has to land at 10.5.
    spoken.startTime = 10;
    spoken.duration = 2;
    spoken.sourceDuration = 2;
    spoken.name = QStringLiteral("voice");
    // Copies the spoken clip, so id, start and mute flag are all that differ. Starting at 20 keeps
    // it clear of the first clip, which ends at 12.
    Clip muted = spoken;
    muted.id = uuid(kMutedClip);
    muted.startTime = 20;
    muted.audioMuted = true;
    audioTrack.clips = {spoken, muted};

    Track captionTrack;
    captionTrack.id = uuid(41);
    captionTrack.name = QStringLiteral("Captions");
    captionTrack.type = Track::TrackType::text;
    Clip text;
    text.id = uuid(kTextClip);
    text.assetID = Clip::textAssetID();
    text.kind = ClipKind::text;
    text.startTime = 30;
    text.duration = 2;
    text.sourceDuration = 2;
    text.textOverlay = TextOverlay{QStringLiteral("Title")};
    // The helper always attaches a transcript, so it is removed again here. What remains is of
    // caption kind but has nothing to read, a different refusal from that of a text clip.
    Clip bare = captionClipAt(kBareCaptionClip, 40, {}, 33);
    bare.captionTranscript.reset();
    captionTrack.clips = {captionClipAt(kCaptionClip, 0,
                                        {{QStringLiteral("one"), 1.0, 1.2, true},
                                         {QStringLiteral("two"), 1.2, 2.0, false},
                                         {QStringLiteral("three."), 2.0, 2.5, false}},
                                        kLine),
                          text, bare};
    // The copy brings along the id and clips of the open track, so both must be replaced or the
    // project would hold duplicate ids.
    Track locked = captionTrack;
    locked.id = uuid(42);
    locked.isLocked = true;
    locked.clips = {captionClipAt(kLockedCaptionClip, 0, {{QStringLiteral("held"), 0, 1, false}}, 31)};
    project.timeline.tracks = {captionTrack, locked, audioTrack};

    const QString bundle = dir.path(QStringLiteral("Talk.vornproj"));
    openServedEditor(project, bundle, editorEnvironment());
    // Moves the manual clock on by 3.4 seconds in total before the editor is handed out, so each
    // test takes its starting undo count after that point.
    scheduler->advance(400ms);
    scheduler->advance(3000ms);
    return *editor;
  }

  // Dereferences the editor, so it is valid only after open().
  qsizetype undoCount() const { return editor->historyStore().undoCount(); }

  QString defaultsPath;
  // Shared because the factory hands out its own reference while the test keeps this one to read
  // the recorded locales.
  std::shared_ptr<ScriptedTranscriber> transcriber;
  MetaTools meta;
  std::unique_ptr<CaptionTools> captions;
};

TEST_F(CaptionToolsEndpoint, ListsTheFourToolsWithTheirHints) {
  const QJsonArray tools = rpc("tools/list").value("tools").toArray();
  QStringList names;
  QStringList hints;
  for (const QJsonValue& value : tools) {
    const QJsonObject tool = value.toObject();
    // The endpoint serves the meta tools as well, so the list is narrowed by prefix before names
    // and order are compared.
    if (!tool.value("name").toString().startsWith("captions_")) continue;
    names << tool.value("name").toString();
    const QJsonObject h = tool.value("annotations").toObject();
    // Packs the hints into one digit each, in the order read-only, destructive, idempotent, open
    // world. "0001" for captions_generate thus means open world alone.
    hints << QStringLiteral("%1%2%3%4")
                 .arg(int(h.value("readOnlyHint").toBool()))
                 .arg(int(h.value("destructiveHint").toBool()))
                 .arg(int(h.value("idempotentHint").toBool()))
                 .arg(int(h.value("openWorldHint").toBool()));
    // Compared as a JSON value rather than through toBool(), so a schema that leaves the key out
    // fails too.
    EXPECT_EQ(tool.value("inputSchema").toObject().value("additionalProperties"), QJsonValue(false));
  }
  EXPECT_EQ(names, (QStringList{"captions_generate", "captions_get", "captions_update_line", "captions_regroup"}));
  EXPECT_EQ(hints, (QStringList{"0001", "1000", "0010", "0010"}));
}

TEST_F(CaptionToolsEndpoint, RefusesBadCallsWithTheirTexts) {
  // Has to run before open(), since this refusal exists only while no project is open.
  EXPECT_EQ(failure("captions_get", {{"clipID", idText(kCaptionClip)}}), "No project is open in the editor.");
  open();
  const qsizetype before = undoCount();
  // A copy by value, so it still holds the state before the calls when it is compared at the end.
  const Timeline timeline = editor->timelineState().timeline();
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  const QString caption = idText(kCaptionClip);
  const QString line = idText(kLine);
  // The locked update sends "held", the text that line already has, so the lock must refuse even
  // an edit that would change nothing.
  const Case cases[] = {
      {"captions_generate", {{"clipIDs", QJsonArray{}}}, "clipIDs must be a non-empty array"},
      {"captions_generate",
       {{"clipIDs", QJsonArray{idText(kAudioClip)}}, {"locale", " \t "}},
       "locale must not be blank"},
      {"captions_get", {{"clipID", idText(99)}}, "clip " + idText(99)},
      {"captions_get", {{"clipID", idText(kTextClip)}}, "clip " + idText(kTextClip) + " is not a caption clip"},
      {"captions_get",
       {{"clipID", idText(kBareCaptionClip)}},
       "caption clip " + idText(kBareCaptionClip) + " has no transcript"},
      {"captions_update_line", {{"clipID", caption}, {"lineID", line}, {"text", " \n\t"}}, "text must not be blank"},
      {"captions_update_line",
       {{"clipID", idText(kLockedCaptionClip)}, {"lineID", idText(31)}, {"text", "held"}},
       "clip " + idText(kLockedCaptionClip) + " is on a locked track"},
      {"captions_update_line",
       {{"clipID", caption}, {"lineID", idText(98)}, {"text", "new"}},
       "line " + idText(98) + " on clip " + caption},
      {"captions_regroup",
       {{"clipID", caption}, {"maxWordsPerLine", 0}},
       "maxWordsPerLine must be a positive whole number"},
      {"captions_regroup",
       {{"clipID", caption}, {"maxWordsPerLine", -3}},
       "maxWordsPerLine must be a positive whole number"},
      {"captions_regroup",
       {{"clipID", idText(kLockedCaptionClip)}},
       "clip " + idText(kLockedCaptionClip) + " is on a locked track"},
      {"captions_regroup", {{"clipID", idText(kTextClip)}}, "clip " + idText(kTextClip) + " is not a caption clip"},
  };
  for (const Case& c : cases) {
    // The parentheses join the text as a QString and convert it first; a plain char pointer can
    // then be added to the std::string.
    SCOPED_TRACE(c.tool + (" " + c.error).toStdString());
    // Each text stands behind its kind's prefix ("Invalid parameters: ", "Not found: ", ...).
    const QString message = failure(QString::fromLatin1(c.tool), c.arguments);
    EXPECT_TRUE(message.endsWith(": " + c.error)) << message.toStdString();
  }
  // A fractional maximum is refused by the reader with its own text.
  EXPECT_FALSE(failure("captions_regroup", {{"clipID", caption}, {"maxWordsPerLine", 2.5}}).isEmpty());
  EXPECT_EQ(undoCount(), before);
  EXPECT_EQ(editor->timelineState().timeline(), timeline);
  // Both refused captions_generate calls must fail before any transcription is requested.
  EXPECT_TRUE(transcriber->locales.isEmpty());
}

TEST_F(CaptionToolsEndpoint, UpdateLineRetimesEvenlyAndCommitsOnlyAChange) {
  open();
  const qsizetype before = undoCount();
  const QJsonObject result =
      call("captions_update_line", {{"clipID", idText(kCaptionClip)}, {"lineID", idText(kLine)}, {"text", "one 2"}});
  EXPECT_EQ(result.value("clipID").toString(), idText(kCaptionClip));
  const QJsonObject lineJSON = result.value("lines").toArray().at(0).toObject();
  EXPECT_EQ(lineJSON.value("id").toString(), idText(kLine));
  EXPECT_EQ(lineJSON.value("text").toString(), "one 2");
  EXPECT_DOUBLE_EQ(lineJSON.value("start").toDouble(), 1.0);
  // The line keeps its span of 1.0 to 2.5 although three words became two. Each word gets 1.5 / 2
  // = 0.75 seconds, so the first ends at 1.75.
  EXPECT_DOUBLE_EQ(lineJSON.value("end").toDouble(), 2.5);
  const QJsonArray words = lineJSON.value("words").toArray();
  ASSERT_EQ(words.size(), 2);
  EXPECT_DOUBLE_EQ(words[0].toObject().value("end").toDouble(), 1.75);
  EXPECT_TRUE(words[0].toObject().value("isEmphasized").toBool());
  EXPECT_FALSE(words[1].toObject().value("isEmphasized").toBool());
  EXPECT_EQ(undoCount(), before + 1);
  EXPECT_EQ(editor->historyStore().undoLabels().last(), "Agent: captions_update_line");

  // The same text again: the words are already evenly spaced, so nothing changes.
  call("captions_update_line", {{"clipID", idText(kCaptionClip)}, {"lineID", idText(kLine)}, {"text", "one 2"}});
  EXPECT_EQ(undoCount(), before + 1);
}

TEST_F(CaptionToolsEndpoint, RegroupKeepsUnchangedLinesAndCommitsOnlyAChange) {
  open();
  const qsizetype before = undoCount();
  // With no maximum given, the three words still fit one line, so the line keeps its id and no
  // undo step is added.
  const QJsonObject same = call("captions_regroup", {{"clipID", idText(kCaptionClip)}});
  ASSERT_EQ(same.value("lines").toArray().size(), 1);
  EXPECT_EQ(same.value("lines").toArray().at(0).toObject().value("id").toString(), idText(kLine));
  EXPECT_EQ(undoCount(), before);

  // A limit of 2 splits the words into "one two" and "three.".
  const QJsonObject split = call("captions_regroup", {{"clipID", idText(kCaptionClip)}, {"maxWordsPerLine", 2}});
  ASSERT_EQ(split.value("lines").toArray().size(), 2);
  EXPECT_EQ(split.value("lines").toArray().at(1).toObject().value("text").toString(), "three.");
  EXPECT_EQ(undoCount(), before + 1);

  const QJsonObject got = call("captions_get", {{"clipID", idText(kCaptionClip)}});
  // Equality of the whole object, ids and times included, shows that the regroup reply describes
  // what was stored.
  EXPECT_EQ(got, split);
  EXPECT_EQ(got.value("locale").toString(), "en-US");
}

TEST_F(CaptionToolsEndpoint, GenerateReportsOnlyTheClipsItCreated) {
  open();
  // The temporary is destroyed at the end of the statement, which flushes the value to the file
  // before the tool opens its own settings.
  QSettings(defaultsPath, QSettings::IniFormat).setValue(kLastUsedCaptionLocaleKey, "fr-FR");
  // Muted and unknown clips are passed over with a count of 0, whereas captions_get answers an
  // unknown id with an error.
  const QJsonObject skipped = call("captions_generate", {{"clipIDs", QJsonArray{idText(kMutedClip), idText(99)}}});
  EXPECT_EQ(skipped.value("count").toInt(), 0);
  EXPECT_EQ(skipped.value("createdClips").toArray(), QJsonArray{});

  const qsizetype before = undoCount();
  const QJsonObject made = call("captions_generate", {{"clipIDs", QJsonArray{idText(kAudioClip)}}});
  ASSERT_EQ(made.value("count").toInt(), 1);
  EXPECT_EQ(keysNotNamedByDescription("captions_generate", made), QStringList{});
  const QJsonObject created = made.value("createdClips").toArray().at(0).toObject();
  EXPECT_NE(created.value("clipID").toString(), idText(kCaptionClip));
  // The clip starts with its first word: 10 + 0.5. That is frame 252, and the last word's end at
  // 11.3 is frame 271.2, rounded to 271, which leaves 19 frames.
  EXPECT_DOUBLE_EQ(created.value("startTime").toDouble(), 10.5);
  // The block's 0.8 s ends on the 24 fps timeline's nearest frame: 19 frames.
  EXPECT_DOUBLE_EQ(created.value("duration").toDouble(), 19.0 / 24);
  EXPECT_EQ(created.value("lineCount").toInt(), 1);
  EXPECT_EQ(undoCount(), before + 1);
  EXPECT_EQ(editor->historyStore().undoLabels().last(), "Generate Captions");

  call("captions_generate", {{"clipIDs", QJsonArray{idText(kAudioClip)}}, {"locale", " de-DE "}});
  // The first entry came from the stored setting, the second from the argument, passed on with its
  // spaces. Two entries also prove that the skipped clips were never transcribed.
  EXPECT_EQ(transcriber->locales, (QStringList{"fr-FR", " de-DE "}));
}

TEST_F(CaptionToolsEndpoint, GenerateCaptionsAClipListedManyTimesOnceAndBoundsTheList) {
  open();
  const QString spoken = idText(kAudioClip);
  QJsonArray repeated;
  for (int i = 0; i < 50; ++i) repeated.append(spoken);
  const QJsonObject made = call("captions_generate", {{"clipIDs", repeated}, {"locale", "en-US"}});
  EXPECT_EQ(made.value("count").toInt(), 1);
  // Fifty mentions of one clip lead to a single transcription, not just a single created clip.
  EXPECT_EQ(transcriber->locales, QStringList{"en-US"});

  // The bound is on the list as given, and the schema says it.
  QJsonArray tooMany;
  for (int i = 0; i < 101; ++i) tooMany.append(spoken);
  // These 101 entries would shrink to one clip, yet the call is refused, so the limit applies
  // before duplicates are dropped.
  EXPECT_EQ(failure("captions_generate", {{"clipIDs", tooMany}}),
            "Invalid parameters: 'clipIDs' may list at most 100 ids");
  // Still the one entry from the first call, so the oversized list never reached the transcriber.
  EXPECT_EQ(transcriber->locales, QStringList{"en-US"});
  for (const QJsonValue& tool : rpc("tools/list").value("tools").toArray()) {
    if (tool.toObject().value("name") != "captions_generate") continue;
    const QJsonObject clipIDs =
        tool.toObject().value("inputSchema").toObject().value("properties").toObject().value("clipIDs").toObject();
    EXPECT_EQ(clipIDs.value("maxItems").toInt(), 100);
    EXPECT_TRUE(tool.toObject().value("description").toString().contains("at most 100 clips"));
  }
}

}  // namespace
}  // namespace vorn
