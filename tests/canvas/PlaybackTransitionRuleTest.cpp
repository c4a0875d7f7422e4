/*
 * Steps card records through applyPlaybackTransitionRule and checks both of its results: the
 * record it updates in place and the transition it returns, which is empty when the state stays
 * the same. A table covers the moves between cold, idle, warm and playing, with values on both
 * sides of the thresholds. Two further tests check that the record's times are refreshed even when
 * the state does not follow, and that the near signal has no effect. The current time is an
 * argument, so each step is repeatable.
 */
#include "canvas/playback/PlaybackTransitionRule.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorn {
namespace {

using State = PlaybackCardState;
// A time of -kInf stands for "never": 100 - (-kInf) is infinite and so lies past every decay
// threshold.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Takes pointers to members, so a case names just the signals it raises and the others keep their
// defaults.
PlaybackCardSignals with(std::initializer_list<bool PlaybackCardSignals::*> set) {
  PlaybackCardSignals signals;
  for (auto member : set) signals.*member = true;
  return signals;
}

struct RuleCase {
  const char* name;
  State from;
  PlaybackCardSignals signals;
  double velocity;
  double lastWarmSignal;  // before the step
  double lastVisible;     // before the step
  // Empty means that no hover was under way before the step, so a hovered signal starts the dwell
  // at now.
  std::optional<double> hoverStart;
  State expected;
};

// Every step runs at now = 100 with the standard thresholds (dwell 0.12, warm 4, idle 30, thrash 1500).
TEST(PlaybackTransitionRule, TransitionsByStateAndSignal) {
  using S = PlaybackCardSignals;
  // The limits are inclusive on the staying side: a warm signal at 96 is 4 old and keeps the card
  // warm, while 95.999 lets it go idle; a speed of 1500 still warms a predicted card and 1500.001
  // does not. The hover case uses 0.125 because 100 - 0.125 is exact in binary and clearly past
  // the dwell of 0.12. A step never skips a state on the way down: a warm card whose times are
  // both -kInf goes to idle, not to cold.
  const RuleCase cases[] = {
      {"cold visible+play plays",
       State::cold,
       with({&S::visible, &S::explicitPlay}),
       0,
       -kInf,
       -kInf,
       {},
       State::playing},
      {"idle visible+play plays", State::idle, with({&S::visible, &S::explicitPlay}), 0, -kInf, 99, {}, State::playing},
      {"warm visible+play plays", State::warm, with({&S::visible, &S::explicitPlay}), 0, 99, 99, {}, State::playing},
      {"play wins even in fast motion",
       State::cold,
       with({&S::visible, &S::explicitPlay}),
       1e6,
       -kInf,
       -kInf,
       {},
       State::playing},
      {"playing without play warms", State::playing, with({&S::visible}), 0, 99, 99, {}, State::warm},
      {"playing with no signals warms", State::playing, S{}, 0, 99, 99, {}, State::warm},
      {"playing off screen stays", State::playing, with({&S::explicitPlay}), 0, 99, 99, {}, State::playing},
      {"playing off screen predicted calms",
       State::playing,
       with({&S::explicitPlay, &S::predicted}),
       0,
       99,
       99,
       {},
       State::warm},
      {"playing off screen predicted, fast",
       State::playing,
       with({&S::explicitPlay, &S::predicted}),
       1501,
       99,
       99,
       {},
       State::playing},
      {"cold pressed warms", State::cold, with({&S::pressed}), 0, -kInf, -kInf, {}, State::warm},
      {"cold predicted warms", State::cold, with({&S::predicted}), 1500, -kInf, -kInf, {}, State::warm},
      {"cold predicted, too fast", State::cold, with({&S::predicted}), 1500.001, -kInf, -kInf, {}, State::cold},
      {"cold visible, fast, goes idle",
       State::cold,
       with({&S::visible, &S::pressed}),
       2000,
       -kInf,
       -kInf,
       {},
       State::idle},
      {"negative speed is never fast", State::idle, with({&S::pressed}), -5000, -kInf, 99, {}, State::warm},
      {"cold visible goes idle", State::cold, with({&S::visible}), 0, -kInf, -kInf, {}, State::idle},
      {"cold stays cold", State::cold, with({&S::near, &S::far}), 0, -kInf, -kInf, {}, State::cold},
      {"hover just dwelled", State::cold, with({&S::hovered}), 0, -kInf, -kInf, 100 - 0.125, State::warm},
      {"hover not yet dwelled", State::cold, with({&S::hovered}), 0, -kInf, -kInf, 100 - 0.1, State::cold},
      {"hover starting now", State::idle, with({&S::hovered}), 0, -kInf, 99, {}, State::idle},
      {"warm at exactly warmDecay stays", State::warm, S{}, 0, 96, -kInf, {}, State::warm},
      {"warm past warmDecay idles", State::warm, S{}, 0, 95.999, -kInf, {}, State::idle},
      {"warm pressed stays", State::warm, with({&S::pressed}), 0, 10, -kInf, {}, State::warm},
      {"warm long ago never jumps to cold", State::warm, with({&S::far}), 0, -kInf, -kInf, {}, State::idle},
      {"idle far past idleDecay colds", State::idle, with({&S::far}), 0, -kInf, 69.999, {}, State::cold},
      {"idle far at exactly idleDecay stays", State::idle, with({&S::far}), 0, -kInf, 70, {}, State::idle},
      {"idle not far never colds", State::idle, with({&S::near}), 0, -kInf, -kInf, {}, State::idle},
      {"idle visible and far never colds", State::idle, with({&S::visible, &S::far}), 0, -kInf, -kInf, {}, State::idle},
  };
  for (const RuleCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Registered at 50 and stepped at 100, so enteredCurrentState shows whether the step stamped
    // the record.
    PlaybackCardRecord record = PlaybackCardRecord::registered(50);
    record.state = c.from;
    record.lastWarmSignal = c.lastWarmSignal;
    record.lastVisible = c.lastVisible;
    record.hoverStart = c.hoverStart;
    const PlaybackCardID card{QUuid::createUuid()};
    const auto transition = applyPlaybackTransitionRule(card, record, c.signals, c.velocity, 100, {});
    EXPECT_EQ(record.state, c.expected);
    // Staying put must look like no transition at all: nothing is returned and the entry time
    // keeps its old value.
    if (c.expected == c.from) {
      EXPECT_FALSE(transition.has_value());
      EXPECT_EQ(record.enteredCurrentState, 50);
    } else {
      ASSERT_TRUE(transition.has_value());
      EXPECT_EQ(*transition, (PlaybackStateTransition{card, c.from, c.expected, 100}));
      EXPECT_EQ(record.enteredCurrentState, 100);
    }
  }
}

TEST(PlaybackTransitionRule, RefreshesTimesBeforeDecidingAndWhateverTheOutcome) {
  const PlaybackCardID card{QUuid::createUuid()};
  PlaybackCardRecord record = PlaybackCardRecord::registered(0);
  // A speed of 9000 is far above the limit of 1500, so the press cannot warm the card, though
  // visibility still lifts it from cold.
  applyPlaybackTransitionRule(card, record, PlaybackCardSignals{.visible = true, .pressed = true}, 9000, 5, {});
  EXPECT_EQ(record.state, State::idle);  // fast motion kept it from warming...
  EXPECT_EQ(record.lastVisible, 5);
  EXPECT_EQ(record.lastWarmSignal, 5);  // ...but the warm-up still counts as recent

  // An interrupted hover starts its timer again.
  applyPlaybackTransitionRule(card, record, PlaybackCardSignals{.hovered = true}, 0, 6, {});
  EXPECT_EQ(record.hoverStart, 6);
  applyPlaybackTransitionRule(card, record, PlaybackCardSignals{}, 0, 6.1, {});
  EXPECT_FALSE(record.hoverStart.has_value());
  // The dwell now runs from 6.2: 6.3 is 0.1 in and too early, 6.33 is 0.13 in and warms. If the
  // timer still ran from 6, this step would already warm the card at 0.2, and the one at 6.33
  // would return no transition.
  applyPlaybackTransitionRule(card, record, PlaybackCardSignals{.hovered = true}, 0, 6.2, {});
  EXPECT_EQ(applyPlaybackTransitionRule(card, record, PlaybackCardSignals{.hovered = true}, 0, 6.3, {}), std::nullopt);
  EXPECT_TRUE(applyPlaybackTransitionRule(card, record, PlaybackCardSignals{.hovered = true}, 0, 6.33, {}));
  EXPECT_EQ(record.state, State::warm);
}

TEST(PlaybackTransitionRule, NearChangesNothing) {
  const State states[] = {State::cold, State::idle, State::warm, State::playing};
  for (const State state : states) {
    // Six bits give the 64 combinations of the signals other than near, whose place is held by the
    // constant false.
    for (int bits = 0; bits < 64; ++bits) {
      PlaybackCardSignals signals{bool(bits & 1), false,           bool(bits & 2), bool(bits & 4),
                                  bool(bits & 8), bool(bits & 16), bool(bits & 32)};
      PlaybackCardRecord a = PlaybackCardRecord::registered(0);
      a.state = state;
      a.lastVisible = 1;
      a.lastWarmSignal = 1;
      // At now = 60 the hover is 60 old and the other two times are 59 old, past the dwell of 0.12
      // and the decays of 4 and 30, so the time-based moves are open to both records.
      a.hoverStart = 0;
      // Copied before the first step, because the rule changes the record it is given.
      PlaybackCardRecord b = a;
      const PlaybackCardID card{QUuid::createUuid()};
      const auto withoutNear = applyPlaybackTransitionRule(card, a, signals, 0, 60, {});
      signals.near = true;
      const auto withNear = applyPlaybackTransitionRule(card, b, signals, 0, 60, {});
      EXPECT_EQ(withoutNear, withNear);
      // Comparing the records as well catches a near signal that only touched a stored time and
      // left the state alone.
      EXPECT_EQ(a, b);
    }
  }
}

}  // namespace
}  // namespace vorn
