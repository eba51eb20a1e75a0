// The engine behind the exported command functions: set-up life cycle, command dispatch and SimControl.
#pragma once

#include "soundengine/AudioSetup.h"
#include "soundengine/CommandLog.h"
#include "soundengine/CommandParser.h"
#include "soundengine/EngineThreads.h"
#include "soundengine/FaultSet.h"
#include "soundengine/ReplyWriter.h"
#include "soundengine/SamplePool.h"
#include "soundengine/SimConfig.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vorlix::soundengine {

/// The process-wide engine: one set-up at a time, commands serialised under the command mutex.
class MurvaneEngine {
public:
    /// The single engine of the library.
    static MurvaneEngine& instance();

    /// Runs one "MurvaneCommand"; never throws.
    int command(const char* text, char* reply, int replySize) noexcept;
    /// Runs one "SimControl" call; never throws.
    int simControl(const char* text, char* reply, int replySize) noexcept;

    MurvaneEngine(const MurvaneEngine&) = delete;
    MurvaneEngine& operator=(const MurvaneEngine&) = delete;
    ~MurvaneEngine();

private:
    MurvaneEngine();

    void dispatch(const ParsedCommand& cmd, ReplyWriter& reply);
    void engineThreadCommand(AudioSetup& setup, const ParsedCommand& cmd, ReplyWriter& reply);
    void control(const ParsedCommand& cmd, ReplyWriter& reply);
    void init(const ParsedCommand& cmd);
    bool exitSetup(std::string& error);
    void reap();
    AudioSetup& needSetup();
    std::shared_ptr<AudioSetup> currentSetup();
    void loadMem(const ParsedCommand& cmd);
    void volume(const ParsedCommand& cmd);
    void vstCommand(const ParsedCommand& cmd, ReplyWriter& reply);
    void channels(const ParsedCommand& cmd, ReplyWriter& reply);
    int finish(const std::string& text, int rc, const std::string& reply, char* buffer, int size, bool poll);
    std::string configPath() const;
    void reloadConfig();

    std::mutex commandMutex_;
    CommandLog log_;
    std::shared_ptr<SamplePool> samplePool_ = SamplePool::create();
    EngineThreads threads_;  // outlives every set-up below
    std::mutex setupMutex_;  // guards setup_, config_ and the SimControl settings
    std::shared_ptr<AudioSetup> setup_;
    std::vector<std::shared_ptr<AudioSetup>> graveyard_;
    SimConfig config_;
    std::string configText_;   // the text and scene config_ was parsed from (command thread)
    std::string configScene_;
    bool configParsed_ = false;
    std::string scene_;
    std::optional<std::pair<ClockMode, double>> clockOverride_;
    std::vector<std::pair<std::string, std::string>> controlFaults_;
};

}  // namespace vorlix::soundengine
