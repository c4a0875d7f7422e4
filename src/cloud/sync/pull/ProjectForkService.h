#pragma once

#include "cloud/CloudProjectsService.h"
#include "cloud/download/ProjectDownloader.h"
#include "cloud/sync/ProjectFork.h"
#include "cloud/sync/pull/ProjectPuller.h"
#include "model/Project.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace vorn {

// Why a fork stopped. Each kind carries a text for the log: the cause, or the pull's outcome for `repointFailed`
// (the copy then exists locally and in the cloud, and the source bundle keeps its work).
class ProjectForkError : public std::exception {
 public:
  enum class Kind { originalUnreadable, copyFailed, repointFailed };
  ProjectForkError(Kind kind, QString text);
  static ProjectForkError originalUnreadable(QString text) { return {Kind::originalUnreadable, std::move(text)}; }
  static ProjectForkError copyFailed(QString text) { return {Kind::copyFailed, std::move(text)}; }
  static ProjectForkError repointFailed(QString text) { return {Kind::repointFailed, std::move(text)}; }
  Kind kind() const { return m_kind; }
  const QString& text() const { return m_text; }
  const char* what() const noexcept override { return m_what.constData(); }
  friend bool operator==(const ProjectForkError& a, const ProjectForkError& b) {
    return a.m_kind == b.m_kind && a.m_text == b.m_text;
  }

 private:
  Kind m_kind;
  QString m_text;
  QByteArray m_what;
};

// Saves this computer's diverged work on a cloud project as a separate project instead of throwing either side
// away: it copies the source bundle to a new bundle named "<name> (conflicted copy - <device>, <date>)" with a new
// identity and no cloud linkage, registers it with the library, pushes it as a new cloud project, and only then
// pulls the server's head into the source bundle. The sync engine reaches it through the editor's divergence
// callback; the editor makes a fresh service for each fork. Main thread; the copying runs on the thread pool.
class ProjectForkService {
 public:
  struct Exchanges {
    // Creates the copy's cloud project and pushes the copy as its first revision; answers the project's id.
    std::function<QCoro::Task<QUuid>(QString bundlePath, QString name)> createAndPush;
    // Brings the source bundle to the server's head, counting as pushed the project modification time that the copy
    // was taken at, so that an edit saved after the copy makes the pull answer `diverged`. Never throws.
    std::function<QCoro::Task<ProjectPuller::Outcome>(QString bundlePath, QDateTime copiedModifiedAt)> pull;
  };
  // What the live exchanges are made of; tests aim them at a session of their own.
  struct LiveCalls {
    // A cloud projects service of the fork's own; required.
    std::function<std::unique_ptr<CloudProjectsService>()> makeCloudProjectsService;
    std::function<ProjectPuller::Exchanges(QUuid projectID)> pullerExchanges;
    ProjectPuller::Sleeper pullerSleeper = &APIClient::retrySleep;
  };
  // The copy's bundle and project.
  struct Copy {
    QString bundlePath;
    Project project;
  };

  static constexpr int kLastBundleNumber = 998;

  // Copies go to the folder `libraryDirectory` names and are registered by `registerInLibrary`.
  ProjectForkService(Exchanges exchanges, std::function<QString()> libraryDirectory,
                     ProjectDownloader::RegisterInLibrary registerInLibrary);
  // Copies go to the user's preferred projects folder, else `library`'s, and are registered the downloader's way
  // (noted as recent in `library`), which outlives the service.
  ProjectForkService(Exchanges exchanges, ProjectsLibrary& library);

  // Over the shared session, `library` and the shared linkage repair journal.
  static Exchanges liveExchanges(ProjectsLibrary& library);
  static Exchanges liveExchanges(LiveCalls calls);

  // Throws ProjectForkError, or what createAndPush throws.
  QCoro::Task<ProjectFork> fork(QString bundlePath, QString deviceName, QDateTime now);
  // A copy of the bundle on this computer alone, with a new identity and no cloud linkage, registered with the
  // library: another account's cloud project becomes one of the signed-in account's own this way. Nothing goes to the
  // cloud. Named copyName(), numbered from 2 when a project the library lists, or a bundle in the copies' folder,
  // already bears that name: each copy saved is told apart from the others by its name. Throws ProjectForkError.
  QCoro::Task<Copy> saveLocalCopy(QString bundlePath);

  // "<name> (copy)", and "<name> (copy <number>)" from 2; a blank name is "Untitled Project".
  static QString copyName(const QString& projectName, int number = 1);

  // "<name> (conflicted copy - <device>, d MMM yyyy)", the date in `zone` (the system's by default); a blank name
  // is "Untitled Project", a blank device leaves its part out.
  static QString conflictedCopyName(const QString& projectName, const QString& deviceName, const QDateTime& date,
                                    const QTimeZone& zone = QTimeZone::systemTimeZone());
  // Blocking. Throws ProjectForkError::copyFailed; leaves no staging folder behind.
  static Copy copyBundle(const QString& sourceBundle, const QString& name, const QString& folder);
  // The first of "<base>.vornproj", "<base> 2.vornproj" … "<base> 998.vornproj" at whose path nothing exists; the
  // base is the bundle base name of `name`. Throws ProjectForkError::copyFailed when all are taken.
  static QString freeBundlePath(const QString& name, const QString& folder);
  // The bundle's project with absolute asset locations. Blocking; throws what reading throws.
  static Project readProject(const QString& bundlePath);
  // ".vorn-fork-<UPPER-CASE UUID>.vornproj-partial".
  static QString stagingFolderName(const QUuid& id);

  // The bundle's cloud linkage and its project's modification time; none when either cannot be read.
  struct LinkageRead {
    CloudLinkage linkage;
    QDateTime modifiedAt;
  };
  static std::optional<LinkageRead> readCloudLinkage(const QString& bundlePath);

 private:
  // The source read, its copy made under the name `nameOf` gives it and registered with the library.
  struct Copied {
    Project source;
    Copy copy;
    QString name;
  };
  // The copy's name for its source and the folder it goes to; called on a pool thread.
  using NameOf = std::function<QString(const Project& source, const QString& folder)>;
  // Throws ProjectForkError.
  QCoro::Task<Copied> copyIntoLibrary(QString bundlePath, NameOf nameOf);

  Exchanges m_exchanges;
  std::function<QString()> m_libraryDirectory;
  ProjectDownloader::RegisterInLibrary m_registerInLibrary;
  // The name and bundle path of each project the library lists; none without a library.
  std::function<QList<std::pair<QString, QString>>()> m_listedProjects;
};

}  // namespace vorn
