// The GUI thread's message dispatch, as the engine wrapper reaches it after every command.
#pragma once

namespace vorlix::engine {

/// Message dispatch of the thread that owns the GUI; the GUI implements it, tests use fakes.
class IMessagePump {
public:
    virtual ~IMessagePump() = default;
    /// True when the calling thread is the one that owns the GUI (and sends every engine command).
    virtual bool IsOwnerThread() const = 0;
    /// Dispatches the pending window messages of the owner thread; called only on that thread.
    virtual void ProcessMessages() = 0;
};

}  // namespace vorlix::engine
