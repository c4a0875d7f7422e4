/*
 * Drives a ProjectOpenFlow against a real ProjectListState whose callbacks are lambdas on the
 * fixture, then checks which stubs were opened, which error text is left and how often the list
 * was read. Each test fills the fixture's members and calls open(), which runs the Qt event loop
 * until the flow reports that it has finished. The services read those members when they are
 * called, so a test can change the import switch or the preferred folder between two opens of one
 * flow. FCPXML files go through the real importer and leave real bundles in the temporary folder.
 */
#include "projects/ProjectOpenFlow.h"

#include "cloud/ProjectListState.h"
#include "projects/fcpxml/FCPXMLImporter.h"
#include "storage/ProjectDocumentIO.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFuture>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <stdexcept>

namespace vorn {
namespace {

Project openFlowProjectNamed(const QString& name) {
  Project project;
  // A version 5 UUID is computed from the namespace and the name alone, so a given name has the
  // same id on every run.
  project.id = QUuid::createUuidV5(QUuid(), name);
  project.name = name;
  project.shortID = Project::makeShortID(name);
  project.createdAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc());
  project.modifiedAt = QDateTime(QDate(2026, 3, 5), QTime(12, 0), QTimeZone::utc());
  project.tone = Project::ProjectTone::ember;
  project.resolution = {1080, 1920};
  return project;
}

// A flow over a list whose listing is `m_listed` and a loader that reads real bundles (or the projects of
// `m_loadable` by URL); every opened stub is recorded.
class ProjectOpenFlowTest : public ::testing::Test {
 protected:
  ProjectOpenFlowTest() {
    ProjectListState::Actions actions;
    // Seeding reports done at once and adds nothing, so the listing holds just what a test put in
    // m_listed.
    actions.seedSampleProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.seedDemoProjectIfNeeded = [](ProjectListState::Done done) { done(); };
    actions.listProjects = [this](ProjectListState::Listed listed) {
      ++m_listings;
      listed(m_listed);
    };
    m_listState = std::make_unique<ProjectListState>(actions, nullptr);
    ProjectOpenFlow::Services services;
    services.loadProject = [this](const QUrl& url) {
      try {
        // The table is asked first, so a URL in it needs no file on disk.
        if (m_loadable.contains(url)) return QtFuture::makeReadyFuture(m_loadable.value(url));
        return QtFuture::makeReadyFuture(ProjectDocumentIO::readProject(url.toLocalFile()));
      } catch (...) {
        // A throw while reading travels inside the future, so the flow meets it as a failed load
        // and not as an exception out of the callback.
        return QtFuture::makeExceptionalFuture<Project>(std::current_exception());
      }
    };
    services.isFCPXMLImportEnabled = [this] { return m_importEnabled; };
    services.preferredProjectsDirectory = [this] { return m_preferred; };
    services.importFCPXML = &FCPXMLImporter::importProject;
    m_flow = std::make_unique<ProjectOpenFlow>(services, m_listState.get(),
                                               [this](const ProjectStub& stub) { m_opened.append(stub); });
  }

  void open(const QUrl& url) {
    bool finished = false;
    // The callback writes to a local variable by reference, so this function must not return
    // before it has run. If it runs during openFile itself, the loop below is skipped; otherwise
    // each pass sleeps until an event arrives.
    m_flow->openFile(url, [&finished] { finished = true; });
    while (!finished) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }

  test::TempDir m_dir;
  QList<ProjectStub> m_listed;
  QHash<QUrl, Project> m_loadable;
  bool m_importEnabled = false;
  std::optional<QUrl> m_preferred;
  int m_listings = 0;
  QList<ProjectStub> m_opened;
  // The flow is given a raw pointer to this list state. Members are destroyed in reverse order, so
  // declaring the flow after it makes the flow go first.
  std::unique_ptr<ProjectListState> m_listState;
  std::unique_ptr<ProjectOpenFlow> m_flow;
};

TEST_F(ProjectOpenFlowTest, OpensTheListedEntryOfALoadedProjectMatchedById) {
  const Project project = openFlowProjectNamed(QStringLiteral("Listed"));
  const QUrl picked = QUrl::fromLocalFile(m_dir.path(QStringLiteral("picked.vornproj")));
  m_loadable.insert(picked, project);
  // Same id as the loaded project but another URL, plus a thumbnail: the comparison at the end can
  // only hold if the entry was found by id and handed over whole, not rebuilt from the picked URL.
  ProjectStub listed = ProjectOpenFlow::stubFor(project, QUrl::fromLocalFile(QStringLiteral("/elsewhere.vornproj")));
  listed.thumbnailURL = QUrl::fromLocalFile(QStringLiteral("/elsewhere.vornproj/thumbnail.jpg"));
  m_listed = {listed};

  open(picked);
  EXPECT_EQ(m_listings, 1) << "the list is refreshed before the hand-over";
  ASSERT_EQ(m_opened.size(), 1);
  EXPECT_EQ(m_opened[0], listed);
}

TEST_F(ProjectOpenFlowTest, BuildsAStubForAnUnlistedProjectAndClearsAnEarlierError) {
  // Neither in m_loadable nor written to disk, so the load falls through to the real reader and
  // fails.
  const QUrl broken = QUrl::fromLocalFile(m_dir.path(QStringLiteral("broken.vornproj")));
  open(broken);
  EXPECT_EQ(m_flow->openErrorMessage(), QStringLiteral("Could not open this project."));
  EXPECT_EQ(m_listings, 0) << "a failed load refreshes nothing";
  EXPECT_TRUE(m_opened.isEmpty());

  const Project project = openFlowProjectNamed(QStringLiteral("Loose"));
  const QUrl picked = QUrl::fromLocalFile(m_dir.path(QStringLiteral("loose.vornproj")));
  m_loadable.insert(picked, project);
  open(picked);
  EXPECT_EQ(m_flow->openErrorMessage(), std::nullopt);
  ASSERT_EQ(m_opened.size(), 1);
  const ProjectStub& stub = m_opened[0];
  EXPECT_EQ(stub.id, project.id);
  EXPECT_EQ(stub.name, QStringLiteral("Loose"));
  EXPECT_EQ(stub.shortID, project.shortID);
  EXPECT_EQ(stub.tone, Project::ProjectTone::ember);
  EXPECT_EQ(stub.resolution, (ProjectResolution{1080, 1920}));
  EXPECT_EQ(stub.url, picked);
  EXPECT_EQ(stub.libraryID, ProjectStub::LibraryID::make(project.id, picked));
  EXPECT_EQ(stub.lastOpened, projectListDateText(project.modifiedAt));
  // The project was modified on 5 March, hence the " 05" at the end.
  EXPECT_TRUE(stub.lastOpened.endsWith(QStringLiteral(" 05")));
  // Comparing the text with its own upper-case form checks the letter case without spelling out
  // the month.
  EXPECT_EQ(stub.lastOpened, stub.lastOpened.toUpper());
  EXPECT_EQ(stub.thumbnailURL, std::nullopt);
  EXPECT_EQ(stub.cloudLinkage, std::nullopt);
}

TEST_F(ProjectOpenFlowTest, ImportsFCPXMLFilesOnlyWhileTheSwitchIsOn) {
  const QByteArray xml = R"(<fcpxml><project name="Cut"/></fcpxml>)";
  const QString upper = m_dir.write(QStringLiteral("films/Cut.FCPXML"), xml);
  // The same XML under another extension: it is refused below even with the switch on, so the
  // content alone does not make a file importable.
  const QString package = m_dir.write(QStringLiteral("films/Cut.fcpxmld"), xml);

  open(QUrl::fromLocalFile(upper));
  EXPECT_EQ(m_flow->openErrorMessage(), QStringLiteral("Could not open this project.")) << "switched off";
  EXPECT_FALSE(QFileInfo::exists(m_dir.path(QStringLiteral("films/Cut.vornproj"))));

  m_importEnabled = true;
  open(QUrl::fromLocalFile(package));
  EXPECT_EQ(m_flow->openErrorMessage(), QStringLiteral("Could not open this project.")) << "not an FCPXML file";

  open(QUrl::fromLocalFile(upper));
  EXPECT_EQ(m_flow->openErrorMessage(), std::nullopt);
  // The two refused opens before added no stub, so this import is the first entry.
  ASSERT_EQ(m_opened.size(), 1);
  EXPECT_EQ(m_opened[0].name, QStringLiteral("Cut"));
  EXPECT_EQ(m_opened[0].url, QUrl::fromLocalFile(m_dir.path(QStringLiteral("films/Cut.vornproj"))))
      << "without a preferred folder the bundle lies next to the file";

  // The same file is imported again by the same flow; only the target folder differs, which shows
  // that the preference is asked for on each import.
  m_preferred = QUrl::fromLocalFile(m_dir.path(QStringLiteral("preferred")));
  open(QUrl::fromLocalFile(upper));
  ASSERT_EQ(m_opened.size(), 2);
  EXPECT_EQ(m_opened[1].url, QUrl::fromLocalFile(m_dir.path(QStringLiteral("preferred/Cut.vornproj"))));
}

TEST_F(ProjectOpenFlowTest, ShowsTheImportsOwnTextWhenAnFCPXMLFileFails) {
  m_importEnabled = true;
  const struct {
    const char* name;
    QByteArray xml;
    // Only the start of the message is compared, since a parse error goes on with details after
    // the colon.
    QString prefix;
  } cases[] = {
      {"malformed", "<fcpxml><project", QStringLiteral("FCPXML parse error: ")},
      {"no project", "<fcpxml/>", QStringLiteral("FCPXML did not contain a <project>.")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this reset, a message left by the previous case could pass for the one expected now.
    m_flow->setOpenErrorMessage(std::nullopt);
    const QString file = m_dir.write(QStringLiteral("in.fcpxml"), c.xml);
    open(QUrl::fromLocalFile(file));
    ASSERT_TRUE(m_flow->openErrorMessage().has_value());
    EXPECT_TRUE(m_flow->openErrorMessage()->startsWith(c.prefix)) << m_flow->openErrorMessage()->toStdString();
    EXPECT_TRUE(m_opened.isEmpty());
    EXPECT_EQ(m_listings, 0);
  }
  // A bundle is a folder while in.fcpxml is a plain file, so an empty list of folders means that
  // no failed import left a bundle behind.
  EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
}

}  // namespace
}  // namespace vorn
