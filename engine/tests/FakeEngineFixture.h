// A test fixture with an engine wrapper bound to the scripted fake engine, reset before each test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "EngineFakes.h"
#include "FakeEngineClient.h"
#include "engine/QDRNV.h"
#include "platform/core/ProgramDir.h"

namespace vorlix::engine::test {

/// Binds the "full" fake engine through QDRNV::LoadEngine and unbinds it afterwards.
class FakeEngineTest : public ::testing::Test {
protected:
    /// Loads the fake engine and clears its script and log.
    void SetUp() override {
        platform::SetProgramDirOverride(FakeEngineFolder("full"));
        rnv.LoadEngine();
        fake = std::make_unique<FakeEngineClient>(FakeEngineFolder("full"));
        ASSERT_TRUE(fake->Bound());
        fake->Reset();
    }
    /// Unloads the engine and forgets the program folder override.
    void TearDown() override {
        rnv.UnloadEngine();
        fake.reset();
        platform::SetProgramDirOverride("");
    }

    FakePump pump;
    FakeWindow window;
    FakeSettings settings;
    QDRNV rnv{pump, window, settings};
    std::unique_ptr<FakeEngineClient> fake;
};

}  // namespace vorlix::engine::test
