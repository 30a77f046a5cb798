/*
 * Loads a neural network graph from a JSON description and its weight files, and evaluates it node
 * by node. load() fills the nodes and constants, then packs the dense convolution weights; run()
 * works on that const model and keeps its activations in locals. It orders the nodes an output
 * needs, counts their readers, and hands each to evaluate() or, for a deferred pointwise map,
 * evaluateExpanded(). The counts decide when a value may be overwritten in place and when its
 * buffer goes back to the run's TensorBuffers, which the helpers reach through a thread-local
 * pointer.
 */
#include "GraphModel.h"

#include "KernelCrew.h"
#include "NeuralKernels.h"
#include "TensorBuffers.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <cstring>
#include <algorithm>
#include <functional>
#include <set>

namespace qm {

// The product of the dimensions, so an empty shape (a scalar) counts 1. It goes by the shape
// alone: a packed weight whose values load() has dropped still reports its full count while `data`
// is empty.
size_t Tensor::count() const
{
    size_t n = 1;
    for (int d : shape)
        n *= size_t(d);
    return n;
}

namespace {

// The least values a part of an elementwise operation is split into.
constexpr size_t kMinPartValues = size_t(1) << 15;

// Calls `f(i)` for every i in [0, n), in parts over the kernel crew.
template <class F>
void forEachValue(size_t n, F f)
{
    // Parts may run at the same time, so f(i) may write only what belongs to its own i.
    nn::parallelFor(n, kMinPartValues, [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i)
            f(i);
    });
}

// Calls `f(row * width)` for every row in [0, rows), in parts likewise.
template <class F>
void forEachRow(size_t rows, size_t width, F f)
{
    // Turns the least number of values into a least number of rows: at a width of 32 that is 32768
    // / 32 + 1 = 1025 rows. The max avoids dividing by zero, and the + 1 keeps the least at one
    // row when a row is wider than 32768.
    nn::parallelFor(rows, kMinPartValues / std::max<size_t>(width, 1) + 1, [&](size_t begin, size_t end) {
        for (size_t row = begin; row < end; ++row)
            f(row * width);
    });
}

// A pointwise map at least this large (in floats) is made band by band with
// the depthwise convolution that reads it.
constexpr size_t kBandedFloats = size_t(1) << 20;

// The buffers of the run going on in this thread; none outside a run.
thread_local TensorBuffers* runBuffers = nullptr;

// A map's buffer of `n` floats, every one of which the caller writes.
Floats outputBuffer(size_t n)
{
    return runBuffers ? runBuffers->take(n) : Floats(n);
}

// Widens a half-precision float by moving its bits. The exponent bias grows from 15 to 127, hence
// the 112, and the mantissa from 10 to 23 bits, hence the shift by 13. 0x3C00 has exponent 15 and
// mantissa 0, so it becomes exponent 127, which is 1.0.
float halfToFloat(uint16_t h)
{
    const uint32_t sign = uint32_t(h & 0x8000) << 16;
    uint32_t exp = (h >> 10) & 0x1F;
    uint32_t mant = h & 0x3FF;
    uint32_t bits;
    if (exp == 0) {
        if (mant == 0) {
            bits = sign;
        } else {
            // Subnormal: normalise it.
            exp = 1;
            // Shifts until the implied leading bit appears, lowering the exponent each time. For
            // 0x0001 that takes ten shifts and leaves 1 - 10 = -9, wrapped round in the unsigned
            // type; adding 112 below wraps it back to 103, which stands for 2^-24.
            while (!(mant & 0x400)) {
                mant <<= 1;
                --exp;
            }
            mant &= 0x3FF;
            bits = sign | ((exp + 112) << 23) | (mant << 13);
        }
    } else if (exp == 31) {
        // Infinity keeps a zero mantissa and a NaN a non-zero one, so each stays what it was.
        bits = sign | 0x7F800000 | (mant << 13);
    } else {
        bits = sign | ((exp + 112) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

// Reads an integer list attribute whose entries are written as JSON strings. A missing attribute
// gives an empty list, which convParams takes as stride 1.
std::vector<int> intList(const QJsonObject& attr, const char* key)
{
    std::vector<int> out;
    const QJsonArray a = attr.value(key).toObject().value("list").toObject().value("i").toArray();
    for (const auto& v : a)
        out.push_back(v.toString().toInt());
    return out;
}

// Being noreturn, it may stand as the last statement of a function that returns a value, as in
// binary() and evaluate().
[[noreturn]] void fail(const std::string& what)
{
    throw GraphModelError(what);
}

// Passes over entries that are no activation, such as the leading BiasAdd, and gives none when
// neither kind is found.
nn::Activation activationOf(const std::vector<std::string>& fused)
{
    for (const auto& op : fused) {
        if (op == "Relu")
            return nn::Activation::relu;
        if (op == "Relu6")
            return nn::Activation::relu6;
    }
    return nn::Activation::none;
}

// Applies `f` to two float tensors with broadcasting. Four layouts are computed: equal sizes, a
// single value on either side, and a vector along the last dimension on either side. Other shapes
// fail even if they would broadcast, for instance [8,1] with [1,8], where neither input has the
// output's 64 values.
template <class F>
Tensor binary(const std::vector<Tensor*>& args, const std::vector<bool>& owned, F f)
{
    if (args.size() < 2)
        fail("binary operation lacks an input");
    const Tensor& a = *args[0];
    const Tensor& b = *args[1];
    if (a.isInt || b.isInt)
        fail("integer arithmetic is not supported");
    // Broadcast right-aligned shapes (scalars, per-channel vectors and
    // [1,1,1,C] excitations against [1,H,W,C] maps).
    const size_t rank = std::max(a.shape.size(), b.shape.size());
    std::vector<int> sa(rank, 1), sb(rank, 1), so(rank, 1);
    // Shorter shapes are filled with ones on the left: [32] against [1,8,8,32] becomes [1,1,1,32].
    std::copy(a.shape.begin(), a.shape.end(), sa.begin() + (rank - a.shape.size()));
    std::copy(b.shape.begin(), b.shape.end(), sb.begin() + (rank - b.shape.size()));
    for (size_t i = 0; i < rank; ++i) {
        if (sa[i] != sb[i] && sa[i] != 1 && sb[i] != 1)
            fail("shapes do not broadcast");
        so[i] = std::max(sa[i], sb[i]);
    }
    size_t total = 1;
    for (int d : so)
        total *= size_t(d);
    // Sizes and buffers are taken before an input may be moved into the
    // result: moving a vector keeps its buffer, so the pointers stay valid.
    const size_t ca = a.count(), cb = b.count();
    const float* pa = a.data.data();
    const float* pb = b.data.data();
    // Write into an input's buffer when it has the output's size and nobody
    // reads it later.
    Tensor out;
    // Only an input as large as the output is taken over, so a smaller operand that is read again
    // for every row is never overwritten. Each output value depends on the same index of the
    // full-size input, which makes writing in place possible. From here on `a` or `b` may be moved
    // from; use the pointers and counts taken above.
    if (owned[0] && ca == total) {
        out = std::move(*args[0]);
    } else if (owned[1] && cb == total) {
        out = std::move(*args[1]);
    } else {
        out.data = outputBuffer(total);
    }
    out.shape = so;
    float* o = out.data.data();
    if (ca == total && cb == total) {
        forEachValue(total, [&](size_t i) { o[i] = f(pa[i], pb[i]); });
        return out;
    }
    if (cb == 1) {
        const float s = pb[0];
        forEachValue(total, [&](size_t i) { o[i] = f(pa[i], s); });
        return out;
    }
    if (ca == 1) {
        const float s = pa[0];
        forEachValue(total, [&](size_t i) { o[i] = f(s, pb[i]); });
        return out;
    }
    // A per-channel vector against a map: the common case after global pooling.
    const size_t inner = size_t(so.back());
    // Comparing the last dimensions as well as the counts matters: [32,1] against [32,32] also has
    // 32 values, but they run along the rows and must not be applied as a channel vector. With
    // [1,8,8,32] and [32] this makes 2048 / 32 = 64 rows.
    if (ca == total && cb == inner && sb.back() == so.back()) {
        forEachRow(total / inner, inner, [&](size_t i) {
            for (size_t k = 0; k < inner; ++k)
                o[i + k] = f(pa[i + k], pb[k]);
        });
        return out;
    }
    if (cb == total && ca == inner && sa.back() == so.back()) {
        forEachRow(total / inner, inner, [&](size_t i) {
            for (size_t k = 0; k < inner; ++k)
                o[i + k] = f(pa[k], pb[i + k]);
        });
        return out;
    }
    fail("unsupported broadcast");
}

// The geometry of a convolution node over an `h` x `w` x `inC` map.
nn::Conv2DParams convParams(const GraphModel::Node& node, int h, int w, int inC, const Tensor& weights, int outC)
{
    // Weights are laid out as height, width, input channels, output channels, and callers must
    // have checked that there are four dimensions. The stride list follows the NHWC order, so
    // entries 1 and 2 are the vertical and horizontal strides, which have to agree because the
    // kernels take one value.
    nn::Conv2DParams p;
    p.inH = h;
    p.inW = w;
    p.inC = inC;
    p.kH = weights.shape[0];
    p.kW = weights.shape[1];
    p.outC = outC;
    p.stride = node.strides.size() == 4 ? node.strides[1] : 1;
    if (node.strides.size() == 4 && node.strides[1] != node.strides[2])
        fail("unequal strides");
    p.samePadding = node.padding != "VALID";
    return p;
}

// The map a convolution makes, its values not yet written.
Tensor convOutput(const nn::Conv2DParams& p)
{
    Tensor out;
    out.shape = {1, nn::outputSize(p.inH, p.kH, p.stride, p.samePadding),
                 nn::outputSize(p.inW, p.kW, p.stride, p.samePadding), p.outC};
    out.data = outputBuffer(out.count());
    return out;
}

// Returns the very tensor it was given, so the reference lives no longer than that tensor does.
// Code after it may index shape[1] to shape[3] freely.
const Tensor& image(const Tensor* t)
{
    if (t->isInt || t->shape.size() != 4 || t->shape[0] != 1)
        fail("expected a batch-1 NHWC image tensor");
    return *t;
}

} // namespace

// Builds the whole model or throws. The steps depend on each other: nodes tell which constants are
// convolution weights, packing needs those constants loaded, and values can be dropped only once
// every packed copy exists.
std::shared_ptr<const GraphModel> GraphModel::load(const QString& jsonPath)
{
    QFile f(jsonPath);
    if (!f.open(QIODevice::ReadOnly))
        fail("cannot read " + jsonPath.toStdString());
    QJsonParseError perr;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &perr);
    if (doc.isNull())
        fail("malformed model description");
    const QJsonObject root = doc.object();
    auto model = std::shared_ptr<GraphModel>(new GraphModel);

    for (const auto& v : root.value("modelTopology").toObject().value("node").toArray()) {
        const QJsonObject n = v.toObject();
        Node node;
        node.name = n.value("name").toString().toStdString();
        node.op = n.value("op").toString().toStdString();
        for (const auto& in : n.value("input").toArray())
            node.inputs.push_back(in.toString().toStdString());
        const QJsonObject attr = n.value("attr").toObject();
        node.strides = intList(attr, "strides");
        // String attributes arrive as base64, the fused operation names below likewise; without
        // decoding, neither VALID nor BiasAdd would be recognised.
        node.padding = QString::fromUtf8(QByteArray::fromBase64(attr.value("padding").toObject().value("s").toString().toLatin1()))
                           .toStdString();
        for (const auto& s : attr.value("fused_ops").toObject().value("list").toObject().value("s").toArray())
            node.fusedOps.push_back(QByteArray::fromBase64(s.toString().toLatin1()).toStdString());
        node.keepDims = attr.value("keep_dims").toObject().value("b").toBool();
        if (node.op == "Placeholder") {
            model->inputName_ = node.name;
            for (const auto& d : attr.value("shape").toObject().value("shape").toObject().value("dim").toArray())
                model->inputShape_.push_back(d.toObject().value("size").toString().toInt());
        }
        model->nodes_[node.name] = std::move(node);
    }
    if (model->inputName_.empty())
        fail("model has no input");

    const QString dir = QFileInfo(jsonPath).absolutePath();
    for (const auto& groupValue : root.value("weightsManifest").toArray()) {
        const QJsonObject group = groupValue.toObject();
        QByteArray bytes;
        // The files of a group are joined before any tensor is cut out, in the order listed, so a
        // tensor may start in one file and end in the next.
        for (const auto& p : group.value("paths").toArray()) {
            const QString name = p.toString();
            if (name.contains('/') || name.startsWith('.'))
                fail("weight file outside the model folder");
            QFile wf(dir + '/' + name);
            if (!wf.open(QIODevice::ReadOnly))
                fail("cannot read weights " + name.toStdString());
            bytes += wf.readAll();
        }
        // Tensors lie back to back in manifest order, so each branch must advance the offset by
        // exactly the bytes it used. A [1,1,3,16] weight stored as float16 has 48 values and takes
        // 96 bytes.
        size_t offset = 0;
        for (const auto& wv : group.value("weights").toArray()) {
            const QJsonObject w = wv.toObject();
            Tensor t;
            for (const auto& d : w.value("shape").toArray())
                t.shape.push_back(d.toInt());
            const size_t n = t.count();
            const QString dtype = w.value("dtype").toString();
            const QString quant = w.value("quantization").toObject().value("dtype").toString();
            auto need = [&](size_t size) {
                // Checked before the copy, as the description and the weight files can disagree
                // about the length.
                if (offset + size > size_t(bytes.size()))
                    fail("weight file too short");
            };
            if (dtype == "int32") {
                need(n * 4);
                t.isInt = true;
                t.ints.resize(n);
                std::memcpy(t.ints.data(), bytes.constData() + offset, n * 4);
                offset += n * 4;
            } else if (dtype == "float32" && quant == "float16") {
                need(n * 2);
                t.data.resize(n);
                const auto* h = reinterpret_cast<const uint16_t*>(bytes.constData() + offset);
                for (size_t i = 0; i < n; ++i) {
                    uint16_t v;
                    std::memcpy(&v, h + i, 2);
                    t.data[i] = halfToFloat(v);
                }
                offset += n * 2;
            } else if (dtype == "float32" && quant.isEmpty()) {
                need(n * 4);
                t.data.resize(n);
                // Copied bytewise because the offset need not be a multiple of four: after three
                // float16 values a float32 tensor starts at byte 6.
                std::memcpy(t.data.data(), bytes.constData() + offset, n * 4);
                offset += n * 4;
            } else {
                fail("unsupported weight type " + dtype.toStdString());
            }
            model->constants_[w.value("name").toString().toStdString()] = std::move(t);
        }
    }
    // Dense convolution weights are rearranged once for the matrix kernel.
    for (const auto& [name, node] : model->nodes_) {
        if ((node.op != "_FusedConv2D" && node.op != "Conv2D") || node.inputs.size() < 2)
            continue;
        const std::string wname = weightName(node);
        auto c = model->constants_.find(wname);
        // A weight shared by several nodes is packed once. One that is no constant, or not
        // four-dimensional, stays unpacked, and evaluate() fails when it comes to such a node.
        if (c == model->constants_.end() || c->second.shape.size() != 4 || model->packed_.count(wname))
            continue;
        const auto& sh = c->second.shape;
        // The first three dimensions are folded into one, the values each output channel is summed
        // over: a 3 x 3 x 32 x 64 kernel becomes a matrix of 288 by 64.
        model->packed_[wname] = nn::packWeights(c->second.data.data(), sh[0] * sh[1] * sh[2], sh[3]);
    }
    // A packed weight's own values are needed no more unless another kind of
    // node reads them: only its shape is checked.
    std::set<std::string> readElsewhere;
    for (const auto& [name, node] : model->nodes_) {
        const bool conv = node.op == "_FusedConv2D" || node.op == "Conv2D";
        for (size_t i = 0; i < node.inputs.size(); ++i) {
            // Input 1 of a dense convolution is the one place served by the packed copy. Depthwise
            // weights are noted here too, since that kernel reads the plain values.
            if (!conv || i != 1)
                readElsewhere.insert(node.inputs[i].substr(0, node.inputs[i].find(':')));
        }
    }
    for (const auto& [name, packed] : model->packed_) {
        if (!readElsewhere.count(name)) {
            // The entry itself has to stay: isPointwise() and the checks in evaluate() still look
            // at its shape.
            auto& data = model->constants_[name].data;
            data.clear();
            data.shrink_to_fit();
        }
    }
    return model;
}

// Computes the one tensor named by `output`, evaluating only the nodes it depends on. The shape of
// `input` must equal the placeholder's in every dimension, the batch included.
Tensor GraphModel::run(const Tensor& input, const std::string& output) const
{
    if (input.shape != inputShape_)
        fail("input has the wrong shape");
    // Order the nodes the output depends on (post-order), counting consumers
    // so intermediate activations are freed as soon as nobody needs them.
    std::vector<const Node*> order;
    std::map<std::string, int> uses;
    std::set<std::string> seen;
    std::vector<std::pair<const Node*, bool>> stack;
    auto nodeOf = [&](const std::string& ref) -> const Node* {
        const std::string name = ref.substr(0, ref.find(':'));
        auto it = nodes_.find(name);
        if (it == nodes_.end())
            fail("unknown node " + name);
        return &it->second;
    };
    stack.push_back({nodeOf(output), false});
    while (!stack.empty()) {
        // Each node is visited twice: first to push its inputs above it on the stack, then, when
        // they are all done, to be placed in the order. This needs no recursion, however deep the
        // graph is.
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (expanded) {
            order.push_back(node);
            continue;
        }
        if (!seen.insert(node->name).second)
            continue;
        stack.push_back({node, true});
        for (const auto& in : node->inputs) {
            // A leading ^ marks a control input, which carries no value and is not followed.
            if (!in.empty() && in[0] == '^')
                continue;
            const Node* dep = nodeOf(in);
            // Counts references rather than readers: a node that multiplies x by itself adds 2.
            // Since `seen` lets a node expand just once, its inputs are not counted again.
            ++uses[dep->name];
            if (!seen.count(dep->name))
                stack.push_back({dep, false});
        }
    }

    // Declared before `runEnd`, and so destroyed after it: the thread's pointer is cleared while
    // the buffers still exist, also when a node throws.
    TensorBuffers buffers;
    runBuffers = &buffers;
    const struct RunEnd {
        ~RunEnd() { runBuffers = nullptr; }
    } runEnd;
    std::map<std::string, Tensor> values;
    // The arguments of `node`, from its input `from` on.
    const auto collect = [&](const Node& node, std::vector<Tensor*>& args, std::vector<bool>& owned,
                             size_t from = 0) {
        for (size_t i = from; i < node.inputs.size(); ++i) {
            const std::string& in = node.inputs[i];
            if (in.empty() || in[0] == '^')
                continue;
            const std::string name = in.substr(0, in.find(':'));
            auto c = constants_.find(name);
            if (c != constants_.end()) {
                // The cast only fits the argument list's type. `owned` is false for constants and
                // the caller's input, and evaluate() moves from or writes to owned arguments
                // alone, so they stay unchanged for later readers and runs.
                args.push_back(const_cast<Tensor*>(&c->second));
                owned.push_back(false);
                continue;
            }
            if (name == inputName_) {
                args.push_back(const_cast<Tensor*>(&input));
                owned.push_back(false);
                continue;
            }
            auto v = values.find(name);
            if (v == values.end())
                fail("missing value for " + name);
            args.push_back(&v->second);
            // Reusable only when this is the last reader and the value is not
            // read twice by this very node.
            const int readsHere = int(std::count(node.inputs.begin(), node.inputs.end(), in));
            // `uses` falls as readers finish, so equality means that all reads left are this
            // node's. If x feeds two nodes, the first sees 2 against 1 and must leave it alone;
            // the second sees 1 against 1 and may overwrite it.
            owned.push_back(uses[name] == readsHere && name != output);
        }
    };
    // Call once per node, after its result is made: evaluation works on pointers into `values`,
    // which this may erase. Constants and the input are counted as well but have no entry there,
    // so nothing is freed for them.
    const auto release = [&](const Node& node) {
        for (const auto& in : node.inputs) {
            const std::string name = in.substr(0, in.find(':'));
            if (--uses[name] == 0 && name != output) {
                auto dead = values.find(name);
                if (dead != values.end()) {
                    buffers.give(std::move(dead->second.data));
                    values.erase(dead);
                }
            }
        }
    };
    // A large pointwise map that only the depthwise convolution after it
    // reads is made with that one, band by band, and never whole.
    std::map<std::string, const Node*> expandedInto; // depthwise node -> its pointwise input
    for (const Node* node : order) {
        if (node->op != "FusedDepthwiseConv2dNative" && node->op != "DepthwiseConv2dNative")
            continue;
        if (node->inputs.empty() || node->inputs[0].empty() || node->inputs[0][0] == '^')
            continue;
        const Node* source = nodeOf(node->inputs[0]);
        // A second reader, or the caller asking for this very map, would need it whole, so either
        // rules the pairing out. This settles the structure only; whether the map is large enough
        // is known once its input has been computed.
        if (source->name != output && uses[source->name] == 1 && isPointwise(*source))
            expandedInto[node->name] = source;
    }
    std::set<std::string> deferred;
    for (const Node* node : order) {
        if (node->op == "Const") {
            if (!constants_.count(node->name))
                fail("constant without weights: " + node->name);
            continue;
        }
        if (node->op == "Placeholder")
            continue; // its readers read `input` itself
        std::vector<Tensor*> args;
        std::vector<bool> owned;
        const auto into = expandedInto.find(node->name);
        if (into != expandedInto.end() && deferred.count(into->second->name)) {
            const Node& source = *into->second;
            std::vector<Tensor*> sourceArgs;
            std::vector<bool> sourceOwned;
            // The pointwise node's inputs are still in `values` because its turn ended without a
            // release. The depthwise arguments start at input 1, as input 0 is the map that was
            // never made.
            collect(source, sourceArgs, sourceOwned);
            collect(*node, args, owned, 1);
            Tensor result = evaluateExpanded(source, sourceArgs, *node, args);
            // Both nodes count as finished now. The second call also brings the pointwise node's
            // own count to zero and finds no value to free.
            release(source);
            release(*node);
            values[node->name] = std::move(result);
            continue;
        }
        collect(*node, args, owned);
        const bool expands = std::any_of(expandedInto.begin(), expandedInto.end(),
                                         [&](const auto& e) { return e.second == node; });
        // The size is that of the expanded map: 112 x 112 with 96 output channels is 1204224
        // floats, above the limit of 1048576, and is deferred, while 56 x 56 with 144 is 451584
        // and is computed here as usual.
        if (expands && !args.empty() && args[0]->shape.size() == 4
            && size_t(args[0]->shape[1]) * args[0]->shape[2] * packed_.at(weightName(*node)).outC >= kBandedFloats) {
            deferred.insert(node->name); // made by its reader; its inputs live on till then
            continue;
        }
        Tensor result = evaluate(*node, args, owned);
        release(*node);
        values[node->name] = std::move(result);
    }
    // Constants and the placeholder never enter `values`, so asking for one of them as the output
    // fails here.
    auto it = values.find(output.substr(0, output.find(':')));
    if (it == values.end())
        fail("output was not computed");
    return std::move(it->second);
}

// Drops the output index from the reference, so "conv/weights:0" gives "conv/weights", the form in
// which constants and packed weights are keyed.
std::string GraphModel::weightName(const Node& node)
{
    return node.inputs.size() < 2 ? std::string() : node.inputs[1].substr(0, node.inputs[1].find(':'));
}

// Accepts just what evaluateExpanded() can merge: a 1 x 1 kernel at stride 1, with a bias and
// packed weights. Missing strides count as 1, as in convParams. run() relies on the packed entry
// existing when it works out the map's size.
bool GraphModel::isPointwise(const Node& node) const
{
    if (node.op != "_FusedConv2D" || node.inputs.size() < 3 || node.fusedOps.empty() || node.fusedOps[0] != "BiasAdd")
        return false;
    if (node.strides.size() == 4 && (node.strides[1] != 1 || node.strides[2] != 1))
        return false;
    const auto w = constants_.find(weightName(node));
    return w != constants_.end() && w->second.shape.size() == 4 && w->second.shape[0] == 1
        && w->second.shape[1] == 1 && packed_.count(w->first);
}

// Makes a pointwise convolution and the depthwise one reading it in a single step. `expandArgs`
// holds input, weights and bias, but `depthArgs` lacks the map and begins with the weights, so its
// indices are one lower than in evaluate(). Neither list is written to.
Tensor GraphModel::evaluateExpanded(const Node& expand, const std::vector<Tensor*>& expandArgs, const Node& depth,
                                    const std::vector<Tensor*>& depthArgs) const
{
    if (expandArgs.size() < 3 || depthArgs.empty())
        fail(depth.op + " lacks an input");
    const Tensor& x = image(expandArgs[0]);
    const nn::PackedWeights& ew = packed_.at(weightName(expand));
    const Tensor& ebias = *expandArgs[2];
    if (expandArgs[1]->shape[2] != x.shape[3] || ebias.count() != size_t(ew.outC))
        fail(expand.op + " weights do not fit its input");
    const Tensor& w = *depthArgs[0];
    if (w.shape.size() != 4 || w.shape[2] != ew.outC || w.shape[3] != 1)
        fail(depth.op + " weights do not fit its input");
    const bool fused = depth.op[0] == '_' || depth.op.rfind("Fused", 0) == 0;
    const float* bias = nullptr;
    if (fused) {
        if (depth.fusedOps.empty() || depth.fusedOps[0] != "BiasAdd" || depthArgs.size() < 2
            || depthArgs[1]->count() != size_t(w.shape[2]))
            fail(depth.op + " with unsupported fused operations");
        bias = depthArgs[1]->data.data();
    }
    // A 1 x 1 kernel at stride 1 keeps height and width, so the depthwise geometry can be taken
    // from x, with the expanded channel count going in and out.
    const nn::Conv2DParams p = convParams(depth, x.shape[1], x.shape[2], ew.outC, w, ew.outC);
    Tensor out = convOutput(p);
    nn::expandedDepthwise(x.data.data(), x.shape[3], ew, ebias.data.data(), activationOf(expand.fusedOps), p,
                          w.data.data(), bias, fused ? activationOf(depth.fusedOps) : nn::Activation::none,
                          out.data.data());
    return out;
}

// Computes one node by its operation name and throws for names it does not know. An argument
// marked in `owned` may be moved from or overwritten, so the caller must not read it afterwards.
Tensor GraphModel::evaluate(const Node& node, const std::vector<Tensor*>& args, const std::vector<bool>& owned) const
{
    const std::string& op = node.op;
    auto arg = [&](size_t i) -> const Tensor& {
        if (i >= args.size())
            fail(op + " lacks an input");
        return *args[i];
    };
    if (op == "Identity")
        return !owned.empty() && owned[0] ? std::move(*args[0]) : arg(0);
    if (op == "_FusedConv2D" || op == "Conv2D" || op == "FusedDepthwiseConv2dNative" ||
        op == "DepthwiseConv2dNative") {
        const Tensor& x = image(&arg(0));
        const Tensor& w = arg(1);
        const bool depthwise = op.find("Depthwise") != std::string::npos;
        const bool fused = op[0] == '_' || op.rfind("Fused", 0) == 0;
        // Depthwise weights hold one filter per input channel, so their last dimension must be 1.
        if (w.shape.size() != 4 || w.shape[2] != x.shape[3] || (depthwise && w.shape[3] != 1))
            fail(op + " weights do not fit its input");
        const float* bias = nullptr;
        if (fused) {
            // The bias is input 2 and needs one value per output channel, which for a depthwise
            // kernel is its third dimension and for a dense one its fourth.
            if (node.fusedOps.empty() || node.fusedOps[0] != "BiasAdd" || arg(2).count() != size_t(depthwise ? w.shape[2] : w.shape[3]))
                fail(op + " with unsupported fused operations");
            bias = arg(2).data.data();
        }
        const nn::Conv2DParams p =
            convParams(node, x.shape[1], x.shape[2], x.shape[3], w, depthwise ? x.shape[3] : w.shape[3]);
        Tensor out = convOutput(p);
        const nn::Activation act = fused ? activationOf(node.fusedOps) : nn::Activation::none;
        if (depthwise) {
            nn::depthwiseConv2d(x.data.data(), p, w.data.data(), bias, act, out.data.data());
        } else {
            // The dense kernel reads the packed copy, since load() may have emptied the constant's
            // own values.
            auto packed = packed_.find(weightName(node));
            if (packed == packed_.end())
                fail(op + " weights were not prepared");
            nn::conv2d(x.data.data(), p, packed->second, bias, act, out.data.data());
        }
        return out;
    }
    if (op == "Add" || op == "AddV2")
        return binary(args, owned, [](float a, float b) { return a + b; });
    if (op == "Sub")
        return binary(args, owned, [](float a, float b) { return a - b; });
    if (op == "Mul")
        return binary(args, owned, [](float a, float b) { return a * b; });
    if (op == "Relu" || op == "Relu6" || op == "Sigmoid") {
        if (arg(0).isInt)
            fail(op + " on integers");
        // Works in place on an owned input and on a copy otherwise.
        Tensor out = owned[0] ? std::move(*args[0]) : arg(0);
        float* v = out.data.data();
        const size_t n = out.data.size();
        if (op == "Relu")
            forEachValue(n, [&](size_t i) { v[i] = std::max(v[i], 0.0f); });
        else if (op == "Relu6")
            forEachValue(n, [&](size_t i) { v[i] = std::min(std::max(v[i], 0.0f), 6.0f); });
        else
            forEachValue(n, [&](size_t i) { v[i] = 1.0f / (1.0f + std::exp(-v[i])); });
        return out;
    }
    if (op == "Mean") {
        const Tensor& x = image(&arg(0));
        const Tensor& axes = arg(1);
        // The axes must be listed as 1, 2 in that order; the sum below always runs over height and
        // width.
        if (!axes.isInt || axes.ints != std::vector<int32_t>{1, 2})
            fail("Mean over unsupported axes");
        const int hw = x.shape[1] * x.shape[2], c = x.shape[3];
        Tensor out;
        out.shape = node.keepDims ? std::vector<int>{1, 1, 1, c} : std::vector<int>{1, c};
        // Starts from zeros because it accumulates; outputBuffer() promises nothing about what its
        // buffer holds.
        out.data.assign(c, 0.0f);
        for (int p = 0; p < hw; ++p)
            for (int k = 0; k < c; ++k)
                out.data[k] += x.data[size_t(p) * c + k];
        for (float& v : out.data)
            v /= float(hw);
        return out;
    }
    if (op == "ConcatV2") {
        // The axis is the last argument, after all the maps. On four dimensions, 3 and -1 both
        // mean the channels.
        const Tensor& axis = *args.back();
        if (!axis.isInt || axis.ints.size() != 1 || (axis.ints[0] != 3 && axis.ints[0] != -1))
            fail("ConcatV2 over an unsupported axis");
        std::vector<const Tensor*> parts(args.begin(), args.end() - 1);
        const Tensor& first = image(parts.front());
        int channels = 0;
        for (const Tensor* t : parts) {
            image(t);
            if (t->shape[1] != first.shape[1] || t->shape[2] != first.shape[2])
                fail("ConcatV2 of unequal maps");
            channels += t->shape[3];
        }
        Tensor out;
        out.shape = {1, first.shape[1], first.shape[2], channels};
        out.data = outputBuffer(out.count());
        const int hw = first.shape[1] * first.shape[2];
        // Channels lie side by side within a pixel, so the maps are interleaved pixel by pixel:
        // joining 32 and 64 channels copies 32 floats, then 64, into each run of 96.
        for (int p = 0; p < hw; ++p) {
            float* o = out.data.data() + size_t(p) * channels;
            for (const Tensor* t : parts) {
                const int c = t->shape[3];
                std::memcpy(o, t->data.data() + size_t(p) * c, sizeof(float) * c);
                o += c;
            }
        }
        return out;
    }
    if (op == "ResizeBilinear") {
        const Tensor& x = image(&arg(0));
        const Tensor& size = arg(1);
        // The size tensor gives height, then width. Limiting both to 1 to 8192 bounds the output
        // before its buffer is taken.
        if (!size.isInt || size.ints.size() != 2 || size.ints[0] <= 0 || size.ints[1] <= 0 ||
            size.ints[0] > 8192 || size.ints[1] > 8192)
            fail("ResizeBilinear with a bad size");
        Tensor out;
        out.shape = {1, size.ints[0], size.ints[1], x.shape[3]};
        out.data = outputBuffer(out.count());
        nn::resizeBilinear(x.data.data(), x.shape[1], x.shape[2], x.shape[3], size.ints[0], size.ints[1],
                           out.data.data());
        return out;
    }
    fail("unsupported operation " + op);
}

} // namespace qm
