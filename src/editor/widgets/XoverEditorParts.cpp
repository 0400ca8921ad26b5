#include "editor/widgets/XoverEditorParts.h"

#include "editor/EditorSelection.h"
#include "editor/widgets/CrossoverDialog.h"
#include "editor/widgets/EditorWindow.h"
#include "editor/widgets/OutputCopyDialog.h"
#include "editor/widgets/PeqBandDialog.h"
#include "editor/widgets/XoverPage.h"
#include "platform/HandlerScope.h"

#include <QLayout>

XoverEditorParts::XoverEditorParts(EditorWindow& editor) : QObject(&editor)
{
    setObjectName(QStringLiteral("XoverEditorParts"));
    const int page = EditorSelection::XoverPage;
    QWidget* container = editor.pageContainer(page);
    m_page = new XoverPage(editor.context(), editor.channelTabs(page), container);
    if (container && container->layout())
        container->layout()->addWidget(m_page);
    m_peqDialog = new PeqBandDialog(editor.context(), *m_page, &editor);
    m_crossoverDialog = new CrossoverDialog(editor.context(), *m_page, &editor);
    m_outputCopy = new OutputCopyDialog(editor.context(), editor, &editor);
    for (QDialog* d : {static_cast<QDialog*>(m_peqDialog), static_cast<QDialog*>(m_crossoverDialog),
                       static_cast<QDialog*>(m_outputCopy)}) {
        d->setWindowModality(Qt::WindowModal);
        // The editor's Undo and Redo keys, also while a dialog over it is the active window.
        d->addAction(editor.undoAction());
        d->addAction(editor.redoAction());
    }
    m_page->setDialogs(m_peqDialog, m_crossoverDialog);
    editor.setPageContent(page, m_page);
    const DeviceModel& model = editor.context().store.model;
    m_page->setCaptions();
    m_page->setCounts(model.inputs, model.outputs);
    editor.context().handlers.on(&editor, &EditorWindow::outputCopyRequested,
                                 [dialog = m_outputCopy] { dialog->open(); });
}

bool XoverEditorParts::followStep(const ParameterChanges& changes)
{
    if (m_peqDialog->isVisible()) {
        if (m_peqDialog->showStep(changes))
            return true;
        m_peqDialog->reject();
    }
    if (m_crossoverDialog->isVisible()) {
        if (m_crossoverDialog->showStep(changes))
            return true;
        m_crossoverDialog->reject();
    }
    if (m_outputCopy->isVisible()) {
        m_outputCopy->reject();
        // Refused while a copy runs: the editor stays where it is until the copy has ended (the
        // step's values go out once the copy's procedure has the line no more).
        if (m_outputCopy->isVisible())
            return true;
    }
    return false;
}
