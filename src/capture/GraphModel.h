#pragma once
// A small interpreter for frozen graph models in the TensorFlow.js layers
// format (model.json plus weight shards). It runs only the float operations a
// mobile convolutional detector is made of, on one thread, batch 1, NHWC, and
// only the part of the graph that the requested output depends on. Anything
// else in a model is reported as unsupported when the output needs it.
//
// The loaded graph and its weights are read-only, so one model may run on
// several threads at once; each run owns its activations.
#include "NeuralKernels.h"

#include <QString>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qm {

class GraphModelError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Floats left as they are when made: every activation map is written whole
// by its layer, and zeroing it first cost a pass over it, its pages' first
// touch included, on the thread that runs the network rather than on those
// that share the layer's work.
template <class T>
struct UninitializedAllocator : std::allocator<T> {
    template <class U>
    struct rebind {
        using other = UninitializedAllocator<U>;
    };
    UninitializedAllocator() = default;
    template <class U>
    UninitializedAllocator(const UninitializedAllocator<U>&) {}
    template <class U>
    void construct(U* p) noexcept
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
};
using Floats = std::vector<float, UninitializedAllocator<float>>;

struct Tensor {
    std::vector<int> shape;      // NHWC for images; empty for a scalar
    Floats data;                 // float tensors
    std::vector<int32_t> ints;   // int32 tensors (shapes, axes)
    bool isInt = false;

    size_t count() const;
};

class GraphModel {
public:
    // Loads `jsonPath` and the weight files it names beside it. Throws
    // GraphModelError when the files are missing or malformed.
    static std::shared_ptr<const GraphModel> load(const QString& jsonPath);

    // Runs the graph on one input image tensor and returns the named output.
    Tensor run(const Tensor& input, const std::string& output) const;

    std::vector<int> inputShape() const { return inputShape_; }

    struct Node {
        std::string name;
        std::string op;
        std::vector<std::string> inputs;
        std::vector<int> strides;
        std::string padding;
        std::vector<std::string> fusedOps;
        bool keepDims = false;
    };

private:
    // `owned[i]` is set when args[i] is an activation no later node reads, so
    // its buffer may be reused for the result.
    Tensor evaluate(const Node& node, const std::vector<Tensor*>& args, const std::vector<bool>& owned) const;
    // Whether `node` is a 1 x 1 convolution with stride 1 and a bias, with
    // packed weights.
    bool isPointwise(const Node& node) const;
    // A pointwise node and the depthwise one that alone reads its map, as one.
    Tensor evaluateExpanded(const Node& expand, const std::vector<Tensor*>& expandArgs, const Node& depth,
                            const std::vector<Tensor*>& depthArgs) const;
    static std::string weightName(const Node& node);

    std::map<std::string, Node> nodes_;
    std::map<std::string, nn::PackedWeights> packed_;  // convolution weights by constant name
    std::map<std::string, Tensor> constants_;
    std::string inputName_;
    std::vector<int> inputShape_;
};

} // namespace qm
