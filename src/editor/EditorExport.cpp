#include "editor/EditorExport.h"

#include "editor/CanvasState.h"
#include "editor/EditorCloudLink.h"
#include "editor/EditorState.h"
#include "editor/OutlivingExport.h"
#include "editor/ScheduledWork.h"
#include "editor/TimelineState.h"
#include "media/VornObservability.h"
#include "model/MediaTime.h"
#include "modifiers/visual/CropRotatePlacement.h"
#include "platform/ApplicationOwnFiles.h"
#include "platform/FutureHandOff.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/UserFacingMessage.h"
#include "platform/WorkPools.h"
#include "render/export/ExportError.h"
#include "render/export/ExportOutputFile.h"
#include "render/export/ExportSettings.h"
#include "render/export/TimelineExport.h"
#include "storage/LibrarySnapshot.h"
#include "storage/ProjectBundlePlace.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

namespace vorn {

namespace {

// The names of the clips an export of `timeline` with `options` leaves as gaps. On any thread, with a resolver made
// by TimelineExport::resolvedNow; a photo's file is read whole the first time it is judged.
QStringList missingMediaGaps(const Timeline& timeline, const ExportOptions& options, const AssetURLResolver& resolve) {
  std::vector<ExportMissingMedia> missing = TimelineExport::missingMedia(timeline, resolve);
  double duration = timeline.duration();
  for (const ExportMissingMedia& item : missing) duration = std::max(duration, item.end);
  return ExportEngine::missingMediaGaps(options.normalized(), duration, missing);
}

// Video, audio and music media carry sound; stills, titles and captions do not.
bool carriesSound(const Track& track, const Clip& clip) {
  return track.type != Track::TrackType::text && clip.kind == ClipKind::media && clip.mediaKind != CardKind::image;
}

// Whether no clip's sound reaches the mix, by the switches the export reads: a track's mute and solo (with a solo
// anywhere only solo tracks sound), a clip's own enable and mute. A timeline of pictures and titles alone has no sound
// either: its file gets no sound stream just the same. Whether a clip's file holds sound is for the media check.
bool mixIsEmpty(const Timeline& timeline) {
  const bool anySolo =
      std::any_of(timeline.tracks.begin(), timeline.tracks.end(), [](const Track& track) { return track.isSolo; });
  for (const Track& track : timeline.tracks) {
    const bool trackSounds = !track.isMuted && (!anySolo || track.isSolo);
    for (const Clip& clip : track.clips) {
      if (carriesSound(track, clip) && trackSounds && clip.isEnabled && !clip.audioMuted) return false;
    }
  }
  return true;
}

QString outputTypeName(ExportOutputType type) {
  switch (type) {
    case ExportOutputType::video:
      return QStringLiteral("video");
    case ExportOutputType::audio:
      return QStringLiteral("audio");
    case ExportOutputType::image:
      return QStringLiteral("image");
  }
  return {};
}

QString audioCodecName(ExportAudioCodec codec) {
  switch (codec) {
    case ExportAudioCodec::aac:
      return QStringLiteral("aac");
    case ExportAudioCodec::lpcm:
      return QStringLiteral("lpcm");
    case ExportAudioCodec::alac:
      return QStringLiteral("alac");
    case ExportAudioCodec::flac:
      return QStringLiteral("flac");
  }
  return {};
}

QString imageFormatName(ExportImageFormat format) {
  switch (format) {
    case ExportImageFormat::png:
      return QStringLiteral("png");
    case ExportImageFormat::jpeg:
      return QStringLiteral("jpeg");
    case ExportImageFormat::heif:
      return QStringLiteral("heif");
    case ExportImageFormat::tiff16:
      return QStringLiteral("tiff16");
  }
  return {};
}

// The codec of the options' output type, as breadcrumbs and failure events name it.
QString analyticsCodecName(const ExportOptions& options) {
  switch (options.outputType) {
    case ExportOutputType::video:
      return encodingLabel(options.encoding);
    case ExportOutputType::audio:
      return audioCodecName(options.audio.codec);
    case ExportOutputType::image:
      return imageFormatName(options.image.format);
  }
  return {};
}

// Only a movie has a container.
std::optional<QString> analyticsContainerName(const ExportOptions& options) {
  if (options.outputType != ExportOutputType::video) return std::nullopt;
  return containerLabel(options.container);
}

QString resolutionLabel(const ExportOptions& options) {
  const QSize size = options.outputDimensions();
  return QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
}

QString cardKindName(CardKind kind) { return toStoredText(kind); }

QString rangeName(ExportRangeKind kind) {
  switch (kind) {
    case ExportRangeKind::entireProject:
      return QStringLiteral("Entire Project");
    case ExportRangeKind::currentSelection:
      return QStringLiteral("Current Selection");
    case ExportRangeKind::custom:
      return QStringLiteral("Custom Range");
  }
  return {};
}

// Seconds as a time at timescale 600, as the export dialog shows the playhead; a negative time is 0 and
// a time that is not finite is 0.
double dialogPlayheadSeconds(double seconds) {
  if (!std::isfinite(seconds)) return 0;
  return MediaTime::fromSeconds(std::max(seconds, 0.0), 600).seconds();
}

std::optional<ExportOutputType> outputTypeOf(CardKind kind) {
  switch (kind) {
    case CardKind::video:
      return ExportOutputType::video;
    case CardKind::audio:
    case CardKind::music:
      return ExportOutputType::audio;
    case CardKind::image:
      return ExportOutputType::image;
    case CardKind::text:
    case CardKind::stickyNote:
      return std::nullopt;
  }
  return std::nullopt;
}

ExportOutputType outputTypeOf(Asset::AssetType type) {
  switch (type) {
    case Asset::AssetType::video:
      return ExportOutputType::video;
    case Asset::AssetType::audio:
      return ExportOutputType::audio;
    case Asset::AssetType::image:
      return ExportOutputType::image;
  }
  return ExportOutputType::video;
}

void useStillImageSettings(ExportOptions& options) {
  options.outputType = ExportOutputType::image;
  options.image.format = ExportImageFormat::png;
  options.image.colorProfile = ExportImageColorProfile::sRGB;
  options.image.includeAlpha = true;
}

// Runs `work` on the main thread's event loop; callable from any thread.
void postToMainThread(std::function<void()> work) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(work), Qt::QueuedConnection);
}

}  // namespace

EditorExport::EditorExport(EditorState& editor, Environment environment, QObject* parent)
    : QObject(parent), m_editor(editor), m_env(std::move(environment)) {}

EditorExport::~EditorExport() {
  // An editor that goes without closing still lets the receiver know that it no longer shows its project.
  for (const std::weak_ptr<OutlivingExport>& each : std::exchange(m_handedOnWhileOpen, {})) {
    if (const std::shared_ptr<OutlivingExport> run = each.lock()) run->reportEditorClosed();
  }
}

void EditorExport::later(std::chrono::milliseconds delay, std::function<void(EditorExport&)> work) {
  runLaterOn(m_editor.scheduler(), this, delay, std::move(work));
}

void EditorExport::setExportState(const ExportState& state) {
  if (m_exportState == state) return;
  m_exportState = state;
  Q_EMIT exportStateChanged();
}

void EditorExport::setPendingExportScope(const std::optional<ExportScope>& scope) {
  assertMainThread();
  if (m_pendingExportScope == scope) return;
  m_pendingExportScope = scope;
  Q_EMIT pendingExportScopeChanged();
}

void EditorExport::setPendingExportOptions(const std::optional<ExportOptions>& options) {
  if (m_pendingExportOptions == options) return;
  m_pendingExportOptions = options;
  Q_EMIT pendingExportOptionsChanged();
}

void EditorExport::setExportDialogRequested(bool value) {
  assertMainThread();
  if (m_isExportDialogRequested == value) return;
  m_isExportDialogRequested = value;
  Q_EMIT isExportDialogRequestedChanged();
}

void EditorExport::refuseExportDialog(const QString& line) {
  qCCritical(logEditor).noquote() << line;
  setPendingExportScope(std::nullopt);
  setPendingExportOptions(std::nullopt);
  setExportDialogRequested(false);
}

void EditorExport::requestExportDialog(const ExportScope& scope) {
  assertMainThread();
  std::optional<CanvasCard> card;
  std::optional<ExportOutputType> cardOutput;
  if (scope.kind == ExportScope::Kind::canvasCard) {
    card = m_editor.canvasState().card(scope.id);
    if (card) cardOutput = outputTypeOf(card->kind);
    if (!cardOutput) {
      refuseExportDialog(
          QStringLiteral("Export dialog refused unsupported or missing canvas-card scope → %1").arg(scope.logLabel()));
      return;
    }
  }
  setPendingExportScope(scope);

  const Timeline& timeline = m_editor.timelineState().timeline();
  ExportOptions options(m_editor.fullProject().resolution, timeline.settings.colorSpace, timeline.settings.bitDepth,
                        ExportRange{});
  options.projectFrameRate = framesPerSecond(timeline.settings.frameRate);
  options.playheadTime = dialogPlayheadSeconds(m_editor.timelineState().playheadTime());

  const auto clipRange = [](const Clip& clip) {
    return ExportRange{ExportRangeKind::custom, std::max(clip.startTime, 0.0),
                       std::max(clip.startTime + clip.duration, clip.startTime)};
  };
  switch (scope.kind) {
    case ExportScope::Kind::project:
      break;
    case ExportScope::Kind::frameAtPlayhead:
      useStillImageSettings(options);
      options.playheadTime = scope.time.seconds();
      break;
    case ExportScope::Kind::timelineClip: {
      const QList<Clip> clips = timeline.allClips();
      const auto clip = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == scope.id; });
      if (clip == clips.end()) break;
      ExportOutputType output = ExportOutputType::video;
      if (clip->mediaKind) {
        const std::optional<ExportOutputType> kindOutput = outputTypeOf(*clip->mediaKind);
        if (!kindOutput) {
          refuseExportDialog(
              QStringLiteral("Export dialog refused unsupported timeline clip kind → %1").arg(scope.logLabel()));
          return;
        }
        output = *kindOutput;
      } else if (const Asset* asset = m_editor.fullProject().asset(clip->assetID)) {
        output = outputTypeOf(asset->type);
      }
      options.outputType = output;
      options.range = clipRange(*clip);
      if (output == ExportOutputType::image) {
        useStillImageSettings(options);
        options.playheadTime = dialogPlayheadSeconds(clip->startTime);
      }
      break;
    }
    case ExportScope::Kind::canvasCard: {
      const Asset* asset = m_editor.fullProject().asset(card->assetID);
      options.outputType = *cardOutput;
      if (*cardOutput == ExportOutputType::image) {
        useStillImageSettings(options);
        options.playheadTime = 0;
      } else if (asset && asset->duration && *asset->duration > 0) {
        options.range = ExportRange{ExportRangeKind::custom, 0, *asset->duration};
      }
      if (*cardOutput != ExportOutputType::audio) options.nativeAssetSize = ExportScope::nativeAssetSize(asset);
      break;
    }
  }
  setPendingExportOptions(options);
  qCInfo(logEditor).noquote() << QStringLiteral("Export dialog prepared → scope=%1 output=%2 range=%3")
                                     .arg(scope.logLabel(), outputTypeName(options.outputType),
                                          rangeName(options.range.kind));
  setExportDialogRequested(true);
  if (!timeline.audioTracks().isEmpty()) updateExportChannelCountHint(timeline);
}

void EditorExport::updateExportChannelCountHint(const Timeline& timeline) {
  // Like any task, the mix is built after the request has returned; nothing cancels it. Building it opens every
  // sound file of the timeline, so it is made on a worker, with the asset files resolved here.
  later(std::chrono::milliseconds(0), [timeline](EditorExport& part) {
    const ExportChannelCounter counter =
        part.m_env.exportChannelCounter ? part.m_env.exportChannelCounter : timelineEngineChannelCounter();
    const AssetURLResolver resolve = TimelineExport::resolvedNow(timeline, part.m_editor.assetURLResolver());
    const QFuture<int> counted = QtConcurrent::run(&workpools::quickJobs(),
                                                   [counter, timeline, resolve] { return counter(timeline, resolve); });
    whenFinished(counted, &part, [&part](const QFuture<int>& ended) {
      if (failureOf(ended) || ended.resultCount() == 0) {
        qCCritical(logMedia).noquote() << QStringLiteral(
            "MasterAudioMix.make failed during beginExport — skipping channel-count hint.");
      } else if (part.m_pendingExportOptions) {
        // A refusal meanwhile leaves nothing to fill in.
        ExportOptions options = *part.m_pendingExportOptions;
        options.projectAudioChannelCount = ended.result();
        part.setPendingExportOptions(options);
      }
      Q_EMIT part.exportChannelCountHintEnded();
    });
  });
}

QDateTime EditorExport::exportClockNow() const {
  return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(m_env.wallClock() * 1000.0)), Qt::UTC);
}

std::optional<QString> EditorExport::exportDestinationProblem(const QUrl& destination) const {
  if (!destination.isLocalFile() || destination.toLocalFile().isEmpty()) {
    return QStringLiteral("Choose a file on this computer to export to.");
  }
  const QString path = destination.toLocalFile();
  const QString fileName = QFileInfo(path).fileName();
  // Said before any work starts: the system refuses such a name only when the finished export is put in place.
  if (const std::optional<int> limit = ExportOutputFile::nameTooLong(path)) {
    return QStringLiteral(
               "Can\u2019t export to \u201c%1\u201d: the name is too long. The folder takes names of at "
               "most %2 bytes. Choose a shorter name.")
        .arg(fileName)
        .arg(*limit);
  }
  if (const std::optional<QString>& bundle = m_editor.projectPath()) {
    // Judged by where the names lead, so another name of the bundle or a link into it is refused as well.
    if (!locationHolding(path, {*bundle}).isEmpty()) {
      return QStringLiteral("Can\u2019t export to \u201c%1\u201d: it is inside the project\u2019s own folder, which holds "
                            "its document, history and media. Choose a folder outside the project.")
          .arg(fileName);
    }
  }
  // Nor into any other project's folder, wherever it is: written over its document that project would no longer
  // open, over its history or listing it would lose its undo steps or its place in the list.
  if (const std::optional<QString> other = projectBundleHolding(path)) {
    return QStringLiteral("Can\u2019t export to \u201c%1\u201d: it is inside the project folder \u201c%2\u201d, which "
                          "holds that project\u2019s document, history and media. Choose a folder outside every "
                          "project.")
        .arg(fileName, QDir::toNativeSeparators(*other));
  }
  // Nor does it go among the application's own files: its settings, its Library and its caches.
  QStringList own = applicationOwnLocations();
  own.append(QFileInfo(LibrarySnapshot::rootURL()).absoluteFilePath());
  if (m_env.moreApplicationFiles) own.append(m_env.moreApplicationFiles());
  if (const QString holder = locationHolding(path, own); !holder.isEmpty()) {
    return QStringLiteral(
               "Can\u2019t export to \u201c%1\u201d: it is among Vorn Studio\u2019s own files (in %2), which "
               "keep its settings, its Library and its caches. Choose a folder of your own.")
        .arg(fileName, QDir::toNativeSeparators(QFileInfo(holder).isDir() ? holder : QFileInfo(holder).absolutePath()));
  }
  QStringList sources;
  const AssetURLResolver resolve = m_editor.assetURLResolver();
  for (const Asset& asset : m_editor.fullProject().assets) {
    const std::optional<QUrl> url = resolve ? resolve(asset.id) : std::optional<QUrl>(asset.url);
    if (url && url->isLocalFile()) sources.append(url->toLocalFile());
  }
  if (ExportOutputFile::sourceAt(path, sources)) {
    return QStringLiteral("Can\u2019t export to \u201c%1\u201d: the project\u2019s media plays from that file, and the "
                          "export would replace it. Choose another file.")
        .arg(fileName);
  }
  return std::nullopt;
}

void EditorExport::beginExport(const QUrl& destination, const ExportOptions& options, Starter starter) {
  assertMainThread();
  // A second export never starts while one runs, and nothing is reported.
  if (m_exportState.isRunning()) return;
  if (!options.isCompatible()) {
    setExportState(ExportState::failed(kIncompatibleExportSettingsMessage, options));
    return;
  }
  if (const std::optional<QString> problem = exportDestinationProblem(destination)) {
    qCWarning(logEditor).noquote() << QStringLiteral("Export destination refused → %1").arg(*problem);
    setExportState(ExportState::failed(*problem, options));
    return;
  }

  if (m_env.player) m_env.player->pause();
  m_editor.timelineState().setPlaying(false);

  ExportOptions box = options;
  const ExportScope scope = m_pendingExportScope.value_or(ExportScope::project());
  Timeline timeline = resolveExportTimeline(scope, box);
  const QDateTime startedAt = exportClockNow();
  // What the file holds of the timeline's sound is known now, whatever changes on the timeline while it is written.
  const bool silent = mixIsEmpty(timeline);
  setExportState(ExportState::preparing(box, startedAt).withMixIsEmpty(silent));
  VornObservability::record(observability::ExportStarted{outputTypeName(box.outputType), analyticsCodecName(box),
                                                         analyticsContainerName(box)});

  // Replacing the task stops the one before.
  m_exportTask = std::make_unique<ExportTask>();
  m_exportTask->generation = ++m_exportGeneration;
  m_exportTask->destination = destination;
  m_exportTask->mixIsEmpty = silent;
  m_exportTask->origin = {m_editor.fullProject().id, m_editor.cloudLink().currentAccountID(),
                          starter == Starter::agent, m_editor.cloudLink().bundleLinkage()};
  Q_EMIT exportTaskChanged();
  // An export with clips whose media is gone goes ahead with gaps where they are; it says so from its start
  // to its end, and not only in the log.
  startExportMediaCheck(m_exportTask->generation, timeline, box);

  // Read and changed on the main thread only, where every report is posted first.
  auto relay = std::make_shared<ExportRelay>(ExportRelay{this, m_exportTask->generation, box, startedAt, nullptr});
  m_exportTask->relay = relay;

  EditorExportJob job;
  job.timeline = std::move(timeline);
  job.destination = destination;
  job.options = box;
  job.resolveAssetURL = m_editor.assetURLResolver();
  job.cancelled = m_exportTask->cancelled;
  job.onProgress = [relay](double progress) {
    postToMainThread([relay, progress] {
      if (relay->outliving) {
        relay->outliving->reportProgress(progress);
      } else if (relay->editor) {
        relay->editor->updateExportProgress(relay->generation, progress, relay->options, relay->startedAt);
      }
    });
  };
  job.onMissingMedia = [relay](QStringList names) {
    postToMainThread([relay, names = std::move(names)] {
      if (relay->outliving) {
        relay->outliving->reportMissingMedia(names);
      } else if (relay->editor) {
        relay->editor->updateMissingMedia(relay->generation, names);
      }
    });
  };
  job.onNarrowedColours = [relay](QStringList names) {
    postToMainThread([relay, names = std::move(names)] {
      if (relay->outliving) {
        relay->outliving->reportNarrowedColours(names);
      } else if (relay->editor) {
        relay->editor->updateNarrowedColours(relay->generation, names);
      }
    });
  };
  job.onFinished = [relay](std::optional<QUrl> file, std::exception_ptr error) {
    postToMainThread([relay, file = std::move(file), error] {
      if (relay->outliving) {
        relay->outliving->reportEnd(file, error);
      } else if (relay->editor) {
        relay->editor->finishExport(relay->generation, file, error, relay->options, relay->startedAt);
      }
    });
  };
  m_exportTask->unstarted = std::move(job);

  // Like any task, the export starts after this call has returned.
  later(std::chrono::milliseconds(0), [generation = m_exportGeneration](EditorExport& part) {
    // A later export replaced this one before it began (a dismissed one still runs), or the editor's close started it.
    ExportTask* task = part.exportTaskFor(generation);
    if (!task || !task->unstarted) return;
    EditorExportJob job = std::move(*task->unstarted);
    task->unstarted.reset();
    part.startJob(std::move(job));
  });
}

void EditorExport::startJob(EditorExportJob job) const {
  if (job.cancelled->load()) {
    job.onFinished(std::nullopt, std::make_exception_ptr(ExportError::cancelled()));
    return;
  }
  const EditorExporter exporter = m_env.exporter ? m_env.exporter : timelineEngineExporter();
  exporter(std::move(job));
}

void EditorExport::updateExportProgress(std::uint64_t generation, double progress, const ExportOptions& options,
                                        const QDateTime& startedAt) {
  if (!m_exportTask || m_exportTask->generation != generation) return;
  // A late report never revives a finished, failed or cancelled export.
  if (!m_exportState.isRunning()) return;
  setExportState(ExportState::exporting(progress, options, startedAt)
                     .withMissingMedia(m_exportTask->missingMedia)
                     .withNarrowedColours(m_exportTask->narrowedColours)
                     .withMixIsEmpty(m_exportTask->mixIsEmpty));
}

bool EditorExport::isCheckingExportMedia() const { return m_exportTask && !m_exportTask->mediaChecked; }

void EditorExport::startExportMediaCheck(std::uint64_t generation, const Timeline& timeline,
                                         const ExportOptions& options) {
  // The check judges the file of every clip, a photo's by reading it whole the first time it is judged: a worker
  // makes it, with the asset files resolved here, from the live editor.
  const AssetURLResolver resolve = TimelineExport::resolvedNow(timeline, m_editor.assetURLResolver());
  std::function<ExportMediaFindings()> check = [timeline, options, resolve] {
    return ExportMediaFindings{missingMediaGaps(timeline, options, resolve),
                               TimelineExport::anyClipSounds(timeline, resolve)};
  };
  const QFuture<ExportMediaFindings> checked =
      m_env.mediaChecker ? m_env.mediaChecker(std::move(check)) : QtConcurrent::run(&workpools::quickJobs(), check);
  // A check that is back before this call returns would otherwise be taken up inside it (a finished future is handed
  // over at once): the answer of whoever started the export would then hang on how busy the machine is.
  QMetaObject::invokeMethod(
      this,
      [this, generation, checked] {
        whenFinished(checked, this, [this, generation](const QFuture<ExportMediaFindings>& ended) {
          finishExportMediaCheck(generation, failureOf(ended) || ended.resultCount() == 0
                                                 ? std::nullopt
                                                 : std::optional<ExportMediaFindings>(ended.result()));
        });
      },
      Qt::QueuedConnection);
}

void EditorExport::finishExportMediaCheck(std::uint64_t generation, const std::optional<ExportMediaFindings>& found) {
  ExportTask* task = exportTaskFor(generation);
  if (!task) return;
  task->mediaChecked = true;
  const QStringList names = found ? found->gaps : QStringList();
  // A clip whose file holds no sound, or is gone, adds none to the mix: with no other, the file has no sound stream.
  const bool silentNow = found && !found->anySound && !task->mixIsEmpty;
  const bool gapsNow = !task->exporterNamedGaps && names != task->missingMedia;
  if (silentNow) task->mixIsEmpty = true;
  if (gapsNow) {
    if (!names.isEmpty()) {
      qCWarning(logEditor).noquote()
          << QStringLiteral("Export starts with missing media → %1").arg(names.join(QStringLiteral(", ")));
    }
    task->missingMedia = names;
  }
  // An export that ended before its check came back still says what it found; a forgotten one is nobody's to show.
  if ((silentNow || gapsNow) && task == m_exportTask.get() && m_exportState.kind != ExportState::Kind::idle) {
    setExportState(m_exportState.withMissingMedia(task->missingMedia).withMixIsEmpty(task->mixIsEmpty));
  }
  Q_EMIT exportMissingMediaCheckEnded();
}

void EditorExport::updateMissingMedia(std::uint64_t generation, const QStringList& names) {
  if (!m_exportTask || m_exportTask->generation != generation) return;
  m_exportTask->exporterNamedGaps = true;
  if (names == m_exportTask->missingMedia) return;
  m_exportTask->missingMedia = names;
  qCWarning(logEditor).noquote()
      << QStringLiteral("Export found missing media → %1").arg(names.join(QStringLiteral(", ")));
  if (m_exportState.isRunning()) setExportState(m_exportState.withMissingMedia(names));
}

void EditorExport::updateNarrowedColours(std::uint64_t generation, const QStringList& names) {
  if (!m_exportTask || m_exportTask->generation != generation || names == m_exportTask->narrowedColours) return;
  m_exportTask->narrowedColours = names;
  if (m_exportState.isRunning()) setExportState(m_exportState.withNarrowedColours(names));
}

void EditorExport::finishExport(std::uint64_t generation, const std::optional<QUrl>& file, std::exception_ptr error,
                                const ExportOptions& options, const QDateTime& startedAt) {
  // The end of an export that a later one replaced must not overwrite the later one's state.
  if (!m_exportTask || m_exportTask->generation != generation) {
    finishHeldExport(generation, file, error);
    return;
  }
  const QStringList missingMedia = m_exportTask->missingMedia;
  const bool silent = m_exportTask->mixIsEmpty;
  if (!error) {
    setExportState(ExportState::finished(file.value_or(QUrl()), options)
                       .withMissingMedia(missingMedia)
                       .withNarrowedColours(m_exportTask->narrowedColours)
                       .withMixIsEmpty(silent));
    VornObservability::record(
        observability::ExportCompleted{outputTypeName(options.outputType), analyticsCodecName(options),
                                       analyticsContainerName(options), startedAt.msecsTo(exportClockNow())});
    return;
  }
  const std::optional<QString> message = failureMessage(error);
  if (!message) {
    setExportState(ExportState::idle());
    return;
  }
  reportExportFailure(options, startedAt);
  setExportState(ExportState::failed(*message, options).withMissingMedia(missingMedia).withMixIsEmpty(silent));
}

std::optional<QString> EditorExport::failureMessage(std::exception_ptr error) {
  if (!error) return std::nullopt;
  try {
    std::rethrow_exception(error);
  } catch (const ExportError& failure) {
    if (failure.kind() == ExportError::Kind::cancelled) return std::nullopt;
    return sanitizedMessage(failure.description(), ErrorMessageContext::export_);
  } catch (const std::exception& failure) {
    return sanitizedMessage(QString::fromUtf8(failure.what()), ErrorMessageContext::export_);
  } catch (...) {
    return fallbackMessage(ErrorMessageContext::export_);
  }
}

QFuture<QStringList> EditorExport::exportMissingMedia(const ExportOptions& options) {
  const ExportScope scope = m_pendingExportScope.value_or(ExportScope::project());
  // A card's export reads its own media, which the dialog refuses to open without.
  if (scope.kind == ExportScope::Kind::canvasCard) return QtFuture::makeReadyFuture(QStringList());
  ExportOptions box = options;
  if (box.range.kind == ExportRangeKind::currentSelection) {
    const std::optional<ExportRange> covering =
        exportRangeCovering(m_editor.timelineState().selectedClipIDs(), m_editor.timelineState().timeline());
    box.range = covering.value_or(ExportRange{});
  }
  const Timeline timeline = m_editor.timelineState().timeline();
  const AssetURLResolver resolve = TimelineExport::resolvedNow(timeline, m_editor.assetURLResolver());
  return QtConcurrent::run(&workpools::quickJobs(),
                           [timeline, options = box, resolve] { return missingMediaGaps(timeline, options, resolve); });
}

void EditorExport::reportExportFailure(const ExportOptions& options, const QDateTime& startedAt) const {
  QVariantMap attributes{{QStringLiteral("output_type"), outputTypeName(options.outputType)},
                         {QStringLiteral("codec"), analyticsCodecName(options)},
                         {QStringLiteral("resolution"), resolutionLabel(options)},
                         {QStringLiteral("backend"), QStringLiteral("local")},
                         {QStringLiteral("duration_sec"), startedAt.msecsTo(exportClockNow()) / 1000.0}};
  if (auto container = analyticsContainerName(options)) attributes.insert(QStringLiteral("container"), *container);
  if (m_env.eventSink) m_env.eventSink(QStringLiteral("export_failed"), attributes);
}

void EditorExport::cancelExport() {
  assertMainThread();
  std::optional<QString> outputType;
  if (m_exportState.options && m_exportState.kind != ExportState::Kind::idle) {
    outputType = outputTypeName(m_exportState.options->outputType);
  }
  VornObservability::record(observability::ExportCancelled{outputType});
  cancelExportTask();
}

void EditorExport::dismissExport() {
  assertMainThread();
  // Reports of a forgotten export no longer match the current task, so they cannot bring its card back.
  if (m_exportTask) {
    if (m_exportState.isRunning() && m_env.receiveOutliving) {
      // Put away, it goes on to its end where the application tells of it.
      handOn(std::move(m_exportTask), true);
    } else if (m_exportState.isRunning()) {
      m_heldExports.push_back(std::move(m_exportTask));
    } else {
      // Its end has come back already; nothing is left to stop.
      m_exportTask->cancelled = std::make_shared<std::atomic<bool>>(false);
      m_exportTask.reset();
    }
    Q_EMIT exportTaskChanged();
  }
  setExportState(ExportState::idle());
}

void EditorExport::cancelExportTask() {
  if (m_exportTask) m_exportTask->cancelled->store(true);
  for (const std::unique_ptr<ExportTask>& held : m_heldExports) held->cancelled->store(true);
}

std::optional<QUrl> EditorExport::runningExportDestination() const {
  if (!m_exportTask || !m_exportState.isRunning()) return std::nullopt;
  return m_exportTask->destination;
}

void EditorExport::handOnRunningExports() {
  assertMainThread();
  // Those put away earlier no longer have their editor; their receiver tells of them as of a closed project now.
  for (const std::weak_ptr<OutlivingExport>& each : std::exchange(m_handedOnWhileOpen, {})) {
    if (const std::shared_ptr<OutlivingExport> run = each.lock()) run->reportEditorClosed();
  }
  if (!m_env.receiveOutliving) {
    cancelExportTask();
    return;
  }
  // With a receiver nothing is held (an export put away went on at once); the current export's progress is known.
  if (!m_exportTask || !m_exportState.isRunning()) return;
  handOn(std::move(m_exportTask), false);
  Q_EMIT exportTaskChanged();
  setExportState(ExportState::idle());
}

void EditorExport::stopForTheEnd() {
  assertMainThread();
  if (m_env.receiveOutliving && m_exportTask && m_exportState.isRunning())
    m_env.receiveOutliving(outlivingOf(*m_exportTask, true));
  cancelExportTask();
}

std::shared_ptr<OutlivingExport> EditorExport::outlivingOf(const ExportTask& task, bool editorOpen) const {
  const std::optional<double> progress = m_exportState.kind == ExportState::Kind::exporting
                                             ? std::optional<double>(m_exportState.progress)
                                             : std::nullopt;
  return std::make_shared<OutlivingExport>(m_editor.fullProject().name, task.destination, task.relay->options,
                                           progress,
                                           ExportFindings{task.missingMedia, task.narrowedColours, task.mixIsEmpty},
                                           task.cancelled, task.origin, editorOpen);
}

void EditorExport::handOn(std::unique_ptr<ExportTask> task, bool editorOpen) {
  std::shared_ptr<OutlivingExport> outliving = outlivingOf(*task, editorOpen);
  // The task goes with this export now; the flag that stops the export is the outliving export's.
  task->cancelled = std::make_shared<std::atomic<bool>>(false);
  task->relay->outliving = outliving;
  // One the exporter has not taken up yet starts now, while the editor that resolves its media is still here.
  if (task->unstarted) {
    EditorExportJob job = std::move(*task->unstarted);
    task->unstarted.reset();
    startJob(std::move(job));
  }
  qCInfo(logEditor).noquote() << (editorOpen ? QStringLiteral("Export goes on with its progress put away \u2192 %1")
                                             : QStringLiteral("Export goes on after its editor closed \u2192 %1"))
                                     .arg(task->destination.toDisplayString(QUrl::PreferLocalFile));
  if (editorOpen) m_handedOnWhileOpen.push_back(outliving);
  m_env.receiveOutliving(outliving);
}

EditorExport::ExportTask* EditorExport::exportTaskFor(std::uint64_t generation) const {
  if (m_exportTask && m_exportTask->generation == generation) return m_exportTask.get();
  for (const std::unique_ptr<ExportTask>& held : m_heldExports) {
    if (held->generation == generation) return held.get();
  }
  return nullptr;
}

void EditorExport::finishHeldExport(std::uint64_t generation, const std::optional<QUrl>& file,
                                    std::exception_ptr error) {
  const auto held =
      std::find_if(m_heldExports.begin(), m_heldExports.end(),
                   [generation](const std::unique_ptr<ExportTask>& task) { return task->generation == generation; });
  if (held == m_heldExports.end()) return;
  // The export has ended: releasing its task has nothing left to stop.
  (*held)->cancelled = std::make_shared<std::atomic<bool>>(false);
  m_heldExports.erase(held);
  if (!error) {
    qCInfo(logEditor).noquote() << QStringLiteral("Dismissed export finished → %1")
                                       .arg(file.value_or(QUrl()).toDisplayString(QUrl::PreferLocalFile));
    return;
  }
  try {
    std::rethrow_exception(error);
  } catch (const ExportError& failure) {
    if (failure.kind() == ExportError::Kind::cancelled) {
      qCInfo(logEditor).noquote() << QStringLiteral("Dismissed export cancelled");
      return;
    }
    logNonFatal(logEditor(), QStringLiteral("Dismissed export failed"), failure.description());
  } catch (const std::exception& failure) {
    logNonFatal(logEditor(), QStringLiteral("Dismissed export failed"), QString::fromUtf8(failure.what()));
  } catch (...) {
    logNonFatal(logEditor(), QStringLiteral("Dismissed export failed"), QStringLiteral("unknown error"));
  }
}

// ---- Scope resolution -------------------------------------------------------------------------------

Timeline EditorExport::resolveExportTimeline(const ExportScope& scope, ExportOptions& options) const {
  const Timeline& live = m_editor.timelineState().timeline();
  const auto resolvedLine = [&](const Timeline& timeline) {
    qCInfo(logEditor).noquote() << QString::asprintf("Export scope resolved → scope=%s timelineDuration=%fs tracks=%ld",
                                                     qPrintable(scope.logLabel()), timeline.duration(),
                                                     static_cast<long>(timeline.tracks.size()));
  };
  switch (scope.kind) {
    case ExportScope::Kind::project: {
      if (options.range.kind == ExportRangeKind::currentSelection) {
        if (auto range = exportRangeCovering(m_editor.timelineState().selectedClipIDs(), live)) options.range = *range;
      }
      if (options.range.kind == ExportRangeKind::custom) {
        const double start = options.range.startTime;
        const double end = options.range.endTime;
        Timeline trimmed = trimmedTimeline(live, start, end);
        options.range = ExportRange{};
        qCInfo(logEditor).noquote() << QString::asprintf(
            "Export scope resolved → scope=project-custom-range start=%fs end=%fs timelineDuration=%fs tracks=%ld",
            start, end, trimmed.duration(), static_cast<long>(trimmed.tracks.size()));
        return trimmed;
      }
      qCInfo(logEditor).noquote() << QString::asprintf(
          "Export scope resolved → scope=project-full timelineDuration=%fs tracks=%ld", live.duration(),
          static_cast<long>(live.tracks.size()));
      return live;
    }
    case ExportScope::Kind::frameAtPlayhead:
      resolvedLine(live);
      return live;
    case ExportScope::Kind::timelineClip:
      for (const Track& track : live.tracks) {
        for (const Clip& clip : track.clips) {
          if (clip.id != scope.id) continue;
          Timeline trimmed = trimmedTimeline(live, clip.startTime, clip.startTime + clip.duration);
          options.range = ExportRange{};
          resolvedLine(trimmed);
          return trimmed;
        }
      }
      qCCritical(logEditor).noquote()
          << QStringLiteral("Export scope fallback: missing timeline clip → exporting full timeline. scope=%1")
                 .arg(scope.logLabel());
      return live;
    case ExportScope::Kind::canvasCard:
      if (const std::optional<CanvasCard> card = m_editor.canvasState().card(scope.id)) {
        Timeline timeline = cardExportTimeline(*card);
        options.range = ExportRange{};
        resolvedLine(timeline);
        return timeline;
      }
      qCCritical(logEditor).noquote()
          << QStringLiteral("Export scope fallback: missing canvas card → exporting full timeline. scope=%1")
                 .arg(scope.logLabel());
      return live;
  }
  return live;
}

Timeline EditorExport::cardExportTimeline(const CanvasCard& card) const {
  const Asset* asset = m_editor.fullProject().asset(card.assetID);
  const bool audible = card.kind == CardKind::audio || card.kind == CardKind::music;
  double sourceDuration = 1.0;
  if (asset && asset->duration && std::isfinite(*asset->duration) && *asset->duration > 0) {
    sourceDuration = *asset->duration;
  } else if (card.kind == CardKind::video || audible) {
    sourceDuration = 0.001;
    qCCritical(logMedia).noquote() << QString::asprintf(
        "Card export: %s asset %s has no usable duration — falling back to %fs. This means MediaProbe never ran "
        "for this asset.",
        qPrintable(cardKindName(card.kind)), qPrintable(card.assetID.toString(QUuid::WithoutBraces).toUpper()),
        sourceDuration);
  }

  Clip clip;
  clip.id = QUuid::createUuid();
  clip.assetID = card.assetID;
  clip.kind = ClipKind::media;
  clip.mediaKind = card.kind;
  clip.startTime = 0;
  clip.duration = cardClipDuration(card, sourceDuration);
  clip.sourceStartTime = 0;
  clip.sourceDuration = sourceDuration;
  clip.modifiers = card.modifiers;
  // The card shows its crop filling the card; its export fills the frame the same way, through the same geometry.
  for (Modifier& modifier : clip.modifiers) {
    if (modifier.kindID == QLatin1String("image.croprotate") && modifier.isEnabled)
      modifier = CropRotatePlacement::filledModifier(modifier);
  }
  Clip::applyBaseModifiers(clip.modifiers, SpatialConformMode::fit, 1, 1);
  clip.name = card.label.trimmed();
  if (clip.name.isEmpty()) clip.name = asset ? asset->name : QStringLiteral("Card");

  Track track;
  track.id = QUuid::createUuid();
  track.name = audible ? QStringLiteral("Card Audio") : QStringLiteral("Card Video");
  track.type = audible ? Track::TrackType::audio : Track::TrackType::video;
  track.laneRole = TrackLaneRole::media;
  track.clips = {clip};

  Timeline timeline;
  timeline.tracks = {track};
  timeline.settings = m_editor.timelineState().timeline().settings;
  return timeline;
}

double EditorExport::cardClipDuration(const CanvasCard& card, double sourceDuration) {
  if (card.kind != CardKind::audio && card.kind != CardKind::music) return sourceDuration;
  const Modifier* speed = Clip::firstEnabledModifier(QStringLiteral("audio.speed"), card.modifiers);
  if (!speed) return sourceDuration;
  const std::optional<ModifierValue> value = speed->parameters.value(QStringLiteral("speed"));
  const std::optional<double> rate = value ? value->doubleValue() : std::nullopt;
  if (!rate) return sourceDuration;
  return sourceDuration / std::max(*rate, 0.001);
}

}  // namespace vorn
