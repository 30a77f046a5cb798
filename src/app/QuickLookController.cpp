/*
 * Keeps one list of previewed paths and passes it to the presenter when one is installed. preview
 * replaces the list, while releaseFiles empties it when a volume goes away, using pathIsWithin to
 * tell whose files they are.
 */
#include "QuickLookController.h"

#include "PreviewPresenter.h"

#include <QFileInfo>

#include <algorithm>

namespace qm {

bool pathIsWithin(const QString& path, const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Root needs its own case: the general test would look for paths beginning with "//".
    if (folder == QLatin1String("/"))
        return path.startsWith(QLatin1Char('/'));
    QString base = folder;
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return path == base || path.startsWith(base + QLatin1Char('/'));
}

QuickLookController& QuickLookController::shared()
{
    static QuickLookController controller;
    return controller;
}

void QuickLookController::preview(const QStringList& paths)
{
    QStringList kept;
    for (const QString& p : paths)
        if (QFileInfo::exists(p))
            kept.append(p);
    if (kept.isEmpty())
        return;
    urls_ = kept;
    if (presenter_)
        presenter_->showFiles(urls_);
}

QString QuickLookController::previewItemAt(int index) const
{
    return index >= 0 && index < urls_.size() ? urls_.at(index) : QString();
}

void QuickLookController::releaseFiles(const QString& mountPath)
{
    const bool holds = std::any_of(urls_.cbegin(), urls_.cend(),
                                   [&](const QString& p) { return pathIsWithin(p, mountPath); });
    if (!holds)
        return;
    // The whole list goes, including files on other volumes, even when the window is hidden or
    // absent.
    urls_.clear();
    if (presenter_ && presenter_->isPreviewVisible())
        presenter_->closePreview();
}

} // namespace qm
