#include "AcceleratorCutAhead.h"

namespace qm {

namespace {

// Rows a batch: enough that handing one on costs nothing beside its rows,
// few enough that two of them are a few megabytes.
constexpr size_t kBatch = 1024;

} // namespace

AcceleratorCutAhead::AcceleratorCutAhead(const FullTextTokenizer& tokenizer, AcceleratorIndex::Builder& builder)
    : tokenizer_(tokenizer), builder_(builder), reading_(kBatch), cutting_(kBatch)
{
}

AcceleratorCutAhead::~AcceleratorCutAhead()
{
    if (cut_.valid())
        cut_.wait();
}

AcceleratorCutAhead::Row& AcceleratorCutAhead::next()
{
    if (filled_ == reading_.size())
        handOn();
    Row& row = reading_[filled_++];
    // The terms' list is kept for the next ones cut into it: freed here, it
    // was memory of the other thread's, which costs a lock to give back.
    std::vector<std::pair<std::string, uint32_t>> terms = std::move(row.doc.terms);
    terms.clear();
    row.doc = AcceleratorIndex::Document();
    row.doc.terms = std::move(terms);
    return row;
}

// The batch cut before goes to the builder, and the one just read is cut
// in its place.
void AcceleratorCutAhead::handOn()
{
    if (cut_.valid()) {
        cut_.get();
        for (size_t k = 0; k < cutting_.size(); ++k)
            builder_.add(cutting_[k].doc);
    }
    reading_.resize(filled_);
    cutting_.swap(reading_);
    reading_.resize(kBatch);
    filled_ = 0;
    cut_ = std::async(std::launch::async, [this] {
        for (Row& row : cutting_)
            if (row.doc.hasText)
                AcceleratorIndex::tokenize(tokenizer_, row.text, row.doc);
    });
}

void AcceleratorCutAhead::finish()
{
    handOn();
    cut_.get();
    for (const Row& row : cutting_)
        builder_.add(row.doc);
    cutting_.clear();
}

} // namespace qm
