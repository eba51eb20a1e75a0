// A JACK client standing in for the lab: it loops the trigger back and answers every trigger pulse with a spike.
#pragma once

#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace vorlix::engine::test {

/// Ports "trig_in" → "trig_out" (copied sample by sample) and "spike_out", which carries one fixed spike
/// waveform a fixed delay after the rise of each trigger pulse group. On request it stalls once in its
/// process callback for longer than two periods, at a quiet moment between trigger pulses.
class JackTestClient {
public:
    /// Opens and activates the client on the default server; the spike follows the trigger after `delay` samples.
    JackTestClient(const std::string& name, int64_t delay) : delay_(delay)
    {
        jack_status_t status{};
        client_ = jack_client_open(name.c_str(), JackNoStartServer, &status);
        if (client_ == nullptr) {
            throw std::runtime_error("cannot open the test client");
        }
        // The model neuron's spike: 0.8·sin over 0.3 ms, then a trough of −0.4 over 0.6 ms.
        const double fs = jack_get_sample_rate(client_);
        for (int64_t i = 0; i < static_cast<int64_t>(0.0009 * fs); ++i) {
            const double t = static_cast<double>(i) / fs;
            spike_.push_back(static_cast<float>(t < 0.0003 ? 0.8 * std::sin(M_PI * t / 0.0003)
                                                           : -0.4 * std::sin(M_PI * (t - 0.0003) / 0.0006)));
        }
        period_ = jack_get_buffer_size(client_);
        fs_ = fs;
        in_ = jack_port_register(client_, "trig_in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        out_ = jack_port_register(client_, "trig_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        spikeOut_ = jack_port_register(client_, "spike_out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        jack_set_process_callback(client_, &JackTestClient::Process, this);
        jack_set_xrun_callback(client_, &JackTestClient::Xrun, this);
        if (in_ == nullptr || out_ == nullptr || spikeOut_ == nullptr || jack_activate(client_) != 0) {
            jack_client_close(client_);
            throw std::runtime_error("cannot activate the test client");
        }
    }
    ~JackTestClient() { jack_client_close(client_); }

    JackTestClient(const JackTestClient&) = delete;
    JackTestClient& operator=(const JackTestClient&) = delete;

    /// Connects two ports by full name; false on failure.
    bool Connect(const std::string& from, const std::string& to) {
        return jack_connect(client_, from.c_str(), to.c_str()) == 0;
    }
    /// Full name of one of the client's ports.
    std::string Port(const char* shortName) const { return std::string(jack_get_client_name(client_)) + ":" + shortName; }
    /// Turns the server's freewheel mode on or off: freewheeling, a cycle starts once every client has finished
    /// the last, with no deadline and so no xrun.
    bool Freewheel(bool on) { return jack_set_freewheel(client_, on ? 1 : 0) == 0; }
    /// Asks for one stall of more than two periods.
    void Stall() { stalls_.fetch_add(1); }
    /// Stalls done so far.
    int Stalled() const { return stalled_.load(); }
    /// Trigger pulse groups seen so far.
    int Pulses() const { return pulses_.load(); }
    /// Xruns the server reported that no stall of this client explains: an overloaded machine delayed it.
    int SpontaneousXruns() const { return spontaneous_.load(); }
    /// Starts the counts of stalls, pulses and spontaneous xruns afresh for another run.
    void ResetCounts() {
        stalls_ = 0;
        stalled_ = 0;
        pulses_ = 0;
        spontaneous_ = 0;
    }

private:
    static int Process(jack_nframes_t frames, void* self) {
        static_cast<JackTestClient*>(self)->Run(frames);
        return 0;
    }

    // The server notifies an interruption once per cycle while it lasts; those within a dozen periods of the
    // start of a stall come from the stall.
    static int Xrun(void* self) {
        auto* client = static_cast<JackTestClient*>(self);
        const int64_t sinceStall = SteadyNs() - client->stallAt_.load();
        if (sinceStall > static_cast<int64_t>(12e9 * client->period_ / client->fs_)) {
            client->spontaneous_.fetch_add(1);
        }
        return 0;
    }

    static int64_t SteadyNs() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    void Run(jack_nframes_t frames) {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(in_, frames));
        auto* out = static_cast<float*>(jack_port_get_buffer(out_, frames));
        auto* spike = static_cast<float*>(jack_port_get_buffer(spikeOut_, frames));
        for (jack_nframes_t i = 0; i < frames; ++i, ++now_) {
            out[i] = in[i];
            // A pulse group starts with a rise after at least 1000 quiet samples.
            if (in[i] > 0.25f) {
                if (quiet_ >= 1000) {
                    spikeAt_ = now_ + delay_;
                    pulses_.fetch_add(1);
                }
                quiet_ = 0;
            } else {
                ++quiet_;
            }
            const int64_t k = now_ - spikeAt_;
            spike[i] = spikeAt_ >= 0 && k >= 0 && k < static_cast<int64_t>(spike_.size()) ? spike_[static_cast<std::size_t>(k)] : 0.0f;
        }
        // Stall a tenth of a second after a pulse, far from the spike and the next pulse.
        const bool quietMoment = pulses_.load() > 0 && quiet_ > static_cast<int64_t>(0.1 * fs_) &&
                                 quiet_ < static_cast<int64_t>(0.1 * fs_) + static_cast<int64_t>(period_);
        if (quietMoment && stalled_.load() < stalls_.load()) {
            stalled_.fetch_add(1);
            stallAt_ = SteadyNs();
            std::this_thread::sleep_for(std::chrono::microseconds(static_cast<int64_t>(2.6e6 * period_ / fs_)));
        }
    }

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    jack_port_t* out_ = nullptr;
    jack_port_t* spikeOut_ = nullptr;
    std::vector<float> spike_;
    int64_t delay_;
    double fs_ = 0;
    jack_nframes_t period_ = 0;
    // Process thread only.
    int64_t now_ = 0;
    int64_t quiet_ = 0;
    int64_t spikeAt_ = -1;
    std::atomic<int> pulses_{0};
    std::atomic<int> stalls_{0};
    std::atomic<int> stalled_{0};
    std::atomic<int> spontaneous_{0};
    std::atomic<int64_t> stallAt_{std::numeric_limits<int64_t>::min() / 2};
};

}  // namespace vorlix::engine::test
