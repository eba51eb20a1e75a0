// The seeded script of a sequence exploration: its random choices and the numbered list of the actions taken.
#include "ExplorerScript.h"

#include <cstdlib>
#include <sstream>

namespace vorlix::app::test {

// The generator is seeded from the seed, so the same seed yields the same draws, and seed_ is kept
// for the heading of Listing.
ExplorerScript::ExplorerScript(std::uint64_t seed) : seed_(seed), random_(seed) {}

int ExplorerScript::Below(int n) {
    // Returns without drawing, so calls with n <= 1 do not advance the generator.
    if (n <= 1) {
        return 0;
    }
    // The remainder, not a distribution object: the same seed draws the same numbers with every library.
    return static_cast<int>(random_() % static_cast<std::uint64_t>(n));
}

// Between(3, 5) calls Below(3), which gives 0 to 2, then adds 3 for a result from 3 to 5.
int ExplorerScript::Between(int low, int high) { return low + Below(high - low + 1); }

// Below(100) gives 0 to 99, so Chance(30) is true for 30 of the 100 values.
bool ExplorerScript::Chance(int percent) { return Below(100) < percent; }

// For the weights {2, 1, 3} the total is 6. A pick of 4 is not below 2, leaving 2, which is not
// below 1, leaving 1, which is below 3, so index 2 is returned.
int ExplorerScript::Weighted(const std::vector<int>& weights) {
    int total = 0;
    for (int weight : weights) {
        total += weight;
    }
    int pick = Below(total);
    for (std::size_t k = 0; k < weights.size(); ++k) {
        if (pick < weights[k]) {
            return static_cast<int>(k);
        }
        pick -= weights[k];
    }
    // Reached when all weights are zero: the pick is 0, no weight exceeds it, and the last index
    // is returned.
    return static_cast<int>(weights.size()) - 1;
}

void ExplorerScript::Begin(const std::string& action, const std::string& parameters) {
    steps_.push_back(ExplorerStep{action, parameters, {}});
}

// A note made before any Begin has no step to attach to and is dropped.
void ExplorerScript::Note(const std::string& prompt) {
    if (!steps_.empty()) {
        steps_.back().prompts.push_back(prompt);
    }
}

std::string ExplorerScript::Listing() const {
    std::ostringstream out;
    // Writes a heading such as "seed 7, 2 actions:", then lines like "  1. name (params)", each
    // followed by its prompts on indented lines marked "> ".
    out << "seed " << seed_ << ", " << steps_.size() << " actions:\n";
    for (std::size_t k = 0; k < steps_.size(); ++k) {
        const ExplorerStep& step = steps_[k];
        out << "  " << k + 1 << ". " << step.action;
        if (!step.parameters.empty()) {
            out << " (" << step.parameters << ")";
        }
        out << "\n";
        for (const std::string& prompt : step.prompts) {
            out << "       > " << prompt << "\n";
        }
    }
    return out.str();
}

ExplorerSettings ReadExplorerSettings(std::uint64_t seed, int steps) {
    ExplorerSettings settings{seed, steps, false};
    if (const char* text = std::getenv("VORLIX_EXPLORER_SEED"); text != nullptr && *text != '\0') {
        if (std::string(text) == "random") {
            std::random_device entropy;
            // "random" builds the 64-bit seed from two draws, shifting the first up by 32 bits;
            // any other text is read as a base-10 number, and text that is not a number gives 0.
            settings.seed = (static_cast<std::uint64_t>(entropy()) << 32) ^ entropy();
        } else {
            settings.seed = std::strtoull(text, nullptr, 10);
        }
    }
    // The steps are replaced only by a positive number, while slowWriter becomes true for "1" and
    // false for any other value that is set.
    if (const char* text = std::getenv("VORLIX_EXPLORER_STEPS"); text != nullptr && std::atoi(text) > 0) {
        settings.steps = std::atoi(text);
    }
    if (const char* text = std::getenv("VORLIX_EXPLORER_SLOW_WRITER"); text != nullptr) {
        settings.slowWriter = std::string(text) == "1";
    }
    return settings;
}

}  // namespace vorlix::app::test
