/*
 * Stands in for an embedding backend by handing back the id and dimension it was built with, while
 * both embed calls yield nullopt, so a caller gets no vector. The function at the end wraps one in
 * a shared pointer to the base type.
 */
#pragma once
// An embedding backend with a chosen id that embeds nothing, for the
// registry tests.
#include "EmbeddingBackend.h"

#include <memory>

namespace qm::test {

class FakeBackend final : public EmbeddingBackend {
public:
    explicit FakeBackend(QString id, int dim = 4) : id_(std::move(id)), dim_(dim) {}
    QString id() const override { return id_; }
    QString displayName() const override { return id_; }
    int dimension() const override { return dim_; }
    QString details() const override { return {}; }
    std::optional<std::vector<float>> embed(const QString&) const override { return std::nullopt; }
    std::optional<std::vector<float>> embedQuery(const QString&) const override { return std::nullopt; }

private:
    QString id_;
    int dim_;
};

inline std::shared_ptr<EmbeddingBackend> fake(const QString& id)
{
    return std::make_shared<FakeBackend>(id);
}

} // namespace qm::test
