// The engine query the analysis windows share, answered through the main window's engine wrapper.
#include "windows/IAnalysisHost.h"

#include "engine/QDRNV.h"

namespace vorlix::windows {

bool IAnalysisHost::IsEngineStarted() {
    engine::QDRNV& engine = GetEngine();
    return engine.IsLoaded() && engine.IsStarted();
}

}  // namespace vorlix::windows
