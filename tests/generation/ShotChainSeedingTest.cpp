/*
 * Checks ShotChainSeeding::resolveModel with a table of current model ids and ordered choices,
 * comparing the whole Resolution: the model id to use and an optional notice. A current model
 * whose choice accepts a start frame is kept without a notice. Otherwise the first accepting
 * choice is taken, and the notice names both models, or just the new one when the current id
 * matches no choice. If nothing accepts, the Resolution stays empty.
 */
#include "generation/ShotChainSeeding.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

using ShotChainSeeding::ModelChoice;
using ShotChainSeeding::Resolution;

TEST(ShotChainSeeding, ResolvesAModelThatTakesAStartFrame) {
  const ModelChoice alpha{"alpha", "Alpha", false};
  const ModelChoice beta{"beta", "Beta", true};
  const ModelChoice gamma{"gamma", "Gamma", true};
  // Shares its id with alpha but accepts a start frame. The lookup of the current id must stop at
  // alpha, which cannot, and the search for a replacement then lands here, so the id stays "alpha"
  // while the notice still appears.
  const ModelChoice alphaAgain{"alpha", "Alpha 2", true};
  const struct {
    const char* name;
    std::optional<QString> current;
    QList<ModelChoice> choices;
    Resolution expected;
  } cases[] = {
      {"no choices", QString("alpha"), {}, {}},
      {"no choices, no model", std::nullopt, {}, {}},
      {"no choice accepts", QString("alpha"), {alpha}, {}},
      {"current accepts though an earlier one does", QString("gamma"), {beta, gamma}, {QString("gamma"), std::nullopt}},
      {"current cannot",
       QString("alpha"),
       {alpha, beta, gamma},
       {QString("beta"), QString("Alpha can't take a start frame — switched to Beta.")}},
      {"only the first match counts",
       QString("alpha"),
       {alpha, alphaAgain},
       {QString("alpha"), QString("Alpha can't take a start frame — switched to Alpha 2.")}},
      {"a retired model",
       QString("gone"),
       {alpha, gamma},
       {QString("gamma"), QString("Switched to Gamma, which can take a start frame.")}},
      {"no current model",
       std::nullopt,
       {beta},
       {QString("beta"), QString("Switched to Beta, which can take a start frame.")}},
      {"matching is case-sensitive",
       QString("Beta"),
       {beta},
       {QString("beta"), QString("Switched to Beta, which can take a start frame.")}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ShotChainSeeding::resolveModel(c.current, c.choices), c.expected);
  }
}

}  // namespace
}  // namespace vorn
