#include "agent/tools/TransportTools.h"

#include "agent/AgentHost.h"
#include "agent/AgentToolArguments.h"
#include "agent/AgentToolError.h"
#include "agent/AgentToolJpeg.h"
#include "agent/AgentToolSchema.h"
#include "agent/tools/AgentEditorLookup.h"
#include "agent/tools/TimelineTools.h"
#include "editor/EditorExport.h"
#include "editor/EditorState.h"
#include "editor/OutlivingExport.h"
#include "editor/TimelineState.h"
#include "platform/FrameTime.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/ProcessKeeps.h"
#include "platform/TemporaryFiles.h"
#include "platform/WorkPools.h"
#include "platform/image/PictureReader.h"
#include "render/export/ExportEngine.h"
#include "render/export/ExportError.h"
#include "render/export/ExportFrameSource.h"
#include "render/export/ExportOptions.h"
#include "render/export/TimelineExport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>

namespace vorn {
namespace {

const QString kReadOnlySentence = QStringLiteral(
    " Refused while the open project is read-only (another computer holds its edit lease); take back editing in Vorn "
    "Studio first.");

// The PNG of the last successful render_frame call; main thread only. It stays for the agent to read until
// the next successful call replaces it, and goes at the end of the process's work (temporaryfiles), however the
// process ends.
std::optional<QString>& lastRenderedFrame() {
  static std::optional<QString> path;
  return path;
}

QString renderFrameFilePath() {
  // Qt names the working folder for a temporary folder that is not there; the frame is written where it was asked
  // for, and fails there with the reason, never left in whatever folder the application was started in.
  const QString asked = qEnvironmentVariable("TMPDIR");
  return temporaryfiles::newPath(temporaryfiles::Kind::agentFrame, asked.isEmpty() ? QDir::tempPath() : asked);
}

QString elapsedText(qint64 milliseconds) { return QStringLiteral("%1 s").arg(milliseconds / 1000.0); }

AgentTool playheadSet() {
  AgentTool tool;
  tool.name = QStringLiteral("playhead_set");
  tool.title = QStringLiteral("Move the playhead");
  tool.description = QStringLiteral(
                         "Move the timeline playhead to an absolute time in seconds, clamped into [0, duration]. "
                         "View/transport state, not a project edit — not undoable, matching selection elsewhere in "
                         "this tool set. Echoes the resulting (clamped) time.") +
                     kReadOnlySentence;
  tool.inputSchema =
      objectSchema({{QStringLiteral("time"),
                     QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                                 {QStringLiteral("description"), QStringLiteral("Target time in seconds")}}}},
                   {QStringLiteral("time")});
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const double time = requiredNumber(QStringLiteral("time"), arguments);
    if (!std::isfinite(time)) throw AgentToolError::invalidParams(QStringLiteral("time must be finite"));
    TimelineState& timeline = editor.timelineState();
    timeline.seek(time, false);
    return AgentToolOutput{QJsonObject{{QStringLiteral("playheadTime"), timeline.playheadTime()}}, {}};
  });
  return tool;
}

AgentTool playbackControl() {
  AgentTool tool;
  tool.name = QStringLiteral("playback_control");
  tool.title = QStringLiteral("Play, pause, or stop");
  tool.description =
      QStringLiteral(
          "Play, pause, or stop timeline playback. `pause` leaves the playhead where it is; `stop` additionally "
          "rewinds it to 0 (the standard pause/stop transport distinction — the editor UI only exposes a single "
          "Play/Pause toggle, so `stop` is this tool's own addition for callers that want the rewind). View/transport "
          "state, not undoable. `play` can be silently refused by the player (e.g. nothing loaded yet) — check the "
          "echoed `isPlaying` rather than assuming success.") +
      kReadOnlySentence;
  tool.inputSchema =
      objectSchema({{QStringLiteral("action"),
                     enumProperty({QStringLiteral("play"), QStringLiteral("pause"), QStringLiteral("stop")},
                                  QStringLiteral("Transport action"))}},
                   {QStringLiteral("action")});
  tool.idempotent = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue& arguments) {
    EditorState& editor = requireEditorState(context);
    const QString action = requiredString(QStringLiteral("action"), arguments);
    TimelineState& timeline = editor.timelineState();
    if (action == QStringLiteral("play")) {
      timeline.play();
    } else if (action == QStringLiteral("pause")) {
      timeline.pause();
    } else if (action == QStringLiteral("stop")) {
      timeline.pause();
      timeline.seek(0, false);
    } else {
      throw AgentToolError::invalidParams(QStringLiteral("action must be one of play, pause, stop"));
    }
    return AgentToolOutput{QJsonObject{{QStringLiteral("isPlaying"), timeline.isPlaying()},
                                       {QStringLiteral("playheadTime"), timeline.playheadTime()}},
                           {}};
  });
  return tool;
}

QJsonObject exportStatusFields(const EditorExport::ExportState& state) {
  using Kind = EditorExport::ExportState::Kind;
  switch (state.kind) {
    case Kind::idle:
      return {{QStringLiteral("state"), QStringLiteral("idle")}};
    case Kind::preparing:
      return {{QStringLiteral("state"), QStringLiteral("preparing")}};
    case Kind::exporting:
      return {{QStringLiteral("state"), QStringLiteral("exporting")}, {QStringLiteral("progress"), state.progress}};
    case Kind::finished:
      return {{QStringLiteral("state"), QStringLiteral("finished")},
              {QStringLiteral("path"), state.file.toLocalFile()}};
    case Kind::failed:
      return {{QStringLiteral("state"), QStringLiteral("failed")}, {QStringLiteral("message"), state.message}};
  }
  return {};
}

// The status object of export_start and export_status. An export that leaves the clips of missing files as
// gaps (black, silent) is not a plain success, and one of a timeline where nothing sounds writes a file without
// a sound stream, which is easy to miss without playing it: both are said, from the export's start on. While the
// check of the export's media is under way, the answer says so: no missing media named is not yet none missing.
QJsonObject exportStatusObject(const EditorExport::ExportState& state, bool checkingMedia = false) {
  using Kind = EditorExport::ExportState::Kind;
  QJsonObject status = exportStatusFields(state);
  if (state.kind == Kind::idle) return status;
  if (checkingMedia) status.insert(QStringLiteral("checkingMedia"), true);
  QStringList warnings;
  if (!state.missingMedia.isEmpty()) {
    status.insert(QStringLiteral("missingMedia"), QJsonArray::fromStringList(state.missingMedia));
    if (state.kind != Kind::failed) warnings.append(ExportEngine::missingMediaWarning(state.missingMedia));
  }
  if (state.kind != Kind::failed && !state.narrowedColours.isEmpty()) {
    warnings.append(ExportEngine::narrowedColoursWarning(state.narrowedColours));
  }
  if (state.mixIsEmpty) {
    status.insert(QStringLiteral("mixIsEmpty"), true);
    warnings.append(QStringLiteral("Nothing on the timeline is audible (it holds no clip with sound, or every clip "
                                   "with sound is muted, disabled, on a muted track or left out by a solo, or its "
                                   "file holds no sound or is missing), so the exported file has no sound stream."));
  }
  if (!warnings.isEmpty()) status.insert(QStringLiteral("warning"), warnings.join(QLatin1Char(' ')));
  return status;
}

// The agent's export that its editor no longer shows (put away, or the editor closed), as its editor's state would
// hold it: answered as the export is answered while its editor shows it.
EditorExport::ExportState outlivingState(const OutlivingExport& run) {
  using State = EditorExport::ExportState;
  State state;
  if (!run.hasEnded()) {
    state = run.isPreparing() ? State::preparing(run.options(), {})
                              : State::exporting(run.progress(), run.options(), {});
  } else if (!run.error()) {
    state = State::finished(run.writtenFile().value_or(run.destination()), run.options());
  } else if (const std::optional<QString> failure = EditorExport::failureMessage(run.error())) {
    state = State::failed(*failure, run.options());
  } else {
    // Cancelled, as an export stopped in its editor leaves it.
    return State::idle();
  }
  return state.withMissingMedia(run.missingMedia())
      .withNarrowedColours(run.narrowedColours())
      .withMixIsEmpty(run.mixIsEmpty());
}

// The file an export may be written to: the path as the agent sent it, with a leading tilde for the home
// folder and relative to the current folder; its folder must exist and be writable, and an existing
// file is replaced only when the agent says so.
QUrl validateExportDestination(const QString& path, bool overwrite) {
  if (path.trimmed().isEmpty()) throw AgentToolError::invalidParams(QStringLiteral("path must not be empty"));
  QString expanded = path;
  if (expanded == QStringLiteral("~") || expanded.startsWith(QStringLiteral("~/"))) {
    expanded = QDir::homePath() + expanded.mid(1);
  }
  const QString absolute = QDir::cleanPath(QFileInfo(expanded).absoluteFilePath());
  const QString parent = QFileInfo(absolute).path();
  const QFileInfo folder(parent);
  if (!folder.exists() || !folder.isDir()) {
    throw AgentToolError::invalidParams(QStringLiteral("parent directory does not exist: ") + parent);
  }
  if (!folder.isWritable()) {
    throw AgentToolError::invalidParams(QStringLiteral("parent directory is not writable: ") + parent);
  }
  const QFileInfo target(absolute);
  if (target.exists()) {
    if (target.isDir()) {
      throw AgentToolError::invalidParams(QStringLiteral("path is a directory, not a file: ") + path);
    }
    if (!overwrite) {
      throw AgentToolError::invalidParams(QStringLiteral("a file already exists at ") + path +
                                          QStringLiteral(" — pass overwrite:true to replace it"));
    }
  }
  return QUrl::fromLocalFile(absolute);
}

// The containers `format` names, in the order its schema lists them.
constexpr std::array kFormatContainers{ExportContainer::mp4, ExportContainer::mov, ExportContainer::m4v};

// A container's format name: its stored raw value in lower case, which is also its file extension.
QString formatName(ExportContainer container) { return exportRawValue(container).toLower(); }

QStringList formatNames() {
  QStringList names;
  for (const ExportContainer container : kFormatContainers) names.append(formatName(container));
  return names;
}

// The container of a format name or file extension, compared exactly.
std::optional<ExportContainer> containerNamed(const QString& name) {
  for (const ExportContainer container : kFormatContainers) {
    if (name == formatName(container)) return container;
  }
  return std::nullopt;
}

ExportContainer exportContainer(const QString& name) {
  if (const std::optional<ExportContainer> container = containerNamed(name)) return *container;
  throw AgentToolError::invalidParams(QStringLiteral("format must be one of ") +
                                      formatNames().join(QStringLiteral(", ")));
}

std::optional<ExportContainer> exportContainerFromExtension(const QUrl& file) {
  return containerNamed(QFileInfo(file.toLocalFile()).suffix().toLower());
}

// The sound-only export a path's extension asks for: WAV (PCM), AAC in an MPEG-4 sound file, or FLAC.
std::optional<ExportAudioCodec> audioCodecFromExtension(const QUrl& file) {
  const QString suffix = QFileInfo(file.toLocalFile()).suffix().toLower();
  if (suffix == QStringLiteral("wav")) return ExportAudioCodec::lpcm;
  if (suffix == QStringLiteral("m4a")) return ExportAudioCodec::aac;
  if (suffix == QStringLiteral("flac")) return ExportAudioCodec::flac;
  return std::nullopt;
}

// True when the path's extension names a kind of sound or picture file (a picture by the picture reader's names, a
// camera's raw file among them): a movie written under that name would claim to be something it is not. Movie and
// unknown extensions are left to the container rules.
bool namesSoundOrPicture(const QUrl& file) {
  if (PictureReader::hasPictureName(file.toLocalFile())) return true;
  const QString type = QMimeDatabase().mimeTypeForFile(file.toLocalFile(), QMimeDatabase::MatchExtension).name();
  return type.startsWith(QStringLiteral("audio/")) || type.startsWith(QStringLiteral("image/"));
}

// The project's default options for the open project's size and its timeline's colour.
ExportOptions projectExportOptions(EditorState& editor) {
  const Timeline::TimelineSettings& settings = editor.timelineState().timeline().settings;
  ExportOptions options(editor.fullProject().resolution, settings.colorSpace, settings.bitDepth, ExportRange{});
  options.projectFrameRate = framesPerSecond(settings.frameRate);
  return options;
}

AgentTool exportStart() {
  AgentTool tool;
  tool.name = QStringLiteral("export_start");
  tool.title = QStringLiteral("Export the timeline");
  tool.description =
      QStringLiteral(
          "Start exporting the full current timeline as a video to an absolute filesystem destination path. Starts "
          "the export and returns immediately with the resulting export_status — poll export_status for progress; "
          "this never blocks on the export itself. The answer's `state` is preparing (or failed, with a `message`); "
          "`mixIsEmpty` is true, with a `warning`, when nothing on the timeline is audible (it holds no clip with "
          "sound, or all of it is switched off), so the file gets no sound stream. Clips whose files are missing or "
          "unreadable are exported as gaps (black and silent): the export checks the timeline's media after this "
          "answer, which says so with `checkingMedia` true, and export_status then names those files in "
          "`missingMedia` and says so in its `warning`, and sets `mixIsEmpty` when none of the clips' files holds "
          "sound that is heard. Throws busy if an export is already preparing or in progress. "
          "Refuses to overwrite an existing file unless `overwrite` is true. `format` selects the container "
          "(defaults from the path's extension, or mp4). A path ending in .wav, .m4a or .flac exports the "
          "timeline's sound only, as PCM, AAC or FLAC.") +
      kReadOnlySentence;
  tool.leavesProjectAsItIs = true;
  tool.inputSchema = objectSchema(
      {{QStringLiteral("path"),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("string")},
                    {QStringLiteral("description"), QStringLiteral("Absolute destination file path")}}},
       {QStringLiteral("format"),
        enumProperty(formatNames(), QStringLiteral("Container (defaults from the path's extension, or mp4)"))},
       {QStringLiteral("overwrite"),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("boolean")},
                    {QStringLiteral("description"),
                     QStringLiteral("Allow replacing an existing file at path (defaults to false)")}}}},
      {QStringLiteral("path")});
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    // Busy wins over whatever else is wrong with the call.
    if (editor.exports().exportState().isRunning()) {
      throw AgentToolError::busy(QStringLiteral("an export is already in progress"));
    }
    const QString path = requiredString(QStringLiteral("path"), arguments);
    const bool overwrite = optionalBool(QStringLiteral("overwrite"), arguments).value_or(false);
    const QUrl destination = validateExportDestination(path, overwrite);
    // The open project's own files, and the files its clips play from, are never written over.
    if (const std::optional<QString> problem = editor.exports().exportDestinationProblem(destination)) {
      throw AgentToolError::invalidParams(*problem);
    }
    const std::optional<QString> format = optionalString(QStringLiteral("format"), arguments);
    const ExportContainer container =
        format ? exportContainer(*format) : exportContainerFromExtension(destination).value_or(ExportContainer::mp4);
    const std::optional<ExportAudioCodec> soundOnly = audioCodecFromExtension(destination);
    const QString suffix = QFileInfo(destination.toLocalFile()).suffix();
    if (soundOnly && format) {
      throw AgentToolError::invalidParams(
          QStringLiteral("format %1 writes a movie, but path ends in .%2 — leave out format to export the sound only, "
                         "or give a path ending in .%1")
              .arg(*format, suffix));
    }
    if (!soundOnly && namesSoundOrPicture(destination)) {
      throw AgentToolError::invalidParams(
          QStringLiteral("path ends in .%1, but export_start writes movies (.mp4, .mov, .m4v) and sound files (.wav, "
                         ".m4a, .flac)")
              .arg(suffix));
    }
    ExportOptions options = projectExportOptions(editor);
    options.container = container;
    if (soundOnly) {
      options.outputType = ExportOutputType::audio;
      options.audio.codec = *soundOnly;
    }
    // The whole timeline, whatever the export dialog was last prepared for.
    const std::optional<ExportScope> pendingScope = editor.exports().pendingExportScope();
    editor.exports().setPendingExportScope(std::nullopt);
    if (context.appState) context.appState->agentStartsExport();
    editor.exports().beginExport(destination, options, EditorExport::Starter::agent);
    editor.exports().setPendingExportScope(pendingScope);
    // Answered at once, as the export has started: the check of the timeline's media judges every clip's file off
    // the main thread, a camera photo's by reading it whole, which takes seconds on a long slide show, and every
    // other call of the agent would wait behind this one meanwhile. What the check finds is never taken up before
    // this answer, however soon it is back, so the answer is the same on an idle machine and a loaded one; the
    // clips it leaves as gaps are named by export_status once it is.
    reply(AgentToolOutcome::success(AgentToolOutput{
        exportStatusObject(editor.exports().exportState(), editor.exports().isCheckingExportMedia()), {}}));
  };
  return tool;
}

AgentTool exportStatus() {
  AgentTool tool;
  tool.name = QStringLiteral("export_status");
  tool.title = QStringLiteral("Check export progress");
  tool.description = QStringLiteral(
      "Current export state: idle, preparing, exporting (with progress), finished (with the written path), or "
      "failed (with a message). Once an export has started: `checkingMedia` is true while its check of the "
      "timeline's media is under way; `missingMedia` lists the files of the clips it leaves as gaps (black and "
      "silent), from the moment that check is back; `mixIsEmpty` is true when nothing on the timeline was audible as "
      "the export started (no clip with sound, all of it switched off, or, once the check is back, no clip's file "
      "holding sound that is heard), so the file has no sound stream; and `warning` says either in words, and "
      "names the pictures the export takes into sRGB's colours though it holds wider ones (those too large to keep "
      "them in memory at the size they are drawn); a failed export's missing files are named in `missingMedia` "
      "only. The last export started with export_start is reported until it ends and after, also once its progress "
      "is put away in Vorn Studio or its project has closed.");
  tool.inputSchema = objectSchema({}, {});
  tool.readOnly = true;
  tool.handler = AgentTool::synchronous([](const AgentToolContext& context, const QJsonValue&) {
    // The agent follows its own export to its end wherever it runs: its progress put away, its project closed. Once
    // it has ended, an export of the open project started since is what the agent is told of.
    EditorState* editor = activeEditorState(context);
    const std::shared_ptr<const OutlivingExport> theirs =
        context.appState ? context.appState->agentsExport() : nullptr;
    if (theirs && (!theirs->hasEnded() || !editor ||
                   editor->exports().exportState().kind == EditorExport::ExportState::Kind::idle)) {
      return AgentToolOutput{exportStatusObject(outlivingState(*theirs)), {}};
    }
    const EditorExport& exports = requireEditorState(context).exports();
    return AgentToolOutput{exportStatusObject(exports.exportState(), exports.isCheckingExportMedia()), {}};
  });
  return tool;
}

// The picture of a timeline with nothing to see (no tracks, or sound only): black at the frame size,
// which is what a movie of it shows.
class BlackFrames : public ExportFrameSource {
 public:
  explicit BlackFrames(QSize size) : m_size(size) {}
  Frame frame(double) override {
    QImage image(m_size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
      return {QImage(), QStringLiteral("no %1x%2 frame could be made").arg(m_size.width()).arg(m_size.height())};
    image.fill(Qt::black);
    return {image, {}};
  }

 private:
  QSize m_size;
};

// One render's race between its worker and the timeouts. `resumed` is read and written on the main
// thread only; `started` and `cancelled` cross to the worker.
struct RenderRace {
  bool resumed = false;
  // Milliseconds on the render's clock when a worker took it up; -1 until then.
  std::atomic<qint64> startedAt = -1;
  std::atomic<bool> cancelled = false;
  // The end of the process's work stops the render from the moment it begins, and skips one not yet begun: a display
  // that goes away ends the work without the quit that stops it otherwise, a termination signal saves the project
  // first, and a camera raw's develop or a long caption clip's words take seconds to draw. Last, so that it leaves
  // first.
  processkeeps::WhenWorkEnds workEnding{[this] { cancelled = true; }};
};

// How a render's worker ended: the frame written, or why not.
struct RenderOutcome {
  enum class Kind {
    rendered,
    notBuilt,      // the composition could not be built
    missingMedia,  // the frame would show only media that is gone or unreadable
    failed,
  };
  RenderOutcome() = default;
  RenderOutcome(Kind ended, QString why) : kind(ended), text(std::move(why)) {}

  Kind kind = Kind::rendered;
  QString text;
  // rendered: the picture inline in the answer, or why it could not be made.
  std::optional<AgentToolJpeg> shown;
  std::exception_ptr notShown;
};

std::chrono::milliseconds& renderTimeout() {
  static std::chrono::milliseconds limit{TransportTools::kRenderTimeoutSeconds * 1000};
  return limit;
}

std::chrono::milliseconds& renderStartTimeout() {
  static std::chrono::milliseconds limit{TransportTools::kRenderStartTimeoutSeconds * 1000};
  return limit;
}

AgentTool renderFrame() {
  AgentTool tool;
  tool.name = QStringLiteral("render_frame");
  tool.title = QStringLiteral("Render the current frame");
  tool.description =
      QStringLiteral(
          "Render one frame of the current timeline exactly as export would produce it — every modifier, color "
          "grade, and transition baked in — and write it to a PNG file. This is the agent's way to SEE the project "
          "rather than only reason about its model: use it to verify an edit actually did what was intended. Does "
          "not move the playhead, change selection, pause/start playback, or otherwise touch the live editor, "
          "regardless of the requested `time`. `time` is clamped into [0, duration - 1 frame] — the last instant "
          "that actually has a sample, the same as seeking to the very end of the timeline in the editor. The "
          "rendered frame comes back inline as a JPEG image (long edge capped at `max_dimension`, default ") +
      QString::number(TransportTools::kDefaultInlineSize) +
      QStringLiteral(
          "px) so it can be looked at directly. The result also includes the path of the full-resolution PNG on disk "
          "for exact-pixel needs — each call writes a fresh temp file and deletes the previous successful call's "
          "file, so read that path before calling render_frame again if the exact frame needs to be kept.");
  tool.inputSchema = objectSchema(
      {{QStringLiteral("time"),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                    {QStringLiteral("description"),
                     QStringLiteral("Timeline time in seconds to render (defaults to the current playhead)")}}},
       {QStringLiteral("max_dimension"),
        QJsonObject{{QStringLiteral("type"), QStringLiteral("number")},
                    {QStringLiteral("description"), QStringLiteral("Long-edge pixel cap for the inline image, %1-%2 "
                                                                   "(defaults to %3)")
                                                        .arg(TransportTools::kMinimumInlineSize)
                                                        .arg(TransportTools::kMaximumInlineSize)
                                                        .arg(TransportTools::kDefaultInlineSize)}}}},
      {});
  tool.readOnly = true;
  tool.handler = [](const AgentToolContext& context, const QJsonValue& arguments, AgentToolReply reply) {
    EditorState& editor = requireEditorState(context);
    const Timeline timeline = editor.timelineState().timeline();
    const double asked =
        optionalNumber(QStringLiteral("time"), arguments).value_or(editor.timelineState().playheadTime());
    if (!std::isfinite(asked)) throw AgentToolError::invalidParams(QStringLiteral("time must be finite"));
    int size = TransportTools::kDefaultInlineSize;
    if (const auto cap = optionalNumber(QStringLiteral("max_dimension"), arguments)) {
      const double whole = std::trunc(*cap);
      size = static_cast<int>(std::clamp(std::isnan(whole) ? double(TransportTools::kMinimumInlineSize) : whole,
                                         double(TransportTools::kMinimumInlineSize),
                                         double(TransportTools::kMaximumInlineSize)));
    }
    const double fps = framesPerSecond(timeline.settings.frameRate);
    // The start of the last frame: the last frame is every frame that starts before the timeline's end.
    const double upper =
        frameStartTime(std::max<std::int64_t>(0, framesShowing(0, timeline.duration(), fps).count() - 1), fps);
    const double frameTime = std::min(std::max(asked, 0.0), upper);

    ExportOptions options = projectExportOptions(editor);
    options.outputType = ExportOutputType::image;
    options.image = {ExportImageFormat::png, ExportImageColorProfile::sRGB, true};
    options.projectFrameRate = fps;
    options.playheadTime = std::round(frameTime * 600) / 600;
    // The build judges the file of every clip of the timeline (a photo's is walked whole the first time it is
    // judged), so it is made on the worker with the render, and the window and the endpoint's other calls go on
    // meanwhile; only the asset files are resolved here, from the live editor.
    const PreviewEngine::AssetURLResolver resolveAssetURL =
        TimelineExport::resolvedNow(timeline, editor.assetURLResolver());
    const QString path = renderFrameFilePath();
    // Whatever becomes of the call, and however the process ends, the frame does not outlive it.
    temporaryfiles::hold(path);
    auto race = std::make_shared<RenderRace>();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();

    // The render's own, the application's child: its end, its watchdog's checks and the application's quit are heard
    // through it, and it goes once the worker has ended (or with the application).
    auto* render = new QObject(QCoreApplication::instance());
    // A quit stops the render rather than wait for it; the call is answered by the end of the application's calls.
    // What the render wrote goes too: after the flag, so that a worker that looks after this finds it set, and one
    // that looked before has written its file.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, render, [race, path] {
      race->cancelled = true;
      temporaryfiles::remove(path);
    });
    const auto rendered = [=](const QFuture<RenderOutcome>& worker) {
      render->deleteLater();
      // A render that timed out was answered already; whatever it wrote late is nobody's to read.
      if (race->resumed) {
        temporaryfiles::remove(path);
        return;
      }
      race->resumed = true;
      const RenderOutcome outcome = failureOf(worker) ? RenderOutcome{RenderOutcome::Kind::failed,
                                                                      QStringLiteral("the render stopped unexpectedly")}
                                                      : worker.result();
      if (outcome.kind != RenderOutcome::Kind::rendered) temporaryfiles::remove(path);
      if (outcome.kind == RenderOutcome::Kind::notBuilt) {
        qCCritical(logMedia).noquote()
            << QStringLiteral("render_frame could not build time=%1s → %2").arg(frameTime).arg(outcome.text);
        reply(AgentToolOutcome::failure(std::make_exception_ptr(
            AgentToolError::internalError(QStringLiteral("render_frame failed: ") + outcome.text))));
        return;
      }
      // A frame that would show nothing but a clip whose file is gone or unreadable is the project's state, not a
      // fault of the tool: the agent is told which clip, as the export would tell it.
      if (outcome.kind == RenderOutcome::Kind::missingMedia) {
        qCWarning(logMedia).noquote() << QStringLiteral("render_frame time=%1s → %2").arg(frameTime).arg(outcome.text);
        reply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::notFound(outcome.text))));
        return;
      }
      const QString failure = outcome.kind == RenderOutcome::Kind::failed ? outcome.text : QString();
      if (!failure.isEmpty()) {
        qCCritical(logMedia).noquote() << QStringLiteral("render_frame failed time=%1s after %2 → %3")
                                              .arg(frameTime)
                                              .arg(elapsedText(clock->elapsed()), failure);
        reply(AgentToolOutcome::failure(
            std::make_exception_ptr(AgentToolError::internalError(QStringLiteral("render_frame failed: ") + failure))));
        return;
      }
      std::optional<QString>& last = lastRenderedFrame();
      if (last && *last != path) temporaryfiles::remove(*last);
      last = path;
      qCInfo(logMedia).noquote()
          << QStringLiteral("render_frame rendered time=%1s in %2").arg(frameTime).arg(elapsedText(clock->elapsed()));
      try {
        if (outcome.notShown) std::rethrow_exception(outcome.notShown);
        const AgentToolJpeg& jpeg = outcome.shown.value();
        const QJsonObject inlineImage{{QStringLiteral("mimeType"), jpeg.image.mimeType},
                                      {QStringLiteral("width"), jpeg.width},
                                      {QStringLiteral("height"), jpeg.height}};
        reply(AgentToolOutcome::success(AgentToolOutput{QJsonObject{{QStringLiteral("path"), path},
                                                                    {QStringLiteral("time"), frameTime},
                                                                    {QStringLiteral("format"), QStringLiteral("png")},
                                                                    {QStringLiteral("inlineImage"), inlineImage}},
                                                        {jpeg.image}}));
      } catch (const AgentToolError& error) {
        qCCritical(logMedia).noquote()
            << QStringLiteral("render_frame could not show time=%1s → %2").arg(frameTime).arg(error.message());
        reply(AgentToolOutcome::failure(std::current_exception()));
      } catch (...) {
        reply(AgentToolOutcome::failure(std::current_exception()));
      }
    };
    // The render's own time limit starts when a worker takes it up. The pool of quick jobs also runs preview sweeps
    // and thumbnails, and a render queued behind them must not use up its time before it begins; the
    // wait for a worker is bounded on its own, more generously. The watchdog lives on the main thread: the
    // worker only records when it started.
    auto watchdog = std::make_shared<std::function<void()>>();
    *watchdog = [=, weak = std::weak_ptr<std::function<void()>>(watchdog)]() {
      if (race->resumed) return;
      const qint64 now = clock->elapsed();
      const qint64 started = race->startedAt;
      // Read at every check, so a changed limit applies to renders already under way.
      const qint64 startLimit = renderStartTimeout().count();
      const qint64 renderLimit = renderTimeout().count();
      QString failure;
      qint64 next = 0;
      if (started < 0) {
        if (now >= startLimit) {
          failure =
              QStringLiteral("found no free worker within %1s").arg(TimelineTools::numberText(startLimit / 1000.0));
        }
        next = std::min(startLimit, now + renderLimit);
      } else {
        if (now >= started + renderLimit) {
          failure = QStringLiteral("timed out after %1s").arg(TimelineTools::numberText(renderLimit / 1000.0));
        }
        next = started + renderLimit;
      }
      if (failure.isEmpty()) {
        QTimer::singleShot(std::max<qint64>(next - now, 1), Qt::PreciseTimer, render, [weak] {
          if (const auto check = weak.lock()) (*check)();
        });
        return;
      }
      race->resumed = true;
      race->cancelled = true;
      qCCritical(logMedia).noquote()
          << QStringLiteral("render_frame %1 time=%2s after %3").arg(failure).arg(frameTime).arg(elapsedText(now));
      reply(AgentToolOutcome::failure(std::make_exception_ptr(AgentToolError::internalError(
          QStringLiteral("render_frame %1 rendering time=%2s").arg(failure, TimelineTools::numberText(frameTime))))));
    };
    (*watchdog)();
    const QFuture<RenderOutcome> worker =
        QtConcurrent::run(&workpools::quickJobs(), [timeline, options, resolveAssetURL, path, size, race, clock]() -> RenderOutcome {
          race->startedAt = clock->elapsed();
          if (race->cancelled) return {RenderOutcome::Kind::failed, QStringLiteral("cancelled before it started")};
          std::optional<TimelineExport> job;
          ExportRequest request;
          try {
            job.emplace(timeline, options, resolveAssetURL, &race->cancelled);
            request = job->request(path, &race->cancelled);
          } catch (const ExportError& error) {
            if (race->cancelled) return {RenderOutcome::Kind::failed, QStringLiteral("cancelled")};
            return {RenderOutcome::Kind::notBuilt, error.description()};
          }
          if (const std::optional<QString> problem =
                  ExportEngine::missingMediaProblem(request.options.normalized(), request)) {
            return {RenderOutcome::Kind::missingMedia, *problem};
          }
          if (race->cancelled) return {RenderOutcome::Kind::failed, QStringLiteral("cancelled")};
          std::optional<BlackFrames> black;
          if (!request.frames) request.frames = &black.emplace(request.renderSize);
          try {
            ExportEngine::run(request);
          } catch (const ExportError& error) {
            return {RenderOutcome::Kind::failed, error.description()};
          }
          // Cancelled meanwhile, the frame is nobody's to read; it goes here, as its end may never be heard (the
          // application quitting).
          if (race->cancelled) {
            temporaryfiles::remove(path);
            return {RenderOutcome::Kind::failed, QStringLiteral("cancelled")};
          }
          // The picture the agent looks at is read back and coded here as well, not on the main thread. The file
          // is this call's alone and goes with the next call, so its decode is not kept for other readers.
          RenderOutcome rendered;
          try {
            rendered.shown = jpegThumbnail(path, size, false);
          } catch (...) {
            rendered.notShown = std::current_exception();
          }
          return rendered;
        });
    // The end's handler owns the watchdog, so it ends with the render, on the main thread.
    whenFinished(worker, render, [rendered, watchdog](const QFuture<RenderOutcome>& ended) { rendered(ended); });
  };
  return tool;
}

}  // namespace

void TransportTools::setRenderTimeouts(std::chrono::milliseconds render, std::chrono::milliseconds start) {
  renderTimeout() = render;
  renderStartTimeout() = start;
}

QList<AgentTool> TransportTools::tools() const {
  return {playheadSet(), playbackControl(), exportStart(), exportStatus(), renderFrame()};
}

}  // namespace vorn
