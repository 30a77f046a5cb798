#pragma once
// The few float kernels the on-device object detector needs, on NHWC tensors
// with batch 1. Written for one core: pointwise convolutions are blocked
// matrix products whose inner loops the compiler vectorises.
#include <cstdint>
#include <vector>

namespace qm::nn {

enum class Activation { none, relu, relu6 };

struct Conv2DParams {
    int inH = 0, inW = 0, inC = 0;
    int kH = 1, kW = 1, outC = 0;
    int stride = 1;
    bool samePadding = true;
};

// Output height and width for one spatial dimension.
int outputSize(int in, int k, int stride, bool same);
int padBefore(int in, int k, int stride, bool same);

// Convolution weights rearranged for the matrix kernel: blocks of 16 output
// channels, each holding all kH*kW*inC input rows, zero-padded at the end.
struct PackedWeights {
    int rows = 0;    // kH * kW * inC
    int outC = 0;
    std::vector<float> data;
};
constexpr int kPackWidth = 16;
PackedWeights packWeights(const float* weights, int rows, int outC);

// weights are packed from [kH][kW][inC][outC]; bias may be null.
void conv2d(const float* in, const Conv2DParams& p, const PackedWeights& weights, const float* bias,
            Activation act, float* out);

// weights are [kH][kW][C] (channel multiplier 1); bias may be empty.
void depthwiseConv2d(const float* in, const Conv2DParams& p, const float* weights, const float* bias,
                     Activation act, float* out);

// A pointwise convolution of `in` (inC channels, to p.inC) with its bias and
// activation, read by a depthwise one: made a few rows at a time, so the
// expanded map, the largest of a detector's early layers, is never whole.
// Every output value is the one the two convolutions in turn would give.
void expandedDepthwise(const float* in, int inC, const PackedWeights& expandWeights, const float* expandBias,
                       Activation expandAct, const Conv2DParams& p, const float* weights, const float* bias,
                       Activation act, float* out);

// Bilinear resize without corner alignment or half-pixel centres.
void resizeBilinear(const float* in, int inH, int inW, int c, int outH, int outW, float* out);

} // namespace qm::nn
