#include "ApplicationEditorFixture.h"
#include "app/Application.h"
#include "editor/EditorState.h"
#include "editor/TimelineState.h"
#include "storage/HistoryJournal.h"
#include "storage/HistoryStore.h"
#include "storage/ProjectDocumentIO.h"
#include "support/ChildTestRun.h"
#include "support/Waits.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QUuid>

#include <gtest/gtest.h>

#include <algorithm>

namespace vorn {
namespace {

using test::ApplicationEditorFixture;

// Set in the test's own program started again as one later session: what the session does ("u" undoes once, "t<n>"
// makes the n-th trim), and the bundle it opens.
constexpr char kSessionVariable[] = "VORN_TEST_HISTORY_SESSION";
constexpr char kBundleVariable[] = "VORN_TEST_HISTORY_BUNDLE";
const QString kJournalProjectName = QStringLiteral("Sessions");
constexpr int kJournalTracks = 6;
constexpr int kJournalClipsPerTrack = 1000;
constexpr int kJournalCards = 300;
const QUuid kClipNamespace(QStringLiteral("{5b1e0f7c-3a52-4c1e-9d0a-2f6c8e4b7a11}"));

// The n-th trim: one clip somewhere on one of the tracks, a tenth of a second shorter.
void shortenByATenth(Clip& clip) {
  clip.duration -= 0.1;
  clip.sourceDuration -= 0.1;
}
int trimmedTrack(int n) { return n % kJournalTracks; }
int trimmedClip(int n) { return (n * 37 + 5) % kJournalClipsPerTrack; }

class ApplicationHistoryJournal : public ApplicationEditorFixture {
 protected:
  Project sessionsProject() {
    Project made = project(kJournalProjectName, QList<Track::TrackType>(kJournalTracks, Track::TrackType::video));
    const Asset shot = videoAsset(QStringLiteral("shot"), Qt::darkCyan);
    made.assets.append(shot);
    for (int index = 0; index < kJournalCards; ++index) {
      CanvasCard card = cardOf(shot, CardKind::video, 400.0 * (index % 20), 300.0 * (index / 20));
      card.label = QStringLiteral("Take %1").arg(index + 1);
      made.canvas.cards.append(card);
    }
    for (Track& track : made.timeline.tracks) {
      for (int index = 0; index < kJournalClipsPerTrack; ++index) {
        Clip clip = clipOf(shot, CardKind::video, 2);
        clip.name = QStringLiteral("%1 shot %2").arg(track.name).arg(index + 1);
        // Ids made from the names, so the runs the history cuts the clips into, and the bytes a step takes, are
        // the same in every run of the test.
        clip.id = QUuid::createUuidV5(kClipNamespace, clip.name);
        clip.startTime = 2.0 * index;
        track.clips.append(clip);
      }
    }
    return made;
  }

  void trimInEditor(int n) {
    const Track& track = editor()->timelineState().timeline().tracks[trimmedTrack(n)];
    editor()->timelineState().updateClip(track.clips[trimmedClip(n)].id, shortenByATenth);
  }

  // One later session, in the program started again for it: opens the bundle, does what it was given as soon as the
  // journal's steps are there, and quits at once, as the Quit command does.
  void runSession(const QString& bundle, const QString& kind) {
    ASSERT_NE(launch(bundle, kJournalProjectName), nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->historyStore().canUndo(); }, 20000));
    QTimer::singleShot(0, [&] {
      if (kind == QStringLiteral("u")) {
        editor()->undo();
      } else {
        trimInEditor(kind.mid(1).toInt());
      }
      app->requestQuit();
    });
    app->run();
    view = nullptr;
    app.reset();
  }

  // Runs one later session in a process of its own, as a person's next launch is; its failures fail this test.
  static void sessionInProcessOfItsOwn(const QString& bundle, const QString& kind) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QLatin1String(kSessionVariable), kind);
    environment.insert(QLatin1String(kBundleVariable), bundle);
    test::expectCurrentTestPassesInChild(environment, 120'000);
  }
};

// A clip trimmed as soon as the opened project takes edits, while what the open started may still run: the first step
// takes the opened project as the history prepared it in the background, and undo shows the timeline as it was
// opened, redo the trim again.
TEST_F(ApplicationHistoryJournal, AnEditRightAfterTheOpenIsUndoneToTheOpenedTimeline) {
  ASSERT_NE(open(sessionsProject()), nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return editor()->historyStore().holdsPreparedStep(); }, test::kHangMilliseconds))
      << "the opened project was never prepared";
  const Timeline opened = editor()->timelineState().timeline();
  trimInEditor(1);
  const Timeline trimmed = editor()->timelineState().timeline();
  ASSERT_NE(trimmed, opened);
  ASSERT_TRUE(editor()->historyStore().canUndo());
  EXPECT_TRUE(QTest::qWaitFor([&] { return !editor()->historyStore().holdsPreparedStep(); }, test::kHangMilliseconds))
      << "the first step never took the preparation";
  editor()->undo();
  EXPECT_EQ(editor()->timelineState().timeline(), opened);
  editor()->redo();
  EXPECT_EQ(editor()->timelineState().timeline(), trimmed);
}

// A project of a few hundred clips and cards edited in one session, then reopened in five later sessions, each a
// process of its own that undoes once or trims once and quits: each session adds to the journal about what it
// changed, a few steps' bytes at most, never another copy of the project's blocks; the document each leaves is the
// one its undo or trim gives, and the stacks are those it left. One session finds the journal ending in a write cut
// short and writes it anew, and the trim of the session after that adds no more than the others.
TEST_F(ApplicationHistoryJournal, EachReopenedSessionAddsOnlyWhatItChanged) {
  if (qEnvironmentVariableIsSet(kSessionVariable)) {
    runSession(qEnvironmentVariable(kBundleVariable), qEnvironmentVariable(kSessionVariable));
    return;
  }
  Project expected = sessionsProject();
  ASSERT_NE(open(expected), nullptr);
  const QString bundle = home.path(QStringLiteral("projects/") + kJournalProjectName + QStringLiteral(".vornproj"));
  const QString journalPath = bundle + QStringLiteral("/") + QLatin1String(HistoryJournal::kFileName);
  const auto size = [&] { return QFileInfo(journalPath).size(); };
  const auto stacks = [&] {
    const HistoryJournal journal = HistoryJournal::read(bundle);
    return std::pair(journal.undo.size(), journal.redo.size());
  };

  // The first session: trims each written to the journal after its quiet period.
  constexpr int kFirstTrims = 12;
  QList<QList<Track>> undoable;
  QList<QList<Track>> redoable;
  QList<Track> tracks = editor()->fullProject().timeline.tracks;
  qint64 largestStep = 0;
  qint64 firstWrite = 0;
  for (int n = 0; n < kFirstTrims; ++n) {
    const qint64 before = size();
    undoable.append(tracks);
    trimInEditor(n);
    shortenByATenth(tracks[trimmedTrack(n)].clips[trimmedClip(n)]);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stacks() == std::pair<qsizetype, qsizetype>(n + 1, 0); }, 20000)) << n;
    if (n == 0) firstWrite = size();
    if (n > 0) largestStep = std::max(largestStep, size() - before);
  }
  view = nullptr;
  app.reset();
  ASSERT_GT(largestStep, 0);
  // A copy of the project's blocks, which the first write holds, is more than a session may add.
  ASSERT_GT(firstWrite, 3 * largestStep);

  struct Session {
    const char* kind;
    // The journal ends in a record cut short, as a write stopped half-way leaves it: the session writes it anew.
    bool afterCutWrite;
  };
  constexpr qint64 kCutBytes = 517;
  int trims = kFirstTrims;
  for (const Session session : {Session{"u", false}, Session{"t", false}, Session{"u", false}, Session{"u", true},
                                Session{"t", false}}) {
    const QString kind = QLatin1String(session.kind);
    SCOPED_TRACE(kind.toStdString() + (session.afterCutWrite ? " after a cut write" : "") + " after " +
                 std::to_string(undoable.size()) + " undo steps");
    if (session.afterCutWrite) {
      QFile journal(journalPath);
      ASSERT_TRUE(journal.open(QIODevice::Append));
      // A block record's head naming more bytes than follow it.
      ASSERT_EQ(journal.write(QByteArray::fromHex("00100000" "01") + QByteArray(512, 'x')), kCutBytes);
    }
    const qint64 before = size() - (session.afterCutWrite ? kCutBytes : 0);
    if (kind == QStringLiteral("u")) {
      sessionInProcessOfItsOwn(bundle, kind);
      redoable.append(tracks);
      tracks = undoable.takeLast();
    } else {
      sessionInProcessOfItsOwn(bundle, QStringLiteral("t%1").arg(trims));
      undoable.append(tracks);
      redoable.clear();
      shortenByATenth(tracks[trimmedTrack(trims)].clips[trimmedClip(trims)]);
      ++trims;
    }
    if (session.afterCutWrite) {
      // Written anew: the cut record is gone and the file holds what its stacks use, one copy of the project.
      const HistoryJournal written = HistoryJournal::read(bundle);
      ASSERT_TRUE(written.index);
      EXPECT_EQ(written.index->end, size());
      EXPECT_LE(size() - before, 2 * largestStep) << "written anew from " << before << " to " << size() << " bytes";
    } else {
      EXPECT_GT(size(), before);
      EXPECT_LE(size() - before, 2 * largestStep)
          << "the journal grew from " << before << " to " << size() << " bytes";
    }
    EXPECT_EQ(stacks(), std::pair(undoable.size(), redoable.size()));
    EXPECT_EQ(ProjectDocumentIO::readProject(bundle).timeline.tracks, tracks);
  }
}

}  // namespace
}  // namespace vorn
