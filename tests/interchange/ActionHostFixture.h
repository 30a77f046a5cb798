#pragma once
// The catalog fixture with a fake application for the actions to run
// against, in a locale whose number grouping the texts can be checked by.
#include "InterchangeFixture.h"

#include "FakeActionHost.h"

#include <QLocale>

#include <memory>

namespace qm::test {

class ActionHostFixture : public InterchangeFixture {
protected:
    void SetUp() override
    {
        InterchangeFixture::SetUp();
        QLocale::setDefault(QLocale(QStringLiteral("en_US")));
        host = std::make_unique<FakeActionHost>(*registry, *store);
    }
    void TearDown() override { QLocale::setDefault(QLocale::c()); }

    std::unique_ptr<FakeActionHost> host;
};

} // namespace qm::test
