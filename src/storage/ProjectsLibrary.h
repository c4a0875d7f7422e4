#pragma once

#include "model/Project.h"
#include "model/ProjectResolution.h"
#include "storage/CloudLinkage.h"
#include "storage/OpeningTimeline.h"
#include "storage/ProjectDocumentIO.h"
#include "storage/ProjectListingMetadata.h"
#include "storage/ProjectStub.h"
#include "storage/ProjectStubCache.h"
#include "storage/SaveScheduler.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSettings>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace vorn {

// The register of local projects: where bundles can be found (the library folder, the preferred and
// older project folders, the recently opened bundles), the last listing of them, and the project-level
// file operations (open, list, create, edit, re-thumbnail, delete). One shared instance lives for the
// whole process; its members run on the main thread and do their file work in the background.
// Places on disk are compared by their location key (links resolved), so one bundle reached two ways
// counts once.
class ProjectsLibrary : public QObject {
  Q_OBJECT

 public:
  static constexpr int kMaxRecentProjects = 50;
  // Inside the library root: what the listings read of each bundle, kept between sessions.
  static constexpr const char* kListingCacheFileName = ".listing-cache.json";
  static constexpr qint64 kAccountMigrationVersion = 1;

  // What a scan found: the stubs in listing order, and the location keys of the recent bundles among them.
  struct ScanResult {
    QList<ProjectStub> stubs;
    QSet<QString> resolvedRecentKeys;
  };

  // Where a project's local bundle is, for the cloud code.
  struct LocalBundleLookup {
    std::optional<QUrl> found;  // nothing: not in the library
    friend bool operator==(const LocalBundleLookup&, const LocalBundleLookup&) = default;
  };

  // How an edit treats the thumbnail: replace it from an image file, keep it, or remove it.
  struct ThumbnailEdit {
    enum class Kind { replace, keep, remove };
    Kind kind = Kind::keep;
    QString imagePath;  // for replace
    static ThumbnailEdit replace(QString path) { return {Kind::replace, std::move(path)}; }
    static ThumbnailEdit keep() { return {Kind::keep, {}}; }
    static ThumbnailEdit remove() { return {Kind::remove, {}}; }
  };

  // The application's library, made on first use; what it keeps in memory (the last listing, the stubs read, the
  // document an open read) is let go of with the process's other keeps.
  static ProjectsLibrary& shared();

  ProjectsLibrary(std::shared_ptr<QSettings> userDefaults, std::optional<QString> fallbackLibraryURLOverride = {},
                  std::optional<QString> scratchRootOverride = {},
                  std::shared_ptr<SaveScheduler> scheduler = std::make_shared<QtSaveScheduler>(),
                  QObject* parent = nullptr);
  // Whoever still waits for an open's first picture is answered with none.
  ~ProjectsLibrary() override;

  // Folders.
  QString libraryRootURL() const;
  QString scratchRootURL() const;

  // Settings.
  QList<QUrl> recentProjectURLs() const;
  void setRecentProjectURLs(const QList<QUrl>& urls);
  void recordRecentProject(const QUrl& bundleURL);
  std::optional<QUrl> preferredProjectsDirectory() const;
  void setPreferredProjectsDirectory(const std::optional<QUrl>& url);
  QList<QUrl> legacyProjectLibraryDirectories() const;
  void migrateAccountScopedSettings();

  // The last listing.
  const QList<ProjectStub>& cachedProjectStubs() const { return m_cachedProjectStubs; }
  // What the listings have read of each bundle.
  const ProjectStubCache& stubCache() const { return *m_stubCache; }
  void updateCachedCloudLinkage(const std::optional<CloudLinkage>& linkage, const QUuid& projectID);
  // A bundle the file manager moved while it was open is known at its new place: in the recent list, where the old
  // place stood, and in the last listing.
  void followMovedBundle(const QUrl& from, const QUrl& to);

  // Opening: reads (and migrates when due) off the main thread, then records the bundle as recent.
  QFuture<Project> loadProject(const QUrl& bundleURL);
  // The blocking body of loadProject; `read`, when given, receives the document the project came from, and
  // `beforeDecoding` its bytes as soon as they are read (see ProjectDocumentIO::readMigrationSnapshot).
  // With `opener` (the account signed in, or none), a bundle linked to a cloud project is rewritten only when its
  // link names that account (CloudLinkage::isOwnedBy); otherwise its migration stays in memory and nothing is
  // written into it.
  static Project openBundle(const QString& bundlePath, ProjectDocumentIO::ReadDocument* read = nullptr,
                            const std::function<void(const QByteArray&)>& beforeDecoding = {},
                            const std::optional<std::optional<QString>>& opener = std::nullopt);
  // The account signed in, whose opens may rewrite a bundle linked to its cloud (see openBundle), and whose edits and
  // deletions are refused for another account's bundle (see updateProjectBundle). The application copies it from the
  // signed-in user and what the account's cloud lists.
  void setSignedInAccount(std::optional<SignedInAccount> account) { m_signedInAccount = std::move(account); }
  const std::optional<SignedInAccount>& signedInAccount() const { return m_signedInAccount; }
  std::optional<QString> signedInAccountID() const {
    return m_signedInAccount ? std::optional<QString>(m_signedInAccount->id) : std::nullopt;
  }
  // The blocking body of loadProject: openBundle, handing `firstPicture` what draws the first picture of the document
  // (OpeningTimeline, read from its text; none for a small document or one that cannot be read so) once, always, and
  // for a document read so before decoding it, on this thread: the decoding waits for that reading rather than run
  // beside it.
  static Project openBundleShowingFirst(const QString& bundlePath, ProjectDocumentIO::ReadDocument* read,
                                        const std::function<void(std::optional<OpeningTimeline>)>& firstPicture,
                                        const std::optional<std::optional<QString>>& opener = std::nullopt);
  // Calls `then` on the main thread with what draws the first picture of the bundle at this path (OpeningTimeline),
  // once the last open of it (loadProject) has read that from the document's text, before it decodes the rest: at
  // once when it has, even after that open has ended. Handed over once; nothing when the open reads none (a small
  // document, one that cannot be read so), for another bundle than the last open's, and when there was no open.
  void takeOpeningTimeline(const QString& bundlePath, std::function<void(std::optional<OpeningTimeline>)> then);
  // The document the last loadProject read, for the editor's read of the same bundle right after, which then
  // decodes it again only when the file no longer holds those bytes. Handed over once: afterwards, and for
  // another bundle, nothing.
  std::optional<ProjectDocumentIO::ReadDocument> takeOpenedDocument(const QString& bundlePath);
  // A document waits to be taken.
  bool holdsOpenedDocument() const { return m_openedDocument.has_value(); }
  // What the bundle's listing (metadata.json) says of the project it holds, read off the main thread, long before a
  // large document is: nothing when there is no readable listing. The listing may be older than the document.
  QFuture<std::optional<ProjectListingMetadata>> readListing(const QUrl& bundleURL);

  // Listing.
  QFuture<QList<ProjectStub>> knownProjectLocations();
  QFuture<LocalBundleLookup> locateLocalBundle(const QUuid& projectID);
  // With a cache, only bundles changed on disk since the cache last saw them are read again.
  static ScanResult scanLibrary(const QList<QUrl>& recentURLs, const QList<QUrl>& searchDirectories,
                                const QUrl& libraryRoot, ProjectStubCache* cache = nullptr);
  static void collectBundles(const QUrl& folder, QSet<QString>& seen, QList<QUrl>& into);
  static std::optional<ProjectStub> makeStub(const QUrl& bundleURL);
  static ProjectStub makeStub(const ProjectListingMetadata& metadata, const QUrl& bundleURL);

  // Creating, editing and deleting. An edit or a deletion by `editor` (the account signed in, or none) of a bundle
  // that is another account's cloud project for it (CloudLinkage::isAnotherAccountsFor: its link names another
  // account, or names none and the editor's cloud does not list it, or has not been listed yet) is refused with a
  // StorageError and changes nothing: a cloud project is its owner's, and what another account wrote into it would
  // go up into the owner's cloud as hers at her next open.
  QFuture<Project> createProject(const QUrl& bundleURL, const QString& name, Project::ProjectTone tone,
                                 const ProjectResolution& resolution);
  static Project updateProjectBundle(const QUrl& bundleURL, const QString& name, const ProjectResolution& resolution,
                                     const ThumbnailEdit& thumbnail, const std::optional<SignedInAccount>& editor);
  QFuture<void> replaceThumbnail(const QUrl& bundleURL, const QString& imagePath);
  // By the account signed in (setSignedInAccount).
  QFuture<void> deleteProject(const QUrl& bundleURL);
  // Throws the StorageError of the refusal above when the bundle is another account's for `editor`; a bundle without
  // a readable link, and anything while nobody is signed in, may be changed, as the editor lets it.
  static void requireChangeableBy(const QString& bundlePath, const std::optional<SignedInAccount>& editor);
  // The refusal's words: for a link that names another account, and for one that names none.
  static QString anotherAccountsBundleText(const QString& projectName);
  static QString unlistedBundleText(const QString& projectName);
  // Told the project id whose cached list thumbnail is stale after replaceThumbnail.
  void setThumbnailInvalidator(std::function<void(const QUuid&)> invalidator);

  // The project a new bundle starts with.
  static Project makeNewProject(const QString& name, Project::ProjectTone tone, const ProjectResolution& resolution);

  // Location rules.
  static QUrl canonicalLocation(const QUrl& url);
  static QString locationKey(const QUrl& url);
  static bool isStrictlyInside(const QUrl& url, const QUrl& root);
  static QList<QUrl> uniqueLocations(const QList<QUrl>& urls);

 Q_SIGNALS:
  void cachedProjectStubsChanged();

 private:
  // Lets go of what this session listed and read, as a fresh process would start.
  void forgetSession();
  QList<QUrl> searchDirectories() const;
  void setCachedProjectStubs(QList<ProjectStub> stubs);
  // Scans, prunes the recent list, replaces the cache, then calls `done` on the main thread.
  void refreshListing(std::function<void(const QList<ProjectStub>&)> done);
  // Puts one bundle's stub in the listing at its place (newest created first), replacing any stub of
  // the same location.
  void placeInListing(const ProjectStub& stub);
  // The bundle's listing: metadata.json, or, when that cannot be read, the document's own values, which are
  // then written to metadata.json (a failed write is ignored). None when neither can be read.
  static std::optional<ProjectListingMetadata> listingOf(const QString& bundlePath);
  // makeStub for a bundle whose location key and files' stamps are already known; without its folder
  // (`folderFound` false) the listing's own modification date stands.
  static ProjectStub makeStubWithKey(const ProjectListingMetadata& metadata, const QUrl& bundleURL, const QString& key,
                                     const ProjectStubCache::Fingerprint& fingerprint, bool folderFound = true);

  std::shared_ptr<QSettings> m_userDefaults;
  std::optional<QString> m_fallbackLibraryURLOverride;
  std::optional<QString> m_scratchRootOverride;
  std::shared_ptr<SaveScheduler> m_scheduler;
  QList<ProjectStub> m_cachedProjectStubs;
  std::shared_ptr<ProjectStubCache> m_stubCache = std::make_shared<ProjectStubCache>();
  // Staging folders left by interrupted creations are cleared by the first listing of each session.
  bool m_sweptStaging = false;
  // What the last open read, until the editor takes it; the bundle's path with it.
  std::optional<std::pair<QString, ProjectDocumentIO::ReadDocument>> m_openedDocument;
  std::optional<SignedInAccount> m_signedInAccount;
  // The first picture of the last open's document, from its arrival until it is taken or another open begins; and
  // who asked for it before it came.
  struct OpeningRead {
    std::uint64_t open = 0;
    QString bundlePath;
    bool arrived = false;
    std::optional<OpeningTimeline> opening;
    std::vector<std::function<void(std::optional<OpeningTimeline>)>> waiting;
  };
  std::optional<OpeningRead> m_openingRead;
  std::uint64_t m_opens = 0;
  // The open `open` has read its first picture, or is replaced by another or the session's end (`ended`): the
  // waiting are answered.
  void openingTimelineDidArrive(std::uint64_t open, std::optional<OpeningTimeline> opening, bool ended);
  std::function<void(const QUuid&)> m_thumbnailInvalidator;
};

}  // namespace vorn
