#pragma once

#include "agent/AgentToolProvider.h"
#include "backend/records/ModelCatalogRecords.h"
#include "generation/records/GenerationEstimateRecords.h"
#include "model/CanvasCard.h"
#include "model/GenerationRequest.h"

#include <QJsonObject>
#include <QJsonValue>

#include <chrono>

namespace vorn {

// The tools that spend the user's credits on AI generation: the model catalog, a cost estimate, starting a generation
// as a new canvas card behind the same plan, concurrency and credit gate as the Generate button, following it,
// re-running and chaining it, and the cached credit balance. The catalog and the balance come from the application
// (AgentHost); everything else goes through the open project's editor and its generation service.
class GenerationTools : public AgentToolProvider {
 public:
  QList<AgentTool> tools() const override;
};

// The pieces the generation tools share, public so their rules can be read (and checked) on their own.
namespace generation_tools {

// How long a start waits for its fresh credit quote before it goes ahead without one.
inline constexpr std::chrono::milliseconds kEstimateTimeout{5000};

// The request of generation_estimate and generation_start from their arguments; throws invalidParams. Nothing is
// checked against the catalog: the back end refuses what its model does not take.
GenerationRequest parseGenerationRequest(const QJsonValue& arguments);
// The input schema properties those two tools share.
QJsonObject generationRequestProperties();
QJsonObject modelEntryJSON(const ModelDescriptor& model);
QJsonObject inputRoleJSON(const ModelInputRole& role);
QJsonObject estimateJSON(const JobEstimateResponse& answer);
// A card's generation state as agents read it: phase, model, job, credits, and the failure while failed.
QJsonObject generationStatusJSON(const CanvasCard& card);

}  // namespace generation_tools
}  // namespace vorn
