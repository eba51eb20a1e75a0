// Access to the scripted fake engine library that a test bound through QDRNV::LoadEngine.
#pragma once

#include <dlfcn.h>

#include <sstream>
#include <string>
#include <vector>

#include "platform/core/ProgramDir.h"

namespace vorlix::engine::test {

/// Folder holding the fake engine variant ("full", "plain" or "nosymbol") as MurvaneVX.so.
inline std::string FakeEngineFolder(const std::string& variant) {
    return std::string(VORLIX_FAKE_ENGINE_ROOT) + "/" + variant + "/";
}

/// The script and log of the loaded fake engine, reached through a second handle of the same library.
class FakeEngineClient {
public:
    /// Binds the fake library of the folder, which the wrapper must have loaded already.
    explicit FakeEngineClient(const std::string& folder)
        : handle_(::dlopen((folder + "MurvaneVX.so").c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        if (handle_ != nullptr) {
            setReply_ = reinterpret_cast<void (*)(const char*, int, const char*)>(::dlsym(handle_, "FakeSetReply"));
            setHook_ = reinterpret_cast<void (*)(void (*)(const char*))>(::dlsym(handle_, "FakeSetHook"));
            getLog_ = reinterpret_cast<int (*)(char*, int)>(::dlsym(handle_, "FakeGetLog"));
            reset_ = reinterpret_cast<void (*)()>(::dlsym(handle_, "FakeReset"));
        }
    }
    ~FakeEngineClient() {
        if (handle_ != nullptr) {
            ::dlclose(handle_);
        }
    }
    FakeEngineClient(const FakeEngineClient&) = delete;
    FakeEngineClient& operator=(const FakeEngineClient&) = delete;

    bool Bound() const { return reset_ != nullptr; }
    void SetReply(const std::string& name, int rc, const std::string& text) { setReply_(name.c_str(), rc, text.c_str()); }
    void SetHook(void (*hook)(const char*)) { setHook_(hook); }
    void Reset() { reset_(); }

    /// The commands received so far; the underscore marks the "_MurvaneCommand" export.
    std::vector<std::string> Log() const {
        std::string text(static_cast<std::size_t>(getLog_(nullptr, 0)) + 1, '\0');
        getLog_(text.data(), static_cast<int>(text.size()));
        std::vector<std::string> lines;
        std::istringstream in(text.c_str());
        for (std::string line; std::getline(in, line);) {
            lines.push_back(line);
        }
        return lines;
    }

private:
    void* handle_;
    void (*setReply_)(const char*, int, const char*) = nullptr;
    void (*setHook_)(void (*)(const char*)) = nullptr;
    int (*getLog_)(char*, int) = nullptr;
    void (*reset_)() = nullptr;
};

}  // namespace vorlix::engine::test
