/*
 * Dialog that copies one output's settings onto another. Two spin boxes pick the source and the
 * target, and onBoxChanged keeps the target acceptable through FilterEntryRules::outputCopyTarget.
 * The Output Copy button asks for confirmation and then calls runCopy. runCopy hands the copy to
 * the edits object with a callback that moves the progress bar. Meanwhile it disables the controls
 * and sets m_running, so reject and a second click do nothing. On success it accepts the dialog
 * and closes the editor. Each time the dialog is shown, showEvent resets the progress bar and caps
 * both boxes at the model's output count.
 */
#include "editor/widgets/OutputCopyDialog.h"

#include "editor/DeferredSend.h"
#include "editor/EditorContext.h"
#include "editor/FilterEntryRules.h"
#include "editor/MatrixEdits.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

OutputCopyDialog::OutputCopyDialog(EditorContext& context, QWidget& editor, QWidget* parent)
    : QDialog(parent), m_context(context), m_handlers(&context.handlers), m_editor(editor)
{
    setObjectName(QStringLiteral("Form39"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(10);
    m_sourceCaption = new QLabel(this);
    m_targetCaption = new QLabel(this);
    m_source = new QSpinBox(this);
    m_target = new QSpinBox(this);
    for (QSpinBox* box : {m_source, m_target}) {
        // The range starts at 1..16; showEvent later lowers the maximum to the configured output
        // count.
        box->setRange(1, 16);
        box->setMinimumWidth(70);
        box->setAlignment(Qt::AlignCenter);
    }
    m_source->setValue(1);
    // The target starts at 2 so the initial pair is not the same output.
    m_target->setValue(2);
    grid->addWidget(m_sourceCaption, 0, 0);
    grid->addWidget(m_source, 0, 1);
    grid->addWidget(m_targetCaption, 1, 0);
    grid->addWidget(m_target, 1, 1);
    grid->setColumnStretch(2, 1);
    layout->addLayout(grid);

    m_progress = new QProgressBar(this);
    m_progress->setRange(0, 100);
    m_progress->setAccessibleName(QStringLiteral("Output copy progress"));
    m_progress->hide();
    layout->addWidget(m_progress);

    auto* buttons = new QHBoxLayout;
    m_copy = new QPushButton(this);
    m_cancel = new QPushButton(this);
    m_copy->setMinimumWidth(100);
    m_cancel->setMinimumWidth(100);
    buttons->addStretch(1);
    buttons->addWidget(m_copy);
    buttons->addWidget(m_cancel);
    layout->addLayout(buttons);

    // A change in either box rechecks the target through onBoxChanged.
    m_handlers.on(m_source, &QSpinBox::valueChanged, [this] { onBoxChanged(); });
    m_handlers.on(m_target, &QSpinBox::valueChanged, [this] { onBoxChanged(); });
    m_handlers.on(m_copy, &QPushButton::clicked, [this] { onCopyClicked(); });
    // Cancel goes through the overridden reject, so it is ignored while a copy runs.
    m_handlers.on(m_cancel, &QPushButton::clicked, [this] { reject(); });
    // Enter in a value box takes the typed value; it must not press a button as well.
    for (QPushButton* b : findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    setCaptions();
}

OutputCopyDialog::~OutputCopyDialog()
{
    // Before anything else: the hide in ~QDialog moves the focus, and a box losing it must not
    // reach a handler of this dialog any more.
    m_handlers.cut();
}

void OutputCopyDialog::setCaptions()
{
    setWindowTitle(QStringLiteral("Output Copy"));
    setAccessibleName(QStringLiteral("Output Copy"));
    m_sourceCaption->setText(QStringLiteral("Source Output:"));
    m_sourceCaption->setAccessibleName(m_sourceCaption->text());
    m_targetCaption->setText(QStringLiteral("Target Output"));
    m_targetCaption->setAccessibleName(m_targetCaption->text());
    m_source->setAccessibleName(QStringLiteral("Source Output:"));
    m_target->setAccessibleName(QStringLiteral("Target Output"));
    m_copy->setText(QStringLiteral("Output Copy"));
    m_copy->setAccessibleName(QStringLiteral("Output Copy"));
    m_cancel->setText(QStringLiteral("Cancel"));
    m_cancel->setAccessibleName(QStringLiteral("Cancel"));
}

void OutputCopyDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    setCaptions();
    m_progress->setValue(0);
    m_progress->hide();
    // The maximum is set on every show, since the output count can differ between shows. QSpinBox
    // pulls any value above the new maximum down to it.
    const int outputs = m_context.store.model.outputs;
    m_source->setMaximum(outputs);
    m_target->setMaximum(outputs);
    // Called directly because setMaximum may leave both values unchanged, in which case no
    // valueChanged fires.
    onBoxChanged();
}

void OutputCopyDialog::onBoxChanged()
{
    const int source = m_source->value();
    // The rule takes the source, the current target and the maximum, and returns the target to
    // use. The box is only set when that differs, which avoids a needless valueChanged.
    const int target = FilterEntryRules::outputCopyTarget(source, m_target->value(), m_target->maximum());
    if (target != m_target->value())
        m_target->setValue(target);
}

void OutputCopyDialog::reject()
{
    // While a copy runs, Escape, the window's close button and Cancel all arrive here and are
    // dropped.
    if (!m_running)
        QDialog::reject();
}

void OutputCopyDialog::setControlsEnabled(bool enabled)
{
    for (QWidget* w : {static_cast<QWidget*>(m_source), static_cast<QWidget*>(m_target), static_cast<QWidget*>(m_copy),
                       static_cast<QWidget*>(m_cancel)})
        w->setEnabled(enabled);
}

void OutputCopyDialog::onCopyClicked()
{
    if (m_running)
        return;
    // Ok is the default answer; any other answer, including closing the box, leaves without
    // copying.
    const auto answer =
        QMessageBox::question(this, QStringLiteral("Copy Output Data"), QStringLiteral("Do you Copy output data?"),
                              QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
    if (answer != QMessageBox::Ok)
        return;
    runCopy();
}

bool OutputCopyDialog::runCopy()
{
    if (m_running)
        return false;
    // Set before any wait starts, because the copy runs the event loop and clicks or closes can
    // arrive while it is under way.
    m_running = true;
    // Both values are read once, and the boxes are disabled right after, so the pair cannot change
    // mid-copy.
    const int source = m_source->value();
    const int target = m_target->value();
    m_progress->setValue(0);
    m_progress->show();
    setControlsEnabled(false);
    // Blocks until the copy ends, calling the lambda with each progress step for the 0..100 bar. A
    // false result means the copy ended early.
    const bool completed = m_context.edits.outputCopy(source, target, [this](int step) { m_progress->setValue(step); });
    setControlsEnabled(true);
    m_running = false;
    // An incomplete copy leaves the dialog open, with the controls enabled and the progress bar
    // where it stopped.
    if (!completed)
        return false;
    // The dialog is accepted first, then the editor is closed.
    accept();
    m_editor.close();
    return true;
}
