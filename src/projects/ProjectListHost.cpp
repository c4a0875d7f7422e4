#include "projects/ProjectListHost.h"

namespace vorn {

ProjectListHost::~ProjectListHost() = default;

}  // namespace vorn
