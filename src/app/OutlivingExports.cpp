#include "app/OutlivingExports.h"

#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "render/export/ExportEngine.h"

#include <QFileInfo>
#include <QPointer>

#include <algorithm>

namespace vorn {
namespace {

QString quoted(const QString& text) { return QStringLiteral("\u201c") + text + QStringLiteral("\u201d"); }

QString fileNameOf(const QUrl& destination) {
  const QString name = QFileInfo(destination.toLocalFile()).fileName();
  return name.isEmpty() ? destination.toDisplayString(QUrl::PreferLocalFile) : name;
}

// "“A”", "“A” and “B”", "“A”, “B” and “C”".
QString namesJoined(const QStringList& names) {
  QStringList quotedNames;
  for (const QString& name : names) quotedNames.append(quoted(name));
  if (quotedNames.size() < 2) return quotedNames.value(0);
  const QString last = quotedNames.takeLast();
  return quotedNames.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

}  // namespace

OutlivingExports::OutlivingExports(QObject* parent) : QObject(parent) {}

OutlivingExports::~OutlivingExports() {
  // Nothing is told once the keeper has gone; an export still running stops rather than write on for nobody.
  for (const Kept& each : m_kept) {
    each.run->onProgress = nullptr;
    each.run->onMissingMedia = nullptr;
    each.run->onFinished = nullptr;
    each.run->cancel();
  }
}

void OutlivingExports::receive(std::shared_ptr<OutlivingExport> run) {
  assertMainThread();
  if (!run || run->hasEnded()) return;
  if (m_workEnded) {
    run->cancel();
    return;
  }
  const QString noticeID = QString::fromLatin1(kNoticeIDPrefix) + QString::number(m_nextNotice++);
  m_kept.push_back({run, noticeID});
  const QPointer<OutlivingExports> self(this);
  run->onProgress = [self, noticeID](double) {
    if (self) self->tellProgress(noticeID);
  };
  run->onMissingMedia = [self, noticeID](const QStringList&) {
    if (self) self->tellProgress(noticeID);
  };
  run->onFinished = [self, noticeID](const std::optional<QUrl>& file, std::exception_ptr error) {
    if (self) self->tellEnd(noticeID, file, error);
  };
  tellProgress(noticeID);
  Q_EMIT runningChanged();
}

QList<OutlivingExports::Running> OutlivingExports::running() const {
  QList<Running> running;
  for (const Kept& each : m_kept) running.append({each.run->projectName(), each.run->destination()});
  return running;
}

void OutlivingExports::endWork() {
  assertMainThread();
  m_workEnded = true;
  for (const Kept& each : m_kept) each.run->cancel();
}

OutlivingExports::Kept* OutlivingExports::kept(const QString& noticeID) {
  const auto found =
      std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& each) { return each.noticeID == noticeID; });
  return found == m_kept.end() ? nullptr : &*found;
}

void OutlivingExports::tellProgress(const QString& noticeID) {
  Kept* each = kept(noticeID);
  if (!each || each->progressDismissed || each->stoppedByThePerson || !m_notices.post) return;
  const OutlivingExport& run = *each->run;
  const QPointer<OutlivingExports> self(this);
  const std::weak_ptr<OutlivingExport> stoppable = each->run;
  QList<AppNotification::Action> actions{
      {QStringLiteral("cancel-export"), QStringLiteral("Cancel Export"), AppNotification::Action::Role::secondary, true,
       [self, noticeID, stoppable] {
         if (!self) return;
         Kept* stopped = self->kept(noticeID);
         if (!stopped) return;
         stopped->stoppedByThePerson = true;
         if (const std::shared_ptr<OutlivingExport> run = stoppable.lock()) run->cancel();
       }}};
  AppNotification notice(noticeID, actions, true, [self, noticeID](const AppNotification::DismissReason& reason) {
    if (!self || reason.type != AppNotification::DismissReason::Type::user) return;
    if (Kept* dismissed = self->kept(noticeID)) dismissed->progressDismissed = true;
  });
  notice.kind = AppNotification::Kind::info;
  notice.title = QStringLiteral("Exporting ") + quoted(run.projectName());
  notice.message = QStringLiteral("The project has closed, and its export to %1 goes on.")
                       .arg(quoted(fileNameOf(run.destination())));
  if (const QString missing = ExportEngine::missingMediaWarning(run.missingMedia()); !missing.isEmpty())
    notice.message += QLatin1Char(' ') + missing;
  notice.progress = AppNotification::Progress::determinate(run.progress());
  notice.dismissal = AppNotification::Dismissal::persistent();
  m_notices.post(notice);
}

void OutlivingExports::tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error) {
  Kept* each = kept(noticeID);
  if (!each) return;
  const std::shared_ptr<OutlivingExport> run = each->run;
  m_kept.erase(m_kept.begin() + (each - m_kept.data()));
  Q_EMIT runningChanged();
  const QString shownFile = quoted(fileNameOf(file.value_or(run->destination())));
  const std::optional<QString> failure = error ? EditorExport::failureMessage(error) : std::nullopt;
  if (!error) {
    qCInfo(logEditor).noquote() << QStringLiteral("Export of a closed project finished \u2192 %1")
                                       .arg(file.value_or(run->destination()).toDisplayString(QUrl::PreferLocalFile));
  } else if (failure) {
    logNonFatal(logEditor(), QStringLiteral("Export of a closed project failed"), *failure);
  } else {
    qCInfo(logEditor).noquote() << QStringLiteral("Export of a closed project cancelled");
  }
  // Cancelled: by the person, who pressed for it, or by the end of the process's work, which nobody sees.
  if (error && !failure) {
    if (m_notices.withdraw) m_notices.withdraw(noticeID);
    return;
  }
  if (m_workEnded || !m_notices.post) return;
  AppNotification notice(noticeID);
  notice.dismissal = AppNotification::Dismissal::persistent();
  if (!failure) {
    const QString missing = ExportEngine::missingMediaWarning(run->missingMedia());
    notice.kind = missing.isEmpty() ? AppNotification::Kind::success : AppNotification::Kind::warning;
    notice.title = QStringLiteral("Export complete");
    notice.message = QStringLiteral("%1 is exported to %2.").arg(quoted(run->projectName()), shownFile);
    if (!missing.isEmpty()) notice.message += QLatin1Char(' ') + missing;
  } else {
    notice.kind = AppNotification::Kind::error;
    notice.title = QStringLiteral("Export failed");
    notice.message = QStringLiteral("%1 wasn't exported to %2. %3").arg(quoted(run->projectName()), shownFile, *failure);
  }
  m_notices.post(notice);
}

QString OutlivingExports::quitParagraph(const QList<Running>& exports) {
  if (exports.isEmpty()) return {};
  if (exports.size() == 1) {
    const QString file = quoted(fileNameOf(exports.first().destination));
    return QStringLiteral("The export of %1 to %2 hasn\u2019t finished. Quitting stops it, and %2 is not written.")
        .arg(quoted(exports.first().projectName), file);
  }
  QStringList names;
  for (const Running& each : exports) names.append(each.projectName);
  return QStringLiteral("The exports of %1 haven\u2019t finished. Quitting stops them, and none of their files is "
                        "written.")
      .arg(namesJoined(names));
}

std::optional<QString> OutlivingExports::signOutNote(const QList<Running>& exports) {
  if (exports.isEmpty()) return std::nullopt;
  QStringList names;
  for (const Running& each : exports) names.append(each.projectName);
  return exports.size() == 1
             ? QStringLiteral("The export of %1 goes on after you sign out.").arg(namesJoined(names))
             : QStringLiteral("The exports of %1 go on after you sign out.").arg(namesJoined(names));
}

}  // namespace vorn
