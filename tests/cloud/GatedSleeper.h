#pragma once

#include "backend/APIClient.h"
#include "platform/CancellationToken.h"

#include <QList>

#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vorn::test {

// A sleeper for loops that wait between network attempts: it records each wait it is asked for and lets the first
// `passing` of them end at once; later ones last until cancelled, or until a test raises `passing`.
struct GatedSleeper {
  QList<double> waits;
  int passing = 0;

  APIClient::RetrySleeper sleeper() {
    return [this](double seconds, CancellationToken cancel) { return wait(this, seconds, std::move(cancel)); };
  }
  static QCoro::Task<void> wait(GatedSleeper* self, double seconds, CancellationToken cancel) {
    self->waits.append(seconds);
    const qsizetype ordinal = self->waits.size();
    while (true) {
      const bool passes = ordinal <= self->passing;
      QCoro::Task<> tick = QCoro::sleepFor(std::chrono::milliseconds(passes ? 0 : 5));
      co_await tick;
      cancel.throwIfCancelled();
      if (passes) co_return;
    }
  }
};

}  // namespace vorn::test
