#include "EditorEndpointHost.h"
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

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QFuture>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;

using test::uuid;
QString captionIdText(int n) { return uuid(n).toString(QUuid::WithoutBraces).toUpper(); }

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
  QFuture<CaptionTranscriptionResult> transcribe(const QString&, const QString& locale, Progress) override {
    locales.append(locale);
    const QList<CaptionWord> words{{QStringLiteral("hello"), 0.5, 0.9, false},
                                   {QStringLiteral("there"), 0.9, 1.3, false}};
    return QtFuture::makeReadyFuture(
        CaptionTranscriptionResult{CaptionTranscript{locale, CaptionLine::lines(words, 4), {}}});
  }
  QStringList locales;
};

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

class CaptionToolsEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    transcriber = std::make_shared<ScriptedTranscriber>();
    defaultsPath = dir.path(QStringLiteral("user-defaults.ini"));
    captions = std::make_unique<CaptionTools>(
        [this] { return transcriber; },
        [this] { return std::make_unique<QSettings>(defaultsPath, QSettings::IniFormat); });
    registry = std::make_unique<AgentToolRegistry>(QList<const AgentToolProvider*>{&meta, captions.get()});
    server = std::make_unique<AgentMCPServer>(
        &host, registry.get(), AgentMCPServer::Options{AgentMCPServer::kIdleTimeout, dir.path("data/mcp.json")});
    server->start();
    ASSERT_TRUE(server->port());
  }

  void TearDown() override {
    server->stop();
    host.editor = nullptr;
    if (editor) editor->close();
  }

  // An audio clip (and a muted one) on track 1; caption clips on an open and a locked text track.
  EditorState& open() {
    const QString audio = dir.path(QStringLiteral("media/voice.wav"));
    QDir().mkpath(QFileInfo(audio).path());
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
    spoken.startTime = 10;
    spoken.duration = 2;
    spoken.sourceDuration = 2;
    spoken.name = QStringLiteral("voice");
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
    Clip bare = captionClipAt(kBareCaptionClip, 40, {}, 33);
    bare.captionTranscript.reset();
    captionTrack.clips = {captionClipAt(kCaptionClip, 0,
                                        {{QStringLiteral("one"), 1.0, 1.2, true},
                                         {QStringLiteral("two"), 1.2, 2.0, false},
                                         {QStringLiteral("three."), 2.0, 2.5, false}},
                                        kLine),
                          text, bare};
    Track locked = captionTrack;
    locked.id = uuid(42);
    locked.isLocked = true;
    locked.clips = {captionClipAt(kLockedCaptionClip, 0, {{QStringLiteral("held"), 0, 1, false}}, 31)};
    project.timeline.tracks = {captionTrack, locked, audioTrack};

    const QString bundle = dir.path(QStringLiteral("Talk.vornproj"));
    ProjectDocumentIO::writeNewBundle(project, bundle);
    ProjectStub stub;
    stub.id = project.id;
    stub.name = project.name;
    stub.shortID = project.shortID;
    stub.url = QUrl::fromLocalFile(bundle);
    EditorState::Environment env;
    env.scheduler = scheduler;
    env.wallClock = [] { return 1000.0; };
    settings = std::make_shared<QSettings>(dir.path(QStringLiteral("defaults.ini")), QSettings::IniFormat);
    editor = std::make_unique<EditorState>(stub, EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    scheduler->advance(3000ms);
    host.editor = editor.get();
    return *editor;
  }

  QJsonObject rpc(const QString& method, const QJsonObject& params = {}) {
    const QByteArray response =
        test::postOnce(*server->port(), test::mcpRequest(server->token(), ++nextID, method, params));
    EXPECT_TRUE(response.startsWith("HTTP/1.1 200 OK")) << response.left(60).constData();
    scheduler->advance(0ms);
    return test::mcpResultOf(response);
  }

  QJsonObject call(const QString& name, const QJsonObject& arguments = {}) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_FALSE(result.value("isError").toBool()) << qPrintable(name) << ": " << qPrintable(test::toolErrorOf(result));
    return result.value("structuredContent").toObject();
  }

  QString failure(const QString& name, const QJsonObject& arguments) {
    const QJsonObject result = rpc("tools/call", {{"name", name}, {"arguments", arguments}});
    EXPECT_TRUE(result.value("isError").toBool()) << qPrintable(name);
    return test::toolErrorOf(result);
  }

  qsizetype undoCount() const { return editor->historyStore().undoCount(); }

  test::TempDir dir;
  QString defaultsPath;
  std::shared_ptr<test::ManualScheduler> scheduler = std::make_shared<test::ManualScheduler>();
  std::shared_ptr<QSettings> settings;
  std::unique_ptr<EditorState> editor;
  test::EditorEndpointHost host;
  std::shared_ptr<ScriptedTranscriber> transcriber;
  MetaTools meta;
  std::unique_ptr<CaptionTools> captions;
  std::unique_ptr<AgentToolRegistry> registry;
  std::unique_ptr<AgentMCPServer> server;
  int nextID = 0;
};

TEST_F(CaptionToolsEndpoint, ListsTheFourToolsWithTheirHints) {
  const QJsonArray tools = rpc("tools/list").value("tools").toArray();
  QStringList names;
  QStringList hints;
  for (const QJsonValue& value : tools) {
    const QJsonObject tool = value.toObject();
    if (!tool.value("name").toString().startsWith("captions_")) continue;
    names << tool.value("name").toString();
    const QJsonObject h = tool.value("annotations").toObject();
    hints << QStringLiteral("%1%2%3%4")
                 .arg(int(h.value("readOnlyHint").toBool()))
                 .arg(int(h.value("destructiveHint").toBool()))
                 .arg(int(h.value("idempotentHint").toBool()))
                 .arg(int(h.value("openWorldHint").toBool()));
    EXPECT_EQ(tool.value("inputSchema").toObject().value("additionalProperties"), QJsonValue(false));
  }
  EXPECT_EQ(names, (QStringList{"captions_generate", "captions_get", "captions_update_line", "captions_regroup"}));
  EXPECT_EQ(hints, (QStringList{"0001", "1000", "0010", "0010"}));
}

TEST_F(CaptionToolsEndpoint, RefusesBadCallsWithTheirTexts) {
  EXPECT_EQ(failure("captions_get", {{"clipID", captionIdText(kCaptionClip)}}), "No project is open in the editor.");
  open();
  const qsizetype before = undoCount();
  const Timeline timeline = editor->timelineState().timeline();
  struct Case {
    const char* tool;
    QJsonObject arguments;
    QString error;
  };
  const QString caption = captionIdText(kCaptionClip);
  const QString line = captionIdText(kLine);
  const Case cases[] = {
      {"captions_generate", {{"clipIDs", QJsonArray{}}}, "clipIDs must be a non-empty array"},
      {"captions_generate",
       {{"clipIDs", QJsonArray{captionIdText(kAudioClip)}}, {"locale", " \t "}},
       "locale must not be blank"},
      {"captions_get", {{"clipID", captionIdText(99)}}, "clip " + captionIdText(99)},
      {"captions_get",
       {{"clipID", captionIdText(kTextClip)}},
       "clip " + captionIdText(kTextClip) + " is not a caption clip"},
      {"captions_get",
       {{"clipID", captionIdText(kBareCaptionClip)}},
       "caption clip " + captionIdText(kBareCaptionClip) + " has no transcript"},
      {"captions_update_line", {{"clipID", caption}, {"lineID", line}, {"text", " \n\t"}}, "text must not be blank"},
      {"captions_update_line",
       {{"clipID", captionIdText(kLockedCaptionClip)}, {"lineID", captionIdText(31)}, {"text", "held"}},
       "clip " + captionIdText(kLockedCaptionClip) + " is on a locked track"},
      {"captions_update_line",
       {{"clipID", caption}, {"lineID", captionIdText(98)}, {"text", "new"}},
       "line " + captionIdText(98) + " on clip " + caption},
      {"captions_regroup",
       {{"clipID", caption}, {"maxWordsPerLine", 0}},
       "maxWordsPerLine must be a positive whole number"},
      {"captions_regroup",
       {{"clipID", caption}, {"maxWordsPerLine", -3}},
       "maxWordsPerLine must be a positive whole number"},
      {"captions_regroup",
       {{"clipID", captionIdText(kLockedCaptionClip)}},
       "clip " + captionIdText(kLockedCaptionClip) + " is on a locked track"},
      {"captions_regroup",
       {{"clipID", captionIdText(kTextClip)}},
       "clip " + captionIdText(kTextClip) + " is not a caption clip"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool + (" " + c.error).toStdString());
    // Each text stands behind its kind's prefix ("Invalid parameters: ", "Not found: ", ...).
    const QString message = failure(QString::fromLatin1(c.tool), c.arguments);
    EXPECT_TRUE(message.endsWith(": " + c.error)) << message.toStdString();
  }
  // A fractional maximum is refused by the reader with its own text.
  EXPECT_FALSE(failure("captions_regroup", {{"clipID", caption}, {"maxWordsPerLine", 2.5}}).isEmpty());
  EXPECT_EQ(undoCount(), before);
  EXPECT_EQ(editor->timelineState().timeline(), timeline);
  EXPECT_TRUE(transcriber->locales.isEmpty());
}

TEST_F(CaptionToolsEndpoint, UpdateLineRetimesEvenlyAndCommitsOnlyAChange) {
  open();
  const qsizetype before = undoCount();
  const QJsonObject result =
      call("captions_update_line",
           {{"clipID", captionIdText(kCaptionClip)}, {"lineID", captionIdText(kLine)}, {"text", "one 2"}});
  EXPECT_EQ(result.value("clipID").toString(), captionIdText(kCaptionClip));
  const QJsonObject lineJSON = result.value("lines").toArray().at(0).toObject();
  EXPECT_EQ(lineJSON.value("id").toString(), captionIdText(kLine));
  EXPECT_EQ(lineJSON.value("text").toString(), "one 2");
  EXPECT_DOUBLE_EQ(lineJSON.value("start").toDouble(), 1.0);
  EXPECT_DOUBLE_EQ(lineJSON.value("end").toDouble(), 2.5);
  const QJsonArray words = lineJSON.value("words").toArray();
  ASSERT_EQ(words.size(), 2);
  EXPECT_DOUBLE_EQ(words[0].toObject().value("end").toDouble(), 1.75);
  EXPECT_TRUE(words[0].toObject().value("isEmphasized").toBool());
  EXPECT_FALSE(words[1].toObject().value("isEmphasized").toBool());
  EXPECT_EQ(undoCount(), before + 1);
  EXPECT_EQ(editor->historyStore().undoLabels().last(), "Agent: captions_update_line");

  // The same text again: the words are already evenly spaced, so nothing changes.
  call("captions_update_line",
       {{"clipID", captionIdText(kCaptionClip)}, {"lineID", captionIdText(kLine)}, {"text", "one 2"}});
  EXPECT_EQ(undoCount(), before + 1);
}

TEST_F(CaptionToolsEndpoint, RegroupKeepsUnchangedLinesAndCommitsOnlyAChange) {
  open();
  const qsizetype before = undoCount();
  const QJsonObject same = call("captions_regroup", {{"clipID", captionIdText(kCaptionClip)}});
  ASSERT_EQ(same.value("lines").toArray().size(), 1);
  EXPECT_EQ(same.value("lines").toArray().at(0).toObject().value("id").toString(), captionIdText(kLine));
  EXPECT_EQ(undoCount(), before);

  const QJsonObject split = call("captions_regroup", {{"clipID", captionIdText(kCaptionClip)}, {"maxWordsPerLine", 2}});
  ASSERT_EQ(split.value("lines").toArray().size(), 2);
  EXPECT_EQ(split.value("lines").toArray().at(1).toObject().value("text").toString(), "three.");
  EXPECT_EQ(undoCount(), before + 1);

  const QJsonObject got = call("captions_get", {{"clipID", captionIdText(kCaptionClip)}});
  EXPECT_EQ(got, split);
  EXPECT_EQ(got.value("locale").toString(), "en-US");
}

TEST_F(CaptionToolsEndpoint, GenerateReportsOnlyTheClipsItCreated) {
  open();
  QSettings(defaultsPath, QSettings::IniFormat).setValue(kLastUsedCaptionLocaleKey, "fr-FR");
  const QJsonObject skipped =
      call("captions_generate", {{"clipIDs", QJsonArray{captionIdText(kMutedClip), captionIdText(99)}}});
  EXPECT_EQ(skipped.value("count").toInt(), 0);
  EXPECT_EQ(skipped.value("createdClips").toArray(), QJsonArray{});

  const qsizetype before = undoCount();
  const QJsonObject made = call("captions_generate", {{"clipIDs", QJsonArray{captionIdText(kAudioClip)}}});
  ASSERT_EQ(made.value("count").toInt(), 1);
  const QJsonObject created = made.value("createdClips").toArray().at(0).toObject();
  EXPECT_NE(created.value("clipID").toString(), captionIdText(kCaptionClip));
  EXPECT_DOUBLE_EQ(created.value("startTime").toDouble(), 10.5);
  EXPECT_DOUBLE_EQ(created.value("duration").toDouble(), 0.8);
  EXPECT_EQ(created.value("lineCount").toInt(), 1);
  EXPECT_EQ(undoCount(), before + 1);
  EXPECT_EQ(editor->historyStore().undoLabels().last(), "Generate Captions");

  call("captions_generate", {{"clipIDs", QJsonArray{captionIdText(kAudioClip)}}, {"locale", " de-DE "}});
  EXPECT_EQ(transcriber->locales, (QStringList{"fr-FR", " de-DE "}));
}

TEST_F(CaptionToolsEndpoint, GenerateCaptionsAClipListedManyTimesOnceAndBoundsTheList) {
  open();
  const QString spoken = captionIdText(kAudioClip);
  QJsonArray repeated;
  for (int i = 0; i < 50; ++i) repeated.append(spoken);
  const QJsonObject made = call("captions_generate", {{"clipIDs", repeated}, {"locale", "en-US"}});
  EXPECT_EQ(made.value("count").toInt(), 1);
  EXPECT_EQ(transcriber->locales, QStringList{"en-US"});

  // The bound is on the list as given, and the schema says it.
  QJsonArray tooMany;
  for (int i = 0; i < 101; ++i) tooMany.append(spoken);
  EXPECT_EQ(failure("captions_generate", {{"clipIDs", tooMany}}),
            "Invalid parameters: 'clipIDs' may list at most 100 ids");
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
