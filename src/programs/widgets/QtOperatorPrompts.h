#pragma once
#include "programs/OperatorPrompts.h"

#include <QPointer>
#include <QString>
#include <QWidget>

// OperatorPrompts as modal message boxes and file dialogs, over the nearest visible window of
// `parent` (the memory window, or the main window while the memory window is hidden). The file
// dialogs start in the folder used last, with an empty file name unless the save dialog is given
// one to propose. GUI thread only.
class QtOperatorPrompts : public OperatorPrompts {
public:
    explicit QtOperatorPrompts(QWidget* parent) : m_parent(parent) {}

    Answer ask(Icon icon, Buttons buttons, const QString& text, const QString& caption,
               const QString& details = QString()) override;
    QString chooseOpenFile(const QString& filter) override;
    int chooseItem(const QString& caption, const QString& text, const QStringList& items) override;
    QString chooseSaveFile(const QString& filter, const QString& proposed) override;

    // Object name of every message box shown, for accessibility-driven tests.
    static constexpr const char kBoxName[] = "OperatorPrompt";

private:
    QWidget* dialogParent() const;
    QString chooseFile(bool save, const QString& filter, const QString& proposed = QString());

    QPointer<QWidget> m_parent;
    QString m_folder;
};
