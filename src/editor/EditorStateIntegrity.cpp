/*
 * Keeps the editor's record of its assets in step with the media files on disk: which files are
 * missing, which unused entries can go, and which durations are still unknown. Disk probes and
 * measurements run in the background on copies, and their callbacks apply the results to the live
 * project once they have seen that the editor is still there and open. The integrity check and the
 * file watch share m_missingAssetIDs: the check sets it as a whole, the watch changes it by single
 * assets. A path must have been taken up by followAssetFiles before assetFileChanged heeds it.
 */
#include "editor/EditorState.h"

#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "platform/MediaFileWatch.h"

#include <QFileInfo>
#include <QStringList>

#include <cmath>
#include <memory>
#include <utility>

namespace vorn {

namespace {

bool fileExistsAt(const QString& path) { return QFileInfo::exists(path); }

}  // namespace

// Works from its arguments alone, so it can run off the main thread. `missing` draws on assets in
// use and `orphans` on unused ones, so the two call for different answers: a report, or removal of
// the entry.
EditorState::AssetIntegrityProblems EditorState::findAssetIntegrityProblems(const Project& project,
                                                                            const QSet<QUuid>& assetIDsAtLoad) {
  AssetIntegrityProblems problems;
  for (const Asset& asset : project.referencedAssets()) {
    // Only the media file decides: a thumbnail is a cache that views rebuild from the media, so a
    // deleted thumbnail does not make the asset's cards and clips empty.
    if (!asset.url || !asset.url->isLocalFile()) continue;
    if (!fileExistsAt(asset.url->toLocalFile())) problems.missing.append({asset.id, *asset.url});
  }
  problems.orphans = unreachableAssetIDs(project, assetIDsAtLoad, fileExistsAt);
  return problems;
}

// An orphan was in `among`, is used by nothing, has a local URL and has lost its file. With five
// entries, four of them in `among` and three of those in use, just one file is probed.
QSet<QUuid> EditorState::unreachableAssetIDs(const Project& project, const QSet<QUuid>& among,
                                             const std::function<bool(const QString& path)>& fileExists) {
  const QSet<QUuid> referenced = project.referencedAssetIDs();
  QSet<QUuid> orphans;
  for (const Asset& asset : project.assets) {
    if (!among.contains(asset.id) || referenced.contains(asset.id)) continue;
    // Without a local file there is nothing that could have vanished, so such an entry is kept.
    if (!asset.url || !asset.url->isLocalFile()) continue;
    if (!fileExists(asset.url->toLocalFile())) orphans.insert(asset.id);
  }
  return orphans;
}

void EditorState::checkAssetIntegrity() {
  assertMainThread();
  // The task reads copies, so edits made meanwhile cannot race with it. Its result may be out of
  // date for the same reason, which is why pruning checks the references again.
  const Project project = m_fullProject;
  const QSet<QUuid> atLoad = m_assetIDsAtLoad;
  auto result = std::make_shared<AssetIntegrityProblems>();
  QPointer<EditorState> self(this);
  m_env.scheduler->runInBackground(
      [project, atLoad, result] { *result = findAssetIntegrityProblems(project, atLoad); },
      [self, result] {
        if (!self || self->m_isClosed) return;
        // Comes before the early return, so orphans are pruned even when no file in use is
        // missing.
        self->pruneOrphanAssetEntries(result->orphans);
        if (result->missing.isEmpty()) return;
        QSet<QUuid> missing;
        QStringList ids;
        for (const MissingAssetFile& record : result->missing) {
          missing.insert(record.assetID);
          ids.append(record.assetID.toString(QUuid::WithoutBraces).toUpper());
        }
        // The signal goes out only when the set differs, while the event and the log line below
        // follow each check that finds missing files.
        if (self->m_missingAssetIDs != missing) {
          self->m_missingAssetIDs = missing;
          Q_EMIT self->missingAssetIDsChanged();
        }
        self->reportEvent(
            QStringLiteral("project_asset_integrity_failed"),
            {{QStringLiteral("project_id"), self->m_fullProject.id.toString(QUuid::WithoutBraces).toUpper()},
             {QStringLiteral("missing_count"), QString::number(result->missing.size())}});
        qCCritical(logPersistence).noquote()
            << QStringLiteral(
                   "Project integrity: %1 asset file(s) referenced by a card or clip are "
                   "missing on disk. Asset IDs: %2. Cards referencing these assets will "
                   "appear empty until the files are restored.")
                   .arg(result->missing.size())
                   .arg(ids.join(QStringLiteral(", ")));
      });
}

void EditorState::followAssetFiles() {
  if (m_isClosed) {
    m_followedAssetFiles.clear();
    return;
  }
  QHash<QString, std::shared_ptr<void>> followed;
  for (const Asset& asset : std::as_const(m_fullProject.assets)) {
    if (!asset.url) continue;
    const QString path = MediaFileWatch::pathOf(*asset.url);
    // Several assets may share one file; a single handle per path is enough.
    if (path.isEmpty() || followed.contains(path)) continue;
    // A handle already held is carried over, so a path that stays in the project is not given up
    // and asked for again.
    std::shared_ptr<void> held = m_followedAssetFiles.value(path);
    followed.insert(path, held ? std::move(held) : MediaFileWatch::shared().show(path));
  }
  // Replacing the map lets go of the handles for paths the project no longer uses.
  m_followedAssetFiles = std::move(followed);
}

// Heard before the views are told of the change, so that each of them reads the file as missing, or back, at once.
void EditorState::assetFileChanged(const QString& path, bool exists) {
  assertMainThread();
  if (m_isClosed || !m_followedAssetFiles.contains(path)) return;
  QSet<QUuid> missing = m_missingAssetIDs;
  // Does not stop at the first match, since one file can back several assets.
  for (const Asset& asset : std::as_const(m_fullProject.assets)) {
    if (!asset.url || MediaFileWatch::pathOf(*asset.url) != path) continue;
    if (exists) {
      missing.remove(asset.id);
    } else {
      missing.insert(asset.id);
    }
  }
  // A repeated notice that changes nothing ends here, without a log line or a signal.
  if (missing == m_missingAssetIDs) return;
  if (!exists) {
    logNonFatal(logPersistence(), QStringLiteral("A media file of the project is gone from disk"), path);
  }
  m_missingAssetIDs = std::move(missing);
  Q_EMIT missingAssetIDsChanged();
}

// Picks assets other than images that have a URL but no duration. backfillAssetDurations relies on
// the URL test, as it dereferences `asset.url` without another check.
QList<Asset> EditorState::assetsNeedingProbe(const QList<Asset>& assets) {
  QList<Asset> needing;
  for (const Asset& asset : assets) {
    if (asset.type == Asset::AssetType::image || !asset.url || asset.duration) continue;
    needing.append(asset);
  }
  return needing;
}

void EditorState::backfillAssetDurations() {
  assertMainThread();
  if (!m_env.measureMediaDuration) return;
  const QList<Asset> assets = assetsNeedingProbe(m_fullProject.assets);
  if (assets.isEmpty()) return;
  auto measured = std::make_shared<QList<std::pair<QUuid, double>>>();
  const auto measure = m_env.measureMediaDuration;
  QPointer<EditorState> self(this);
  m_env.scheduler->runInBackground(
      [assets, measure, measured] {
        for (const Asset& asset : assets) {
          // No result, zero, a negative number, NaN and infinity are all dropped. The asset then
          // stays without a duration and is picked again on the next call.
          const std::optional<double> seconds = measure(*asset.url, asset.type);
          if (seconds && std::isfinite(*seconds) && *seconds > 0) measured->append({asset.id, *seconds});
        }
      },
      [self, measured] {
        if (!self) return;
        // No undo step and no save: the durations reach the bundle with the next save.
        for (const auto& [id, seconds] : *measured) {
          // Tested on each round, because the signal below lets other code run in between.
          if (self->m_isClosed) return;
          // Found by id rather than by a remembered position, since the list may have changed
          // during measuring. If the asset has been removed, its result is simply not used.
          for (Asset& asset : self->m_fullProject.assets) {
            if (asset.id != id) continue;
            asset.duration = seconds;
            Q_EMIT self->fullProjectChanged();
            // Leaves the loop right after the signal, so it does not walk on through a list that a
            // slot may have altered.
            break;
          }
        }
      });
}

// Removes project entries only and records no undo step. `ids` is taken by value because it is
// narrowed here.
void EditorState::pruneOrphanAssetEntries(QSet<QUuid> ids) {
  if (ids.isEmpty() || m_editingMode.readOnly || !m_projectPath) return;
  // A card or clip may have taken an asset into use while the files were probed.
  ids.subtract(m_fullProject.referencedAssetIDs());
  if (ids.isEmpty()) return;
  const qsizetype count = ids.size();
  m_fullProject.assets.removeIf([&ids](const Asset& asset) { return ids.contains(asset.id); });
  Q_EMIT fullProjectChanged();
  m_fullProject.modifiedAt = QDateTime::currentDateTimeUtc();
  Q_EMIT fullProjectChanged();
  // Comes last because the save takes the project as it stands, and it needs both the shortened
  // list and the new modifiedAt.
  scheduleSave();
  qCInfo(logPersistence).noquote()
      << QStringLiteral(
             "Project integrity: pruned %1 orphan asset entr(ies) from project.json — referenced by no card or "
             "clip, and their files were already gone. No bundle files were deleted.")
             .arg(count);
}

}  // namespace vorn
