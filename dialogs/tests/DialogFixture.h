// A fixture for the offscreen dialog tests: the scripted fake engine, a dialog host and a prompter.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "FakeDialogHost.h"
#include "common/text/Numbers.h"
#include "dialogs/ClipLed.h"
#include "common/text/TextTools.h"
#include "engine/tests/FakeEngineFixture.h"
#include "platform/qt/tests/QtTestApp.h"

namespace vorlix::dialogs::test {

/// The engine wrapper bound to the fake engine, an epoch store, the host over both and the main
/// ini of a temporary profile; the prompter answers from its script.
class DialogFixture : public engine::test::FakeEngineTest {
protected:
    /// The engine commands sent so far, without "command=" and the export mark.
    std::vector<std::string> Sent() const {
        std::vector<std::string> commands;
        for (std::string line : fake->Log()) {
            if (line.rfind('_', 0) == 0) {
                line.erase(0, 1);  // the wrapper's export
            }
            commands.push_back(line.rfind("command=", 0) == 0 ? line.substr(8) : line);
        }
        return commands;
    }
    /// The "value" texts of the "volume" commands sent so far.
    std::vector<std::string> VolumeTexts() const {
        std::vector<std::string> values;
        for (const std::string& command : Sent()) {
            if (command.rfind("volume;", 0) == 0) {
                values.push_back(common::GetKeyValue(command, "value"));
            }
        }
        return values;
    }
    /// The linear factors of the "volume" commands sent so far.
    std::vector<double> Volumes() const {
        std::vector<double> values;
        for (const std::string& text : VolumeTexts()) {
            values.push_back(common::StrToDouble(text));
        }
        return values;
    }
    /// How often the command was sent.
    int Count(const std::string& name) const {
        int n = 0;
        for (const std::string& command : Sent()) {
            n += command == name || command.rfind(name + ";", 0) == 0;
        }
        return n;
    }

    /// Ticks the dialog's clip timer once; true when its lamp is red afterwards.
    template <typename Dialog>
    static bool TickLamp(Dialog& dialog) {
        dialog.ClipTimerTick();
        return dialog.shClip->IsClipped();
    }

    QApplication& app = platform::test::App();
    engine::test::FakeRecordingHost recording;
    engine::TQDEpoches store{recording, pump};
    FakeDialogHost host{rnv, store, settings.main};
    std::shared_ptr<QueryRecordingPrompter> prompter = std::make_shared<QueryRecordingPrompter>();
    platform::ScopedPrompter scoped{prompter};
};

}  // namespace vorlix::dialogs::test
