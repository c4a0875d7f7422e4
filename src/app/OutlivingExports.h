#pragma once

#include "app/AppNotification.h"
#include "storage/CloudLinkage.h"

#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QSettings;

namespace vorn {

class AppState;
class OutlivingExport;
struct ExportOrigin;

// The exports that run on without their editors showing them: their progress put away (Escape on the progress
// dialog), or their editors closed (Close Project, a sign-out, a link that leaves the editor). The window says of each
// that it goes on and how far it has got, with a way to stop it (one notice for all of them, kRunningNoticeID), and
// then how it ended. The quit asks before it stops
// them, and the sign-out says they go on (both from `running`). When the process's work ends they stop, and one handed
// on after that stops at once.
//
// Each export belongs to the account signed in as it started. One started with nobody signed in belongs to the
// account whose project it is: the one its project's cloud link names, or for a link that names none, the account
// whose cloud list holds the project (CloudLinkage::isAnotherAccountsFor), as a change made signed out does; only one
// of a project linked to no cloud belongs to this computer, and everyone here sees it. Its notices show only while
// its account is signed in, or while the editor it was put away in is still open; another account (and one whose
// list has not yet said whose it is) neither sees its names nor can stop it, and the quit's question counts it without
// naming it. What ends while its account is away is kept in the settings and told at that account's next sign-in, in
// this launch or a later one, until it has been seen; every export the end of the process's work stops is kept the
// same way, as stopped, and told at the next launch to its account (this computer's to whoever is there). The agent
// follows the last export it started here (`agentsExport`) under the same rule.
//
// The root state owns it and hands it to every editor it makes; the application gives it the window's notices and
// the settings, and has it follow the root state's account and open project. Main thread.
class OutlivingExports : public QObject {
  Q_OBJECT
 public:
  // A running export as the questions name it.
  struct Running {
    QString projectName;
    QUrl destination;
    // Another account's, not signed in now: the questions count it without naming it.
    bool anotherAccounts = false;
    friend bool operator==(const Running&, const Running&) = default;
  };
  // How an export ended, as kept for an account away.
  enum class End { written, failed, stopped };
  struct Notices {
    std::function<void(const AppNotification&)> post;
    std::function<void(const QString& id)> withdraw;
  };
  static constexpr char kNoticeIDPrefix[] = "export.goesOn.";
  // The one notice of the exports under way: it shows one of them at a time, its Cancel Export at hand, and pages
  // through the others (Next Export). It stands above the window's ordinary notices, so that however many of those
  // wait, every export under way can be seen and stopped.
  static constexpr char kRunningNoticeID[] = "export.goesOn.running";
  // The exports that ended while their accounts were away, until each account has seen them: the notice that tells one
  // dismissed, or in view for kEndSeenSeconds. One told but not yet seen (beyond the notices in view, or the process
  // gone first) is told again at the next sign-in.
  static constexpr char kEndedWhileAwayKey[] = "exportsEndedWhileAway";
  static constexpr double kEndSeenSeconds = 8;
  // At most this many are kept for each account (and for each cloud project whose account is not yet known, and for
  // this computer), its oldest going first: one account's ends never push out another's.
  static constexpr int kMostEndedWhileAway = 20;

  explicit OutlivingExports(QObject* parent = nullptr);
  ~OutlivingExports() override;

  void setNotices(Notices notices) { m_notices = std::move(notices); }
  // Where what ends while its account is away is kept for that account's next sign-in; none keeps nothing.
  void setStore(QSettings* settings) { m_store = settings; }
  // Follows the account `state` has signed in and the project it has open from now on.
  void follow(AppState& state);
  // The account signed in now with what its cloud lists (none: nobody), and the project open now.
  void setSignedInAccount(const std::optional<SignedInAccount>& account);
  void setOpenProject(const std::optional<QUuid>& projectID);

  // Takes on an export its editor no longer shows: it runs on, told in the window.
  void receive(std::shared_ptr<OutlivingExport> run);
  QList<Running> running() const;
  // The last export the agent started and the editor let go of, while the account signed in may see it; null
  // otherwise. Kept after its end until the agent starts another.
  std::shared_ptr<const OutlivingExport> agentsExport() const;
  void forgetAgentsExport() { m_agentsLast.reset(); }
  // The process's work ends: every export still running stops, and so does every one handed on from now. Each is kept
  // as stopped for the next launch of its account (this computer's for whoever is there), on disk before this returns.
  void endWork();

  // What the quit's question says of the exports a quit would stop: its title, the paragraph that names (or, for
  // another account's, counts) them, and the choice that keeps them; empty for none.
  static QString quitTitle(const QList<Running>& exports);
  static QString quitParagraph(const QList<Running>& exports);
  static QString quitChoice(const QList<Running>& exports);
  // The sentences that tell a person signing out that the exports they started go on; none for none.
  static std::optional<QString> signOutNote(const QList<Running>& exports);

 Q_SIGNALS:
  // An export came or ended, or whose exports are named here changed.
  void runningChanged();

 private:
  struct Kept {
    std::shared_ptr<OutlivingExport> run;
    QString noticeID;
    // The person put its progress away: its end is still told.
    bool progressDismissed = false;
    // The person stopped it: its progress is not told again, and its end (cancelled) takes its notice away.
    bool stoppedByThePerson = false;
    // The end of the process's work stopped it and kept it as stopped.
    bool keptAsStopped = false;
  };
  struct EndedWhileAway;
  Kept* kept(const QString& noticeID);
  // Whether the account signed in now may see this export.
  bool isShownHere(const OutlivingExport& run) const;
  // Whether the account signed in now may see what was told to `account` (none: to everyone here).
  bool isShownHere(const std::optional<QString>& account) const;
  // Whether the export is the account's signed in now by its origin, its editor aside.
  bool isSignedInAccounts(const ExportOrigin& origin) const;
  // The account its end is told to now: its owner's, or, for one whose owner only a cloud list says, the account
  // signed in that the list names; none for this computer's.
  std::optional<QString> toldAccount(const OutlivingExport& run) const;
  // Its end as kept for its owner's next sign-in.
  static EndedWhileAway keptEnd(const OutlivingExport& run, End end, const QString& fileName, const QString& detail);
  // The exports under way that the account signed in may see, that the person neither put away nor stopped.
  std::vector<const Kept*> runningInSight() const;
  // Says in the running notice how the exports in sight go, or takes it away when none is.
  void tellRunning();
  void showNextRunning();
  void tellEnd(const QString& noticeID, const std::optional<QUrl>& file, std::exception_ptr error);
  void post(const AppNotification& notice, const std::optional<QString>& account);
  // Keeps ends for their accounts' next sign-ins (each owner's oldest going first past kMostEndedWhileAway), on disk
  // before it returns; `replacing`, kept earlier, goes.
  void keepForLater(const QList<EndedWhileAway>& ended, const EndedWhileAway* replacing = nullptr);
  QList<EndedWhileAway> readKept(bool dropUnreadable);
  // Tells what was kept for the account signed in now, and what this computer's is, that is not in sight already.
  void tellWhatEndedWhileAway();
  // The kept end told under `noticeID` has been seen: it is forgotten.
  void forgetSeen(const QString& noticeID);

  Notices m_notices;
  QSettings* m_store = nullptr;
  std::vector<Kept> m_kept;
  // The account each end notice still up was told to (none: to everyone here).
  QHash<QString, std::optional<QString>> m_endNotices;
  // The kept ends told and not yet seen, by their notices.
  QHash<QString, EndedWhileAway> m_toldKept;
  // The export the running notice shows, and whether it is up.
  QString m_runningShown;
  bool m_runningUp = false;
  std::shared_ptr<OutlivingExport> m_agentsLast;
  std::optional<SignedInAccount> m_signedIn;
  std::optional<QUuid> m_openProject;
  QMetaObject::Connection m_followedEditor;
  std::uint64_t m_nextNotice = 0;
  bool m_workEnded = false;
};

}  // namespace vorn
