// What the FFT-editor Simulation tests share: one program folder, and the record route to the editor.
#pragma once

#include <atomic>

#include "dialogs/TformFFTEdit.h"
#include "engine/testsupport/InstallTree.h"
#include "platform/abi/engine_abi.h"

namespace vorlix::dialogs::test {

/// The engine keeps a plug-in library loaded from the folder it first came from, and the set-ups accept
/// a filter function only from the program folder: every test of a program uses this one program folder.
inline engine::test::InstallTree& SharedProgramTree() {
    static engine::test::InstallTree tree;
    return tree;
}

/// The editor the recorded blocks go to (none: dropped).
inline std::atomic<TformFFTEdit*> editorTarget{nullptr};

/// The engine's record procedure: hands the blocks to editorTarget.
inline void EditorRecordProcedure(const RNVBuffers* buffers) {
    if (TformFFTEdit* editor = editorTarget.load()) {
        editor->ProcessRecordBuffer(*buffers);
    }
}

}  // namespace vorlix::dialogs::test
