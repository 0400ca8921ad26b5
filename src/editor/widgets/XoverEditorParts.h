#pragma once
#include "editor/ParameterChange.h"

#include <QObject>

class EditorWindow;
class PeqBandDialog;
class CrossoverDialog;
class OutputCopyDialog;
class XoverPage;

// Installs the XOVER page, its two filter dialogs and the output copy dialog into the matrix
// editor: the page goes into the editor's page-2 container as that page's content, the dialogs
// are the editor's children (so they are modal over it), and the Output Gain page's "Output Copy"
// button opens the output copy dialog. The editor's Undo and Redo (Ctrl+Z, Ctrl+Shift+Z, Ctrl+Y)
// work in the dialogs as in the editor. A child of the editor; everything it makes lives as long
// as the editor. GUI thread only.
class XoverEditorParts : public QObject {
    Q_OBJECT
public:
    explicit XoverEditorParts(EditorWindow& editor);

    XoverPage* page() const { return m_page; }
    PeqBandDialog* peqBandDialog() const { return m_peqDialog; }
    CrossoverDialog* crossoverDialog() const { return m_crossoverDialog; }
    OutputCopyDialog* outputCopyDialog() const { return m_outputCopy; }

    // An undone, redone or taken step while the editor is on screen: a filter dialog on screen
    // that edits what the step changed shows it (true: the editor stays where it is); any other
    // dialog on screen closes, since the editor goes on to show the step on its own page.
    bool followStep(const ParameterChanges& changes);

private:
    XoverPage* m_page;
    PeqBandDialog* m_peqDialog;
    CrossoverDialog* m_crossoverDialog;
    OutputCopyDialog* m_outputCopy;
};
