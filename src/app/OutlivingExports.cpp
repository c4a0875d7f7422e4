#include "app/OutlivingExports.h"

#include "app/ActiveEditor.h"
#include "app/AppState.h"
#include "editor/EditorExport.h"
#include "editor/OutlivingExport.h"
#include "model/JsonCoding.h"
#include "platform/Logging.h"
#include "platform/MainThread.h"
#include "render/export/ExportEngine.h"

#include <QFileInfo>
#include <QPointer>
#include <QSettings>

#include <algorithm>

namespace vorn {
namespace {

// How an export ended, as kept for an account that was away.
enum class ExportEnd { written, failed, stopped };

}  // namespace

template <>
struct JsonEnumTraits<ExportEnd> {
  static constexpr const char* typeName = "ExportEnd";
  static std::optional<ExportEnd> fromText(QStringView text) {
    if (text == u"written") return ExportEnd::written;
    if (text == u"failed") return ExportEnd::failed;
    if (text == u"stopped") return ExportEnd::stopped;
    return std::nullopt;
  }
  static QString toText(ExportEnd end) {
    switch (end) {
      case ExportEnd::written:
        return QStringLiteral("written");
      case ExportEnd::failed:
        return QStringLiteral("failed");
      case ExportEnd::stopped:
        return QStringLiteral("stopped");
    }
    return {};
  }
};

// The end of an export whose account was not signed in, told at its next sign-in.
struct OutlivingExports::EndedWhileAway {
  QString account;
  QString projectName;
  // The written (or unwritten) file's name, as the notices show it.
  QString fileName;
  ExportEnd end = ExportEnd::written;
  // Written: what the file lacks (its gaps), if anything; failed: why.
  QString detail;

  static EndedWhileAway fromJson(const JsonObjectReader& reader) {
    EndedWhileAway ended;
    ended.account = reader.get<QString>("account");
    ended.projectName = reader.get<QString>("projectName");
    ended.fileName = reader.get<QString>("fileName");
    ended.end = reader.get<ExportEnd>("end");
    ended.detail = reader.getOr<QString>("detail", QString());
    return ended;
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.put("account", account);
    writer.put("detail", detail);
    writer.put("end", end);
    writer.put("fileName", fileName);
    writer.put("projectName", projectName);
  }
};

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

// What the window says of an export that has ended, whenever it is told.
AppNotification endNotice(const QString& noticeID, ExportEnd end, const QString& projectName, const QString& fileName,
                          const QString& detail) {
  AppNotification notice(noticeID);
  notice.dismissal = AppNotification::Dismissal::persistent();
  switch (end) {
    case ExportEnd::written:
      notice.kind = detail.isEmpty() ? AppNotification::Kind::success : AppNotification::Kind::warning;
      notice.title = QStringLiteral("Export complete");
      notice.message = QStringLiteral("%1 is exported to %2.").arg(quoted(projectName), quoted(fileName));
      if (!detail.isEmpty()) notice.message += QLatin1Char(' ') + detail;
      break;
    case ExportEnd::failed:
      notice.kind = AppNotification::Kind::error;
      notice.title = QStringLiteral("Export failed");
      notice.message =
          QStringLiteral("%1 wasn't exported to %2. %3").arg(quoted(projectName), quoted(fileName), detail);
      break;
    case ExportEnd::stopped:
      notice.kind = AppNotification::Kind::warning;
      notice.title = QStringLiteral("Export stopped");
      notice.message = QStringLiteral("%1 wasn't exported to %2: Vorn Studio quit before the export finished.")
                           .arg(quoted(projectName), quoted(fileName));
      break;
  }
  return notice;
}

QList<OutlivingExports::Running> named(const QList<OutlivingExports::Running>& exports, bool anotherAccounts) {
  QList<OutlivingExports::Running> chosen;
  for (const OutlivingExports::Running& each : exports) {
    if (each.anotherAccounts == anotherAccounts) chosen.append(each);
  }
  return chosen;
}

}  // namespace

OutlivingExports::OutlivingExports(QObject* parent) : QObject(parent) {}

OutlivingExports::~OutlivingExports() {
  disconnect(m_followedEditor);
  // Nothing is told once the keeper has gone; an export still running stops rather than write on for nobody.
  for (const Kept& each : m_kept) {
    each.run->onProgress = nullptr;
    each.run->onMissingMedia = nullptr;
    each.run->onEditorClosed = nullptr;
    each.run->onFinished = nullptr;
    each.run->cancel();
  }
}

void OutlivingExports::follow(AppState& state) {
  const QPointer<AppState> followed(&state);
  const auto account = [followed]() -> std::optional<QString> {
    if (!followed || !followed->currentUser()) return std::nullopt;
    return followed->currentUser()->id;
  };
  const auto openProject = [followed]() -> std::optional<QUuid> {
    ActiveEditor* editor = followed ? followed->activeEditorState() : nullptr;
    return editor ? editor->projectID() : std::nullopt;
  };
  setSignedInAccount(account());
  setOpenProject(openProject());
  connect(&state, &AppState::currentUserChanged, this, [this, account] { setSignedInAccount(account()); });
  // The open editor names its project once it has read it.
  connect(&state, &AppState::activeEditorStateChanged, this, [this, followed, openProject] {
    disconnect(m_followedEditor);
    if (ActiveEditor* editor = followed ? followed->activeEditorState() : nullptr) {
      m_followedEditor = connect(editor, &ActiveEditor::commandStateChanged, this,
                                 [this, openProject] { setOpenProject(openProject()); });
    }
    setOpenProject(openProject());
  });
}

void OutlivingExports::setSignedInAccount(const std::optional<QString>& account) {
  assertMainThread();
  if (account == m_signedIn) return;
  m_signedIn = account;
  // What another account was told goes with it: it named that account's projects and files.
  for (auto told = m_endNotices.begin(); told != m_endNotices.end();) {
    if (isShownHere(told.value())) {
      ++told;
      continue;
    }
    if (m_notices.withdraw) m_notices.withdraw(told.key());
    told = m_endNotices.erase(told);
  }
  QStringList noticeIDs;
  for (const Kept& each : m_kept) noticeIDs.append(each.noticeID);
  for (const QString& noticeID : noticeIDs) tellProgress(noticeID);
  tellWhatEndedWhileAway();
  Q_EMIT runningChanged();
}

void OutlivingExports::setOpenProject(const std::optional<QUuid>& projectID) {
  assertMainThread();
  if (projectID == m_openProject) return;
  m_openProject = projectID;
  QStringList noticeIDs;
  for (const Kept& each : m_kept) noticeIDs.append(each.noticeID);
  for (const QString& noticeID : noticeIDs) tellProgress(noticeID);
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
  if (run->origin().startedByAgent) m_agentsLast = run;
  const QPointer<OutlivingExports> self(this);
  run->onProgress = [self, noticeID](double) {
    if (self) self->tellProgress(noticeID);
  };
  run->onMissingMedia = [self, noticeID](const QStringList&) {
    if (self) self->tellProgress(noticeID);
  };
  // Its editor closing changes what the notice says of the project, and who may see it.
  run->onEditorClosed = [self, noticeID] {
    if (!self) return;
    self->tellProgress(noticeID);
    Q_EMIT self->runningChanged();
  };
  run->onFinished = [self, noticeID](const std::optional<QUrl>& file, std::exception_ptr error) {
    if (self) self->tellEnd(noticeID, file, error);
  };
  tellProgress(noticeID);
  Q_EMIT runningChanged();
}

QList<OutlivingExports::Running> OutlivingExports::running() const {
  QList<Running> running;
  for (const Kept& each : m_kept)
    running.append({each.run->projectName(), each.run->destination(), !isShownHere(*each.run)});
  return running;
}

std::shared_ptr<const OutlivingExport> OutlivingExports::agentsExport() const {
  if (!m_agentsLast || !isShownHere(*m_agentsLast)) return nullptr;
  return m_agentsLast;
}

void OutlivingExports::endWork() {
  assertMainThread();
  if (std::exchange(m_workEnded, true)) return;
  for (const Kept& each : m_kept) {
    const OutlivingExport& run = *each.run;
    if (!isShownHere(run) && run.origin().account) {
      keepForLater({*run.origin().account, run.projectName(), fileNameOf(run.destination()), ExportEnd::stopped, {}});
    }
  }
  for (const Kept& each : m_kept) each.run->cancel();
}

OutlivingExports::Kept* OutlivingExports::kept(const QString& noticeID) {
  const auto found =
      std::find_if(m_kept.begin(), m_kept.end(), [&](const Kept& each) { return each.noticeID == noticeID; });
  return found == m_kept.end() ? nullptr : &*found;
}

bool OutlivingExports::isShownHere(const OutlivingExport& run) const {
  // The editor it was put away in shows its project, and its progress dialog showed it there: the person at it sees
  // what the editor does, whoever is signed in.
  return run.isEditorOpen() || isShownHere(run.origin().account);
}

bool OutlivingExports::isShownHere(const std::optional<QString>& account) const {
  // An export started with nobody signed in is this computer's, and everyone here sees it.
  return !account || account == m_signedIn;
}

void OutlivingExports::post(const AppNotification& notice, const std::optional<QString>& account) {
  if (!m_notices.post) return;
  m_notices.post(notice);
  m_endNotices.insert(notice.id(), account);
}

void OutlivingExports::withdraw(const QString& noticeID) {
  m_endNotices.remove(noticeID);
  if (m_notices.withdraw) m_notices.withdraw(noticeID);
}

void OutlivingExports::tellProgress(const QString& noticeID) {
  Kept* each = kept(noticeID);
  if (!each || !m_notices.post) return;
  const OutlivingExport& run = *each->run;
  if (!isShownHere(run)) {
    // Its account has gone: nothing of it stays in sight of the next one.
    if (std::exchange(each->shown, false)) withdraw(noticeID);
    return;
  }
  if (each->progressDismissed || each->stoppedByThePerson) return;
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
    if (!self) return;
    Kept* dismissed = self->kept(noticeID);
    if (!dismissed) return;
    dismissed->shown = false;
    if (reason.type == AppNotification::DismissReason::Type::user) dismissed->progressDismissed = true;
  });
  notice.kind = AppNotification::Kind::info;
  notice.title = QStringLiteral("Exporting ") + quoted(run.projectName());
  const QString file = quoted(fileNameOf(run.destination()));
  // Said of the project as it is now: open again, or still open where its progress was put away.
  const bool projectOpen = run.isEditorOpen() || (m_openProject && *m_openProject == run.origin().projectID);
  notice.message = projectOpen ? QStringLiteral("The export to %1 goes on.").arg(file)
                               : QStringLiteral("The project has closed, and its export to %1 goes on.").arg(file);
  if (const QString missing = ExportEngine::missingMediaWarning(run.missingMedia()); !missing.isEmpty())
    notice.message += QLatin1Char(' ') + missing;
  notice.progress = AppNotification::Progress::determinate(run.progress());
  notice.dismissal = AppNotification::Dismissal::persistent();
  each->shown = true;
  m_notices.post(notice);
}

void OutlivingExports::tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error) {
  Kept* each = kept(noticeID);
  if (!each) return;
  const std::shared_ptr<OutlivingExport> run = each->run;
  const bool wasShown = each->shown;
  m_kept.erase(m_kept.begin() + (each - m_kept.data()));
  Q_EMIT runningChanged();
  const std::optional<QString> failure = error ? EditorExport::failureMessage(error) : std::nullopt;
  if (!error) {
    qCInfo(logEditor).noquote() << QStringLiteral("Export let go of by its editor finished \u2192 %1")
                                       .arg(file.value_or(run->destination()).toDisplayString(QUrl::PreferLocalFile));
  } else if (failure) {
    logNonFatal(logEditor(), QStringLiteral("Export let go of by its editor failed"), *failure);
  } else {
    qCInfo(logEditor).noquote() << QStringLiteral("Export let go of by its editor cancelled");
  }
  // Cancelled: by the person, who pressed for it, or by the end of the process's work, which keeps what its account
  // did not see (endWork).
  if (error && !failure) {
    if (wasShown) withdraw(noticeID);
    return;
  }
  if (m_workEnded) return;
  const ExportEnd end = failure ? ExportEnd::failed : ExportEnd::written;
  const QString fileName = fileNameOf(file.value_or(run->destination()));
  const QString detail = failure ? *failure : ExportEngine::missingMediaWarning(run->missingMedia());
  if (isShownHere(*run)) {
    post(endNotice(noticeID, end, run->projectName(), fileName, detail), run->origin().account);
    return;
  }
  // Ended while its account was away: told when it signs in again.
  if (wasShown) withdraw(noticeID);
  if (run->origin().account) keepForLater({*run->origin().account, run->projectName(), fileName, end, detail});
}

void OutlivingExports::keepForLater(const EndedWhileAway& ended) {
  if (!m_store) return;
  QList<EndedWhileAway> kept;
  try {
    kept = decodeJsonText<QList<EndedWhileAway>>(m_store->value(QLatin1String(kEndedWhileAwayKey)).toByteArray());
  } catch (const JsonCodingError& failure) {
    // Nothing that reads as a whole is kept; what follows is.
    if (m_store->contains(QLatin1String(kEndedWhileAwayKey)))
      logNonFatal(logEditor(), QStringLiteral("The exports kept for a later sign-in could not be read"),
                  QString::fromUtf8(failure.what()));
  }
  kept.append(ended);
  while (kept.size() > kMostEndedWhileAway) kept.removeFirst();
  m_store->setValue(QLatin1String(kEndedWhileAwayKey), encodeJsonText(kept, false));
  // On disk before anything else can end the process.
  m_store->sync();
}

void OutlivingExports::tellWhatEndedWhileAway() {
  if (!m_store || !m_signedIn || !m_store->contains(QLatin1String(kEndedWhileAwayKey))) return;
  QList<EndedWhileAway> kept;
  try {
    kept = decodeJsonText<QList<EndedWhileAway>>(m_store->value(QLatin1String(kEndedWhileAwayKey)).toByteArray());
  } catch (const JsonCodingError& failure) {
    logNonFatal(logEditor(), QStringLiteral("The exports kept for a later sign-in could not be read"),
                QString::fromUtf8(failure.what()));
    m_store->remove(QLatin1String(kEndedWhileAwayKey));
    m_store->sync();
    return;
  }
  QList<EndedWhileAway> others;
  for (const EndedWhileAway& ended : kept) {
    if (ended.account != *m_signedIn) {
      others.append(ended);
      continue;
    }
    const QString noticeID = QString::fromLatin1(kNoticeIDPrefix) + QString::number(m_nextNotice++);
    post(endNotice(noticeID, ended.end, ended.projectName, ended.fileName, ended.detail), ended.account);
  }
  if (others.size() == kept.size()) return;
  if (others.isEmpty()) {
    m_store->remove(QLatin1String(kEndedWhileAwayKey));
  } else {
    m_store->setValue(QLatin1String(kEndedWhileAwayKey), encodeJsonText(others, false));
  }
  m_store->sync();
}

QString OutlivingExports::quitTitle(const QList<Running>& exports) {
  if (exports.isEmpty()) return {};
  if (exports.size() > 1) return QStringLiteral("Quit and stop the exports under way?");
  if (exports.first().anotherAccounts) return QStringLiteral("Quit and stop an export under way?");
  return QStringLiteral("Quit and stop exporting \u201c%1\u201d?").arg(exports.first().projectName);
}

QString OutlivingExports::quitParagraph(const QList<Running>& exports) {
  const QList<Running> ours = named(exports, false);
  const QList<Running> others = named(exports, true);
  QStringList sentences;
  if (ours.size() == 1) {
    const QString file = quoted(fileNameOf(ours.first().destination));
    sentences.append(
        QStringLiteral("The export of %1 to %2 hasn\u2019t finished. Quitting stops it, and %2 is not written.")
            .arg(quoted(ours.first().projectName), file));
  } else if (!ours.isEmpty()) {
    QStringList names;
    for (const Running& each : ours) names.append(each.projectName);
    sentences.append(QStringLiteral("The exports of %1 haven\u2019t finished. Quitting stops them, and none of their "
                                    "files is written.")
                         .arg(namesJoined(names)));
  }
  // Another account's are counted, not named: their projects and files are that account's own. It hears at its next
  // sign-in that the quit stopped them.
  if (!others.isEmpty() && ours.isEmpty()) {
    sentences.append(others.size() == 1
                         ? QStringLiteral("An export started by an account that isn\u2019t signed in hasn\u2019t "
                                          "finished. Quitting stops it, and its file is not written.")
                         : QStringLiteral("Exports started by accounts that aren\u2019t signed in haven\u2019t "
                                          "finished. Quitting stops them, and none of their files is written."));
  } else if (!others.isEmpty()) {
    sentences.append(others.size() == 1
                         ? QStringLiteral("An export started by an account that isn\u2019t signed in hasn\u2019t "
                                          "finished either, and quitting stops it too.")
                         : QStringLiteral("Exports started by accounts that aren\u2019t signed in haven\u2019t "
                                          "finished either, and quitting stops them too."));
  }
  return sentences.join(QLatin1Char(' '));
}

QString OutlivingExports::quitChoice(const QList<Running>& exports) {
  if (exports.isEmpty()) return {};
  return exports.size() == 1 ? QStringLiteral("Choose Don\u2019t Quit to let it finish.")
                             : QStringLiteral("Choose Don\u2019t Quit to let them finish.");
}

std::optional<QString> OutlivingExports::signOutNote(const QList<Running>& exports) {
  // Another account's exports are not this sign-out's to name; they go on as they did.
  const QList<Running> ours = named(exports, false);
  if (ours.isEmpty()) return std::nullopt;
  QStringList names;
  for (const Running& each : ours) names.append(each.projectName);
  return ours.size() == 1
             ? QStringLiteral("The export of %1 goes on after you sign out. The next time you sign in on this computer, "
                              "you\u2019ll see how it\u2019s going or how it ended.")
                   .arg(namesJoined(names))
             : QStringLiteral("The exports of %1 go on after you sign out. The next time you sign in on this computer, "
                              "you\u2019ll see how they\u2019re going or how they ended.")
                   .arg(namesJoined(names));
}

}  // namespace vorn
