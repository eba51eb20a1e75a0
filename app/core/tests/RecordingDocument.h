// Document functions for tests: every call is recorded, loads and saves succeed or fail as told.
#pragma once

#include <string>
#include <vector>

#include "app/core/IDocumentCommands.h"

namespace vorlix::app::test {

/// Document functions that record their calls ("LoadResult R", "SaveResult silent", ...).
class RecordingDocument : public IDocumentCommands {
public:
    bool LoadTemplate(const std::string& file) override { return Record("LoadTemplate " + file); }
    bool AppendMeasurement(const std::string& file) override { return Record("AppendMeasurement " + file); }
    bool LoadResult(const std::string& file) override { return Record("LoadResult " + file); }
    bool SaveResult(bool silent) override { return Record(std::string("SaveResult ") + (silent ? "silent" : "ask")); }
    bool DocumentActive() const override { return active; }
    bool EpochsUndone() const override { return undone; }

    /// Records the call and answers with succeed.
    bool Record(const std::string& call) {
        calls.push_back(call);
        return succeed;
    }
    std::vector<std::string> calls;
    bool succeed = true;
    bool active = false;
    bool undone = false;
};

}  // namespace vorlix::app::test
