/*
 * Drives the export progress card through the editor's export object and checks what the card
 * shows and what its buttons do. Except with the real engine, the editor's exporter only stores
 * each job, and the test plays the engine by calling that job's onProgress, onNarrowedColours and
 * onFinished. The usual order is open(), beginExport(), scheduler->settle() so that the job
 * appears, a job callback, and processEvents() before the card is read. The last test lets the
 * real engine write a file and then opens that file to see what was written.
 */
#include "export/progress/ExportProgressView.h"

#include "editor/EditorExport.h"
#include "editor/EditorStateFixture.h"
#include "export/options/ExportOptionsScreen.h"
#include "mediasupport/TestClip.h"
#include "platform/media/MediaFile.h"
#include "render/export/ExportError.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QProgressBar>
#include <QTest>

#include <algorithm>
#include <vector>

namespace vorn {
namespace {

using namespace std::chrono_literals;
using Kind = EditorExport::ExportState::Kind;

// The card over a real editor whose exports are recorded, so each state is the test's doing; one test
// runs the export engine from the options screen's confirm to the finished card.
class ExportProgressViewTest : public test::EditorStateFixture {
 protected:
  // The sample clip's file is a movie that decodes: one that does not is missing media to an export.
  void SetUp() override {
    test::EditorStateFixture::SetUp();
    test::TestClipRecipe movie;
    movie.frameCount = 48;
    // writeTestClip returns an error text, so an empty string means the movie was written.
    ASSERT_EQ(test::writeTestClip(mediaPath, movie), QString());
  }

  // The view goes first because it was built on the editor's exports. The editor goes here, not
  // with the base class, because its exporter callback writes to jobs, and this class's members
  // are destroyed before the inherited ones.
  void TearDown() override {
    view.reset();
    editor.reset();
  }

  // Call it once per test, since it replaces the editor before the view that refers to it. The
  // returned reference stays good until TearDown. With realEngine the environment keeps its own
  // exporter and jobs stays empty.
  EditorState& open(const Project& project, bool realEngine = false) {
    writeBundle(project);
    EditorState::Environment env = environment();
    if (!realEngine) env.exporter = [this](EditorExportJob job) { jobs.push_back(std::move(job)); };
    editor = std::make_unique<EditorState>(stubFor(project), EditorWorkspaceSectionStore{settings}, env);
    editor->startInitialLoad();
    scheduler->advance(400ms);
    scheduler->advance(3000ms);
    // The callback notes the export state at the moment the card calls it, which lets a test prove
    // what had already happened by then.
    view = std::make_unique<ExportProgressView>(editor->exports(),
                                                [this] { chooseAgainState = editor->exports().exportState().kind; });
    // The card asks for the time through this callback, so a test moves time on just by assigning
    // now. The cast drops any fraction of a second.
    view->setClock([this] { return QDateTime::fromSecsSinceEpoch(static_cast<qint64>(now), Qt::UTC); });
    view->setRevealFile([this](const QUrl& file) { revealed.push_back(file); });
    view->show();
    // EXPECT and not ASSERT, because an ASSERT returns without a value and cannot be used in a
    // function that returns a reference.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    return *editor;
  }

  static ExportOptions options(ExportOutputType type) {
    ExportOptions options(ProjectResolution{1920, 1080}, ExportRange{});
    options.outputType = type;
    return options;
  }

  QString text(const char* name) const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* label = view->findChild<QLabel*>(QString::fromUtf8(name));
    return label ? label->text() : QStringLiteral("<none>");
  }
  // The names come in findChildren's order, so comparing the whole list fixes the order of the
  // buttons as well as which ones exist.
  QStringList buttons() const {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QAbstractButton* button : view->findChildren<QAbstractButton*>()) names.append(button->objectName());
    return names;
  }
  // The button must be on the card at this moment; the tests establish that by comparing buttons()
  // before they click.
  void click(const char* name) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QTest::mouseClick(view->findChild<QAbstractButton*>(QString::fromUtf8(name)), Qt::LeftButton);
  }

  std::unique_ptr<ExportProgressView> view;
  std::vector<EditorExportJob> jobs;
  std::vector<QUrl> revealed;
  // Empty until the choose again callback runs, so a callback that never came also fails a
  // comparison with a Kind.
  std::optional<Kind> chooseAgainState;
  // Seconds since the epoch, as the card's clock reports them.
  double now = 1000;
};

TEST_F(ExportProgressViewTest, RunningExportShowsStartThenProgressAndTimeAndCancels) {
  EditorState& state = open(sampleProject());
  EXPECT_EQ(view->accessibleDescription(), QStringLiteral("Idle"));
  EXPECT_TRUE(buttons().isEmpty());

  state.exports().beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("still.png"))),
                              options(ExportOutputType::image));
  EXPECT_EQ(text("editor.export.progress.title"), QStringLiteral("Preparing image export\u2026"));
  EXPECT_EQ(text("editor.export.progress.percent"), QStringLiteral("Starting\u2026"));
  EXPECT_EQ(view->findChild<QProgressBar*>()->value(), 0);
  EXPECT_EQ(buttons(), QStringList{QStringLiteral("editor.export.progress.cancel")});

  scheduler->settle();
  // An ASSERT, since jobs[0] below would be out of range if no job had come.
  ASSERT_EQ(jobs.size(), 1u);
  // 90 seconds after the start at 1000. With half the work done in 90 seconds, the other half
  // should take 90 more, so both times read 01:30.
  now = 1090;
  jobs[0].onProgress(0.5);
  QCoreApplication::processEvents();
  EXPECT_EQ(text("editor.export.progress.title"), QStringLiteral("Rendering frame\u2026"));
  EXPECT_EQ(text("editor.export.progress.percent"), QStringLiteral("50%"));
  EXPECT_EQ(text("editor.export.progress.time"), QStringLiteral("Elapsed 01:30 \u00B7 about 01:30 remaining"));
  EXPECT_EQ(view->accessibleDescription(), QStringLiteral("Exporting 50%"));

  // The click only raises the flag the job carries. The export ends when the job reports the
  // cancelled error, and that error leads to idle, not to failed.
  click("editor.export.progress.cancel");
  EXPECT_TRUE(jobs[0].cancelled->load());
  jobs[0].onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
  QCoreApplication::processEvents();
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  // The card of an export that ended so keeps its look as the editor lets it go, rather than making its buttons
  // anew for nothing.
  EXPECT_EQ(buttons(), QStringList{QStringLiteral("editor.export.progress.cancel")});
}

// An export that takes a picture into sRGB's colours though it holds wider ones says so on its card while it runs and
// once it is done, and reads it out with its state; a plain export's card says nothing of it.
TEST_F(ExportProgressViewTest, TheCardSaysWhichPicturesTheExportTakesIntoSrgbsColours) {
  EditorState& state = open(sampleProject());
  const QUrl file = QUrl::fromLocalFile(dir.path(QStringLiteral("wide.mov")));
  ExportOptions wide = options(ExportOutputType::video);
  wide.colorSpace = ExportColorSpace::displayP3;
  state.exports().beginExport(file, wide);
  scheduler->settle();
  ASSERT_EQ(jobs.size(), 1u);
  jobs[0].onProgress(0.25);
  QCoreApplication::processEvents();
  // The label is missing altogether, not just empty, until the job names a picture.
  EXPECT_EQ(text("editor.export.progress.narrowedColours"), QStringLiteral("<none>"));
  jobs[0].onNarrowedColours({QStringLiteral("panorama.jpg")});
  // Progress that arrives after the notice must not wipe it out: the description carries the new
  // percentage and the notice together.
  jobs[0].onProgress(0.5);
  QCoreApplication::processEvents();
  const QString said = QStringLiteral(
      "Colours cut to sRGB's: panorama.jpg. The picture is too large to keep its wide colours and HDR light in memory "
      "at the size the export draws it, so it is taken as SDR.");
  EXPECT_EQ(text("editor.export.progress.narrowedColours"), said);
  EXPECT_EQ(view->accessibleDescription(), QStringLiteral("Exporting 50%. ") + said);
  // A file with a null exception is how a job reports success; the notice has to survive the
  // change to the finished state.
  jobs[0].onFinished(file, nullptr);
  QCoreApplication::processEvents();
  EXPECT_EQ(text("editor.export.progress.narrowedColours"), said);
  EXPECT_EQ(view->accessibleDescription(), QStringLiteral("Finished. ") + said);
}

TEST_F(ExportProgressViewTest, FinishedCardRevealsTheFileAndDoneForgetsTheExport) {
  EditorState& state = open(sampleProject());
  const QString longName = QStringLiteral("A very long name for a delivery that will not fit on the card at all.mp4");
  const QUrl file = QUrl::fromLocalFile(dir.path(longName));
  state.exports().beginExport(file, options(ExportOutputType::video));
  scheduler->settle();
  jobs[0].onFinished(file, nullptr);
  QCoreApplication::processEvents();

  EXPECT_EQ(text("editor.export.progress.title"), QStringLiteral("Export complete"));
  // How many letters fit depends on the font, so only the two ends and the ellipsis are checked.
  // Keeping the end leaves the extension readable.
  const QString shown = text("editor.export.progress.fileName");
  EXPECT_TRUE(shown.startsWith(QStringLiteral("A very"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("all.mp4"))) << shown.toStdString();
  EXPECT_TRUE(shown.contains(QChar(0x2026))) << "the middle gives way";
  EXPECT_EQ(buttons(), (QStringList{QStringLiteral("editor.export.progress.showInFinder"),
                                    QStringLiteral("editor.export.progress.done")}));

  click("editor.export.progress.showInFinder");
  ASSERT_EQ(revealed.size(), 1u);
  // The card hands over the full file URL, although the name it shows is shortened.
  EXPECT_EQ(revealed[0], file);
  click("editor.export.progress.done");
  EXPECT_EQ(state.exports().exportState().kind, Kind::idle);
  EXPECT_FALSE(jobs[0].cancelled->load()) << "closing the card forgets the export without stopping it";
}

TEST_F(ExportProgressViewTest, ChooseAgainResetsTheFailedExportBeforeTheHostActs) {
  EditorState& state = open(sampleProject());
  state.exports().beginExport(QUrl::fromLocalFile(dir.path(QStringLiteral("mix.m4a"))),
                              options(ExportOutputType::audio));
  scheduler->settle();
  // A plain runtime_error ends in failed, unlike the cancelled error, which ends in idle.
  jobs[0].onFinished(std::nullopt, std::make_exception_ptr(std::runtime_error("The disk is full.")));
  QCoreApplication::processEvents();

  ASSERT_EQ(state.exports().exportState().kind, Kind::failed);
  EXPECT_EQ(text("editor.export.progress.title"), QStringLiteral("Export failed"));
  EXPECT_EQ(text("editor.export.progress.summaryHead"), QStringLiteral("Audio"));
  // Compared with the state's own message, so the wording can change without touching this test.
  EXPECT_EQ(text("editor.export.progress.message"), state.exports().exportState().message);
  EXPECT_EQ(buttons(), (QStringList{QStringLiteral("editor.export.progress.chooseAgain"),
                                    QStringLiteral("editor.export.progress.done")}));
  click("editor.export.progress.chooseAgain");
  // idle, noted inside the callback, shows that the failed export was reset before the host was
  // called; a reset afterwards would have left failed here.
  EXPECT_EQ(chooseAgainState, Kind::idle);
}

TEST_F(ExportProgressViewTest, ConfirmedFlacProjectExportRunsToACompleteCard) {
  test::TestClipRecipe clip;
  clip.size = {64, 48};
  clip.frameCount = 24;
  clip.framesPerSecond = 12;
  clip.withAudio = true;
  // Replaces the clip SetUp wrote at the same path, and must come before open() loads the project.
  // 24 frames at 12 per second make 2 seconds, which is the length given to the timeline clip and
  // to the options screen.
  ASSERT_TRUE(test::writeTestClip(mediaPath, clip).isEmpty());
  Project project = sampleProject();
  project.timeline.tracks[0].clips[0].duration = 2;
  project.timeline.tracks[0].clips[0].sourceDuration = 2;
  EditorState& state = open(project, true);

  const QUrl destination = QUrl::fromLocalFile(dir.path(QStringLiteral("mix.flac")));
  ExportOptionsScreenInputs in;
  in.projectResolution = ProjectResolution{1920, 1080};
  in.duration = 2;
  // Captures by reference, so state and destination must outlive the call to confirm(), which is
  // made directly without showing the screen.
  in.onConfirm = [&](const ExportOptions& confirmed) { state.exports().beginExport(destination, confirmed); };
  ExportOptions flac = options(ExportOutputType::audio);
  flac.audio.codec = ExportAudioCodec::flac;
  ExportOptionsScreen screen(std::move(in), flac);
  screen.confirm();
  scheduler->settle();
  // The real engine takes real time, so this polls for up to 30 seconds until the export is no
  // longer running.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !state.exports().exportState().isRunning(); }, 30000));
  ASSERT_EQ(state.exports().exportState().kind, Kind::finished) << state.exports().exportState().message.toStdString();
  EXPECT_EQ(text("editor.export.progress.title"), QStringLiteral("Export complete"));

  const MediaResult<MediaFile> written = MediaFile::open(destination.toLocalFile());
  ASSERT_TRUE(written.ok());
  // A reference into written, which therefore has to stay alive while the streams are searched.
  const auto& streams = written.value().streams();
  const auto audio = std::find_if(streams.begin(), streams.end(),
                                  [](const MediaStream& stream) { return stream.kind == MediaStream::Kind::audio; });
  ASSERT_NE(audio, streams.end());
  EXPECT_EQ(audio->codecName, QStringLiteral("flac"));
}

}  // namespace
}  // namespace vorn
