/*
 * Exercises the project list from merging to deletion. Static merge functions combine local stubs
 * with cloud rows against a fixed clock, and a state object then filters, sorts and badges the
 * result. Listings reach that state through callbacks it is given, which the tests either hold
 * back, to choose the order in which they return, or answer at once. Creating and deleting run
 * against a real library in a temporary folder, where results are awaited through the event loop.
 * The merge tests need no state object.
 */
#include "cloud/ProjectListState.h"
#include "support/TestUuid.h"

#include "storage/ProjectsLibrary.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <memory>

namespace vorn {
namespace {

// Passed in as the current time, so lease expiry and date texts do not depend on when the tests
// run. UTC keeps them independent of the machine's time zone.
const QDateTime kNow(QDate(2026, 3, 5), QTime(12, 0), Qt::UTC);
const QString kThisDevice = QStringLiteral("this-device");

using test::uuid;

// The folder defaults to the name. Passing one gives two stubs the same id and name but different
// paths, and so different library ids, as with a project copied on disk. Both dates equal kNow, so
// sorting by date ties until a test changes one.
ProjectStub localStub(int n, const QString& name, const QString& folder = {}) {
  ProjectStub stub;
  stub.id = uuid(n);
  stub.name = name;
  stub.url = QUrl::fromLocalFile(QStringLiteral("/projects/") + (folder.isEmpty() ? name : folder));
  stub.libraryID = {stub.id, stub.url->path()};
  stub.modifiedAt = kNow;
  stub.createdAt = kNow;
  return stub;
}

// A row that is listed by default: it has a head revision and no deletion date. The revision is
// random because no test compares it, and updatedAt lies a day before kNow so that it can be told
// apart from the time of the merge.
CloudProjectDTO cloudRow(int n, const QString& name) {
  CloudProjectDTO row;
  row.id = uuid(n);
  row.name = name;
  row.headRevisionId = QUuid::createUuid();
  row.updatedAt = kNow.addDays(-1);
  return row;
}

// The suffix marks any stub carrying a cloud summary, local ones included, so one string
// comparison checks order, names and summaries together.
QStringList namesOf(const QList<ProjectStub>& stubs) {
  QStringList names;
  for (const ProjectStub& stub : stubs) names.append(stub.name + (stub.remote ? QStringLiteral("+cloud") : QString()));
  return names;
}

TEST(ProjectListMergeTest, LocalEntriesThenCloudOnlyEntries) {
  // Keeps its head revision, so the deletion date is the sole reason for leaving it out.
  CloudProjectDTO deleted = cloudRow(3, QStringLiteral("Gone"));
  deleted.deletedAt = kNow;
  CloudProjectDTO reserved = cloudRow(4, QStringLiteral("Reserved"));
  reserved.headRevisionId.reset();
  CloudProjectDTO reservedLocal = cloudRow(5, QStringLiteral("ReservedLocal"));
  reservedLocal.headRevisionId.reset();

  struct Case {
    const char* what;
    QList<ProjectStub> local;
    QList<CloudProjectDTO> remote;
    QStringList expected;
  };
  // The local and cloud names differ where it matters. "Mine" meets a row named "ReservedLocal"
  // with the same id and comes out as "Mine+cloud", so the local name is kept and the summary
  // attached. Z precedes Y in the last case because the cloud-only part is not sorted here.
  const Case cases[] = {
      {"duplicate cloud ids: the first row wins",
       {},
       {cloudRow(1, QStringLiteral("First")), cloudRow(1, QStringLiteral("Second"))},
       {QStringLiteral("First+cloud")}},
      {"a deleted row is never listed, not even as a summary",
       {localStub(3, QStringLiteral("Gone local"))},
       {deleted},
       {QStringLiteral("Gone local")}},
      {"a reservation without head revision and without a bundle is left out", {}, {reserved}, {}},
      {"a reservation without head revision still reaches its local bundle",
       {localStub(5, QStringLiteral("Mine"))},
       {reservedLocal},
       {QStringLiteral("Mine+cloud")}},
      {"two local bundles with one id both stay and both get the summary",
       {localStub(6, QStringLiteral("A"), QStringLiteral("one")),
        localStub(6, QStringLiteral("A"), QStringLiteral("two"))},
       {cloudRow(6, QStringLiteral("A"))},
       {QStringLiteral("A+cloud"), QStringLiteral("A+cloud")}},
      {"cloud-only entries follow the local ones in server order",
       {localStub(7, QStringLiteral("Local"))},
       {cloudRow(9, QStringLiteral("Z")), cloudRow(8, QStringLiteral("Y"))},
       {QStringLiteral("Local"), QStringLiteral("Z+cloud"), QStringLiteral("Y+cloud")}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(namesOf(ProjectListState::mergedProjects(c.local, c.remote, kThisDevice, kNow)), c.expected) << c.what;
  }
}

TEST(ProjectListMergeTest, CloudOnlyEntryFieldsAndDefaults) {
  CloudProjectDTO row = cloudRow(1, QStringLiteral("Cloud"));
  row.tone = QStringLiteral("ember");
  row.resolution = QStringLiteral("1280x720");
  row.shortId = QStringLiteral("AB12");
  // value(0) gives a default-constructed stub if the merge returns nothing, so the id check below
  // fails instead of an index running past the end.
  const ProjectStub stub = ProjectListState::mergedProjects({}, {row}, kThisDevice, kNow).value(0);
  EXPECT_EQ(stub.id, row.id);
  // Without a bundle on disk there is neither a location in the library id nor a url. The missing
  // url is also what the later tests use to make a stub cloud-only.
  EXPECT_FALSE(stub.libraryID.locationKey);
  EXPECT_FALSE(stub.url);
  EXPECT_EQ(stub.tone, Project::ProjectTone::ember);
  EXPECT_EQ(stub.resolution, (ProjectResolution{1280, 720}));
  EXPECT_EQ(stub.shortID, QStringLiteral("AB12"));
  // Both dates come from the row's updatedAt, a day before kNow, and not from the moment of the
  // merge.
  EXPECT_EQ(stub.createdAt, row.updatedAt);
  EXPECT_EQ(stub.modifiedAt, row.updatedAt);
  EXPECT_EQ(stub.lastOpened, projectListDateText(row.updatedAt));

  // An unreadable tone (case matters) or resolution falls back on the defaults.
  row.tone = QStringLiteral("Ember");
  // The capital X makes this unreadable, although the default happens to be the same size. The
  // stub shows 1920 by 1080 either way, so it is the empty resolution in the summary that proves
  // the text was rejected and not parsed.
  row.resolution = QStringLiteral("1920X1080");
  row.shortId.reset();
  const ProjectStub fallback = ProjectListState::mergedProjects({}, {row}, kThisDevice, kNow).value(0);
  EXPECT_EQ(fallback.tone, Project::ProjectTone::vorn);
  // The summary stays empty where the stub takes a default, so code reading it can still tell an
  // unknown value from one the server sent.
  EXPECT_FALSE(fallback.remote->tone);
  EXPECT_EQ(fallback.resolution, (ProjectResolution{1920, 1080}));
  EXPECT_FALSE(fallback.remote->resolution);
  EXPECT_EQ(fallback.shortID, QString());
}

TEST(ProjectListMergeTest, ResolutionTexts) {
  // Accepted is exactly two positive numbers around a lowercase x. "0x5" fails on its zero width,
  // "-4x5" on its sign, "1920x" on the missing height and "1x2x3" on the third part. An absent
  // text gives an absent result, as a malformed one does.
  const std::vector<std::pair<std::optional<QString>, std::optional<ProjectResolution>>> cases = {
      {QStringLiteral("1920x1080"), ProjectResolution{1920, 1080}},
      {QStringLiteral("1920X1080"), std::nullopt},
      {QStringLiteral("1920x"), std::nullopt},
      {QStringLiteral("0x5"), std::nullopt},
      {QStringLiteral("-4x5"), std::nullopt},
      {QStringLiteral("1x2x3"), std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(ProjectListState::resolutionFromCloudText(text), expected)
        << text.value_or(QStringLiteral("none")).toStdString();
  }
}

// A lease counts while its expiry is strictly later than now: 60 seconds ahead is live, while an
// expiry equal to kNow has already lapsed. One without an expiry is not shown either.
TEST(ProjectListMergeTest, LeasesShownOnlyWhenLiveAndHeldElsewhere) {
  struct Case {
    const char* what;
    std::optional<QString> deviceId;
    std::optional<QString> deviceName;
    std::optional<QDateTime> expiresAt;
    // Absent and empty differ: a live lease whose holder has no name is still reported, with an
    // empty device name.
    std::optional<QString> expectedName;  // absent: no lease
  };
  const Case cases[] = {
      {"live, other device", QStringLiteral("other"), QStringLiteral("Studio"), kNow.addSecs(60),
       QStringLiteral("Studio")},
      {"expired", QStringLiteral("other"), QStringLiteral("Studio"), kNow.addSecs(-1), std::nullopt},
      {"expiring now", QStringLiteral("other"), QStringLiteral("Studio"), kNow, std::nullopt},
      {"held by this device", kThisDevice, QStringLiteral("Here"), kNow.addSecs(60), std::nullopt},
      {"without expiry", QStringLiteral("other"), QStringLiteral("Studio"), std::nullopt, std::nullopt},
      {"without a name", QStringLiteral("other"), std::nullopt, kNow.addSecs(60), QString()},
  };
  for (const Case& c : cases) {
    CloudProjectDTO row = cloudRow(1, QStringLiteral("P"));
    row.leaseDeviceId = c.deviceId;
    row.leaseDeviceName = c.deviceName;
    row.leaseExpiresAt = c.expiresAt;
    // The row has a head revision, so it is listed without a local bundle and its summary is set.
    // The lease is copied out because the temporary stub dies at the end of this statement.
    const auto lease = ProjectListState::mergedProjects({}, {row}, kThisDevice, kNow).value(0).remote->lease;
    EXPECT_EQ(lease.has_value(), c.expectedName.has_value()) << c.what;
    if (lease && c.expectedName) {
      EXPECT_EQ(lease->deviceName, *c.expectedName) << c.what;
    }
  }
}

// Holds a state whose first two actions complete at once, while listing callbacks queue up until a
// test releases them. The queue is declared before the state, so it is built first and destroyed
// last. The listing action captures this, so a fixture has to stay where it was constructed.
struct ListStateFixture {
  std::deque<ProjectListState::Listed> pendingListings;
  ProjectListState state{ProjectListState::Actions{
                             [](ProjectListState::Done done) { done(); },
                             [](ProjectListState::Done done) { done(); },
                             [this](ProjectListState::Listed listed) { pendingListings.push_back(std::move(listed)); },
                         },
                         nullptr};

  // The callback is moved out but its slot stays, so indices remain valid and the queue's size
  // counts all listings requested so far. Finish an index once: afterwards its slot holds a
  // moved-from callback. The call may itself request another listing, which is appended behind it.
  void finishListing(std::size_t index, QList<ProjectStub> stubs) {
    auto listed = std::move(pendingListings.at(index));
    listed(std::move(stubs));
  }
};

TEST(ProjectListStateTest, FilterMatchesTrimmedNameCaseInsensitivelyWithAccentsSignificant) {
  ListStateFixture f;
  ProjectStub cafe = localStub(1, QStringLiteral("Café"));
  cafe.shortID = QStringLiteral("XY99");
  const QList<ProjectStub> projects{cafe, localStub(2, QStringLiteral("Studio night"))};
  // "cafe" finds nothing because e and é are different letters, while "CAF" matches as a
  // case-insensitive part of the name. "XY99" is the short id, which the search does not look at.
  // A search of nothing but whitespace trims to empty and keeps the whole list.
  const std::vector<std::pair<QString, QStringList>> cases = {
      {QStringLiteral("cafe"), {}},
      {QStringLiteral("CAF"), {QStringLiteral("Café")}},
      {QStringLiteral("  CAFÉ \n"), {QStringLiteral("Café")}},
      {QStringLiteral("XY99"), {}},
      {QStringLiteral(" \t"), {QStringLiteral("Café"), QStringLiteral("Studio night")}},
  };
  // Fixes the order of the last case, where both projects match.
  f.state.setSortOrder(ProjectListState::SortOrder::name);
  for (const auto& [search, expected] : cases) {
    EXPECT_EQ(namesOf(f.state.filteredProjects(projects, search)), expected) << search.toStdString();
  }
}

TEST(ProjectListStateTest, SortOrdersAreNumericAwareAndStable) {
  ListStateFixture f;
  ProjectStub ten = localStub(1, QStringLiteral("name 10"));
  ProjectStub two = localStub(2, QStringLiteral("name 2"));
  ProjectStub older = localStub(3, QStringLiteral("a older"));
  older.modifiedAt = kNow.addDays(-3);
  older.createdAt = kNow.addDays(1);
  ProjectStub twin = localStub(4, QStringLiteral("name 2"));  // a local twin of "two" listed later
  ProjectStub cloudTwin = localStub(5, QStringLiteral("NAME 2"));
  cloudTwin.url.reset();
  const QList<ProjectStub> merged{ten, two, older, twin, cloudTwin};

  // Reads the number given to uuid() back from the last byte of the id, since names cannot tell
  // the twins apart.
  const auto ids = [](const QList<ProjectStub>& stubs) {
    QList<int> list;
    for (const ProjectStub& stub : stubs) list.append(static_cast<int>(stub.id.data4[7]));
    return list;
  };
  struct Case {
    ProjectListState::SortOrder order;
    QList<int> expected;
  };
  // By name, 2 comes before 10 as a number, and the three spellings of "name 2" keep their input
  // order 2, 4, 5. By recent, four stubs tie at kNow and fall back to that name order, with the
  // one three days older last. By created, that same stub is a day newer and moves to the front.
  const Case cases[] = {
      {ProjectListState::SortOrder::name, {3, 2, 4, 5, 1}},
      {ProjectListState::SortOrder::recent, {2, 4, 5, 1, 3}},
      {ProjectListState::SortOrder::created, {3, 2, 4, 5, 1}},
  };
  for (const Case& c : cases) {
    f.state.setSortOrder(c.order);
    EXPECT_EQ(ids(f.state.filteredProjects(merged, QString())), c.expected) << static_cast<int>(c.order);
    // Holds under all three orders: the dates of these two are equal, so the name decides even
    // when sorting by date.
    EXPECT_TRUE(f.state.sortsBefore(two, ten));
    // Equal entries must not sort before one another. Sort algorithms require that, and it is what
    // lets twins keep their input order.
    EXPECT_FALSE(f.state.sortsBefore(two, twin));
  }
}

TEST(ProjectListStateTest, BadgePrecedence) {
  using Kind = ProjectCloudBadge::Kind;
  ListStateFixture f;
  const QUuid failedPush = uuid(2);
  const QUuid failedDownload = uuid(3);
  // Failures are recorded up front for ids 1, 2 and 3, so the cases that expect another badge for
  // ids 1 and 3 show what outranks a failure.
  f.state.recordCloudPushFailure(uuid(1));
  f.state.recordCloudPushFailure(failedPush);
  f.state.recordDownloadFailure(ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::notFound), failedDownload);

  ProjectStub linked = localStub(10, QStringLiteral("Linked"));
  // The last value is the modification date at the last push. Equal to the stub's own date, it
  // means nothing is waiting; the two variants below make it five seconds older or leave it out,
  // and both count as pending when offline.
  linked.cloudLinkage = CloudLinkage{linked.id, std::nullopt, linked.modifiedAt};
  ProjectStub linkedPending = linked;
  linkedPending.cloudLinkage->lastPushedModifiedAt = kNow.addSecs(-5);
  ProjectStub linkedNeverPushed = linked;
  linkedNeverPushed.cloudLinkage->lastPushedModifiedAt.reset();
  // Shares id 3 with the recorded download failure. The copy with id 11 has none and so shows the
  // plain cloud-only badge.
  ProjectStub cloudOnly = localStub(3, QStringLiteral("Cloud"));
  cloudOnly.url.reset();
  cloudOnly.remote = RemoteProjectSummary{};
  ProjectStub cloudOnlyFresh = cloudOnly;
  cloudOnlyFresh.id = uuid(11);

  // No storage limit is set here, which differs from a limit of 0: the first never reports over
  // quota for a linked project online, the second does.
  CloudBadgeInputs plain;
  CloudBadgeInputs moving;
  moving.moveProgress.insert(uuid(1), 0.4);
  CloudBadgeInputs downloading;
  downloading.downloadProgress.insert(failedDownload, 0.25);
  CloudBadgeInputs noPlan;
  noPlan.storageLimitBytes = 0;
  CloudBadgeInputs atLimit;
  atLimit.storageLimitBytes = 100;
  atLimit.accountBytesUsed = 100;
  // One byte below the limit of 100 is still fine, while using exactly 100 is over quota.
  CloudBadgeInputs roomy = atLimit;
  roomy.accountBytesUsed = 99;

  struct Case {
    const char* what;
    ProjectStub stub;
    CloudBadgeInputs cloud;
    bool offline;
    ProjectCloudBadge expected;
  };
  ProjectStub movingStub = localStub(1, QStringLiteral("Moving"));
  // The unlinked case combines a zero limit with being offline and still expects the local badge,
  // so linkage is decided before both. "Offline, pushed" also has a zero limit yet shows synced,
  // because quota plays no part while offline.
  const Case cases[] = {
      {"moving beats a push failure", movingStub, moving, false, ProjectCloudBadge::of(Kind::syncing, 0.4)},
      {"push failure", localStub(2, QStringLiteral("F")), plain, false, ProjectCloudBadge::of(Kind::failed)},
      {"a running download beats its failure", cloudOnly, downloading, false,
       ProjectCloudBadge::of(Kind::downloading, 0.25)},
      {"download failure", cloudOnly, plain, false, ProjectCloudBadge::of(Kind::downloadFailed)},
      {"cloud-only", cloudOnlyFresh, plain, false, ProjectCloudBadge::of(Kind::notDownloaded)},
      {"unlinked", localStub(12, QStringLiteral("L")), noPlan, true, ProjectCloudBadge::of(Kind::local)},
      {"online without a limit", linked, plain, false, ProjectCloudBadge::of(Kind::synced)},
      {"online, plan without storage", linked, noPlan, false, ProjectCloudBadge::of(Kind::overQuota)},
      {"online at the limit", linked, atLimit, false, ProjectCloudBadge::of(Kind::overQuota)},
      {"online below the limit", linked, roomy, false, ProjectCloudBadge::of(Kind::synced)},
      {"offline, pushed", linked, noPlan, true, ProjectCloudBadge::of(Kind::synced)},
      {"offline, changed since", linkedPending, plain, true, ProjectCloudBadge::of(Kind::offlinePending)},
      {"offline, never pushed", linkedNeverPushed, plain, true, ProjectCloudBadge::of(Kind::offlinePending)},
  };
  for (const Case& c : cases) {
    const ProjectCloudBadge badge = f.state.cloudBadge(c.stub, c.cloud, c.offline);
    EXPECT_EQ(badge.kind, c.expected.kind) << c.what;
    EXPECT_EQ(badge.progress, c.expected.progress) << c.what;
  }
}

TEST(ProjectListStateTest, FailureBookkeeping) {
  ListStateFixture f;
  QSignalSpy pushes(&f.state, &ProjectListState::cloudPushFailureIDsChanged);
  QSignalSpy downloads(&f.state, &ProjectListState::downloadFailuresChanged);
  f.state.recordCloudPushFailure(uuid(1));
  f.state.recordCloudPushFailure(uuid(1));
  f.state.clearCloudPushFailure(uuid(2));
  // Push failures signal on every call: the repeated record and the clearing of an unknown id
  // change nothing, yet bring the count to 3.
  EXPECT_EQ(pushes.count(), 3);
  EXPECT_EQ(f.state.cloudPushFailureIDs(), QSet<QUuid>{uuid(1)});

  f.state.recordDownloadFailure(ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::cancelled), uuid(1));
  // A cancelled download is not kept as a failure.
  EXPECT_TRUE(f.state.downloadFailures().isEmpty());
  f.state.recordDownloadFailure(ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::notFound), uuid(1));
  f.state.recordDownloadFailure(ProjectDownloadFailure::of(ProjectDownloadFailure::Kind::noCloudCopy), uuid(1));
  // A later failure for the same project replaces the earlier one.
  EXPECT_EQ(f.state.downloadFailures().value(uuid(1)).kind, ProjectDownloadFailure::Kind::noCloudCopy);
  f.state.clearDownloadFailure(uuid(1));
  f.state.clearDownloadFailure(uuid(1));
  EXPECT_TRUE(f.state.downloadFailures().isEmpty());
  // Five calls give three signals: recording notFound, replacing it with noCloudCopy, and the
  // first clear. Unlike push failures, calls that change nothing stay silent here.
  EXPECT_EQ(downloads.count(), 3);
}

TEST(ProjectListStateTest, ReloadNotifiesOnlyOnChange) {
  ListStateFixture f;
  QSignalSpy projects(&f.state, &ProjectListState::projectsChanged);
  QSignalSpy loading(&f.state, &ProjectListState::isLoadingChanged);
  const QList<ProjectStub> listed{localStub(1, QStringLiteral("A"))};
  f.state.reload();
  EXPECT_TRUE(f.state.isLoading());
  f.finishListing(0, listed);
  f.state.reload();
  f.finishListing(1, listed);
  // The second listing equals the first, so no further change is announced. Loading still switches
  // on and off for each reload, which makes four signals.
  EXPECT_EQ(projects.count(), 1);
  EXPECT_EQ(loading.count(), 4);
  EXPECT_FALSE(f.state.isLoading());
  EXPECT_EQ(f.state.projects(), listed);
}

TEST(ProjectListStateTest, OverlappingReloadsKeepTheNewestListingAndStayLoading) {
  const QList<ProjectStub> older{localStub(1, QStringLiteral("Older"))};
  const QList<ProjectStub> newer{localStub(2, QStringLiteral("Newer"))};
  for (const bool olderFinishesFirst : {true, false}) {
    ListStateFixture f;
    f.state.reload();
    f.state.reload();
    // Index 0 belongs to the earlier reload and 1 to the later one, whichever is finished first.
    // The list must end up with the later request's result, so an older listing that arrives last
    // is dropped, and loading lasts until both are back.
    f.finishListing(olderFinishesFirst ? 0 : 1, olderFinishesFirst ? older : newer);
    EXPECT_TRUE(f.state.isLoading()) << olderFinishesFirst;
    f.finishListing(olderFinishesFirst ? 1 : 0, olderFinishesFirst ? newer : older);
    EXPECT_FALSE(f.state.isLoading()) << olderFinishesFirst;
    EXPECT_EQ(f.state.projects(), newer) << olderFinishesFirst;
  }
}

TEST(ProjectListStateTest, StartRunsOnceAndListsTwice) {
  ListStateFixture f;
  int finished = 0;
  f.state.start([&finished] { ++finished; });
  ASSERT_EQ(f.pendingListings.size(), 1u);
  f.finishListing(0, {localStub(1, QStringLiteral("A"))});
  // Releasing the first listing makes start request the second within the same call. Loading is
  // already off by then, so the second pass runs without showing as loading.
  ASSERT_EQ(f.pendingListings.size(), 2u);
  EXPECT_FALSE(f.state.isLoading());
  f.finishListing(1, {localStub(1, QStringLiteral("A")), localStub(2, QStringLiteral("B"))});
  EXPECT_EQ(f.state.projects().size(), 2);
  // A second start requests no listing but still answers its caller, which brings finished to 2.
  f.state.start([&finished] { ++finished; });
  EXPECT_EQ(f.pendingListings.size(), 2u);
  EXPECT_EQ(finished, 2);
  EXPECT_TRUE(f.state.hasStarted());
}

// A reload or start whose listing has not come back when the state goes is answered once, after it has gone: a
// caller waiting for the list (a move to the cloud that reads it again) goes on, whether the listing then comes back
// late or never (its library went too).
TEST(ProjectListStateTest, ARunNotEndedWhenTheStateGoesIsAnsweredOnceItHasGone) {
  for (const bool listingComesBackLate : {false, true}) {
    for (const bool starting : {false, true}) {
      SCOPED_TRACE(testing::Message() << "late " << listingComesBackLate << ", start " << starting);
      // Declared before the state, so a held callback can outlive it and be called late.
      std::deque<ProjectListState::Listed> pendingListings;
      auto state = std::make_unique<ProjectListState>(
          ProjectListState::Actions{
              [](ProjectListState::Done done) { done(); },
              [](ProjectListState::Done done) { done(); },
              [&](ProjectListState::Listed listed) { pendingListings.push_back(std::move(listed)); },
          },
          nullptr);
      // A QPointer reads null once the QObject destructor has cleared it, which lets the callback
      // record whether it ran before or after that point.
      const QPointer<ProjectListState> watched(state.get());
      int answers = 0;
      bool stateWasGone = false;
      const auto done = [&] {
        ++answers;
        stateWasGone = watched.isNull();
      };
      if (starting) {
        state->start(done);
      } else {
        state->reload(done);
      }
      ASSERT_EQ(pendingListings.size(), 1u);
      EXPECT_EQ(answers, 0);
      state.reset();
      // Checked right after the reset with no event loop in between, so the answer has to come
      // from the destruction itself.
      EXPECT_EQ(answers, 1);
      EXPECT_TRUE(stateWasGone) << "answered once every pointer to the state reads as gone";
      // The late listing arrives with no state behind it. It must neither reach the destroyed
      // object nor answer the caller a second time.
      if (listingComesBackLate) pendingListings.front()({localStub(1, QStringLiteral("Late"))});
      EXPECT_EQ(answers, 1);
    }
  }
}

TEST(ProjectListStateTest, CreatesAndDeletesThroughTheLibrary) {
  test::TempDir dir;
  QDir().mkpath(dir.path(QStringLiteral("Projects")));
  QDir().mkpath(dir.path(QStringLiteral("scratch")));
  // Settings go to an ini file inside the temporary folder, which keeps the user's own settings
  // out of the test. The library is declared before the states that point to it and so outlives
  // them.
  ProjectsLibrary library(std::make_shared<QSettings>(dir.path(QStringLiteral("settings.ini")), QSettings::IniFormat),
                          dir.path(QStringLiteral("Projects")), dir.path(QStringLiteral("scratch")));
  int listings = 0;
  ProjectListState state(ProjectListState::Actions{[](ProjectListState::Done done) { done(); },
                                                   [](ProjectListState::Done done) { done(); },
                                                   [&](ProjectListState::Listed listed) {
                                                     // Answers within the call from the library's cache,
                                                     // so the list is current as soon as a listing is
                                                     // requested. The counter shows how many listings a
                                                     // create causes.
                                                     ++listings;
                                                     listed(library.cachedProjectStubs());
                                                   }},
                         &library);

  // A thumbnail that cannot be imported fails the call, but the bundle stays created and is listed.
  const QUrl failing = QUrl::fromLocalFile(dir.path(QStringLiteral("Projects/Broken.vornproj")));
  std::optional<QString> failure;
  state.createProject(QStringLiteral("Broken"), Project::ProjectTone::oak, {1280, 720},
                      dir.path(QStringLiteral("missing.png")), failing,
                      [&](std::optional<ProjectStub> stub, QString error) {
                        EXPECT_FALSE(stub);
                        failure = error;
                      });
  // The result comes through the event loop, so the test has to spin it. The time limit turns a
  // missing answer into a failure instead of a hang.
  ASSERT_TRUE(QTest::qWaitFor([&] { return failure.has_value(); }, test::kHangMilliseconds));
  EXPECT_FALSE(failure->isEmpty());
  EXPECT_TRUE(QFileInfo(failing.toLocalFile()).isDir());
  // The failed call lists once too, which is how the bundle it left behind gets into the list.
  EXPECT_EQ(listings, 1);
  ASSERT_EQ(state.projects().size(), 1);
  EXPECT_EQ(state.projects()[0].name, QStringLiteral("Broken"));

  const QUrl bundle = QUrl::fromLocalFile(dir.path(QStringLiteral("Projects/Harbour.vornproj")));
  std::optional<ProjectStub> created;
  state.createProject(QStringLiteral("Harbour"), Project::ProjectTone::ember, {1280, 720}, std::nullopt, bundle,
                      [&](std::optional<ProjectStub> stub, QString error) {
                        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
                        created = stub;
                      });
  ASSERT_TRUE(QTest::qWaitFor([&] { return created.has_value(); }, test::kHangMilliseconds));
  EXPECT_EQ(created->name, QStringLiteral("Harbour"));
  EXPECT_EQ(created->tone, Project::ProjectTone::ember);
  EXPECT_EQ(created->resolution, (ProjectResolution{1280, 720}));
  EXPECT_EQ(created->url, bundle);
  EXPECT_FALSE(created->thumbnailURL);
  EXPECT_EQ(created->libraryID, ProjectStub::LibraryID::make(created->id, bundle));
  // One more listing for the second create, so each create so far has caused exactly one.
  EXPECT_EQ(listings, 2);

  // Deleting moves the bundle to the Trash (a test folder) and drops its entries without listing again; a
  // failed delete leaves the list as it was.
  const QByteArray previousDataHome = qgetenv("XDG_DATA_HOME");
  qputenv("XDG_DATA_HOME", dir.path(QStringLiteral("data")).toLocal8Bit());
  const QList<ProjectStub> kept{localStub(1, QStringLiteral("Other"))};
  const QList<ProjectStub> listedWithCreated = kept + QList<ProjectStub>{*created};
  // Reload and delete get by with just the listing action. It always returns the same list,
  // Harbour included, so another listing after the delete would bring the entry back; finding only
  // the kept stub shows that the entry was dropped directly.
  ProjectListState direct(
      ProjectListState::Actions{{}, {}, [&](ProjectListState::Listed done) { done(listedWithCreated); }}, &library);
  direct.reload();
  // The outer optional says whether the callback has run, the inner one whether it brought an
  // error. A successful delete is therefore a set outer value holding an empty inner one.
  std::optional<std::optional<QString>> deleteResult;
  direct.deleteProject(bundle, [&](std::optional<QString> error) { deleteResult = error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleteResult.has_value(); }, test::kHangMilliseconds));
  EXPECT_FALSE(deleteResult->has_value()) << deleteResult->value_or(QString()).toStdString();
  EXPECT_EQ(direct.projects(), kept);
  EXPECT_FALSE(QFileInfo::exists(bundle.toLocalFile()));

  // Without this the next wait would return at once on the previous result.
  deleteResult.reset();
  direct.deleteProject(QUrl::fromLocalFile(dir.path(QStringLiteral("Projects/Missing.vornproj"))),
                       [&](std::optional<QString> error) { deleteResult = error; });
  ASSERT_TRUE(QTest::qWaitFor([&] { return deleteResult.has_value(); }, test::kHangMilliseconds));
  EXPECT_TRUE(deleteResult->has_value());
  EXPECT_EQ(direct.projects(), kept);
  qputenv("XDG_DATA_HOME", previousDataHome);
}

TEST(ProjectListStateTest, NoCloudStorageMessage) {
  EXPECT_EQ(
      ProjectListState::noCloudStorageMessage(0),
      QStringLiteral("Nothing in the cloud yet. Move a project from its card menu to keep a copy on the server."));
  // A single byte is enough to switch to the second text, which names the amount in the singular.
  EXPECT_EQ(
      ProjectListState::noCloudStorageMessage(1),
      QStringLiteral("1 byte is still in the cloud, but your plan reports no cloud storage. Nothing was deleted — "
                     "add storage to resume syncing, or make projects local to free the space."));
}

}  // namespace
}  // namespace vorn
