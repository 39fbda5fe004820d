/*
 * Turns a fault setting written as text into a plan, and the plan into one random fault or none
 * per frame. ParseRandomFaultPlan starts from defaults, overwrites them field by field and gives
 * up at the first bad field. CRandomFaults copies the plan, seeds its generator from it and lists
 * the kinds the plan includes. Each draw in Next advances that generator, so a fault depends on
 * the seed, the plan and the calls made before.
 */
#include "devpipe/emulator/RandomFaults.h"

#include <charconv>

namespace tesselix::devpipe {

namespace {

struct KindName {
    std::string_view name;
    FaultKind kind;
};

// The order matters beyond lookup: the constructor fills kinds_ in it, so reordering the rows
// changes which faults a given seed yields.
constexpr KindName kKindNames[] = {
    {"drop", FaultKind::Drop},       {"delay", FaultKind::Delay},
    {"corrupt", FaultKind::Corrupt}, {"echo", FaultKind::EchoOther},
    {"busy", FaultKind::Status254},  {"refuse", FaultKind::Status255},
    {"unplug", FaultKind::Unplug},
};

std::uint32_t Bit(FaultKind kind) {
    return 1u << static_cast<unsigned>(kind);
}

// The whole text must be the number: "12x", " 12", an empty text and a value too large for the
// type all fail.
template <typename Number> bool ParseNumber(std::string_view text, Number& number) {
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size();
}

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && text.front() == ' ') {
        text.remove_prefix(1);
    }
    while (!text.empty() && text.back() == ' ') {
        text.remove_suffix(1);
    }
    return text;
}

// Empty text sets no bit and fails, as does an empty name before a plus ("+drop"); "drop+" passes,
// since the loop stops once nothing follows the plus.
bool ParseKinds(std::string_view text, std::uint32_t& kinds) {
    kinds = 0;
    while (!text.empty()) {
        const std::size_t plus = text.find('+');
        const std::string_view name = Trimmed(text.substr(0, plus));
        text = plus == std::string_view::npos ? std::string_view() : text.substr(plus + 1);
        bool known = false;
        for (const KindName& entry : kKindNames) {
            if (entry.name == name) {
                kinds |= Bit(entry.kind);
                known = true;
            }
        }
        if (!known) {
            return false;
        }
    }
    return kinds != 0;
}

} // namespace

std::optional<RandomFaultPlan> ParseRandomFaultPlan(std::string_view text, std::string& error) {
    RandomFaultPlan plan;
    for (const KindName& entry : kKindNames) {
        if (entry.kind != FaultKind::Unplug) {
            plan.kinds |= Bit(entry.kind);
        }
    }
    bool rateGiven = false;
    while (!text.empty()) {
        const std::size_t comma = text.find(',');
        const std::string_view field = Trimmed(text.substr(0, comma));
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
        if (field.empty()) {
            continue;
        }
        // A field without an equals sign becomes a name with an empty value, which none of the
        // parsers below accepts.
        const std::size_t equals = field.find('=');
        const std::string_view name = field.substr(0, equals);
        const std::string_view value =
            equals == std::string_view::npos ? std::string_view() : field.substr(equals + 1);
        bool parsed = false;
        if (name == "rate") {
            parsed = ParseNumber(value, plan.ratePercent) && plan.ratePercent >= 0 &&
                     plan.ratePercent <= 100;
            rateGiven = parsed;
        } else if (name == "seed") {
            parsed = ParseNumber(value, plan.seed);
        } else if (name == "kinds") {
            parsed = ParseKinds(value, plan.kinds);
        } else if (name == "delay") {
            parsed = ParseNumber(value, plan.maxDelayMs) && plan.maxDelayMs >= 0 &&
                     plan.maxDelayMs <= 10'000;
        } else if (name == "replug") {
            parsed =
                ParseNumber(value, plan.replugMs) && plan.replugMs >= 0 && plan.replugMs <= 60'000;
        }
        if (!parsed) {
            error = "bad field \"" + std::string(field) + "\"";
            return std::nullopt;
        }
    }
    if (!rateGiven) {
        error = "no rate=P";
        return std::nullopt;
    }
    return plan;
}

CRandomFaults::CRandomFaults(const RandomFaultPlan& plan) : plan_(plan), random_(plan.seed) {
    for (const KindName& entry : kKindNames) {
        if (plan.Includes(entry.kind)) {
            kinds_.push_back(entry.kind);
        }
    }
}

Fault CRandomFaults::Next() {
    std::uniform_int_distribution<int> percent(0, 99);
    // The draw is 0 to 99, so rate 25 gives a fault for 0 to 24, rate 0 for none and rate 100 for
    // all. The empty check comes first because size() - 1 below would wrap around.
    if (kinds_.empty() || percent(random_) >= plan_.ratePercent) {
        return {};
    }
    std::uniform_int_distribution<std::size_t> pick(0, kinds_.size() - 1);
    Fault fault{kinds_[pick(random_)], 0, 1, 0};
    if (fault.kind == FaultKind::Delay) {
        fault.parameter = std::uniform_int_distribution<int>(0, plan_.maxDelayMs)(random_);
    }
    return fault;
}

} // namespace tesselix::devpipe
