#include "app/OutlivingExports.h"

#include "app/ActiveEditor.h"
#include "app/AppState.h"
#include "cloud/CloudProjectsService.h"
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

template <>
struct JsonEnumTraits<OutlivingExports::End> {
  static constexpr const char* typeName = "ExportEnd";
  static std::optional<OutlivingExports::End> fromText(QStringView text) {
    if (text == u"written") return OutlivingExports::End::written;
    if (text == u"failed") return OutlivingExports::End::failed;
    if (text == u"stopped") return OutlivingExports::End::stopped;
    return std::nullopt;
  }
  static QString toText(OutlivingExports::End end) {
    switch (end) {
      case OutlivingExports::End::written:
        return QStringLiteral("written");
      case OutlivingExports::End::failed:
        return QStringLiteral("failed");
      case OutlivingExports::End::stopped:
        return QStringLiteral("stopped");
    }
    return {};
  }
};

// The end of an export whose account was not signed in, told at its next sign-in.
struct OutlivingExports::EndedWhileAway {
  // Whose it is: the account; for one whose project's link names no account, none, and the cloud project whose
  // account's list holds it; neither for this computer's, told to whoever is here.
  std::optional<QString> account;
  std::optional<QUuid> cloudProjectID;
  QString projectName;
  // The written (or unwritten) file's name, as the notices show it.
  QString fileName;
  End end = End::written;
  // Written: what the file lacks (its gaps) and what it holds of its pictures' colours, if anything; failed: why.
  QString detail;

  static EndedWhileAway fromJson(const JsonObjectReader& reader) {
    EndedWhileAway ended;
    ended.account = reader.getOptional<QString>("account");
    ended.cloudProjectID = reader.getOptional<QUuid>("cloudProjectID");
    ended.projectName = reader.get<QString>("projectName");
    ended.fileName = reader.get<QString>("fileName");
    ended.end = reader.get<End>("end");
    ended.detail = reader.getOr<QString>("detail", QString());
    return ended;
  }
  void toJson(JsonObjectWriter& writer) const {
    writer.putIfPresent("account", account);
    writer.putIfPresent("cloudProjectID", cloudProjectID);
    writer.put("detail", detail);
    writer.put("end", end);
    writer.put("fileName", fileName);
    writer.put("projectName", projectName);
  }
  friend bool operator==(const EndedWhileAway&, const EndedWhileAway&) = default;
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
AppNotification endNotice(const QString& noticeID, OutlivingExports::End end, const QString& projectName,
                          const QString& fileName, const QString& detail,
                          AppNotification::DismissCallback onDismiss = {}) {
  AppNotification notice(noticeID, {}, true, std::move(onDismiss));
  notice.dismissal = AppNotification::Dismissal::persistent();
  switch (end) {
    case OutlivingExports::End::written:
      notice.kind = detail.isEmpty() ? AppNotification::Kind::success : AppNotification::Kind::warning;
      notice.title = QStringLiteral("Export complete");
      notice.message = QStringLiteral("%1 is exported to %2.").arg(quoted(projectName), quoted(fileName));
      if (!detail.isEmpty()) notice.message += QLatin1Char(' ') + detail;
      break;
    case OutlivingExports::End::failed:
      notice.kind = AppNotification::Kind::error;
      notice.title = QStringLiteral("Export failed");
      notice.message =
          QStringLiteral("%1 wasn't exported to %2. %3").arg(quoted(projectName), quoted(fileName), detail);
      break;
    case OutlivingExports::End::stopped:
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
    each.run->onNarrowedColours = nullptr;
    each.run->onEditorClosed = nullptr;
    each.run->onFinished = nullptr;
    each.run->cancel();
  }
}

void OutlivingExports::follow(AppState& state) {
  const QPointer<AppState> followed(&state);
  // Whose a project linked with no account is follows what the account's cloud lists, as soon as it has listed it.
  const auto account = [followed]() -> std::optional<SignedInAccount> {
    if (!followed || !followed->currentUser()) return std::nullopt;
    const QString id = followed->currentUser()->id;
    const CloudProjectsService& cloud = followed->cloudProjects();
    return SignedInAccount{id, cloud.accountID() == id ? cloud.listedProjectIDs() : std::nullopt};
  };
  const auto openProject = [followed]() -> std::optional<QUuid> {
    ActiveEditor* editor = followed ? followed->activeEditorState() : nullptr;
    return editor ? editor->projectID() : std::nullopt;
  };
  setSignedInAccount(account());
  setOpenProject(openProject());
  // What this computer's exports left at the last launch is told whoever is here now.
  tellWhatEndedWhileAway();
  connect(&state, &AppState::currentUserChanged, this, [this, account] { setSignedInAccount(account()); });
  connect(&state.cloudProjects(), &CloudProjectsService::remoteProjectsChanged, this,
          [this, account] { setSignedInAccount(account()); });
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

void OutlivingExports::setSignedInAccount(const std::optional<SignedInAccount>& account) {
  assertMainThread();
  if (account == m_signedIn) return;
  m_signedIn = account;
  // What another account was told goes with it: it named that account's projects and files.
  for (auto told = m_endNotices.begin(); told != m_endNotices.end();) {
    if (isShownHere(told.value())) {
      ++told;
      continue;
    }
    // A kept end it had not seen yet is told again at its next sign-in.
    m_toldKept.remove(told.key());
    const QString noticeID = told.key();
    told = m_endNotices.erase(told);
    if (m_notices.withdraw) m_notices.withdraw(noticeID);
  }
  tellRunning();
  tellWhatEndedWhileAway();
  Q_EMIT runningChanged();
}

void OutlivingExports::setOpenProject(const std::optional<QUuid>& projectID) {
  assertMainThread();
  if (projectID == m_openProject) return;
  m_openProject = projectID;
  tellRunning();
}

void OutlivingExports::receive(std::shared_ptr<OutlivingExport> run) {
  assertMainThread();
  if (!run || run->hasEnded()) return;
  if (m_workEnded) {
    // An editor closing as the process ends hands on what it still ran: it stops here, and its account hears so.
    keepForLater({keptEnd(*run, End::stopped, fileNameOf(run->destination()), {})});
    run->cancel();
    return;
  }
  const QString noticeID = QString::fromLatin1(kNoticeIDPrefix) + QString::number(m_nextNotice++);
  m_kept.push_back({run, noticeID});
  if (run->origin().startedByAgent) m_agentsLast = run;
  const QPointer<OutlivingExports> self(this);
  run->onProgress = [self](double) {
    if (self) self->tellRunning();
  };
  run->onMissingMedia = [self](const QStringList&) {
    if (self) self->tellRunning();
  };
  run->onNarrowedColours = [self](const QStringList&) {
    if (self) self->tellRunning();
  };
  // Its editor closing changes what the notice says of the project, and who may see it.
  run->onEditorClosed = [self] {
    if (!self) return;
    self->tellRunning();
    Q_EMIT self->runningChanged();
  };
  run->onFinished = [self, noticeID](const std::optional<QUrl>& file, std::exception_ptr error) {
    if (self) self->tellEnd(noticeID, file, error);
  };
  // The one just handed on is what the person has in mind: the notice shows it.
  m_runningShown = noticeID;
  tellRunning();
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
  // Whoever could see them, their accounts hear at the next launch that the end stopped them: one write for all, on
  // disk before the exports stop.
  QList<EndedWhileAway> stopped;
  for (Kept& each : m_kept) {
    // One the person stopped is gone as they asked; its end only has not come yet.
    if (each.stoppedByThePerson) continue;
    stopped.append(keptEnd(*each.run, End::stopped, fileNameOf(each.run->destination()), {}));
    each.keptAsStopped = true;
  }
  if (!stopped.isEmpty()) keepForLater(stopped);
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
  return run.isEditorOpen() || isSignedInAccounts(run.origin());
}

bool OutlivingExports::isShownHere(const std::optional<QString>& account) const {
  // What was told to everyone here stays; what was told to an account, while it is signed in.
  return !account || (m_signedIn && *account == m_signedIn->id);
}

bool OutlivingExports::isSignedInAccounts(const ExportOrigin& origin) const {
  if (origin.account) return m_signedIn && *origin.account == m_signedIn->id;
  // Started with nobody signed in: the project's, whose link or list says it (until its list has come, nobody's).
  if (origin.projectLink) return m_signedIn && !origin.projectLink->isAnotherAccountsFor(*m_signedIn);
  // A project linked to no cloud is this computer's.
  return true;
}

std::optional<QString> OutlivingExports::toldAccount(const OutlivingExport& run) const {
  const ExportOrigin& origin = run.origin();
  if (origin.account) return origin.account;
  if (!origin.projectLink) return std::nullopt;
  if (origin.projectLink->accountID) return origin.projectLink->accountID;
  if (m_signedIn && !origin.projectLink->isAnotherAccountsFor(*m_signedIn)) return m_signedIn->id;
  return std::nullopt;
}

OutlivingExports::EndedWhileAway OutlivingExports::keptEnd(const OutlivingExport& run, End end,
                                                           const QString& fileName, const QString& detail) {
  EndedWhileAway ended;
  const ExportOrigin& origin = run.origin();
  ended.account = origin.account;
  if (!ended.account && origin.projectLink) {
    ended.account = origin.projectLink->accountID;
    if (!ended.account) ended.cloudProjectID = origin.projectLink->projectID;
  }
  ended.projectName = run.projectName();
  ended.fileName = fileName;
  ended.end = end;
  ended.detail = detail;
  return ended;
}

void OutlivingExports::post(const AppNotification& notice, const std::optional<QString>& account) {
  if (!m_notices.post) return;
  m_notices.post(notice);
  m_endNotices.insert(notice.id(), account);
}

namespace {

// What the notices say of what an export found, in the words its editor's progress card says it.
QString findingsSaid(const OutlivingExport& run) {
  QStringList said;
  for (const QString& each : {ExportEngine::missingMediaWarning(run.missingMedia()),
                              ExportEngine::narrowedColoursWarning(run.narrowedColours())}) {
    if (!each.isEmpty()) said.append(each);
  }
  return said.join(QLatin1Char(' '));
}

}  // namespace

std::vector<const OutlivingExports::Kept*> OutlivingExports::runningInSight() const {
  std::vector<const Kept*> inSight;
  for (const Kept& each : m_kept) {
    if (isShownHere(*each.run) && !each.progressDismissed && !each.stoppedByThePerson) inSight.push_back(&each);
  }
  return inSight;
}

void OutlivingExports::tellRunning() {
  if (!m_notices.post) return;
  const std::vector<const Kept*> inSight = runningInSight();
  if (inSight.empty()) {
    // Its account has gone, or nothing runs that it may see: nothing of it stays in sight of the next one.
    m_runningShown.clear();
    if (std::exchange(m_runningUp, false) && m_notices.withdraw)
      m_notices.withdraw(QString::fromLatin1(kRunningNoticeID));
    return;
  }
  const auto shownAt =
      std::find_if(inSight.begin(), inSight.end(), [&](const Kept* each) { return each->noticeID == m_runningShown; });
  const qsizetype place = shownAt == inSight.end() ? 0 : shownAt - inSight.begin();
  const Kept& shown = *inSight[place];
  m_runningShown = shown.noticeID;
  const OutlivingExport& run = *shown.run;
  const QPointer<OutlivingExports> self(this);
  const QString noticeID = shown.noticeID;
  const std::weak_ptr<OutlivingExport> stoppable = shown.run;
  // The notice stays while others run: the stop takes it to the next one, or away.
  QList<AppNotification::Action> actions{{QStringLiteral("cancel-export"), QStringLiteral("Cancel Export"),
                                          AppNotification::Action::Role::secondary, false, [self, noticeID, stoppable] {
                                            if (!self) return;
                                            Kept* stopped = self->kept(noticeID);
                                            if (!stopped) return;
                                            stopped->stoppedByThePerson = true;
                                            if (const std::shared_ptr<OutlivingExport> stoppedRun = stoppable.lock())
                                              stoppedRun->cancel();
                                            self->tellRunning();
                                          }}};
  // With more than one in sight the second button pages on, so that each one's progress and its Cancel Export can
  // be reached; there is then no Dismiss, which would put only the one shown away.
  if (inSight.size() > 1) {
    actions.append({QStringLiteral("next-export"), QStringLiteral("Next Export"),
                    AppNotification::Action::Role::secondary, false, [self] {
                      if (self) self->showNextRunning();
                    }});
  }
  AppNotification notice(QString::fromLatin1(kRunningNoticeID), actions, true,
                         [self, noticeID](const AppNotification::DismissReason& reason) {
                           if (!self) return;
                           // Withdrawn here: nothing the person did.
                           if (reason.type == AppNotification::DismissReason::Type::programmatic) return;
                           self->m_runningUp = false;
                           if (Kept* dismissed = self->kept(noticeID)) dismissed->progressDismissed = true;
                           self->tellRunning();
                         });
  notice.kind = AppNotification::Kind::info;
  notice.title = QStringLiteral("Exporting ") + quoted(run.projectName());
  if (inSight.size() > 1)
    notice.title = *notice.title + QStringLiteral(" (%1 of %2)").arg(place + 1).arg(inSight.size());
  const QString file = quoted(fileNameOf(run.destination()));
  // Said of the project as it is now: open again, or still open where its progress was put away.
  const bool projectOpen = run.isEditorOpen() || (m_openProject && *m_openProject == run.origin().projectID);
  notice.message = projectOpen ? QStringLiteral("The export to %1 goes on.").arg(file)
                               : QStringLiteral("The project has closed, and its export to %1 goes on.").arg(file);
  if (const QString found = findingsSaid(run); !found.isEmpty()) notice.message += QLatin1Char(' ') + found;
  notice.progress = AppNotification::Progress::determinate(run.progress());
  notice.dismissal = AppNotification::Dismissal::persistent();
  notice.priority = AppNotification::Priority::high;
  m_runningUp = true;
  m_notices.post(notice);
}

void OutlivingExports::showNextRunning() {
  const std::vector<const Kept*> inSight = runningInSight();
  if (inSight.empty()) return tellRunning();
  const auto shownAt =
      std::find_if(inSight.begin(), inSight.end(), [&](const Kept* each) { return each->noticeID == m_runningShown; });
  const qsizetype next = shownAt == inSight.end() ? 0 : (shownAt - inSight.begin() + 1) % qsizetype(inSight.size());
  m_runningShown = inSight[next]->noticeID;
  tellRunning();
}

void OutlivingExports::tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error) {
  Kept* each = kept(noticeID);
  if (!each) return;
  const std::shared_ptr<OutlivingExport> run = each->run;
  const bool keptAsStopped = each->keptAsStopped;
  m_kept.erase(m_kept.begin() + (each - m_kept.data()));
  // The running notice goes on to the others, or goes; none is told once the process's work has ended.
  if (!m_workEnded) tellRunning();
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
  // Cancelled: by the person, who pressed for it, or by the end of the process's work, which kept it (endWork).
  if (error && !failure) return;
  const End end = failure ? End::failed : End::written;
  const QString fileName = fileNameOf(file.value_or(run->destination()));
  const QString detail = failure ? *failure : findingsSaid(*run);
  if (m_workEnded) {
    // It ended of itself as the end began, before the end's stop reached it: its account hears how it truly ended.
    const EndedWhileAway stopped = keptEnd(*run, End::stopped, fileNameOf(run->destination()), {});
    if (keptAsStopped) keepForLater({keptEnd(*run, end, fileName, detail)}, &stopped);
    return;
  }
  if (isShownHere(*run)) {
    post(endNotice(noticeID, end, run->projectName(), fileName, detail), toldAccount(*run));
    return;
  }
  // Ended while its account was away: told when it signs in again.
  keepForLater({keptEnd(*run, end, fileName, detail)});
}

QList<OutlivingExports::EndedWhileAway> OutlivingExports::readKept(bool dropUnreadable) {
  if (!m_store || !m_store->contains(QLatin1String(kEndedWhileAwayKey))) return {};
  try {
    return decodeJsonText<QList<EndedWhileAway>>(m_store->value(QLatin1String(kEndedWhileAwayKey)).toByteArray());
  } catch (const JsonCodingError& failure) {
    logNonFatal(logEditor(), QStringLiteral("The exports kept for a later sign-in could not be read"),
                QString::fromUtf8(failure.what()));
    // Nothing that reads as a whole is kept; what follows is.
    if (dropUnreadable) {
      m_store->remove(QLatin1String(kEndedWhileAwayKey));
      m_store->sync();
    }
    return {};
  }
}

void OutlivingExports::keepForLater(const QList<EndedWhileAway>& ended, const EndedWhileAway* replacing) {
  if (!m_store) return;
  QList<EndedWhileAway> kept = readKept(false);
  if (replacing) {
    const qsizetype at = kept.lastIndexOf(*replacing);
    if (at >= 0) kept.removeAt(at);
  }
  kept.append(ended);
  // Each owner's oldest go past its own bound, never another's: an account signed in here for a while would push out
  // all that another has not seen yet. One whose account is not known yet is its cloud project's.
  const auto owner = [](const EndedWhileAway& each) {
    if (each.account) return QStringLiteral("account ") + *each.account;
    if (each.cloudProjectID) return QStringLiteral("cloud project ") + each.cloudProjectID->toString();
    return QString();
  };
  QHash<QString, int> counts;
  for (const EndedWhileAway& each : std::as_const(kept)) ++counts[owner(each)];
  for (qsizetype i = 0; i < kept.size();) {
    int& count = counts[owner(kept[i])];
    if (count > kMostEndedWhileAway) {
      --count;
      kept.removeAt(i);
    } else {
      ++i;
    }
  }
  m_store->setValue(QLatin1String(kEndedWhileAwayKey), encodeJsonText(kept, false));
  // On disk before anything else can end the process.
  m_store->sync();
}

void OutlivingExports::tellWhatEndedWhileAway() {
  if (!m_store || !m_notices.post) return;
  const QList<EndedWhileAway> kept = readKept(true);
  // What is in sight already is not told twice; two alike kept are two notices.
  QList<EndedWhileAway> inSight = m_toldKept.values();
  for (const EndedWhileAway& ended : kept) {
    // The account's own; one of a project its list holds; or this computer's, told to whoever is here.
    const bool ours = ended.account ? m_signedIn && *ended.account == m_signedIn->id
                      : ended.cloudProjectID
                          ? m_signedIn && m_signedIn->listedCloudProjects &&
                                m_signedIn->listedCloudProjects->contains(*ended.cloudProjectID)
                          : true;
    if (!ours) continue;
    if (const qsizetype at = inSight.indexOf(ended); at >= 0) {
      inSight.removeAt(at);
      continue;
    }
    const QString noticeID = QString::fromLatin1(kNoticeIDPrefix) + QString::number(m_nextNotice++);
    const std::optional<QString> account =
        ended.account ? ended.account : ended.cloudProjectID ? std::optional<QString>(m_signedIn->id) : std::nullopt;
    // Kept until it has been seen: dismissed by the person, or in view long enough. Withdrawn (its account gone), or
    // the process gone first, it is told again.
    const QPointer<OutlivingExports> self(this);
    AppNotification notice = endNotice(noticeID, ended.end, ended.projectName, ended.fileName, ended.detail,
                                       [self, noticeID](const AppNotification::DismissReason& reason) {
                                         if (!self) return;
                                         if (reason.type == AppNotification::DismissReason::Type::programmatic) {
                                           self->m_toldKept.remove(noticeID);
                                           return;
                                         }
                                         self->forgetSeen(noticeID);
                                       });
    notice.seen = AppNotification::Seen{kEndSeenSeconds, [self, noticeID] {
                                          if (self) self->forgetSeen(noticeID);
                                        }};
    m_toldKept.insert(noticeID, ended);
    post(notice, account);
  }
}

void OutlivingExports::forgetSeen(const QString& noticeID) {
  const auto told = m_toldKept.constFind(noticeID);
  if (told == m_toldKept.cend()) return;
  const EndedWhileAway seen = *told;
  m_toldKept.erase(told);
  if (!m_store) return;
  QList<EndedWhileAway> kept = readKept(false);
  const qsizetype at = kept.indexOf(seen);
  if (at < 0) return;
  kept.removeAt(at);
  if (kept.isEmpty()) {
    m_store->remove(QLatin1String(kEndedWhileAwayKey));
  } else {
    m_store->setValue(QLatin1String(kEndedWhileAwayKey), encodeJsonText(kept, false));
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
