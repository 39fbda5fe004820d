#pragma once

#include <random>

namespace tesselix {

// Where the lighting preview takes its random hues from. The preview seeds it from the
// clock at every search for new sparkles or ripple fronts; tests put in a fixed sequence.
class CPreviewRandom {
public:
    virtual ~CPreviewRandom() = default;
    // Seeds the generator from the current time in seconds.
    virtual void Reseed() = 0;
    // A number from 0 to bound − 1 (bound above 0).
    virtual int Below(int bound) = 0;
};

class CClockSeededRandom final : public CPreviewRandom {
public:
    void Reseed() override;
    int Below(int bound) override;

private:
    std::minstd_rand generator_;
};

} // namespace tesselix
