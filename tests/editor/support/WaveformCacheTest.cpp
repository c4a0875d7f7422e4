/*
 * Drives the waveform cache by hand to check how it shares, defers, fails, clears and evicts
 * extractions. A request made through ask() reaches the source as a load, which stays pending
 * until the test calls finish(); its result then runs back through the cache into the list of
 * replies. No event loop runs, so the tests rely on replies and follow-up loads happening inside
 * those calls. The budget is a fixture member that the cache reads through a callback, so a test
 * can change it midway.
 */
#include "editor/WaveformCache.h"

#include "MediaCacheTesting.h"

#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

namespace vorn {
namespace {

// A waveform source whose loads end when the test says, with the envelope it says.
class ManualEnvelopeSource final : public WaveformEnvelopeSource {
 public:
  struct Pending {
    QString path;
    int targetCount = 0;
    Done done;
  };
  QList<Pending> pending;
  // Counts loads ever started, whereas the pending list shrinks as they finish.
  int loads = 0;

  void load(const QString& path, int targetCount, Done done) override {
    ++loads;
    pending.append({path, targetCount, std::move(done)});
  }

  // Ends the oldest pending load of `path` with an envelope of its own bucket count, or with `envelope`.
  void finish(const QString& path, std::optional<std::optional<WaveformEnvelope>> envelope = std::nullopt) {
    for (qsizetype i = 0; i < pending.size(); ++i) {
      if (pending[i].path != path) continue;
      // Taken out of the list before its callback runs, because ending one load can start the
      // next, which appends to this same list and would invalidate a reference into it.
      Pending taken = pending.takeAt(i);
      // An empty outer optional means the default peaks; a filled outer one holding an empty inner
      // one means the extraction gave nothing.
      taken.done(envelope ? *envelope : peaks(taken.targetCount));
      return;
    }
    ADD_FAILURE() << "no load of " << path.toStdString();
  }

  static WaveformEnvelope peaks(int count) {
    WaveformEnvelope envelope;
    envelope.maxPeaks = QList<float>(count, 0.5f);
    envelope.minPeaks = QList<float>(count, 0.25f);
    envelope.duration = 3;
    return envelope;
  }
};

// The cache is asked by URL but the source sees the local path, so both helpers must build the
// same location for finish() to find its load.
QUrl fileURL(const QString& name) { return QUrl::fromLocalFile(QStringLiteral("/sounds/") + name); }
QString filePath(const QString& name) { return QStringLiteral("/sounds/") + name; }

struct WaveformCacheTest : ::testing::Test {
  // An entry machine: one extraction at a time.
  std::unique_ptr<HardwareProfile> profile = test::entryMachineProfile();
  std::shared_ptr<ManualEnvelopeSource> source = std::make_shared<ManualEnvelopeSource>();
  std::int64_t budget = std::numeric_limits<std::int64_t>::max();
  // Created after the profile, source and budget it uses. It holds the profile by raw pointer, so
  // the profile must outlive it, which the reverse order of member destruction ensures.
  std::shared_ptr<WaveformCache> cache =
      WaveformCache::create({profile.get(), source, [this] { return budget; }, nullptr});
  // Every reply in arrival order: the file name and the bucket count it got (-1 for nothing).
  QList<std::pair<QString, int>> replies;

  void ask(const QString& name, int targetCount, QObject* context = nullptr) {
    cache->envelope(fileURL(name), targetCount, context, [this, name](std::optional<WaveformEnvelope> envelope) {
      replies.append({name, envelope ? static_cast<int>(envelope->maxPeaks.size()) : -1});
    });
  }
};

TEST_F(WaveformCacheTest, OnAnEntryMachineASecondFileWaitsAndIsServedWhenTheFirstEnds) {
  ASSERT_EQ(profile->tierIndex(), 0);
  ask(QStringLiteral("a.wav"), 100);
  ask(QStringLiteral("b.wav"), 200);
  ask(QStringLiteral("b.wav"), 300);
  EXPECT_EQ(source->loads, 1);
  EXPECT_EQ(cache->activeExtractionCount(), 1);
  EXPECT_EQ(cache->deferredURLs(), QList<QUrl>{fileURL(QStringLiteral("b.wav"))});
  EXPECT_EQ(cache->deferredTargetCount(fileURL(QStringLiteral("b.wav"))), 200) << "the first bucket count wins";
  // Both requests for b.wav count here; the one for a.wav, whose extraction is running, does not.
  EXPECT_EQ(cache->waiterCount(), 2);

  // Ending the first load frees the only slot, so the load of b.wav starts within this call.
  source->finish(filePath(QStringLiteral("a.wav")));
  EXPECT_EQ(replies, (QList<std::pair<QString, int>>{{QStringLiteral("a.wav"), 100}}));
  ASSERT_EQ(source->pending.size(), 1);
  EXPECT_EQ(source->pending.front().targetCount, 200);
  EXPECT_TRUE(cache->deferredURLs().isEmpty());

  source->finish(filePath(QStringLiteral("b.wav")));
  EXPECT_EQ(replies.mid(1),
            (QList<std::pair<QString, int>>{{QStringLiteral("b.wav"), 200}, {QStringLiteral("b.wav"), 200}}));
  EXPECT_EQ(cache->activeExtractionCount(), 0);
  EXPECT_EQ(cache->waiterCount(), 0);

  // A held envelope answers any bucket count unchanged, without a load.
  ask(QStringLiteral("a.wav"), 999);
  EXPECT_EQ(replies.last(), std::make_pair(QStringLiteral("a.wav"), 100));
  EXPECT_EQ(source->loads, 2);
  // Two lists of 4-byte floats, of 100 and 200 buckets: 800 + 1600 = 2400 bytes.
  EXPECT_EQ(cache->totalBytes(), 4 * (200 + 400));
}

TEST_F(WaveformCacheTest, AnEnvelopeWithoutPeaksFailsAndIsLoggedOncePerStreak) {
  test::MediaLogCapture log;
  const QString line = QStringLiteral("WaveformCache extraction unavailable url=quiet.wav");
  ask(QStringLiteral("quiet.wav"), 50);
  // A duration without peaks counts as a failure, just like no envelope at all.
  source->finish(filePath(QStringLiteral("quiet.wav")), WaveformEnvelope{{}, {}, 2.0});
  ask(QStringLiteral("quiet.wav"), 50);
  source->finish(filePath(QStringLiteral("quiet.wav")), std::optional<WaveformEnvelope>());
  EXPECT_EQ(replies.size(), 2);
  EXPECT_EQ(replies[0].second, -1);
  EXPECT_EQ(replies[1].second, -1);
  EXPECT_EQ(log.linesContaining(line).size(), 1);
  EXPECT_EQ(cache->activeExtractionCount(), 0) << "a failure frees its slot";

  ask(QStringLiteral("quiet.wav"), 50);
  source->finish(filePath(QStringLiteral("quiet.wav")));
  // Without this the envelope just stored would answer the next request, and there would be no
  // load left to fail.
  cache->removeAll();
  ask(QStringLiteral("quiet.wav"), 50);
  source->finish(filePath(QStringLiteral("quiet.wav")), std::optional<WaveformEnvelope>());
  EXPECT_EQ(log.linesContaining(line).size(), 2);
}

TEST_F(WaveformCacheTest, AClearAnswersEveryWaiterWithNothingAndEmptiesTheQueue) {
  ask(QStringLiteral("a.wav"), 10);
  ask(QStringLiteral("b.wav"), 10);
  ask(QStringLiteral("c.wav"), 10);
  cache->removeAll();
  // The parked requests hear at once; the one awaiting the running extraction when it ends.
  QList<std::pair<QString, int>> parked = replies;
  // Sorted so that the test does not depend on the order in which parked requests are answered.
  std::sort(parked.begin(), parked.end());
  EXPECT_EQ(parked, (QList<std::pair<QString, int>>{{QStringLiteral("b.wav"), -1}, {QStringLiteral("c.wav"), -1}}));
  // The slot is free at once, although the source still holds the load of a.wav.
  EXPECT_EQ(cache->activeExtractionCount(), 0);
  EXPECT_TRUE(cache->deferredURLs().isEmpty());
  EXPECT_EQ(cache->waiterCount(), 0);

  source->finish(filePath(QStringLiteral("a.wav")));
  ASSERT_EQ(replies.size(), 3);
  EXPECT_EQ(replies.last(), std::make_pair(QStringLiteral("a.wav"), -1));
  EXPECT_TRUE(cache->envelopes().isEmpty()) << "the old extraction stores nothing";
  EXPECT_EQ(source->loads, 1) << "and starts no deferred file";
  EXPECT_EQ(cache->activeExtractionCount(), 0);
}

TEST_F(WaveformCacheTest, EvictionPassesOverFilesInFlightOrWaitedFor) {
  // Each envelope of 10 buckets costs 80 bytes.
  for (const QString& name : {QStringLiteral("a.wav"), QStringLiteral("b.wav")}) {
    ask(name, 10);
    source->finish(filePath(name));
  }
  ASSERT_EQ(cache->totalBytes(), 160);
  budget = 160;
  cache->trimToBudget();
  EXPECT_EQ(cache->envelopes().size(), 2) << "exactly the budget evicts nothing";

  // "b", larger than the whole budget, is stored while a request is parked on it: everything else goes, "b" stays
  // for its waiter.
  cache->removeAll();
  budget = 100;
  ask(QStringLiteral("a.wav"), 10);
  source->finish(filePath(QStringLiteral("a.wav")));
  ask(QStringLiteral("c.wav"), 5);
  ask(QStringLiteral("b.wav"), 30);
  // Storing trims too: 80 bytes of a.wav and 40 of c.wav exceed 100, so a.wav goes. The freed slot
  // then starts b.wav.
  source->finish(filePath(QStringLiteral("c.wav")));
  EXPECT_EQ(cache->envelopes().keys(), QList<QUrl>{fileURL(QStringLiteral("c.wav"))}) << "the oldest went first";
  // Its 240 bytes exceed the budget alone; c.wav is evicted and b.wav is still delivered and held.
  source->finish(filePath(QStringLiteral("b.wav")));
  EXPECT_EQ(cache->envelopes().keys(), QList<QUrl>{fileURL(QStringLiteral("b.wav"))});
  EXPECT_EQ(replies.last(), std::make_pair(QStringLiteral("b.wav"), 30));
}

TEST_F(WaveformCacheTest, ARequestWhoseContextIsGoneIsNotAnswered) {
  auto context = std::make_unique<QObject>();
  ask(QStringLiteral("a.wav"), 10, context.get());
  ask(QStringLiteral("b.wav"), 10, context.get());
  context.reset();
  source->finish(filePath(QStringLiteral("a.wav")));
  // The parked file was loaded even though its requester is gone, and both results are kept for
  // later requests.
  source->finish(filePath(QStringLiteral("b.wav")));
  EXPECT_TRUE(replies.isEmpty());
  EXPECT_EQ(cache->envelopes().size(), 2);
}

}  // namespace
}  // namespace vorn
