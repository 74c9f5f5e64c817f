// Reading the project folder's git branch in the background.
#include "desktop/ai/ai.h"

namespace desktop::ai {

void Ai::refresh_project_branch(std::filesystem::path, Cx&) {}

}  // namespace desktop::ai
