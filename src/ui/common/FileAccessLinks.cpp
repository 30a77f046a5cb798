/*
 * Holds two replaceable callbacks for the whole program and calls them on request, alongside the
 * fixed wording for each access issue.
 */
#include "FileAccessLinks.h"

namespace qm::FileAccessLinks {

namespace {

// A function's static is built on first use, so registering works however early it happens.
MenuFactory& menuFactory()
{
    static MenuFactory factory;
    return factory;
}

HelpOpener& helpOpener()
{
    static HelpOpener opener;
    return opener;
}

} // namespace

QString issueText(VolumeAccessIssue issue)
{
    switch (issue) {
    case VolumeAccessIssue::denied:
        return QStringLiteral("Permission needed. Quillmarsh cannot read this volume; see File Access Help.");
    // Leaves the switch to share the final return, which also gives any other value a text.
    case VolumeAccessIssue::timedOut:
        break;
    }
    return QStringLiteral("Waiting for access. The volume did not answer in time; a network share may be slow.");
}

void setMenuFactory(MenuFactory factory)
{
    menuFactory() = std::move(factory);
}

void setHelpOpener(HelpOpener opener)
{
    helpOpener() = std::move(opener);
}

QWidget* makeMenu(QWidget* parent)
{
    return menuFactory() ? menuFactory()(parent) : nullptr;
}

bool openHelp(QWidget* from)
{
    if (!helpOpener())
        return false;
    helpOpener()(from);
    return true;
}

} // namespace qm::FileAccessLinks
