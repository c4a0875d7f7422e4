/*
 * Words one gate value for the dialog, for agent tools and for the event sink. The text methods
 * switch on the kind and use only the numbers which that kind fills. The plan case breaks out to
 * the return after the switch, so a value comes back on each path without a default label, and a
 * compiler that checks enum switches can point out a kind added later.
 */
#include "editor/EditorGenerationGate.h"

namespace vorn {

namespace {

// Counts are written plainly, without the locale's grouping.
QString plain(int value) { return QString::number(value); }

}  // namespace

QString EditorGenerationGate::title() const {
  switch (kind) {
    case Kind::concurrencyReached:
      return QStringLiteral("Generation limit reached");
    case Kind::insufficientCredits:
      return QStringLiteral("Not enough credits");
    case Kind::planRequired:
      break;
  }
  return QStringLiteral("Choose a plan to generate");
}

QString EditorGenerationGate::message() const {
  switch (kind) {
    case Kind::concurrencyReached:
      // A limit of 1 reads "allows 1 generation at once"; any other number, zero included, takes
      // the plural.
      return QStringLiteral("Your plan allows ") + plain(limit) +
             (limit == 1 ? QStringLiteral(" generation") : QStringLiteral(" generations")) +
             QStringLiteral(" at once. Wait for one to finish, or upgrade your tier.");
    case Kind::insufficientCredits:
      return QStringLiteral("This generation needs ") + plain(needed) + QStringLiteral(" credits and you have ") +
             plain(available) + QStringLiteral(". Buy credits or upgrade your tier.");
    case Kind::planRequired:
      break;
  }
  return QStringLiteral(
      "AI generation runs through Vorn's hosted models and requires an active plan. You can keep editing on Free, or "
      "choose a plan to generate from this draft.");
}

QString EditorGenerationGate::refusalText() const {
  switch (kind) {
    case Kind::concurrencyReached:
      // The part before the colon is the code that reasonCode() returns for this kind. They are
      // separate literals, so a renamed code has to be changed in both places.
      return QStringLiteral("concurrency_reached: ") + plain(limit) +
             QStringLiteral(" concurrent generation(s) already running");
    case Kind::insufficientCredits:
      return QStringLiteral("insufficient_credits: needs ") + plain(needed) + QStringLiteral(", has ") +
             plain(available);
    case Kind::planRequired:
      break;
  }
  return QStringLiteral("plan_required: an active AI plan is required to generate");
}

QString EditorGenerationGate::reasonCode() const {
  switch (kind) {
    case Kind::concurrencyReached:
      return QStringLiteral("concurrency_reached");
    case Kind::insufficientCredits:
      return QStringLiteral("insufficient_credits");
    case Kind::planRequired:
      break;
  }
  return QStringLiteral("plan_required");
}

QVariantMap EditorGenerationGate::eventAttributes() const {
  QVariantMap attributes{{QStringLiteral("reason"), reasonCode()}};
  // Numbers go in only for the kind they belong to, so a default zero is not reported as a
  // measurement: insufficientCredits(30, 12) gives the reason, needed 30 and available 12, with no
  // limit.
  if (kind == Kind::concurrencyReached) attributes.insert(QStringLiteral("limit"), limit);
  if (kind == Kind::insufficientCredits) {
    attributes.insert(QStringLiteral("needed"), needed);
    attributes.insert(QStringLiteral("available"), available);
  }
  return attributes;
}

}  // namespace vorn
