/*
 * Asks for files, confirmations and text in modal dialogs parented to the active window. The
 * dialogFor overloads set a dialog up without showing it; choose and askText run it and turn the
 * result into a value, while confirm builds its message box itself. An empty optional means that
 * no answer was given.
 */
#include "WindowDesktop.h"

#include <QApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace qm {

WindowDesktop::WindowDesktop() : SystemDesktop(false) {}

std::unique_ptr<QFileDialog> WindowDesktop::dialogFor(const FileChooser& chooser)
{
    // The dialog has no place for a message; the title carries it when
    // there is no title.
    auto dialog = std::make_unique<QFileDialog>(QApplication::activeWindow(),
                                                chooser.title.isEmpty() ? chooser.message : chooser.title,
                                                chooser.startFolder);
    if (!chooser.prompt.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, chooser.prompt);
    if (chooser.save) {
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        // AnyFile accepts a name that doesn't exist yet, as a save needs.
        dialog->setFileMode(QFileDialog::AnyFile);
        if (!chooser.suggestedName.isEmpty())
            dialog->selectFile(chooser.suggestedName);
    } else if (chooser.folders && chooser.files) {
        // One item that may be a folder or a file: the platform's dialogs
        // offer either, not both, so ours lists files beside the folders.
        dialog->setOption(QFileDialog::DontUseNativeDialog);
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, false);
    } else if (chooser.folders) {
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly, true);
    } else {
        dialog->setFileMode(chooser.multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
    }
    // The patterns become one filter, so "*.csv" and "*.txt" are offered together as "*.csv
    // *.txt". A folders-only chooser lists no files to filter.
    if (!chooser.nameFilters.isEmpty() && !(chooser.folders && !chooser.files))
        dialog->setNameFilter(chooser.nameFilters.join(u' '));
    return dialog;
}

std::optional<QStringList> WindowDesktop::choose(const FileChooser& chooser)
{
    const std::unique_ptr<QFileDialog> dialog = dialogFor(chooser);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    // Cut to one path unless several were allowed; a save's list is passed on as it is.
    return chooser.multiple || chooser.save ? chosen : QStringList{chosen.first()};
}

std::optional<int> WindowDesktop::confirm(const Confirmation& question)
{
    // The default button below is the first of the list, which has to exist.
    if (question.buttons.isEmpty())
        return std::nullopt;
    QMessageBox box(QApplication::activeWindow());
    box.setText(question.message);
    box.setInformativeText(question.informativeText);
    QList<QAbstractButton*> buttons;
    // Buttons keep the question's order, so the index found later is the answer. With two buttons
    // the second is the sole reject one, and Qt lets Escape press it: the answer is then 1, not an
    // empty optional.
    for (int i = 0; i < question.buttons.size(); ++i)
        buttons << box.addButton(question.buttons[i], i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    box.setDefaultButton(qobject_cast<QPushButton*>(buttons.first()));
    box.exec();
    const qsizetype chosen = buttons.indexOf(box.clickedButton());
    if (chosen < 0)
        return std::nullopt;
    return int(chosen);
}

std::unique_ptr<QInputDialog> WindowDesktop::dialogFor(const TextQuestion& question)
{
    auto dialog = std::make_unique<QInputDialog>(QApplication::activeWindow());
    dialog->setInputMode(QInputDialog::TextInput);
    dialog->setWindowTitle(question.title);
    dialog->setLabelText(question.label);
    dialog->setTextValue(question.text);
    return dialog;
}

std::optional<QString> WindowDesktop::askText(const TextQuestion& question)
{
    const std::unique_ptr<QInputDialog> dialog = dialogFor(question);
    if (dialog->exec() != QDialog::Accepted)
        return std::nullopt;
    // Accepting an empty field gives an empty string, distinct from the empty optional of a
    // cancel.
    return dialog->textValue();
}

} // namespace qm
