/*
 * Shows the prompts as blocking Qt dialogs. ask maps the Icon and Buttons enums onto a
 * QMessageBox, then maps the button it returns back onto an Answer. chooseOpenFile and
 * chooseSaveFile share chooseFile, which remembers in m_folder the folder of the last file chosen.
 * chooseItem wraps a non-editable item list. Every dialog gets its parent from dialogParent, so it
 * opens over whichever window in the parent chain is shown at that moment.
 */
#include "programs/widgets/QtOperatorPrompts.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>

QWidget* QtOperatorPrompts::dialogParent() const
{
    // Walks up from m_parent to its first visible ancestor. When none is visible it falls back to
    // m_parent itself, which is null once the widget is gone, and the dialog then has no parent.
    QWidget* w = m_parent;
    while (w && !w->isVisible())
        w = w->parentWidget();
    return w ? w : m_parent.data();
}

OperatorPrompts::Answer QtOperatorPrompts::ask(Icon icon, Buttons buttons, const QString& text, const QString& caption,
                                               const QString& details)
{
    QMessageBox::Icon boxIcon = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::None: break;
    case Icon::Information: boxIcon = QMessageBox::Information; break;
    case Icon::Question: boxIcon = QMessageBox::Question; break;
    case Icon::Warning: boxIcon = QMessageBox::Warning; break;
    case Icon::Critical: boxIcon = QMessageBox::Critical; break;
    }
    // These defaults serve Buttons::Ok: one OK button that is both the default (Enter) and the
    // escape button (Esc or closing the box).
    QMessageBox::StandardButtons set = QMessageBox::Ok;
    QMessageBox::StandardButton first = QMessageBox::Ok;
    QMessageBox::StandardButton escape = QMessageBox::Ok;
    switch (buttons) {
    case Buttons::Ok: break;
    case Buttons::OkCancel:
        set = QMessageBox::Ok | QMessageBox::Cancel;
        escape = QMessageBox::Cancel;
        break;
    case Buttons::YesNo:
        set = QMessageBox::Yes | QMessageBox::No;
        first = QMessageBox::Yes;
        escape = QMessageBox::No;
        break;
    case Buttons::YesNoCancel:
        set = QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
        first = QMessageBox::Yes;
        escape = QMessageBox::Cancel;
        break;
    }
    QMessageBox box(boxIcon, caption, text, set, dialogParent());
    box.setObjectName(QLatin1String(kBoxName));
    box.setDefaultButton(first);
    box.setEscapeButton(escape);
    if (!details.isEmpty())
        box.setDetailedText(details);
    // The accessible names drop the mnemonic ampersand, so "&Yes" becomes "Yes".
    for (QAbstractButton* b : box.buttons())
        b->setAccessibleName(b->text().remove(QLatin1Char('&')));
    const int clicked = box.exec();
    // exec returns the StandardButton that was pressed. Any other result is answered as the escape
    // button would be; for YesNo, for example, it becomes No.
    switch (clicked) {
    case QMessageBox::Ok: return Answer::Ok;
    case QMessageBox::Yes: return Answer::Yes;
    case QMessageBox::No: return Answer::No;
    case QMessageBox::Cancel: return Answer::Cancel;
    default: return escape == QMessageBox::Ok ? Answer::Ok : escape == QMessageBox::No ? Answer::No : Answer::Cancel;
    }
}

QString QtOperatorPrompts::chooseFile(bool save, const QString& filter, const QString& proposed)
{
    // The dialog starts in the proposed file's folder when a file is proposed. Otherwise it starts
    // in the folder of the last accepted choice, which is empty until one is made.
    const QString folder = proposed.isEmpty() ? m_folder : QFileInfo(proposed).absolutePath();
    QFileDialog dialog(dialogParent(), save ? QStringLiteral("Save As") : QStringLiteral("Open"), folder, filter);
    dialog.setObjectName(save ? QStringLiteral("SaveDialog1") : QStringLiteral("OpenDialog1"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The callers ask about an existing file themselves, after their extension rule.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    dialog.selectFile(proposed.isEmpty() ? QString() : QFileInfo(proposed).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Cancelling returns an empty string, which callers read as no choice. Only a non-empty choice
    // moves m_folder.
    const QString chosen = dialog.selectedFiles().value(0);
    if (!chosen.isEmpty())
        m_folder = QFileInfo(chosen).absolutePath();
    return chosen;
}

QString QtOperatorPrompts::chooseOpenFile(const QString& filter)
{
    return chooseFile(false, filter);
}

int QtOperatorPrompts::chooseItem(const QString& caption, const QString& text, const QStringList& items)
{
    bool ok = false;
    const QString chosen = QInputDialog::getItem(dialogParent(), caption, text, items, 0, false, &ok);
    // Returns -1 when cancelled. Otherwise it returns the index of the first item equal to the
    // chosen text, so duplicate items always give the index of the first one.
    return ok ? int(items.indexOf(chosen)) : -1;
}

QString QtOperatorPrompts::chooseSaveFile(const QString& filter, const QString& proposed)
{
    return chooseFile(true, filter, proposed);
}
