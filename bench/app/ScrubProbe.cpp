// What seeking a 4K movie costs the running application: the program monitor's pictures while the playhead is moved
// at a drag's pace, through the agent endpoint's playhead_set (as an agent moves it) or by a pointer dragging along
// the timeline's ruler (the editor's scrub mode), and the picture of one isolated seek. Timed against ffmpeg seeking
// the same movie cold by bench/app/scrub_vs_ffmpeg.py, which makes the movie.
//
//   vorn_scrub_probe make <folder> <movie> [WIDTHxHEIGHT]   writes a project of one track holding the whole movie
//                                                          (a timeline of that size, 1920x1080 unless told)
//   vorn_scrub_probe agent|drag <folder> [steps] [ms] [gop] [warm|cold] [seek...]
//                                                          opens it as a person does, shows the Montage, makes
//                                                          isolated seeks (at the given source seconds; 3.9, 7.9
//                                                          and 11.4 unless told), and moves the playhead across
//                                                          the clip in `steps` steps `ms` apart (40 and 150) and
//                                                          lets go, the seeks first (warm) or the drag on the
//                                                          movie as it opened (cold, the default); prints what
//                                                          reached the monitor and the memory, and quits. `gop`
//                                                          is the movie's keyframe distance in frames (60)
//
// The movie's frames carry their own number (a row of nine black and white blocks across the middle of the
// picture, read by test::frameNumberOf), so the probe knows which frame every picture on the monitor is. A step
// "shows a picture" when, before the next step is asked for, the monitor shows (was given before or during the step) a
// frame of the step's own group of pictures, from its keyframe up to the step's frame (and the pointer's move of one
// step past it): the keyframe, or a frame decoded on from it, at a reduced tier too; a frame left from an earlier
// group does not count. After the last step the exact frame must come; its time is counted from the last request.
// Last, an isolated seek to the frame before the one the drag let go on (from another group) is timed as the release's
// yardstick.
#include "BenchEventLoop.h"
#include "ProbeAgent.h"
#include "ProbeHome.h"
#include "ProcessMemory.h"
#include "agent/AgentAccessCoordinator.h"
#include "agent/AgentMCPServer.h"
#include "app/AppState.h"
#include "app/Application.h"
#include "app/EditorViewObjects.h"
#include "app/MainWindow.h"
#include "editor/EditorPlayback.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "mediasupport/TestClip.h"
#include "platform/FrameTime.h"
#include "platform/FreedMemory.h"
#include "platform/media/MediaFile.h"
#include "storage/ProjectDocumentIO.h"
#include "timeline/RulerView.h"
#include "timeline/monitor/PlayerController.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QSettings>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

using namespace vorn;

namespace {

constexpr double kFps = 30;
// The movie's keyframes are this many frames apart (the command line may say otherwise).
int gopFrames = 60;
// Past this the exact frame is taken not to come.
constexpr int kExactWaitMs = 60'000;

QString bundleIn(const QString& folder) { return QDir(folder).filePath(QStringLiteral("projects/Scrub.vornproj")); }

int make(const QString& folder, const QString& movie, QSize resolution) {
  const QString bundle = bundleIn(folder);
  QDir().mkpath(QDir(folder).filePath(QStringLiteral("projects")));
  auto file = MediaFile::open(movie);
  if (!file) {
    std::fprintf(stderr, "cannot read %s\n", qPrintable(movie));
    return 1;
  }
  const double seconds = file.value().duration().seconds();
  QSize natural;
  for (const MediaStream& stream : file.value().streams()) {
    if (stream.kind == MediaStream::Kind::video && natural.isEmpty()) natural = stream.displaySize();
  }
  Project project;
  project.id = QUuid::createUuid();
  project.revisionID = QUuid::createUuid();
  project.name = QStringLiteral("Scrub");
  project.shortID = QStringLiteral("S-0001");
  project.createdAt = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
  project.modifiedAt = project.createdAt;
  project.timeline.settings.frameRate = FrameRate::fps30;
  project.timeline.settings.resolution.width = resolution.width();
  project.timeline.settings.resolution.height = resolution.height();
  project.resolution.width = resolution.width();
  project.resolution.height = resolution.height();
  Asset asset;
  asset.id = QUuid::createUuid();
  asset.type = Asset::AssetType::video;
  asset.name = QStringLiteral("scrub.mp4");
  asset.url = QUrl::fromLocalFile(QFileInfo(movie).absoluteFilePath());
  asset.duration = seconds;
  asset.width = natural.width();
  asset.height = natural.height();
  asset.createdAt = project.createdAt;
  project.assets.append(asset);
  Track track;
  track.id = QUuid::createUuid();
  track.name = QStringLiteral("Video 1");
  track.type = Track::TrackType::video;
  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = asset.id;
  clip.mediaKind = CardKind::video;
  clip.startTime = 0;
  clip.duration = seconds;
  clip.sourceStartTime = 0;
  clip.sourceDuration = seconds;
  clip.name = QStringLiteral("Scrub");
  track.clips.append(clip);
  project.timeline.tracks.append(track);
  ProjectDocumentIO::writeNewBundle(project, bundle);
  return 0;
}

// One picture given to the monitor: when, and which frame of the movie it shows (-1: unreadable).
struct Shown {
  qint64 ms = 0;
  int frame = -1;
};

// Calls a tool of the agent endpoint without waiting for its answer (an answer that is slow to come is the
// application's main thread being busy, which the pictures show anyway).
class AgentSender {
 public:
  AgentSender(quint16 port, QString token) : m_port(port), m_token(std::move(token)) {}

  void call(const QString& name, const QJsonObject& arguments) {
    auto socket = std::make_shared<QTcpSocket>();
    socket->connectToHost(QHostAddress::LocalHost, m_port);
    socket->write(bench::toolCallRequest(m_token, ++m_nextID, name, arguments));
    QObject::connect(socket.get(), &QTcpSocket::readyRead, socket.get(), [raw = socket.get()] { raw->readAll(); });
    m_sockets.push_back(std::move(socket));
  }

 private:
  quint16 m_port;
  QString m_token;
  int m_nextID = 0;
  std::vector<std::shared_ptr<QTcpSocket>> m_sockets;
};

class Scrub {
 public:
  Scrub(Application& app, EditorState& editor) : m_app(app), m_editor(editor) {
    m_clock.start();
    EditorPlayback* playback = &editor.playback();
    QObject::connect(playback, &EditorPlayback::livePreviewFrameChanged, [this, playback] {
      const std::optional<QImage>& frame = playback->livePreviewFrame();
      if (!frame || frame->isNull()) return;
      m_shown.push_back(Shown{m_clock.elapsed(), test::frameNumberOf(*frame)});
      if (qEnvironmentVariableIsSet("VORN_SCRUB_PROBE_VERBOSE")) {
        std::fprintf(stderr, "shown %lld ms frame %d (%dx%d)\n", static_cast<long long>(m_shown.back().ms),
                     m_shown.back().frame, frame->width(), frame->height());
      }
    });
    AgentMCPServer* server = app.appState()->agentAccess()->server();
    if (server && server->port()) m_agent = std::make_unique<AgentSender>(*server->port(), server->token());
  }

  bool hasAgent() const { return m_agent != nullptr; }
  double duration() const { return m_editor.timelineState().timeline().duration(); }

  void setPlayhead(double seconds) { m_agent->call(QStringLiteral("playhead_set"), QJsonObject{{"time", seconds}}); }

  // The first picture showing `frame` from `since` on, within the wait; its time, or -1.
  qint64 waitForFrame(int frame, qint64 since, int waitMs = kExactWaitMs) {
    qint64 at = -1;
    bench::spinUntil(
        [&] {
          for (const Shown& shown : m_shown) {
            if (shown.ms >= since && shown.frame == frame) {
              at = shown.ms;
              return true;
            }
          }
          return false;
        },
        waitMs);
    return at;
  }

  // An isolated seek through the agent: milliseconds until its exact frame is on the monitor.
  qint64 isolatedSeek(double seconds) {
    const qint64 asked = m_clock.elapsed();
    setPlayhead(seconds);
    const qint64 at = waitForFrame(static_cast<int>(frameIndexAt(seconds, kFps)), asked);
    return at < 0 ? -1 : at - asked;
  }

  struct Outcome {
    int steps = 0;
    int shown = 0;
    // Distinct pictures the monitor was given while the playhead moved.
    int pictures = 0;
    qint64 exactMs = -1;
    // The frame the drag let go on.
    int lastFrame = -1;
  };

  // Moves the playhead over the clip in `steps` steps `intervalMs` apart, by `drag` on the ruler or through the
  // agent; then waits for the exact frame at the last step.
  Outcome run(bool drag, int steps, int intervalMs) {
    const double from = 0.15;
    // Short of the clip's end, where the playhead would snap to its edge.
    const double to = std::max(from, duration() - 0.75);
    const auto target = [&](int step) { return from + (to - from) * step / std::max(steps - 1, 1); };
    std::vector<qint64> askedAt(static_cast<std::size_t>(steps), 0);
    RulerView* ruler = m_app.mainWindow()->findChild<RulerView*>(QStringLiteral("timeline-ruler"));
    const TimelineLayoutState& layout = m_editor.timelineState().layout();
    const auto pointAt = [&](double seconds) {
      // The ruler's ticks start after its label column: x = (t - scroll) × pixels per second there.
      const QRectF ticks = ruler->tickAreaInWindow();
      const QPoint inRuler = ruler->mapFrom(ruler->window(), ticks.topLeft().toPoint());
      return QPointF(inRuler.x() + (seconds - layout.scrollOffset()) * layout.pixelsPerSecond(), ruler->height() / 2.0);
    };
    const auto send = [&](QEvent::Type type, double seconds) {
      const QPointF local = pointAt(seconds);
      const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent event(type, local, ruler->mapToGlobal(local), Qt::LeftButton, held, Qt::NoModifier);
      event.setTimestamp(static_cast<quint64>(m_clock.elapsed()));
      QCoreApplication::sendEvent(ruler, &event);
    };
    if (drag && (!ruler || !ruler->isVisible())) {
      std::fprintf(stderr, "no timeline ruler to drag\n");
      return {};
    }
    if (drag) {
      // Zoomed so that the whole clip lies on the ruler.
      m_editor.timelineState().layout().zoomToFit(ruler->tickAreaInWindow().width(), duration());
      bench::turnFor(200);
    }

    const std::size_t shownBefore = m_shown.size();
    // The pointer moves every 16 ms between the steps, as a hand does; the agent only at the steps.
    constexpr int kPointerMs = 16;
    const qint64 start = m_clock.elapsed();
    int step = 0;
    bool pressed = false;
    QTimer pace;
    pace.setTimerType(Qt::PreciseTimer);
    pace.start(drag ? kPointerMs : intervalMs);
    QObject::connect(&pace, &QTimer::timeout, [&] {
      const qint64 now = m_clock.elapsed() - start;
      if (drag) {
        const double along = std::min(1.0, double(now) / (double(intervalMs) * (steps - 1)));
        const double seconds = from + (to - from) * along;
        while (step < steps && now >= qint64(step) * intervalMs)
          askedAt[static_cast<std::size_t>(step++)] = now + start;
        send(pressed ? QEvent::MouseMove : QEvent::MouseButtonPress, seconds);
        if (qEnvironmentVariableIsSet("VORN_SCRUB_PROBE_VERBOSE")) {
          std::fprintf(stderr, "pointer %lld ms at %.3f s, playhead %.3f s\n",
                       static_cast<long long>(m_clock.elapsed()), seconds, m_editor.timelineState().playheadTime());
        }
        pressed = true;
      } else if (step < steps) {
        askedAt[static_cast<std::size_t>(step)] = m_clock.elapsed();
        setPlayhead(target(step));
        if (qEnvironmentVariableIsSet("VORN_SCRUB_PROBE_VERBOSE")) {
          std::fprintf(stderr, "asked %lld ms frame %lld\n", static_cast<long long>(m_clock.elapsed()),
                       static_cast<long long>(frameIndexAt(target(step), kFps)));
        }
        ++step;
      }
      if (step >= steps && now >= qint64(steps - 1) * intervalMs) pace.stop();
    });
    bench::spinUntil([&] { return !pace.isActive(); });
    const qint64 last = askedAt.back();
    if (drag) send(QEvent::MouseButtonRelease, to);
    // Let go of, the playhead stands on the frame nearest the pointer; the agent's last request may still be on
    // its way.
    const int lastFrame =
        static_cast<int>(frameIndexAt(drag ? m_editor.timelineState().playheadTime() : target(steps - 1), kFps));
    if (qEnvironmentVariableIsSet("VORN_SCRUB_PROBE_VERBOSE")) {
      std::fprintf(stderr, "let go %lld ms, frame %d\n", static_cast<long long>(m_clock.elapsed()), lastFrame);
    }
    const qint64 exact = waitForFrame(lastFrame, last);

    Outcome outcome;
    outcome.steps = steps;
    outcome.exactMs = exact < 0 ? -1 : exact - last;
    outcome.lastFrame = lastFrame;
    std::vector<int> distinct;
    const int stepFrames = static_cast<int>(std::ceil((to - from) * kFps / std::max(steps - 1, 1)));
    for (int s = 0; s < steps; ++s) {
      const qint64 begin = askedAt[static_cast<std::size_t>(s)];
      const qint64 end = s + 1 < steps ? askedAt[static_cast<std::size_t>(s + 1)] : begin + intervalMs;
      const int asked = static_cast<int>(frameIndexAt(target(s), kFps));
      const int keyframe = asked / gopFrames * gopFrames;
      // The picture on the monitor as the step began, then those given during it.
      std::size_t first = shownBefore;
      for (std::size_t i = shownBefore; i < m_shown.size() && m_shown[i].ms < begin; ++i) first = i;
      for (std::size_t i = first; i < m_shown.size() && m_shown[i].ms < end; ++i) {
        const Shown& shown = m_shown[i];
        if (shown.frame >= keyframe && shown.frame <= asked + stepFrames) {
          ++outcome.shown;
          break;
        }
      }
    }
    for (std::size_t i = shownBefore; i < m_shown.size(); ++i) {
      if (m_shown[i].ms <= last + intervalMs) ++outcome.pictures;
    }
    return outcome;
  }

 private:
  Application& m_app;
  EditorState& m_editor;
  QElapsedTimer m_clock;
  std::vector<Shown> m_shown;
  std::unique_ptr<AgentSender> m_agent;
};

int open(const QString& folder, bool drag, int steps, int intervalMs, bool warm, const std::vector<double>& seeks) {
  // Caches and settings of this run alone, so that every run opens the project for the first time.
  QTemporaryDir run(QDir(folder).filePath(QStringLiteral("run-XXXXXX")));
  qputenv("XDG_DATA_HOME", QFile::encodeName(run.filePath(QStringLiteral("data"))));
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(run.filePath(QStringLiteral("config"))));
  qputenv("XDG_CACHE_HOME", QFile::encodeName(run.filePath(QStringLiteral("cache"))));
  qputenv("VORN_LIBRARY_ROOT_FOR_TESTS", QFile::encodeName(run.filePath(QStringLiteral("library"))));
  QDir().mkpath(run.filePath(QStringLiteral("library")));
  const QString settingsFile = run.filePath(QStringLiteral("settings.ini"));
  {
    QSettings settings(settingsFile, QSettings::IniFormat);
    settings.setValue(AgentAccessCoordinator::kEnabledKey, true);
  }

  auto app = std::make_unique<Application>(Application::LaunchInputs{
      {QStringLiteral("/usr/bin/vorn-studio"), QStringLiteral("--vorn-verification-mode"), bundleIn(folder)},
      {},
      settingsFile});
  app->mainWindow()->resize(1440, 900);
  app->mainWindow()->show();
  EditorState* editor = bench::openedInMontage(*app, QStringLiteral("Scrub"));
  if (!editor) return 1;
  bench::spinUntil([&] {
    const std::optional<QImage>& still = editor->playback().livePreviewFrame();
    return still && !still->isNull();
  });
  bench::turnFor(1000);
  Scrub scrub(*app, *editor);
  if (!scrub.hasAgent()) {
    std::fprintf(stderr, "the agent endpoint is not running\n");
    return 1;
  }

  std::printf("memory at rest %lld MiB resident\n", static_cast<long long>(bench::processStatusKiB("VmRSS:") / 1024));
  // Deep inside groups of pictures, away from where the drag's steps fall.
  const auto isolated = [&] {
    for (const double seconds : seeks) {
      const qint64 ms = scrub.isolatedSeek(seconds);
      std::printf("isolated %.3f s: %lld ms\n", seconds, static_cast<long long>(ms));
      std::fflush(stdout);
      bench::turnFor(500);
    }
  };
  if (warm) isolated();
  const Scrub::Outcome outcome = scrub.run(drag, steps, intervalMs);
  std::printf("steps %d shown %d pictures %d exact %lld ms\n", outcome.steps, outcome.shown, outcome.pictures,
              static_cast<long long>(outcome.exactMs));
  std::printf("memory while moving %lld MiB at most\n",
              static_cast<long long>(bench::processStatusKiB("VmHWM:") / 1024));
  std::fflush(stdout);
  if (!warm) {
    bench::turnFor(500);
    isolated();
  }
  // The yardstick of the release: an isolated seek from another group of pictures to the frame before the one the drag
  // let go on (that one is kept now), as far from its group's keyframe. The reader is first taken into the first group
  // by a frame no step asked for exactly, which no cache holds.
  scrub.isolatedSeek(2.5 / kFps);
  bench::turnFor(500);
  const qint64 releaseSeek = scrub.isolatedSeek((outcome.lastFrame - 0.5) / kFps);
  std::printf("release seek %lld ms\n", static_cast<long long>(releaseSeek));
  std::fflush(stdout);
  bench::turnFor(1000);
  std::printf("memory %lld MiB resident, %lld MiB at most\n",
              static_cast<long long>(bench::processStatusKiB("VmRSS:") / 1024),
              static_cast<long long>(bench::processStatusKiB("VmHWM:") / 1024));
  std::fflush(stdout);
  QTimer::singleShot(0, [&] { app->requestQuit(); });
  app->run();
  app.reset();
  return outcome.exactMs < 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  configureAllocator();
  if (argc < 3) {
    std::fputs(
        "usage: vorn_scrub_probe make <folder> <movie> [WxH] | agent|drag <folder> [steps] [ms] [gop] [warm|cold] "
        "[seek...]\n",
        stderr);
    return 2;
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  if (std::strcmp(argv[1], "make") == 0 && argc > 3) {
    const QStringList size = QString::fromLatin1(argc > 4 ? argv[4] : "1920x1080").split(QLatin1Char('x'));
    return make(folder, QString::fromLocal8Bit(argv[3]), QSize(size.value(0).toInt(), size.value(1).toInt()));
  }
  const bool drag = std::strcmp(argv[1], "drag") == 0;
  if (!drag && std::strcmp(argv[1], "agent") != 0) return 2;
  if (argc > 5) gopFrames = std::max(1, std::atoi(argv[5]));
  const bool warm = argc > 6 && std::strcmp(argv[6], "warm") == 0;
  std::vector<double> seeks;
  for (int i = 7; i < argc; ++i) seeks.push_back(std::atof(argv[i]));
  if (seeks.empty()) seeks = {3.9, 7.9, 11.4};
  return open(folder, drag, argc > 3 ? std::atoi(argv[3]) : 40, argc > 4 ? std::atoi(argv[4]) : 150, warm, seeks);
}
