// The detector's large pointwise maps are made band by band with the
// depthwise convolution that reads them; every value must stay exactly what
// the two convolutions in turn give, or labels would change.
#include "NeuralKernels.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

using namespace qm::nn;

// Values come from the caller's generator, which moves on with each call, so reordering the calls
// or changing a size gives all later arrays different numbers.
std::vector<float> noise(size_t n, std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-2.0f, 2.0f);
    std::vector<float> out(n);
    for (float& v : out)
        v = value(random);
    return out;
}

TEST(NeuralKernels, BandedExpansionGivesExactlyTheTwoConvolutionsValues)
{
    // The channel counts 19 and 17 are odd, so they leave a remainder for any even group of
    // channels handled at once. The last two cases turn same padding off.
    const struct {
        int h, w, inC, midC, k, stride;
        bool same;
        Activation act;
    } cases[] = {
        {256, 256, 16, 64, 3, 2, true, Activation::relu},   // the detector's largest
        {37, 29, 5, 19, 3, 1, true, Activation::relu6},     // rows no band length divides
        {40, 33, 8, 24, 5, 2, true, Activation::none},
        {31, 17, 3, 16, 3, 1, false, Activation::relu},
        {9, 70, 4, 17, 3, 2, false, Activation::relu6},
    };
    // The fixed seed repeats the same inputs on every run, so a failing case can be reproduced.
    std::mt19937 random(7);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.h << "x" << c.w << " k" << c.k << " s" << c.stride);
        const std::vector<float> in = noise(size_t(c.h) * c.w * c.inC, random);
        const std::vector<float> expandRaw = noise(size_t(c.inC) * c.midC, random);
        const std::vector<float> expandBias = noise(size_t(c.midC), random);
        const std::vector<float> depthWeights = noise(size_t(c.k) * c.k * c.midC, random);
        const std::vector<float> depthBias = noise(size_t(c.midC), random);
        const PackedWeights packed = packWeights(expandRaw.data(), c.inC, c.midC);

        Conv2DParams expand;
        expand.inH = c.h;
        expand.inW = c.w;
        expand.inC = c.inC;
        expand.outC = c.midC;
        // The two-step path needs the whole expanded map: 256 x 256 x 64 floats, or 16 MiB, in the
        // first case.
        std::vector<float> mid(size_t(c.h) * c.w * c.midC);
        conv2d(in.data(), expand, packed, expandBias.data(), Activation::relu6, mid.data());

        Conv2DParams depth;
        depth.inH = c.h;
        depth.inW = c.w;
        depth.inC = depth.outC = c.midC;
        depth.kH = depth.kW = c.k;
        depth.stride = c.stride;
        depth.samePadding = c.same;
        const size_t outCount = size_t(outputSize(c.h, c.k, c.stride, c.same)) * outputSize(c.w, c.k, c.stride, c.same)
            * c.midC;
        std::vector<float> twoSteps(outCount), banded(outCount);
        depthwiseConv2d(mid.data(), depth, depthWeights.data(), depthBias.data(), c.act, twoSteps.data());
        // Takes the unexpanded input, not mid. Because depth.inC already holds the expanded
        // channel count, the input's own count is passed separately, and the relu6 must match the
        // one given to conv2d above.
        expandedDepthwise(in.data(), c.inC, packed, expandBias.data(), Activation::relu6, depth, depthWeights.data(),
                          depthBias.data(), c.act, banded.data());
        // Floats are compared with ==, without tolerance, so a different order of additions that
        // rounds differently would fail.
        ASSERT_EQ(banded, twoSteps);
    }
}

} // namespace
