// The seeded script of a sequence exploration: its random choices and the numbered list of the actions taken.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace vorlix::app::test {

/// One action of an exploration: its name, its parameters and what the program asked or said meanwhile.
struct ExplorerStep {
    std::string action;
    std::string parameters;
    std::vector<std::string> prompts;
};

/// The random choices of one seed and the record of the actions taken with them. The same seed draws the
/// same choices, so the same actions follow as long as the program answers them the same way.
class ExplorerScript {
public:
    /// A script drawing from the seed.
    explicit ExplorerScript(std::uint64_t seed);

    /// The seed.
    std::uint64_t Seed() const { return seed_; }
    /// A number from 0 to n - 1 (0 when n <= 1).
    int Below(int n);
    /// A number from low to high, both included.
    int Between(int low, int high);
    /// True in percent of the draws.
    bool Chance(int percent);
    /// An index of the weights, each drawn with its weight's share of their sum (they must not be empty).
    int Weighted(const std::vector<int>& weights);

    /// Records the start of an action.
    void Begin(const std::string& action, const std::string& parameters);
    /// Adds what the program asked or said to the action under way.
    void Note(const std::string& prompt);
    /// The actions taken so far.
    int Steps() const { return static_cast<int>(steps_.size()); }
    /// The numbered actions, one a line, each with its parameters and what the program asked or said.
    std::string Listing() const;

private:
    std::uint64_t seed_;
    std::mt19937_64 random_;
    std::vector<ExplorerStep> steps_;
};

/// How long and with what an exploration runs.
struct ExplorerSettings {
    std::uint64_t seed = 0;
    int steps = 0;
    bool slowWriter = false;
};

/// The settings of a run: the given seed and steps unless VORLIX_EXPLORER_SEED (a number, or "random" for a
/// seed from the system's entropy), VORLIX_EXPLORER_STEPS and VORLIX_EXPLORER_SLOW_WRITER (1) say otherwise.
ExplorerSettings ReadExplorerSettings(std::uint64_t seed, int steps);

}  // namespace vorlix::app::test
