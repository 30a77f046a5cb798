#pragma once
// Documents on their way to an index build, read on one thread and cut
// into terms on another: rows are taken in batches, and while a batch's
// text is cut the next one is read, then each goes to the builder whole and
// in order, so the build gets exactly what it got row by row. Cutting the
// text took about a third of a build; the reading of rows, and the builder,
// stay on the caller's thread.
#include "AcceleratorIndex.h"

#include <QByteArray>

#include <future>
#include <vector>

namespace qm {

class AcceleratorCutAhead {
public:
    // One row: the document, and when doc.hasText its six full-text
    // columns, not yet cut.
    struct Row {
        AcceleratorIndex::Document doc;
        QByteArray text[6];
    };
    // `tokenizer` is used on the other thread alone from here on.
    AcceleratorCutAhead(const FullTextTokenizer& tokenizer, AcceleratorIndex::Builder& builder);
    // Waits for the batch being cut (what it raised is dropped).
    ~AcceleratorCutAhead();
    // The next row to fill; it goes to the builder after those before it.
    Row& next();
    // Every row so far in the builder; raises what cutting raised.
    void finish();

private:
    void handOn();

    const FullTextTokenizer& tokenizer_;
    AcceleratorIndex::Builder& builder_;
    std::vector<Row> reading_;
    size_t filled_ = 0;
    std::vector<Row> cutting_;
    std::future<void> cut_;
};

} // namespace qm
