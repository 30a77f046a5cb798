/*
 * Checks which embedding backends the registry offers and which one it picks, and how vectors are
 * normalized and quantized. The registry is reached through static calls and its state outlasts a
 * test, so the fixture clears it before and after each one. The list holds registered backends in
 * order, then the built-in one. The current backend is the chosen one if available, else the
 * built-in, else the first registered.
 */
#include "EmbeddingBackends.h"
#include "FakeBackend.h"
#include "Quantizer.h"
#include "VectorStore.h"
#include "WordVectorBackend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace qm;

namespace {

// Each test starts from a fresh registry with a built-in backend of its
// choosing, and leaves the installed table's factory behind.
class EmbeddingBackendsTest : public ::testing::Test {
protected:
    // A test that needs another built-in calls setBuiltIn() again before it first queries the
    // registry.
    void SetUp() override
    {
        EmbeddingBackends::resetForTesting();
        setBuiltIn(test::fake(WordVectorBackend::builtInID()));
    }
    // The empty factory replaces the lambda from setBuiltIn(), which would otherwise keep the fake
    // alive and hand it to later tests in the same process.
    void TearDown() override
    {
        EmbeddingBackends::resetForTesting();
        WordVectorBackend::setFactory({});
    }
    // The factory returns this same object at every call, so tests can compare current() with
    // builtIn by pointer. A null backend stands for having no built-in.
    void setBuiltIn(std::shared_ptr<EmbeddingBackend> backend)
    {
        builtIn = backend;
        WordVectorBackend::setFactory([backend] { return backend; });
    }
    static std::vector<QString> ids(const std::vector<EmbeddingBackends::BackendPtr>& list)
    {
        std::vector<QString> out;
        for (const auto& b : list)
            out.push_back(b->id());
        return out;
    }
    // Accepts null, so a missing backend shows up as a failed comparison instead of a crash.
    static QString id(const EmbeddingBackends::BackendPtr& b) { return b ? b->id() : QStringLiteral("(none)"); }

    std::shared_ptr<EmbeddingBackend> builtIn;
    const QString builtInID = WordVectorBackend::builtInID();
    const QString optional = QStringLiteral("embeddinggemma-2.q8.v1");
};

} // namespace

TEST_F(EmbeddingBackendsTest, BuiltInAloneIsAvailableAndCurrent)
{
    EXPECT_EQ(ids(EmbeddingBackends::available()), std::vector<QString>{builtInID});
    EXPECT_EQ(EmbeddingBackends::current(), builtIn);
}

// Coming first in the list does not make a backend current; only a choice does. Clearing the
// choice, or choosing an id that nobody offers, falls back to the built-in.
TEST_F(EmbeddingBackendsTest, RegisteredComeFirstAndTheBuiltInStaysCurrentUntilChosen)
{
    auto gemma = test::fake(optional);
    EmbeddingBackends::registerBackend(gemma);
    EXPECT_EQ(ids(EmbeddingBackends::available()), (std::vector<QString>{optional, builtInID}));
    EXPECT_EQ(EmbeddingBackends::current(), builtIn);

    EmbeddingBackends::setChosenID(optional);
    EXPECT_EQ(EmbeddingBackends::current(), gemma);
    EmbeddingBackends::setChosenID(std::nullopt);
    EXPECT_EQ(EmbeddingBackends::current(), builtIn);

    EmbeddingBackends::setChosenID(QStringLiteral("not.available"));
    EXPECT_EQ(EmbeddingBackends::current(), builtIn);
}

// The list goes from optional, other to other, optional: the old entry is dropped and the new one
// appended.
TEST_F(EmbeddingBackendsTest, ReRegisteringAnIdLeavesOneEntryAtTheEnd)
{
    auto first = test::fake(optional);
    EmbeddingBackends::registerBackend(first);
    EmbeddingBackends::registerBackend(test::fake(QStringLiteral("other")));
    auto again = test::fake(optional);
    EmbeddingBackends::registerBackend(again);
    EXPECT_EQ(ids(EmbeddingBackends::available()), (std::vector<QString>{QStringLiteral("other"), optional, builtInID}));
    EmbeddingBackends::setChosenID(optional);
    // Both fakes carry the same id, so only the pointer shows that the choice resolves to the
    // newer one.
    EXPECT_EQ(EmbeddingBackends::current(), again);
}

// Ids are unique in the list, and a registered backend wins over the factory's. It stands last
// here because it was registered last, and it is current without being chosen because the default
// is found by id.
TEST_F(EmbeddingBackendsTest, ARegisteredBackendWithTheBuiltInIdHidesTheSharedOne)
{
    auto claimant = test::fake(builtInID);
    EmbeddingBackends::registerBackend(test::fake(optional));
    EmbeddingBackends::registerBackend(claimant);
    const auto list = EmbeddingBackends::available();
    EXPECT_EQ(ids(list), (std::vector<QString>{optional, builtInID}));
    EXPECT_EQ(list.back(), claimant);
    EXPECT_EQ(EmbeddingBackends::current(), claimant);
}

TEST_F(EmbeddingBackendsTest, WithoutABuiltInTheFirstRegisteredIsCurrentElseNone)
{
    setBuiltIn(nullptr);
    EXPECT_TRUE(EmbeddingBackends::available().empty());
    EXPECT_EQ(EmbeddingBackends::current(), nullptr);

    auto first = test::fake(QStringLiteral("first"));
    EmbeddingBackends::registerBackend(first);
    EmbeddingBackends::registerBackend(test::fake(QStringLiteral("second")));
    EXPECT_EQ(id(EmbeddingBackends::current()), QStringLiteral("first"));
    EmbeddingBackends::setChosenID(QStringLiteral("second"));
    EXPECT_EQ(id(EmbeddingBackends::current()), QStringLiteral("second"));
}

// Unusable input gives no value: empty, zero length, infinite or NaN components, and finite ones
// whose squares overflow a float, as 1e30 squared does. For {3, 4} the length is 5, giving 0.6 and
// 0.8.
TEST(Quantizer, NormalizedGivesUnitLengthOrNothing)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<std::vector<float>> unusable = {{}, {0, 0, 0}, {1, inf}, {nan, 1}, {1e30f, 1e30f}};
    for (const auto& v : unusable)
        EXPECT_FALSE(Quantizer::normalized(v).has_value()) << v.size();

    const auto unit = Quantizer::normalized(std::vector<float>{3, 4});
    ASSERT_TRUE(unit.has_value());
    ASSERT_EQ(unit->size(), 2u);
    EXPECT_FLOAT_EQ((*unit)[0], 0.6f);
    EXPECT_FLOAT_EQ((*unit)[1], 0.8f);
}

// The largest magnitude, 0.5, maps to 127, so the scale is 0.5/127. Then -0.25 divided by the
// scale is -63.5, which rounds away from zero to -64. With no largest component to divide by, as
// for all zeros or no components, the scale is 0 and the component count is kept.
TEST(Quantizer, QuantizeScalesToTheLargestComponentAndRoundsHalvesAway)
{
    const auto q = VectorStore::quantize(std::vector<float>{0.5f, -0.25f, 0.0f});
    EXPECT_EQ(q.scale, 0.5f / 127.0f);
    EXPECT_EQ(q.q, (std::vector<int8_t>{127, -64, 0}));
    EXPECT_EQ(VectorStore::quantize(std::vector<float>{0, 0}), (VectorStore::Quantized{0, {0, 0}}));
    EXPECT_EQ(VectorStore::quantize(std::vector<float>{}), (VectorStore::Quantized{0, {}}));
}
