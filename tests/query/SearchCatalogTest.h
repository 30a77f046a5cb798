#pragma once
// The fixture base of the suites that run compiled statements: one
// SearchCatalog per suite, and a comparison of result sets that prints both
// sides.
#include "SearchCatalog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <memory>

namespace qm::test {

class SearchCatalogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { catalog_ = std::make_unique<SearchCatalog>(); }
    static void TearDownTestSuite() { catalog_.reset(); }
    static SearchCatalog& catalog() { return *catalog_; }

    static QStringList sorted(QStringList list)
    {
        std::sort(list.begin(), list.end());
        return list;
    }
    static QStringList list(std::initializer_list<const char*> paths)
    {
        QStringList out;
        for (const char* p : paths)
            out << QString::fromUtf8(p);
        return sorted(out);
    }

private:
    static inline std::unique_ptr<SearchCatalog> catalog_;
};

} // namespace qm::test
