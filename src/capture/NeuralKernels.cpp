#include "NeuralKernels.h"

#include "KernelCrew.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <immintrin.h>

namespace qm::nn {

int outputSize(int in, int k, int stride, bool same)
{
    return same ? (in + stride - 1) / stride : (in - k) / stride + 1;
}

int padBefore(int in, int k, int stride, bool same)
{
    if (!same)
        return 0;
    const int out = outputSize(in, k, stride, true);
    const int total = std::max((out - 1) * stride + k - in, 0);
    return total / 2;
}

namespace {

// The least work (multiply-adds) a part of a layer is split into: less
// costs more to hand over than to do.
constexpr size_t kMinPartWork = size_t(1) << 17;

// How many rows of `rowWork` each make the least part.
size_t rowsWorth(size_t rowWork)
{
    return kMinPartWork / std::max<size_t>(rowWork, 1) + 1;
}

inline void activate(float* v, int n, Activation act)
{
    if (act == Activation::relu) {
        for (int i = 0; i < n; ++i)
            v[i] = std::max(v[i], 0.0f);
    } else if (act == Activation::relu6) {
        for (int i = 0; i < n; ++i)
            v[i] = std::min(std::max(v[i], 0.0f), 6.0f);
    }
}

// out[p][o] = bias[o] + sum_k in[p][k] * w[k][o]. A tile of four positions by
// sixteen outputs stays in registers for the whole sum while the weights
// stream from their packed blocks.
__attribute__((target("avx2,fma"))) void pointwiseAvx2(const float* in, int positions, int rows,
                                                        const PackedWeights& w, const float* bias, float* out)
{
    const int outC = w.outC;
    const int blocks = (outC + kPackWidth - 1) / kPackWidth;
    alignas(32) float biasBlock[kPackWidth];
    alignas(32) float tile[4][kPackWidth];
    for (int b = 0; b < blocks; ++b) {
        const float* wb = w.data.data() + size_t(b) * rows * kPackWidth;
        const int o0 = b * kPackWidth;
        const int width = std::min(kPackWidth, outC - o0);
        for (int j = 0; j < kPackWidth; ++j)
            biasBlock[j] = (bias && j < width) ? bias[o0 + j] : 0.0f;
        const __m256 bl = _mm256_load_ps(biasBlock), bh = _mm256_load_ps(biasBlock + 8);
        int p = 0;
        for (; p + 4 <= positions; p += 4) {
            const float* i0 = in + size_t(p) * rows;
            const float* i1 = i0 + rows;
            const float* i2 = i1 + rows;
            const float* i3 = i2 + rows;
            __m256 a0l = bl, a0h = bh, a1l = bl, a1h = bh, a2l = bl, a2h = bh, a3l = bl, a3h = bh;
            const float* wk = wb;
            for (int k = 0; k < rows; ++k, wk += kPackWidth) {
                const __m256 wl = _mm256_loadu_ps(wk), wh = _mm256_loadu_ps(wk + 8);
                __m256 x = _mm256_broadcast_ss(i0 + k);
                a0l = _mm256_fmadd_ps(x, wl, a0l);
                a0h = _mm256_fmadd_ps(x, wh, a0h);
                x = _mm256_broadcast_ss(i1 + k);
                a1l = _mm256_fmadd_ps(x, wl, a1l);
                a1h = _mm256_fmadd_ps(x, wh, a1h);
                x = _mm256_broadcast_ss(i2 + k);
                a2l = _mm256_fmadd_ps(x, wl, a2l);
                a2h = _mm256_fmadd_ps(x, wh, a2h);
                x = _mm256_broadcast_ss(i3 + k);
                a3l = _mm256_fmadd_ps(x, wl, a3l);
                a3h = _mm256_fmadd_ps(x, wh, a3h);
            }
            float* o = out + size_t(p) * outC + o0;
            if (width == kPackWidth) {
                _mm256_storeu_ps(o, a0l);
                _mm256_storeu_ps(o + 8, a0h);
                _mm256_storeu_ps(o + outC, a1l);
                _mm256_storeu_ps(o + outC + 8, a1h);
                _mm256_storeu_ps(o + 2 * outC, a2l);
                _mm256_storeu_ps(o + 2 * outC + 8, a2h);
                _mm256_storeu_ps(o + 3 * outC, a3l);
                _mm256_storeu_ps(o + 3 * outC + 8, a3h);
            } else {
                _mm256_store_ps(tile[0], a0l);
                _mm256_store_ps(tile[0] + 8, a0h);
                _mm256_store_ps(tile[1], a1l);
                _mm256_store_ps(tile[1] + 8, a1h);
                _mm256_store_ps(tile[2], a2l);
                _mm256_store_ps(tile[2] + 8, a2h);
                _mm256_store_ps(tile[3], a3l);
                _mm256_store_ps(tile[3] + 8, a3h);
                for (int r = 0; r < 4; ++r)
                    std::memcpy(o + size_t(r) * outC, tile[r], sizeof(float) * width);
            }
        }
        for (; p < positions; ++p) {
            const float* ip = in + size_t(p) * rows;
            __m256 al = bl, ah = bh;
            const float* wk = wb;
            for (int k = 0; k < rows; ++k, wk += kPackWidth) {
                const __m256 x = _mm256_broadcast_ss(ip + k);
                al = _mm256_fmadd_ps(x, _mm256_loadu_ps(wk), al);
                ah = _mm256_fmadd_ps(x, _mm256_loadu_ps(wk + 8), ah);
            }
            _mm256_store_ps(tile[0], al);
            _mm256_store_ps(tile[0] + 8, ah);
            std::memcpy(out + size_t(p) * outC + o0, tile[0], sizeof(float) * width);
        }
    }
}

// Portable version of the same product for processors without AVX2.
void pointwiseGeneric(const float* in, int positions, int rows, const PackedWeights& w, const float* bias,
                      float* out)
{
    const int outC = w.outC;
    const int blocks = (outC + kPackWidth - 1) / kPackWidth;
    for (int p = 0; p < positions; ++p) {
        const float* ip = in + size_t(p) * rows;
        for (int b = 0; b < blocks; ++b) {
            const float* wb = w.data.data() + size_t(b) * rows * kPackWidth;
            float acc[kPackWidth];
            for (int j = 0; j < kPackWidth; ++j)
                acc[j] = (bias && b * kPackWidth + j < outC) ? bias[b * kPackWidth + j] : 0.0f;
            for (int k = 0; k < rows; ++k)
                for (int j = 0; j < kPackWidth; ++j)
                    acc[j] += ip[k] * wb[size_t(k) * kPackWidth + j];
            const int width = std::min(kPackWidth, outC - b * kPackWidth);
            std::memcpy(out + size_t(p) * outC + b * kPackWidth, acc, sizeof(float) * width);
        }
    }
}

void pointwise(const float* in, int positions, int rows, const PackedWeights& w, const float* bias, float* out)
{
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    if (avx2)
        pointwiseAvx2(in, positions, rows, w, bias, out);
    else
        pointwiseGeneric(in, positions, rows, w, bias, out);
}

// Output rows [rowBegin, rowEnd) of a depthwise convolution, from input
// rows that start at `firstRow` in `in`.
void depthwiseKernel(const float* in, const Conv2DParams& p, const float* w, const float* bias,
                     float* out, int rowBegin, int rowEnd, int outW, int padT, int padL, int firstRow = 0)
{
    const int C = p.inC;
    for (int oy = rowBegin; oy < rowEnd; ++oy) {
        for (int ox = 0; ox < outW; ++ox) {
            float* op = out + (size_t(oy) * outW + ox) * C;
            for (int c = 0; c < C; ++c)
                op[c] = bias ? bias[c] : 0.0f;
            for (int ky = 0; ky < p.kH; ++ky) {
                const int iy = oy * p.stride - padT + ky;
                if (iy < 0 || iy >= p.inH)
                    continue;
                for (int kx = 0; kx < p.kW; ++kx) {
                    const int ix = ox * p.stride - padL + kx;
                    if (ix < 0 || ix >= p.inW)
                        continue;
                    const float* ip = in + (size_t(iy - firstRow) * p.inW + ix) * C;
                    const float* wp = w + (size_t(ky) * p.kW + kx) * C;
                    for (int c = 0; c < C; ++c)
                        op[c] += ip[c] * wp[c];
                }
            }
        }
    }
}

} // namespace

PackedWeights packWeights(const float* weights, int rows, int outC)
{
    PackedWeights packed;
    packed.rows = rows;
    packed.outC = outC;
    const int blocks = (outC + kPackWidth - 1) / kPackWidth;
    packed.data.assign(size_t(blocks) * rows * kPackWidth, 0.0f);
    for (int b = 0; b < blocks; ++b)
        for (int k = 0; k < rows; ++k)
            for (int j = 0; j < kPackWidth && b * kPackWidth + j < outC; ++j)
                packed.data[(size_t(b) * rows + k) * kPackWidth + j] = weights[size_t(k) * outC + b * kPackWidth + j];
    return packed;
}

void conv2d(const float* in, const Conv2DParams& p, const PackedWeights& weights, const float* bias,
            Activation act, float* out)
{
    const int outH = outputSize(p.inH, p.kH, p.stride, p.samePadding);
    const int outW = outputSize(p.inW, p.kW, p.stride, p.samePadding);
    if (p.kH == 1 && p.kW == 1 && p.stride == 1) {
        // In parts of whole tiles of four positions, each worth its hand-over.
        const size_t grain = (kMinPartWork / (size_t(p.inC) * p.outC) + 4) / 4 * 4;
        parallelFor(size_t(outH) * outW, grain, [&](size_t begin, size_t end) {
            float* o = out + begin * p.outC;
            pointwise(in + begin * p.inC, int(end - begin), p.inC, weights, bias, o);
            activate(o, int(end - begin) * p.outC, act);
        });
        return;
    }
    // General case (the stem convolution): gather each receptive field into a
    // row, then one pointwise product per output position.
    const int padT = padBefore(p.inH, p.kH, p.stride, p.samePadding);
    const int padL = padBefore(p.inW, p.kW, p.stride, p.samePadding);
    const int patch = p.kH * p.kW * p.inC;
    parallelFor(size_t(outH), rowsWorth(size_t(outW) * patch * p.outC), [&](size_t rowBegin, size_t rowEnd) {
        std::vector<float> rows(size_t(outW) * patch);
        for (int oy = int(rowBegin); oy < int(rowEnd); ++oy) {
            std::fill(rows.begin(), rows.end(), 0.0f);
            for (int ox = 0; ox < outW; ++ox) {
                float* r = rows.data() + size_t(ox) * patch;
                for (int ky = 0; ky < p.kH; ++ky) {
                    const int iy = oy * p.stride - padT + ky;
                    if (iy < 0 || iy >= p.inH)
                        continue;
                    for (int kx = 0; kx < p.kW; ++kx) {
                        const int ix = ox * p.stride - padL + kx;
                        if (ix < 0 || ix >= p.inW)
                            continue;
                        std::memcpy(r + (ky * p.kW + kx) * p.inC, in + (size_t(iy) * p.inW + ix) * p.inC,
                                    sizeof(float) * p.inC);
                    }
                }
            }
            pointwise(rows.data(), outW, patch, weights, bias, out + size_t(oy) * outW * p.outC);
        }
        activate(out + rowBegin * outW * p.outC, int(rowEnd - rowBegin) * outW * p.outC, act);
    });
}

void depthwiseConv2d(const float* in, const Conv2DParams& p, const float* weights, const float* bias,
                     Activation act, float* out)
{
    const int outH = outputSize(p.inH, p.kH, p.stride, p.samePadding);
    const int outW = outputSize(p.inW, p.kW, p.stride, p.samePadding);
    const int padT = padBefore(p.inH, p.kH, p.stride, p.samePadding);
    const int padL = padBefore(p.inW, p.kW, p.stride, p.samePadding);
    parallelFor(size_t(outH), rowsWorth(size_t(outW) * p.inC * p.kH * p.kW), [&](size_t begin, size_t end) {
        depthwiseKernel(in, p, weights, bias, out, int(begin), int(end), outW, padT, padL);
        activate(out + begin * outW * p.inC, int(end - begin) * outW * p.inC, act);
    });
}

void expandedDepthwise(const float* in, int inC, const PackedWeights& expandWeights, const float* expandBias,
                       Activation expandAct, const Conv2DParams& p, const float* weights, const float* bias,
                       Activation act, float* out)
{
    const int outH = outputSize(p.inH, p.kH, p.stride, p.samePadding);
    const int outW = outputSize(p.inW, p.kW, p.stride, p.samePadding);
    const int padT = padBefore(p.inH, p.kH, p.stride, p.samePadding);
    const int padL = padBefore(p.inW, p.kW, p.stride, p.samePadding);
    const size_t expandedRow = size_t(p.inW) * p.inC;
    // Bands of output rows: the expanded rows a band reads are made for it,
    // those two bands share twice, so a band is long enough that these are
    // few.
    const size_t bandRows = p.stride >= 2 ? 8 : 32;
    parallelFor(size_t(outH), bandRows, [&](size_t begin, size_t end) {
        std::vector<float> band;
        for (size_t b = begin; b < end; b += bandRows) {
            const int rowBegin = int(b), rowEnd = int(std::min(end, b + bandRows));
            const int first = std::max(0, rowBegin * p.stride - padT);
            const int last = std::min(p.inH, (rowEnd - 1) * p.stride - padT + p.kH);
            if (last <= first)
                continue;
            band.resize(size_t(last - first) * expandedRow);
            const int positions = (last - first) * p.inW;
            pointwise(in + size_t(first) * p.inW * inC, positions, inC, expandWeights, expandBias, band.data());
            activate(band.data(), positions * p.inC, expandAct);
            depthwiseKernel(band.data(), p, weights, bias, out, rowBegin, rowEnd, outW, padT, padL, first);
            activate(out + size_t(rowBegin) * outW * p.inC, (rowEnd - rowBegin) * outW * p.inC, act);
        }
    });
}

void resizeBilinear(const float* in, int inH, int inW, int c, int outH, int outW, float* out)
{
    const float sy = float(inH) / float(outH);
    const float sx = float(inW) / float(outW);
    parallelFor(size_t(outH), rowsWorth(size_t(outW) * c * 8), [&](size_t rowBegin, size_t rowEnd) {
        for (int y = int(rowBegin); y < int(rowEnd); ++y) {
            const float fy = y * sy;
            const int y0 = std::min(int(std::floor(fy)), inH - 1);
            const int y1 = std::min(y0 + 1, inH - 1);
            const float dy = fy - y0;
            for (int x = 0; x < outW; ++x) {
                const float fx = x * sx;
                const int x0 = std::min(int(std::floor(fx)), inW - 1);
                const int x1 = std::min(x0 + 1, inW - 1);
                const float dx = fx - x0;
                const float* a = in + (size_t(y0) * inW + x0) * c;
                const float* b = in + (size_t(y0) * inW + x1) * c;
                const float* d = in + (size_t(y1) * inW + x0) * c;
                const float* e = in + (size_t(y1) * inW + x1) * c;
                float* o = out + (size_t(y) * outW + x) * c;
                for (int k = 0; k < c; ++k) {
                    const float top = a[k] + (b[k] - a[k]) * dx;
                    const float bottom = d[k] + (e[k] - d[k]) * dx;
                    o[k] = top + (bottom - top) * dy;
                }
            }
        }
    });
}

} // namespace qm::nn
